/*
 * Allocates a new CModSidechain on each call and keeps no pointer to it.
 */
#include "Audio/Processes/CModSidechainDef.h"

#include "Audio/Processes/CModSidechain.h"
#include "Core/CZemMemAllocator.h"

namespace zem {

CAudioProcessBase* CModSidechainDef::createProcess() const
{
	return zemNew<CModSidechain>();
}

} // namespace zem
