#include "Audio/Processes/CModInterpolator.h"

#include <emmintrin.h>

#include <algorithm>
#include <cmath>
#include <numbers>
#include <utility>

namespace zem {

void CModInterpolator::markFedFilter(const CAudioProcessBase* interpolator, CAudioProcessBase* filter)
{
	if (interpolator != nullptr && filter != nullptr)
		filter->isInputZeroStuffed = true;
}

void CModInterpolator::update()
{
	if (relinked)
		publishFormat(2.0, inputLatency * 2);
}

namespace {

// out[2j] = 2 in[j], out[2j + 1] = 0 for j < n: two inputs to four outputs per step.
void stuffZeros(const double* in, double* out, std::int32_t n)
{
	const __m128d two = _mm_set1_pd(2.0);
	const __m128d zero = _mm_setzero_pd();
	std::int32_t j = 0;
	for (; j + 2 <= n; j += 2)
	{
		const __m128d doubled = _mm_mul_pd(two, _mm_loadu_pd(in + j));
		_mm_storeu_pd(out + 2 * j, _mm_unpacklo_pd(doubled, zero));
		_mm_storeu_pd(out + 2 * j + 2, _mm_unpackhi_pd(doubled, zero));
	}
	if (j < n)
		_mm_storeu_pd(out + 2 * j, _mm_set_sd(2.0 * in[j]));
}

} // namespace

void CModInterpolator::process()
{
	gatherInputs();
	const std::int32_t n = blockFrames;
	if (std::exchange(m_isFadeDue, false))
	{
		m_fadeLength = std::max(static_cast<std::int32_t>(std::lround(inputSampleRate * kFadeInSeconds)), 1);
		m_fadeDone = 0;
	}
	for (std::int32_t c = 0; c < channelCount(); ++c)
	{
		const double* in = channelAt(c)->buffer;
		double* out = acquire(2 * n);
		if (in != nullptr)
			stuffZeros(in, out, n);
		else
			std::fill(out, out + 2 * n, 0.0);
		if (m_fadeDone < m_fadeLength)
			fadeIn(out, n);
		handOutBuffer(channelAt(c)->key, out, 2 * n);
	}
	m_fadeDone = std::min(m_fadeDone + std::max(n, 0), m_fadeLength);
	releaseBuffers();
}

void CModInterpolator::reset()
{
	CModRateStage::reset();
	m_isFadeDue = false;
	m_fadeDone = m_fadeLength;
}

void CModInterpolator::startFadeIn()
{
	m_isFadeDue = true;
}

// A raised-cosine rise from 0 over the fade's input samples; the block's first one is sample
// m_fadeDone of the fade. Only the kept samples need it: the inserted ones are 0.
void CModInterpolator::fadeIn(double* out, std::int32_t n) const
{
	const double step = std::numbers::pi / double(m_fadeLength);
	for (std::int32_t j = 0; j < n && m_fadeDone + j < m_fadeLength; ++j)
		out[2 * j] *= 0.5 - 0.5 * std::cos(step * double(m_fadeDone + j));
}

} // namespace zem
