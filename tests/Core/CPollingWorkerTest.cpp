#include "Core/CPollingWorker.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace ZEM_UNITY_ID {
namespace {

// Work is posted from another thread without waking the worker; its rounds find it, waiters see
// it done, and only the last of two users' stops ends the thread, after which `finish` has run.
TEST(CPollingWorker, ConcurrentPostsAreServedAndTheLastStopEndsTheThread)
{
	std::atomic<int> posted{0};
	std::atomic<int> served{0};
	std::atomic<int> finished{0};
	zem::CPollingWorker worker(
		std::chrono::milliseconds(2),
		[&] {
			const int due = posted.load() - served.load();
			served.fetch_add(due);
			return due > 0;
		},
		[&] { finished.fetch_add(1); });

	EXPECT_FALSE(worker.stop());
	worker.start();
	worker.start();
	EXPECT_TRUE(worker.isRunning());
	std::thread poster([&] {
		for (int i = 0; i < 1000; ++i)
			posted.fetch_add(1);
	});
	poster.join();
	EXPECT_TRUE(worker.waitUntil(10.0, [&] { return served.load() == 1000; }));

	EXPECT_FALSE(worker.stop());
	EXPECT_TRUE(worker.isRunning());
	EXPECT_EQ(finished.load(), 0);
	EXPECT_TRUE(worker.stop());
	EXPECT_FALSE(worker.isRunning());
	EXPECT_EQ(finished.load(), 1);
	// A waiter for what no round will bring about gives up at its bound.
	EXPECT_FALSE(worker.waitUntil(0.01, [] { return false; }));
}

} // namespace
} // namespace ZEM_UNITY_ID
