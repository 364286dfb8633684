#pragma once

#include "Core/CObject.h"

namespace zem {

// Base of the definitions from which audio processes are built.
class CAudioProcessDefBase : public CObject
{
};

} // namespace zem
