/*
 * Allocates a new CModSidechainMute on each call and keeps no pointer to it.
 */
#include "Audio/Processes/CModSidechainMuteDef.h"

#include "Audio/Processes/CModSidechainMute.h"
#include "Core/CZemMemAllocator.h"

namespace zem {

CAudioProcessBase* CModSidechainMuteDef::createProcess() const
{
	return zemNew<CModSidechainMute>();
}

} // namespace zem
