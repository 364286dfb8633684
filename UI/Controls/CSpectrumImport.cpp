// The spectrum view's snapshots: kept in a UI parameter's data items, read from CSV tables and
// spectrum files, written to spectrum files, and computed offline from audio files.
#include "Audio/CAudioVizDataSpectrum.h"
#include "Audio/MIRVO/CMIRVOFFTPlan.h"
#include "Audio/Processes/CModSpectrumModule.h"
#include "Core/CErrorChain.h"
#include "Core/CFileReader.h"
#include "Core/CNumberRounding.h"
#include "Core/CReplacingFileWriter.h"
#include "Core/CTypeCode.h"
#include "Other/CCSVTable.h"
#include "Other/CWaveFile.h"
#include "UI/CSpectrumCurve.h"
#include "UI/CSpectrumData.h"
#include "UI/CUIParam.h"
#include "UI/Controls/CProgressBar.h"
#include "UI/Controls/CSpectrum.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace zem {

ZEM_ERROR_SOURCE("UI/Controls/CSpectrum");

namespace {

// Written by writeToDataSetFile and asked for by readFromDataSetFile, so the two must keep using
// the same code.
constexpr std::uint32_t kSpectrumFileId = typeCode("aspc");
// A spectrum file's payload: the header, names and 12-bit codes of at most 65537 bins.
constexpr std::int32_t kMaxSpectrumFileBytes = 4 << 20;
// Frames per channel in one read. It is also the size of the read buffers and the length of one
// block of silence.
constexpr std::int32_t kImportReadFrames = CWaveFile::kBufferFrames;

const CString& importOwnerName(const CObject* owner)
{
	return owner != nullptr ? owner->getFullName() : emptyString;
}

// A cell read as a finite number; false when it is absent, empty or no number.
bool importCellNumber(const CStringList& row, int column, double& value)
{
	if (column >= row.count() || row[column]->isEmpty())
		return false;
	bool ok = false;
	// The output is overwritten even when the result is false, so callers may use it only after
	// true.
	value = row[column]->toDouble(&ok);
	return ok && std::isfinite(value);
}

bool importCellFilled(const CStringList& row, int column)
{
	return column < row.count() && !row[column]->isEmpty();
}

// What the info rows of a CSV table say; each row overwrites the one before.
struct CImportCSVInfo
{
	bool hasInfo = false;
	double sampleRate = 0.0;
	std::int32_t blockSize = 0;
	std::int32_t type = 0;
	double avgTime = 0.0;
	std::int32_t window = 0;
	CString channelNames;

	void read(const CStringList& row)
	{
		// Rows of seven or more cells have two leading cells before the sample rate. A six-cell
		// row has the rate in column 0 and the names in column 5; an eight-cell row has them in
		// columns 2 and 7. Numbers that are absent or unreadable become 0, and readFromCSVFile
		// replaces such a rate or block size.
		const int base = row.count() >= 7 ? 2 : 0;
		auto number = [&](int column) {
			double value = 0.0;
			return importCellNumber(row, column, value) ? value : 0.0;
		};
		auto integer = [&](int column) { return column < row.count() ? row[column]->toInt(0) : 0; };
		hasInfo = true;
		sampleRate = number(base);
		blockSize = integer(base + 1);
		type = integer(base + 2);
		avgTime = number(base + 3);
		window = integer(base + 4);
		channelNames = row.count() > base + 5 ? *row[base + 5] : CString();
	}
};

// Gives a taken plan back on every way out.
class CImportPlanHold
{
public:
	explicit CImportPlanHold(std::int32_t order)
	{
		// One more in the pool first: the plans waiting there are the audio side's reserve, which
		// its thread takes without running FFTW's planner.
		CMIRVOFFTPlan::reserve(order, CMIRVOFFTPlan::pooledCount(order) + 1);
		// Can come back null for an order without a plan, so the user checks it before the
		// analysis.
		plan = CMIRVOFFTPlan::acquire(order);
	}
	~CImportPlanHold() { CMIRVOFFTPlan::release(plan); }
	// A copy would give the same plan back twice.
	CImportPlanHold(const CImportPlanHold&) = delete;
	CImportPlanHold& operator=(const CImportPlanHold&) = delete;

	CMIRVOFFTPlan* plan = nullptr;
};

// The offline analysis of one audio file: every buffer is made before the loop.
class CImportAnalysis
{
public:
	CImportAnalysis(std::int32_t channels, std::int32_t blockSize, std::int32_t hop, std::int32_t windowIndex, bool isMax)
		: channelCount(channels), size(blockSize), hopFrames(hop), useMax(isMax)
	{
		// Reads and rings hold one channel after another, so channel 1's samples start
		// kImportReadFrames or blockSize values in.
		reads.reset(channels * kImportReadFrames);
		rings.reset(channels * blockSize);
		window.reset(blockSize);
		work.reset(blockSize);
		result.reset(blockSize / 2 + 1);
		readPointers.reset(channels);
		// The first analyses run before the ring is full and see zeros for the time before the
		// file starts.
		std::fill(rings.data(), rings.data() + rings.size(), 0.0);
		std::fill(result.data(), result.data() + result.size(), 0.0);
		// These point into the reads buffer, which must keep its size from here on.
		for (std::int32_t c = 0; c < channels; ++c)
			readPointers.data()[c] = reads.data() + static_cast<std::ptrdiff_t>(c) * kImportReadFrames;
		CModSpectrumModule::fillWindow(windowIndex, window.data(), blockSize);
	}

	// Clears the full buffers, so a whole block of kImportReadFrames may be fed afterwards.
	void silence() { std::fill(reads.data(), reads.data() + reads.size(), 0.0); }

	// frames of the read buffers into the rings, an analysis at every hop.
	void feed(const CMIRVOFFTPlan& plan, std::int32_t frames)
	{
		std::int32_t done = 0;
		while (done < frames)
		{
			// The run stops at the next hop or the ring's end, whichever is nearer, so a copy
			// never wraps and no hop is passed over. With size 1024 and hop 300 the runs are 300,
			// 300, 300, then 124 to the ring's end and 176 to finish the hop. A hop of 0 would
			// stall the loop; analysisHop gives at least 1.
			const std::int32_t run = std::min({frames - done, hopFrames - sinceHop, size - ringPos});
			for (std::int32_t c = 0; c < channelCount; ++c)
				std::memcpy(ring(c) + ringPos, readPointers.data()[c] + done, static_cast<std::size_t>(run) * sizeof(double));
			done += run;
			// The hop and ring positions last between calls, so a hop may begin in one block and
			// end in the next.
			sinceHop += run;
			ringPos = (ringPos + run) % size;
			if (sinceHop == hopFrames)
			{
				sinceHop = 0;
				for (std::int32_t c = 0; c < channelCount; ++c)
					analyse(plan, c);
				// Counts hops, not channels; finish brings in the channel count.
				++spectra;
			}
		}
	}

	// The mean of what was added, unless the largest values were kept.
	void finish()
	{
		// Largest values need no scaling, and without a spectrum the division would be by zero.
		if (useMax || spectra == 0)
			return;
		// 100 hops of a stereo file add 200 magnitudes to each bin, so the factor is 1/200. It is
		// applied in place, so this may run only once.
		const double scale = 1.0 / (static_cast<double>(spectra) * channelCount);
		for (std::int32_t k = 0; k < result.size(); ++k)
			result.data()[k] *= scale;
	}

	double* const* channelBuffers() { return readPointers.data(); }
	std::int64_t getSpectra() const { return spectra; }
	const CBuffer<double>& getResult() const { return result; }

private:
	double* ring(std::int32_t c) { return rings.data() + static_cast<std::ptrdiff_t>(c) * size; }

	void analyse(const CMIRVOFFTPlan& plan, std::int32_t c)
	{
		// Oldest sample first: the ring's next write position holds it.
		const double* history = ring(c);
		const double* w = window.data();
		double* x = work.data();
		// With size 8 and ringPos 3, x[0..4] takes history[3..7] and x[5..7] takes history[0..2],
		// which puts the window over the samples in time order.
		const std::int32_t tail = size - ringPos;
		for (std::int32_t i = 0; i < tail; ++i)
			x[i] = history[ringPos + i] * w[i];
		for (std::int32_t i = tail; i < size; ++i)
			x[i] = history[i - tail] * w[i];
		plan.forward(x);
		const std::int32_t half = size / 2;
		// The transform works in place and packs its result: x[0] is the 0 Hz bin and x[1] the
		// half-rate bin, both real. The other bins follow as pairs of real and imaginary parts.
		combine(0, std::fabs(x[0]));
		combine(half, std::fabs(x[1]));
		for (std::int32_t k = 1; k < half; ++k)
			combine(k, std::sqrt(x[2 * k] * x[2 * k] + x[2 * k + 1] * x[2 * k + 1]));
	}

	void combine(std::int32_t bin, double magnitude)
	{
		double& target = result.data()[bin];
		// Channels and hops share one target: either the largest magnitude of any channel is kept,
		// or the sum for finish to average.
		target = useMax ? std::max(target, magnitude) : target + magnitude;
	}

	std::int32_t channelCount;
	std::int32_t size;
	std::int32_t hopFrames;
	bool useMax;
	std::int32_t ringPos = 0;
	std::int32_t sinceHop = 0;
	std::int64_t spectra = 0;
	CBuffer<double> reads;
	CBuffer<double*> readPointers;
	CBuffer<double> rings;
	CBuffer<double> window;
	CBuffer<double> work;
	CBuffer<double> result;
};

// Given a power of two less one, this is its exponent: 4096 - 1 = 4095 has 12 bits.
std::int32_t importBitLength(std::uint32_t value)
{
	std::int32_t bits = 0;
	for (; value != 0; value >>= 1)
		++bits;
	return bits;
}

// Group and channel names of an analysed file.
void analysisNames(std::int32_t channels, CString& group, CString& names)
{
	if (channels == 1)
	{
		group = CString("Mono");
		names = CString("L");
		return;
	}
	group = CString(channels == 2 ? "Stereo" : "Multi");
	// Two channels give "L+R", four give "L+R+3+4".
	names = CString("L+R");
	for (std::int32_t c = 3; c <= channels; ++c)
	{
		names.append("+");
		names.append(CString::fromInt(c));
	}
}

// A data set's bytes into the slot; on failure the slot keeps what it held.
CErrorChain* storeSpectrumData(CSpectrumData& data, CUIParam* slotParam, std::int32_t element)
{
	CBuffer<std::uint8_t> bytes;
	if (CErrorChain* error = data.saveToMemory(bytes))
		return error;
	// Without a slot the data are still serialised, so the caller learns of an error though
	// nothing is kept.
	if (slotParam != nullptr)
		slotParam->setDataItem(element, 0, bytes);
	return nullptr;
}

} // namespace

CErrorChain* CSpectrum::loadImportedSpectrum(CUIParam* slotParam, std::int32_t element)
{
	// Makes sure channel 0 exists before its packet and flag are used below.
	resizeChannels(1);
	const CBuffer<std::uint8_t>* item = slotParam != nullptr ? slotParam->getDataItem(element) : nullptr;
	if (item != nullptr && item->size() > 0)
	{
		CSpectrumData data;
		// Unreadable data return here, before the packet is written or a new curve is requested.
		if (CErrorChain* error = data.loadFromMemory(*item))
			return ZEM_PASS_UP_OBJ(error, getFullName());
		data.toPacket(*curve->packets[0], groupName, channelLabel);
		curve->hasData[0] = true;
		channelTimes[0] = getCurrentTime();
	}
	else
		curve->hasData[0] = false;
	// Asked for in both cases: an empty slot also needs a new curve, or the old one would stay on
	// view.
	requestCurveUpdate();
	return nullptr;
}

CErrorChain* CSpectrum::storeSpectrum(CUIParam* slotParam, std::int32_t element)
{
	// A block size of 0 marks a merged packet that holds nothing. This counts as success and
	// leaves the slot alone.
	if (slotParam == nullptr || curve->merged == nullptr || curve->merged->blockSize == 0)
		return nullptr;
	CSpectrumData data;
	data.fromPacket(*curve->merged, groupName, channelLabel, false);
	CBuffer<std::uint8_t> bytes;
	if (CErrorChain* error = data.saveToMemory(bytes))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	slotParam->setDataItem(element, 0, bytes);
	return nullptr;
}

} // namespace zem

namespace zem {

CErrorChain* CSpectrum::readFromCSVFile(CObject* owner, const CString& path, CUIParam* slotParam, std::int32_t element)
{
	CCSVTable table;
	if (CErrorChain* error = table.load(path))
		return ZEM_PASS_UP_OBJ(error, importOwnerName(owner));
	CImportCSVInfo info;
	CAudioVizDataSpectrum packet;
	std::int32_t count = 0;
	double highest = 0.0;
	for (const CStringList* row : table.rows())
	{
		// A filled third or fourth cell marks a row of settings, not of data. Such rows with fewer
		// than five cells are skipped.
		if (importCellFilled(*row, 2) || importCellFilled(*row, 3))
		{
			if (row->count() >= 5)
				info.read(*row);
			continue;
		}
		// "1000,-45" is a frequency and a level, "-45" alone is a level. Rows without a readable
		// level, such as headings, are passed over.
		const bool hasFrequency = importCellFilled(*row, 1);
		double level = 0.0;
		if (!importCellNumber(*row, hasFrequency ? 1 : 0, level))
			continue;
		if (count >= kMaxCSVValues)
			return ZEM_ERROR_OBJ(nullptr, importOwnerName(owner), "@zemstr_CSpectrum_readFromCSVFile_LongFile The CSV file is too long.");
		// Values go into bins in file order, and frequencies serve only to find the highest. A
		// table ending at 22050 Hz without a rate of its own gets 44100.
		double frequency = 0.0;
		if (hasFrequency && importCellNumber(*row, 0, frequency))
			highest = std::max(highest, frequency);
		// Grows to 256 and then doubles, so the array has spare room until the resize after the
		// loop.
		if (count == packet.values.size())
			packet.values.resize(std::max(256, count * 2));
		// The factor is ln(10) / 20, which turns dB into linear magnitude: -20 dB becomes 0.1.
		packet.values[count++] = std::exp(level * 0.11512925464970228);
	}
	if (count < 16)
		return ZEM_ERROR_OBJ(nullptr, importOwnerName(owner), "@zemstr_CSpectrum_readFromCSVFile_ShortFile The CSV file is too short.");
	packet.values.resize(count);
	// Without a rate of its own the table's last value lies at its highest frequency, where
	// the curve puts the last bin: at half the rate.
	packet.sampleRate = info.sampleRate > 0.0 ? info.sampleRate : (highest > 0.0 ? 2.0 * highest : 48000.0);
	// A size no analyser makes would be stored as a spectrum that cannot be read back.
	packet.blockSize = CSpectrumData::isBlockSize(info.blockSize) ? info.blockSize : 2048;
	packet.spectrumType = info.type;
	packet.timeSpan = info.avgTime;
	packet.window = info.window;
	CSpectrumData data;
	data.fromPacket(packet, CString(), info.channelNames, true);
	return ZEM_PASS_UP_OBJ(storeSpectrumData(data, slotParam, element), importOwnerName(owner));
}

CErrorChain* CSpectrum::readFromDataSetFile(CObject* owner, const CString& path, CUIParam* slotParam, std::int32_t element)
{
	CFileReader file;
	if (CErrorChain* error = file.open(path))
		return ZEM_PASS_UP_OBJ(error, importOwnerName(owner));
	CBuffer<std::uint8_t> bytes;
	if (CErrorChain* error = file.readCompressedData(bytes, kSpectrumFileId, kMaxSpectrumFileBytes))
		return ZEM_PASS_UP_OBJ(error, importOwnerName(owner));
	// Stored only once it reads as a spectrum: a slot never holds what its view cannot show.
	CSpectrumData check;
	if (CErrorChain* error = check.loadFromMemory(bytes))
		return ZEM_PASS_UP_OBJ(error, importOwnerName(owner));
	// Without a slot the file is only checked.
	if (slotParam != nullptr)
		slotParam->setDataItem(element, 0, bytes);
	return nullptr;
}

CErrorChain* CSpectrum::writeToDataSetFile(const CString& path)
{
	if (curve->packets.count() == 0)
		return ZEM_ERROR_OBJ(nullptr, getFullName(), "@zemstr_CSpectrum_writeToDataSetFile_NoData The spectrum holds no data.");
	CSpectrumData data;
	// Writes channel 0 as it was delivered, whereas storeSpectrum keeps the merged spectrum.
	data.fromPacket(*curve->packets[0], groupName, channelLabel, true);
	CBuffer<std::uint8_t> bytes;
	if (CErrorChain* error = data.saveToMemory(bytes))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// The file is opened after serialising has succeeded, and commit comes last, so an error on
	// the way returns without committing.
	CReplacingFileWriter file;
	if (CErrorChain* error = file.open(path))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (CErrorChain* error = file.writeCompressedData(bytes, kSpectrumFileId))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(file.commit(), getFullName());
}

std::int32_t CSpectrum::analysisHop(std::int32_t blockSize, double overlap)
{
	// A block of 4096 with an overlap of 0.75 moves on by 1024. Overlaps close to 1 can round to
	// 0, so the result is held at 1 or more.
	return std::max(roundToInt32((1.0 - overlap) * blockSize), 1);
}

CErrorChain* CSpectrum::computeFromWaveFile(CObject* owner, CWaveFile& source, CProgressBar* progress, std::int32_t analysisType,
	std::int32_t blockSize, std::int32_t windowIndex, double overlap, CUIParam* slotParam, std::int32_t element,
	const bool* cancel)
{
	// An overlap of 1 or more would never move on.
	if (!CSpectrumData::isBlockSize(blockSize) || !(overlap >= 0.0 && overlap < 1.0) || windowIndex < 0 || windowIndex > 3)
		return ZEM_ERROR_OBJ(nullptr, importOwnerName(owner), "@zemstr_CSpectrum_computeFromWaveFile_BadSettings Invalid analysis settings.");
	const std::int32_t channels = source.channelCount;
	// The negated comparison also turns away a rate that is not a number.
	if (channels < 1 || channels > kMaxAnalysisChannels || !(source.sampleRate > 0.0) || !std::isfinite(source.sampleRate))
		return ZEM_ERROR_OBJ(nullptr, importOwnerName(owner),
			"@zemstr_CSpectrum_computeFromWaveFile_BadSource The audio file cannot be analysed (%1 channels).",
			CString::fromInt(channels));
	const bool isMax = analysisType == CModSpectrumModule::kTypeMax || analysisType == CModSpectrumModule::kTypeRealTimeMax;
	// The real-time types are folded into their offline counterparts, so the packet names what was
	// computed. Anything that is not a maximum is averaged.
	std::int32_t mode = analysisType;
	if (isMax)
		mode = CModSpectrumModule::kTypeMax;
	else if (analysisType == CModSpectrumModule::kTypeRealTimeAverage || analysisType == CModSpectrumModule::kTypeAverage ||
		analysisType == CModSpectrumModule::kTypeRealTimeSigma)
		mode = CModSpectrumModule::kTypeAverage;
	const std::int32_t hop = analysisHop(blockSize, overlap);
	// The plan is chosen by the exponent of the block size: 4096 gives order 12.
	CImportPlanHold hold(importBitLength(static_cast<std::uint32_t>(blockSize - 1)));
	if (hold.plan == nullptr)
		return ZEM_ERROR_OBJ(nullptr, importOwnerName(owner), "@zemstr_CSpectrum_computeFromWaveFile_BadSettings Invalid analysis settings.");
	CImportAnalysis analysis(channels, blockSize, hop, windowIndex, isMax);
	const std::int64_t total = std::max<std::int64_t>(source.sampleCount, 0);
	std::int64_t processed = 0;
	std::int64_t reports = 0;
	std::int64_t nextReport = 0;
	// Asked again before the progress bar is updated and after the loop. Cancelling returns no
	// error and stores nothing, so a caller must look at its own flag to tell it from success.
	auto isCancelled = [&] { return (cancel != nullptr && *cancel) || (progress != nullptr && progress->isCancelled); };
	while (!isCancelled())
	{
		int delivered = 0;
		if (CErrorChain* error = source.readSamples(analysis.channelBuffers(), kImportReadFrames, delivered))
			return ZEM_PASS_UP_OBJ(error, importOwnerName(owner));
		// The end, and also a reader that delivers nothing: silence runs out the last frames.
		const bool atEnd = delivered <= 0;
		if (atEnd)
		{
			analysis.silence();
			delivered = kImportReadFrames;
		}
		delivered = std::min(delivered, kImportReadFrames);
		analysis.feed(*hold.plan, delivered);
		processed += delivered;
		// Reports about once per hundredth: with 1000000 frames the marks are 10000, 20000 and so
		// on. The silent frames count too, so the fraction is capped at 1.
		if (processed >= nextReport)
		{
			if (isCancelled())
				return nullptr;
			if (progress != nullptr)
				if (CErrorChain* error = progress->setCurrentProgress(total > 0 ? std::min(1.0, double(processed) / double(total)) : 1.0))
					return ZEM_PASS_UP_OBJ(error, importOwnerName(owner));
			++reports;
			nextReport = reports * total / 100;
		}
		// One block of silence normally ends the work. A file too short to complete a hop gets
		// more of it until there is a spectrum to store.
		if (atEnd && analysis.getSpectra() > 0)
			break;
	}
	if (isCancelled())
		return nullptr;
	analysis.finish();
	CAudioVizDataSpectrum packet;
	packet.values.resize(analysis.getResult().size());
	std::memcpy(packet.values.data(), analysis.getResult().data(), static_cast<std::size_t>(analysis.getResult().size()) * sizeof(double));
	packet.sampleRate = source.sampleRate;
	packet.blockSize = blockSize;
	packet.spectrumType = mode;
	packet.window = windowIndex;
	// The length of the whole file in seconds: 441000 frames at 44100 Hz give 10.
	packet.timeSpan = static_cast<double>(total) / source.sampleRate;
	CString group;
	CString names;
	analysisNames(channels, group, names);
	CSpectrumData data;
	data.fromPacket(packet, group, names, true);
	return ZEM_PASS_UP_OBJ(storeSpectrumData(data, slotParam, element), importOwnerName(owner));
}

} // namespace zem
