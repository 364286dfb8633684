#pragma once

#include "UI/Controls/CControlSurfaceEvents.h"

namespace zem {

class CControlSurfaceVisual : public CControlSurfaceEvents
{
};

} // namespace zem
