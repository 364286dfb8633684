/*
 * Ties the rest-state search to the lifetime of the definitions: each constructor's acquire() is
 * matched by one release() on destruction.
 */
#include "Audio/Processes/CModTriode2Def.h"

#include "Audio/Processes/CModTriode2.h"
#include "Audio/Processes/CModTriode2Preparer.h"
#include "Core/CZemMemAllocator.h"

namespace zem {

CModTriode2Def::CModTriode2Def()
{
	CModTriode2Preparer::acquire();
}

CModTriode2Def::~CModTriode2Def()
{
	CModTriode2Preparer::release();
}

CAudioProcessBase* CModTriode2Def::createProcess() const
{
	return zemNew<CModTriode2>();
}

} // namespace zem
