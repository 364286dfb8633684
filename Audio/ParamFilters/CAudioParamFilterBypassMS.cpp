/*
 * Looks for a repeated pair number among the elements of the changed group and writes the
 * resulting flag back to that group.
 */
#include "Audio/ParamFilters/CAudioParamFilterBypassMS.h"

#include "Audio/CAudioParam.h"
#include "Core/CNumberRounding.h"

namespace zem {

void CAudioParamFilterBypassMS::filterValues(
	const CAudioParamValueBlock& block, const CAudioParamApplyContext& context, CAudioParamLock** locks)
{
	// A change of all groups is judged by group 0 alone, but the result is written to all groups.
	const std::int32_t readGroup = block.group == ALL_GROUPS ? 0 : block.group;
	const CAudioParam& pairs = *m_srcParams[0];
	const std::int32_t count = pairs.currentValues.isFormatSet ? pairs.currentValues.getGroupLength(readGroup) : 0;
	double value = 1.0;
	for (std::int32_t i = 0; i < count && value != 0.0; ++i)
	{
		// Numbers of 0 or less never count as a pair: 1, 2, 1 gives 0.0, while 0, 0, 3 gives 1.0.
		const std::int32_t p = roundToInt32(readValue(pairs, readGroup, i, 0.0));
		for (std::int32_t j = i + 1; p > 0 && j < count; ++j)
			if (roundToInt32(readValue(pairs, readGroup, j, 0.0)) == p)
				value = 0.0;
	}
	writeSingle(block.group, value, block, context, locks);
}

} // namespace zem
