#pragma once

#include "Audio/CAudioProcessDefBase.h"

namespace zem {

class CAudioProcessDef : public CAudioProcessDefBase
{
};

} // namespace zem
