/*
 * Makes the process for this definition: each createProcess() call allocates a new CModFilterIIR.
 */
#include "Audio/Processes/CModFilterIIRDef.h"

#include "Audio/Processes/CModFilterIIR.h"
#include "Core/CZemMemAllocator.h"

namespace zem {

CAudioProcessBase* CModFilterIIRDef::createProcess() const
{
	return zemNew<CModFilterIIR>();
}

} // namespace zem
