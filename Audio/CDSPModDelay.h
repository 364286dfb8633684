#pragma once

#include "Core/CBuffer.h"

#include <cstdint>

namespace zem {

class CAudioBufferCache;

// A mono delay line of whole samples over a ring of pages taken from a buffer cache when first
// touched. A delay change cross-fades from the old to the new delay along a raised cosine of
// rampLength samples; a change during a fade waits and starts the next fade when it ends. A
// second, feedback tap can be switched on. Audio thread only (configure and the destructor
// may also run on the thread that builds or tears down the graph).
class CDSPModDelay
{
public:
	// Largest chunk of samples handled in one step.
	static constexpr std::int32_t kChunk = 256;

	struct CTap
	{
		CDSPModDelay* owner = nullptr;
		std::int32_t delay = 0;
		// The delay that fades out during a ramp.
		std::int32_t previousDelay = 0;
		// -1: none.
		std::int32_t pendingDelay = -1;
		// Tap 2's feedback gain; tap 1's takes part in change detection only.
		double value = 0.5;
		double previousValue = 0.5;
		// Negative: none.
		double pendingValue = -1.0;
		bool isRamping = false;
		// Raised-cosine oscillator: c runs from 0.5 to -0.5 over the ramp.
		double c = 0.5;
		double cp = 0.5;
		double q = 2.0;
		std::int32_t rampLeft = 0;
	};

	using Routine = void (CDSPModDelay::*)(const double* in, double* out, std::int32_t count);

	CDSPModDelay() = default;
	~CDSPModDelay();
	CDSPModDelay(const CDSPModDelay&) = delete;
	CDSPModDelay& operator=(const CDSPModDelay&) = delete;

	// Pages of `pageSize` samples from cache, ramps of rampLength samples, a ring sized for at
	// least `reserve` samples of delay. Releases everything held before; tap 1 at delay 0.
	void configure(CAudioBufferCache* cache, std::int32_t pageSize, std::int32_t rampLength, bool primeFill,
		std::int32_t reserve);
	// Sets a tap's delay and value: at once while fresh, else through a ramp (pending while one runs).
	void setTap(CTap& tap, std::int32_t delay, double value);
	// Switches the feedback tap (tap 2) on or off.
	void setFeedbackTap(bool isOn);
	// Gives every page back, empties the history and ends running ramps at their targets.
	void reset();
	// One block: the start-of-block step (fill value from the first sample after a reset when
	// prime-fill is on), then the active routine. in and out may be the same buffer.
	void process(const double* in, double* out, std::int32_t count);

	// Set-up: pages for `count` lines of that page size wait in cache before processing starts.
	static void reservePages(CAudioBufferCache* cache, std::int32_t pageSize, std::int32_t count);

	// out[i] = tap[i] * level + in[i]; acc[i] += in[i].
	static void mixScaled(double* out, const double* tap, double level, const double* in, std::int32_t count);
	static void mixAdd(double* acc, const double* in, std::int32_t count);

	CTap tap1;
	CTap tap2;
	std::int32_t pageSize = 1024;
	std::int32_t rampLength = 0;
	double fillValue = 0.0;
	bool primeFill = false;
	std::int32_t reserveSpan = 0;
	bool isFresh = true;
	std::int32_t pageCount = 0;
	std::int32_t ringLength = 0;
	bool hasFeedbackTap = false;

	std::int32_t writePage() const { return m_writePage; }
	std::int32_t writeOffset() const { return m_writeOffset; }
	bool isRamping() const { return tap1.isRamping || (hasFeedbackTap && tap2.isRamping); }

private:
	void processSingle(const double* in, double* out, std::int32_t count);
	void processSingleRamp(const double* in, double* out, std::int32_t count);
	void processDual(const double* in, double* out, std::int32_t count);
	void processDualRamp(const double* in, double* out, std::int32_t count);

	// The routine for the taps' current state.
	void chooseRoutine();
	void startRamp(CTap& tap);
	// Counts n samples of a tap's ramp off; at its end starts the pending change or finishes.
	void advanceRamp(CTap& tap, std::int32_t n);
	void updateCapacity();
	void resize(std::int32_t newCount);
	void releasePages();

	// Ring index of the sample `delay` samples before the write position.
	std::int32_t readIndex(std::int32_t delay) const;
	// Samples from the ring index to the end of its page.
	std::int32_t pageRoom(std::int32_t index) const { return pageSize - index % pageSize; }
	// The chunk length from here: bounded by pages written and read, by ramps and by kChunk.
	std::int32_t chunkLength(std::int32_t left, bool withTap2) const;
	double* pageAt(std::int32_t index);
	double* makePage(bool fill);
	void read(std::int32_t delay, double* out, std::int32_t count);
	void write(const double* in, std::int32_t count);
	void advance(std::int32_t count);
	// Samples written into the write page: in, plus tap 2's feedback.
	void writeWithFeedback(const double* in, std::int32_t count);
	void crossfade(CTap& tap, const double* oldRead, const double* newRead, double* out, std::int32_t count, double oldScale,
		double newScale);

	CAudioBufferCache* m_cache = nullptr;
	CBuffer<double*> m_pages;
	std::int32_t m_writePage = 0;
	std::int32_t m_writeOffset = 0;
	std::int32_t m_counter = 0;
	Routine m_routine = &CDSPModDelay::processSingle;
};

} // namespace zem
