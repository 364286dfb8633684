#pragma once

#include "Audio/Converters/CAudioParamConverter.h"

namespace zem {

// Whole steps from min to max: positions map to rounded values.
class CAudioParamConverterRound : public CAudioParamConverter
{
public:
	double normalizedToValue(const CAudioParamInfo& info, std::int32_t element, double x) const override;
};

} // namespace zem
