#include "Audio/Processes/CModTriode2Preparer.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <new>
#include <thread>

namespace zem {

namespace {

enum : std::int32_t
{
	kFree = 0,
	kFilling,
	kPosted,
	kRunning,
	kDone,
	kAbandoned,
};

struct CRecord
{
	std::atomic<std::int32_t> state{kFree};
	CModTriode2Preparer::CSettings settings;
	CModTriode2Preparer::CResult result;
};

constexpr auto kIdlePoll = std::chrono::milliseconds(2);

struct CShared
{
	CRecord records[CModTriode2Preparer::kRecordCount];
	// Guards users, worker and stopping (main thread) and the idle signal (worker and waiters);
	// the audio thread never takes it.
	std::mutex mutex;
	std::condition_variable wake;
	std::condition_variable idle;
	std::int32_t users = 0;
	bool stopping = false;
	// The module stopped the worker (its last exit); until it resumes, acquires do not run it.
	bool halted = false;
	// Static shutdown: nothing runs the worker again.
	bool ended = false;
	std::thread worker;
	std::atomic<bool> running{false};

	void startWorkerThread();
	void joinWorker(bool forGood);
	std::thread takeWorker()
	{
		stopping = true;
		running.store(false, std::memory_order_release);
		return std::move(worker);
	}
};

// Stops the worker for good at static shutdown, whatever definitions still hold it.
struct CSharedEnd
{
	CShared& s;
	~CSharedEnd() { s.joinWorker(true); }
};

// Never destroyed: definitions that outlive static shutdown (an instance a host never released)
// still release it safely.
CShared& shared()
{
	alignas(CShared) static unsigned char storage[sizeof(CShared)];
	static CShared* const instance = new (storage) CShared;
	static CSharedEnd end{*instance};
	return *instance;
}

bool busy(const CShared& s)
{
	for (const CRecord& record : s.records)
	{
		const std::int32_t state = record.state.load(std::memory_order_acquire);
		if (state == kPosted || state == kRunning || state == kFilling)
			return true;
	}
	return false;
}

// Worker: one pass over the records; whether any search ran.
bool serveOnce(CShared& s, CModTriode2Module& scratch)
{
	bool served = false;
	for (CRecord& record : s.records)
	{
		std::int32_t expected = kPosted;
		if (!record.state.compare_exchange_strong(expected, kRunning, std::memory_order_acq_rel))
			continue;
		record.result = scratch.solveRestState(record.settings);
		expected = kRunning;
		if (!record.state.compare_exchange_strong(expected, kDone, std::memory_order_acq_rel))
			record.state.store(kFree, std::memory_order_release);
		served = true;
	}
	return served;
}

void workerLoop()
{
	CShared& s = shared();
	CModTriode2Module scratch;
	std::unique_lock lock(s.mutex);
	while (!s.stopping)
	{
		lock.unlock();
		const bool served = serveOnce(s, scratch);
		lock.lock();
		if (served)
			s.idle.notify_all();
		else
			s.wake.wait_for(lock, kIdlePoll);
	}
}

} // namespace

// Main thread, `mutex` held.
void CShared::startWorkerThread()
{
	if (worker.joinable() || halted || ended || users == 0)
		return;
	stopping = false;
	worker = std::thread(workerLoop);
	running.store(true, std::memory_order_release);
}

void CShared::joinWorker(bool forGood)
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

void CModTriode2Preparer::acquire()
{
	CShared& s = shared();
	std::lock_guard lock(s.mutex);
	++s.users;
	s.startWorkerThread();
}

void CModTriode2Preparer::release()
{
	CShared& s = shared();
	std::thread finished;
	{
		std::lock_guard lock(s.mutex);
		if (s.users == 0 || --s.users > 0)
			return;
		finished = s.takeWorker();
	}
	s.wake.notify_all();
	if (finished.joinable())
		finished.join();
	// Results nobody took are dropped with the worker.
	for (CRecord& record : s.records)
		record.state.store(kFree, std::memory_order_release);
}

void CModTriode2Preparer::halt()
{
	shared().joinWorker(false);
}

void CModTriode2Preparer::resume()
{
	CShared& s = shared();
	std::lock_guard lock(s.mutex);
	s.halted = false;
	s.startWorkerThread();
}

bool CModTriode2Preparer::isRunning()
{
	return shared().running.load(std::memory_order_acquire);
}

std::int32_t CModTriode2Preparer::post(const CSettings& settings)
{
	CShared& s = shared();
	for (std::int32_t i = 0; i < kRecordCount; ++i)
	{
		CRecord& record = s.records[i];
		std::int32_t expected = kFree;
		if (!record.state.compare_exchange_strong(expected, kFilling, std::memory_order_acquire))
			continue;
		record.settings = settings;
		record.state.store(kPosted, std::memory_order_release);
		return i;
	}
	return -1;
}

bool CModTriode2Preparer::take(std::int32_t ticket, CResult& result)
{
	if (ticket < 0 || ticket >= kRecordCount)
		return false;
	CRecord& record = shared().records[ticket];
	if (record.state.load(std::memory_order_acquire) != kDone)
		return false;
	result = record.result;
	record.state.store(kFree, std::memory_order_release);
	return true;
}

void CModTriode2Preparer::abandon(std::int32_t ticket)
{
	if (ticket < 0 || ticket >= kRecordCount)
		return;
	CRecord& record = shared().records[ticket];
	std::int32_t state = record.state.load(std::memory_order_acquire);
	for (;;)
	{
		// A posted or finished record is freed here, a running one by the worker when it ends.
		const std::int32_t next = state == kRunning ? kAbandoned : kFree;
		if (state != kPosted && state != kDone && state != kRunning)
			return;
		if (record.state.compare_exchange_weak(state, next, std::memory_order_acq_rel))
			return;
	}
}

bool CModTriode2Preparer::waitIdle(double seconds)
{
	CShared& s = shared();
	std::unique_lock lock(s.mutex);
	return s.idle.wait_for(lock, std::chrono::duration<double>(seconds), [&s] { return !busy(s); });
}

} // namespace zem
