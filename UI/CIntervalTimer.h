#pragma once

#include "Core/CObject.h"

namespace zem {

class CIntervalTimer : public CObject
{
};

} // namespace zem
