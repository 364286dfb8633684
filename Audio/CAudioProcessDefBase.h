#pragma once

#include "Audio/CAudioProcessDefBaseInit.h"

namespace zem {

// Base of the definitions from which audio processes are built.
class CAudioProcessDefBase : public CAudioProcessDefBaseInit
{
};

} // namespace zem
