#pragma once

#include "Core/CObject.h"

namespace zem {

// The list of parameters the host sees.
class CAudioExtParamList : public CObject
{
};

} // namespace zem
