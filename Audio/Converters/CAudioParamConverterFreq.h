#pragma once

#include "Audio/Converters/CAudioParamConverterLog.h"

namespace zem {

// Frequencies in hertz, written with three significant digits and "k" above 999.
class CAudioParamConverterFreq : public CAudioParamConverterLog
{
public:
	double textToValue(const CAudioParamInfo& info, std::int32_t element, const CString& text, bool* ok) const override;
	double parseTextValue(const CAudioParamInfo& info, std::int32_t element, const CString& text, bool* ok) const override;
	CString valueToText(const CAudioParamInfo& info, std::int32_t element, const CAudioParamData* data,
		std::int32_t style, double value) const override;

private:
	static double parseHertz(const CString& text, bool* ok);
};

} // namespace zem
