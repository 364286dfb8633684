/*
 * Reduces two choices, read from group 0, to one bypass flag.
 */
#include "Audio/ParamFilters/CAudioParamFilterBypassOS.h"

#include "Audio/CAudioParam.h"
#include "Core/CNumberRounding.h"

namespace zem {

namespace {

// Group 0 element 0, or default element 0 when group 0 holds nothing.
std::int32_t firstValue(const CAudioParam& param, double fallback)
{
	return roundToInt32(CAudioParamFilter::readValue(param, 0, 0, fallback));
}

} // namespace

void CAudioParamFilterBypassOS::filterValues(
	const CAudioParamValueBlock& block, const CAudioParamApplyContext& context, CAudioParamLock** locks)
{
	// Both sources are read from group 0 only, so a change confined to a later group cannot alter
	// the result and writes nothing.
	if (block.group > 0 && block.group != ALL_GROUPS)
		return;
	const std::int32_t oversampling = firstValue(*m_srcParams[0], 1.0);
	const std::int32_t hostMode = firstValue(*m_srcParams[1], 0.0);
	// Oversampling 1 bypasses with host mode 2 but not with -1; oversampling 0 bypasses only with
	// host mode 0.
	const bool bypass = (hostMode >= 0 && oversampling == 1) || (hostMode == 0 && oversampling == 0);
	writeSingle(block.group, bypass ? 1.0 : 0.0, block, context, locks);
}

} // namespace zem
