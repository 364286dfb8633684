#pragma once

#include "Audio/CAudioModule.h"
#include "Core/CArray.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"

#include <cstdint>

namespace zem {

class CAudioFilterGenArray;
class CMIRVOConvolver;
class CMIRVODirectFIR;

// Long FIR filtering of each channel served: the taps of one FIR stage designed by the chosen
// generator, convolved by the partitioned convolver (latency = its first partition, 2^"latency";
// filters of at most kDirectTaps taps in direct form behind the same delay, cheaper there) or,
// in zero-latency mode, by a 64-tap direct head plus a convolver of 64-sample partitions for
// the rest. Each output reports input latency + the filter's half-length (+ the partition). Every
// parameter change rebuilds the filter; a relink that leaves the design and the channels as they
// were (a channel of another group, another neighbour) keeps each channel's filter running, so
// the signal goes on instead of starting again from silence. Audio thread, except the one-time
// set-up in the first init.
class CModFilterFIRModule : public CAudioModule
{
public:
	enum : std::int32_t
	{
		kKeyCount = 0,
		kKeyIndex = 1,
		kKeyLatency = 2,
		kKeyFixSampleRate = 3,
	};
	static constexpr std::int32_t kHeadTaps = 64;
	// Up to this many taps the direct form costs less than the convolver's transforms.
	static constexpr std::int32_t kDirectTaps = 96;
	static constexpr std::int32_t kUnboundLatency = 7;
	// The convolver's partitions span 16 … 16384 samples.
	static constexpr std::int32_t kMinLatencyOrder = 4;
	static constexpr std::int32_t kMaxLatencyOrder = 14;
	static constexpr double kFixedDesignRate = 44100.0;

	// Direct-form filter of the first M taps; the history holds each sample twice, M apart, so
	// that the last M samples are always contiguous.
	struct FIRHead
	{
		bool prime = true;
		// A primed head starts in the steady state of its first sample times this.
		double primeScale = 1.0;
		double* taps = nullptr;
		std::int32_t M = 0;
		double* history = nullptr;
		std::int32_t pos = 0;
	};

	~CModFilterFIRModule() override;

	void regModuleParams() override;
	void init() override;
	void reset() override;
	void updateParams() override;
	void process() override;

	// Point lists bring their element size and counts as extra values after the registered ones.
	void registerPointValues();
	// The point data for the generator ("points", then "points2" and "points3" joined after it),
	// with the element size and counts written into `values`; null without "points".
	const double* gatherPoints(double* values);
	// `out` = (add: +=) the head's output for n input samples.
	static void runHead(FIRHead& head, const double* x, double* out, std::int32_t n, bool add);

	bool needsSetup = true;
	bool zeroLatency = false;
	CAudioFilterGenArray* genArray = nullptr;
	CParamSlot countParam;
	CParamSlot indexParam;
	CParamSlot latencyParam;
	CParamSlot fixsrParam;
	CTreeMap<CString, std::int32_t> paramNames;
	CArray<const CAudioParamStorage*> genParams;
	std::uint8_t genParamsChanged = 0;
	// Point lists: the positions of "points", "points2", "points3" (-1 when absent), the values
	// added after the registered ones, and the positions of "element-size" and the three
	// "element-count" values (-1 when absent).
	std::int32_t pointPositions[3] = {-1, -1, -1};
	std::int32_t extraCount = 0;
	std::int32_t elementSizePosition = -1;
	std::int32_t elementCountPositions[3] = {-1, -1, -1};
	// The joined point data of "points2" and "points3" (a buffer of the cache).
	double* joinedPoints = nullptr;
	CMIRVOConvolver* convolvers[kMaxChannels] = {};
	CMIRVODirectFIR* directs[kMaxChannels] = {};
	FIRHead* heads[kMaxChannels] = {};
	// The design the filters were built from: its taps (a buffer of the cache), their count, the
	// partition, the rate, and the channel key of each filter (-1 in `builtTapCount`: none).
	double* builtTaps = nullptr;
	std::int32_t builtTapCount = -1;
	std::int32_t builtPartition = 0;
	double builtRate = 0.0;
	std::int32_t builtChannelCount = 0;
	std::int32_t builtKeys[kMaxChannels] = {};

private:
	// Whether the filters built from `taps` for the channels of `builtKeys` serve the design and
	// channels of now; if so they are put in the order of the channels now.
	bool keepFilters(const double* taps, std::int32_t N);
	void rememberDesign(const double* taps, std::int32_t N, std::int32_t partition);
	std::int32_t partitionLength() const;
	void setUp();
	void clearFilters();
	void regenerate();
	void buildFilters(const double* taps, std::int32_t N);
	double readAt(const CParamSlot& slot, std::int32_t elementIndex, double unbound) const;
	void releaseHead(FIRHead*& head);
};

} // namespace zem
