/*
 * Makes the envelope process with zemNew and returns it as its base.
 */
#include "Audio/Processes/CModAlphaEnvDef.h"

#include "Audio/Processes/CModAlphaEnv.h"
#include "Core/CZemMemAllocator.h"

namespace zem {

CAudioProcessBase* CModAlphaEnvDef::createProcess() const
{
	return zemNew<CModAlphaEnv>();
}

} // namespace zem
