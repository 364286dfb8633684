#pragma once

#include "Audio/CAudioProcessTerminalBase.h"
#include "Audio/Processes/CModMixModule.h"

namespace zem {

// The terminal process of "audio:modMix": one mix module per channel.
class CModMix final : public CAudioProcessTerminal<CModMixModule>
{
};

} // namespace zem
