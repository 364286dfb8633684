#pragma once

#include "UI/Controls/CControlSurfaceVisual.h"

namespace zem {

// "ui:control-surface": the curve control surface over the key filter's response graph, where
// every band is a point (Main thread). Adds nothing to its parts.
class CControlSurface : public CControlSurfaceVisual
{
};

} // namespace zem
