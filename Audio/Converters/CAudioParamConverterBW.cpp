/*
 * Reads and writes plain numbers and maps positions by a square law, with normalizedToValue
 * squaring x and valueToNormalized taking the root.
 */
#include "Audio/Converters/CAudioParamConverterBW.h"

#include <cmath>

namespace zem {

double CAudioParamConverterBW::textToValue(
	const CAudioParamInfo& info, std::int32_t element, const CString& text, bool* ok) const
{
	bool parsed = false;
	const double value = parseNumber(text, &parsed);
	setOk(ok, parsed);
	return parsed ? clampToRange(info, element, value) : minOf(info, element);
}

double CAudioParamConverterBW::parseTextValue(const CAudioParamInfo&, std::int32_t, const CString& text, bool* ok) const
{
	bool parsed = false;
	const double value = parseNumber(text, &parsed);
	setOk(ok, parsed);
	// The fallback is a fixed number here, while textToValue falls back to the component's
	// minimum.
	return parsed ? value : 0.001;
}

CString CAudioParamConverterBW::valueToText(
	const CAudioParamInfo&, std::int32_t, const CAudioParamData*, std::int32_t style, double value) const
{
	return style == kStylePrecise ? fixedText(value, 3) : fixedText(value, 2);
}

double CAudioParamConverterBW::normalizedToValue(const CAudioParamInfo& info, std::int32_t element, double x) const
{
	const double min = minOf(info, element);
	// In a range of 0 to 4, x = 0.5 gives 4 * 0.25 = 1, so half the travel covers the lowest
	// quarter.
	return clampToRange(info, element, min + (maxOf(info, element) - min) * x * x);
}

double CAudioParamConverterBW::valueToNormalized(const CAudioParamInfo& info, std::int32_t element, double value) const
{
	const double min = minOf(info, element);
	// fabs keeps the root's argument from going negative when value lies below min.
	return std::sqrt(std::fabs((value - min) / (maxOf(info, element) - min)));
}

} // namespace zem
