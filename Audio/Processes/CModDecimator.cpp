/*
 * Turns each channel's block into one half as long by copying samples 0, 2, 4 and so on. update()
 * acts only after a relink: it derives the output latency from the input's and rebuilds the phase
 * delays, which process() runs before picking samples. The delays belong to this object, so each
 * rebuild and the destructor free them.
 */
#include "Audio/Processes/CModDecimator.h"

#include "Core/CNumberRounding.h"
#include "Core/CZemMemAllocator.h"

#include <emmintrin.h>

#include <algorithm>

namespace zem {

CModDecimator::~CModDecimator()
{
	releasePhaseDelays();
}

void CModDecimator::releasePhaseDelays()
{
	for (CDSPModDelay*& line : m_phaseDelays)
	{
		zemDelete(line);
		line = nullptr;
	}
}

void CModDecimator::reset()
{
	CAudioProcessBase::reset();
	for (CDSPModDelay* line : m_phaseDelays)
		if (line != nullptr)
			line->reset();
}

void CModDecimator::update()
{
	if (!relinked)
		return;
	m_hasPhaseDelay = (inputLatency & 1) != 0;
	// Input latency 5 gives (5 + 1) / 2 = 3, the added sample being the phase delay; latency 6
	// gives 3 without one.
	publishFormat(0.5, m_hasPhaseDelay ? (inputLatency + 1) / 2 : inputLatency / 2);
	configurePhaseDelays();
}

void CModDecimator::configurePhaseDelays()
{
	// Released before the check, so that a change from odd to even latency leaves no old delay
	// behind.
	releasePhaseDelays();
	if (!m_hasPhaseDelay)
		return;
	const std::int32_t rampLength = roundToInt32(inputSampleRate * kDelayRampSeconds);
	for (std::int32_t c = 0; c < channelCount(); ++c)
	{
		CDSPModDelay* line = zemNew<CDSPModDelay>();
		line->configure(bufferCache, kPageSize, rampLength, false, 0);
		line->setTap(line->tap1, 1, 0.5);
		m_phaseDelays[c] = line;
	}
}

void CModDecimator::markFeedingFilter(CAudioProcessBase* filter, const CAudioProcessBase* decimator)
{
	if (filter != nullptr && decimator != nullptr)
		filter->isOutputDecimated = true;
}

namespace {

// out[j] = in[2j] for j < h, two outputs per step; out may be in (each step reads ahead of
// what it writes).
void keepEven(const double* in, double* out, std::int32_t h)
{
	std::int32_t j = 0;
	for (; j + 2 <= h; j += 2)
		_mm_storeu_pd(out + j, _mm_unpacklo_pd(_mm_loadu_pd(in + 2 * j), _mm_loadu_pd(in + 2 * j + 2)));
	if (j < h)
		out[j] = in[2 * j];
}

} // namespace

void CModDecimator::process()
{
	gatherInputs();
	const std::int32_t n = blockFrames;
	const std::int32_t h = n / 2;
	for (std::int32_t c = 0; c < channelCount(); ++c)
	{
		const double* in = channelAt(c)->buffer;
		double* out = acquire(n);
		if (in == nullptr)
			std::fill(out, out + h, 0.0);
		else if (m_hasPhaseDelay && m_phaseDelays[c] != nullptr)
		{
			// The delay writes all n samples, so the buffer is acquired for n though only h are
			// handed out.
			m_phaseDelays[c]->process(in, out, n);
			keepEven(out, out, h);
		}
		else
			keepEven(in, out, h);
		handOutBuffer(channelAt(c)->key, out, h);
	}
	releaseBuffers();
}

} // namespace zem
