/*
 * Keeps a running peak and sum of squares for each channel across blocks, and turns the sums into
 * RMS on request.
 */
#include "tools/kesp-render/CLevelMeter.h"

#include <cmath>
#include <limits>

namespace zem::render {

CLevelMeter::CLevelMeter(int channels)
	: m_peaks(static_cast<std::size_t>(channels), 0.0), m_squares(static_cast<std::size_t>(channels), 0.0)
{
}

void CLevelMeter::add(const double* const* channels, int frames)
{
	for (std::size_t c = 0; c < m_peaks.size(); ++c)
	{
		double peak = m_peaks[c];
		double squares = 0.0;
		for (int i = 0; i < frames; ++i)
		{
			const double x = channels[c][i];
			// fmax ignores a NaN operand, so a NaN sample leaves the peak alone but makes the RMS
			// NaN.
			peak = std::fmax(peak, std::fabs(x));
			squares += x * x;
		}
		m_peaks[c] = peak;
		m_squares[c] += squares;
	}
	m_frames += frames;
}

double CLevelMeter::rms(int channel) const
{
	return m_frames > 0 ? std::sqrt(m_squares[static_cast<std::size_t>(channel)] / static_cast<double>(m_frames)) : 0.0;
}

double CLevelMeter::decibels(double amplitude)
{
	// Amplitude 0.5 gives about -6.02.
	return amplitude > 0.0 ? 20.0 * std::log10(amplitude) : -std::numeric_limits<double>::infinity();
}

} // namespace zem::render
