#pragma once

#include "Audio/CAudioProcessDefBase.h"

namespace zem {

class CModInterpolatorDef : public CAudioProcessDefBase
{
};

} // namespace zem
