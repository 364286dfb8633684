#include "Audio/Converters/CAudioParamConverterReal.h"

#include "Core/CErrorChain.h"
#include "Core/CNumberRounding.h"

#include <cmath>

namespace zem {

ZEM_ERROR_SOURCE("Audio/Converters/CAudioParamConverterReal");

CErrorChain* CAudioParamConverterReal::init()
{
	if (CErrorChain* error = CObject::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	m_decimals = getAttrInt("decimals");
	if (m_decimals < 0 || m_decimals > 10)
		return ZEM_ERROR_OBJ(nullptr, getFullName(),
			"@zemstr_CAudioParamConverterReal_init_InvalidDecimals Invalid decimals %1 specified.",
			getAttrString("decimals"));
	return nullptr;
}

double CAudioParamConverterReal::textToValue(
	const CAudioParamInfo& info, std::int32_t element, const CString& text, bool* ok) const
{
	bool parsed = false;
	const double value = parseNumber(text, &parsed);
	setOk(ok, parsed);
	return parsed ? clampToRange(info, element, value) : minOf(info, element);
}

double CAudioParamConverterReal::parseTextValue(const CAudioParamInfo&, std::int32_t, const CString& text, bool* ok) const
{
	return parseNumber(text, ok);
}

CString CAudioParamConverterReal::valueToText(
	const CAudioParamInfo&, std::int32_t, const CAudioParamData*, std::int32_t style, double value) const
{
	if (style == kStyleShort)
		return roundToInt64(std::fabs(value) * 10.0) < 100 ? fixedText(value, 1) : fixedText(value, 0);
	return fixedText(value, m_decimals);
}

} // namespace zem
