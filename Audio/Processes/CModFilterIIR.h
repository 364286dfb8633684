#pragma once

#include "Audio/CAudioProcessTerminalBase.h"
#include "Audio/Processes/CModFilterIIRModule.h"

namespace zem {

// The terminal process of "audio:modFilterIIR": one filter module per channel.
class CModFilterIIR final : public CAudioProcessTerminal<CModFilterIIRModule>
{
};

} // namespace zem
