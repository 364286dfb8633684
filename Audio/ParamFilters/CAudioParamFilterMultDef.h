#pragma once

#include "Audio/ParamFilters/CAudioParamFilterDef.h"

namespace zem {

class CAudioParamFilterMultDef : public CAudioParamFilterDef
{
};

} // namespace zem
