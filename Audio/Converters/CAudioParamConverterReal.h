#pragma once

#include "Audio/Converters/CAudioParamConverter.h"

namespace zem {

class CAudioParamConverterReal : public CAudioParamConverter
{
};

} // namespace zem
