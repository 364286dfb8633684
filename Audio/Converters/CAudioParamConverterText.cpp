#include "Audio/Converters/CAudioParamConverterText.h"

#include "Audio/CAudioParamData.h"
#include "Core/CNumberRounding.h"

namespace zem {

double CAudioParamConverterText::textToValue(const CAudioParamInfo&, std::int32_t, const CString&, bool* ok) const
{
	setOk(ok, true);
	return 0.0;
}

double CAudioParamConverterText::parseTextValue(const CAudioParamInfo&, std::int32_t, const CString&, bool* ok) const
{
	setOk(ok, true);
	return 0.0;
}

CString CAudioParamConverterText::valueToText(
	const CAudioParamInfo&, std::int32_t, const CAudioParamData* data, std::int32_t, double value) const
{
	return data != nullptr ? data->getString(roundToInt32(value)) : CString();
}

} // namespace zem
