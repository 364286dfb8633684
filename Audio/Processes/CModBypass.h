#pragma once

#include "Audio/CAudioProcessTerminalBase.h"
#include "Audio/Processes/CModBypassModule.h"

namespace zem {

// The terminal process of "audio:modBypass": one switch module per channel.
class CModBypass final : public CAudioProcessTerminal<CModBypassModule>
{
};

} // namespace zem
