#include "Audio/Converters/CAudioParamConverterTime.h"

#include "Core/CErrorChain.h"
#include "Core/CNumberRounding.h"

#include <cmath>

namespace zem {

ZEM_ERROR_SOURCE("Audio/Converters/CAudioParamConverterTime");

CErrorChain* CAudioParamConverterTime::init()
{
	if (CErrorChain* error = CObject::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	m_isLog = getAttrBool("is-log");
	m_scale = getAttrDouble("scale");
	m_isExact = getAttrBool("is-exact");
	m_precision = getAttrBool("is-precise") ? 1 : 0;
	if (!(m_scale > 0.0))
		return ZEM_ERROR_OBJ(nullptr, getFullName(),
			"@zemstr_CAudioParamConverterTime_init_InvalidScale Invalid scale %1 specified.", fixedText(m_scale, 4));
	return nullptr;
}

double CAudioParamConverterTime::textToValue(
	const CAudioParamInfo& info, std::int32_t element, const CString& text, bool* ok) const
{
	bool parsed = false;
	const double value = parseNumber(text, &parsed) * m_scale;
	setOk(ok, parsed);
	return parsed ? clampToRange(info, element, value) : minOf(info, element);
}

double CAudioParamConverterTime::parseTextValue(const CAudioParamInfo&, std::int32_t, const CString& text, bool* ok) const
{
	return parseNumber(text, ok) * m_scale;
}

CString CAudioParamConverterTime::valueToText(
	const CAudioParamInfo&, std::int32_t, const CAudioParamData*, std::int32_t style, double value) const
{
	if (style == kStyleShort)
		return shortText(value);
	const double units = value / m_scale;
	const std::int64_t m = roundToInt64(std::fabs(units));
	if (m_isExact || m <= 9)
		return fixedText(units, 2 + m_precision);
	if (m <= 99)
		return fixedText(units, 1 + m_precision);
	return fixedText(units, m_precision);
}

// Narrow readouts: at most three digits, thousands of units marked with '*'.
CString CAudioParamConverterTime::shortText(double value) const
{
	const double units = value / m_scale;
	const std::int64_t m = roundToInt64(std::fabs(units));
	if (roundToInt64(std::fabs(units) * 10.0) == 0)
		return fixedText(units, 0);
	if (m <= 9)
		return fixedText(units, 1);
	if (m <= 999)
		return fixedText(units, 0);
	const double thousands = value * 0.001 / m_scale;
	CString text = fixedText(thousands, m < 10000 ? 1 : 0);
	text.appendChar('*');
	return text;
}

double CAudioParamConverterTime::normalizedToValue(const CAudioParamInfo& info, std::int32_t element, double x) const
{
	const double min = minOf(info, element);
	const double max = maxOf(info, element);
	double value = min + (max - min) * x * x;
	if (m_isLog)
		value = min * std::pow(max / min, x);
	else if (m_isExact)
		value = min + (max - min) * x;
	return clampToRange(info, element, value);
}

double CAudioParamConverterTime::valueToNormalized(const CAudioParamInfo& info, std::int32_t element, double value) const
{
	const double min = minOf(info, element);
	const double max = maxOf(info, element);
	if (m_isLog)
		return std::log(value / min) / std::log(max / min);
	const double t = (value - min) / (max - min);
	return m_isExact ? t : std::sqrt(std::fabs(t));
}

double CAudioParamConverterTime::normalizedToDisplay(const CAudioParamInfo& info, std::int32_t element, double x) const
{
	return normalizedToValue(info, element, x) / m_scale;
}

double CAudioParamConverterTime::displayToNormalized(
	const CAudioParamInfo& info, std::int32_t element, double display) const
{
	return valueToNormalized(info, element, clampToRange(info, element, display * m_scale));
}

} // namespace zem
