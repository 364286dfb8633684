#pragma once

#include "Audio/ParamFilters/CAudioParamFilterDef.h"

namespace zem {

class CAudioParamFilterBypassMSDef : public CAudioParamFilterDef
{
};

} // namespace zem
