#pragma once

#include "Audio/CAudioProcessDefBase.h"

namespace zem {

class CModMeterDef : public CAudioProcessDefBase
{
};

} // namespace zem
