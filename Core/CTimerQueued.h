#pragma once

#include "Core/CObject.h"

namespace zem {

class CTimerQueued : public CObject
{
};

} // namespace zem
