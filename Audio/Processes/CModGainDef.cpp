/*
 * Allocates the gain process with zemNew and returns it as its base type.
 */
#include "Audio/Processes/CModGainDef.h"

#include "Audio/Processes/CModGain.h"
#include "Core/CZemMemAllocator.h"

namespace zem {

CAudioProcessBase* CModGainDef::createProcess() const
{
	return zemNew<CModGain>();
}

} // namespace zem
