#pragma once

#include "UI/Controls/CControlSurfaceStructs.h"

namespace zem {

class CControlSurfaceBase : public CControlSurfaceStructs
{
};

} // namespace zem
