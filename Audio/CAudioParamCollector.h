#pragma once

#include "Core/CObject.h"

namespace zem {

// Collects the parameters of a plug-in instance.
class CAudioParamCollector : public CObject
{
};

} // namespace zem
