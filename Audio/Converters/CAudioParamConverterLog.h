#pragma once

#include "Audio/Converters/CAudioParamConverter.h"

namespace zem {

class CAudioParamConverterLog : public CAudioParamConverter
{
};

} // namespace zem
