#pragma once

#include "Core/CObject.h"

namespace zem {

class CMinMax : public CObject
{
};

} // namespace zem
