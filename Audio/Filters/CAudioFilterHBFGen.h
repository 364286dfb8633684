#pragma once

#include "Audio/Filters/CAudioFilterGen.h"

namespace zem {

class CAudioFilterHBFGen : public CAudioFilterGen
{
};

} // namespace zem
