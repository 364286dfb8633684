#pragma once

#include "Core/CObject.h"

namespace zem {

class CParamGroupController : public CObject
{
};

} // namespace zem
