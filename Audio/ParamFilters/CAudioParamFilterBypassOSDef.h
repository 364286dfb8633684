#pragma once

#include "Audio/ParamFilters/CAudioParamFilterDef.h"

namespace zem {

class CAudioParamFilterBypassOSDef : public CAudioParamFilterDef
{
};

} // namespace zem
