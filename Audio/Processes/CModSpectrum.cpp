/*
 * Connects the spectrum terminal to the visualisation collector and creates its modules. Each
 * module learns at creation whether the shared frame worker serves it.
 */
#include "Audio/Processes/CModSpectrum.h"

#include "Audio/CAudioEnv.h"
#include "Audio/CAudioProcessContext.h"
#include "Audio/CAudioVizCollector.h"
#include "Audio/Processes/CModSpectrumFrame.h"
#include "Core/CErrorChain.h"
#include "Core/CZemMemAllocator.h"

namespace zem {

ZEM_ERROR_SOURCE("Audio/Processes/CModSpectrum");

CErrorChain* CModSpectrum::init()
{
	// Without an environment, a collector or a full name both entries stay null, and init still
	// goes on to the base.
	if (context != nullptr && context->env != nullptr && context->env->vizCollector != nullptr && fullName != nullptr)
	{
		primaryEntry = context->env->vizCollector->acquireVizEntry(*fullName);
		secondaryEntry = context->env->vizCollector->acquireVizEntry(*fullName + "-sec");
	}
	return ZEM_PASS_UP(CAudioProcessTerminal<CModSpectrumModule>::init());
}

CAudioModule* CModSpectrum::createModule()
{
	auto* module = zemNew<CModSpectrumModule>();
	// Read once per module, so a worker that starts or stops later does not change these flags
	// here.
	module->makesFramesOffThread = CModSpectrumFrame::isWorkerRunning();
	module->analysesOffThread = module->makesFramesOffThread;
	return module;
}

} // namespace zem
