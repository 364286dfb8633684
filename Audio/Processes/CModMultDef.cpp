/*
 * Allocates the process object behind each multiply definition through the engine's allocator.
 */
#include "Audio/Processes/CModMultDef.h"

#include "Audio/Processes/CModMult.h"
#include "Core/CZemMemAllocator.h"

namespace zem {

CAudioProcessBase* CModMultDef::createProcess() const
{
	return zemNew<CModMult>();
}

} // namespace zem
