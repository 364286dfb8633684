#pragma once

#include <cstdint>

namespace zem {

class CAudioBufferCache;
class CMIRVOFFTPlan;

// Equal partitions of one stretch of an impulse response, run by overlap-save with a real FFT of
// twice the partition size and a frequency-domain delay line of accumulators. Its output is
// delayed by one partition; the convolver lines its segments up so that all share the first
// segment's delay. Audio thread, except init and destroy.
class CMIRVOConvolverSegment
{
public:
	// One spectrum of n + 1 bins in FFTW's layout (2n + 2 doubles): a partition's, or an
	// accumulator's products, which the inverse transform turns into the output block. The
	// buffer starts on the plan's alignment inside the cache's allocation.
	struct CNode
	{
		CNode* next = nullptr;
		std::int32_t hasProduct = 0;
		double* buffer = nullptr;
		double* allocation = nullptr;
	};

	CMIRVOConvolverSegment() = default;
	~CMIRVOConvolverSegment() { destroy(); }
	CMIRVOConvolverSegment(const CMIRVOConvolverSegment&) = delete;
	CMIRVOConvolverSegment& operator=(const CMIRVOConvolverSegment&) = delete;

	// Set-up: `count` partitions of 2^log2Size taps taken from `taps` (advanced; missing taps
	// are zeros). The first segment writes its output, later ones add to it.
	void init(CAudioBufferCache* cache, std::int32_t log2Size, std::int32_t count, bool isFirst, const double*& taps,
		std::int32_t& remaining);
	// Feeds `count` samples and writes or adds `count` output samples; in and out do not overlap.
	void process(const double* in, double* out, std::int32_t count);
	void destroy();

	std::int32_t partitionSize() const { return n; }
	std::int32_t partitionCount() const { return m_partitionCount; }

	// The next call starts as if its first sample had always been the input.
	bool prime = false;
	// The steady state primed is that of the first sample times this (see CMIRVOConvolver).
	double primeScale = 1.0;

private:
	CNode* takeNode();
	void primeWith(double x0);
	void finishBlock();
	void multiplyAccumulate();
	void releaseList(CNode*& list);

	CAudioBufferCache* m_cache = nullptr;
	std::int32_t a = 0;
	std::int32_t n = 0;
	CMIRVOFFTPlan* m_plan = nullptr;
	double dcIn = 0.0;
	double dcOut = 0.0;
	double tapDC = 0.0;
	// The plan's sample array: [this block | previous block], transformed in place of a copy.
	double* work = nullptr;
	CNode* current = nullptr;
	std::int32_t left = 0;
	bool primeDC = false;
	CNode* accumulators = nullptr;
	CNode* lastAccumulator = nullptr;
	CNode* partitions = nullptr;
	CNode* freeNodes = nullptr;
	bool addsOutput = false;
	std::int32_t m_partitionCount = 0;
};

} // namespace zem
