#pragma once

#include "Audio/CAudioProcessTerminalBase.h"
#include "Audio/Processes/CModGainModule.h"

namespace zem {

// The terminal process of "audio:modGain": one gain module per channel.
class CModGain final : public CAudioProcessTerminal<CModGainModule>
{
};

} // namespace zem
