#include "Core/CThread.h"

#include "Core/CErrorChain.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace ZEM_UNITY_ID {
namespace {

using zem::CErrorChain;
using zem::CString;
using zem::getThreadName;

namespace {

// Counts the signals it wakes up for; waits for `go` before its first wait.
class CCountingThread : public zem::CThread
{
public:
	using CThread::CThread;

	std::atomic<bool> go{true};
	std::atomic<int> wakeUps{0};
	std::atomic<bool> waiting{false};
	std::atomic<pthread_t> handle{};
	std::atomic<bool> ended{false};

protected:
	CErrorChain* run() override
	{
		handle = pthread_self();
		while (!go)
			std::this_thread::yield();
		for (;;)
		{
			waiting = true;
			if (!waitSignal())
				break;
			waiting = false;
			++wakeUps;
		}
		ended = true;
		return nullptr;
	}
};

void waitUntil(const std::atomic<bool>& flag)
{
	while (!flag)
		std::this_thread::yield();
}

} // namespace

TEST(CThread, SignalsBeforeTheWaitAreKeptAndCountAsOne)
{
	CCountingThread thread;
	thread.go = false;
	ASSERT_EQ(thread.runThread(false), nullptr);
	thread.signal();
	thread.signal();
	thread.signal();
	thread.go = true;
	waitUntil(thread.waiting);
	// The first wait consumed the kept signal; the second sleeps.
	while (thread.wakeUps.load() == 0 || !thread.waiting)
		std::this_thread::yield();
	EXPECT_EQ(thread.wakeUps.load(), 1);
	thread.stop();
	EXPECT_TRUE(thread.ended);
	EXPECT_EQ(thread.wakeUps.load(), 1);
	EXPECT_FALSE(thread.isRunning());
}

TEST(CThread, StopWakesASleepingThreadAndItCanStartAgain)
{
	CCountingThread thread;
	for (int round = 0; round < 2; ++round)
	{
		thread.ended = false;
		thread.waiting = false;
		ASSERT_EQ(thread.runThread(false), nullptr);
		EXPECT_TRUE(thread.isRunning());
		waitUntil(thread.waiting);
		thread.stop();
		EXPECT_TRUE(thread.ended);
		EXPECT_FALSE(thread.isRunning());
	}
	EXPECT_EQ(thread.wakeUps.load(), 0);
}

TEST(CThread, StartingARunningThreadFailsAndLeavesItRunning)
{
	CCountingThread thread;
	ASSERT_EQ(thread.runThread(false), nullptr);
	CErrorChain* error = thread.runThread(false);
	ASSERT_NE(error, nullptr);
	CString text;
	CErrorChain::takeText(error, text, true);
	EXPECT_EQ(text.find("Thread is already running.\nCore/CThread( "), 0);

	waitUntil(thread.waiting);
	thread.signal();
	while (thread.wakeUps.load() == 0)
		std::this_thread::yield();
	EXPECT_TRUE(thread.isRunning());
}

TEST(CThread, NeverStartedThreadStopsAndDiesQuietly)
{
	CCountingThread thread("idle");
	thread.stop();
	EXPECT_FALSE(thread.isRunning());
}

TEST(CThread, NamedThreadIsRegisteredWhileItRuns)
{
	CCountingThread thread("meter-poll");
	ASSERT_EQ(thread.runThread(false), nullptr);
	waitUntil(thread.waiting);
	const pthread_t handle = thread.handle;
	EXPECT_TRUE(getThreadName(handle).equals("meter-poll"));
	thread.stop();
	EXPECT_TRUE(getThreadName(handle).isEmpty());

	CCountingThread unnamed;
	ASSERT_EQ(unnamed.runThread(false), nullptr);
	waitUntil(unnamed.waiting);
	EXPECT_TRUE(getThreadName(unnamed.handle).isEmpty());
}

TEST(CThread, RealTimeRequestRunsEvenWithoutPermission)
{
	// Without an rtprio allowance the thread falls back to normal priority.
	CCountingThread thread("realtime");
	ASSERT_EQ(thread.runThread(true), nullptr);
	waitUntil(thread.waiting);
	thread.signal();
	while (thread.wakeUps.load() == 0)
		std::this_thread::yield();
	thread.stop();
	EXPECT_TRUE(thread.ended);
}

} // namespace
} // namespace ZEM_UNITY_ID
