#pragma once

#include "Audio/Converters/CAudioParamConverter.h"

namespace zem {

class CAudioParamConverterRound : public CAudioParamConverter
{
};

} // namespace zem
