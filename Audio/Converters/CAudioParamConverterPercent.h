#pragma once

#include "Audio/Converters/CAudioParamConverter.h"

namespace zem {

// Fractions shown as percent; a named switch value is shown and accepted by its name.
class CAudioParamConverterPercent : public CAudioParamConverter
{
public:
	double textToValue(const CAudioParamInfo& info, std::int32_t element, const CString& text, bool* ok) const override;
	double parseTextValue(const CAudioParamInfo& info, std::int32_t element, const CString& text, bool* ok) const override;
	CString valueToText(const CAudioParamInfo& info, std::int32_t element, const CAudioParamData* data,
		std::int32_t style, double value) const override;
	double normalizedToDisplay(const CAudioParamInfo& info, std::int32_t element, double x) const override;
	double displayToNormalized(const CAudioParamInfo& info, std::int32_t element, double display) const override;
};

} // namespace zem
