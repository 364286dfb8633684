#pragma once

#include "Audio/ParamFilters/CAudioParamFilterDef.h"

namespace zem {

class CAudioParamFilterACompDef : public CAudioParamFilterDef
{
};

} // namespace zem
