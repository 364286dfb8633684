#pragma once

#include "UI/Controls/CControlSurfaceBase.h"

namespace zem {

class CControlSurfaceEvents : public CControlSurfaceBase
{
};

} // namespace zem
