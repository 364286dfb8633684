#pragma once

#include "UI/Controls/CLevelMeterBase.h"

namespace zem {

class CLevelMeter : public CLevelMeterBase
{
};

} // namespace zem
