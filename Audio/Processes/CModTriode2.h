#pragma once

#include "Audio/CAudioProcessTerminalBase.h"
#include "Audio/Processes/CModTriode2Module.h"
#include "Audio/Processes/CModTriode2Preparer.h"

namespace zem {

// The terminal process of "audio:modTriode2": one triode stage per channel, whose rest states
// are searched by the preparer's thread while it runs.
class CModTriode2 final : public CAudioProcessTerminal<CModTriode2Module>
{
public:
	CAudioModule* createModule() override
	{
		auto* module = zemNew<CModTriode2Module>();
		module->searchesOffThread = CModTriode2Preparer::isRunning();
		return module;
	}
};

} // namespace zem
