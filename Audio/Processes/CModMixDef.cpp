/*
 * Allocates the process object behind each mix definition through the engine's allocator.
 */
#include "Audio/Processes/CModMixDef.h"

#include "Audio/Processes/CModMix.h"
#include "Core/CZemMemAllocator.h"

namespace zem {

CAudioProcessBase* CModMixDef::createProcess() const
{
	return zemNew<CModMix>();
}

} // namespace zem
