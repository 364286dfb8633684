#include "Audio/Processes/CModSpectrumDef.h"

#include "Audio/Processes/CModSpectrum.h"
#include "Core/CZemMemAllocator.h"

namespace zem {

CAudioProcessBase* CModSpectrumDef::createProcess() const
{
	return zemNew<CModSpectrum>();
}

} // namespace zem
