#pragma once

#include "Core/CObject.h"

namespace zem {

class CAudioParamDef : public CObject
{
};

} // namespace zem
