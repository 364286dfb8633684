#pragma once

#include <cstdint>

namespace zem {

class CAudioBufferCache;

// A short FIR in direct form behind a fixed delay: y(t) = Σ h[k] x(t − delay − k), the same
// response and timing as the partitioned convolver with that first partition, for filters so
// short that its transforms cost more than the products. Each output sums its products in tap
// order; four outputs share a vector, eight vectors in flight. Ahead of a decimator only the
// outputs it keeps are computed, each the same value. Build and destroy off the sample
// path; process on the audio thread (no allocation).
class CMIRVODirectFIR
{
public:
	// Samples taken in per pass; the history keeps delay + taps − 1 before them.
	static constexpr std::int32_t kChunk = 256;

	CMIRVODirectFIR() = default;
	~CMIRVODirectFIR() { destroy(); }
	CMIRVODirectFIR(const CMIRVODirectFIR&) = delete;
	CMIRVODirectFIR& operator=(const CMIRVODirectFIR&) = delete;

	// Copies the taps; a count below 1 or a negative delay builds nothing.
	void init(CAudioBufferCache* cache, const double* taps, std::int32_t count, std::int32_t delay);
	// out = the filtered input (out may be in).
	void process(const double* in, double* out, std::int32_t count);
	// The next call starts in the steady state of its first sample times primeScale.
	void reset() { prime = true; }
	void destroy();

	std::int32_t tapCount() const { return m_count; }

	bool prime = true;
	// 0.5 behind a zero-stuffing interpolator (see CMIRVOConvolver), else 1.
	double primeScale = 1.0;
	// 0 or 1 when a decimator reads only the outputs of that parity of each call's indices
	// (calls then have even lengths): only those are computed, the others are zero. -1: all.
	std::int32_t keptPhase = -1;

private:
	void filterChunk(double* out, std::int32_t count) const;
	void filterKept(double* out, std::int32_t count) const;

	double* m_taps = nullptr;
	std::int32_t m_count = 0;
	// delay + taps − 1: the past samples an output reaches back to.
	std::int32_t m_reach = 0;
	// [m_reach past samples | up to kChunk new ones].
	double* m_history = nullptr;
	// The history's even and odd samples, each in a row, and the kept outputs in a row.
	double* m_evens = nullptr;
	double* m_odds = nullptr;
	double* m_keptOut = nullptr;
};

} // namespace zem
