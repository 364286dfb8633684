/*
 * Allocates the coder with zemNew and returns it as a CAudioProcessBase.
 */
#include "Audio/Processes/CModMSCoderDef.h"

#include "Audio/Processes/CModMSCoder.h"
#include "Core/CZemMemAllocator.h"

namespace zem {

CAudioProcessBase* CModMSCoderDef::createProcess() const
{
	return zemNew<CModMSCoder>();
}

} // namespace zem
