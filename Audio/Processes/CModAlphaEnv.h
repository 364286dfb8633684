#pragma once

#include "Audio/CAudioProcessTerminalBase.h"
#include "Audio/Processes/CModAlphaEnvModule.h"

namespace zem {

// The terminal process of "audio:modAlphaEnv": one envelope per channel.
class CModAlphaEnv final : public CAudioProcessTerminal<CModAlphaEnvModule>
{
};

} // namespace zem
