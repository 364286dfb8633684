/*
 * Writes a WAVE file and copies format and metadata between CWaveFile objects. create checks the
 * format and writes a header with placeholder sizes, writeSamples encodes channels into an
 * interleaved buffer that goes to disk whenever it is full, and finishFile appends markers, INFO
 * texts and sampler data and then patches the sizes. The three must be called in that order;
 * isWriting guards the last two. Chunks are built in memory first, so their sizes are known before
 * they reach the file. While writing, readPos counts the frames already handed to the file writer
 * and bufferIndex those still waiting.
 */
#include "Other/CWaveFile.h"

#include "Core/CNumberRounding.h"
#include "Core/CSeedSource.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/CZemMemAllocator.h"
#include "Other/CWaveBytes.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

ZEM_ERROR_SOURCE("Other/CWaveFile");

namespace zem {

namespace {

using namespace WaveBytes;

// Content size of the junk chunk that create puts behind WAVE. It equals that of the ds64 chunk
// finishFile may put in its place: three 64-bit sizes and a 32-bit table length, 3 * 8 + 4 = 28.
constexpr std::int32_t kReserveBytes = 28;
constexpr std::uint32_t kSize32Unknown = 0xFFFFFFFF;
constexpr std::int64_t kMaxSampleRate = 4294967295;

// Never fails: the metadata goes to memory first.
void put(COutputStream& out, const void* bytes, int count)
{
	CErrorChain::release(out.write(bytes, count));
}

void put8(COutputStream& out, std::uint32_t value)
{
	const std::uint8_t b = static_cast<std::uint8_t>(value);
	put(out, &b, 1);
}

void put16(COutputStream& out, std::uint32_t value)
{
	const std::uint8_t b[2] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8)};
	put(out, b, 2);
}

void put32(COutputStream& out, std::uint64_t value)
{
	const std::uint8_t b[4] = {static_cast<std::uint8_t>(value), static_cast<std::uint8_t>(value >> 8),
		static_cast<std::uint8_t>(value >> 16), static_cast<std::uint8_t>(value >> 24)};
	put(out, b, 4);
}

void put64(COutputStream& out, std::uint64_t value)
{
	put32(out, value & 0xFFFFFFFF);
	put32(out, value >> 32);
}

void putTag(COutputStream& out, const char (&tag)[5])
{
	put(out, tag, 4);
}

void putZeros(COutputStream& out, int count)
{
	static const std::uint8_t zeros[256] = {};
	while (count > 0)
	{
		const int n = count < 256 ? count : 256;
		put(out, zeros, n);
		count -= n;
	}
}

void putGUID(COutputStream& out, const CWaveGuid& guid)
{
	put32(out, guid.data1);
	put16(out, guid.data2);
	put16(out, guid.data3);
	put(out, guid.data4, 8);
}

// The bytes a text is stored as: 8-bit texts as they are, texts of wider characters as UTF-8
// (so that none is lost).
struct CTextBytes
{
	explicit CTextBytes(const CString& text)
	{
		if (!text.isWide())
		{
			data = text.narrowChars();
			size = text.length();
			return;
		}
		text.toUTF8(utf8);
		data = utf8.data();
		size = utf8.size() > 0 ? static_cast<int>(std::strlen(reinterpret_cast<const char*>(utf8.data()))) : 0;
	}

	CBuffer<std::uint8_t> utf8;
	const std::uint8_t* data = nullptr;
	int size = 0;
};

// A fixed-size field: the text cut to the size, or padded with zero bytes.
void putFixedText(COutputStream& out, const CString& text, int fieldBytes)
{
	const CTextBytes bytes(text);
	const int n = bytes.size < fieldBytes ? bytes.size : fieldBytes;
	put(out, bytes.data, n);
	putZeros(out, fieldBytes - n);
}

// Text, NUL and pad to an even size, behind the id, the size and an optional cue id.
void putTextChunk(COutputStream& out, std::uint32_t id, const CTextBytes& text, bool withCueId, std::int64_t cueId)
{
	// The stored size counts the NUL and the cue id but not the pad byte. A 5-byte label with a
	// cue id has size 5 + 1 + 4 = 10 and no pad; a 6-byte one has 11 and gets one.
	const int size = text.size + 1 + (withCueId ? 4 : 0);
	put32(out, id);
	put32(out, static_cast<std::uint32_t>(size));
	if (withCueId)
		put32(out, static_cast<std::uint64_t>(cueId));
	put(out, text.data, text.size);
	put8(out, 0);
	if (size % 2 != 0)
		put8(out, 0);
}

// Halves away from zero, exactly: h + 0.5 would round 0.49999999999999994 up.
inline std::int32_t roundSample(double h)
{
	// The cast truncates toward zero, so the fraction keeps the sign of h: 2.5 gives 2 and 0.5,
	// then 3; -2.5 gives -2 and -0.5, then -3. h must fit 32 bits, which the clamp in
	// encodeChannel ensures.
	std::int32_t i = static_cast<std::int32_t>(h);
	const double fraction = h - static_cast<double>(i);
	i += static_cast<std::int32_t>(fraction >= 0.5) - static_cast<std::int32_t>(fraction <= -0.5);
	return i;
}

// One step of the noise generator; the dither value is the difference of its two halves, a
// triangular distribution over (-1, 1) integer steps.
inline double nextDither(std::uint64_t& w0, std::uint64_t& w1, std::uint64_t& w2)
{
	// Unsigned arithmetic wraps modulo 2^64 here. The order of the updates matters: w0 takes the
	// new w2 and the result takes the new w1, so moving a line changes the noise that a given seed
	// produces.
	const std::uint64_t p = (2 * w1 + 1) * w0;
	const std::uint64_t r = std::rotl(p, 32);
	w2 = w2 + r - 0x5555555555555556ull;
	w1 = w1 + p + 0x5555555555555555ull;
	w0 = p ^ w2;
	const std::uint64_t u = r ^ w1;
	return (static_cast<double>(static_cast<std::uint32_t>(u)) - static_cast<double>(static_cast<std::uint32_t>(u >> 32)))
		* (1.0 / 4294967296.0);
}

CString writerRateText(double rate)
{
	char text[40];
	std::snprintf(text, sizeof text, "%.17g", rate);
	return CString(text);
}

} // namespace

// Format

bool CWaveFile::usesExtensibleFormat() const
{
	// A true result also makes create write a fact chunk. 16-bit stereo without a channel mask
	// stays plain, while 24-bit stereo is extensible because its container is wider than 16 bits.
	// For float the bit depths play no part.
	if (channelMask != 0 || channelCount > 2)
		return true;
	// Integer containers wider than 16 bits, or holding fewer significant bits, need the valid
	// bits field to be read right.
	return !isFloat && (physicalBitDepth > 16 || realBitDepth != physicalBitDepth);
}

std::uint32_t CWaveFile::roundedSampleRate() const
{
	return static_cast<std::uint32_t>(roundToInt64(sampleRate));
}

CErrorChain* CWaveFile::checkWriteFormat()
{
	if (channelCount < 1 || channelCount > 256)
		return ZEM_ERROR(nullptr, "@zemstr_CWaveFile_create_ChannelCountError Unsupported channel count '%1'.",
			CString::fromInt(channelCount));
	if (!std::isfinite(sampleRate) || roundToInt64(sampleRate) < 1 || roundToInt64(sampleRate) > kMaxSampleRate)
		return ZEM_ERROR(nullptr, "@zemstr_CWaveFile_create_SampleRateError Unsupported sample rate '%1'.", writerRateText(sampleRate));
	// checkFormat may change hasFormat; the old value is put back, on failure too, so checking
	// leaves the flag as it was.
	const bool hadFormat = hasFormat;
	CErrorChain* error = checkFormat();
	hasFormat = hadFormat;
	if (error != nullptr)
		return ZEM_PASS_UP(error);
	// Samples must fill the frame without gaps, as writeSamples places the channels by container
	// size: 2 channels of 24 bits need a block align of 6. The 64-bit products cannot overflow.
	if (static_cast<std::int64_t>(blockAlign) * 8 != static_cast<std::int64_t>(channelCount) * physicalBitDepth)
		return ZEM_ERROR(nullptr,
			"@zemstr_CWaveFile_create_BlockAlignError Block align '%1' does not hold %2 channels of %3 bits.",
			CString::fromInt(blockAlign), CString::fromInt(channelCount), CString::fromInt(physicalBitDepth));
	for (const auto& entry : infoExtra)
	{
		// writeInfoList uses the first four characters as the chunk id, so those must exist and be
		// printable ASCII; anything behind them is accepted but not written.
		bool valid = entry.key.length() >= 4;
		for (int i = 0; valid && i < 4; ++i)
			valid = entry.key.charAt(i) >= 0x20 && entry.key.charAt(i) < 0x7F;
		if (!valid)
		{
			CBuffer<std::uint8_t> utf8;
			entry.key.toUTF8(utf8);
			return ZEM_ERROR(nullptr, "@zemstr_CWaveFile_create_InfoKeyError Invalid INFO key '%1'.",
				CString(reinterpret_cast<const char*>(utf8.data())));
		}
	}
	return nullptr;
}

void CWaveFile::writeWAVEFormat(COutputStream& out) const
{
	const bool extensible = usesExtensibleFormat();
	const std::uint32_t rate = roundedSampleRate();
	const std::uint64_t bytesPerSecond = static_cast<std::uint64_t>(rate) * static_cast<std::uint32_t>(blockAlign);
	putTag(out, "fmt ");
	// Chunk sizes: 16 bytes of basic fields, 18 with an empty extension, and 40 with an extension
	// size and 22 bytes behind it, which are 2 for the valid bits, 4 for the channel mask and 16
	// for the format GUID.
	put32(out, extensible ? 40 : (isFloat ? 18 : 16));
	put16(out, extensible ? kFormatExtensible : (isFloat ? kFormatFloat : kFormatPCM));
	put16(out, static_cast<std::uint32_t>(channelCount));
	put32(out, rate);
	put32(out, bytesPerSecond > kSize32Unknown ? kSize32Unknown : bytesPerSecond);
	put16(out, static_cast<std::uint32_t>(blockAlign));
	put16(out, static_cast<std::uint32_t>(physicalBitDepth));
	if (extensible)
	{
		put16(out, 22);
		put16(out, static_cast<std::uint32_t>(realBitDepth));
		put32(out, channelMask & 0xFFFFFFFF);
		putGUID(out, isFloat ? WaveGuids::ieeeFloat : WaveGuids::pcm);
	}
	else if (isFloat)
		put16(out, 0);
}

// Broadcast extension

void CWaveFile::appendCodingHistory()
{
	// Adds a line such as A=PCM,F=48000,W=24,M=stereo and CR LF. create calls this once for each
	// file, so the history in memory grows by a line each time. broadcast must not be null.
	CString line("A=PCM,F=");
	line.append(CString::fromInt64(roundedSampleRate()));
	line.append(",W=");
	line.append(CString::fromInt(physicalBitDepth));
	line.append(channelCount == 1 ? ",M=mono" : channelCount == 2 ? ",M=stereo" : ",M=multi");
	if (!infoSoftware.isEmpty())
	{
		line.append(",T=");
		line.append(infoSoftware);
	}
	line.append("\r\n");
	broadcast->codingHistory.append(line);
}

void CWaveFile::writeWAVEbext(COutputStream& out) const
{
	putFixedText(out, broadcast->description, 256);
	putFixedText(out, broadcast->originator, 32);
	putFixedText(out, broadcast->originatorReference, 32);
	putFixedText(out, broadcast->originationDate, 10);
	putFixedText(out, broadcast->originationTime, 8);
	put64(out, broadcast->timeReference);
	// Version 2 carries the loudness values; they are kept when the source had them.
	const bool withLoudness = broadcast->version >= 2;
	// Versions above 2 are written as 2 and those below as 1 with the loudness bytes zeroed; the
	// reserved bytes behind them become zero in either case.
	put16(out, withLoudness ? 2 : 1);
	put(out, broadcast->umid, CWaveBroadcastData::kUmidBytes);
	constexpr int kLoudnessBytes = 10;
	if (withLoudness)
		put(out, broadcast->loudnessAndReserved, kLoudnessBytes);
	else
		putZeros(out, kLoudnessBytes);
	putZeros(out, CWaveBroadcastData::kLoudnessAndReservedBytes - kLoudnessBytes);
	const CTextBytes history(broadcast->codingHistory);
	put(out, history.data, history.size);
}

// Creating

CErrorChain* CWaveFile::create(const CString& path)
{
	// Checked before the path is opened, so a refused format does not touch the file.
	if (CErrorChain* error = checkWriteFormat())
		return ZEM_PASS_UP(error);
	// Cleared until the header is out, so after a failed open or header write writeSamples and
	// finishFile report an error instead of writing.
	isWriting = false;
	if (CErrorChain* error = fileWriter.open(path))
		return ZEM_PASS_UP(error);
	isWave64 = false;
	isLittleEndian = isUnsigned8Bit = true;

	CWriteSeqBuffer header;
	putTag(header, "RIFF");
	put32(header, 0);
	putTag(header, "WAVE");
	// The 12 bytes before this chunk, its 8-byte header and 28 bytes of content make 48, exactly
	// the head that finishFile overwrites when it switches to RF64. Nothing may be put between
	// them.
	putTag(header, "junk");
	put32(header, kReserveBytes);
	putZeros(header, kReserveBytes);
	if (broadcast != nullptr)
	{
		appendCodingHistory();
		CWriteSeqBuffer body;
		writeWAVEbext(body);
		putTag(header, "bext");
		put32(header, static_cast<std::uint32_t>(body.getSize()));
		CErrorChain::release(body.writeTo(header));
		if (body.getSize() % 2 != 0)
			put8(header, 0);
	}
	writeWAVEFormat(header);
	// 0 means that there is no fact chunk; a real offset cannot be 0, since the RIFF header comes
	// first.
	factOffset = 0;
	if (isFloat || usesExtensibleFormat())
	{
		// Every format but plain PCM carries its frame count here.
		putTag(header, "fact");
		put32(header, 4);
		factOffset = header.getSize();
		put32(header, 0);
	}
	dataOffset = header.getSize();
	putTag(header, "data");
	put32(header, 0);
	if (CErrorChain* error = header.writeTo(fileWriter))
		return ZEM_PASS_UP(error);

	readPos = 0;
	bufferIndex = 0;
	bufferFrames = 0;
	sampleBuffer.resize(blockAlign * kBufferFrames);
	initDither();
	isWriting = true;
	return nullptr;
}

void CWaveFile::initDither()
{
	if (isFloat)
		return;
	// 16 significant bits give a full scale of 32768; 20 bits in a 24-bit container give 524288
	// and a shift of 4.
	fullScale = std::ldexp(1.0, realBitDepth - 1);
	alignShift = physicalBitDepth - realBitDepth;
	ditherStates.resize(channelCount);
	for (int c = 0; c < channelCount; ++c)
	{
		CDitherState& state = ditherStates[c];
		// Each channel has its own generator state, so the channels do not share one noise
		// sequence. With a set seed of 7 they start from 7, 8 and so on, and the same input is
		// encoded the same way again.
		state = {hasDitherSeed ? ditherSeed + static_cast<std::uint64_t>(c) : nextNoiseSeed(), 0, 0};
		for (int i = 0; i < 5; ++i)
			nextDither(state.w0, state.w1, state.w2);
	}
}

// Samples

void CWaveFile::encodeChannel(int channel, const double* source, std::uint8_t* frame, int count)
{
	const int stride = blockAlign;
	if (isFloat)
	{
		if (physicalBitDepth == 32)
			for (int i = 0; i < count; ++i, frame += stride)
			{
				const float value = static_cast<float>(source[i]);
				std::memcpy(frame, &value, 4);
			}
		else
			for (int i = 0; i < count; ++i, frame += stride)
				std::memcpy(frame, source + i, 8);
		return;
	}
	// Clamped at the significant bits before the shift, so that full scale keeps its low bits
	// clear; NaN fails both comparisons and becomes 0.
	const double low = -fullScale;
	// For 16 bits an input of 1.0 scales to 32768 and is held at 32767, while -1.0 reaches -32768.
	const double high = fullScale - 1.0;
	// Multiplying moves the sample to the top of its container: with a shift of 4, 524287 becomes
	// 8388592, that is 0x7FFFF0.
	const std::int32_t multiplier = std::int32_t(1) << alignShift;
	CDitherState& state = ditherStates[channel];
	std::uint64_t w0 = state.w0, w1 = state.w1, w2 = state.w2;
	const bool dither = ditherEnabled;
	const int bytes = physicalBitDepth / 8;
	for (int i = 0; i < count; ++i, frame += stride)
	{
		double h = source[i] * fullScale;
		if (dither)
			h += nextDither(w0, w1, w2);
		h = h >= low ? (h <= high ? h : high) : (h < low ? low : 0.0);
		const std::int32_t v = roundSample(h) * multiplier;
		switch (bytes)
		{
		// 8-bit samples are unsigned in the file: -128, 0 and 127 become 0, 128 and 255.
		case 1: frame[0] = static_cast<std::uint8_t>(v + 128); break;
		case 2:
			frame[0] = static_cast<std::uint8_t>(v);
			frame[1] = static_cast<std::uint8_t>(v >> 8);
			break;
		case 3:
			frame[0] = static_cast<std::uint8_t>(v);
			frame[1] = static_cast<std::uint8_t>(v >> 8);
			frame[2] = static_cast<std::uint8_t>(v >> 16);
			break;
		default:
		{
			const std::uint32_t u = static_cast<std::uint32_t>(v);
			std::memcpy(frame, &u, 4);
			break;
		}
		}
	}
	// Saved so that the next block goes on with the sequence instead of repeating the same noise.
	state = {w0, w1, w2};
}

CErrorChain* CWaveFile::flushSampleBuffer()
{
	if (bufferIndex <= 0)
		return nullptr;
	if (CErrorChain* error = fileWriter.write(sampleBuffer.data(), bufferIndex * blockAlign))
		return ZEM_PASS_UP(error);
	readPos += bufferIndex;
	bufferIndex = 0;
	return nullptr;
}

CErrorChain* CWaveFile::writeSamples(const double* const* channels, int count)
{
	if (!isWriting)
		return ZEM_ERROR(nullptr, "@zemstr_CWaveFile_writeSamples_NotWriting No audio file is being written.");
	int done = 0;
	while (count - done > 0)
	{
		// Full buffers are flushed below, so this one matters after a flush that failed. Without
		// it m would be 0 and the loop would not advance.
		if (bufferIndex == kBufferFrames)
			if (CErrorChain* error = flushSampleBuffer())
				return ZEM_PASS_UP(error);
		const int m = std::min(count - done, kBufferFrames - bufferIndex);
		std::uint8_t* frame = sampleBuffer.data() + static_cast<std::ptrdiff_t>(bufferIndex) * blockAlign;
		const int sampleBytes = physicalBitDepth / 8;
		for (int c = 0; c < channelCount; ++c)
			encodeChannel(c, channels[c] + done, frame + c * sampleBytes, m);
		bufferIndex += m;
		done += m;
		if (bufferIndex == kBufferFrames)
			if (CErrorChain* error = flushSampleBuffer())
				return ZEM_PASS_UP(error);
	}
	return nullptr;
}

// Finishing

std::int64_t CWaveFile::framePosition(std::int64_t position) const
{
	// Keeps a position inside the written frames: with 1000 of them, -5 gives 0 and 1000 gives
	// 999. It needs the final readPos, so finishFile flushes before it builds the chunks.
	if (position < 0 || readPos <= 0)
		return 0;
	return position < readPos ? position : readPos - 1;
}

void CWaveFile::writeCueAndLabels(COutputStream& out) const
{
	putTag(out, "cue ");
	put32(out, 4 + 24 * static_cast<std::uint64_t>(markers.count()));
	put32(out, static_cast<std::uint32_t>(markers.count()));
	for (const CWaveMarker* marker : markers)
	{
		// Frames in both the position and the sample offset, as players and editors read them.
		const std::int64_t frame = framePosition(marker->position);
		put32(out, static_cast<std::uint64_t>(marker->id));
		put32(out, static_cast<std::uint64_t>(frame));
		put32(out, fourCC("data"));
		put32(out, 0);
		put32(out, 0);
		put32(out, static_cast<std::uint64_t>(frame));
	}
	CWriteSeqBuffer list;
	// Every marker gets a labl, even with an empty text; such a label has 1 text byte, and
	// readWAVEListADTLlabl ignores it.
	for (const CWaveMarker* marker : markers)
		putTextChunk(list, fourCC("labl"), CTextBytes(marker->label), true, marker->id);
	for (const CWaveMarker* marker : markers)
	{
		if (marker->length <= 0)
			continue;
		putTag(list, "ltxt");
		put32(list, 20);
		put32(list, static_cast<std::uint64_t>(marker->id));
		put32(list, static_cast<std::uint64_t>(marker->length));
		putTag(list, "rgn ");
		putZeros(list, 8);
	}
	putTag(out, "LIST");
	put32(out, static_cast<std::uint32_t>(list.getSize() + 4));
	putTag(out, "adtl");
	CErrorChain::release(list.writeTo(out));
}

void CWaveFile::writeInfoList(COutputStream& out) const
{
	CWriteSeqBuffer list;
	const auto putInfo = [&list](const CString& key, const CString& text) {
		if (text.isEmpty())
			return;
		std::uint32_t id = 0;
		// Packs the first four characters with the first in the lowest byte, as keyText unpacks
		// them; checkWriteFormat has made sure that a key from infoExtra has four.
		for (int i = 0; i < 4; ++i)
			id |= (static_cast<std::uint32_t>(key.charAt(i)) & 0xFF) << (8 * i);
		putTextChunk(list, id, CTextBytes(text), false, 0);
	};
	putInfo(CString("INAM"), infoName);
	putInfo(CString("IENG"), infoEngineer);
	putInfo(CString("ICOP"), infoCopyright);
	putInfo(CString("ICMT"), infoComment);
	putInfo(CString("ISFT"), infoSoftware);
	for (const auto& entry : infoExtra)
		putInfo(entry.key, entry.value);
	if (list.getSize() == 0)
		return;
	putTag(out, "LIST");
	put32(out, static_cast<std::uint32_t>(list.getSize() + 4));
	putTag(out, "INFO");
	CErrorChain::release(list.writeTo(out));
}

void CWaveFile::writeSampler(COutputStream& out) const
{
	const int loopCount = sampler->loops.count();
	const int dataSize = sampler->samplerSpecificData.size();
	putTag(out, "smpl");
	// One loop and 5 data bytes give 36 + 24 + 5 = 65. Header and loops are even, so the data size
	// alone decides about the pad byte.
	put32(out, 36 + 24 * static_cast<std::uint64_t>(loopCount) + static_cast<std::uint64_t>(dataSize));
	const std::int64_t header[] = {sampler->manufacturer, sampler->product, sampler->samplePeriod, sampler->midiUnityNote,
		sampler->midiPitchFraction, sampler->smpteFormat, sampler->smpteOffset, loopCount, dataSize};
	for (std::int64_t value : header)
		put32(out, static_cast<std::uint64_t>(value));
	for (const CWaveLoop& loop : sampler->loops)
	{
		put32(out, static_cast<std::uint64_t>(loop.cuePointId));
		put32(out, static_cast<std::uint64_t>(loop.type));
		put32(out, static_cast<std::uint64_t>(framePosition(loop.start)));
		put32(out, static_cast<std::uint64_t>(framePosition(loop.end)));
		put32(out, static_cast<std::uint64_t>(loop.fraction));
		put32(out, static_cast<std::uint64_t>(loop.playCount));
	}
	put(out, sampler->samplerSpecificData.data(), dataSize);
	if (dataSize % 2 != 0)
		put8(out, 0);
}

CErrorChain* CWaveFile::writeAt(std::int64_t position, const void* bytes, int count)
{
	if (CErrorChain* error = fileWriter.setPosition(position))
		return ZEM_PASS_UP(error);
	return ZEM_PASS_UP(fileWriter.write(bytes, count));
}

CErrorChain* CWaveFile::finishFile()
{
	if (!isWriting)
		return ZEM_ERROR(nullptr, "@zemstr_CWaveFile_writeSamples_NotWriting No audio file is being written.");
	if (CErrorChain* error = flushSampleBuffer())
		return ZEM_PASS_UP(error);
	// From here a failure leaves the file as it is; a retry would append the chunks twice.
	isWriting = false;
	const std::int64_t dataSize = readPos * blockAlign;
	CWriteSeqBuffer tail;
	if (dataSize % 2 != 0)
		put8(tail, 0);
	if (!markers.isEmpty())
		writeCueAndLabels(tail);
	writeInfoList(tail);
	if (sampler != nullptr)
		writeSampler(tail);
	if (CErrorChain* error = tail.writeTo(fileWriter))
		return ZEM_PASS_UP(error);

	std::int64_t fileSize = 0;
	if (CErrorChain* error = fileWriter.getSize(&fileSize))
		return ZEM_PASS_UP(error);
	const std::int64_t riffSize = fileSize - 8;
	const bool rf64 = riffSize > rf64Threshold;
	CWriteSeqBuffer field;
	// In an RF64 file the 32-bit RIFF and data sizes hold 0xFFFFFFFF and the real values stand in
	// the ds64 chunk. The order here is RIFF size, data size, frame count, 4 bytes each.
	put32(field, rf64 ? kSize32Unknown : static_cast<std::uint64_t>(riffSize));
	put32(field, rf64 ? kSize32Unknown : static_cast<std::uint64_t>(dataSize));
	put32(field, readPos > static_cast<std::int64_t>(kSize32Unknown) ? kSize32Unknown : static_cast<std::uint64_t>(readPos));
	std::uint8_t sizes[12];
	field.copyTo(sizes);
	if (CErrorChain* error = writeAt(4, sizes, 4))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = writeAt(dataOffset + 4, sizes + 4, 4))
		return ZEM_PASS_UP(error);
	if (factOffset > 0)
		if (CErrorChain* error = writeAt(factOffset, sizes + 8, 4))
			return ZEM_PASS_UP(error);
	if (rf64)
	{
		// 12 bytes for the file header, 8 for the chunk header and 28 for its content make 48,
		// which replace the RIFF header and the junk chunk without moving the data.
		CWriteSeqBuffer ds64;
		putTag(ds64, "RF64");
		put32(ds64, kSize32Unknown);
		putTag(ds64, "WAVE");
		putTag(ds64, "ds64");
		put32(ds64, kReserveBytes);
		put64(ds64, static_cast<std::uint64_t>(riffSize));
		put64(ds64, static_cast<std::uint64_t>(dataSize));
		put64(ds64, static_cast<std::uint64_t>(readPos));
		put32(ds64, 0);
		std::uint8_t head[48];
		ds64.copyTo(head);
		if (CErrorChain* error = writeAt(0, head, 48))
			return ZEM_PASS_UP(error);
	}
	return ZEM_PASS_UP(fileWriter.close());
}

// Copying

namespace {

std::int64_t convertPosition(std::int64_t value, double factor)
{
	return roundToInt64(static_cast<double>(value) * factor);
}

bool usableRate(double rate)
{
	return std::isfinite(rate) && rate > 0.0;
}

} // namespace

void CWaveFile::copyFormat(const CWaveFile& source)
{
	isFloat = source.isFloat;
	sampleRate = source.sampleRate;
	channelCount = source.channelCount;
	realBitDepth = source.realBitDepth;
	blockAlign = source.blockAlign;
	physicalBitDepth = source.physicalBitDepth;
	channelMask = source.channelMask;
}

void CWaveFile::copyInfo(const CWaveFile& source)
{
	infoName.assign(source.infoName);
	infoEngineer.assign(source.infoEngineer);
	infoCopyright.assign(source.infoCopyright);
	infoComment.assign(source.infoComment);
	infoSoftware.assign(source.infoSoftware);
	// Replaced as a whole: keys that only this object had are gone.
	infoExtra = source.infoExtra;
}

// Call it once this object has its final sampleRate, because positions are scaled from the
// source's rate to it. Markers are replaced even by an empty list, but a source without sampler or
// broadcast data leaves this object's own in place.
void CWaveFile::copyMetadata(const CWaveFile& source)
{
	// Without two real rates positions are copied as they are.
	const bool convert = usableRate(sampleRate) && usableRate(source.sampleRate);
	const double factor = convert ? sampleRate * (1.0 / source.sampleRate) : 1.0;
	if (&source == this)
		return;
	markers = source.markers;
	for (CWaveMarker* marker : markers)
	{
		marker->position = convertPosition(marker->position, factor);
		marker->blockStart = convertPosition(marker->blockStart, factor);
		marker->sampleOffset = convertPosition(marker->sampleOffset, factor);
		marker->length = convertPosition(marker->length, factor);
	}
	if (source.sampler != nullptr)
	{
		CWaveSamplerData* copy = zemNew<CWaveSamplerData>(*source.sampler);
		for (CWaveLoop& loop : copy->loops)
		{
			loop.start = convertPosition(loop.start, factor);
			loop.end = convertPosition(loop.end, factor);
		}
		zemDelete(sampler);
		sampler = copy;
	}
	if (source.broadcast != nullptr)
	{
		CWaveBroadcastData* copy = zemNew<CWaveBroadcastData>(*source.broadcast);
		if (convert)
		{
			// Scaled like the positions: 441000 samples at 44100 Hz, 10 seconds, become 480000 at
			// 48000 Hz. Without usable rates the 64-bit value is left exact, not passed through a
			// double.
			const double scaled = static_cast<double>(copy->timeReference) * sampleRate / source.sampleRate;
			copy->timeReference = scaled <= 0.0 ? 0 : static_cast<std::uint64_t>(roundToInt64(scaled));
		}
		zemDelete(broadcast);
		broadcast = copy;
	}
}

} // namespace zem
