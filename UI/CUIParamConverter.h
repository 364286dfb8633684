#pragma once

#include "Core/CObject.h"

namespace zem {

class CUIParamConverter : public CObject
{
};

} // namespace zem
