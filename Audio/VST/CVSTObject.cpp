/*
 * Drops references atomically; the caller that takes the count from 1 to 0 deletes the object.
 */
#include "Audio/VST/CVSTObject.h"

namespace zem {

std::atomic<int> CVSTObject::s_liveObjects{0};

vst::uint32 CVSTObject::releaseReference()
{
	const vst::uint32 left = m_references.fetch_sub(1, std::memory_order_acq_rel) - 1;
	if (left == 0)
		delete this;
	return left;
}

} // namespace zem
