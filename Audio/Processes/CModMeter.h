#pragma once

#include "Audio/CAudioProcessTerminalBase.h"
#include "Audio/Processes/CModMeterModule.h"

namespace zem {

class CAudioVizEntry;

// The terminal process of "audio:modMeter": one meter module per channel. It names its stream
// (its full path) to the collector once, on the main thread, so modules made later on the audio
// thread find the entry here.
class CModMeter final : public CAudioProcessTerminal<CModMeterModule>
{
public:
	[[nodiscard]] CErrorChain* init() override;

	CAudioVizEntry* vizEntry = nullptr;
};

} // namespace zem
