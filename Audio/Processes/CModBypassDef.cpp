/*
 * Makes the bypass process with zemNew, returned as a base pointer.
 */
#include "Audio/Processes/CModBypassDef.h"

#include "Audio/Processes/CModBypass.h"
#include "Core/CZemMemAllocator.h"

namespace zem {

CAudioProcessBase* CModBypassDef::createProcess() const
{
	return zemNew<CModBypass>();
}

} // namespace zem
