#pragma once

#include "Core/CObject.h"

namespace zem {

class CSampleRateMonitor : public CObject
{
};

} // namespace zem
