/*
 * Allocates a new CModResampler on each call and keeps no pointer to it.
 */
#include "Audio/Processes/CModResamplerDef.h"

#include "Audio/Processes/CModResampler.h"
#include "Core/CZemMemAllocator.h"

namespace zem {

CAudioProcessBase* CModResamplerDef::createProcess() const
{
	return zemNew<CModResampler>();
}

} // namespace zem
