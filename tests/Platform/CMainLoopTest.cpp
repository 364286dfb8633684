/*
 * Tests CMainLoop's timers, its queue of posted work, and its wake-up through file descriptors.
 * The timer tests use a fake clock, so time moves only when a test says so and pump(0) runs what
 * is due without waiting. The queue tests post callbacks with a context and a value, then check
 * how many ran, in what order and on which thread. Some of them post from other threads while the
 * test thread runs the loop. An error returned by a call belongs to the caller, who releases it.
 */
#include "Platform/CMainLoop.h"

#include "Core/CErrorChain.h"
#include "support/ThreadTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <poll.h>
#include <thread>
#include <utility>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CErrorChain;
using zem::CLoopClock;
using zem::CMainLoop;

namespace {

// Nanoseconds in a millisecond, as the loop and its clock count in nanoseconds.
constexpr std::int64_t kMs = 1000000;

class CFakeClock : public CLoopClock
{
public:
	std::int64_t nowNs() const override { return now; }
	std::int64_t now = 1000 * kMs;
};

// Records ticks as (timer id, fake time) and can act on the loop from inside a tick.
struct CTickLog
{
	CMainLoop* loop = nullptr;
	CFakeClock* clock = nullptr;
	std::vector<std::pair<std::uint64_t, std::int64_t>> ticks;
	// The timer to remove whenever a tick arrives; 0 means none.
	std::uint64_t removeOnTick = 0;

	// The tick is recorded before the removal, so a timer that removes itself still counts once.
	static CErrorChain* onTick(void* context, std::uint64_t timerId)
	{
		CTickLog& log = *static_cast<CTickLog*>(context);
		log.ticks.emplace_back(timerId, log.clock->now);
		if (log.removeOnTick != 0)
			log.loop->removeTimer(log.removeOnTick);
		return nullptr;
	}
	int count(std::uint64_t id) const
	{
		int n = 0;
		for (const auto& tick : ticks)
			n += tick.first == id;
		return n;
	}
};

class CMainLoopTimers : public ::testing::Test
{
protected:
	void SetUp() override
	{
		log.loop = &loop;
		log.clock = &clock;
		ASSERT_EQ(loop.init(), nullptr);
	}
	std::uint64_t addTimer(std::int64_t periodMs)
	{
		std::uint64_t id = 0;
		EXPECT_EQ(loop.addTimer(&CTickLog::onTick, &log, periodMs * kMs, id), nullptr);
		return id;
	}
	// Moves the fake time forward in steps, processing the loop after each.
	void advance(std::int64_t totalMs, std::int64_t stepMs = 1)
	{
		for (std::int64_t done = 0; done < totalMs; done += stepMs)
		{
			clock.now += stepMs * kMs;
			loop.pump(0);
		}
	}
	// Equal to the fake clock's first value, so tick times can be checked relative to it.
	std::int64_t start = 1000 * kMs;
	// Declared before the loop, which takes it by reference: members are built in this order and
	// destroyed in reverse, so the clock outlives the loop.
	CFakeClock clock;
	CMainLoop loop{clock};
	CTickLog log;
};

} // namespace

TEST_F(CMainLoopTimers, TicksOnePeriodAfterAddingThenEveryPeriod)
{
	const std::uint64_t fast = addTimer(10);
	const std::uint64_t slow = addTimer(25);
	EXPECT_EQ(loop.nextTimeoutNs(), 10 * kMs);
	advance(9);
	EXPECT_TRUE(log.ticks.empty());
	// Brings the time to 100 ms in steps of 1 ms: ten ticks for the 10 ms timer and four for the
	// 25 ms one.
	advance(91);
	EXPECT_EQ(log.count(fast), 10);
	EXPECT_EQ(log.count(slow), 4);
	std::vector<std::int64_t> slowTimes;
	for (const auto& tick : log.ticks)
		if (tick.first == slow)
			slowTimes.push_back(tick.second - start);
	EXPECT_EQ(slowTimes, (std::vector<std::int64_t>{25 * kMs, 50 * kMs, 75 * kMs, 100 * kMs}));
}

// Missed periods are not made up for. The ticks due at 10, 20 and 30 ms collapse into one at 35
// ms, and the next is due a full period after that, at 45 ms.
TEST_F(CMainLoopTimers, LateLoopTicksOnceAndKeepsThePeriod)
{
	const std::uint64_t id = addTimer(10);
	advance(35, 35);
	EXPECT_EQ(log.count(id), 1);
	EXPECT_EQ(loop.nextTimeoutNs(), 10 * kMs);
	advance(10, 10);
	EXPECT_EQ(log.count(id), 2);
}

// The new period counts from the change, not from when the timer was added: 7 ms + 20 ms = 27 ms,
// with nothing at 10 ms.
TEST_F(CMainLoopTimers, ChangingThePeriodRestartsTheTimer)
{
	const std::uint64_t id = addTimer(10);
	advance(7);
	EXPECT_TRUE(loop.changeTimerPeriod(id, 20 * kMs));
	advance(19);
	EXPECT_EQ(log.count(id), 0);
	advance(1);
	ASSERT_EQ(log.count(id), 1);
	EXPECT_EQ(log.ticks[0].second - start, 27 * kMs);
	advance(20);
	EXPECT_EQ(log.count(id), 2);
	// A period of 0 and an unknown id are both refused.
	EXPECT_FALSE(loop.changeTimerPeriod(id, 0));
	EXPECT_FALSE(loop.changeTimerPeriod(12345, 5 * kMs));
}

TEST_F(CMainLoopTimers, NoTickAfterRemoval)
{
	const std::uint64_t removed = addTimer(10);
	const std::uint64_t kept = addTimer(10);
	advance(10);
	EXPECT_TRUE(loop.removeTimer(removed));
	EXPECT_FALSE(loop.removeTimer(removed));
	advance(50);
	EXPECT_EQ(log.count(removed), 1);
	// One tick before the removal of the other timer and five in the 50 ms after it.
	EXPECT_EQ(log.count(kept), 6);
	EXPECT_EQ(loop.timerCount(), 1);
	EXPECT_TRUE(loop.removeTimer(kept));
	// With no timers left there is nothing to wait for, which is reported as -1.
	EXPECT_EQ(loop.nextTimeoutNs(), -1);
}

TEST_F(CMainLoopTimers, TimerRemovedFromInsideItsOwnTickNeverTicksAgain)
{
	const std::uint64_t id = addTimer(5);
	log.removeOnTick = id;
	advance(50);
	EXPECT_EQ(log.count(id), 1);
	EXPECT_EQ(loop.timerCount(), 0);
}

TEST_F(CMainLoopTimers, TimerRemovedByAnotherTickOfTheSamePassDoesNotTick)
{
	const std::uint64_t first = addTimer(10);
	const std::uint64_t second = addTimer(10); // due at the same time, ticks after the first
	log.removeOnTick = second;
	// A single step past the due time, so both timers are due in the same pass and the first one's
	// tick removes the second before its turn.
	advance(30, 30);
	EXPECT_EQ(log.count(first), 1);
	EXPECT_EQ(log.count(second), 0);
}

TEST_F(CMainLoopTimers, InvalidTimersAreRefused)
{
	// Starts at a value other than 0 to show that a refused call resets it.
	std::uint64_t id = 99;
	CErrorChain* error = loop.addTimer(&CTickLog::onTick, &log, 0, id);
	EXPECT_NE(error, nullptr);
	EXPECT_EQ(id, 0u);
	CErrorChain::release(error);
	error = loop.addTimer(nullptr, &log, kMs, id);
	EXPECT_NE(error, nullptr);
	CErrorChain::release(error);
	EXPECT_EQ(loop.timerCount(), 0);
}

namespace {

// Collects posted values without a lock. This works because the callbacks run on the thread that
// runs the loop, the same one that reads the record afterwards.
struct CPostRecord
{
	CMainLoop* loop;
	std::vector<std::uint64_t> values;
	bool allOnLoopThread = true;

	static CErrorChain* onPosted(void* context, std::uint64_t value)
	{
		CPostRecord& record = *static_cast<CPostRecord*>(context);
		record.values.push_back(value);
		// Once false it stays false, so one call on a wrong thread is enough to fail the test.
		record.allOnLoopThread = record.allOnLoopThread && record.loop->isLoopThread();
		return nullptr;
	}
	static CErrorChain* failing(void*, std::uint64_t)
	{
		return CErrorChain::add(nullptr, "Test/Posted", 3, zem::emptyString, "posted work failed");
	}
};

} // namespace

// Four threads post at the same time. Their work may mix, but nothing may be lost and each
// thread's own order has to hold.
ZEM_THREAD_TEST(CMainLoop, ConcurrentPostsRunOnTheLoopThreadInPerThreadOrder)
{
	constexpr int kThreads = 4;
	constexpr int kPostsEach = 2000;
	CMainLoop loop;
	ASSERT_EQ(loop.init(), nullptr);
	CPostRecord record{&loop, {}, true};
	std::atomic<int> refused{0};
	std::vector<std::thread> posters;
	for (int t = 0; t < kThreads; ++t)
		posters.emplace_back([&, t] {
			// The upper half of the value is the thread and the lower half its running number, so
			// thread 3's post 5 is 0x300000005.
			for (int i = 0; i < kPostsEach; ++i)
				if (CErrorChain* error = loop.post(&CPostRecord::onPosted, &record, std::uint64_t(t) << 32 | i))
				{
					++refused;
					CErrorChain::release(error);
				}
		});
	// Each wait ends as soon as work arrives; the limit only guards against a lost wake-up.
	for (int spins = 0; spins < 100000 && record.values.size() < std::size_t(kThreads * kPostsEach); ++spins)
		loop.pump(5000 * kMs);
	for (std::thread& poster : posters)
		poster.join();
	// Runs whatever is still queued, so that work beyond the expected count would show up in the
	// size check.
	loop.pump(0);

	EXPECT_EQ(refused.load(), 0);
	ASSERT_EQ(record.values.size(), std::size_t(kThreads * kPostsEach));
	EXPECT_TRUE(record.allOnLoopThread);
	// Starting at -1 makes 0 the first number accepted from each thread. A gap, a repeat or a swap
	// breaks the +1 rule.
	std::vector<std::int64_t> lastOf(kThreads, -1);
	for (std::uint64_t value : record.values)
	{
		const int thread = int(value >> 32);
		const std::int64_t sequence = std::int64_t(value & 0xFFFFFFFF);
		ASSERT_EQ(sequence, lastOf[thread] + 1);
		lastOf[thread] = sequence;
	}
}

// Adds and removes timers on the loop thread while another thread keeps posting, and checks that
// neither disturbs the other.
ZEM_THREAD_TEST(CMainLoop, ConcurrentPostingWhileTheLoopRemovesTimers)
{
	CFakeClock clock;
	CMainLoop loop(clock);
	ASSERT_EQ(loop.init(), nullptr);
	CTickLog log;
	log.loop = &loop;
	log.clock = &clock;
	CPostRecord record{&loop, {}, true};
	std::atomic<bool> stop{false};
	std::atomic<int> posted{0};
	std::thread poster([&] {
		while (!stop)
		{
			// Keep a short queue: the point is posting while timers change, not a flood.
			if (loop.queuedCount() > 64)
			{
				std::this_thread::yield();
				continue;
			}
			if (CErrorChain* error = loop.post(&CPostRecord::onPosted, &record, 0))
				CErrorChain::release(error);
			else
				++posted;
		}
	});
	for (int round = 0; round < 200; ++round)
	{
		std::uint64_t id = 0;
		ASSERT_EQ(loop.addTimer(&CTickLog::onTick, &log, kMs, id), nullptr);
		// Exactly one period, so one tick is due. After the removal the clock moves five periods
		// further and the count must not change.
		clock.now += kMs;
		loop.pump(0);
		ASSERT_EQ(log.count(id), 1);
		ASSERT_TRUE(loop.removeTimer(id));
		clock.now += 5 * kMs;
		loop.pump(0);
		ASSERT_EQ(log.count(id), 1);
	}
	stop = true;
	poster.join();
	// The poster has been joined, so nothing new can arrive and the queue is sure to run empty.
	while (loop.queuedCount() > 0)
		loop.pump(0);
	EXPECT_EQ(record.values.size(), std::size_t(posted.load()));
	EXPECT_TRUE(record.allOnLoopThread);
}

TEST(CMainLoop, QueueGrowsAndWrapsInOrder)
{
	CMainLoop loop;
	CPostRecord record{&loop, {}, true};
	std::uint64_t next = 0;
	// Uneven batches, 713 values in total. Each one is emptied before the next begins, so the
	// queue's start moves on and later batches begin at different places in it.
	for (int batch : {60, 150, 3, 500})
	{
		for (int i = 0; i < batch; ++i)
			ASSERT_EQ(loop.post(&CPostRecord::onPosted, &record, next++), nullptr);
		EXPECT_EQ(loop.processReady(), batch);
	}
	ASSERT_EQ(record.values.size(), next);
	for (std::uint64_t i = 0; i < next; ++i)
		ASSERT_EQ(record.values[i], i);
}

TEST(CMainLoop, CancelledWorkAndFailingWorkDoNotStopTheRest)
{
	CMainLoop loop;
	CPostRecord record{&loop, {}, true};
	int gone = 0;
	ASSERT_EQ(loop.post(&CPostRecord::onPosted, &record, 1), nullptr);
	// The context is a plain int, not a record, so this callback must not run. cancelPosted has to
	// find the entry by its context.
	ASSERT_EQ(loop.post(&CPostRecord::onPosted, &gone, 2), nullptr);
	ASSERT_EQ(loop.post(&CPostRecord::failing, nullptr, 3), nullptr);
	ASSERT_EQ(loop.post(&CPostRecord::onPosted, &record, 4), nullptr);
	loop.cancelPosted(&gone);
	// The cancelled entry is not counted, but the failing one is.
	EXPECT_EQ(loop.processReady(), 3);
	EXPECT_EQ(record.values, (std::vector<std::uint64_t>{1, 4}));
	CErrorChain* error = loop.post(nullptr, nullptr, 0);
	EXPECT_NE(error, nullptr);
	CErrorChain::release(error);
}

TEST(CMainLoop, WorkPostedByWorkRunsInTheNextPass)
{
	CMainLoop loop;
	ASSERT_EQ(loop.init(), nullptr);
	// Posts itself again from inside its own callback. A pass has to stop at the work that was
	// queued when it began, or processReady would not return.
	struct CRepost
	{
		CMainLoop* loop;
		int runs = 0;
		static CErrorChain* run(void* context, std::uint64_t)
		{
			CRepost& self = *static_cast<CRepost*>(context);
			++self.runs;
			return self.loop->post(&CRepost::run, context, 0);
		}
	} repost{&loop};
	ASSERT_EQ(loop.post(&CRepost::run, &repost, 0), nullptr);
	EXPECT_EQ(loop.processReady(), 1);
	EXPECT_EQ(loop.processReady(), 1);
	EXPECT_EQ(repost.runs, 2);
	// Still pending, so the wake-up descriptor stays readable for a host that watches it.
	pollfd watched{loop.wakeDescriptor(), POLLIN, 0};
	EXPECT_EQ(poll(&watched, 1, 0), 1);
	// The third run is still queued with a pointer to the local object, so it is withdrawn before
	// that object goes away.
	loop.cancelPosted(&repost);
}

// The host driver: the host watches the descriptors and calls processReady when one is readable.
ZEM_THREAD_TEST(CMainLoop, DescriptorsBecomeReadableForAHostRunLoop)
{
	CMainLoop loop;
	ASSERT_EQ(loop.init(), nullptr);
	pollfd watched[2] = {{loop.wakeDescriptor(), POLLIN, 0}, {loop.timerDescriptor(), POLLIN, 0}};
	// Neither descriptor may be readable while there is no work and no timer.
	EXPECT_EQ(poll(watched, 2, 0), 0);

	CPostRecord record{&loop, {}, true};
	std::thread([&] { ASSERT_EQ(loop.post(&CPostRecord::onPosted, &record, 7), nullptr); }).join();
	// The limit of 10 seconds only matters on failure; poll returns as soon as the post has woken
	// the loop.
	ASSERT_EQ(poll(watched, 2, 10000), 1);
	EXPECT_TRUE(watched[0].revents & POLLIN);
	EXPECT_EQ(loop.processReady(), 1);
	// processReady must also reset the wake-up, or a host would keep calling it with nothing to
	// do.
	EXPECT_EQ(poll(watched, 2, 0), 0);

	CTickLog log;
	// Only the log reads this clock. The loop was made without one and runs in real time, so the
	// descriptor fires by itself after 1 ms.
	CFakeClock unused;
	log.clock = &unused;
	std::uint64_t id = 0;
	ASSERT_EQ(loop.addTimer(&CTickLog::onTick, &log, kMs, id), nullptr);
	ASSERT_EQ(poll(watched, 2, 10000), 1);
	EXPECT_TRUE(watched[1].revents & POLLIN);
	EXPECT_EQ(loop.processReady(), 1);
	EXPECT_EQ(log.count(id), 1);
}

ZEM_THREAD_TEST(CMainLoop, RunEndsOnQuitFromAnotherThread)
{
	CMainLoop loop;
	ASSERT_EQ(loop.init(), nullptr);
	// Set before the thread starts, because that thread finds the loop through main().
	CMainLoop::setMain(&loop);
	CPostRecord record{&loop, {}, true};
	std::thread other([&] {
		CMainLoop* main = CMainLoop::main();
		ASSERT_EQ(main->post(&CPostRecord::onPosted, &record, 1), nullptr);
		// quit is itself posted, so it runs on the loop thread and after the value queued before
		// it.
		ASSERT_EQ(main->post(
			[](void* context, std::uint64_t) -> CErrorChain* {
				static_cast<CMainLoop*>(context)->quit();
				return nullptr;
			},
			main, 0), nullptr);
	});
	EXPECT_EQ(loop.run(), nullptr);
	other.join();
	// Cleared while the loop still exists, so main() does not keep a pointer to a destroyed
	// object.
	CMainLoop::setMain(nullptr);
	EXPECT_EQ(record.values, (std::vector<std::uint64_t>{1}));
	EXPECT_TRUE(record.allOnLoopThread);
}

} // namespace
} // namespace ZEM_UNITY_ID
