#pragma once

#include "Core/CObject.h"

namespace zem {

class CAudioParamConverter : public CObject
{
};

} // namespace zem
