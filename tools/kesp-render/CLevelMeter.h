#pragma once

// Peak and RMS of every channel of a signal that arrives in blocks.
#include <cstdint>
#include <vector>

namespace zem::render {

class CLevelMeter
{
public:
	explicit CLevelMeter(int channels);

	// Block of planar channels (as many as the meter has).
	void add(const double* const* channels, int frames);

	int channelCount() const { return static_cast<int>(m_peaks.size()); }
	std::int64_t frameCount() const { return m_frames; }
	double peak(int channel) const { return m_peaks[static_cast<std::size_t>(channel)]; }
	double rms(int channel) const;

	// Level in dB of an amplitude; -infinity for silence.
	static double decibels(double amplitude);

private:
	std::vector<double> m_peaks;
	std::vector<double> m_squares;
	std::int64_t m_frames = 0;
};

} // namespace zem::render
