#include "Audio/Processes/CModTriode2Def.h"

#include "Audio/Processes/CModTriode2.h"
#include "Core/CZemMemAllocator.h"

namespace zem {

CAudioProcessBase* CModTriode2Def::createProcess() const
{
	return zemNew<CModTriode2>();
}

} // namespace zem
