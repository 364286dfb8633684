/*
 * Scans the solo source across its groups and writes one flag to group 0, whichever group changed.
 * Empty groups are skipped, and an unset format leaves the flag at 1.0.
 */
#include "Audio/ParamFilters/CAudioParamFilterBypassGroupSolo.h"

#include "Audio/CAudioParam.h"

namespace zem {

void CAudioParamFilterBypassGroupSolo::filterValues(
	const CAudioParamValueBlock& block, const CAudioParamApplyContext& context, CAudioParamLock** locks)
{
	const CAudioParamStorage& solo = m_srcParams[0]->currentValues;
	double value = 1.0;
	for (std::int32_t g = 0; solo.isFormatSet && g < solo.groupCount; ++g)
		if (solo.groupLengths[g] > 0 && solo.groupValues[g][0] >= 0.5)
			value = 0.0;
	writeSingle(0, value, block, context, locks);
}

} // namespace zem
