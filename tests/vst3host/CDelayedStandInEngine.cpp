/*
 * Runs the inherited processing, then pushes its output through one ring buffer per channel, so
 * audio leaves kDelay samples late. The lines share one position, which carries over between
 * blocks and returns to zero on activation.
 */
#include "CDelayedStandInEngine.h"

#include <algorithm>

namespace zem_test {

zem::CVSTEngine* CDelayedStandInEngine::create()
{
	return new CDelayedStandInEngine();
}

CDelayedStandInEngine::CDelayedStandInEngine()
	: m_lines(kMaxChannels, std::vector<double>(kDelay, 0.0))
{
}

void CDelayedStandInEngine::activate()
{
	CStandInEngine::activate();
	for (std::vector<double>& line : m_lines)
		std::fill(line.begin(), line.end(), 0.0);
	m_position = 0;
}

template<typename T>
void CDelayedStandInEngine::delay(T** outputs, int frames)
{
	const int channels = std::min(outputChannels(), kMaxChannels);
	int position = m_position;
	for (int c = 0; c < channels; ++c)
	{
		if (outputs[c] == nullptr)
			continue;
		double* line = m_lines[static_cast<std::size_t>(c)].data();
		// Restart from the shared position for this channel, so that the lines stay in step.
		position = m_position;
		for (int i = 0; i < frames; ++i)
		{
			// The slot holds the sample stored kDelay frames earlier, so read it before
			// overwriting it.
			const double delayed = line[position];
			line[position] = outputs[c][i];
			outputs[c][i] = static_cast<T>(delayed);
			// Position 583 wraps to 0.
			position = position + 1 < kDelay ? position + 1 : 0;
		}
	}
	m_position = position;
}

void CDelayedStandInEngine::processBlock(
	void** inputs, void** outputs, zem::vst::int32 frames, const zem::CVSTBlockEvent* events, zem::vst::int32 eventCount)
{
	CStandInEngine::processBlock(inputs, outputs, frames, events, eventCount);
	if (outputs == nullptr)
		return;
	if (inputDouble())
		delay(reinterpret_cast<double**>(outputs), frames);
	else
		delay(reinterpret_cast<float**>(outputs), frames);
}

} // namespace zem_test
