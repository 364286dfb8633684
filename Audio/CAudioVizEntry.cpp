/*
 * Deletes the entry's queue, which releases the packets still waiting in it.
 */
#include "Audio/CAudioVizEntry.h"

#include "Audio/CAudioVizQueue.h"
#include "Core/CZemMemAllocator.h"

namespace zem {

CAudioVizEntry::~CAudioVizEntry()
{
	zemDelete(queue);
}

} // namespace zem
