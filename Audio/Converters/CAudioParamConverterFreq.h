#pragma once

#include "Audio/Converters/CAudioParamConverterLog.h"

namespace zem {

class CAudioParamConverterFreq : public CAudioParamConverterLog
{
};

} // namespace zem
