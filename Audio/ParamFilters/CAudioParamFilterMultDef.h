/*
 * Lets a process definition create the product or quotient filter through the base class, leaving
 * the choice to its init.
 */
#pragma once

#include "Audio/ParamFilters/CAudioParamFilterMult.h"
#include "Audio/ParamFilters/CAudioParamFilterDef.h"
#include "Core/CZemMemAllocator.h"

namespace zem {

class CAudioParamFilterMultDef : public CAudioParamFilterDef
{
public:
	CAudioParamFilter* createFilter() const override { return zemNew<CAudioParamFilterMult>(); }
};

} // namespace zem
