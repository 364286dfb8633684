#pragma once

#include "Audio/Converters/CAudioParamConverterLog.h"

namespace zem {

class CAudioParamConverterGain : public CAudioParamConverterLog
{
};

} // namespace zem
