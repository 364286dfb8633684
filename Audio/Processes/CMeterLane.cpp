/*
 * Carries meter samples from a producing thread to a worker through a sample ring and a ring of
 * marks, and brings the results back in the marks' packets. The producer pushes samples, then a
 * mark that says how far to run; the worker runs the statistics up to each mark, fills its packet
 * and counts it done; the producer collects it with finishedMark and returns the slot with
 * freeMark. The counters only grow and are reduced modulo the capacity on access. Lanes come from
 * a shared pool, and a lane given back with work queued is retired until it can be cleared.
 */
#include "Audio/Processes/CMeterLane.h"

#include "Audio/CAudioVizData.h"
#include "Audio/CAudioVizDataMeter.h"
#include "Audio/Processes/CModSpectrumFrame.h"
#include "Core/CLockFreeStack.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

namespace zem {

// The free lanes, whether the audio thread found none, and every lane made (the worker's round).
class CMeterLanePool
{
public:
	~CMeterLanePool()
	{
		while (void* lane = stack.pop())
			delete static_cast<CMeterLane*>(lane);
	}
	CMeterLane* make()
	{
		auto* lane = new CMeterLane();
		lane->m_nextMade = made.load(std::memory_order_relaxed);
		// A failed exchange reloads the head into m_nextMade, so the loop needs no body. Lanes are
		// never unlinked from this list, which lets the worker walk it without a lock.
		while (!made.compare_exchange_weak(lane->m_nextMade, lane, std::memory_order_release, std::memory_order_relaxed))
		{
		}
		return lane;
	}
	static void recycleIfRetired(CMeterLane* lane)
	{
		// The plain load spares the exchange in the usual case; the exchange lets just one thread
		// recycle the lane.
		if (lane->m_retired.load(std::memory_order_acquire) && lane->m_retired.exchange(false, std::memory_order_acq_rel))
		{
			// Clearing resets hasQueued, so the release below pushes the lane to the stack instead
			// of retiring it again.
			lane->clearHandOver();
			CMeterLane::release(lane);
		}
	}

	CLockFreeStack stack;
	std::atomic<std::int32_t> count{0};
	std::atomic<bool> wanted{false};
	std::atomic<CMeterLane*> made{nullptr};
	std::atomic<std::int64_t> dropped{0};
};

namespace {

CMeterLanePool& pool()
{
	static CMeterLanePool instance;
	return instance;
}

} // namespace

CMeterLane::CMeterLane()
{
	m_ring = new double[kRingSamples]();
	m_history = new double[kHistoryCapacity]();
	m_marks = new CMeterMark[kMarkCapacity];
}

CMeterLane::~CMeterLane()
{
	clearHandOver();
	delete[] m_ring;
	delete[] m_history;
	delete[] m_marks;
}

CMeterLane* CMeterLane::acquire()
{
	if (!CModSpectrumFrame::isWorkerRunning())
		return nullptr;
	CMeterLanePool& lanes = pool();
	void* lane = lanes.stack.pop();
	if (lane == nullptr)
	{
		// A miss allocates nothing here: it leaves a request that serveAll answers with a new
		// lane.
		lanes.wanted.store(true, std::memory_order_release);
		return nullptr;
	}
	lanes.count.fetch_sub(1, std::memory_order_relaxed);
	return static_cast<CMeterLane*>(lane);
}

void CMeterLane::release(CMeterLane* lane)
{
	if (lane == nullptr)
		return;
	CMeterLanePool& lanes = pool();
	if (lane->hasQueued)
	{
		// The worker may be inside the lane: it drops the rest and pools it. Where it has ended
		// (or ends meanwhile), the exchange decides who does.
		lane->hasQueued = false;
		lane->m_retired.store(true, std::memory_order_seq_cst);
		if (!CModSpectrumFrame::isWorkerAlive())
			CMeterLanePool::recycleIfRetired(lane);
		return;
	}
	// Counted before the push, while acquire subtracts after its pop, so the count does not drop
	// below zero.
	lanes.count.fetch_add(1, std::memory_order_relaxed);
	lanes.stack.push(lane);
}

void CMeterLane::reserve(std::int32_t count)
{
	while (pooledCount() < count)
		release(pool().make());
}

std::int32_t CMeterLane::pooledCount()
{
	return pool().count.load(std::memory_order_relaxed);
}

std::int64_t CMeterLane::droppedSamples()
{
	return pool().dropped.load(std::memory_order_relaxed);
}

bool CMeterLane::serveAll()
{
	CMeterLanePool& lanes = pool();
	bool served = false;
	// One flag for all requests: several misses between two rounds yield one lane.
	if (lanes.wanted.exchange(false, std::memory_order_acq_rel))
	{
		release(lanes.make());
		served = true;
	}
	for (CMeterLane* lane = lanes.made.load(std::memory_order_acquire); lane != nullptr; lane = lane->m_nextMade)
	{
		if (lane->m_retired.load(std::memory_order_acquire))
		{
			CMeterLanePool::recycleIfRetired(lane);
			continue;
		}
		if (lane->marksPending() == 0)
			continue;
		lane->runPending();
		served = true;
	}
	return served;
}

void CMeterLane::sweepRetired()
{
	for (CMeterLane* lane = pool().made.load(std::memory_order_acquire); lane != nullptr; lane = lane->m_nextMade)
		CMeterLanePool::recycleIfRetired(lane);
}

void CMeterLane::adopt(const CMeterStats& from)
{
	stats = from;
	const std::int32_t length = std::min(from.historyLength, kHistoryCapacity);
	if (from.history != nullptr)
		std::memcpy(m_history, from.history, sizeof(double) * static_cast<std::size_t>(length));
	// The assignment above copied the source's history pointer; the lane must use its own buffer.
	stats.history = m_history;
}

bool CMeterLane::pushSamples(const double* x, std::int32_t count)
{
	// A piece is kept in one run of the ring (the kernels' sums round by the pieces they get):
	// one that would cross the ring's end starts at its beginning, the tail skipped by a mark.
	std::uint64_t written = m_samplesWritten.load(std::memory_order_relaxed);
	std::uint32_t at = static_cast<std::uint32_t>(written % kRingSamples);
	const std::uint32_t n = static_cast<std::uint32_t>(count);
	// With a ring of 1000, a piece of 200 at 900 gives skip = 100: the mark stands at 1000 and the
	// piece starts at index 0.
	const std::uint32_t skip = at + n > kRingSamples ? kRingSamples - at : 0;
	const std::uint32_t marksFree = kMarkCapacity - (m_marksWritten.load(std::memory_order_relaxed) - m_marksFreed.load(std::memory_order_relaxed));
	// The skipped tail counts as occupied too. Three free marks ensure that openMark succeeds for
	// the skip and leave at least two after it.
	if (n > kRingSamples || written + skip + n - m_samplesRead.load(std::memory_order_acquire) > kRingSamples || marksFree < 3)
	{
		pool().dropped.fetch_add(count, std::memory_order_relaxed);
		return false;
	}
	if (skip != 0)
	{
		written += skip;
		m_samplesWritten.store(written, std::memory_order_relaxed);
		openMark(false, true);
		pushOpenMark();
		at = 0;
	}
	if (x != nullptr)
		std::memcpy(m_ring + at, x, sizeof(double) * n);
	else
		std::memset(m_ring + at, 0, sizeof(double) * n);
	hasQueued = true;
	m_samplesWritten.store(written + n, std::memory_order_release);
	return true;
}

// Fills the next slot without publishing it; the worker sees it only after pushOpenMark, so
// further fields are set between the two calls.
CMeterMark* CMeterLane::openMark(bool restarts, bool skips)
{
	const std::uint32_t written = m_marksWritten.load(std::memory_order_relaxed);
	if (written - m_marksFreed.load(std::memory_order_relaxed) >= kMarkCapacity)
		return nullptr;
	CMeterMark& slot = m_marks[written % kMarkCapacity];
	slot.position = m_samplesWritten.load(std::memory_order_relaxed);
	slot.packet = nullptr;
	slot.restarts = restarts;
	slot.skips = skips;
	return &slot;
}

void CMeterLane::pushOpenMark()
{
	hasQueued = true;
	m_marksWritten.store(m_marksWritten.load(std::memory_order_relaxed) + 1, std::memory_order_release);
}

// On false nothing was stored, and the packet remains with the caller.
bool CMeterLane::pushFrameEnd(CAudioVizData* packet, double gain, double peakGain)
{
	CMeterMark* mark = openMark(false, false);
	if (mark == nullptr)
		return false;
	mark->packet = packet;
	mark->gain = gain;
	mark->peakGain = peakGain;
	pushOpenMark();
	return true;
}

bool CMeterLane::pushBlockEnd()
{
	if (openMark(false, false) == nullptr)
		return false;
	pushOpenMark();
	return true;
}

bool CMeterLane::pushRestart(const CMeterStats::CSetup& setup)
{
	CMeterMark* mark = openMark(true, false);
	if (mark == nullptr)
		return false;
	mark->setup = setup;
	pushOpenMark();
	return true;
}

CMeterMark* CMeterLane::finishedMark()
{
	const std::uint32_t freed = m_marksFreed.load(std::memory_order_relaxed);
	if (freed == m_marksDone.load(std::memory_order_acquire))
		return nullptr;
	return &m_marks[freed % kMarkCapacity];
}

// The packet is not released here, and the slot's next use overwrites the pointer, so it has to be
// taken from finishedMark first.
void CMeterLane::freeMark()
{
	m_marksFreed.fetch_add(1, std::memory_order_relaxed);
}

void CMeterLane::runUpTo(std::uint64_t end)
{
	const std::uint64_t read = m_samplesRead.load(std::memory_order_relaxed);
	// Two marks can share a position, such as a block end followed by a frame end.
	if (read >= end)
		return;
	// One run of the ring (pieces never cross its end). The meters that use a lane have one
	// input: the second is never read.
	const std::uint32_t at = static_cast<std::uint32_t>(read % kRingSamples);
	stats.run(m_ring + at, m_ring + at, static_cast<std::int32_t>(end - read));
	m_samplesRead.store(end, std::memory_order_release);
}

void CMeterLane::runPending()
{
	const std::uint32_t written = m_marksWritten.load(std::memory_order_acquire);
	for (std::uint32_t m = m_marksDone.load(std::memory_order_relaxed); m != written; ++m)
	{
		CMeterMark& mark = m_marks[m % kMarkCapacity];
		// A skip runs no samples, so those before it need an earlier mark of their own or they are
		// passed over.
		if (mark.skips)
			m_samplesRead.store(mark.position, std::memory_order_release);
		else
			runUpTo(mark.position);
		if (mark.restarts)
		{
			CMeterStats::CSetup setup = mark.setup;
			// The setup is copied so that its history can point to the lane's buffer.
			setup.history = m_history;
			stats.setup(setup);
		}
		else if (mark.packet != nullptr)
		{
			stats.gain = mark.gain;
			stats.peakGain = mark.peakGain;
			auto* meter = static_cast<CAudioVizDataMeter*>(mark.packet);
			stats.getValues(meter->level, meter->peak);
		}
		// Stored last, with release: a producer that sees the mark done also sees the levels
		// written to its packet.
		m_marksDone.store(m + 1, std::memory_order_release);
	}
	// Samples after the last mark wait for it: the kernels run piece by piece as in place.
}

bool CMeterLane::waitIdle(double seconds)
{
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
	while (marksPending() != 0)
	{
		// With no worker left nobody else would empty the queue, so the caller runs it here.
		if (!CModSpectrumFrame::isWorkerAlive())
		{
			runPending();
			return true;
		}
		if (std::chrono::steady_clock::now() >= deadline)
			return false;
		std::this_thread::sleep_for(std::chrono::microseconds(100));
	}
	return true;
}

void CMeterLane::clearHandOver()
{
	const std::uint32_t written = m_marksWritten.load(std::memory_order_acquire);
	// Starts at the freed count, not the done count, so that packets finished but never collected
	// are released too.
	for (std::uint32_t m = m_marksFreed.load(std::memory_order_relaxed); m != written; ++m)
	{
		CMeterMark& mark = m_marks[m % kMarkCapacity];
		CAudioVizData::release(mark.packet);
		mark.packet = nullptr;
	}
	// The counters are brought level rather than set to zero, which leaves both rings empty for
	// the next user.
	m_marksDone.store(written, std::memory_order_release);
	m_marksFreed.store(written, std::memory_order_relaxed);
	m_samplesRead.store(m_samplesWritten.load(std::memory_order_acquire), std::memory_order_release);
	hasQueued = false;
}

} // namespace zem
