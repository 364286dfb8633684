/*
 * Opens RIFF, RF64, Wave64 and AIFF/AIFF-C audio, then delivers its frames as doubles. openFile
 * picks the container from the first four bytes and hands over to readWAVE or readAIFF. These walk
 * the chunks, with left counting the bytes the container still allows and filePos the absolute
 * offset, and they record the format and the place of the samples. finishOpening then checks the
 * result, cuts it to the real file length and calls setSamplePos, which must succeed before
 * samples are read. Reading and skipping share one block buffer, and readPos names the first frame
 * after it.
 */
#include "Other/CWaveFile.h"

#include "Core/CFileReader.h"
#include "Core/CZemMemAllocator.h"
#include "Other/CWaveBytes.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

ZEM_ERROR_SOURCE("Other/CWaveFile");

namespace zem {

namespace {

using namespace WaveBytes;

// Tags are compared as little-endian values even in big-endian AIFF, so fourCC and le32 agree
// everywhere. "RIFF" and "riff" differ only in case yet select different containers.
constexpr std::uint32_t kTagRIFF = fourCC("RIFF");
constexpr std::uint32_t kTagRF64 = fourCC("RF64");
constexpr std::uint32_t kTagFORM = fourCC("FORM");
constexpr std::uint32_t kTagWave64 = fourCC("riff");
constexpr std::uint32_t kTagWAVE = fourCC("WAVE");
constexpr std::uint32_t kTagAIFF = fourCC("AIFF");
constexpr std::uint32_t kTagAIFC = fourCC("AIFC");

constexpr std::int64_t kChunkFmt = fourCC("fmt ");
constexpr std::int64_t kChunkDS64 = fourCC("ds64");

constexpr std::uint32_t kAIFFComm = fourCC("COMM");
constexpr std::uint32_t kAIFFSsnd = fourCC("SSND");
constexpr std::uint32_t kAIFFName = fourCC("NAME");
constexpr std::uint32_t kAIFFAuth = fourCC("AUTH");
constexpr std::uint32_t kAIFFCopyright = fourCC("(c) ");
constexpr std::uint32_t kAIFFAnno = fourCC("ANNO");

// A data chunk whose size says this marks data running to the end of the file.
constexpr std::int64_t kSizeToEnd = -1;
// Held in 64 bits so that it equals a size read by le32 and does not collide with kSizeToEnd.
constexpr std::int64_t kUnknownSize32 = 0xFFFFFFFF;
// No real file comes near this; larger sizes are damage, and refusing them keeps every
// position sum far from overflow.
constexpr std::int64_t kMaxSize = std::int64_t(1) << 62;

// The value is the 64-bit mantissa, split into two words, scaled by the exponent less its bias of
// 16383. For 44100 the exponent is 0x400E (16398) and hi is 0xAC440000, which is 44100 * 65536;
// scaling by 2^(16398 - 16383 - 31) = 2^-16 gives 44100.
double decodeExtendedFloat(const std::uint8_t* b)
{
	const int exponent = (b[0] & 0x7F) << 8 | b[1];
	const std::uint32_t hi = be32(b + 2);
	const std::uint32_t lo = be32(b + 6);
	double value = 0.0;
	// An exponent of all ones becomes infinity whatever the mantissa holds; checkSampleRate later
	// refuses it because it is not finite.
	if (exponent == 0x7FFF)
		value = INFINITY;
	else if (exponent != 0 || hi != 0 || lo != 0)
		value = std::ldexp(static_cast<double>(hi), exponent - 16383 - 31)
			+ std::ldexp(static_cast<double>(lo), exponent - 16383 - 63);
	return (b[0] & 0x80) != 0 ? -value : value;
}

// Maps a Wave64 GUID to the code its RIFF counterpart has, so that readWAVEChunk serves both
// containers. An unknown GUID gives 0, which no case there matches, so it goes the way of
// metadata.
std::int64_t wave64ChunkCode(const CWaveGuid& guid)
{
	if (guid == WaveGuids::fmt)
		return kChunkFmt;
	if (guid == WaveGuids::data)
		return kChunkData;
	if (guid == WaveGuids::bext)
		return kChunkBext;
	if (guid == WaveGuids::summaryList)
		return kChunkWave64SummaryList;
	if (guid == WaveGuids::markers)
		return kChunkWave64Markers;
	return 0;
}

bool isAIFFFloatType(const std::uint8_t* type)
{
	// Writers differ in the case of these; "FL64" is common.
	const auto lower = [](std::uint8_t c) { return c >= 'A' && c <= 'Z' ? c + 32 : c; };
	// The digits only recognise the type. The sample width comes from the bit count of the COMM
	// chunk, and checkFormat limits it to 32 or 64 for floats.
	return lower(type[0]) == 'f' && lower(type[1]) == 'l'
		&& ((type[2] == '3' && type[3] == '2') || (type[2] == '6' && type[3] == '4'));
}

CString numberText(std::int64_t value)
{
	return CString::fromInt64(value);
}

CString rateText(double rate)
{
	char text[40];
	// 17 significant digits tell any two doubles apart, so the message shows the exact rate that
	// was refused.
	std::snprintf(text, sizeof text, "%.17g", rate);
	return CString(text);
}

CErrorChain* dataError(std::int64_t left, std::int64_t required)
{
	return ZEM_ERROR(nullptr, "@zemstr_CWaveFile_checkDataLeft_DataError Data composition error (left %1, required %2).",
		numberText(left), numberText(required));
}

} // namespace

CErrorChain* readExtendedFloat(CInputStream& stream, double& value)
{
	std::uint8_t bytes[10];
	if (CErrorChain* error = stream.read(bytes, 10))
		return ZEM_PASS_UP(error);
	value = decodeExtendedFloat(bytes);
	return nullptr;
}

CWaveFile::~CWaveFile()
{
	// A file left unfinished is finished here, so that it stays readable everywhere.
	if (isWriting)
		CErrorChain::logAndRelease(finishFile());
	// Also frees the sampler and broadcast objects, so it must follow finishFile, which may still
	// need them.
	clearMetadata();
}

void CWaveFile::clearMetadata()
{
	infoName = CString();
	infoEngineer = CString();
	infoCopyright = CString();
	infoComment = CString();
	infoSoftware = CString();
	infoExtra.clear();
	markers.clear();
	pendingLabels.clear();
	pendingRegions.clear();
	skippedChunkErrors.clear();
	// Both owned pointers are set to null after deletion, because close, the next open and the
	// destructor all come through here.
	zemDelete(sampler);
	sampler = nullptr;
	zemDelete(broadcast);
	broadcast = nullptr;
}

// Opening

CErrorChain* CWaveFile::open(const CString& path)
{
	if (CErrorChain* error = fileReader.open(path, false))
		return ZEM_PASS_UP(error);
	return ZEM_PASS_UP(openFile(&fileReader));
}

CErrorChain* CWaveFile::openFile(CPosInputStream* source)
{
	stream = source;
	// Metadata of an earlier file must not mix with this one's.
	clearMetadata();
	// The object can be opened again, so flags left from an earlier file must go before the walk
	// sets them anew.
	isWave64 = hasFormat = hasData = isRF64 = needsDS64 = false;
	isLittleEndian = isUnsigned8Bit = true;
	outerSizeIsPlaceholder = false;
	fileSize = -1;
	std::int64_t size = 0;
	// A stream that cannot tell its size is still accepted: the error is dropped, fileSize stays
	// -1, and the checks against the end of the file then let everything pass.
	if (CErrorChain* error = stream->getSize(&size))
		CErrorChain::release(error);
	else
		fileSize = size;

	std::uint8_t header[8];
	if (CErrorChain* error = readBytes(header, 4))
		return ZEM_PASS_UP(error);
	const std::uint32_t tag = le32(header);
	if (tag == kTagRIFF || tag == kTagRF64)
	{
		if (CErrorChain* error = readBytes(header + 4, 4))
			return ZEM_PASS_UP(error);
		// Counts the bytes after the 8-byte header, as the RIFF size field does.
		std::int64_t left = le32(header + 4);
		filePos = 8;
		isRF64 = tag == kTagRF64;
		// An RF64 file with a real outer size is walked like plain RIFF; only the marker
		// 0xFFFFFFFF makes the "ds64" sizes binding.
		needsDS64 = isRF64 && left == kUnknownSize32;
		hasDS64 = false;
		// Streaming writers leave the outer size unset.
		outerSizeIsPlaceholder = !needsDS64 && (left == 0 || left == kUnknownSize32);
		// A size of 0 would stop the walk at once, so the real file length takes its place. An
		// unset size of 0xFFFFFFFF is left alone, since it already allows the walk to go on.
		if (left == 0 && fileSize >= 0)
			left = std::max<std::int64_t>(fileSize - 8, 0);
		if (CErrorChain* error = readWAVE(left))
			return ZEM_PASS_UP(error);
	}
	else if (tag == kTagFORM)
	{
		if (CErrorChain* error = readBytes(header + 4, 4))
			return ZEM_PASS_UP(error);
		std::int64_t left = be32(header + 4);
		filePos = 8;
		// AIFF stores big-endian samples and signed 8-bit ones; readAIFFFormat may still switch
		// the byte order for AIFF-C.
		isLittleEndian = isUnsigned8Bit = false;
		if (CErrorChain* error = readAIFF(left))
			return ZEM_PASS_UP(error);
	}
	else if (tag == kTagWave64)
	{
		// The four bytes already read are the start of a 16-byte GUID, so the stream goes back to
		// read it whole.
		if (CErrorChain* error = seekTo(0))
			return ZEM_PASS_UP(error);
		CWaveGuid guid;
		if (CErrorChain* error = readGUID(guid))
			return ZEM_PASS_UP(error);
		// Any other GUID leaves hasFormat and hasData false, and finishOpening then refuses the
		// file.
		if (guid == WaveGuids::riff)
		{
			if (CErrorChain* error = readBytes(header, 8))
				return ZEM_PASS_UP(error);
			// A Wave64 size counts its own 16-byte GUID and 8-byte size field: a stored 1000
			// leaves 976 bytes.
			std::int64_t left = static_cast<std::int64_t>(le64(header) - 24);
			filePos = 24;
			isWave64 = true;
			if (CErrorChain* error = readWAVE(left))
				return ZEM_PASS_UP(error);
		}
	}
	else
		return ZEM_ERROR(nullptr, "@zemstr_CWaveFile_openFile_UnrecognizedFileType Unrecognized file type '%1'.",
			numberText(tag));
	return ZEM_PASS_UP(finishOpening());
}

// Turns what the walk recorded into a readable state. Both a format and a data chunk are required,
// in either order.
CErrorChain* CWaveFile::finishOpening()
{
	if (!hasFormat || !hasData)
		return ZEM_ERROR(nullptr, "@zemstr_CWaveFile_openFile_InvalidFile File lacks recognized PCM sound data.");
	if (CErrorChain* error = checkSampleRate())
		return error;
	// A truncated file holds fewer frames than its data chunk claims.
	const std::int64_t available = bytesToEnd(dataOffset);
	if (available >= 0 && dataLength > available)
		dataLength = available;
	// blockAlign cannot be 0 here, because checkFormat accepts no physical depth of 0. A partial
	// last frame is dropped: 1003 bytes at 4 bytes a frame give 250 frames.
	sampleCount = dataLength / blockAlign;
	return ZEM_PASS_UP(setSamplePos(0));
}

CErrorChain* CWaveFile::checkSampleRate() const
{
	// The upper limit is 2^32. The finite test is needed for AIFF, whose extended number can
	// decode to infinity.
	if (std::isfinite(sampleRate) && sampleRate > 0.0 && sampleRate <= 4294967296.0)
		return nullptr;
	return ZEM_ERROR(nullptr, "@zemstr_CWaveFile_openFile_SampleRateError Unsupported sample rate '%1'.",
		rateText(sampleRate));
}

// Judges the depths that the format readers stored. hasFormat is set only at the end, so it means
// that the format was accepted, not merely seen.
CErrorChain* CWaveFile::checkFormat()
{
	if (isFloat)
	{
		if (realBitDepth != 32 && realBitDepth != 64)
			return ZEM_ERROR(nullptr,
				"@zemstr_CWaveFile_checkFormat_BitDepthIEEEError Unsupported IEEE floating point bit depth '%1'.",
				numberText(realBitDepth));
		if (realBitDepth != physicalBitDepth)
			return ZEM_ERROR(nullptr,
				"@zemstr_CWaveFile_checkFormat_BitDepthMismatch Real bit depth '%1' is not equal to physical bit depth '%2'.",
				numberText(realBitDepth), numberText(physicalBitDepth));
	}
	else
	{
		// Integer AIFF with 64 bits gets past readAIFFFormat and is refused here.
		if (physicalBitDepth != 8 && physicalBitDepth != 16 && physicalBitDepth != 24 && physicalBitDepth != 32)
			return ZEM_ERROR(nullptr, "@zemstr_CWaveFile_checkFormat_BitDepthError Unsupported physical bit depth '%1'.",
				numberText(physicalBitDepth));
		// Fewer valid bits than the container holds are fine, such as 20 bits in 24; more than the
		// container holds are not.
		if (realBitDepth < 1 || realBitDepth > 32 || realBitDepth > physicalBitDepth)
			return ZEM_ERROR(nullptr,
				"@zemstr_CWaveFile_checkFormat_RealBitDepthError Unsupported real bit depth '%1' (physical '%2').",
				numberText(realBitDepth), numberText(physicalBitDepth));
	}
	hasFormat = true;
	return nullptr;
}

// Takes required bytes from left, or fails and leaves left as it was: with 10 left, a request for
// 12 is refused and 10 remain.
CErrorChain* CWaveFile::checkDataLeft(std::int64_t& left, std::int64_t required)
{
	// A negative size (a damaged 64-bit field) must not move anything backwards.
	if (required < 0 || required > kMaxSize || left - required < 0)
		return dataError(left, required);
	left -= required;
	return nullptr;
}

CErrorChain* CWaveFile::readBytes(void* destination, int count)
{
	return ZEM_PASS_UP(stream->read(destination, count));
}

CErrorChain* CWaveFile::readCharged(std::int64_t& left, void* destination, int count)
{
	// Charging comes before reading, so a chunk that is too short fails without the stream moving
	// into the next chunk.
	if (CErrorChain* error = checkDataLeft(left, count))
		return error;
	return readBytes(destination, count);
}

CErrorChain* CWaveFile::readGUID(CWaveGuid& guid)
{
	std::uint8_t bytes[16];
	if (CErrorChain* error = readBytes(bytes, 16))
		return ZEM_PASS_UP(error);
	guid = CWaveGuid::fromBytes(bytes);
	return nullptr;
}

CErrorChain* CWaveFile::readString(CString& text, std::int64_t count)
{
	// Callers refuse longer texts; this keeps a damaged size from allocating gigabytes.
	const int n = static_cast<int>(std::clamp<std::int64_t>(count, 0, kMaxTextBytes));
	text = CString();
	auto* chars = static_cast<std::uint8_t*>(text.setLength(n, false));
	if (CErrorChain* error = readBytes(chars, n))
	{
		// A failed read leaves an empty text, not one that is partly filled.
		text = CString();
		return ZEM_PASS_UP(error);
	}
	// Fixed-size fields are often padded with zeros, so the text ends at the first one: 'a', 'b',
	// 0, 0 becomes a text of length 2. Without a zero all n bytes stay.
	const void* nul = std::memchr(chars, 0, static_cast<std::size_t>(n));
	if (nul != nullptr)
		text.setLength(static_cast<int>(static_cast<const std::uint8_t*>(nul) - chars), true);
	return nullptr;
}

CErrorChain* CWaveFile::seekTo(std::int64_t position)
{
	return ZEM_PASS_UP(stream->setPosition(position));
}

bool CWaveFile::headerPastEnd(int headerBytes) const
{
	return fileSize >= 0 && filePos + headerBytes > fileSize;
}

// A file may end without the last chunk's pad (many writers leave it out): nothing follows
// then, and a memory source refuses a position past its end.
bool CWaveFile::endsBefore(std::int64_t position) const
{
	return fileSize >= 0 && position > fileSize;
}

std::int64_t CWaveFile::bytesToEnd(std::int64_t position) const
{
	// -1 means the end is unknown, which callers must tell apart from 0, meaning nothing is left.
	return fileSize >= 0 ? std::max<std::int64_t>(fileSize - position, 0) : -1;
}

// RIFF, RF64 and Wave64

CErrorChain* CWaveFile::readWAVE(std::int64_t& left)
{
	// Kept because a "ds64" chunk replaces the starting size in the middle of the walk;
	// readWAVEChunk needs the old value to correct left.
	const std::int64_t leftAtStart = left;
	if (isWave64)
	{
		if (CErrorChain* error = checkDataLeft(left, 16))
			return ZEM_PASS_UP(error);
		CWaveGuid guid;
		if (CErrorChain* error = readGUID(guid))
			return ZEM_PASS_UP(error);
		if (!(guid == WaveGuids::wave))
			return ZEM_ERROR(nullptr, "@zemstr_CWaveFile_readWAVE_InvalidHeader Invalid WAVE64 header.");
		filePos += 16;
	}
	else
	{
		std::uint8_t form[4];
		if (CErrorChain* error = readCharged(left, form, 4))
			return ZEM_PASS_UP(error);
		if (le32(form) != kTagWAVE)
			return ZEM_ERROR(nullptr, "@zemstr_CWaveFile_readWAVE_InvalidHeader Invalid WAVE header ('%1').",
				numberText(le32(form)));
		filePos += 4;
	}
	const int headerBytes = isWave64 ? 24 : 8;
	// Trailing bytes too few for a chunk header are ignored.
	while (left >= headerBytes)
	{
		// Files cut short, or written while streaming, end where the samples end.
		if (hasFormat && hasData && headerPastEnd(headerBytes))
			break;
		std::int64_t code = 0, size = 0, next = 0;
		// The code is stored before the size is checked, so it is known here even when the size is
		// what failed.
		if (CErrorChain* error = readChunkHeader(left, code, size, next, true))
		{
			// A damaged size on a chunk after the samples must not cost the samples.
			const bool essential = code == kChunkFmt || code == kChunkData || code == kChunkDS64;
			if (essential || !hasFormat || !hasData)
				return ZEM_PASS_UP(error);
			skipDamagedChunk(code, error);
			// Without a valid size the next chunk cannot be found, so the walk ends here and keeps
			// what it has.
			break;
		}
		bool endOfWalk = false;
		if (CErrorChain* error = readWAVEChunk(left, leftAtStart, code, size, endOfWalk))
			return ZEM_PASS_UP(error);
		if (endOfWalk || endsBefore(next))
			break;
		// The seek is absolute, so chunk readers may stop anywhere inside their chunk, and bytes
		// they do not need are passed over.
		if (CErrorChain* error = seekTo(next))
			return ZEM_PASS_UP(error);
		filePos = next;
	}
	// Clearing hasFormat makes finishOpening refuse an RF64 file whose real sizes never turned up.
	if (needsDS64 && !hasDS64)
		hasFormat = false;
	attachLabels();
	return nullptr;
}

// Reads one header, charges the header, the content and the pad to left, and sets next to the
// absolute offset of the following chunk. Afterwards filePos stands at the first content byte.
CErrorChain* CWaveFile::readChunkHeader(
	std::int64_t& left, std::int64_t& code, std::int64_t& size, std::int64_t& next, bool topLevel)
{
	std::int64_t pad = 0;
	if (isWave64)
	{
		std::uint8_t header[24];
		if (CErrorChain* error = readCharged(left, header, 24))
			return ZEM_PASS_UP(error);
		code = wave64ChunkCode(CWaveGuid::fromBytes(header));
		// Sizes below the header itself, or beyond 2^63, come out negative and are refused.
		size = static_cast<std::int64_t>(le64(header + 16) - 24);
		filePos += 24;
		// Wave64 chunks start at multiples of 8: a size of 13 needs 3 pad bytes, and the outer
		// mask turns 8 into 0 for a size of 16.
		pad = (8 - (size & 7)) & 7;
	}
	else
	{
		std::uint8_t header[8];
		if (CErrorChain* error = readCharged(left, header, 8))
			return ZEM_PASS_UP(error);
		code = le32(header);
		size = le32(header + 4);
		filePos += 8;
		// Inside a list, where topLevel is false, an id of "data" has no special meaning.
		const bool isData = topLevel && code == kChunkData;
		if (isData && needsDS64)
		{
			if (!hasDS64)
				return ZEM_ERROR(nullptr,
					"@zemstr_CWaveFile_readWAVE_DS64ChunkNotFound The required 'ds64' chunk not found when loading sample data.");
			// readWAVEds64 left the real length in dataLength, which is why "ds64" has to come
			// before the samples.
			size = dataLength;
		}
		else if (isData && (size == kUnknownSize32 || (size == 0 && (left < 8 || outerSizeIsPlaceholder))))
		{
			// A size of 0 counts as unset only if fewer than 8 bytes follow or the outer size is
			// unset too; otherwise it is an empty chunk with others behind it. Nothing is charged
			// to left, as the walk ends after this chunk.
			size = kSizeToEnd;
			next = filePos;
			return nullptr;
		}
		pad = size & 1;
	}
	// For RF64 samples this relies on "ds64" having raised left already; the 32-bit starting value
	// could be too small for them.
	if (CErrorChain* error = checkDataLeft(left, size))
		return ZEM_PASS_UP(error);
	next = filePos + size + pad;
	// A pad byte beyond the enclosing size is tolerated: many writers do not count the last one.
	if (pad <= left)
		left -= pad;
	return nullptr;
}

CErrorChain* CWaveFile::readWAVEChunk(
	std::int64_t& left, std::int64_t leftAtStart, std::int64_t code, std::int64_t size, bool& endOfWalk)
{
	switch (code)
	{
	case kChunkFmt:
		return ZEM_PASS_UP(readWAVEFormat(size));
	case kChunkData:
		// Only the place is noted. No samples are read during the walk, so the format chunk may
		// come later.
		dataOffset = filePos;
		hasData = true;
		if (size == kSizeToEnd)
		{
			const std::int64_t available = bytesToEnd(dataOffset);
			// With the end unknown as well, the largest 32-bit size stands in for the length.
			dataLength = available >= 0 ? available : kUnknownSize32;
			endOfWalk = true;
		}
		else
			dataLength = size;
		return nullptr;
	case kChunkDS64:
	{
		std::int64_t riffSize = 0;
		if (CErrorChain* error = readWAVEds64(size, riffSize))
			return ZEM_PASS_UP(error);
		hasDS64 = true;
		if (needsDS64)
		{
			if (riffSize < 0 || riffSize > kMaxSize)
				return ZEM_PASS_UP(dataError(left, riffSize));
			// Swaps the placeholder for the real size while keeping what was used. With a 28-byte
			// "ds64" right after "WAVE", 4 + 8 + 28 = 40 bytes are gone, so left becomes riffSize
			// - 40.
			left += riffSize - leftAtStart;
		}
		return nullptr;
	}
	default:
		// Returns no error, so trouble in metadata cannot stop the opening.
		readWAVEMetadata(code, size);
		return nullptr;
	}
}

CErrorChain* CWaveFile::readWAVEds64(std::int64_t size, std::int64_t& riffSize)
{
	std::int64_t left = size;
	std::uint8_t bytes[16];
	if (CErrorChain* error = readCharged(left, bytes, 16))
		return ZEM_PASS_UP(error);
	riffSize = static_cast<std::int64_t>(le64(bytes));
	// Not checked here: when the size is binding, readChunkHeader passes it through checkDataLeft
	// at the data chunk.
	dataLength = static_cast<std::int64_t>(le64(bytes + 8));
	return nullptr;
}

CErrorChain* CWaveFile::readWAVEFormat(std::int64_t size)
{
	std::int64_t left = size;
	std::uint8_t bytes[14];
	if (CErrorChain* error = readCharged(left, bytes, 14))
		return ZEM_PASS_UP(error);
	const int tag = static_cast<int>(le16(bytes));
	const int channels = static_cast<int>(le16(bytes + 2));
	if (channels < 1 || channels > 256)
		return ZEM_ERROR(nullptr, "@zemstr_CWaveFile_readWAVEFormat_ChannelCountError Unsupported channel count '%1'.",
			numberText(channels));
	channelCount = channels;
	sampleRate = static_cast<double>(le32(bytes + 4));
	blockAlign = static_cast<std::int32_t>(le16(bytes + 12));
	// The container width follows from the frame size: 6 bytes for 2 channels give 24 bits. The
	// division rounds down, so the samples of all channels together never exceed blockAlign.
	physicalBitDepth = blockAlign * 8 / channelCount;
	if (tag == kFormatPCM || tag == kFormatFloat)
	{
		if (CErrorChain* error = readCharged(left, bytes, 2))
			return ZEM_PASS_UP(error);
		isFloat = tag == kFormatFloat;
		channelMask = 0;
		realBitDepth = static_cast<std::int32_t>(le16(bytes));
	}
	else if (tag == kFormatExtensible)
	{
		if (CErrorChain* error = readWAVEExtensible(left))
			return ZEM_PASS_UP(error);
	}
	else
		return ZEM_ERROR(nullptr, "@zemstr_CWaveFile_readWAVEFormat_TagError Unsupported format tag '%1'.",
			numberText(tag));
	return ZEM_PASS_UP(checkFormat());
}

CErrorChain* CWaveFile::readWAVEExtensible(std::int64_t& left)
{
	std::uint8_t bytes[22];
	if (CErrorChain* error = readCharged(left, bytes, 2))
		return ZEM_PASS_UP(error);
	if (le16(bytes) == 0)
		return ZEM_ERROR(nullptr, "@zemstr_CWaveFile_readWAVEFormat_WaveExtError Unsupported extensible WAVE format.");
	if (CErrorChain* error = readCharged(left, bytes, 2))
		return ZEM_PASS_UP(error);
	const std::uint32_t extensionSize = le16(bytes);
	// The 22 bytes are the valid bits (2), the channel mask (4) and the subformat GUID (16).
	if (extensionSize < 22)
		return ZEM_ERROR(nullptr,
			"@zemstr_CWaveFile_readWAVEFormat_WaveExtErrorSize Unsupported extensible WAVE format (block size '%1').",
			numberText(extensionSize));
	if (CErrorChain* error = readCharged(left, bytes, 22))
		return ZEM_PASS_UP(error);
	const std::uint32_t validBits = le16(bytes);
	// Several writers leave the valid bits at 0 for "all of the container".
	realBitDepth = validBits != 0 ? static_cast<std::int32_t>(validBits) : physicalBitDepth;
	channelMask = le32(bytes + 2);
	const CWaveGuid subFormat = CWaveGuid::fromBytes(bytes + 6);
	if (subFormat == WaveGuids::pcm)
		isFloat = false;
	else if (subFormat == WaveGuids::ieeeFloat)
		isFloat = true;
	else
		return ZEM_ERROR(nullptr, "@zemstr_CWaveFile_readWAVEFormat_WaveExtFmtError Unsupported extensible WAVE format.");
	return nullptr;
}

// AIFF and AIFF-C

CErrorChain* CWaveFile::readAIFF(std::int64_t& left)
{
	std::uint8_t form[4];
	if (CErrorChain* error = readCharged(left, form, 4))
		return ZEM_PASS_UP(error);
	const std::uint32_t formType = le32(form);
	if (formType != kTagAIFF && formType != kTagAIFC)
		return ZEM_ERROR(nullptr, "@zemstr_CWaveFile_readAIFF_InvalidHeader Invalid AIFF header ('%1').",
			numberText(formType));
	filePos += 4;
	while (left >= 8)
	{
		if (hasFormat && hasData && headerPastEnd(8))
			break;
		std::uint32_t id = 0;
		std::int64_t size = 0, next = 0;
		if (CErrorChain* error = readAIFFChunkHeader(left, id, size, next))
			return ZEM_PASS_UP(error);
		if (CErrorChain* error = readAIFFChunk(id, size, formType))
			return ZEM_PASS_UP(error);
		if (endsBefore(next))
			break;
		// As in readWAVE, the absolute seek lets readAIFFChunk leave content unread.
		if (CErrorChain* error = seekTo(next))
			return ZEM_PASS_UP(error);
		filePos = next;
	}
	return nullptr;
}

CErrorChain* CWaveFile::readAIFFChunkHeader(std::int64_t& left, std::uint32_t& id, std::int64_t& size, std::int64_t& next)
{
	std::uint8_t header[8];
	if (CErrorChain* error = readCharged(left, header, 8))
		return ZEM_PASS_UP(error);
	// The id is read little-endian to match the fourCC constants, while the size is big-endian as
	// AIFF stores it.
	id = le32(header);
	size = be32(header + 4);
	filePos += 8;
	if (CErrorChain* error = checkDataLeft(left, size))
		return ZEM_PASS_UP(error);
	const std::int64_t pad = size & 1;
	next = filePos + size + pad;
	if (pad <= left)
		left -= pad;
	return nullptr;
}

CErrorChain* CWaveFile::readAIFFChunk(std::uint32_t id, std::int64_t size, std::uint32_t formType)
{
	switch (id)
	{
	case kAIFFComm:
		return ZEM_PASS_UP(readAIFFFormat(size, formType));
	case kAIFFSsnd:
	{
		std::int64_t left = size;
		std::uint8_t bytes[8];
		if (CErrorChain* error = readCharged(left, bytes, 8))
			return ZEM_PASS_UP(error);
		// The content opens with two 4-byte fields, of which only the offset to the first sample
		// is used. With a size of 4008 and an offset of 0, the samples start 8 bytes in and take
		// 4000 bytes.
		const std::int64_t offset = be32(bytes);
		dataOffset = filePos + 8 + offset;
		dataLength = size - 8 - offset;
		hasData = true;
		return nullptr;
	}
	case kAIFFName:
		// A text that fails goes to skipDamagedChunk instead of the caller, so the audio still
		// opens. A repeated chunk replaces the earlier text.
		skipDamagedChunk(id, readAIFFText(infoName, size));
		return nullptr;
	case kAIFFAuth:
		skipDamagedChunk(id, readAIFFText(infoEngineer, size));
		return nullptr;
	case kAIFFCopyright:
		skipDamagedChunk(id, readAIFFText(infoCopyright, size));
		return nullptr;
	case kAIFFAnno:
		skipDamagedChunk(id, readAIFFText(infoComment, size));
		return nullptr;
	default:
		return nullptr;
	}
}

CErrorChain* CWaveFile::readAIFFFormat(std::int64_t size, std::uint32_t formType)
{
	std::int64_t left = size;
	// All 18 bytes are charged at once, so the two reads below use readBytes and must not charge
	// them again.
	if (CErrorChain* error = checkDataLeft(left, 18))
		return ZEM_PASS_UP(error);
	std::uint8_t bytes[18];
	if (CErrorChain* error = readBytes(bytes, 2))
		return ZEM_PASS_UP(error);
	const int channels = static_cast<int>(be16(bytes));
	if (channels < 1 || channels > 256)
		return ZEM_ERROR(nullptr, "@zemstr_CWaveFile_readAIFFFormat_ChannelCountError Unsupported channel count '%1'.",
			numberText(channels));
	channelCount = channels;
	if (CErrorChain* error = readBytes(bytes + 2, 16))
		return ZEM_PASS_UP(error);
	// Provisional: finishOpening replaces it with the count that the sample data really holds.
	sampleCount = be32(bytes + 2);
	const int bits = static_cast<int>(be16(bytes + 6));
	realBitDepth = bits;
	sampleRate = decodeExtendedFloat(bytes + 8);
	// 64 is let through for AIFF-C floats, whose type is not known until further down.
	if (bits != 8 && bits != 16 && bits != 24 && bits != 32 && bits != 64)
		return ZEM_ERROR(nullptr, "@zemstr_CWaveFile_readAIFFFormat_UnsupportedBitFormat Unsupported AIFF file format, bits %1.",
			numberText(bits));
	physicalBitDepth = bits;
	blockAlign = bits * channelCount / 8;
	isFloat = false;
	channelMask = 0;
	// Set, not toggled: a second COMM chunk must not flip the byte order back.
	isLittleEndian = false;
	if (formType == kTagAIFC)
	{
		std::uint8_t type[4];
		if (CErrorChain* error = readCharged(left, type, 4))
			return ZEM_PASS_UP(error);
		// "sowt" marks integer samples stored little-endian, the one AIFF-C type here that changes
		// the byte order.
		if (le32(type) == fourCC("sowt"))
			isLittleEndian = true;
		else if (isAIFFFloatType(type))
			isFloat = true;
		else if (le32(type) != fourCC("NONE"))
			return ZEM_ERROR(nullptr, "@zemstr_CWaveFile_readAIFFFormat_UnsupportedFormat Unsupported AIFF file format.");
	}
	return ZEM_PASS_UP(checkFormat());
}

// Sample access

CWaveSampleLayout CWaveFile::sampleLayout() const
{
	return CWaveSampleLayout{isFloat, physicalBitDepth, isLittleEndian, isUnsigned8Bit};
}

CErrorChain* CWaveFile::setSamplePos(std::int64_t position)
{
	// A position equal to sampleCount is allowed; the next read then reports the end.
	if (position < 0 || position > sampleCount)
		return ZEM_ERROR(nullptr,
			"@zemstr_CWaveFile_setSamplePos_BeyondEndError Changing read position (%1) beyond available sample data (%2) is not allowed.",
			numberText(position), numberText(sampleCount));
	// For an opened file blockAlign comes to at most 65535, so the product is at most
	// 1,073,725,440 and fits an int.
	sampleBuffer.resize(blockAlign * kBufferFrames);
	bufferFrames = 0;
	bufferIndex = 0;
	readPos = position;
	// Stays false if the seek fails, so that refillBuffer seeks again before it reads.
	streamAtReadPos = false;
	if (CErrorChain* error = seekTo(dataOffset + position * blockAlign))
		return ZEM_PASS_UP(error);
	streamAtReadPos = true;
	return nullptr;
}

// Replaces the used-up buffer with the next frames. The caller passes 1 to kBufferFrames frames
// and not more than remain.
CErrorChain* CWaveFile::refillBuffer(int frames)
{
	bufferIndex = 0;
	bufferFrames = 0;
	if (!streamAtReadPos)
	{
		if (CErrorChain* error = seekTo(dataOffset + readPos * blockAlign))
			return ZEM_PASS_UP(error);
		streamAtReadPos = true;
	}
	if (CErrorChain* error = readBytes(sampleBuffer.data(), frames * blockAlign))
	{
		// The stream stands somewhere inside the block now; find the frame again next time.
		streamAtReadPos = false;
		return ZEM_PASS_UP(error);
	}
	// Set only after a complete read, so a failure leaves the buffer empty and readPos at the
	// block to be tried again.
	bufferFrames = frames;
	readPos += frames;
	return nullptr;
}

// Fills channelCount arrays, each with room for count doubles. delivered is smaller than count at
// the end of the data, -1 when nothing was left, and untouched on error.
CErrorChain* CWaveFile::readSamples(double* const* channels, int count, int& delivered)
{
	const CWaveSampleLayout layout = sampleLayout();
	const int sampleBytes = physicalBitDepth / 8;
	int done = 0;
	int left = count;
	for (;;)
	{
		// The refill comes before the test of left, so a count of 0 gives -1 at the end, and a
		// request that empties the buffer loads the next block before it returns.
		if (bufferIndex == bufferFrames)
		{
			const int frames = static_cast<int>(std::min<std::int64_t>(sampleCount - readPos, kBufferFrames));
			if (frames <= 0)
			{
				bufferIndex = bufferFrames = 0;
				delivered = done > 0 ? done : -1;
				return nullptr;
			}
			if (CErrorChain* error = refillBuffer(frames))
				return ZEM_PASS_UP(error);
		}
		if (left <= 0)
		{
			delivered = done;
			return nullptr;
		}
		// A request for 20000 frames after setSamplePos(0) is met in two rounds, 16384 and then
		// 3616.
		const int m = std::min(left, bufferFrames - bufferIndex);
		const std::uint8_t* frame = sampleBuffer.data() + static_cast<std::ptrdiff_t>(bufferIndex) * blockAlign;
		// Channels are interleaved: channel c starts c * sampleBytes into the frame, and its next
		// sample lies blockAlign bytes on.
		for (int c = 0; c < channelCount; ++c)
			CWaveSampleDecoder::decodeChannel(layout, frame + c * sampleBytes, blockAlign, m, channels[c] + done);
		bufferIndex += m;
		done += m;
		left -= m;
	}
}

// Uses up buffered frames first and passes the rest with a seek. skipped follows the same rules as
// delivered in readSamples, except that a count of 0 at the end can also give -1 only when the
// buffer is empty.
CErrorChain* CWaveFile::skipSamples(int count, int& skipped)
{
	int done = 0;
	int left = count;
	while (bufferIndex != bufferFrames)
	{
		if (left <= 0)
		{
			skipped = done;
			return nullptr;
		}
		const int m = std::min(left, bufferFrames - bufferIndex);
		bufferIndex += m;
		done += m;
		left -= m;
	}
	if (readPos >= sampleCount)
	{
		skipped = done > 0 ? done : -1;
		return nullptr;
	}
	// With 100 frames buffered and a count of 1000, the loop above took 100 and n is 900, less if
	// the data ends sooner. A negative count moves nothing.
	const int n = static_cast<int>(std::min<std::int64_t>(std::max(left, 0), sampleCount - readPos));
	// Moves by absolute position: a skip may span more than 2 GB of sample data.
	streamAtReadPos = false;
	if (CErrorChain* error = seekTo(dataOffset + (readPos + n) * blockAlign))
		return ZEM_PASS_UP(error);
	streamAtReadPos = true;
	// Moved only after the seek worked. The buffer is empty by now, so the next read refills from
	// the new position.
	readPos += n;
	skipped = done + n;
	return nullptr;
}

CErrorChain* CWaveFile::close()
{
	// A stream handed to openFile belongs to the caller and is not closed here; only the object's
	// own reader is.
	if (stream != nullptr && stream == static_cast<CPosInputStream*>(&fileReader))
	{
		if (CErrorChain* error = fileReader.close())
			return ZEM_PASS_UP(error);
	}
	clearMetadata();
	return nullptr;
}

} // namespace zem

namespace zem {

CErrorChain* CWaveFile::readAIFFText(CString& text, std::int64_t size)
{
	// Refused before text is touched, so an earlier value survives an oversized chunk.
	if (size > kMaxTextBytes)
		return ZEM_ERROR(nullptr, "@zemstr_CWaveFile_readAIFF_StringTooLong Invalid or unsupported textual string detected (l=%1).",
			numberText(size));
	return ZEM_PASS_UP(readString(text, size));
}

} // namespace zem
