#pragma once

#include <cstdint>

namespace zem {

class CAudioVizDataPool;
class CMIRVOFFTPlan;

// What a spectrum analyser needs for one frame size N = 2^order: the FFT plan, the sample and
// bin arrays (ring, window, magnitudes, two running spectra and their means) and the pool of
// its packets. Making one runs FFTW's planner and allocates, so frames are made off the audio
// thread only and pooled by order for the whole process, as the plans are: the audio thread
// takes a frame and gives it back without allocating or locking. A size the pool has none of is
// marked wanted, and the frames' worker thread (running while any spectrum definition exists)
// makes one; until then the analyser skips its work.
class CModSpectrumFrame
{
public:
	static constexpr std::int32_t kMaxOrder = 16;
	static constexpr std::int32_t kPacketsPerPool = 8;

	// Main thread: the first start runs the worker, the last stop ends and joins it.
	static void startWorker();
	static void stopWorker();
	static bool isWorkerRunning();

	// Audio thread, lock-free: a frame of the order from the pool, or null when it has none (the
	// order is then wanted, and the worker makes one).
	static CModSpectrumFrame* acquire(std::int32_t order);
	// Not the audio thread (set-up, offline processing, a thread without a worker): a frame of
	// the order from the pool, or a new one.
	static CModSpectrumFrame* acquireOrMake(std::int32_t order);
	// Any thread, lock-free: back to the pool. Null does nothing.
	static void release(CModSpectrumFrame* frame);
	// Not the audio thread: at least `count` frames of the order wait in the pool.
	static void reserve(std::int32_t order, std::int32_t count);
	// Frames of the order waiting in the pool (tests).
	static std::int32_t pooledCount(std::int32_t order);
	// Not the audio thread (tests): waits until no order is wanted, at most `seconds`; false on
	// the time-out.
	static bool waitIdle(double seconds);

	std::int32_t order() const { return m_order; }

	// Link of the pool's stack: the first word of the object.
	CModSpectrumFrame* poolLink = nullptr;
	// N samples each.
	double* ring = nullptr;
	double* window = nullptr;
	// K = N/2 + 1 bins each.
	double* magnitudes = nullptr;
	double* primaryValues = nullptr;
	double* primaryMean = nullptr;
	double* secondaryValues = nullptr;
	double* secondaryMean = nullptr;
	CMIRVOFFTPlan* plan = nullptr;
	// Packets of K bins.
	CAudioVizDataPool* packets = nullptr;

private:
	friend class CModSpectrumFramePool;
	explicit CModSpectrumFrame(std::int32_t order);
	~CModSpectrumFrame();
	CModSpectrumFrame(const CModSpectrumFrame&) = delete;
	CModSpectrumFrame& operator=(const CModSpectrumFrame&) = delete;

	std::int32_t m_order = 0;
	double* m_values = nullptr;
};

} // namespace zem
