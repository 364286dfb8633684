#include "Core/CUpdateNotifier.h"

#include "Core/COwnedUpdateListener.h"
#include "support/ThreadTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <random>
#include <thread>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::COwnedUpdateListener;
using zem::CUpdateInfo;
using zem::CUpdateListener;
using zem::CUpdateNotifier;

namespace {

struct CRecorder
{
	std::vector<const CUpdateListener*> calls;
	std::vector<const CUpdateInfo*> records;
};

// Records every call in its owner; optional action run from inside onUpdate.
class CRecordingListener : public COwnedUpdateListener<CRecorder>
{
public:
	explicit CRecordingListener(CRecorder* recorder) : COwnedUpdateListener(recorder) {}

	void onUpdate(const CUpdateInfo* info) override
	{
		owner->calls.push_back(this);
		owner->records.push_back(info);
		if (action)
			action();
	}

	std::function<void()> action;
};

const void* keyName(std::int64_t key)
{
	return reinterpret_cast<const void*>(static_cast<std::intptr_t>(key));
}

// Listeners at known, ascending addresses.
std::vector<std::unique_ptr<CRecordingListener>> makeListeners(CRecorder& recorder, int count)
{
	std::vector<std::unique_ptr<CRecordingListener>> listeners;
	for (int i = 0; i < count; ++i)
		listeners.push_back(std::make_unique<CRecordingListener>(&recorder));
	std::sort(listeners.begin(), listeners.end());
	return listeners;
}

} // namespace

TEST(CUpdateNotifier, StripeOfAddress)
{
	EXPECT_EQ(CUpdateNotifier::stripeIndex(nullptr), 57);
	EXPECT_EQ(CUpdateNotifier::stripeIndex(reinterpret_cast<const void*>(4096)), 17);
	// Neighbouring objects spread over the stripes.
	std::vector<int> used(CUpdateNotifier::kStripeCount);
	for (std::uintptr_t address = 0x10000; address < 0x10000 + 64 * 256; address += 64)
		++used[CUpdateNotifier::stripeIndex(reinterpret_cast<const void*>(address))];
	EXPECT_GT(std::count_if(used.begin(), used.end(), [](int n) { return n > 0; }), 48);
}

TEST(CUpdateNotifier, CallsListenersOfTheKeyInAscendingAddressOrder)
{
	CUpdateNotifier notifier;
	CRecorder recorder;
	auto listeners = makeListeners(recorder, 6);
	// Attached in descending order, with one on another key.
	for (int i = 5; i >= 1; --i)
		listeners[i]->setNotifier(&notifier, keyName(7));
	listeners[0]->setNotifier(&notifier, keyName(8));
	listeners[3]->setNotifier(&notifier, keyName(7)); // again: one registration

	CUpdateInfo info{nullptr, 7};
	notifier.notify(&info);
	ASSERT_EQ(recorder.calls.size(), 5u);
	for (int i = 0; i < 5; ++i)
	{
		EXPECT_EQ(recorder.calls[i], listeners[i + 1].get());
		EXPECT_EQ(recorder.records[i], &info);
	}
	EXPECT_EQ(listeners[2]->getKey(), 7);

	recorder.calls.clear();
	info.key = 9;
	notifier.notify(&info);
	EXPECT_TRUE(recorder.calls.empty());
}

TEST(CUpdateNotifier, NullRecordReachesKeyZero)
{
	CUpdateNotifier notifier;
	CRecorder recorder;
	CRecordingListener zero(&recorder);
	CRecordingListener other(&recorder);
	zero.setNotifier(&notifier, nullptr);
	other.setNotifier(&notifier, keyName(1));
	notifier.notify(nullptr);
	ASSERT_EQ(recorder.calls.size(), 1u);
	EXPECT_EQ(recorder.calls[0], &zero);
	EXPECT_EQ(recorder.records[0], nullptr);
}

TEST(CUpdateNotifier, MovingToAnotherKeyDropsTheEmptyOldKey)
{
	CUpdateNotifier notifier;
	CRecorder recorder;
	CRecordingListener a(&recorder);
	CRecordingListener b(&recorder);
	a.setNotifier(&notifier, keyName(1));
	b.setNotifier(&notifier, keyName(1));
	a.setNotifier(&notifier, keyName(2));
	EXPECT_EQ(notifier.listenerCount(1), 1);
	EXPECT_EQ(notifier.listenerCount(2), 1);
	b.setNotifier(&notifier, keyName(2));
	EXPECT_EQ(notifier.keyCount(), 1);
	EXPECT_EQ(notifier.listenerCount(2), 2);

	a.setNotifier(nullptr);
	EXPECT_EQ(a.getNotifier(), nullptr);
	EXPECT_EQ(notifier.listenerCount(2), 1);
	notifier.removeListener(&a, 2);  // not registered: nothing changes
	notifier.removeListener(&b, 99); // no such key
	EXPECT_EQ(notifier.listenerCount(2), 1);
}

TEST(CUpdateNotifier, DestroyedNotifierClearsItsListeners)
{
	CRecorder recorder;
	CRecordingListener a(&recorder);
	CRecordingListener b(&recorder);
	auto notifier = std::make_unique<CUpdateNotifier>();
	a.setNotifier(notifier.get(), keyName(3));
	b.setNotifier(notifier.get(), keyName(4));
	notifier.reset();
	EXPECT_EQ(a.getNotifier(), nullptr);
	EXPECT_EQ(b.getNotifier(), nullptr);
	EXPECT_EQ(a.getKey(), 3);
	EXPECT_EQ(b.getKey(), 4);
	// Detaching and attaching again work normally.
	a.setNotifier(nullptr);
	CUpdateNotifier next;
	a.setNotifier(&next, keyName(5));
	CUpdateInfo info{nullptr, 5};
	next.notify(&info);
	EXPECT_EQ(recorder.calls.size(), 1u);
}

TEST(CUpdateNotifier, ListenerOfAGoneNotifierNeverTouchesIt)
{
	CRecorder recorder;
	// The notifier's memory stays mapped but is not a live notifier any more: a listener that
	// still held the address (attached while it was not live) must not write into it.
	alignas(CUpdateNotifier) unsigned char storage[sizeof(CUpdateNotifier)];
	auto* notifier = new (storage) CUpdateNotifier;
	notifier->~CUpdateNotifier();
	std::fill(std::begin(storage), std::end(storage), 0xA5);

	auto listener = std::make_unique<CRecordingListener>(&recorder);
	listener->setNotifier(notifier, keyName(1)); // not live: remembered, not joined
	EXPECT_EQ(listener->getNotifier(), notifier);
	EXPECT_EQ(listener->getKey(), 0);
	listener->setNotifier(nullptr);
	listener->setNotifier(notifier, keyName(1));
	listener.reset();
	EXPECT_TRUE(std::all_of(std::begin(storage), std::end(storage), [](unsigned char c) { return c == 0xA5; }));

	// A later attach to a live notifier works.
	CRecordingListener other(&recorder);
	other.setNotifier(notifier, keyName(1));
	CUpdateNotifier live;
	other.setNotifier(&live, keyName(1));
	CUpdateInfo info{nullptr, 1};
	live.notify(&info);
	EXPECT_EQ(recorder.calls.size(), 1u);
}

TEST(CUpdateNotifier, ListenersMayDetachFromInsideOnUpdate)
{
	CUpdateNotifier notifier;
	CRecorder recorder;
	auto listeners = makeListeners(recorder, 4);
	for (auto& listener : listeners)
		listener->setNotifier(&notifier, keyName(1));
	// The first detaches itself and the third; the second detaches the fourth and itself.
	listeners[0]->action = [&] {
		listeners[0]->setNotifier(nullptr);
		listeners[2]->setNotifier(nullptr);
	};
	listeners[1]->action = [&] {
		listeners[3]->setNotifier(nullptr);
		listeners[1]->setNotifier(nullptr);
	};
	CUpdateInfo info{nullptr, 1};
	notifier.notify(&info);
	ASSERT_EQ(recorder.calls.size(), 2u);
	EXPECT_EQ(recorder.calls[0], listeners[0].get());
	EXPECT_EQ(recorder.calls[1], listeners[1].get());
	EXPECT_EQ(notifier.keyCount(), 0);
}

// Notifying threads, attaching and detaching threads, a thread that keeps creating and
// destroying a notifier that the others attach to by its (possibly stale) address, and one
// whose listeners of that notifier die while it may be dying.
ZEM_THREAD_TEST(CUpdateNotifier, ConcurrentNotifyAttachDetach)
{
	class CCountingListener : public CUpdateListener
	{
	public:
		void onUpdate(const CUpdateInfo*) override { calls.fetch_add(1, std::memory_order_relaxed); }
		std::atomic<int> calls{0};
	};

	// Detaches in its own destructor, so no notify reaches it once its destruction has begun.
	class CShortLivedListener : public CCountingListener
	{
	public:
		~CShortLivedListener() override { setNotifier(nullptr); }
	};

	constexpr int kNotifiers = 3;
	constexpr int kListeners = 24;
	constexpr int kRounds = 3000;
	CUpdateNotifier notifiers[kNotifiers];
	CCountingListener listeners[kListeners];
	std::atomic<CUpdateNotifier*> churning{nullptr};
	std::atomic<bool> stop{false};

	auto notifyLoop = [&](int seed) {
		std::mt19937 random(seed);
		for (int round = 0; round < kRounds; ++round)
		{
			CUpdateInfo info{nullptr, static_cast<std::int64_t>(random() % 4)};
			notifiers[random() % kNotifiers].notify(&info);
		}
	};
	auto attachLoop = [&](int seed, int first) {
		std::mt19937 random(seed);
		for (int round = 0; round < kRounds; ++round)
		{
			CCountingListener& listener = listeners[first + random() % (kListeners / 2)];
			const unsigned choice = random() % 6;
			CUpdateNotifier* target = choice < kNotifiers ? &notifiers[choice] : choice == 3 ? churning.load() : nullptr;
			listener.setNotifier(target, keyName(random() % 4));
		}
	};
	auto churnLoop = [&] {
		while (!stop.load())
		{
			auto* notifier = new CUpdateNotifier;
			churning.store(notifier);
			CUpdateInfo info{nullptr, 1};
			notifier->notify(&info);
			std::this_thread::yield();
			churning.store(nullptr);
			delete notifier;
		}
	};

	// Listeners that die while the notifier they joined may be dying too.
	auto shortLivedLoop = [&] {
		for (int round = 0; round < kRounds / 4; ++round)
		{
			auto* listener = new CShortLivedListener;
			listener->setNotifier(churning.load(), keyName(1));
			std::this_thread::yield();
			delete listener;
		}
	};

	std::vector<std::thread> threads;
	threads.emplace_back(notifyLoop, 1);
	threads.emplace_back(notifyLoop, 2);
	threads.emplace_back(attachLoop, 3, 0);
	threads.emplace_back(attachLoop, 4, kListeners / 2);
	threads.emplace_back(shortLivedLoop);
	std::thread churner(churnLoop);
	for (std::thread& thread : threads)
		thread.join();
	stop.store(true);
	churner.join();

	int registered = 0;
	for (CUpdateNotifier& notifier : notifiers)
		for (std::int64_t key = 0; key < 4; ++key)
			registered += notifier.listenerCount(key);
	int attached = 0;
	for (CCountingListener& listener : listeners)
	{
		CUpdateNotifier* notifier = listener.getNotifier();
		attached += notifier == &notifiers[0] || notifier == &notifiers[1] || notifier == &notifiers[2];
		listener.setNotifier(nullptr);
	}
	EXPECT_EQ(registered, attached);
	for (CUpdateNotifier& notifier : notifiers)
		EXPECT_EQ(notifier.keyCount(), 0);
}

} // namespace
} // namespace ZEM_UNITY_ID
