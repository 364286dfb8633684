/*
 * Allocates a new CModRMS on each call; the definition keeps no pointer.
 */
#include "Audio/Processes/CModRMSDef.h"

#include "Audio/Processes/CModRMS.h"
#include "Core/CZemMemAllocator.h"

namespace zem {

CAudioProcessBase* CModRMSDef::createProcess() const
{
	return zemNew<CModRMS>();
}

} // namespace zem
