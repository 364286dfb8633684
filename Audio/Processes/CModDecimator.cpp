#include "Audio/Processes/CModDecimator.h"

#include "Core/CNumberRounding.h"
#include "Core/CZemMemAllocator.h"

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
	publishFormat(0.5, m_hasPhaseDelay ? (inputLatency + 1) / 2 : inputLatency / 2);
	configurePhaseDelays();
}

void CModDecimator::configurePhaseDelays()
{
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
			for (std::int32_t j = 0; j < h; ++j)
				out[j] = 0.0;
		else if (m_hasPhaseDelay && m_phaseDelays[c] != nullptr)
		{
			m_phaseDelays[c]->process(in, out, n);
			for (std::int32_t j = 0; j < h; ++j)
				out[j] = out[2 * j];
		}
		else
			for (std::int32_t j = 0; j < h; ++j)
				out[j] = in[2 * j];
		handOutBuffer(channelAt(c)->key, out, h);
	}
	releaseBuffers();
}

} // namespace zem
