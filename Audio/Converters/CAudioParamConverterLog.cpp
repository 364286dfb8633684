#include "Audio/Converters/CAudioParamConverterLog.h"

#include "Core/CErrorChain.h"

#include <cmath>

namespace zem {

ZEM_ERROR_SOURCE("Audio/CAudioParamConverter");

namespace {

// A number attribute, or the fallback when it is absent or no number.
double numberAttr(const CString& text, double fallback)
{
	bool ok = false;
	const double value = CAudioParamConverter::parseNumber(text, &ok);
	return ok ? value : fallback;
}

double clampUnit(double t)
{
	return t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
}

} // namespace

CErrorChain* CAudioParamConverterLog::init()
{
	if (CErrorChain* error = CObject::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	const CString& power = getAttrString("scale-power");
	m_scalePower = numberAttr(power, 1.0);
	if (!(m_scalePower > 0.0))
		return ZEM_ERROR_OBJ(nullptr, getFullName(),
			"@zemstr_CAudioParamConverterLog_init_InvalidScalePower Invalid 'scale-power' attribute value %1 specified.",
			power);
	const CString& threshold = getAttrString("scale-threshold");
	m_scaleThreshold = numberAttr(threshold, -1.0);
	if (m_scaleThreshold > 1.0)
		return ZEM_ERROR_OBJ(nullptr, getFullName(),
			"@zemstr_CAudioParamConverterLog_init_InvalidScaleThreshold Invalid 'scale-threshold' attribute value %1 "
			"specified.",
			threshold);
	return nullptr;
}

bool CAudioParamConverterLog::powerIsOne() const
{
	return std::fabs(m_scalePower - 1.0) <= (std::fabs(m_scalePower) + 1.0) * 2.2204461e-16;
}

// Positions are clamped into 0..1 before the power, so a value a hair outside the range never
// gives NaN.
double CAudioParamConverterLog::shaped(double y) const
{
	return powerIsOne() ? y : std::pow(clampUnit(y), 1.0 / m_scalePower);
}

double CAudioParamConverterLog::unshaped(double t) const
{
	return powerIsOne() ? t : std::pow(clampUnit(t), m_scalePower);
}

double CAudioParamConverterLog::normalizedToValue(const CAudioParamInfo& info, std::int32_t element, double x) const
{
	return clampToRange(info, element, mappedValue(info, element, x));
}

double CAudioParamConverterLog::mappedValue(const CAudioParamInfo& info, std::int32_t element, double x) const
{
	const double min = minOf(info, element);
	const double max = maxOf(info, element);
	const double c = m_scaleThreshold;
	if (c <= 0.0)
		return std::exp(std::log(max / min) * shaped(x) + std::log(min));
	if (x >= c)
	{
		// At a threshold of 1 the upper part is empty: its only point is the cut, value 1.
		if (c >= 1.0)
			return 1.0;
		return std::pow(max, (x - c) / (1.0 - c));
	}
	return min * std::pow(1.0 / min, shaped(x / c));
}

double CAudioParamConverterLog::valueToNormalized(const CAudioParamInfo& info, std::int32_t element, double value) const
{
	const double min = minOf(info, element);
	const double max = maxOf(info, element);
	const double c = m_scaleThreshold;
	if (c <= 0.0)
		return unshaped(std::log(value / min) / std::log(max / min));
	if (value >= 1.0)
		return (1.0 - c) * std::log(value) / std::log(max) + c;
	return c * unshaped(std::log(value / min) / std::log(1.0 / min));
}

} // namespace zem
