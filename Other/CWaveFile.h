#pragma once

#include "Core/CBuffer.h"
#include "Core/CErrorChain.h"
#include "Core/CFileReader.h"
#include "Core/CFileWriter.h"
#include "Core/CPosInputStream.h"
#include "Core/CPtrList.h"
#include "Core/CString.h"
#include "Core/CStringList.h"
#include "Core/CTreeMap.h"
#include "Other/CWaveBroadcastData.h"
#include "Other/CWaveFileBase.h"
#include "Other/CWaveGuid.h"
#include "Other/CWaveMarker.h"
#include "Other/CWaveSamplerData.h"
#include "Other/CWaveSampleDecoder.h"

#include <cstdint>

namespace zem {

// Reads the 80-bit big-endian IEEE extended number of AIFF sample rates.
[[nodiscard]] CErrorChain* readExtendedFloat(CInputStream& stream, double& value);

// One uncompressed audio file: RIFF WAVE, RF64, Wave64 or AIFF/AIFF-C. Opening walks the
// container and records the format and where the samples lie; samples are then read from
// any frame as doubles, one array per channel, through a buffer of kBufferFrames frames.
class CWaveFile : public CWaveFileBase
{
public:
	static constexpr int kBufferFrames = 16384;
	// Limits of metadata read from files: larger values are damage, refused before allocating.
	static constexpr std::int64_t kMaxTextBytes = 131072;
	static constexpr std::int64_t kMaxLoops = 8192;
	static constexpr std::int64_t kMaxSamplerDataBytes = 1048576;
	static constexpr int kMaxMarkers = 65536;
	static constexpr int kMaxInfoEntries = 65536;

	CWaveFile() = default;
	~CWaveFile() override;
	CWaveFile(const CWaveFile&) = delete;
	CWaveFile& operator=(const CWaveFile&) = delete;

	[[nodiscard]] CErrorChain* open(const CString& path);
	// The stream must stand at the first byte of the file; it stays the caller's and must
	// outlive reading.
	[[nodiscard]] CErrorChain* openFile(CPosInputStream* source);

	[[nodiscard]] CErrorChain* setSamplePos(std::int64_t position);
	[[nodiscard]] CErrorChain* readSamples(double* const* channels, int count, int& delivered) override;
	[[nodiscard]] CErrorChain* skipSamples(int count, int& skipped);
	// Closes a file opened by path and clears the metadata; the format stays.
	[[nodiscard]] CErrorChain* close();

	// Writing: set the format and metadata, create, write samples, finish. Files are RIFF
	// WAVE, promoted to RF64 when they outgrow 32-bit sizes. The format is checked by create.
	[[nodiscard]] CErrorChain* create(const CString& path);
	[[nodiscard]] CErrorChain* writeSamples(const double* const* channels, int count);
	[[nodiscard]] CErrorChain* finishFile();
	// Triangular dither on integer output; on by default.
	void setDither(bool enabled) { ditherEnabled = enabled; }
	// Fixed dither seeds (channel c starts from seed + c) make the output reproducible; by
	// default every channel takes a fresh process-wide seed.
	void setDitherSeed(std::uint64_t seed)
	{
		ditherSeed = seed;
		hasDitherSeed = true;
	}
	// The largest RIFF size kept as plain RIFF; above it finishFile writes RF64. For tests.
	void setRF64Threshold(std::int64_t maxRiffSize) { rf64Threshold = maxRiffSize; }

	// Copy from a file that was read; positions are converted to this object's sampleRate.
	void copyFormat(const CWaveFile& source);
	void copyInfo(const CWaveFile& source);
	void copyMetadata(const CWaveFile& source);

	// INAM, IENG, ICOP, ICMT and ISFT go to their members, any other key to infoExtra.
	void setInfoString(const CString& key, const CString& text);
	void clearMetadata();

	// Format
	double sampleRate = 0.0;
	std::int32_t channelCount = 0;
	std::int64_t sampleCount = 0;
	bool isFloat = false;
	std::int32_t blockAlign = 0;
	std::int32_t physicalBitDepth = 0;
	std::int32_t realBitDepth = 0;
	std::uint64_t channelMask = 0;

	// Metadata
	CString infoName;
	CString infoEngineer;
	CString infoCopyright;
	CString infoComment;
	CString infoSoftware;
	CTreeMap<CString, CString> infoExtra;
	// Cue points and regions in file order; position is the frame (the writer uses it).
	CPtrList<CWaveMarker> markers;
	// Owned; null when the file has none.
	CWaveSamplerData* sampler = nullptr;
	CWaveBroadcastData* broadcast = nullptr;
	// One error text per damaged metadata chunk that opening skipped (also written to the log).
	CStringList skippedChunkErrors;

	// Container
	std::int64_t dataOffset = 0;
	std::int64_t dataLength = 0;
	bool isLittleEndian = true;
	bool isUnsigned8Bit = true;
	bool hasFormat = false;
	bool hasData = false;
	bool isRF64 = false;
	bool needsDS64 = false;
	bool hasDS64 = false;
	bool isWave64 = false;

private:
	[[nodiscard]] CErrorChain* checkFormat();
	[[nodiscard]] CErrorChain* checkDataLeft(std::int64_t& left, std::int64_t required);
	[[nodiscard]] CErrorChain* readBytes(void* destination, int count);
	// Charges count bytes to what is left of a chunk, then reads them.
	[[nodiscard]] CErrorChain* readCharged(std::int64_t& left, void* destination, int count);
	[[nodiscard]] CErrorChain* readGUID(CWaveGuid& guid);
	[[nodiscard]] CErrorChain* readString(CString& text, std::int64_t count);
	[[nodiscard]] CErrorChain* seekTo(std::int64_t position);
	[[nodiscard]] CErrorChain* finishOpening();
	[[nodiscard]] CErrorChain* checkSampleRate() const;
	bool headerPastEnd(int headerBytes) const;
	bool endsBefore(std::int64_t position) const;
	std::int64_t bytesToEnd(std::int64_t position) const;

	// RIFF, RF64 and Wave64
	[[nodiscard]] CErrorChain* readWAVE(std::int64_t& left);
	// A pad byte is charged when it lies within `left`. Top-level "data" chunks take their size
	// from "ds64" in RF64 files, and data sizes left unset by streaming writers come out as -1, "to the end of the file".
	[[nodiscard]] CErrorChain* readChunkHeader(
		std::int64_t& left, std::int64_t& code, std::int64_t& size, std::int64_t& next, bool topLevel);
	[[nodiscard]] CErrorChain* readWAVEChunk(std::int64_t& left, std::int64_t leftAtStart, std::int64_t code,
		std::int64_t size, bool& endOfWalk);
	[[nodiscard]] CErrorChain* readWAVEds64(std::int64_t size, std::int64_t& riffSize);
	[[nodiscard]] CErrorChain* readWAVEFormat(std::int64_t size);
	[[nodiscard]] CErrorChain* readWAVEExtensible(std::int64_t& left);

	// Metadata chunks. A damaged one is skipped whole: what it added is taken back.
	void readWAVEMetadata(std::int64_t code, std::int64_t size);
	void skipDamagedChunk(std::int64_t code, CErrorChain* error);
	[[nodiscard]] CErrorChain* readWAVEcue(std::int64_t size);
	[[nodiscard]] CErrorChain* readWAVELIST(std::int64_t size);
	[[nodiscard]] CErrorChain* readWAVEListADTLlabl(std::int64_t size);
	[[nodiscard]] CErrorChain* readWAVEListADTLltxt(std::int64_t size);
	[[nodiscard]] CErrorChain* readWAVEsmpl(std::int64_t size);
	[[nodiscard]] CErrorChain* readWAVEbext(std::int64_t size);
	[[nodiscard]] CErrorChain* readWAVE64SummaryList(std::int64_t size);
	[[nodiscard]] CErrorChain* readWAVE64Markers(std::int64_t size);
	[[nodiscard]] CErrorChain* readBWFString(CString& text, std::int64_t length, std::int64_t& left);
	[[nodiscard]] CErrorChain* readUnicodeString(CString& text, std::int64_t length, std::int64_t& left);
	[[nodiscard]] CErrorChain* checkMarkerRoom(std::int64_t count, const char* message);
	// Labels and region lengths go to the first marker of their id once every chunk is read,
	// so that an "adtl" list before its "cue " chunk still applies.
	void attachLabels();

	// AIFF and AIFF-C
	[[nodiscard]] CErrorChain* readAIFF(std::int64_t& left);
	[[nodiscard]] CErrorChain* readAIFFChunkHeader(
		std::int64_t& left, std::uint32_t& id, std::int64_t& size, std::int64_t& next);
	[[nodiscard]] CErrorChain* readAIFFChunk(std::uint32_t id, std::int64_t size, std::uint32_t formType);
	[[nodiscard]] CErrorChain* readAIFFFormat(std::int64_t size, std::uint32_t formType);
	[[nodiscard]] CErrorChain* readAIFFText(CString& text, std::int64_t size);

	// Sample access
	[[nodiscard]] CErrorChain* refillBuffer(int frames);
	CWaveSampleLayout sampleLayout() const;

	// Writing
	[[nodiscard]] CErrorChain* checkWriteFormat();
	void initDither();
	void encodeChannel(int channel, const double* source, std::uint8_t* frame, int count);
	[[nodiscard]] CErrorChain* flushSampleBuffer();
	[[nodiscard]] CErrorChain* writeAt(std::int64_t position, const void* bytes, int count);
	void appendCodingHistory();
	void writeWAVEbext(COutputStream& out) const;
	void writeWAVEFormat(COutputStream& out) const;
	void writeCueAndLabels(COutputStream& out) const;
	void writeInfoList(COutputStream& out) const;
	void writeSampler(COutputStream& out) const;
	// A marker or loop position limited to the frames written.
	std::int64_t framePosition(std::int64_t position) const;
	bool usesExtensibleFormat() const;
	std::uint32_t roundedSampleRate() const;

	CFileReader fileReader;
	CPosInputStream* stream = nullptr;
	// While parsing: the file offset of the next unread byte.
	std::int64_t filePos = 0;
	// Size of the file, or -1 when the stream cannot tell.
	std::int64_t fileSize = -1;
	// A plain RIFF file whose outer size is 0 or 0xFFFFFFFF, as streaming writers leave it.
	bool outerSizeIsPlaceholder = false;
	// Labels (id and label) and regions (id and length) waiting for attachLabels.
	CPtrList<CWaveMarker> pendingLabels;
	CPtrList<CWaveMarker> pendingRegions;

	CBuffer<std::uint8_t> sampleBuffer;
	int bufferFrames = 0;
	int bufferIndex = 0;
	// Frame index of the stream position: the first frame not yet in the buffer.
	std::int64_t readPos = 0;
	// Cleared by a failed read, after which the stream stands at an unknown position.
	bool streamAtReadPos = false;

	// Writing
	CFileWriter fileWriter;
	bool isWriting = false;
	// File offset of the "fact" frame count; 0 when the file has no "fact" chunk.
	std::int64_t factOffset = 0;
	std::int64_t rf64Threshold = 0xFFFFFFFE;
	// Per channel: three words of the noise generator.
	struct CDitherState
	{
		std::uint64_t w0, w1, w2;
	};
	CBuffer<CDitherState> ditherStates;
	double fullScale = 0.0;
	int alignShift = 0;
	bool ditherEnabled = true;
	bool hasDitherSeed = false;
	std::uint64_t ditherSeed = 0;
};

} // namespace zem
