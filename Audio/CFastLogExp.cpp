/*
 * Picks the processor's vector support at load time and runs logarithm and exponential over whole
 * arrays. Where the AVX2 forms are compiled in, blocks go through them four lanes at a time
 * without checking the processor, so callers ask isAvailable() first; other builds use scalar
 * loops.
 */
#include "Audio/CFastLogExp.h"

#include <algorithm>
#include <cmath>

namespace zem {

namespace {

#if ZEM_FAST_LOG_EXP
bool detect()
{
	// Must precede the feature queries, since this runs during static initialisation.
	__builtin_cpu_init();
	return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
}

bool detectAvx512()
{
	__builtin_cpu_init();
	return detect() && __builtin_cpu_supports("avx512f") && __builtin_cpu_supports("avx512vl")
		&& __builtin_cpu_supports("avx512dq") && __builtin_cpu_supports("avx512bw");
}

// Checked once while the module loads, never on the audio thread.
const bool hasAvx2Fma = detect();
// Both flags read false until this file's initialisers have run.
const bool hasAvx512Lanes = detectAvx512();

// Four lanes at a time; a short end runs on a padded copy.
template <bool IsLog>
ZEM_TARGET_AVX2_FMA __m256d lanes(__m256d v)
{
	return IsLog ? CFastLogExp::log4(v) : CFastLogExp::exp4(v);
}

template <bool IsLog>
ZEM_TARGET_AVX2_FMA void runBlock(const double* in, double* out, std::int32_t count)
{
	// The pad must lie inside the fast formula's range: a 0 lane in log would send the whole
	// vector to the standard function.
	const double pad = IsLog ? 1.0 : 0.0;
	std::int32_t i = 0;
	for (; i + 4 <= count; i += 4)
		_mm256_storeu_pd(out + i, lanes<IsLog>(_mm256_loadu_pd(in + i)));
	if (i == count)
		return;
	// With count 6, the last vector is in[4], in[5], pad, pad.
	alignas(32) double rest[4] = {pad, pad, pad, pad};
	std::copy(in + i, in + count, rest);
	_mm256_store_pd(rest, lanes<IsLog>(_mm256_load_pd(rest)));
	// Copies back only the real samples, so nothing past out[count - 1] is written.
	std::copy(rest, rest + (count - i), out + i);
}
#endif

} // namespace

bool CFastLogExp::isAvailable()
{
#if ZEM_FAST_LOG_EXP
	return hasAvx2Fma;
#else
	// The block functions still work in this build, through the scalar loops below.
	return false;
#endif
}

bool CFastLogExp::hasAvx512()
{
#if ZEM_FAST_LOG_EXP
	return hasAvx512Lanes;
#else
	return false;
#endif
}

#if ZEM_FAST_LOG_EXP
namespace {

// One lane outside the formula's range brings all four here.
ZEM_TARGET_AVX2_FMA __m256d eachLane(__m256d v, double (*function)(double))
{
	alignas(32) double lanes[4];
	_mm256_store_pd(lanes, v);
	for (double& lane : lanes)
		lane = function(lane);
	return _mm256_load_pd(lanes);
}

} // namespace

__m256d CFastLogExp::logStandard(__m256d x)
{
	return eachLane(x, [](double v) { return std::log(v); });
}

__m256d CFastLogExp::expStandard(__m256d y)
{
	return eachLane(y, [](double v) { return std::exp(v); });
}

void CFastLogExp::logBlock(const double* in, double* out, std::int32_t count)
{
	runBlock<true>(in, out, count);
}

void CFastLogExp::expBlock(const double* in, double* out, std::int32_t count)
{
	runBlock<false>(in, out, count);
}
#else
void CFastLogExp::logBlock(const double* in, double* out, std::int32_t count)
{
	for (std::int32_t i = 0; i < count; ++i)
		out[i] = std::log(in[i]);
}

void CFastLogExp::expBlock(const double* in, double* out, std::int32_t count)
{
	for (std::int32_t i = 0; i < count; ++i)
		out[i] = std::exp(in[i]);
}
#endif

} // namespace zem
