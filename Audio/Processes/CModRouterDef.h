#pragma once

#include "Audio/CAudioProcessDefBase.h"

namespace zem {

class CModRouterDef : public CAudioProcessDefBase
{
};

} // namespace zem
