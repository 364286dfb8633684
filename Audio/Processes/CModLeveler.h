#pragma once

#include "Audio/CAudioProcessTerminalBase.h"
#include "Audio/Processes/CModLevelerModule.h"

namespace zem {

// The terminal process of "audio:modLeveler": one module that sees every channel ("is-terminal-whole").
class CModLeveler final : public CAudioProcessTerminal<CModLevelerModule>
{
};

} // namespace zem
