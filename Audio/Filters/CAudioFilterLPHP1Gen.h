#pragma once

#include "Audio/Filters/CAudioFilterGen.h"

namespace zem {

class CAudioFilterLPHP1Gen : public CAudioFilterGen
{
};

} // namespace zem
