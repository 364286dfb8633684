#include "Audio/Converters/CAudioParamConverterRatio.h"

#include "Core/CErrorChain.h"
#include "Core/CNumberRounding.h"
#include "Core/CStringList.h"

#include <cmath>

namespace zem {

ZEM_ERROR_SOURCE("Audio/Converters/CAudioParamConverterRatio");

CErrorChain* CAudioParamConverterRatio::init()
{
	if (CErrorChain* error = CObject::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	m_decimals = getAttrInt("decimals");
	if (m_decimals < 1 || m_decimals > 10)
		return ZEM_ERROR_OBJ(nullptr, getFullName(),
			"@zemstr_CAudioParamConverterRatio_init_InvalidDecimals Invalid decimals %1 specified.",
			getAttrString("decimals"));
	return nullptr;
}

// "r" means r:1; "a:b" gives b / a. Blanks around the parts are allowed.
double CAudioParamConverterRatio::parseSlope(const CString& text, bool* ok)
{
	CStringList parts;
	text.split(parts, U':', true, true);
	bool parsed = parts.count() == 1 || parts.count() == 2;
	const double first = parsed ? parseNumber(parts[0]->trimmed(), &parsed) : 0.0;
	double second = 1.0;
	if (parsed && parts.count() == 2)
		second = parseNumber(parts[1]->trimmed(), &parsed);
	parsed = parsed && first != 0.0;
	setOk(ok, parsed);
	if (!parsed)
		return 0.0;
	const double slope = second / first;
	if (std::fabs(slope - 1.0) < 0.001)
		return slope <= 1.0 ? 0.999 : 1.001;
	return slope;
}

double CAudioParamConverterRatio::textToValue(
	const CAudioParamInfo& info, std::int32_t element, const CString& text, bool* ok) const
{
	bool parsed = false;
	const double slope = parseSlope(text, &parsed);
	setOk(ok, parsed);
	return parsed ? clampToRange(info, element, slope) : minOf(info, element);
}

double CAudioParamConverterRatio::parseTextValue(const CAudioParamInfo&, std::int32_t, const CString& text, bool* ok) const
{
	bool parsed = false;
	const double slope = parseSlope(text, &parsed);
	setOk(ok, parsed);
	return parsed ? slope : 0.5;
}

CString CAudioParamConverterRatio::valueToText(
	const CAudioParamInfo& info, std::int32_t element, const CAudioParamData*, std::int32_t style, double v) const
{
	// A slope of 0 or below ("1:0" parses unclamped) has no ratio: show the nearest one in range.
	if (!(v > 0.0) || !std::isfinite(v))
		v = clampToRange(info, element, std::isnan(v) ? minOf(info, element) : v);
	const std::int32_t n = style == kStyleShort ? 1 : m_decimals;
	const double r = 1.0 / v;
	if (roundToInt64(1000.0 * r) < 1001)
	{
		CString text("1:");
		text.append(roundToInt64(10.0 * v) <= 99 ? fixedText(v, n) : fixedText(v, n - 1));
		return text;
	}
	CString text = roundToInt64(1000.0 * r) <= 9999 ? fixedText(r, n) : fixedText(r, n - 1);
	text.append(":1");
	return text;
}

double CAudioParamConverterRatio::normalizedToValue(const CAudioParamInfo& info, std::int32_t element, double x) const
{
	const double low = std::atan(minOf(info, element));
	return clampToRange(info, element, std::tan(low + x * (std::atan(maxOf(info, element)) - low)));
}

double CAudioParamConverterRatio::valueToNormalized(const CAudioParamInfo& info, std::int32_t element, double v) const
{
	const double low = std::atan(minOf(info, element));
	return (std::atan(v) - low) / (std::atan(maxOf(info, element)) - low);
}

} // namespace zem
