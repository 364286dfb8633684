#pragma once

#include "Audio/Converters/CAudioParamConverter.h"

namespace zem {

class CAudioParamConverterText : public CAudioParamConverter
{
};

} // namespace zem
