#pragma once

#include "Audio/Converters/CAudioParamConverterLog.h"

namespace zem {

// Gains: linear factors inside, decibels in text and display (dB = K × ln(factor)).
class CAudioParamConverterGain : public CAudioParamConverterLog
{
public:
	static constexpr double kDecibelsPerNeper = 8.685889638065037;

	[[nodiscard]] CErrorChain* init() override;

	double textToValue(const CAudioParamInfo& info, std::int32_t element, const CString& text, bool* ok) const override;
	double parseTextValue(const CAudioParamInfo& info, std::int32_t element, const CString& text, bool* ok) const override;
	CString valueToText(const CAudioParamInfo& info, std::int32_t element, const CAudioParamData* data,
		std::int32_t style, double value) const override;
	double normalizedToDisplay(const CAudioParamInfo& info, std::int32_t element, double x) const override;
	double displayToNormalized(const CAudioParamInfo& info, std::int32_t element, double display) const override;

	std::int32_t getDecimals() const { return m_decimals; }

private:
	std::int32_t m_decimals = 0;
};

} // namespace zem
