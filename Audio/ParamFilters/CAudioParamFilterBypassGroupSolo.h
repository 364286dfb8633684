#pragma once

#include "Audio/ParamFilters/CAudioParamFilter.h"

namespace zem {

// 1.0 unless some group is soloed (its element 0 at 0.5 or more).
class CAudioParamFilterBypassGroupSolo : public CAudioParamFilter
{
public:
	int getSrcParamCount() const override { return 1; }
	int getDstParamCount() const override { return 1; }
	void filterValues(const CAudioParamValueBlock& block, const CAudioParamApplyContext& context, CAudioParamLock** locks) override;
};

} // namespace zem
