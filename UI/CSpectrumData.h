#pragma once

#include "Core/CBuffer.h"
#include "Core/CDataSet.h"
#include "Core/CString.h"

#include <cstdint>

namespace zem {

class CAudioVizDataSpectrum;

// One spectrum snapshot in storable form ("aspc"): the analysis header of a spectrum packet, the
// names of the group and channels it was taken from, and one 12-bit level code per bin over the
// range minDb..maxDb. Reference spectra and spectrum files keep their levels this way.
// Main thread.
class CSpectrumData : public CDataSet
{
public:
	static constexpr std::int32_t kCodeMax = 4095;
	static constexpr double kDefaultMinDb = -300.0;
	static constexpr double kDefaultMaxDb = 20.0;
	// Range of the older form, whose stream carries no range of its own.
	static constexpr double kLegacyMinDb = -180.0;
	// Marks a stream form whose tail holds the window and the range.
	static constexpr char kTailMarker = '`';
	// The only stream version there is.
	static constexpr std::int32_t kVersion = 1;
	// FFT block sizes the analysers make: powers of two in this range.
	static constexpr std::int32_t kMinBlockSize = 16;
	static constexpr std::int32_t kMaxBlockSize = 65536;

	std::uint32_t getTypeTag() const override;
	// Replaces every field, or none: a stream that fails halfway, another version or a block
	// size no analyser makes leaves the data set as it was.
	[[nodiscard]] CErrorChain* read(CInputStream& stream) override;
	[[nodiscard]] CErrorChain* write(COutputStream& stream) override;

	// Takes the packet's header and levels; isMagnitude: its values are amplitudes, else dB.
	void fromPacket(const CAudioVizDataSpectrum& packet, const CString& group, const CString& channels, bool isMagnitude);
	// The header and the levels as magnitudes; a code of 0 gives the magnitude of minDb.
	void toPacket(CAudioVizDataSpectrum& packet, CString& group, CString& channels) const;

	// Bytes of binCount packed codes: three per pair, two for a last odd one.
	static std::int64_t codeBytes(std::int64_t binCount);
	std::int32_t codeAt(std::int32_t bin) const;
	void setCodeAt(std::int32_t bin, std::int32_t code);
	// Code of a level in dB with the current range; a level that is no number gives 0.
	std::int32_t codeOf(double levelDb) const;
	double levelOf(std::int32_t code) const { return minDb + code * codeStep; }
	void setRange(double low, double high);
	static bool isBlockSize(std::int32_t size);

	double sampleRate = 0.0;
	std::int32_t blockSize = 0;
	std::int32_t type = 0;
	std::int32_t window = 0;
	double avgTime = 0.0;
	CString groupName;
	CString channelNames;
	double minDb = 0.0;
	double maxDb = 0.0;
	CBuffer<std::uint8_t> codes;
	std::int32_t binCount = 0;
	double codeScale = 0.0;
	double codeStep = 0.0;

private:
	[[nodiscard]] static CErrorChain* readCodes(CInputStream& stream, std::int32_t count, CBuffer<std::uint8_t>& target);
	void takeFrom(CSpectrumData& other);
};

} // namespace zem
