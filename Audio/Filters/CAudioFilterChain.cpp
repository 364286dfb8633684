/*
 * Grows and empties a chain's list of pooled stages; each stage's packed buffer goes back to the
 * buffer cache before the stage itself is deleted.
 */
#include "Audio/Filters/CAudioFilterChain.h"

#include "Audio/CAudioBufferCache.h"
#include "Core/CZemMemAllocator.h"

namespace zem {

CAudioFilterStage* CAudioFilterChain::appendStage()
{
	auto* stage = zemNew<CAudioFilterStage>();
	stages.add(stage);
	return stage;
}

void CAudioFilterChain::freeStages()
{
	for (CAudioFilterStage* stage : stages)
	{
		CAudioBufferCache::release(stage->packed);
		zemDelete(stage);
	}
	stages.clear();
}

} // namespace zem
