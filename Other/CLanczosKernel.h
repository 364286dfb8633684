#pragma once

#include "Core/CBuffer.h"

#include <cstdint>

namespace zem {

// Lanczos weights of one axis, computed lazily per phase (1/1000 of a sample) and kept while
// support, ratio and channel count stay. A weight vector holds `taps` weights, each repeated
// once per channel so that it lines up with interleaved samples, padded to a multiple of four
// floats; every vector starts 16-byte aligned. Owned by one thread at a time.
class CLanczosKernel
{
public:
	static constexpr int kPhaseCount = 1000;
	static constexpr int kVectorsPerBlock = 256;
	static constexpr int kBlockCount = 4;

	// True when the kernel changed (and every weight vector was dropped).
	bool setup(int channelCount, double supportValue, double ratioValue);
	// The weight vector for a fractional position 0 <= fraction < 1 (phase quantised).
	const float* getWeights(double fraction);
	// The `taps` normalised weights of position x (0 <= x <= 1): tap k sits at distance
	// k - halfTaps + x from the sampled position.
	void computeWeights(double x, float* target) const;

	double ratio() const { return m_ratio; }

	std::int32_t taps = 0;
	double piScale = 0.0;
	double piScaleOverSupport = 0.0;
	double reach = 0.0;
	std::int32_t halfTaps = 0;
	std::int32_t phaseCount = kPhaseCount;
	std::int32_t vectorLength = 0;
	std::int32_t channels = 0;

private:
	float* vectorSlot();

	CBuffer<float> m_blocks[kBlockCount];
	std::int32_t m_currentBlock = 0;
	std::int32_t m_usedInBlock = 0;
	const float* m_phaseTable[kPhaseCount + 1] = {};
	double m_support = -1.0;
	double m_ratio = -1.0;
	std::int32_t m_channels = -1;
};

} // namespace zem
