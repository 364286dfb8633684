#include "UI/CUIParamConverter.h"

#include "Core/CErrorChain.h"
#include "Core/CNumberRounding.h"
#include "UI/CUIParam.h"

#include <algorithm>
#include <cstdint>

namespace zem {

ZEM_ERROR_SOURCE("UI/CUIParamConverter");

CErrorChain* CUIParamConverter::init()
{
	if (CErrorChain* error = CObject::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	isIgnoreNegative = getAttrBool("is-ignore-negative");
	isInteger = getAttrBool("is-integer");
	return nullptr;
}

CErrorChain* CUIParamConverter::onUIParamChange(CUIParam* uiParam, std::int32_t first, std::int32_t count)
{
	CObject* target = nullptr;
	if (CErrorChain* error = findObjectByAttr(CString("target"), target, true))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// A full update reads the UI parameter's own element.
	const double value = uiParam->getValue(count == 0 ? 0 : first)[0];
	const CString attr = getAttrString("attr");
	if (isInteger)
	{
		// Summed wide and saturated: a value at the end of the range plus an increment stays in it.
		const std::int64_t sum = std::int64_t{roundToInt32(value)} + getAttrInt("incr");
		if (isIgnoreNegative && sum < 0)
			return nullptr;
		const auto n = static_cast<std::int32_t>(std::clamp<std::int64_t>(sum, INT32_MIN, INT32_MAX));
		return ZEM_PASS_UP_OBJ(target->setAttrInt(attr, n, true), getFullName());
	}
	return ZEM_PASS_UP_OBJ(target->setAttrDouble(attr, value + getAttrDouble("incr"), true), getFullName());
}

} // namespace zem
