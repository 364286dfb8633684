#pragma once

#include "Audio/Converters/CAudioParamConverter.h"

namespace zem {

class CAudioParamConverterTime : public CAudioParamConverter
{
};

} // namespace zem
