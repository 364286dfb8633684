/*
 * Allocates a new CModRouter on each call, still without its init().
 */
#include "Audio/Processes/CModRouterDef.h"

#include "Audio/Processes/CModRouter.h"
#include "Core/CZemMemAllocator.h"

namespace zem {

CAudioProcessBase* CModRouterDef::createProcess() const
{
	return zemNew<CModRouter>();
}

} // namespace zem
