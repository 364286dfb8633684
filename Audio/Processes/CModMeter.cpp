/*
 * Acquires the meter's collector entry under its full name before the base class's init runs;
 * without a context, environment, collector or name the entry stays null.
 */
#include "Audio/Processes/CModMeter.h"

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioProcessContext.h"
#include "Audio/CAudioVizCollector.h"
#include "Core/CErrorChain.h"

namespace zem {

ZEM_ERROR_SOURCE("Audio/Processes/CModMeter");

CErrorChain* CModMeter::init()
{
	if (context != nullptr && context->env != nullptr && context->env->vizCollector != nullptr && fullName != nullptr)
		vizEntry = context->env->vizCollector->acquireVizEntry(*fullName);
	return ZEM_PASS_UP(CAudioProcessTerminal<CModMeterModule>::init());
}

} // namespace zem
