#include "Audio/Processes/CModOutput.h"

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioProcessContext.h"

namespace zem {

void CModOutput::update()
{
	if (relinked && context != nullptr && context->env != nullptr)
		context->env->latency = inputLatency;
}

} // namespace zem
