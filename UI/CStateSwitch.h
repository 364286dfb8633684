#pragma once

#include "Core/CObject.h"

namespace zem {

class CStateSwitch : public CObject
{
};

} // namespace zem
