#pragma once

#include "Core/CObject.h"

namespace zem {

class CLevelMeterListener : public CObject
{
};

} // namespace zem
