#include "Audio/Processes/CModSpectrumDef.h"

#include "Audio/MIRVO/CMIRVOFFTPlan.h"
#include "Audio/Processes/CModSpectrum.h"
#include "Core/CErrorChain.h"
#include "Core/CZemMemAllocator.h"

namespace zem {

ZEM_ERROR_SOURCE("Audio/Processes/CModSpectrumDef");

CErrorChain* CModSpectrumDef::init()
{
	if (CErrorChain* error = CAudioProcessDefBase::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// The transform of the default 2048-point frame.
	CMIRVOFFTPlan::reserve(11, kReservedPlansPerOrder);
	return nullptr;
}

CAudioProcessBase* CModSpectrumDef::createProcess() const
{
	return zemNew<CModSpectrum>();
}

} // namespace zem
