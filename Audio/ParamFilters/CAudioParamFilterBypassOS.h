#pragma once

#include "Audio/ParamFilters/CAudioParamFilter.h"

namespace zem {

// 1.0 when the oversampling choice and the host mode agree on no oversampling of our own.
class CAudioParamFilterBypassOS : public CAudioParamFilter
{
public:
	int getSrcParamCount() const override { return 2; }
	int getDstParamCount() const override { return 1; }
	void filterValues(const CAudioParamValueBlock& block, const CAudioParamApplyContext& context, CAudioParamLock** locks) override;
};

} // namespace zem
