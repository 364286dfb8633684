/*
 * Lets a process definition create the mid/side check through the base class, which supplies the
 * source and destination names.
 */
#pragma once

#include "Audio/ParamFilters/CAudioParamFilterBypassMS.h"
#include "Audio/ParamFilters/CAudioParamFilterDef.h"
#include "Core/CZemMemAllocator.h"

namespace zem {

class CAudioParamFilterBypassMSDef : public CAudioParamFilterDef
{
public:
	CAudioParamFilter* createFilter() const override { return zemNew<CAudioParamFilterBypassMS>(); }
};

} // namespace zem
