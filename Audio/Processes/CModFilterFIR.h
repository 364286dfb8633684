#pragma once

#include "Audio/CAudioProcessTerminalBase.h"
#include "Audio/Processes/CModFilterFIRModule.h"

namespace zem {

// The terminal process of "audio:modFilterFIR".
class CModFilterFIR final : public CAudioProcessTerminal<CModFilterFIRModule>
{
};

} // namespace zem
