#pragma once

#include "Audio/CAudioProcessTerminalBase.h"
#include "Audio/Processes/CModLatencyUniformerModule.h"

namespace zem {

// The terminal process of "audio:modLatencyUniformer": one padding delay per channel.
class CModLatencyUniformer final : public CAudioProcessTerminal<CModLatencyUniformerModule>
{
};

} // namespace zem
