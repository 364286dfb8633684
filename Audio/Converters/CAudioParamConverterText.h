#pragma once

#include "Audio/Converters/CAudioParamConverter.h"

namespace zem {

// Elements that hold text items: the value is an item index, written as the item's text. Text
// entry stores the text itself as an item, so parsing has nothing to convert.
class CAudioParamConverterText : public CAudioParamConverter
{
public:
	double textToValue(const CAudioParamInfo& info, std::int32_t element, const CString& text, bool* ok) const override;
	double parseTextValue(const CAudioParamInfo& info, std::int32_t element, const CString& text, bool* ok) const override;
	CString valueToText(const CAudioParamInfo& info, std::int32_t element, const CAudioParamData* data,
		std::int32_t style, double value) const override;
};

} // namespace zem
