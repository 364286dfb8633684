#pragma once

#include "Audio/Filters/CAudioFilterGen.h"

namespace zem {

class CAudioFilterFIRLPGen : public CAudioFilterGen
{
};

} // namespace zem
