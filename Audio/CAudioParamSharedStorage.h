#pragma once

#include "Core/CObject.h"

namespace zem {

class CAudioParamSharedStorage : public CObject
{
};

} // namespace zem
