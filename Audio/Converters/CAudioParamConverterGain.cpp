#include "Audio/Converters/CAudioParamConverterGain.h"

#include "Core/CErrorChain.h"
#include "Core/CNumberRounding.h"

#include <cmath>

namespace zem {

ZEM_ERROR_SOURCE("Audio/Converters/CAudioParamConverterGain");

CErrorChain* CAudioParamConverterGain::init()
{
	if (CErrorChain* error = CAudioParamConverterLog::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	m_decimals = getAttrInt("decimals");
	if (m_decimals < 0 || m_decimals > 10)
		return ZEM_ERROR_OBJ(nullptr, getFullName(),
			"@zemstr_CAudioParamConverterGain_init_InvalidDecimals Invalid 'decimals' attribute value %1 specified.",
			getAttrString("decimals"));
	return nullptr;
}

double CAudioParamConverterGain::textToValue(
	const CAudioParamInfo& info, std::int32_t element, const CString& text, bool* ok) const
{
	bool parsed = false;
	const double decibels = parseNumber(text, &parsed);
	setOk(ok, parsed);
	return parsed ? clampToRange(info, element, std::exp(decibels / kDecibelsPerNeper)) : minOf(info, element);
}

double CAudioParamConverterGain::parseTextValue(const CAudioParamInfo&, std::int32_t, const CString& text, bool* ok) const
{
	return std::exp(parseNumber(text, ok) / kDecibelsPerNeper);
}

CString CAudioParamConverterGain::valueToText(
	const CAudioParamInfo&, std::int32_t, const CAudioParamData*, std::int32_t style, double value) const
{
	const double decibels = kDecibelsPerNeper * std::log(value);
	if (style == kStyleShort)
	{
		const double magnitude = std::fabs(decibels);
		const bool oneDecimal = roundToInt64(magnitude * 10.0) < 100 && roundToInt64(magnitude * 100.0) > 0;
		return fixedText(decibels, oneDecimal ? 1 : 0);
	}
	if (style == kStylePrecise)
		return fixedText(decibels, 2);
	return fixedText(decibels, m_decimals);
}

double CAudioParamConverterGain::normalizedToDisplay(const CAudioParamInfo& info, std::int32_t element, double x) const
{
	return kDecibelsPerNeper * std::log(normalizedToValue(info, element, x));
}

double CAudioParamConverterGain::displayToNormalized(
	const CAudioParamInfo& info, std::int32_t element, double display) const
{
	return valueToNormalized(info, element, clampToRange(info, element, std::exp(display / kDecibelsPerNeper)));
}

} // namespace zem
