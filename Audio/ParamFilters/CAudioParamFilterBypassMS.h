#pragma once

#include "Audio/ParamFilters/CAudioParamFilter.h"

namespace zem {

// 1.0 unless a mid/side pair number is used by two or more channels of the group.
class CAudioParamFilterBypassMS : public CAudioParamFilter
{
public:
	int getSrcParamCount() const override { return 1; }
	int getDstParamCount() const override { return 1; }
	void filterValues(const CAudioParamValueBlock& block, const CAudioParamApplyContext& context, CAudioParamLock** locks) override;
};

} // namespace zem
