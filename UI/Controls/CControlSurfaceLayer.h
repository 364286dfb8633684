#pragma once

#include "Core/CObject.h"

namespace zem {

class CControlSurfaceLayer : public CObject
{
};

} // namespace zem
