#pragma once

#include "Core/CObject.h"

namespace zem {

class CUpdateTimerGroup : public CObject
{
};

} // namespace zem
