#pragma once

#include "Audio/CAudioProcessDefBase.h"

namespace zem {

class CModMixDef : public CAudioProcessDefBase
{
};

} // namespace zem
