/*
 * Allocates the process object behind each output definition through the engine's allocator.
 */
#include "Audio/Processes/CModOutputDef.h"

#include "Audio/Processes/CModOutput.h"
#include "Core/CZemMemAllocator.h"

namespace zem {

CAudioProcessBase* CModOutputDef::createProcess() const
{
	return zemNew<CModOutput>();
}

} // namespace zem
