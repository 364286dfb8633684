#pragma once

#include "Audio/CAudioProcessPort.h"
#include "Audio/CDSPModDelay.h"
#include "Audio/Processes/CModRateStage.h"

namespace zem {

// "audio:modDecimator": halves the sample rate by keeping every second sample. When the input's
// latency is odd, a one-sample delay per channel shifts the kept samples to the odd positions,
// so that the output latency (L + 1) / 2 stays a whole number of samples and true; with an even
// latency L the output has L / 2. Audio thread.
class CModDecimator final : public CModRateStage
{
public:
	static constexpr std::int32_t kPageSize = 512;

	~CModDecimator() override;

	void reset() override;
	void update() override;
	void process() override;

	bool hasPhaseDelay() const { return m_hasPhaseDelay; }
	// Tells the filter right in front of a decimator (when both could be built) that only every
	// second sample of its output is read.
	static void markFeedingFilter(CAudioProcessBase* filter, const CAudioProcessBase* decimator);

private:
	void configurePhaseDelays();
	void releasePhaseDelays();

	// One per port-0 channel while the phase delay is in use (pooled), else null.
	CDSPModDelay* m_phaseDelays[CAudioProcessPort::kMaxChannels] = {};
	bool m_hasPhaseDelay = false;
};

} // namespace zem
