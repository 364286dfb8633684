#pragma once

#include "Audio/Filters/CAudioFilterGen.h"

namespace zem {

class CAudioFilterRBJGen : public CAudioFilterGen
{
};

} // namespace zem
