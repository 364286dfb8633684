/*
 * Wraps a pair of FFTW real transforms of size 2^order with their own aligned arrays, and keeps
 * idle plans in lock-free stacks by order. acquire pops a plan or builds one, and release returns
 * it for reuse. Spectra come in two layouts: forward, inverse and the multiply functions taking n
 * use a packed one of N doubles, while forwardSamples, inverseInto and the Bins functions use
 * FFTW's own N + 2 doubles. The transforms work in the plan's arrays even though they are const,
 * so a plan serves one user at a time. Nothing here divides by N, so forward followed by inverse
 * scales the data by N.
 */
#include "Audio/MIRVO/CMIRVOFFTPlan.h"

#include "Audio/CFFTKit.h"
#include "Audio/CFastLogExp.h"
#include "Core/CLockFreeStack.h"

#include <atomic>
#include <cstring>
#include <fftw3.h>

namespace zem {

// The free plans by order; destroyed with the library's static objects.
class CMIRVOFFTPlanPool
{
public:
	~CMIRVOFFTPlanPool()
	{
		for (CLockFreeStack& stack : stacks)
			while (void* plan = stack.pop())
				delete static_cast<CMIRVOFFTPlan*>(plan);
	}
	static CMIRVOFFTPlan* make(std::int32_t order) { return new CMIRVOFFTPlan(order); }

	CLockFreeStack stacks[CMIRVOFFTPlan::kMaxOrder + 1];
	// Tracked beside the stacks, so a reading taken while other threads acquire or release is only
	// a snapshot.
	std::atomic<std::int32_t> counts[CMIRVOFFTPlan::kMaxOrder + 1] = {};
};

namespace {

CMIRVOFFTPlanPool& pool()
{
	static CMIRVOFFTPlanPool instance;
	return instance;
}

// Guards the indexing of the pool's arrays; the lower bound of 1 also keeps n − 2 in the packed
// copies from going negative.
bool validOrder(std::int32_t order)
{
	return order >= 1 && order <= CMIRVOFFTPlan::kMaxOrder;
}

// FFTW runs a plan on other arrays only where they share the planned arrays' alignment.
bool isAlignedAsPlanned(const void* planned, const void* given)
{
	return fftw_alignment_of(static_cast<double*>(const_cast<void*>(planned)))
		== fftw_alignment_of(static_cast<double*>(const_cast<void*>(given)));
}

#if ZEM_FAST_LOG_EXP
// Two bins per vector: (ar br − ai bi, ar bi + ai br), each product rounded, then the sum or
// difference: the scalar loop's operations in its order. No fused multiply-adds in this target,
// so the compiler cannot contract them and change the rounding.
#define ZEM_TARGET_AVX2_ONLY __attribute__((target("avx2")))

// For a = 1 + 2i and b = 3 + 4i, re × vb is (3, 4) and im × swapped is (8, 6); addsub subtracts in
// the even lane and adds in the odd one, giving (−5, 10).
ZEM_TARGET_AVX2_ONLY inline __m256d twoProducts(const double* a, const double* b)
{
	const __m256d va = _mm256_loadu_pd(a);
	const __m256d vb = _mm256_loadu_pd(b);
	const __m256d re = _mm256_movedup_pd(va);
	const __m256d im = _mm256_permute_pd(va, 0b1111);
	const __m256d swapped = _mm256_permute_pd(vb, 0b0101);
	return _mm256_addsub_pd(_mm256_mul_pd(re, vb), _mm256_mul_pd(im, swapped));
}

template <bool Accumulate>
ZEM_TARGET_AVX2_ONLY void multiplyBinsAvx(const double* a, const double* b, double* out, std::int32_t binCount)
{
	const std::int32_t values = 2 * binCount;
	std::int32_t i = 0;
	for (; i + 4 <= values; i += 4)
	{
		const __m256d product = twoProducts(a + i, b + i);
		_mm256_storeu_pd(out + i, Accumulate ? _mm256_add_pd(_mm256_loadu_pd(out + i), product) : product);
	}
	// An odd binCount leaves one bin over: 17 bins are 34 values, eight vectors and a last pair.
	for (; i < values; i += 2)
	{
		const double re = a[i] * b[i] - a[i + 1] * b[i + 1];
		const double im = a[i] * b[i + 1] + a[i + 1] * b[i];
		out[i] = Accumulate ? out[i] + re : re;
		out[i + 1] = Accumulate ? out[i + 1] + im : im;
	}
}
#undef ZEM_TARGET_AVX2_ONLY
#endif

template <bool Accumulate>
void multiplyBinsScalar(const double* a, const double* b, double* out, std::int32_t binCount)
{
	for (std::int32_t i = 0; i < 2 * binCount; i += 2)
	{
		// Both parts are computed before either is stored, so out may be the same array as a or b.
		const double re = a[i] * b[i] - a[i + 1] * b[i + 1];
		const double im = a[i] * b[i + 1] + a[i + 1] * b[i];
		out[i] = Accumulate ? out[i] + re : re;
		out[i + 1] = Accumulate ? out[i + 1] + im : im;
	}
}

// Picks the vector version at run time where the processor has it; both versions round alike, so
// the choice does not change the result.
template <bool Accumulate>
void multiplyBinsOf(const double* a, const double* b, double* out, std::int32_t binCount)
{
#if ZEM_FAST_LOG_EXP
	if (CFastLogExp::isAvailable())
	{
		multiplyBinsAvx<Accumulate>(a, b, out, binCount);
		return;
	}
#endif
	multiplyBinsScalar<Accumulate>(a, b, out, binCount);
}

} // namespace

CMIRVOFFTPlan::CMIRVOFFTPlan(std::int32_t order)
	: m_order(order), m_size(1 << order), m_scale(1.0 / double(1 << order))
{
	CFFTKit::init();
	// Real samples and N/2 + 1 complex bins; FFTW's buffered real-to-real solvers would take
	// memory while executing, these do not.
	m_in = fftw_alloc_real(static_cast<std::size_t>(m_size));
	// N/2 + 1 complex bins take N + 2 doubles: 34 for N = 32.
	m_out = fftw_alloc_real(static_cast<std::size_t>(m_size + 2));
	auto* bins = reinterpret_cast<fftw_complex*>(m_out);
	// FFTW_ESTIMATE chooses a plan without timing trial transforms, which keeps construction
	// short.
	m_forwardPlan = fftw_plan_dft_r2c_1d(m_size, m_in, bins, FFTW_ESTIMATE);
	m_inversePlan = fftw_plan_dft_c2r_1d(m_size, bins, m_in, FFTW_ESTIMATE);
}

CMIRVOFFTPlan::~CMIRVOFFTPlan()
{
	fftw_destroy_plan(static_cast<fftw_plan>(m_forwardPlan));
	fftw_destroy_plan(static_cast<fftw_plan>(m_inversePlan));
	fftw_free(m_in);
	fftw_free(m_out);
}

CMIRVOFFTPlan* CMIRVOFFTPlan::acquire(std::int32_t order)
{
	if (!validOrder(order))
		return nullptr;
	CMIRVOFFTPlanPool& plans = pool();
	if (void* plan = plans.stacks[order].pop())
	{
		plans.counts[order].fetch_sub(1, std::memory_order_relaxed);
		return static_cast<CMIRVOFFTPlan*>(plan);
	}
	// An empty stack means allocating and planning here; calling reserve beforehand avoids that
	// cost.
	return CMIRVOFFTPlanPool::make(order);
}

void CMIRVOFFTPlan::release(CMIRVOFFTPlan* plan)
{
	if (plan == nullptr)
		return;
	CMIRVOFFTPlanPool& plans = pool();
	// Counted before the push, so a thread that pops the plan at once cannot take the count below
	// zero.
	plans.counts[plan->m_order].fetch_add(1, std::memory_order_relaxed);
	plans.stacks[plan->m_order].push(plan);
}

void CMIRVOFFTPlan::reserve(std::int32_t order, std::int32_t count)
{
	if (!validOrder(order))
		return;
	// Only tops the pool up: plans beyond count stay, and plans in use are not counted.
	while (pooledCount(order) < count)
		release(CMIRVOFFTPlanPool::make(order));
}

std::int32_t CMIRVOFFTPlan::pooledCount(std::int32_t order)
{
	return validOrder(order) ? pool().counts[order].load(std::memory_order_relaxed) : 0;
}

// FFTW's bins k = 0 … N/2 as (re, im) pairs; bins 0 and N/2 are real.
void CMIRVOFFTPlan::forward(double* data) const
{
	const std::int32_t n = m_size;
	std::memcpy(m_in, data, sizeof(double) * static_cast<std::size_t>(n));
	fftw_execute(static_cast<fftw_plan>(m_forwardPlan));
	// The imaginary parts of bins 0 and N/2 are zero, so the real part of bin N/2 takes the second
	// slot and the spectrum fits in N doubles. For N = 8, data[1] is m_out[8] and bins 1 to 3 fill
	// data[2 … 7].
	data[0] = m_out[0];
	data[1] = m_out[n];
	std::memcpy(data + 2, m_out + 2, sizeof(double) * static_cast<std::size_t>(n - 2));
}

void CMIRVOFFTPlan::inverse(double* data) const
{
	const std::int32_t n = m_size;
	// Unpacks the whole array again on each call, because the complex-to-real transform destroys
	// its input.
	m_out[0] = data[0];
	m_out[1] = 0.0;
	std::memcpy(m_out + 2, data + 2, sizeof(double) * static_cast<std::size_t>(n - 2));
	m_out[n] = data[1];
	m_out[n + 1] = 0.0;
	fftw_execute(static_cast<fftw_plan>(m_inversePlan));
	std::memcpy(data, m_in, sizeof(double) * static_cast<std::size_t>(n));
}

void CMIRVOFFTPlan::forwardSamples() const
{
	fftw_execute(static_cast<fftw_plan>(m_forwardPlan));
}

void CMIRVOFFTPlan::inverseInto(double* binValues, double* out) const
{
	// The direct path saves two copies but leaves binValues destroyed, so callers must treat it as
	// spent. The plan is out of place, hence the test for distinct arrays; the copying path
	// overwrites the plan's own samples and bins.
	if (binValues != out && isAlignedAsPlanned(m_out, binValues) && isAlignedAsPlanned(m_in, out))
	{
		fftw_execute_dft_c2r(static_cast<fftw_plan>(m_inversePlan), reinterpret_cast<fftw_complex*>(binValues), out);
		return;
	}
	const std::size_t n = static_cast<std::size_t>(m_size);
	std::memcpy(m_out, binValues, sizeof(double) * (n + 2));
	fftw_execute(static_cast<fftw_plan>(m_inversePlan));
	std::memcpy(out, m_in, sizeof(double) * n);
}

void CMIRVOFFTPlan::multiplyBins(const double* a, const double* b, double* out, std::int32_t binCount)
{
	multiplyBinsOf<false>(a, b, out, binCount);
}

void CMIRVOFFTPlan::multiplyAccumulateBins(const double* a, const double* b, double* out, std::int32_t binCount)
{
	multiplyBinsOf<true>(a, b, out, binCount);
}

void CMIRVOFFTPlan::multiply(const double* a, const double* b, double* out, std::int32_t n)
{
	// In the packed layout the first two slots are separate real bins, not one complex pair, so
	// they are multiplied on their own.
	out[0] = a[0] * b[0];
	out[1] = a[1] * b[1];
	for (std::int32_t i = 2; i < n; i += 2)
	{
		const double re = a[i] * b[i] - a[i + 1] * b[i + 1];
		const double im = a[i] * b[i + 1] + a[i + 1] * b[i];
		out[i] = re;
		out[i + 1] = im;
	}
}

void CMIRVOFFTPlan::multiplyAccumulate(const double* a, const double* b, double* out, std::int32_t n)
{
	out[0] += a[0] * b[0];
	out[1] += a[1] * b[1];
	for (std::int32_t i = 2; i < n; i += 2)
	{
		// out[i] is stored before a[i] and b[i] are read again for the imaginary part, so here out
		// must not be a or b.
		out[i] += a[i] * b[i] - a[i + 1] * b[i + 1];
		out[i + 1] += a[i] * b[i + 1] + a[i + 1] * b[i];
	}
}

} // namespace zem
