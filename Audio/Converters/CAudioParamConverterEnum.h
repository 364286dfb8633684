#pragma once

#include "Audio/Converters/CAudioParamConverterRound.h"

namespace zem {

class CAudioParamConverterEnum : public CAudioParamConverterRound
{
};

} // namespace zem
