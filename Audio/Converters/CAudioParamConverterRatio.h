#pragma once

#include "Audio/Converters/CAudioParamConverter.h"

namespace zem {

// Compression ratios stored as slopes 1/ratio: "4:1" is 0.25, "1:2" (expansion) is 2. The value
// 1 itself never occurs: it becomes 0.999 or 1.001.
class CAudioParamConverterRatio : public CAudioParamConverter
{
public:
	[[nodiscard]] CErrorChain* init() override;

	double textToValue(const CAudioParamInfo& info, std::int32_t element, const CString& text, bool* ok) const override;
	double parseTextValue(const CAudioParamInfo& info, std::int32_t element, const CString& text, bool* ok) const override;
	CString valueToText(const CAudioParamInfo& info, std::int32_t element, const CAudioParamData* data,
		std::int32_t style, double value) const override;
	double normalizedToValue(const CAudioParamInfo& info, std::int32_t element, double x) const override;
	double valueToNormalized(const CAudioParamInfo& info, std::int32_t element, double value) const override;

	static double parseSlope(const CString& text, bool* ok);

private:
	std::int32_t m_decimals = 0;
};

} // namespace zem
