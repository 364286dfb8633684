#pragma once

#include "Core/CObject.h"

namespace zem {

class CParamGroupSelector : public CObject
{
};

} // namespace zem
