#include "Audio/Processes/CModSpectrumFrame.h"

#include "Audio/CAudioVizDataPool.h"
#include "Audio/CAudioVizDataSpectrum.h"
#include "Audio/MIRVO/CMIRVOFFTPlan.h"
#include "Core/CLockFreeStack.h"
#include "Core/CZemMemAllocator.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

namespace zem {

namespace {

constexpr auto kFrameWorkerPoll = std::chrono::milliseconds(2);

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
		// The plans' pool outlives this one: frames give their plans back when it ends.
		CMIRVOFFTPlan::pooledCount(1);
	}
	~CModSpectrumFramePool()
	{
		for (CLockFreeStack& stack : stacks)
			while (void* frame = stack.pop())
				delete static_cast<CModSpectrumFrame*>(frame);
	}
	static CModSpectrumFrame* make(std::int32_t order) { return new CModSpectrumFrame(order); }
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
			lock.lock();
			if (served)
				idle.notify_all();
			else
				wake.wait_for(lock, kFrameWorkerPoll);
		}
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
	std::thread worker;
	std::atomic<bool> running{false};
};

namespace {

CModSpectrumFramePool& pool()
{
	static CModSpectrumFramePool instance;
	return instance;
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
}

CModSpectrumFrame::~CModSpectrumFrame()
{
	CMIRVOFFTPlan::release(plan);
	delete[] m_values;
	// Packets still on their way come back to the pool, which goes with the last of them.
	if (packets != nullptr)
		packets->detach();
}

void CModSpectrumFrame::startWorker()
{
	CModSpectrumFramePool& frames = pool();
	std::lock_guard lock(frames.mutex);
	if (frames.users++ > 0)
		return;
	frames.stopping = false;
	frames.worker = std::thread([&frames] { frames.workerLoop(); });
	frames.running.store(true, std::memory_order_release);
}

void CModSpectrumFrame::stopWorker()
{
	CModSpectrumFramePool& frames = pool();
	std::thread finished;
	{
		std::lock_guard lock(frames.mutex);
		if (frames.users == 0 || --frames.users > 0)
			return;
		frames.stopping = true;
		frames.running.store(false, std::memory_order_release);
		finished = std::move(frames.worker);
	}
	frames.wake.notify_all();
	finished.join();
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
	return frame != nullptr ? frame : CModSpectrumFramePool::make(order);
}

void CModSpectrumFrame::release(CModSpectrumFrame* frame)
{
	if (frame == nullptr)
		return;
	CModSpectrumFramePool& frames = pool();
	frames.counts[frame->m_order].fetch_add(1, std::memory_order_relaxed);
	frames.stacks[frame->m_order].push(frame);
}

void CModSpectrumFrame::reserve(std::int32_t order, std::int32_t count)
{
	if (!isFrameOrder(order))
		return;
	while (pooledCount(order) < count)
		release(CModSpectrumFramePool::make(order));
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

} // namespace zem
