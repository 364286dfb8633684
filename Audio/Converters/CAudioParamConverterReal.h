#pragma once

#include "Audio/Converters/CAudioParamConverter.h"

namespace zem {

// Plain numbers with a fixed count of decimals ("decimals", 0 to 10).
class CAudioParamConverterReal : public CAudioParamConverter
{
public:
	[[nodiscard]] CErrorChain* init() override;

	double textToValue(const CAudioParamInfo& info, std::int32_t element, const CString& text, bool* ok) const override;
	double parseTextValue(const CAudioParamInfo& info, std::int32_t element, const CString& text, bool* ok) const override;
	CString valueToText(const CAudioParamInfo& info, std::int32_t element, const CAudioParamData* data,
		std::int32_t style, double value) const override;

	std::int32_t getDecimals() const { return m_decimals; }

private:
	std::int32_t m_decimals = 0;
};

} // namespace zem
