#pragma once

#include "UI/Controls/CControlSurfaceExtern.h"

namespace zem {

class CControlSurfaceStructs : public CControlSurfaceExtern
{
};

} // namespace zem
