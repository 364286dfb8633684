#pragma once

#include "Audio/CAudioProcessTerminalBase.h"
#include "Audio/Processes/CModSpectrumModule.h"

namespace zem {

class CAudioVizEntry;

// The terminal process of "audio:modSpectrum". It names its two streams (its full path, and
// that path with "-sec") to the collector once, on the main thread. Its modules take frames of
// new sizes from the frames' worker while it runs.
class CModSpectrum final : public CAudioProcessTerminal<CModSpectrumModule>
{
public:
	[[nodiscard]] CErrorChain* init() override;
	CAudioModule* createModule() override;

	CAudioVizEntry* primaryEntry = nullptr;
	CAudioVizEntry* secondaryEntry = nullptr;
};

} // namespace zem
