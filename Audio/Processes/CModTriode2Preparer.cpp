#include "Audio/Processes/CModTriode2Preparer.h"

#include "Core/CPollingWorker.h"

#include <chrono>
#include <memory>
#include <new>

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

struct CShared;
bool serveOnce(CShared& s, CModTriode2Module& scratch);

struct CShared
{
	CRecord records[CModTriode2Preparer::kRecordCount];
	// The worker's own module for the searches, made with its first round and gone with its last.
	std::unique_ptr<CModTriode2Module> scratch;
	// The audio thread never waits for it: it only posts records the rounds find.
	CPollingWorker worker{kIdlePoll,
		[this] {
			if (scratch == nullptr)
				scratch = std::make_unique<CModTriode2Module>();
			return serveOnce(*this, *scratch);
		},
		[this] { scratch.reset(); }};
};

// Never destroyed: a worker that a definition left running at exit must not meet a destroyed
// thread object (the shared tree's release at unload stops it first).
CShared& shared()
{
	alignas(CShared) static unsigned char storage[sizeof(CShared)];
	static CShared* const instance = new (storage) CShared;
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

} // namespace

void CModTriode2Preparer::acquire()
{
	shared().worker.start();
}

void CModTriode2Preparer::release()
{
	CShared& s = shared();
	if (!s.worker.stop())
		return;
	// Results nobody took are dropped with the worker.
	for (CRecord& record : s.records)
		record.state.store(kFree, std::memory_order_release);
}

bool CModTriode2Preparer::isRunning()
{
	return shared().worker.isRunning();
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
	return s.worker.waitUntil(seconds, [&s] { return !busy(s); });
}

} // namespace zem
