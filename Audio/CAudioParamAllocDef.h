#pragma once

#include "Core/CObject.h"

namespace zem {

class CAudioParamAllocDef : public CObject
{
};

} // namespace zem
