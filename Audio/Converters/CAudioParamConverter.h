#pragma once

#include "Core/CObject.h"
#include "Core/CString.h"

#include <cstdint>

namespace zem {

class CAudioParamData;
class CAudioParamInfo;

// Turns one component's internal value into a normalised position, a display value and text,
// and back. Min and max come from the description, per component. Shared and immutable after
// init: every operation may run on any thread, the audio thread too; the numeric ones never
// allocate.
class CAudioParamConverter : public CObject
{
public:
	// Text styles of valueToText; any other number writes as normal.
	enum : std::int32_t
	{
		kStyleNormal = 0,
		kStyleShort = 1,
		kStyleAlternate = 2,
		kStylePrecise = 3,
	};

	[[nodiscard]] CErrorChain* initChilds() override;

	// The internal value clamped into the component's range; ok false when the text is no value
	// (callers then keep the current value).
	virtual double textToValue(const CAudioParamInfo& info, std::int32_t element, const CString& text, bool* ok) const = 0;
	// Not clamped; a text that is no value gives the kind's fallback.
	virtual double parseTextValue(const CAudioParamInfo& info, std::int32_t element, const CString& text, bool* ok) const = 0;
	virtual CString valueToText(const CAudioParamInfo& info, std::int32_t element, const CAudioParamData* data,
		std::int32_t style, double value) const = 0;
	// Within the range, the ends included, for any x: every kind clamps its mapping's result,
	// whose rounding can land a hair past an end (tan(atan(max)) need not be max), since what it
	// gives is stored, and a state's values are checked against their ranges when read back.
	virtual double normalizedToValue(const CAudioParamInfo& info, std::int32_t element, double x) const;
	virtual double valueToNormalized(const CAudioParamInfo& info, std::int32_t element, double value) const;
	virtual double normalizedToDisplay(const CAudioParamInfo& info, std::int32_t element, double x) const;
	virtual double displayToNormalized(const CAudioParamInfo& info, std::int32_t element, double display) const;

	// Whether the mapping takes logarithms of min and max, which must then be above 0.
	virtual bool needsPositiveRange() const { return false; }

	const CString& getLabel() const { return m_label; }
	bool isDiscrete() const { return m_isDiscrete; }

	static double minOf(const CAudioParamInfo& info, std::int32_t element);
	static double maxOf(const CAudioParamInfo& info, std::int32_t element);
	// Into the closed interval between min and max, whichever is larger (ranges may run down).
	static double clampToRange(const CAudioParamInfo& info, std::int32_t element, double value);
	// The framework's number parser on the unchanged text: either separator, no blanks.
	static double parseNumber(const CString& text, bool* ok);
	// value × 10^decimals rounded, written with that many decimals; an integer for 0 decimals.
	static CString fixedText(double value, std::int32_t decimals);
	// An already scaled value rounded and written with that many decimals ("0.05" for 5 and 2).
	static CString fixedOf(double scaled, std::int32_t decimals);
	static void setOk(bool* ok, bool value)
	{
		if (ok != nullptr)
			*ok = value;
	}

private:
	CString m_label;
	bool m_isDiscrete = false;
};

} // namespace zem
