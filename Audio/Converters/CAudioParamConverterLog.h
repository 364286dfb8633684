#pragma once

#include "Audio/Converters/CAudioParamConverter.h"

namespace zem {

// Logarithmic mapping between min and max, bent by "scale-power"; a "scale-threshold" c in
// (0, 1] puts the internal value 1 at the normalised position c (gains around unity).
class CAudioParamConverterLog : public CAudioParamConverter
{
public:
	[[nodiscard]] CErrorChain* init() override;

	double normalizedToValue(const CAudioParamInfo& info, std::int32_t element, double x) const override;
	double valueToNormalized(const CAudioParamInfo& info, std::int32_t element, double value) const override;
	bool needsPositiveRange() const override { return true; }

	double getScalePower() const { return m_scalePower; }
	double getScaleThreshold() const { return m_scaleThreshold; }

private:
	// normalizedToValue before its clamp.
	double mappedValue(const CAudioParamInfo& info, std::int32_t element, double x) const;
	bool powerIsOne() const;
	double shaped(double y) const;
	double unshaped(double t) const;

	double m_scalePower = 1.0;
	double m_scaleThreshold = -1.0;
};

} // namespace zem
