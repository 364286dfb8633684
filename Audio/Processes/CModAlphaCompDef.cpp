/*
 * Each call builds a separate gain curve process through zemNew, retaining no pointer.
 */
#include "Audio/Processes/CModAlphaCompDef.h"

#include "Audio/Processes/CModAlphaComp.h"
#include "Core/CZemMemAllocator.h"

namespace zem {

CAudioProcessBase* CModAlphaCompDef::createProcess() const
{
	return zemNew<CModAlphaComp>();
}

} // namespace zem
