#pragma once

#include "Audio/Converters/CAudioParamConverter.h"

namespace zem {

class CAudioParamConverterBW : public CAudioParamConverter
{
};

} // namespace zem
