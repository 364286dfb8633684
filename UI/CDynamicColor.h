#pragma once

#include "Core/CObject.h"

namespace zem {

class CDynamicColor : public CObject
{
};

} // namespace zem
