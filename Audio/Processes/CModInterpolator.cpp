#include "Audio/Processes/CModInterpolator.h"

namespace zem {

void CModInterpolator::update()
{
	if (relinked)
		publishFormat(2.0, inputLatency * 2);
}

void CModInterpolator::process()
{
	gatherInputs();
	const std::int32_t n = blockFrames;
	for (std::int32_t c = 0; c < channelCount(); ++c)
	{
		const double* in = channelAt(c)->buffer;
		double* out = acquire(2 * n);
		for (std::int32_t j = 0; j < n; ++j)
		{
			out[2 * j] = in != nullptr ? 2.0 * in[j] : 0.0;
			out[2 * j + 1] = 0.0;
		}
		handOutBuffer(channelAt(c)->key, out, 2 * n);
	}
	releaseBuffers();
}

} // namespace zem
