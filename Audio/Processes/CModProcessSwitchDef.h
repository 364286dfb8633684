#pragma once

#include "Audio/CAudioProcessDefBase.h"

namespace zem {

class CModProcessSwitchDef : public CAudioProcessDefBase
{
};

} // namespace zem
