#pragma once

#include "CompressorBenchSupport.h"

#include <benchmark/benchmark.h>

#include <cstddef>
#include <cstdint>
#include <vector>

namespace zem_bench {

// The reference: the least a plug-in does to a stereo block, a gain that follows its target
// through a one-pole smoother (as a plain gain plug-in smooths its parameter), shared by both
// channels, read from the host's input and written to an output. Its recursion is one step per
// frame, so it scales with the processor as the compressor's own recursions do.
class CReferenceChain
{
public:
	void run(const std::vector<std::vector<double>>& input, std::size_t offset, std::int32_t frames)
	{
		const double* left = input[0].data() + offset;
		const double* right = input[1].data() + offset;
		double g = m_gain;
		for (std::int32_t i = 0; i < frames; ++i)
		{
			g += (m_target - g) * kSmoothing;
			m_left[std::size_t(i)] = left[i] * g;
			m_right[std::size_t(i)] = right[i] * g;
		}
		m_gain = g;
		// The target moves every block, as automation would, so the smoother never settles.
		m_target = m_target > 0.7 ? 0.5 : 0.9;
		benchmark::DoNotOptimize(m_left.data());
		benchmark::DoNotOptimize(m_right.data());
	}

private:
	static constexpr double kSmoothing = 0.001;
	double m_gain = 0.7;
	double m_target = 0.9;
	std::vector<double> m_left = std::vector<double>(kBlock);
	std::vector<double> m_right = std::vector<double>(kBlock);
};

} // namespace zem_bench
