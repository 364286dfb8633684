/*
 * Lets a process definition create the oversampling bypass filter through the base class, which
 * reads the parameter names it connects.
 */
#pragma once

#include "Audio/ParamFilters/CAudioParamFilterBypassOS.h"
#include "Audio/ParamFilters/CAudioParamFilterDef.h"
#include "Core/CZemMemAllocator.h"

namespace zem {

class CAudioParamFilterBypassOSDef : public CAudioParamFilterDef
{
public:
	CAudioParamFilter* createFilter() const override { return zemNew<CAudioParamFilterBypassOS>(); }
};

} // namespace zem
