#include "Audio/Converters/CAudioParamConverterRound.h"

#include "Core/CNumberRounding.h"

namespace zem {

double CAudioParamConverterRound::normalizedToValue(const CAudioParamInfo& info, std::int32_t element, double x) const
{
	return roundHalfAway(CAudioParamConverter::normalizedToValue(info, element, x));
}

} // namespace zem
