#include "Audio/Converters/CAudioParamConverterPercent.h"

#include "Audio/CAudioParamInfo.h"

namespace zem {

double CAudioParamConverterPercent::textToValue(
	const CAudioParamInfo& info, std::int32_t element, const CString& text, bool* ok) const
{
	double value = 0.0;
	if (info.findSwitchValueInRange(text, element, value, ok))
		return value;
	bool parsed = false;
	value = parseNumber(text, &parsed) * 0.01;
	setOk(ok, parsed);
	return parsed ? clampToRange(info, element, value) : minOf(info, element);
}

double CAudioParamConverterPercent::parseTextValue(
	const CAudioParamInfo& info, std::int32_t element, const CString& text, bool* ok) const
{
	double value = 0.0;
	if (info.findSwitchValueInRange(text, element, value, ok))
		return value;
	return parseNumber(text, ok) * 0.01;
}

CString CAudioParamConverterPercent::valueToText(
	const CAudioParamInfo& info, std::int32_t, const CAudioParamData*, std::int32_t style, double value) const
{
	CString name;
	if (info.findSwitchName(value, name))
		return name;
	return style == kStyleShort ? fixedOf(100.0 * value, 0) : fixedOf(1000.0 * value, 1);
}

double CAudioParamConverterPercent::normalizedToDisplay(const CAudioParamInfo& info, std::int32_t element, double x) const
{
	return 100.0 * normalizedToValue(info, element, x);
}

double CAudioParamConverterPercent::displayToNormalized(
	const CAudioParamInfo& info, std::int32_t element, double display) const
{
	return valueToNormalized(info, element, clampToRange(info, element, display * 0.01));
}

} // namespace zem
