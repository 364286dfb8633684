#include "Audio/Processes/CModOutput.h"

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioProcessContext.h"

#include <atomic>

namespace zem {

void CModOutput::update()
{
	if (relinked && context != nullptr && context->env != nullptr)
		// Hosts read it on their own threads.
		std::atomic_ref(context->env->latency).store(inputLatency, std::memory_order_relaxed);
}

} // namespace zem
