#pragma once

#include "Core/CObject.h"

namespace zem {

class CAudioFilterGen : public CObject
{
};

} // namespace zem
