/*
 * Connects the definition to its process: each createProcess() call allocates a new CModDecimator.
 */
#include "Audio/Processes/CModDecimatorDef.h"

#include "Audio/Processes/CModDecimator.h"
#include "Core/CZemMemAllocator.h"

namespace zem {

CAudioProcessBase* CModDecimatorDef::createProcess() const
{
	return zemNew<CModDecimator>();
}

} // namespace zem
