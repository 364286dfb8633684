#pragma once

#include "Audio/CAudioProcessDefBase.h"

namespace zem {

class CModLatencyUniformerDef : public CAudioProcessDefBase
{
};

} // namespace zem
