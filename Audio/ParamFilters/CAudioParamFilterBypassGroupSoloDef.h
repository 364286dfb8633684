/*
 * Lets a process definition create the group solo filter through the base class; the names come
 * from the base's attributes.
 */
#pragma once

#include "Audio/ParamFilters/CAudioParamFilterBypassGroupSolo.h"
#include "Audio/ParamFilters/CAudioParamFilterDef.h"
#include "Core/CZemMemAllocator.h"

namespace zem {

class CAudioParamFilterBypassGroupSoloDef : public CAudioParamFilterDef
{
public:
	CAudioParamFilter* createFilter() const override { return zemNew<CAudioParamFilterBypassGroupSolo>(); }
};

} // namespace zem
