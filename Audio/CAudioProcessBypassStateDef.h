#pragma once

#include "Core/CObject.h"

namespace zem {

class CAudioProcessBypassStateDef : public CObject
{
};

} // namespace zem
