#include "Audio/Processes/CModFilterFIRDef.h"

#include "Audio/Processes/CModFilterFIR.h"
#include "Core/CZemMemAllocator.h"

namespace zem {

CAudioProcessBase* CModFilterFIRDef::createProcess() const
{
	return zemNew<CModFilterFIR>();
}

} // namespace zem
