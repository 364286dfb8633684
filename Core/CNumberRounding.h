#pragma once

#include <cmath>
#include <cstdint>

namespace zem {

// Whole numbers taken from doubles (item indices, steps, modes) round half away from zero:
// -floor(0.5 - v) below 0, floor(v + 0.5) otherwise. Never rint, which rounds halves to even.
inline double roundHalfAway(double value)
{
	return value < 0.0 ? -std::floor(0.5 - value) : std::floor(value + 0.5);
}

// The rounded value as int32: NaN gives 0 and values outside int32 saturate, so a damaged
// preset can never reach an undefined conversion.
inline std::int32_t roundToInt32(double value)
{
	if (std::isnan(value))
		return 0;
	const double rounded = roundHalfAway(value);
	if (rounded >= 2147483647.0)
		return INT32_MAX;
	if (rounded <= -2147483648.0)
		return INT32_MIN;
	return static_cast<std::int32_t>(rounded);
}

// As roundToInt32 over int64: NaN gives 0, values beyond int64 saturate.
inline std::int64_t roundToInt64(double value)
{
	if (std::isnan(value))
		return 0;
	const double rounded = roundHalfAway(value);
	if (rounded >= 9223372036854775807.0)
		return INT64_MAX;
	if (rounded <= -9223372036854775808.0)
		return INT64_MIN;
	return static_cast<std::int64_t>(rounded);
}

} // namespace zem
