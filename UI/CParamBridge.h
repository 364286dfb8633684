#pragma once

#include "Core/CObject.h"

namespace zem {

class CParamBridge : public CObject
{
};

} // namespace zem
