#pragma once

#include "Audio/CAudioProcessTerminalBase.h"
#include "Audio/Processes/CModAlphaCompModule.h"

namespace zem {

// The terminal process of "audio:modAlphaComp": one gain computer per channel.
class CModAlphaComp final : public CAudioProcessTerminal<CModAlphaCompModule>
{
};

} // namespace zem
