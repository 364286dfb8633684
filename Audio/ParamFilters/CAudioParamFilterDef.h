#pragma once

#include "Core/CObject.h"

namespace zem {

class CAudioParamFilterDef : public CObject
{
};

} // namespace zem
