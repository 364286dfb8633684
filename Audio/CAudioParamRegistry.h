#pragma once

#include "Core/CObject.h"

namespace zem {

// The registry of a plug-in instance's parameters.
class CAudioParamRegistry : public CObject
{
};

} // namespace zem
