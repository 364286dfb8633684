#pragma once

#include <atomic>
#include <cstdint>

namespace zem {

class CAudioVizData;
class CAudioVizDataPool;
class CMIRVOFFTPlan;

// One hop handed from the analyser on the audio thread to the frames' worker: the hop's new
// samples, the packets it is due to fill, and everything its analysis needs, as it stood at the
// hop. Stream 0 is the primary spectrum, 1 the secondary.
struct CSpectrumHop
{
	// The hop's samples (at most N); the slot's own memory, made with the frame.
	double* samples = nullptr;
	std::int32_t count = 0;
	// Packets taken from the frame's pool on the audio thread, filled by the worker, published
	// on the audio thread; null where the hop publishes none.
	CAudioVizData* packets[2] = {};
	double C1 = 0.0;
	double C2 = 0.0;
	double time = 0.0;
	double sampleRate = 0.0;
	double timeSpans[2] = {};
	std::int32_t types[2] = {};
	std::int32_t windowIndex = 0;
	std::int32_t channel = 0;
	std::int32_t group = 0;
	// The ring, window and spectra start afresh before this hop's samples enter them.
	bool restarts = false;
	// Hops before this one were dropped: the ring lacks their samples.
	bool followsGap = false;
	bool hasSecondary = false;
	bool publishes[2] = {};
};

// What a spectrum analyser needs for one frame size N = 2^order: the FFT plan, the sample and
// bin arrays (ring, window, magnitudes, two running spectra and their means) and the pool of
// its packets. Making one runs FFTW's planner and allocates, so frames are made off the audio
// thread only and pooled by order for the whole process, as the plans are: the audio thread
// takes a frame and gives it back without allocating or locking. A size the pool has none of is
// marked wanted, and the frames' worker thread (running while any spectrum definition exists)
// makes one; until then the analyser skips its work.
//
// A frame also carries the hand-over of the analysis to the worker: a single-producer ring of
// hop slots. The analyser copies each hop's samples into a slot and takes its packets from the
// pool; the worker adds the samples to the ring, windows, transforms, averages and fills the
// packets; the analyser then publishes them from its audio thread, so the visualisation streams
// and the packet pool keep the audio thread as their one producer and taker. While hops are with
// the worker, the ring, window, spectra and magnitudes are the worker's; they pass back when it
// has finished every hop.
class CModSpectrumFrame
{
public:
	static constexpr std::int32_t kMaxOrder = 16;
	static constexpr std::int32_t kPacketsPerPool = 8;

	// Main thread: the first start runs the worker, the last stop ends and joins it.
	static void startWorker();
	static void stopWorker();
	// Main thread: the module ends (its last exit, its unload) while definitions may still hold
	// the worker: it stops and is joined before anything it reads goes. Resuming (the module is
	// entered again) runs it again for the definitions that hold it.
	static void haltWorker();
	static void resumeWorker();
	static bool isWorkerRunning();

	// Audio thread, lock-free: a frame of the order from the pool, or null when it has none (the
	// order is then wanted, and the worker makes one).
	static CModSpectrumFrame* acquire(std::int32_t order);
	// Not the audio thread (set-up, offline processing, a thread without a worker): a frame of
	// the order from the pool, or a new one.
	static CModSpectrumFrame* acquireOrMake(std::int32_t order);
	// Any thread, lock-free: back to the pool. Null does nothing. A frame with hops given to the
	// worker goes back through the worker, which drops what is left of them: nothing of the old
	// holder's is published after this.
	static void release(CModSpectrumFrame* frame);
	// Not the audio thread: at least `count` frames of the order wait in the pool.
	static void reserve(std::int32_t order, std::int32_t count);
	// Frames of the order waiting in the pool (tests).
	static std::int32_t pooledCount(std::int32_t order);
	// Not the audio thread (tests): waits until no order is wanted, at most `seconds`; false on
	// the time-out.
	static bool waitIdle(double seconds);

	// Not the audio thread: hops the worker has not finished (all frames) are done, at most
	// `seconds`, or no worker runs; whether none is left.
	bool waitHops(double seconds);
	// Any thread: the worker thread's CPU time so far, in seconds, and hops the analysers dropped
	// because their ring was full (benchmarks).
	static double workerCpuSeconds();
	static std::int64_t droppedHops();
	static void countDroppedHop();
	static bool isWorkerAlive();

	std::int32_t order() const { return m_order; }

	// Audio thread (the analyser holding the frame): the slot to fill, or null while the ring is
	// full; then the filled slot goes to the worker.
	CSpectrumHop* hopToFill();
	void pushHop();
	// Hops pushed and not yet analysed.
	std::uint32_t hopsPending() const
	{
		return m_hopsWritten.load(std::memory_order_acquire) - m_hopsAnalysed.load(std::memory_order_acquire);
	}
	// The worker (or the analyser where no worker runs): the oldest hop not analysed, or null;
	// then it is analysed.
	CSpectrumHop* nextHop();
	void finishHop();
	// Audio thread: the oldest analysed hop not yet published, or null; then its slot is free.
	CSpectrumHop* analysedHop();
	void freeHop();

	// The worker's side: frames its spectra hold (the average's sum) per stream, the ring's write
	// position, and the samples the ring has taken since a gap (-1: none since).
	std::int32_t workerFrames[2] = {};
	std::int32_t workerWritePos = 0;
	std::int32_t workerSinceGap = -1;
	// Audio thread: hops were pushed since the frame was taken.
	bool hasQueued = false;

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
	// The holder's thread, or the worker for a retired frame: hops and finished packets dropped.
	void clearHandOver();

	std::int32_t m_order = 0;
	double* m_values = nullptr;
	// Every frame ever made, newest first (the worker's round).
	CModSpectrumFrame* m_nextMade = nullptr;
	// Set when the holder gave the frame back with hops in flight; the worker clears it and
	// pools the frame.
	std::atomic<bool> m_retired{false};
	CSpectrumHop* m_hops = nullptr;
	double* m_hopSamples = nullptr;
	std::uint32_t m_hopCapacity = 0;
	// Hops pushed (audio thread), analysed (worker) and published (audio thread).
	std::atomic<std::uint32_t> m_hopsWritten{0};
	std::atomic<std::uint32_t> m_hopsAnalysed{0};
	std::atomic<std::uint32_t> m_hopsFreed{0};
};

} // namespace zem
