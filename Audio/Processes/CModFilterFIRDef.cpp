#include "Audio/Processes/CModFilterFIRDef.h"

#include "Audio/MIRVO/CMIRVOFFTPlan.h"
#include "Audio/Processes/CModFilterFIR.h"
#include "Core/CErrorChain.h"
#include "Core/CZemMemAllocator.h"

namespace zem {

ZEM_ERROR_SOURCE("Audio/Processes/CModFilterFIRDef");

CErrorChain* CModFilterFIRDef::init()
{
	if (CErrorChain* error = CAudioProcessDefBase::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// The transforms of partitions 32 … 256 (the resampler filters' "latency" 5 … 7 and the
	// zero-latency head's 64), made here so that the audio thread only takes them.
	for (std::int32_t order = 6; order <= 9; ++order)
		CMIRVOFFTPlan::reserve(order, kReservedPlansPerOrder);
	return nullptr;
}

CAudioProcessBase* CModFilterFIRDef::createProcess() const
{
	return zemNew<CModFilterFIR>();
}

} // namespace zem
