/*
 * Allocates the process object behind each junction definition through the engine's allocator.
 */
#include "Audio/Processes/CModNodeDef.h"

#include "Audio/Processes/CModNode.h"
#include "Core/CZemMemAllocator.h"

namespace zem {

CAudioProcessBase* CModNodeDef::createProcess() const
{
	return zemNew<CModNode>();
}

} // namespace zem
