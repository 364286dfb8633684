#pragma once

#include <cstddef>
#include <cstdint>

namespace zem {

// A real FFT of size N = 2^order, unscaled both ways, on the packed layout
// [R0, R(N/2), R1, I1, R2, I2, …, R(N/2-1), I(N/2-1)]. Plans are pooled by order for the whole
// process and never destroyed before it ends; a plan belongs to its holder between acquire and
// release. Orders 1 to 30.
class CMIRVOFFTPlan
{
public:
	static constexpr std::int32_t kMaxOrder = 30;

	// Any thread: a plan of the order from the pool; a new one (FFTW's planner runs) only when the
	// pool has none. Lock-free while the pool holds one, so the audio thread may take a reserved plan.
	static CMIRVOFFTPlan* acquire(std::int32_t order);
	// Any thread, lock-free: back to the pool. Null does nothing.
	static void release(CMIRVOFFTPlan* plan);
	// Set-up (not the audio thread): at least `count` plans of the order wait in the pool.
	static void reserve(std::int32_t order, std::int32_t count);
	// Plans of the order waiting in the pool (tests).
	static std::int32_t pooledCount(std::int32_t order);

	// In place, N doubles: samples to the packed spectrum, and back (times N).
	void forward(double* data) const;
	void inverse(double* data) const;

	// Packed spectra of N values: out = a × b, and out += a × b (complex products bin by bin).
	static void multiply(const double* a, const double* b, double* out, std::int32_t n);
	static void multiplyAccumulate(const double* a, const double* b, double* out, std::int32_t n);

	// The copy-free forms, on FFTW's own layout: N/2 + 1 bins as (re, im) pairs, the imaginary
	// parts of bins 0 and N/2 zero. Arrays given to them start on kAlignment bytes, as the plan's
	// own do, so that FFTW runs them with the plan it made for its own arrays.
	static constexpr std::size_t kAlignment = 64;
	// The plan's arrays, the holder's between acquire and release: N samples, N + 2 bin values.
	double* samples() const { return m_in; }
	double* bins() const { return m_out; }
	// samples() to bins().
	void forwardSamples() const;
	// `binValues` (N + 2 values, left undefined) to N samples (times N) in `out`. Arrays of
	// another alignment go through the plan's own, and samples() is then undefined too.
	void inverseInto(double* binValues, double* out) const;
	// Spectra of `binCount` bins in FFTW's layout: out = a × b, and out += a × b. Each product
	// rounds as the packed forms' (no fused multiply-adds), so both give the same values.
	static void multiplyBins(const double* a, const double* b, double* out, std::int32_t binCount);
	static void multiplyAccumulateBins(const double* a, const double* b, double* out, std::int32_t binCount);

	std::int32_t order() const { return m_order; }
	std::int32_t size() const { return m_size; }
	double scale() const { return m_scale; }

private:
	friend class CMIRVOFFTPlanPool;
	explicit CMIRVOFFTPlan(std::int32_t order);
	~CMIRVOFFTPlan();
	CMIRVOFFTPlan(const CMIRVOFFTPlan&) = delete;
	CMIRVOFFTPlan& operator=(const CMIRVOFFTPlan&) = delete;

	// Link of the pool's stack: the first word of the object.
	CMIRVOFFTPlan* m_next = nullptr;
	std::int32_t m_order = 0;
	std::int32_t m_size = 0;
	double m_scale = 1.0;
	void* m_forwardPlan = nullptr;
	void* m_inversePlan = nullptr;
	// FFTW's aligned work arrays: N samples, N/2 + 1 bins.
	double* m_in = nullptr;
	double* m_out = nullptr;
};

} // namespace zem
