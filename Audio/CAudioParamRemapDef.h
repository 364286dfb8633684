#pragma once

#include "Core/CObject.h"

namespace zem {

class CAudioParamRemapDef : public CObject
{
};

} // namespace zem
