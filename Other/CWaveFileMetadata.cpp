/*
 * Reads the metadata chunks of a WAVE or Wave64 file into the members of CWaveFile: markers,
 * labels, regions, INFO texts, sampler loops and the broadcast extension. readWAVEMetadata picks a
 * reader by chunk code, and each reader keeps count of the bytes left in its chunk. Labels and
 * regions wait in pending lists until attachLabels joins them to markers by id, so it has to run
 * after the chunks are read. A damaged chunk is logged and skipped instead of failing the file.
 */
#include "Other/CWaveFile.h"

#include "Core/CLogWriter.h"
#include "Core/CZemMemAllocator.h"
#include "Other/CWaveBytes.h"

#include <algorithm>
#include <cstring>
#include <memory>

ZEM_ERROR_SOURCE("Other/CWaveFile");

namespace zem {

namespace {

using namespace WaveBytes;

constexpr std::int64_t kChunkCue = fourCC("cue ");
constexpr std::int64_t kChunkLIST = fourCC("LIST");
constexpr std::int64_t kChunkSmpl = fourCC("smpl");
constexpr std::int64_t kChunkLabl = fourCC("labl");
constexpr std::int64_t kChunkLtxt = fourCC("ltxt");
constexpr std::uint32_t kListINFO = fourCC("INFO");
constexpr std::uint32_t kListAdtl = fourCC("adtl");
constexpr std::uint32_t kPurposeRegion = fourCC("rgn ");

// Size of the broadcast chunk before its coding history: 338 bytes of fixed texts, 10 bytes of
// time reference and version, and 254 bytes for the UMID and the loudness block.
constexpr int kBextFixedBytes = 602;

// Four id bytes in file order, one character each.
CString keyText(std::uint32_t id)
{
	CString key;
	auto* chars = static_cast<std::uint8_t*>(key.setLength(4, false));
	for (int i = 0; i < 4; ++i)
		chars[i] = static_cast<std::uint8_t>(id >> (8 * i));
	return key;
}

CString chunkName(std::int64_t code)
{
	if (code == kChunkWave64SummaryList)
		return CString("Wave64 summary list");
	if (code == kChunkWave64Markers)
		return CString("Wave64 markers");
	return keyText(static_cast<std::uint32_t>(code));
}

CWaveMarker* findMarker(const CPtrList<CWaveMarker>& markers, std::int64_t id)
{
	for (CWaveMarker* marker : markers)
		if (marker->id == id)
			return marker;
	return nullptr;
}

bool isHighSurrogate(std::uint32_t unit)
{
	return unit >= 0xD800 && unit <= 0xDBFF;
}

bool isLowSurrogate(std::uint32_t unit)
{
	return unit >= 0xDC00 && unit <= 0xDFFF;
}

} // namespace

// Five keys have members of their own, the others go to infoExtra, and a key that comes again
// replaces the earlier text. Once infoExtra holds kMaxInfoEntries keys, new ones are dropped
// silently, but the lookup comes before that check, so keys already there can still be updated.
void CWaveFile::setInfoString(const CString& key, const CString& text)
{
	if (key == "INAM")
		infoName = text;
	else if (key == "IENG")
		infoEngineer = text;
	else if (key == "ICOP")
		infoCopyright = text;
	else if (key == "ICMT")
		infoComment = text;
	else if (key == "ISFT")
		infoSoftware = text;
	else if (CString* existing = infoExtra.findValue(key))
		*existing = text;
	else if (infoExtra.count() < kMaxInfoEntries)
		infoExtra[key] = text;
}

void CWaveFile::readWAVEMetadata(std::int64_t code, std::int64_t size)
{
	// The list lengths on entry are the rollback point: a reader that fails halfway may have
	// appended entries already.
	const int markerCount = markers.count();
	const int labelCount = pendingLabels.count();
	const int regionCount = pendingRegions.count();
	CErrorChain* error = nullptr;
	switch (code)
	{
	case kChunkCue: error = readWAVEcue(size); break;
	case kChunkLIST: error = readWAVELIST(size); break;
	case kChunkSmpl: error = readWAVEsmpl(size); break;
	case kChunkBext: error = readWAVEbext(size); break;
	case kChunkWave64SummaryList: error = readWAVE64SummaryList(size); break;
	case kChunkWave64Markers: error = readWAVE64Markers(size); break;
	default: return;
	}
	if (error == nullptr)
		return;
	// Only entries appended by the failing chunk go; those of earlier chunks stay. INFO texts set
	// before the failure are kept, and the sampler and broadcast readers replace their record only
	// on success.
	markers.resize(markerCount);
	pendingLabels.resize(labelCount);
	pendingRegions.resize(regionCount);
	skipDamagedChunk(code, error);
}

void CWaveFile::skipDamagedChunk(std::int64_t code, CErrorChain* error)
{
	if (error == nullptr)
		return;
	CString text;
	CErrorChain::takeText(error, text, false);
	while (!text.isEmpty() && text.charAt(text.length() - 1) == '\n')
		text.setLength(text.length() - 1, true);
	CString line("CWaveFile: skipped damaged metadata chunk '");
	line.append(chunkName(code));
	line.append("': ");
	line.append(text);
	CBuffer<std::uint8_t> utf8;
	line.toUTF8(utf8);
	writeLog(reinterpret_cast<const char*>(utf8.data()));
	skippedChunkErrors.add(text);
}

CErrorChain* CWaveFile::checkMarkerRoom(std::int64_t count, const char* message)
{
	// The limit covers the markers of all chunks together. count can be as large as 4294967295, so
	// it is compared with the room left before anything is multiplied or allocated by it.
	if (count <= kMaxMarkers - markers.count())
		return nullptr;
	return ZEM_ERROR(nullptr, message, CString::fromInt64(count));
}

// Cue points

CErrorChain* CWaveFile::readWAVEcue(std::int64_t size)
{
	std::int64_t left = size;
	std::uint8_t bytes[24];
	if (CErrorChain* error = readCharged(left, bytes, 4))
		return ZEM_PASS_UP(error);
	const std::int64_t count = le32(bytes);
	if (CErrorChain* error = checkMarkerRoom(
			count, "@zemstr_CWaveFile_readWAVEcue_TooManyPoints Invalid or unsupported number of cue points detected (c=%1)."))
		return error;
	// All points are charged at once, 24 bytes each, so a count that the chunk cannot hold is
	// refused before the first marker is added. 3 points need 72 bytes after the count.
	if (CErrorChain* error = checkDataLeft(left, count * 24))
		return ZEM_PASS_UP(error);
	for (std::int64_t i = 0; i < count; ++i)
	{
		if (CErrorChain* error = readBytes(bytes, 24))
			return ZEM_PASS_UP(error);
		if (le32(bytes + 8) != kChunkData)
			continue;
		CWaveMarker* marker = markers.addNew();
		marker->id = le32(bytes);
		marker->chunkId = kChunkData;
		marker->blockStart = le32(bytes + 16);
		// Writers store the frame in the position and, for plain PCM, again as the sample
		// offset (in frames, not bytes); the offset serves when the position is left at 0.
		const std::int64_t position = le32(bytes + 4);
		const std::int64_t sampleOffset = le32(bytes + 20);
		const std::int64_t frame = position != 0 ? position : sampleOffset;
		marker->position = frame;
		marker->sampleOffset = frame;
	}
	return nullptr;
}

// LIST: INFO texts, labels and regions

CErrorChain* CWaveFile::readWAVELIST(std::int64_t size)
{
	std::int64_t left = size;
	std::uint8_t bytes[4];
	if (CErrorChain* error = readCharged(left, bytes, 4))
		return ZEM_PASS_UP(error);
	const std::uint32_t type = le32(bytes);
	if (type != kListINFO && type != kListAdtl)
		return nullptr;
	// filePos has to stand at the sub-chunk header whenever readChunkHeader runs, here behind the
	// four type bytes and later at next.
	filePos += 4;
	while (left > 8)
	{
		std::int64_t code = 0, subSize = 0, next = 0;
		if (CErrorChain* error = readChunkHeader(left, code, subSize, next, false))
			return ZEM_PASS_UP(error);
		if (type == kListINFO)
		{
			if (subSize > kMaxTextBytes)
				return ZEM_ERROR(nullptr,
					"@zemstr_CWaveFile_readWAVELIST_StringTooLong Invalid or unsupported textual string detected (l=%1).",
					CString::fromInt64(subSize));
			CString text;
			if (CErrorChain* error = readString(text, subSize))
				return ZEM_PASS_UP(error);
			setInfoString(keyText(static_cast<std::uint32_t>(code)), text);
		}
		else if (code == kChunkLabl)
		{
			if (CErrorChain* error = readWAVEListADTLlabl(subSize))
				return ZEM_PASS_UP(error);
		}
		else if (code == kChunkLtxt)
		{
			if (CErrorChain* error = readWAVEListADTLltxt(subSize))
				return ZEM_PASS_UP(error);
		}
		// A list cut off by the end of the data ends the loop without an error, so the entries
		// read so far are kept.
		if (endsBefore(next))
			break;
		// Seeking to next also steps over what a sub-chunk reader left unread, such as unknown ids
		// or the rest of an ltxt.
		if (CErrorChain* error = seekTo(next))
			return ZEM_PASS_UP(error);
		filePos = next;
	}
	return nullptr;
}

// Keeps a label, a cue id followed by text, in pendingLabels, because the cue chunk may come later
// in the file than its labels.
CErrorChain* CWaveFile::readWAVEListADTLlabl(std::int64_t size)
{
	std::int64_t left = size;
	if (CErrorChain* error = checkDataLeft(left, 4))
		return ZEM_PASS_UP(error);
	// With fewer than 2 bytes of text there is no room for a character beside a terminator, so a
	// labl of 5 bytes is taken as empty.
	if (left < 2)
		return nullptr;
	if (left > kMaxTextBytes)
		return ZEM_ERROR(nullptr,
			"@zemstr_CWaveFile_readWAVEListADTLlabl_StringTooLong Invalid or unsupported textual string detected (l=%1).",
			CString::fromInt64(left));
	std::uint8_t bytes[4];
	if (CErrorChain* error = readBytes(bytes, 4))
		return ZEM_PASS_UP(error);
	if (pendingLabels.count() >= kMaxMarkers)
		return nullptr;
	CWaveMarker* label = pendingLabels.addNew();
	label->id = le32(bytes);
	return ZEM_PASS_UP(readString(label->label, left));
}

// Keeps a region length in pendingRegions. Only the first 12 bytes are used: cue id, length in
// frames and purpose; readWAVELIST seeks past the rest.
CErrorChain* CWaveFile::readWAVEListADTLltxt(std::int64_t size)
{
	std::int64_t left = size;
	if (CErrorChain* error = checkDataLeft(left, 12))
		return ZEM_PASS_UP(error);
	if (left < 2)
		return nullptr;
	std::uint8_t bytes[12];
	if (CErrorChain* error = readBytes(bytes, 12))
		return ZEM_PASS_UP(error);
	if (le32(bytes + 8) != kPurposeRegion || pendingRegions.count() >= kMaxMarkers)
		return nullptr;
	CWaveMarker* region = pendingRegions.addNew();
	region->id = le32(bytes);
	region->length = le32(bytes + 4);
	return nullptr;
}

// Joins the pending labels and regions to markers by cue id and empties both lists. Entries
// without a marker are dropped, and of two labels for the same id the later one stays. A call
// before the cue chunk is read would therefore lose the labels.
void CWaveFile::attachLabels()
{
	for (const CWaveMarker* label : pendingLabels)
		if (CWaveMarker* marker = findMarker(markers, label->id))
			marker->label = label->label;
	for (const CWaveMarker* region : pendingRegions)
		if (CWaveMarker* marker = findMarker(markers, region->id))
			marker->length = region->length;
	pendingLabels.clear();
	pendingRegions.clear();
}

// Sampler

CErrorChain* CWaveFile::readWAVEsmpl(std::int64_t size)
{
	// Layout: 36 bytes of header, 24 bytes for each loop, then sampler-specific data. Two loops
	// and 10 data bytes make 36 + 48 + 10 = 94.
	std::int64_t left = size;
	std::uint8_t bytes[36];
	if (CErrorChain* error = readCharged(left, bytes, 36))
		return ZEM_PASS_UP(error);
	const std::int64_t loopCount = le32(bytes + 28);
	const std::int64_t dataSize = le32(bytes + 32);
	if (loopCount > kMaxLoops)
		return ZEM_ERROR(nullptr,
			"@zemstr_CWaveFile_readWAVEsmpl_TooManyLoops Invalid or unsupported number of sample loops detected (c=%1).",
			CString::fromInt64(loopCount));
	if (dataSize > kMaxSamplerDataBytes)
		return ZEM_ERROR(nullptr,
			"@zemstr_CWaveFile_readWAVEsmpl_SamplerDataTooLong Invalid or unsupported sampler data detected (l=%1).",
			CString::fromInt64(dataSize));
	if (CErrorChain* error = checkDataLeft(left, loopCount * 24))
		return ZEM_PASS_UP(error);
	// Built aside and kept only when complete: a damaged chunk leaves no half-read record.
	std::unique_ptr<CWaveSamplerData, void (*)(CWaveSamplerData*)> data(
		zemNew<CWaveSamplerData>(), [](CWaveSamplerData* p) { zemDelete(p); });
	data->manufacturer = le32(bytes);
	data->product = le32(bytes + 4);
	data->samplePeriod = le32(bytes + 8);
	data->midiUnityNote = le32(bytes + 12);
	data->midiPitchFraction = le32(bytes + 16);
	data->smpteFormat = le32(bytes + 20);
	data->smpteOffset = le32(bytes + 24);
	data->loops.setCount(static_cast<int>(loopCount));
	for (CWaveLoop& loop : data->loops)
	{
		if (CErrorChain* error = readBytes(bytes, 24))
			return ZEM_PASS_UP(error);
		loop.cuePointId = le32(bytes);
		loop.type = le32(bytes + 4);
		loop.start = le32(bytes + 8);
		loop.end = le32(bytes + 12);
		loop.fraction = le32(bytes + 16);
		loop.playCount = le32(bytes + 20);
	}
	if (dataSize > 0)
	{
		if (CErrorChain* error = checkDataLeft(left, dataSize))
			return ZEM_PASS_UP(error);
		data->samplerSpecificData.resize(static_cast<int>(dataSize));
		if (CErrorChain* error = readBytes(data->samplerSpecificData.data(), static_cast<int>(dataSize)))
			return ZEM_PASS_UP(error);
	}
	// Nothing can fail from here, so the previous record is given up only now; with several smpl
	// chunks the last good one stays.
	zemDelete(sampler);
	sampler = data.release();
	return nullptr;
}

// Broadcast extension

CErrorChain* CWaveFile::readBWFString(CString& text, std::int64_t length, std::int64_t& left)
{
	text = CString();
	if (length == 0)
		return nullptr;
	if (length > kMaxTextBytes)
		return ZEM_ERROR(nullptr,
			"@zemstr_CWaveFile_readBWFString_StringTooLong Invalid or unsupported textual string detected (l=%1).",
			CString::fromInt64(length));
	if (CErrorChain* error = checkDataLeft(left, length))
		return ZEM_PASS_UP(error);
	return ZEM_PASS_UP(readString(text, length));
}

CErrorChain* CWaveFile::readWAVEbext(std::int64_t size)
{
	std::int64_t left = size;
	// The fixed part first, so that a short chunk reads nothing.
	if (left < kBextFixedBytes)
		return ZEM_PASS_UP(checkDataLeft(left, kBextFixedBytes));
	std::unique_ptr<CWaveBroadcastData, void (*)(CWaveBroadcastData*)> data(
		zemNew<CWaveBroadcastData>(), [](CWaveBroadcastData* p) { zemDelete(p); });
	struct CField
	{
		CString* text;
		int bytes;
	};
	const CField texts[] = {{&data->description, 256}, {&data->originator, 32}, {&data->originatorReference, 32},
		{&data->originationDate, 10}, {&data->originationTime, 8}};
	for (const CField& field : texts)
		if (CErrorChain* error = readBWFString(*field.text, field.bytes, left))
			return ZEM_PASS_UP(error);
	std::uint8_t bytes[10];
	if (CErrorChain* error = readCharged(left, bytes, 10))
		return ZEM_PASS_UP(error);
	data->timeReference = le64(bytes);
	data->version = static_cast<std::int32_t>(le16(bytes + 8));
	if (CErrorChain* error = readCharged(left, data->umid, CWaveBroadcastData::kUmidBytes))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = readCharged(left, data->loudnessAndReserved, CWaveBroadcastData::kLoudnessAndReservedBytes))
		return ZEM_PASS_UP(error);
	// The rest of the chunk is coding history. The length is passed by value and so keeps its
	// amount while the same left is charged; a chunk of exactly 602 bytes gives an empty history.
	if (CErrorChain* error = readBWFString(data->codingHistory, left, left))
		return ZEM_PASS_UP(error);
	zemDelete(broadcast);
	broadcast = data.release();
	return nullptr;
}

// Wave64 summary list and markers

CErrorChain* CWaveFile::readUnicodeString(CString& text, std::int64_t length, std::int64_t& left)
{
	// Decodes little-endian UTF-16. length counts bytes and is charged to left in full, even when
	// the text ends early at a NUL.
	if (length > kMaxTextBytes)
		return ZEM_ERROR(nullptr,
			"@zemstr_CWaveFile_readUnicodeString_StringTooLong Invalid or unsupported textual string detected (l=%1).",
			CString::fromInt64(length));
	if (CErrorChain* error = checkDataLeft(left, length))
		return ZEM_PASS_UP(error);
	const int byteCount = static_cast<int>(length);
	CBuffer<std::uint8_t> bytes;
	bytes.resize(byteCount);
	if (CErrorChain* error = readBytes(bytes.data(), byteCount))
		return ZEM_PASS_UP(error);
	// An odd last byte is ignored.
	const int units = byteCount / 2;
	CBuffer<char32_t> codePoints;
	codePoints.resize(units);
	int count = 0;
	bool wide = false;
	for (int i = 0; i < units; ++i)
	{
		char32_t c = le16(bytes.data() + 2 * i);
		if (c == 0)
			break;
		if (isHighSurrogate(c) && i + 1 < units && isLowSurrogate(le16(bytes.data() + 2 * i + 2)))
		{
			// The units 0xD83D and 0xDE00 give 0x10000 + 0xF400 + 0x200 = 0x1F600.
			c = 0x10000 + ((c - 0xD800) << 10) + (le16(bytes.data() + 2 * i + 2) - 0xDC00);
			++i;
		}
		else if (isHighSurrogate(c) || isLowSurrogate(c))
			c = 0xFFFD;
		// Texts whose characters are all below 256 stay 8-bit. A lone surrogate has become U+FFFD,
		// the replacement character, so it makes the text wide.
		wide = wide || c >= 256;
		codePoints[count++] = c;
	}
	text = CString();
	if (wide)
	{
		text.makeWide(0);
		auto* chars = static_cast<char32_t*>(text.setLength(count, false));
		std::memcpy(chars, codePoints.data(), sizeof(char32_t) * static_cast<std::size_t>(count));
	}
	else
	{
		auto* chars = static_cast<std::uint8_t*>(text.setLength(count, false));
		for (int i = 0; i < count; ++i)
			chars[i] = static_cast<std::uint8_t>(codePoints[i]);
	}
	return nullptr;
}

// Entries are an INFO key, a byte length and that many bytes of UTF-16, one after another. Texts
// set before a damaged entry stay, since setInfoString takes effect at once.
CErrorChain* CWaveFile::readWAVE64SummaryList(std::int64_t size)
{
	std::int64_t left = size;
	std::uint8_t bytes[8];
	if (CErrorChain* error = readCharged(left, bytes, 4))
		return ZEM_PASS_UP(error);
	const std::int64_t count = le32(bytes);
	if (count > kMaxInfoEntries)
		return ZEM_ERROR(nullptr,
			"@zemstr_CWaveFile_readWAVE64SummaryList_TooManyEntries Invalid or unsupported number of text entries detected (c=%1).",
			CString::fromInt64(count));
	for (std::int64_t i = 0; i < count; ++i)
	{
		if (CErrorChain* error = readCharged(left, bytes, 8))
			return ZEM_PASS_UP(error);
		CString text;
		if (CErrorChain* error = readUnicodeString(text, le32(bytes + 4), left))
			return ZEM_PASS_UP(error);
		setInfoString(keyText(le32(bytes)), text);
	}
	return nullptr;
}

// Each 32-byte entry is followed directly by its label. Two markers with labels of 10 and 6 bytes
// need 4 + 64 + 16 = 84 bytes.
CErrorChain* CWaveFile::readWAVE64Markers(std::int64_t size)
{
	std::int64_t left = size;
	std::uint8_t bytes[32];
	if (CErrorChain* error = readCharged(left, bytes, 4))
		return ZEM_PASS_UP(error);
	const std::int64_t count = le32(bytes);
	if (CErrorChain* error = checkMarkerRoom(
			count, "@zemstr_CWaveFile_readWAVE64Markers_TooManyMarkers Invalid or unsupported number of markers detected (c=%1)."))
		return error;
	if (CErrorChain* error = checkDataLeft(left, count * 32))
		return ZEM_PASS_UP(error);
	// The entries' size was charged as a whole; each text is charged to what follows them.
	std::int64_t textsLeft = left;
	for (std::int64_t i = 0; i < count; ++i)
	{
		if (CErrorChain* error = readBytes(bytes, 32))
			return ZEM_PASS_UP(error);
		// Added before its label is read, so a bad label leaves a partial marker here;
		// readWAVEMetadata removes it with the others of this chunk.
		CWaveMarker* marker = markers.addNew();
		marker->id = le32(bytes);
		marker->position = static_cast<std::int64_t>(le64(bytes + 8));
		marker->chunkId = kChunkData;
		// The length is read as signed, and a negative one becomes 0, which writeCueAndLabels
		// treats as a plain marker without a region.
		marker->length = std::max<std::int64_t>(static_cast<std::int64_t>(le64(bytes + 16)), 0);
		if (CErrorChain* error = readUnicodeString(marker->label, le32(bytes + 24), textsLeft))
			return ZEM_PASS_UP(error);
	}
	return nullptr;
}

} // namespace zem
