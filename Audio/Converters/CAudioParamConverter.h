#pragma once

#include "Core/CObject.h"

#include <cstdint>

namespace zem {

class CAudioParamData;
class CAudioParamInfo;

// Turns one component's internal value into a normalised position, a display value and text,
// and back. Shared and immutable after init: every operation may run on any thread.
class CAudioParamConverter : public CObject
{
public:
	// The internal value clamped into the component's range; ok false when the text is no value.
	virtual double textToValue(const CAudioParamInfo& info, std::int32_t element, const CString& text, bool* ok) const
	{
		return parseTextValue(info, element, text, ok);
	}
	virtual double parseTextValue(const CAudioParamInfo&, std::int32_t, const CString&, bool* ok) const
	{
		if (ok != nullptr)
			*ok = false;
		return 0.0;
	}
	virtual CString valueToText(const CAudioParamInfo&, std::int32_t, const CAudioParamData*, std::int32_t, double) const
	{
		return CString();
	}
};

} // namespace zem
