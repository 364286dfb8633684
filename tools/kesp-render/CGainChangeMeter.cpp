/*
 * Compares output level with input level, window by window. Finished input windows wait in a queue
 * as sums of squares, and each finished output window takes the oldest one, so the output must
 * come aligned and not ahead of its input. compare adds every pair to the overall sums and, above
 * the silence limit, updates the deepest and highest change.
 */
#include "tools/kesp-render/CGainChangeMeter.h"

#include <cmath>

namespace zem::render {

CGainChangeMeter::CGainChangeMeter(int channels, int windowFrames)
	: m_channels(channels), m_windowFrames(windowFrames > 0 ? windowFrames : 1)
{
}

template<typename Done>
void CGainChangeMeter::accumulate(CAccumulator& window, const double* const* channels, int frames, Done done)
{
	for (int i = 0; i < frames; ++i)
	{
		for (int c = 0; c < m_channels; ++c)
			window.squares += channels[c][i] * channels[c][i];
		// The accumulator outlives the call, so the block size does not affect where windows begin
		// and end.
		if (++window.frames == m_windowFrames)
		{
			done(window.squares);
			window = CAccumulator();
		}
	}
}

void CGainChangeMeter::addInput(const double* const* channels, int frames)
{
	accumulate(m_input, channels, frames, [this](double squares) { m_inputWindows.push_back(squares); });
}

void CGainChangeMeter::addOutput(const double* const* channels, int frames)
{
	accumulate(m_output, channels, frames, [this](double squares) {
		// Output beyond the input (the tail) has nothing to compare with.
		if (m_inputWindows.empty())
			return;
		const double input = m_inputWindows.front();
		m_inputWindows.pop_front();
		compare(input, squares);
	});
}

double CGainChangeMeter::overallDb() const
{
	if (!(m_inputSquares > 0.0))
		return 0.0;
	return m_outputSquares > 0.0 ? 10.0 * std::log10(m_outputSquares / m_inputSquares) : -200.0;
}

void CGainChangeMeter::compare(double inputSquares, double outputSquares)
{
	m_inputSquares += inputSquares;
	m_outputSquares += outputSquares;
	const double samples = static_cast<double>(m_windowFrames) * m_channels;
	const double inputRms = std::sqrt(inputSquares / samples);
	// The negated test also leaves out NaN; digital silence gives log10(0), minus infinity, and is
	// left out as well.
	if (!(20.0 * std::log10(inputRms) > kSilenceDb))
		return;
	const double outputRms = std::sqrt(outputSquares / samples);
	// Half the input's RMS gives about -6.02 dB; a silent output gets -200 instead of minus
	// infinity.
	const double change = outputRms > 0.0 ? 20.0 * std::log10(outputRms / inputRms) : -200.0;
	if (m_windows == 0 || change < m_deepest)
		m_deepest = change;
	if (m_windows == 0 || change > m_highest)
		m_highest = change;
	++m_windows;
}

} // namespace zem::render
