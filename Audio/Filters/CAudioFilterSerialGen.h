#pragma once

#include "Audio/Filters/CAudioFilterGen.h"

namespace zem {

class CAudioFilterSerialGen : public CAudioFilterGen
{
};

} // namespace zem
