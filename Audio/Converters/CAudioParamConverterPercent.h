#pragma once

#include "Audio/Converters/CAudioParamConverter.h"

namespace zem {

class CAudioParamConverterPercent : public CAudioParamConverter
{
};

} // namespace zem
