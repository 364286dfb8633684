/*
 * Lets a process definition create the make-up gain filter through the base class, without naming
 * its concrete type.
 */
#pragma once

#include "Audio/ParamFilters/CAudioParamFilterAComp.h"
#include "Audio/ParamFilters/CAudioParamFilterDef.h"
#include "Core/CZemMemAllocator.h"

namespace zem {

class CAudioParamFilterACompDef : public CAudioParamFilterDef
{
public:
	CAudioParamFilter* createFilter() const override { return zemNew<CAudioParamFilterAComp>(); }
};

} // namespace zem
