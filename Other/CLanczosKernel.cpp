/*
 * Builds resampling weights for one axis and caches them by quantised fraction. setup must run
 * first: it derives the window from support and ratio, and empties the cache when an input
 * changed. getWeights then fills a missing phase by taking a slot, computing the tap weights and
 * spreading them over the channels. Returned pointers stay good until setup next returns true.
 */
#include "Other/CLanczosKernel.h"

#include <cmath>
#include <cstring>
#include <numbers>

namespace zem {

bool CLanczosKernel::setup(int channelCount, double supportValue, double ratioValue)
{
	if (supportValue == m_support && ratioValue == m_ratio && channelCount == m_channels)
		return false;
	// A ratio above 1 stretches the window: support 3 at ratio 2 gives s = 0.5, reach 6 and 12
	// taps, against 6 taps at ratio 1.
	const double s = ratioValue > 1.0 ? 1.0 / ratioValue : 1.0;
	piScale = std::numbers::pi * s;
	piScaleOverSupport = piScale / supportValue;
	reach = supportValue / s;
	halfTaps = static_cast<std::int32_t>(std::ceil(supportValue / s));
	taps = 2 * halfTaps;
	channels = channelCount;
	vectorLength = (taps * channelCount + 3) & ~3;
	phaseCount = kPhaseCount;
	std::memset(m_phaseTable, 0, sizeof m_phaseTable);
	// Blocks big enough for the new vectors are kept; the others are replaced when first used.
	if (m_blocks[0].size() < vectorLength * kVectorsPerBlock)
		m_blocks[0].reset(vectorLength * kVectorsPerBlock);
	m_currentBlock = 0;
	m_usedInBlock = 0;
	m_support = supportValue;
	m_ratio = ratioValue;
	m_channels = channelCount;
	return true;
}

// 1001 phases never exceed four blocks of 256 vectors.
float* CLanczosKernel::vectorSlot()
{
	if (m_usedInBlock == kVectorsPerBlock)
	{
		++m_currentBlock;
		m_usedInBlock = 0;
	}
	CBuffer<float>& block = m_blocks[m_currentBlock];
	if (block.size() < vectorLength * kVectorsPerBlock)
		block.reset(vectorLength * kVectorsPerBlock);
	return block.data() + static_cast<std::int64_t>(m_usedInBlock++) * vectorLength;
}

const float* CLanczosKernel::getWeights(double fraction)
{
	// Rounds to the nearest phase: 0.9996 becomes 1000, which is why the table has 1001 entries.
	int phase = static_cast<int>(fraction * kPhaseCount + 0.5);
	phase = phase < 0 ? 0 : (phase > kPhaseCount ? kPhaseCount : phase);
	if (m_phaseTable[phase] != nullptr)
		return m_phaseTable[phase];
	float* vector = vectorSlot();
	computeWeights(1.0 - static_cast<double>(phase) / kPhaseCount, vector);
	if (channels > 1)
	{
		// Spread from the back so that no tap is overwritten before it is copied.
		for (int k = taps - 1; k >= 0; --k)
			for (int c = channels - 1; c >= 0; --c)
				vector[k * channels + c] = vector[k];
	}
	for (int i = taps * channels; i < vectorLength; ++i)
		vector[i] = 0.0f;
	m_phaseTable[phase] = vector;
	return vector;
}

void CLanczosKernel::computeWeights(double x, float* target) const
{
	const int n = halfTaps;
	double sum = 0.0;
	for (int k = 0; k < 2 * n; ++k)
	{
		const double d = k - n + x;
		double weight;
		// The quotient below tends to this limit as d nears 0, where it would divide zero by zero.
		if (std::fabs(d) < 2.3e-13)
			weight = piScale * piScale / m_support;
		else
			weight = std::sin(piScale * d) * std::sin(piScaleOverSupport * d) / (d * d);
		// Rounding halfTaps up can put an outer tap past reach: support 3 at ratio 1.5 has reach
		// 4.5 and 5 half taps, so x = 0.2 puts tap 0 at -4.8.
		if ((k == 0 && d < -reach) || (k == 2 * n - 1 && d > reach))
			weight = 0.0;
		target[k] = static_cast<float>(weight);
		sum += target[k];
	}
	const double scale = 1.0 / sum;
	for (int k = 0; k < 2 * n; ++k)
		target[k] = static_cast<float>(target[k] * scale);
}

} // namespace zem
