#pragma once

#include "Audio/CAudioProcessTerminalBase.h"
#include "Audio/Processes/CModMultModule.h"

namespace zem {

// The terminal process of "audio:modMult": one multiply module per channel.
class CModMult final : public CAudioProcessTerminal<CModMultModule>
{
};

} // namespace zem
