#pragma once

#include "Audio/CAudioProcessTerminalBase.h"
#include "Audio/Processes/CModRMSModule.h"

namespace zem {

// The terminal process of "audio:modRMS": one detector module per channel.
class CModRMS final : public CAudioProcessTerminal<CModRMSModule>
{
};

} // namespace zem
