/*
 * Supplies the linear mapping between a component's range and 0...1, plus the range and number
 * helpers for derived kinds. The display conversions go through the virtual normalizedToValue and
 * valueToNormalized, so a kind that overrides that pair changes them as well. initChilds reads the
 * label and the discrete flag from the attributes.
 */
#include "Audio/Converters/CAudioParamConverter.h"

#include "Audio/CAudioParamInfo.h"
#include "Core/CErrorChain.h"
#include "Core/CNumberRounding.h"

namespace zem {

ZEM_ERROR_SOURCE("Audio/CAudioParamConverter");

CErrorChain* CAudioParamConverter::initChilds()
{
	if (CErrorChain* error = CObject::initChilds())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	m_label = getAttrString("label");
	m_isDiscrete = getAttrBool("is-discrete");
	return nullptr;
}

double CAudioParamConverter::minOf(const CAudioParamInfo& info, std::int32_t element)
{
	// An element outside the list counts as 0.0 instead of being an error.
	return element >= 0 && element < info.minValues.count() ? info.minValues[element] : 0.0;
}

double CAudioParamConverter::maxOf(const CAudioParamInfo& info, std::int32_t element)
{
	return element >= 0 && element < info.maxValues.count() ? info.maxValues[element] : 0.0;
}

double CAudioParamConverter::clampToRange(const CAudioParamInfo& info, std::int32_t element, double value)
{
	const double min = minOf(info, element);
	const double max = maxOf(info, element);
	// A range running from 10 down to 2 gives low 2 and high 10, so 12 is clamped to 10.
	const double low = min <= max ? min : max;
	const double high = min <= max ? max : min;
	return value < low ? low : (value > high ? high : value);
}

double CAudioParamConverter::parseNumber(const CString& text, bool* ok)
{
	bool parsed = false;
	const double value = text.isWide() ? parseDoubleWide(text.wideChars(), &parsed) : parseDouble(text.c_str(), &parsed);
	setOk(ok, parsed);
	return parsed ? value : 0.0;
}

CString CAudioParamConverter::fixedText(double value, std::int32_t decimals)
{
	double scale = 1.0;
	// For 1.5 and 2 decimals the scale becomes 100, and fixedOf writes 150 as "1.50".
	for (std::int32_t i = 0; i < decimals; ++i)
		scale *= 10.0;
	return fixedOf(value * scale, decimals);
}

CString CAudioParamConverter::fixedOf(double scaled, std::int32_t decimals)
{
	const std::int64_t n = roundToInt64(scaled);
	return decimals <= 0 ? CString::fromInt64(n) : CString::fromFixed(n, decimals);
}

double CAudioParamConverter::normalizedToValue(const CAudioParamInfo& info, std::int32_t element, double x) const
{
	const double min = minOf(info, element);
	return clampToRange(info, element, min + x * (maxOf(info, element) - min));
}

double CAudioParamConverter::valueToNormalized(const CAudioParamInfo& info, std::int32_t element, double value) const
{
	const double min = minOf(info, element);
	// Also holds for ranges that run down: from 10 to 2, the value 4 gives -6 / -8 = 0.75. The
	// result is not clamped; displayToNormalized clamps its input first.
	return (value - min) / (maxOf(info, element) - min);
}

double CAudioParamConverter::normalizedToDisplay(const CAudioParamInfo& info, std::int32_t element, double x) const
{
	return normalizedToValue(info, element, x);
}

double CAudioParamConverter::displayToNormalized(const CAudioParamInfo& info, std::int32_t element, double display) const
{
	return valueToNormalized(info, element, clampToRange(info, element, display));
}

} // namespace zem
