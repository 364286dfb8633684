#pragma once

#include "Core/CObject.h"

namespace zem {

class CAudioExtParam : public CObject
{
};

} // namespace zem
