#pragma once

#include "Audio/ParamFilters/CAudioParamFilterDef.h"

namespace zem {

class CAudioParamFilterBypassGroupSoloDef : public CAudioParamFilterDef
{
};

} // namespace zem
