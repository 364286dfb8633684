#pragma once

#include "Audio/Filters/CAudioFilterGen.h"

namespace zem {

class CAudioFilterMagnusGen : public CAudioFilterGen
{
};

} // namespace zem
