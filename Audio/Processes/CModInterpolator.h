#pragma once

#include "Audio/Processes/CModRateStage.h"

namespace zem {

// "audio:modInterpolator": doubles the sample rate by inserting a zero after every sample; the
// kept samples are doubled so that the pass band keeps its level once the following filter has
// removed the images. Latencies double with the rate. Audio thread.
class CModInterpolator final : public CModRateStage
{
public:
	void update() override;
	void process() override;
	// The stream starts afresh: a fade that was due or running ends here (the resampler asks for
	// a new one when the chain comes back into a signal that plays).
	void reset() override;

	// Audio thread: the input fades in from 0 over kFadeInSeconds from the next block on, so that
	// the filters behind, starting from rest while the signal plays, see no step into it.
	void startFadeIn();

	static constexpr double kFadeInSeconds = 0.0005;

	// Tells the filter right behind an interpolator (when both could be built) that its input is
	// zero-stuffed.
	static void markFedFilter(const CAudioProcessBase* interpolator, CAudioProcessBase* filter);

private:
	void fadeIn(double* out, std::int32_t n) const;

	bool m_isFadeDue = false;
	// Input samples of the fade, and those faded so far.
	std::int32_t m_fadeLength = 0;
	std::int32_t m_fadeDone = 0;
};

} // namespace zem
