#pragma once

#include "Audio/Converters/CAudioParamConverter.h"

namespace zem {

// Times in seconds, shown in units of "scale" seconds (milliseconds for 0.001); square-law
// positions unless "is-exact" (linear) or "is-log".
class CAudioParamConverterTime : public CAudioParamConverter
{
public:
	[[nodiscard]] CErrorChain* init() override;

	double textToValue(const CAudioParamInfo& info, std::int32_t element, const CString& text, bool* ok) const override;
	double parseTextValue(const CAudioParamInfo& info, std::int32_t element, const CString& text, bool* ok) const override;
	CString valueToText(const CAudioParamInfo& info, std::int32_t element, const CAudioParamData* data,
		std::int32_t style, double value) const override;
	double normalizedToValue(const CAudioParamInfo& info, std::int32_t element, double x) const override;
	double valueToNormalized(const CAudioParamInfo& info, std::int32_t element, double value) const override;
	double normalizedToDisplay(const CAudioParamInfo& info, std::int32_t element, double x) const override;
	double displayToNormalized(const CAudioParamInfo& info, std::int32_t element, double display) const override;
	bool needsPositiveRange() const override { return m_isLog; }

private:
	CString shortText(double value) const;

	bool m_isLog = false;
	double m_scale = 0.0;
	bool m_isExact = false;
	std::int32_t m_precision = 0;
};

} // namespace zem
