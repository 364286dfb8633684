/*
 * Fills the latency table from the definition's attribute and creates the processes that pad to
 * it.
 */
#include "Audio/Processes/CModLatencyUniformerDef.h"

#include "Audio/Processes/CModLatencyUniformer.h"
#include "Core/CErrorChain.h"
#include "Core/CZemMemAllocator.h"

namespace zem {

ZEM_ERROR_SOURCE("Audio/Processes/CModLatencyUniformerDef");

CErrorChain* CModLatencyUniformerDef::init()
{
	if (CErrorChain* error = CAudioProcessDefBase::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// Reached only when the base init succeeded; otherwise the table is not parsed.
	parseLatencies(getAttrString("latencies"));
	return nullptr;
}

CAudioProcessBase* CModLatencyUniformerDef::createProcess() const
{
	return zemNew<CModLatencyUniformer>();
}

} // namespace zem
