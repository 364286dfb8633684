#pragma once

#include "Audio/Processes/CMeterStats.h"

#include <atomic>
#include <cstdint>

namespace zem {

class CAudioVizData;

// A point in the samples handed to a meter lane: a display frame ends there (its packet, taken
// on the audio thread, is filled by the worker), the statistics start afresh there, the ring's
// tail before it is skipped, or (none of these) a block ends there: the worker runs the kernels
// piece by piece as the module would in place.
struct CMeterMark
{
	// Samples pushed up to this point.
	std::uint64_t position = 0;
	// Null for a restart.
	CAudioVizData* packet = nullptr;
	double gain = 1.0;
	double peakGain = 1.0;
	// A restart: the set-up to start from (its history is replaced by the lane's own).
	bool restarts = false;
	// The samples up to here are the unused tail of the ring: not run.
	bool skips = false;
	CMeterStats::CSetup setup;
};

// The hand-over of one level meter channel's statistics to the spectrum frames' worker thread.
// The meter's module copies each block's input samples into the lane's ring and marks where its
// display frames end (taking each frame's packet from its pool); the worker runs the statistics
// over the samples in order and fills each packet at its mark; the module publishes the filled
// packets at the start of a later block, so the audio thread stays the streams' one producer.
// While a lane is held the statistics are the lane's. Lanes are made off the audio thread (by
// the worker, which makes one whenever the audio thread found none) and pooled for the process:
// the audio thread takes and gives them back without allocating or locking.
class CMeterLane
{
public:
	static constexpr std::int32_t kRingOrder = 16;
	static constexpr std::uint32_t kRingSamples = 1u << kRingOrder;
	static constexpr std::uint32_t kMarkCapacity = 256;
	// Sub-blocks of the held extreme a lane keeps (25 ms each: 25.6 s).
	static constexpr std::int32_t kHistoryCapacity = 1024;

	// Audio thread, lock-free: a pooled lane, or null (then the worker makes one). Null too
	// where no worker runs.
	static CMeterLane* acquire();
	// Any thread, lock-free: back to the pool; a lane with work in flight goes back through the
	// worker, which drops that work (nothing of it is published after this). Null does nothing.
	static void release(CMeterLane* lane);
	// Not the audio thread: at least `count` lanes wait in the pool.
	static void reserve(std::int32_t count);
	// Lanes waiting in the pool (tests).
	static std::int32_t pooledCount();
	// Samples the audio thread dropped because a lane's ring or marks were full (benchmarks).
	static std::int64_t droppedSamples();

	// The worker's round (called by the spectrum frames' worker): makes a wanted lane, runs every
	// lane's pending samples; whether it did anything. At its end, retired lanes back to the pool.
	static bool serveAll();
	static void sweepRetired();

	// Audio thread (the holder). Starts the lane from the meter's statistics (its history copied).
	void adopt(const CMeterStats& stats);
	// The block's samples (null: silence); false where they did not fit (dropped and counted).
	bool pushSamples(const double* x, std::int32_t count);
	// At the samples pushed so far, false while the marks are full: a frame's end (its packet to
	// fill with these gains), a block's end, a restart from the set-up.
	bool pushFrameEnd(CAudioVizData* packet, double gain, double peakGain);
	bool pushBlockEnd();
	bool pushRestart(const CMeterStats::CSetup& setup);
	// The oldest mark the worker has finished and the holder not yet published, or null.
	CMeterMark* finishedMark();
	void freeMark();
	// Marks pushed and not yet finished.
	std::uint32_t marksPending() const
	{
		return m_marksWritten.load(std::memory_order_acquire) - m_marksDone.load(std::memory_order_acquire);
	}
	// Not the audio thread: waits until the worker has run everything marked, at most `seconds`
	// (returns at once where no worker runs); whether it has.
	bool waitIdle(double seconds);
	// The holder where the worker has ended or while it waits for nothing: runs what is pending.
	void runPending();

	// The worker's statistics (the holder's once it has waited for the worker).
	CMeterStats stats;
	// Audio thread: something was pushed since the lane was taken.
	bool hasQueued = false;

	CMeterLane* poolLink = nullptr;

private:
	friend class CMeterLanePool;
	CMeterLane();
	~CMeterLane();
	CMeterLane(const CMeterLane&) = delete;
	CMeterLane& operator=(const CMeterLane&) = delete;
	// The next mark's slot with only its kind and position written (the rest as the kind needs),
	// or null while the marks are full; then it is pushed.
	CMeterMark* openMark(bool restarts, bool skips);
	void pushOpenMark();
	// The worker: runs the samples up to `end` through the statistics.
	void runUpTo(std::uint64_t end);
	// The holder, or the worker for a retired lane: pending work and unpublished packets dropped.
	void clearHandOver();

	double* m_ring = nullptr;
	double* m_history = nullptr;
	CMeterMark* m_marks = nullptr;
	CMeterLane* m_nextMade = nullptr;
	std::atomic<bool> m_retired{false};
	std::atomic<std::uint64_t> m_samplesWritten{0};
	std::atomic<std::uint64_t> m_samplesRead{0};
	std::atomic<std::uint32_t> m_marksWritten{0};
	std::atomic<std::uint32_t> m_marksDone{0};
	std::atomic<std::uint32_t> m_marksFreed{0};
};

} // namespace zem
