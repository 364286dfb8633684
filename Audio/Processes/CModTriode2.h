#pragma once

#include "Audio/CAudioProcessTerminalBase.h"
#include "Audio/Processes/CModTriode2Module.h"

namespace zem {

// The terminal process of "audio:modTriode2": one triode stage per channel.
class CModTriode2 final : public CAudioProcessTerminal<CModTriode2Module>
{
};

} // namespace zem
