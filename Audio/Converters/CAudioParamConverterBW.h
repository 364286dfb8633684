/*
 * Replaces the text conversions and the linear mapping of the base class. The display conversions
 * are inherited and call the overridden pair, so they follow the square law too; the class adds no
 * state of its own.
 */
#pragma once

#include "Audio/Converters/CAudioParamConverter.h"

namespace zem {

// Bandwidths in octaves, on a square-law scale.
class CAudioParamConverterBW : public CAudioParamConverter
{
public:
	double textToValue(const CAudioParamInfo& info, std::int32_t element, const CString& text, bool* ok) const override;
	double parseTextValue(const CAudioParamInfo& info, std::int32_t element, const CString& text, bool* ok) const override;
	CString valueToText(const CAudioParamInfo& info, std::int32_t element, const CAudioParamData* data,
		std::int32_t style, double value) const override;
	double normalizedToValue(const CAudioParamInfo& info, std::int32_t element, double x) const override;
	double valueToNormalized(const CAudioParamInfo& info, std::int32_t element, double value) const override;
};

} // namespace zem
