#pragma once

// How much a plug-in changed the level over time: the input and the (latency-aligned) output are
// cut into equal windows, and each window's output/input RMS ratio is taken where the input is
// not near silence. The deepest ratio is the largest gain reduction a listener meets; the input
// may run ahead of the output.
#include <cstdint>
#include <deque>

namespace zem::render {

class CGainChangeMeter
{
public:
	// Windows quieter than this (dBFS RMS over all channels) are left out.
	static constexpr double kSilenceDb = -50.0;

	CGainChangeMeter(int channels, int windowFrames);

	void addInput(const double* const* channels, int frames);
	void addOutput(const double* const* channels, int frames);

	// Windows compared so far; the deepest and the loudest window's change in dB (0 without any).
	int windowCount() const { return m_windows; }
	double deepestDb() const { return m_windows > 0 ? m_deepest : 0.0; }
	double highestDb() const { return m_windows > 0 ? m_highest : 0.0; }
	// Output/input RMS over every paired window, silent ones too (0 dB without input).
	double overallDb() const;

private:
	struct CAccumulator
	{
		double squares = 0.0;
		int frames = 0;
	};

	// Adds frames to a window accumulator; calls done(squares) for every window it fills.
	template<typename Done>
	void accumulate(CAccumulator& window, const double* const* channels, int frames, Done done);
	void compare(double inputSquares, double outputSquares);

	int m_channels;
	int m_windowFrames;
	CAccumulator m_input;
	CAccumulator m_output;
	std::deque<double> m_inputWindows;
	int m_windows = 0;
	double m_deepest = 0.0;
	double m_highest = 0.0;
	double m_inputSquares = 0.0;
	double m_outputSquares = 0.0;
};

} // namespace zem::render
