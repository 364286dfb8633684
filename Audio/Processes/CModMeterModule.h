#pragma once

#include "Audio/Processes/CMeterStats.h"
#include "Audio/Processes/CModStatsModule.h"

#include <cstdint>

namespace zem {

class CAudioChannelSource;
class CMeterLane;

// One channel of a level meter ("audio:modMeter"): a smoothed level and a held peak of its input
// (or, for "is-diff", of the ratio of its two inputs; for "is-compression", the minimum of a gain
// signal), published once per display frame as a meter packet. Writes no audio. Audio thread,
// except construction. With analysesOffThread (and the spectrum frames' worker running) the
// audio thread only copies the block's samples into a CMeterLane and takes the frames' packets;
// the worker runs the statistics and fills them in the same order, and the audio thread
// publishes them at a later block.
class CModMeterModule : public CModStatsModule
{
public:
	enum : std::int32_t
	{
		kKeyPeakTime = 0,
		kKeyRmsTime = 1,
		kKeyGain = 2,
		kKeyBiasTime = 3,
	};
	// Values of parameters without a binding.
	static constexpr double kUnboundPeakTime = 1.0;
	static constexpr double kUnboundRmsTime = 0.15;
	static constexpr double kUnboundBiasTime = 1.0;
	static constexpr double kUnboundRelease = 0.0;
	// Length of a sub-block of the sliding extreme, seconds.
	static constexpr double kSubBlockSeconds = 0.025;

	CModMeterModule() = default;
	~CModMeterModule() override;

	void init() override;
	void reset() override;
	void updateParams() override;
	void regModuleParams() override;

	void process() override;
	void setupStats() override;
	void accumulateStats(std::int32_t start, std::int32_t count) override;
	CAudioVizData* createVizData() override;
	void sendVizData(CAudioVizData* packet) override;
	// Not the audio thread: waits until the worker has filled the packets handed to it, at most
	// `seconds`, and publishes them; whether all were.
	bool finishLane(double seconds);

	// The definition's flags, read at init (tests set them for a module without an owner).
	bool isDiff = false;
	bool isCompression = false;
	bool isInverted = false;
	CMeterStats stats;
	const CAudioChannelSource* secondInput = nullptr;
	double* history = nullptr;
	std::int32_t historyCapacity = 0;
	double* window = nullptr;
	std::int32_t windowCapacity = 0;
	// Set for a meter process's modules: outside set-up and offline processing the statistics
	// run on the spectrum frames' worker.
	bool analysesOffThread = false;
	// The lane the statistics are with (null: they run here).
	CMeterLane* lane = nullptr;
	// The last set-up, for a restart handed to the lane.
	CMeterStats::CSetup lastSetup;
	// Frames not sent because the lane's marks were full.
	std::int64_t droppedFrames = 0;

private:
	bool analysesInPlace() const;
	bool fitsLane() const;
	void publishFinished();
	void takeStatsBack(double seconds);
	void findSecondInput();
	// The buffer from the cache, kept while it holds count doubles.
	double* ensureBuffer(double* buffer, std::int32_t& capacity, std::int32_t count);
	bool timingChanged() const;
};

} // namespace zem
