/*
 * Allocates the meter with zemNew and returns it as a CAudioProcessBase.
 */
#include "Audio/Processes/CModMeterDef.h"

#include "Audio/Processes/CModMeter.h"
#include "Core/CZemMemAllocator.h"

namespace zem {

CAudioProcessBase* CModMeterDef::createProcess() const
{
	return zemNew<CModMeter>();
}

} // namespace zem
