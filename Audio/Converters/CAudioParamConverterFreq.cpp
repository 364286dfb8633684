#include "Audio/Converters/CAudioParamConverterFreq.h"

#include "Audio/CAudioParamInfo.h"
#include "Core/CNumberRounding.h"

namespace zem {

namespace {

CString withKilo(CString text)
{
	text.appendChar('k');
	return text;
}

} // namespace

// A number, or a number followed directly by 'k' or 'K' for thousands.
double CAudioParamConverterFreq::parseHertz(const CString& text, bool* ok)
{
	const std::int32_t length = text.length();
	const char32_t last = length > 0 ? text.charAt(length - 1) : 0;
	if (last == U'k' || last == U'K')
		return parseNumber(text.substring(0, length - 1), ok) * 1000.0;
	return parseNumber(text, ok);
}

double CAudioParamConverterFreq::textToValue(
	const CAudioParamInfo& info, std::int32_t element, const CString& text, bool* ok) const
{
	double value = 0.0;
	if (info.findSwitchValueInRange(text, element, value, ok))
		return value;
	bool parsed = false;
	value = parseHertz(text, &parsed);
	setOk(ok, parsed);
	return parsed ? clampToRange(info, element, value) : minOf(info, element);
}

double CAudioParamConverterFreq::parseTextValue(
	const CAudioParamInfo& info, std::int32_t element, const CString& text, bool* ok) const
{
	double value = 0.0;
	if (info.findSwitchValueInRange(text, element, value, ok))
		return value;
	return parseHertz(text, ok);
}

CString CAudioParamConverterFreq::valueToText(
	const CAudioParamInfo& info, std::int32_t, const CAudioParamData*, std::int32_t style, double x) const
{
	CString name;
	if (info.findSwitchName(x, name))
		return name;
	if (style == kStylePrecise)
		return fixedText(x, 2);
	const std::int64_t tenths = roundToInt64(10.0 * x);
	if (style == kStyleShort)
	{
		if (tenths <= 99)
			return fixedOf(10.0 * x, 1);
		if (tenths <= 9999)
			return fixedOf(x, 0);
		if (tenths <= 99999)
			return withKilo(fixedOf(x * 0.01, 1));
		return withKilo(fixedOf(x * 0.001, 0));
	}
	if (tenths <= 999)
		return fixedOf(10.0 * x, 1);
	if (roundToInt64(x) <= 999)
		return fixedOf(x, 0);
	if (roundToInt64(x * 0.1) <= 999)
		return withKilo(fixedOf(x * 0.1, 2));
	return withKilo(fixedOf(x * 0.01, 1));
}

} // namespace zem
