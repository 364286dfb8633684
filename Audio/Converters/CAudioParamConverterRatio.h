#pragma once

#include "Audio/Converters/CAudioParamConverter.h"

namespace zem {

class CAudioParamConverterRatio : public CAudioParamConverter
{
};

} // namespace zem
