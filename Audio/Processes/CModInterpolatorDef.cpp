/*
 * Allocates the zero-stuffing process with zemNew and returns it as its base type.
 */
#include "Audio/Processes/CModInterpolatorDef.h"

#include "Audio/Processes/CModInterpolator.h"
#include "Core/CZemMemAllocator.h"

namespace zem {

CAudioProcessBase* CModInterpolatorDef::createProcess() const
{
	return zemNew<CModInterpolator>();
}

} // namespace zem
