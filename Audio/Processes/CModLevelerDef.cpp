/*
 * Allocates the process with zemNew and returns it as a CAudioProcessBase.
 */
#include "Audio/Processes/CModLevelerDef.h"

#include "Audio/Processes/CModLeveler.h"
#include "Core/CZemMemAllocator.h"

namespace zem {

CAudioProcessBase* CModLevelerDef::createProcess() const
{
	return zemNew<CModLeveler>();
}

} // namespace zem
