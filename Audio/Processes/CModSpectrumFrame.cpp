#include "Audio/Processes/CModSpectrumFrame.h"

#include "Audio/CAudioVizData.h"
#include "Audio/CAudioVizDataPool.h"
#include "Audio/CAudioVizDataSpectrum.h"
#include "Audio/MIRVO/CMIRVOFFTPlan.h"
#include "Audio/Processes/CMeterLane.h"
#include "Audio/Processes/CModSpectrumModule.h"
#include "Core/CLockFreeStack.h"
#include "Core/CZemMemAllocator.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

#include <time.h>

namespace zem {

namespace {

constexpr auto kFrameWorkerPoll = std::chrono::milliseconds(2);
// Hop slots per frame: about 2^17 samples (1 MB), at least 4 and at most 64. The worker polls
// every 2 ms; at 8X with a host block of 4096 a 2048-point analyser queues 32 hops per block.
constexpr std::int32_t kHopSamplesBudgetOrder = 17;
constexpr std::uint32_t kMinHops = 4;
constexpr std::uint32_t kMaxHops = 64;

std::uint32_t hopCapacityOf(std::int32_t order)
{
	const std::uint32_t budget = order >= kHopSamplesBudgetOrder ? 1u : 1u << (kHopSamplesBudgetOrder - order);
	return std::clamp(budget, kMinHops, kMaxHops);
}

double threadCpuSeconds()
{
	timespec now{};
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
	return double(now.tv_sec) + 1e-9 * double(now.tv_nsec);
}

bool isFrameOrder(std::int32_t order)
{
	return order >= 1 && order <= CModSpectrumFrame::kMaxOrder;
}

CAudioVizData* makeFramePacket(void* context)
{
	auto* packet = zemNew<CAudioVizDataSpectrum>();
	packet->values.resize(*static_cast<std::int32_t*>(context));
	return packet;
}

} // namespace

// The free frames by order, the orders the audio thread found missing, and the worker.
class CModSpectrumFramePool
{
public:
	CModSpectrumFramePool()
	{
		// The plans' pool and the meter lanes' pool outlive this one's end: frames give their
		// plans back then, and the worker runs the lanes until it is joined.
		CMIRVOFFTPlan::pooledCount(1);
		CMeterLane::pooledCount();
	}
	// Static shutdown: the worker stops for good and the pooled frames are freed. Frames still
	// held (an instance a host never released) stay with their holders.
	void end()
	{
		joinWorker(true);
		for (CLockFreeStack& stack : stacks)
			while (void* frame = stack.pop())
				delete static_cast<CModSpectrumFrame*>(frame);
	}
	// Main thread, `mutex` held: runs the worker unless the module has stopped it.
	void startWorkerThread()
	{
		if (worker.joinable() || halted || ended || users == 0)
			return;
		stopping = false;
		alive.store(true, std::memory_order_seq_cst);
		worker = std::thread([this] { workerLoop(); });
		running.store(true, std::memory_order_release);
	}
	// Main thread: stops and joins the worker, whatever definitions still hold it; with
	// `forGood`, no start runs it again.
	void joinWorker(bool forGood)
	{
		std::thread finished;
		{
			std::lock_guard lock(mutex);
			halted = true;
			ended = ended || forGood;
			finished = takeWorker();
		}
		wake.notify_all();
		if (finished.joinable())
			finished.join();
	}
	// `mutex` held: the running worker, told to stop.
	std::thread takeWorker()
	{
		stopping = true;
		running.store(false, std::memory_order_release);
		return std::move(worker);
	}
	CModSpectrumFrame* make(std::int32_t order)
	{
		auto* frame = new CModSpectrumFrame(order);
		frame->m_nextMade = made.load(std::memory_order_relaxed);
		while (!made.compare_exchange_weak(frame->m_nextMade, frame, std::memory_order_release, std::memory_order_relaxed))
		{
		}
		return frame;
	}
	// The holder's thread or the worker: drops what a retired frame still carries and pools it.
	static void recycle(CModSpectrumFrame* frame)
	{
		frame->clearHandOver();
		CModSpectrumFrame::release(frame);
	}
	static void recycleIfRetired(CModSpectrumFrame* frame)
	{
		if (frame->m_retired.load(std::memory_order_acquire) && frame->m_retired.exchange(false, std::memory_order_acq_rel))
			recycle(frame);
	}
	// Worker: each frame's hops in order, then retired frames back to the pool; whether any hop
	// was finished.
	bool serveHops()
	{
		bool served = false;
		for (CModSpectrumFrame* frame = made.load(std::memory_order_acquire); frame != nullptr; frame = frame->m_nextMade)
		{
			if (frame->m_retired.load(std::memory_order_acquire))
			{
				recycleIfRetired(frame);
				continue;
			}
			while (CSpectrumHop* hop = frame->nextHop())
			{
				CModSpectrumModule::analyseHop(*frame, *hop);
				frame->finishHop();
				served = true;
			}
		}
		return served;
	}
	void sweepRetired()
	{
		for (CModSpectrumFrame* frame = made.load(std::memory_order_acquire); frame != nullptr; frame = frame->m_nextMade)
			recycleIfRetired(frame);
	}
	// Any thread, lock-free: a pooled frame of the order, or null.
	CModSpectrumFrame* take(std::int32_t order);

	// Worker: makes one frame of each wanted order; whether it made any.
	bool serveOnce()
	{
		// The marks go once the frames wait in the pool; one asked for again meanwhile is asked
		// again by the analyser's next block, which still finds none.
		const std::uint32_t orders = wanted.load(std::memory_order_acquire);
		for (std::int32_t order = 1; order <= CModSpectrumFrame::kMaxOrder; ++order)
			if ((orders & (1u << order)) != 0)
				CModSpectrumFrame::release(make(order));
		wanted.fetch_and(~orders, std::memory_order_acq_rel);
		return orders != 0;
	}
	void workerLoop()
	{
		std::unique_lock lock(mutex);
		while (!stopping)
		{
			lock.unlock();
			const bool served = serveOnce();
			const bool analysed = serveHops();
			// The level meters' lanes ride on the same round.
			const bool metered = CMeterLane::serveAll();
			workerCpu.store(threadCpuSeconds(), std::memory_order_relaxed);
			lock.lock();
			if (served || analysed || metered)
				idle.notify_all();
			else
				wake.wait_for(lock, kFrameWorkerPoll);
		}
		lock.unlock();
		// A frame retired from here on is recycled by its holder; one retired before, here.
		alive.store(false, std::memory_order_seq_cst);
		sweepRetired();
		CMeterLane::sweepRetired();
		lock.lock();
		idle.notify_all();
	}

	CLockFreeStack stacks[CModSpectrumFrame::kMaxOrder + 1];
	std::atomic<std::int32_t> counts[CModSpectrumFrame::kMaxOrder + 1] = {};
	// Bit n: the audio thread found no frame of order n.
	std::atomic<std::uint32_t> wanted{0};
	// Guards users, worker and stopping (main thread) and the idle signal (worker and waiters);
	// the audio thread never takes it.
	std::mutex mutex;
	std::condition_variable wake;
	std::condition_variable idle;
	std::int32_t users = 0;
	bool stopping = false;
	// The module stopped the worker (its last exit); until it resumes, starts do not run it.
	bool halted = false;
	// Static shutdown has ended the pool: nothing runs the worker again.
	bool ended = false;
	std::thread worker;
	std::atomic<bool> running{false};
	// From the start until the worker's last round; then holders recycle their own frames.
	std::atomic<bool> alive{false};
	std::atomic<CModSpectrumFrame*> made{nullptr};
	std::atomic<double> workerCpu{0.0};
	std::atomic<std::int64_t> dropped{0};
};

namespace {

// Ends the pool at static shutdown: registered after the statics the pool's construction made,
// it runs before their destruction.
struct CFramePoolEnd
{
	CModSpectrumFramePool& frames;
	~CFramePoolEnd() { frames.end(); }
};

// Never destroyed: holders that outlive static shutdown (an instance a host never released, an
// object destroyed by a later static) still stop the worker and give their frames back safely.
CModSpectrumFramePool& pool()
{
	alignas(CModSpectrumFramePool) static unsigned char storage[sizeof(CModSpectrumFramePool)];
	static CModSpectrumFramePool* const instance = new (storage) CModSpectrumFramePool;
	static CFramePoolEnd end{*instance};
	return *instance;
}

} // namespace

CModSpectrumFrame::CModSpectrumFrame(std::int32_t order) : m_order(order)
{
	const std::int32_t n = 1 << order;
	std::int32_t k = n / 2 + 1;
	plan = CMIRVOFFTPlan::acquire(order);
	m_values = new double[static_cast<std::size_t>(2 * n + 5 * k)]();
	ring = m_values;
	window = ring + n;
	magnitudes = window + n;
	primaryValues = magnitudes + k;
	primaryMean = primaryValues + k;
	secondaryValues = primaryMean + k;
	secondaryMean = secondaryValues + k;
	packets = CAudioVizDataPool::create(kPacketsPerPool, makeFramePacket, &k);
	m_hopCapacity = hopCapacityOf(order);
	m_hops = new CSpectrumHop[m_hopCapacity];
	// N samples, rounded up to whole cache lines.
	const std::size_t stride = static_cast<std::size_t>(n) + 8;
	m_hopSamples = new double[static_cast<std::size_t>(m_hopCapacity) * stride];
	for (std::uint32_t slot = 0; slot < m_hopCapacity; ++slot)
		m_hops[slot].samples = m_hopSamples + static_cast<std::size_t>(slot) * stride;
}

CModSpectrumFrame::~CModSpectrumFrame()
{
	clearHandOver();
	CMIRVOFFTPlan::release(plan);
	delete[] m_values;
	delete[] m_hops;
	delete[] m_hopSamples;
	// Packets still on their way come back to the pool, which goes with the last of them.
	if (packets != nullptr)
		packets->detach();
}

void CModSpectrumFrame::startWorker()
{
	CModSpectrumFramePool& frames = pool();
	std::lock_guard lock(frames.mutex);
	++frames.users;
	frames.startWorkerThread();
}

void CModSpectrumFrame::stopWorker()
{
	CModSpectrumFramePool& frames = pool();
	std::thread finished;
	{
		std::lock_guard lock(frames.mutex);
		if (frames.users == 0 || --frames.users > 0)
			return;
		finished = frames.takeWorker();
	}
	frames.wake.notify_all();
	if (finished.joinable())
		finished.join();
}

void CModSpectrumFrame::haltWorker()
{
	pool().joinWorker(false);
}

void CModSpectrumFrame::resumeWorker()
{
	CModSpectrumFramePool& frames = pool();
	std::lock_guard lock(frames.mutex);
	frames.halted = false;
	frames.startWorkerThread();
}

bool CModSpectrumFrame::isWorkerRunning()
{
	return pool().running.load(std::memory_order_acquire);
}

CModSpectrumFrame* CModSpectrumFramePool::take(std::int32_t order)
{
	void* frame = stacks[order].pop();
	if (frame != nullptr)
		counts[order].fetch_sub(1, std::memory_order_relaxed);
	return static_cast<CModSpectrumFrame*>(frame);
}

CModSpectrumFrame* CModSpectrumFrame::acquire(std::int32_t order)
{
	if (!isFrameOrder(order))
		return nullptr;
	CModSpectrumFramePool& frames = pool();
	CModSpectrumFrame* frame = frames.take(order);
	if (frame == nullptr)
		frames.wanted.fetch_or(1u << order, std::memory_order_acq_rel);
	return frame;
}

CModSpectrumFrame* CModSpectrumFrame::acquireOrMake(std::int32_t order)
{
	if (!isFrameOrder(order))
		return nullptr;
	CModSpectrumFrame* frame = pool().take(order);
	return frame != nullptr ? frame : pool().make(order);
}

void CModSpectrumFrame::release(CModSpectrumFrame* frame)
{
	if (frame == nullptr)
		return;
	CModSpectrumFramePool& frames = pool();
	if (frame->hasQueued)
	{
		// The worker may be inside one of its hops: it drops the rest and pools the frame. Where
		// it has ended (or ends meanwhile), the exchange decides who does.
		frame->hasQueued = false;
		frame->m_retired.store(true, std::memory_order_seq_cst);
		if (!frames.alive.load(std::memory_order_seq_cst))
			CModSpectrumFramePool::recycleIfRetired(frame);
		return;
	}
	frames.counts[frame->m_order].fetch_add(1, std::memory_order_relaxed);
	frames.stacks[frame->m_order].push(frame);
}

void CModSpectrumFrame::reserve(std::int32_t order, std::int32_t count)
{
	if (!isFrameOrder(order))
		return;
	while (pooledCount(order) < count)
		release(pool().make(order));
}

std::int32_t CModSpectrumFrame::pooledCount(std::int32_t order)
{
	return isFrameOrder(order) ? pool().counts[order].load(std::memory_order_relaxed) : 0;
}

bool CModSpectrumFrame::waitIdle(double seconds)
{
	CModSpectrumFramePool& frames = pool();
	std::unique_lock lock(frames.mutex);
	return frames.idle.wait_for(lock, std::chrono::duration<double>(seconds),
		[&frames] { return frames.wanted.load(std::memory_order_acquire) == 0; });
}

bool CModSpectrumFrame::waitHops(double seconds)
{
	CModSpectrumFramePool& frames = pool();
	std::unique_lock lock(frames.mutex);
	return frames.idle.wait_for(lock, std::chrono::duration<double>(seconds),
			   [this, &frames] { return hopsPending() == 0 || !frames.alive.load(std::memory_order_acquire); })
		&& hopsPending() == 0;
}

double CModSpectrumFrame::workerCpuSeconds()
{
	return pool().workerCpu.load(std::memory_order_relaxed);
}

std::int64_t CModSpectrumFrame::droppedHops()
{
	return pool().dropped.load(std::memory_order_relaxed);
}

void CModSpectrumFrame::countDroppedHop()
{
	pool().dropped.fetch_add(1, std::memory_order_relaxed);
}

bool CModSpectrumFrame::isWorkerAlive()
{
	return pool().alive.load(std::memory_order_acquire);
}

CSpectrumHop* CModSpectrumFrame::hopToFill()
{
	const std::uint32_t written = m_hopsWritten.load(std::memory_order_relaxed);
	if (written - m_hopsFreed.load(std::memory_order_relaxed) >= m_hopCapacity)
		return nullptr;
	return &m_hops[written % m_hopCapacity];
}

void CModSpectrumFrame::pushHop()
{
	hasQueued = true;
	m_hopsWritten.fetch_add(1, std::memory_order_release);
}

CSpectrumHop* CModSpectrumFrame::nextHop()
{
	const std::uint32_t analysed = m_hopsAnalysed.load(std::memory_order_relaxed);
	if (analysed == m_hopsWritten.load(std::memory_order_acquire))
		return nullptr;
	return &m_hops[analysed % m_hopCapacity];
}

void CModSpectrumFrame::finishHop()
{
	m_hopsAnalysed.fetch_add(1, std::memory_order_release);
}

CSpectrumHop* CModSpectrumFrame::analysedHop()
{
	const std::uint32_t freed = m_hopsFreed.load(std::memory_order_relaxed);
	if (freed == m_hopsAnalysed.load(std::memory_order_acquire))
		return nullptr;
	return &m_hops[freed % m_hopCapacity];
}

void CModSpectrumFrame::freeHop()
{
	m_hopsFreed.fetch_add(1, std::memory_order_relaxed);
}

void CModSpectrumFrame::clearHandOver()
{
	const std::uint32_t written = m_hopsWritten.load(std::memory_order_acquire);
	for (std::uint32_t h = m_hopsFreed.load(std::memory_order_relaxed); h != written; ++h)
		for (CAudioVizData*& packet : m_hops[h % m_hopCapacity].packets)
		{
			CAudioVizData::release(packet);
			packet = nullptr;
		}
	m_hopsAnalysed.store(written, std::memory_order_release);
	m_hopsFreed.store(written, std::memory_order_relaxed);
	hasQueued = false;
}

} // namespace zem
