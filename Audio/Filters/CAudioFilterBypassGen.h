#pragma once

#include "Audio/Filters/CAudioFilterGen.h"

namespace zem {

class CAudioFilterBypassGen : public CAudioFilterGen
{
};

} // namespace zem
