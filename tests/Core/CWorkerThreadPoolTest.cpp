/*
 * Exercises a worker pool whose jobs run on reusable threads. A job goes to the pool through
 * addThread and belongs to it from then on; startJob launches a run, and waitAll(true) hands back
 * one error per call, or null once nothing runs any more. Destroying a pool deletes its jobs and
 * parks its threads in a set shared by the whole process until shutdown empties it. That set and
 * the liveJobs counter outlast single tests, so tests that expect an exact number of parked
 * threads call shutdown first.
 */
#include "Core/CWorkerThreadPool.h"

#include "Core/CErrorChain.h"
#include "Core/CPersistentThread.h"
#include "Core/CWorkerThread.h"
#include "Core/CZemMemAllocator.h"
#include "support/ThreadTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CErrorChain;
using zem::CPersistentThread;
using zem::CString;
using zem::CWorkerThread;
using zem::CWorkerThreadPool;
using zem::zemNew;

namespace {

// Raised and lowered by the constructor and destructor of CGatedJob, which shows whether a pool
// has deleted its jobs. It is back at 0 once every pool holding such jobs is gone.
std::atomic<int> liveJobs{0};

// Waits for its gate (when it has one), then fails or succeeds as told.
class CGatedJob : public CWorkerThread
{
public:
	// Keeps both pointers without owning them: the text and the gate must outlive the job.
	explicit CGatedJob(const char* failure = nullptr, std::atomic<bool>* gate = nullptr)
		: failure(failure), gate(gate)
	{
		++liveJobs;
	}
	~CGatedJob() override { --liveJobs; }

	std::atomic<int> runs{0};
	std::atomic<bool> finished{false};

	CErrorChain* run() override
	{
		if (gate != nullptr)
			while (!*gate)
				std::this_thread::yield();
		++runs;
		finished = true;
		if (failure == nullptr)
			return nullptr;
		return CErrorChain::add(nullptr, "Test/Job", 7, zem::emptyString, failure);
	}

private:
	const char* failure;
	std::atomic<bool>* gate;
};

// The pool owns the job after this, so the returned pointer holds until the pool is destroyed.
CGatedJob* addJob(CWorkerThreadPool& pool, const char* failure = nullptr, std::atomic<bool>* gate = nullptr)
{
	CGatedJob* job = zemNew<CGatedJob>(failure, gate);
	EXPECT_EQ(pool.addThread(job), nullptr);
	return job;
}

void startAll(CWorkerThreadPool& pool)
{
	for (int i = 0; i < pool.threadCount(); ++i)
		pool.thread(i)->startJob();
}

// Counts its runs and holds each inside until the test opens that run's gate (10 s at most,
// so that a fault fails the test instead of hanging it).
class CSteppedJob : public CWorkerThread
{
public:
	CErrorChain* run() override
	{
		std::unique_lock lock(mutex);
		const int run = ++started;
		changed.notify_all();
		// The lock is let go while waiting, so the test can call the other methods during a run.
		// Gates open by number: opened = 2 lets runs 1 and 2 through.
		changed.wait_for(lock, std::chrono::seconds(10), [&] { return opened >= run; });
		++ended;
		changed.notify_all();
		return nullptr;
	}
	bool waitStarted(int runs)
	{
		std::unique_lock lock(mutex);
		return changed.wait_for(lock, std::chrono::seconds(10), [&] { return started >= runs; });
	}
	void openGate(int run)
	{
		std::lock_guard lock(mutex);
		opened = run;
		changed.notify_all();
	}
	int startedRuns()
	{
		std::lock_guard lock(mutex);
		return started;
	}
	int endedRuns()
	{
		std::lock_guard lock(mutex);
		return ended;
	}

private:
	std::mutex mutex;
	std::condition_variable changed;
	int started = 0;
	int ended = 0;
	int opened = 0;
};

CString takeText(CErrorChain* error)
{
	CString text;
	CErrorChain::takeText(error, text, true);
	return text;
}

} // namespace

TEST(CWorkerThreadPool, WaitAllWithoutStartedJobsReturnsAtOnce)
{
	CWorkerThreadPool empty;
	EXPECT_EQ(empty.waitAll(true), nullptr);
	CWorkerThreadPool pool;
	CGatedJob* job = addJob(pool);
	EXPECT_EQ(pool.waitAll(true), nullptr);
	EXPECT_EQ(job->runs.load(), 0);
}

TEST(CWorkerThreadPool, SecondJobsErrorComesBackWhileTheFirstStillRuns)
{
	std::atomic<bool> gate{false};
	CWorkerThreadPool pool;
	CGatedJob* slow = addJob(pool, nullptr, &gate);
	addJob(pool, "Filter response failed");
	startAll(pool);

	// The first job is held at its gate, so waitAll has to take errors as jobs end, not in the
	// order they were added; waiting for the first job here would never return.
	CErrorChain* error = pool.waitAll(true);
	ASSERT_NE(error, nullptr);
	EXPECT_FALSE(slow->finished);
	const CString text = takeText(error);
	// Position 0 means the text starts this way: the message, the job's own place, then a line
	// added by the pool, whose number is left open.
	EXPECT_EQ(text.find("Filter response failed\nTest/Job( 7 )\nCore/CWorkerThreadPool( "), 0) << text.toNarrow().c_str();

	gate = true;
	EXPECT_EQ(pool.waitAll(true), nullptr);
	EXPECT_TRUE(slow->finished);
}

TEST(CWorkerThreadPool, EachErrorIsCollectedOnceOrLoggedWithoutTheFlag)
{
	std::atomic<bool> gate{false};
	CWorkerThreadPool pool;
	addJob(pool, "first");
	addJob(pool, "second", &gate);
	startAll(pool);
	// The second job is still held, so the error collected here has to be the first one.
	EXPECT_EQ(takeText(pool.waitAll(true)).find("first\n"), 0);
	gate = true;
	EXPECT_EQ(takeText(pool.waitAll(true)).find("second\n"), 0);
	EXPECT_EQ(pool.waitAll(true), nullptr);

	// Both jobs fail again, as the gate is open now. Without the flag waitAll returns null and
	// keeps nothing back, so the call after it finds no error either.
	startAll(pool);
	EXPECT_EQ(pool.waitAll(false), nullptr);
	EXPECT_EQ(pool.waitAll(true), nullptr);
}

TEST(CWorkerThreadPool, JobsRunAgainOnEveryStart)
{
	CWorkerThreadPool pool;
	std::vector<CGatedJob*> jobs;
	for (int i = 0; i < 3; ++i)
		jobs.push_back(addJob(pool));
	for (int round = 0; round < 5; ++round)
	{
		startAll(pool);
		ASSERT_EQ(pool.waitAll(true), nullptr);
	}
	for (CGatedJob* job : jobs)
		EXPECT_EQ(job->runs.load(), 5);
}

TEST(CWorkerThreadPool, ReleasedThreadsAreParkedAndReused)
{
	CWorkerThreadPool::shutdown(); // whatever earlier tests in this process parked
	ASSERT_EQ(CWorkerThreadPool::parkedThreadCount(), 0);
	std::set<CPersistentThread*> first;
	{
		CWorkerThreadPool pool;
		for (int i = 0; i < 3; ++i)
			first.insert(addJob(pool)->thread());
		startAll(pool);
		// Nothing has waited for the jobs, which may still be running; leaving the scope has to
		// wait for them before it deletes them.
		EXPECT_EQ(liveJobs.load(), 3);
	}
	EXPECT_EQ(liveJobs.load(), 0); // releasing deletes the jobs
	EXPECT_EQ(CWorkerThreadPool::parkedThreadCount(), 3);

	CWorkerThreadPool again;
	std::set<CPersistentThread*> second;
	for (int i = 0; i < 3; ++i)
		second.insert(addJob(again)->thread());
	EXPECT_EQ(first, second);
	EXPECT_EQ(CWorkerThreadPool::parkedThreadCount(), 0);
	startAll(again);
	EXPECT_EQ(again.waitAll(true), nullptr);
	for (int i = 0; i < again.threadCount(); ++i)
		EXPECT_EQ(static_cast<CGatedJob*>(again.thread(i)->job())->runs.load(), 1);
}

TEST(CWorkerThreadPool, ShutdownJoinsParkedThreadsAndPoolsWorkAfterwards)
{
	CWorkerThreadPool::shutdown();
	{
		CWorkerThreadPool pool;
		addJob(pool);
		addJob(pool, "left in the job");
		startAll(pool);
	} // the uncollected error is logged and freed on release
	EXPECT_EQ(CWorkerThreadPool::parkedThreadCount(), 2);
	CWorkerThreadPool::shutdown();
	EXPECT_EQ(CWorkerThreadPool::parkedThreadCount(), 0);

	{
		CWorkerThreadPool pool;
		CGatedJob* job = addJob(pool);
		startAll(pool);
		EXPECT_EQ(pool.waitAll(true), nullptr);
		EXPECT_EQ(job->runs.load(), 1);
	}
	CWorkerThreadPool::shutdown();
	CWorkerThreadPool::shutdown();
	EXPECT_EQ(CWorkerThreadPool::parkedThreadCount(), 0);
}

// Pools on several threads share the parked threads; jobs fail now and then.
ZEM_THREAD_TEST(CWorkerThreadPool, ConcurrentPoolsShareParkedThreads)
{
	constexpr int kUsers = 4;
	constexpr int kRounds = 40;
	constexpr int kJobs = 3;
	std::atomic<int> errors{0};
	std::atomic<int> ran{0};
	std::vector<std::thread> users;
	for (int user = 0; user < kUsers; ++user)
		users.emplace_back([&, user] {
			for (int round = 0; round < kRounds; ++round)
			{
				CWorkerThreadPool pool;
				std::vector<CGatedJob*> jobs;
				for (int j = 0; j < kJobs; ++j)
					jobs.push_back(addJob(pool, (round + user + j) % 5 == 0 ? "failed" : nullptr));
				startAll(pool);
				// Each call gives one error, so the loop runs until null, which also means that no
				// job is running; the run counts read below are final.
				while (CErrorChain* error = pool.waitAll(true))
				{
					++errors;
					CErrorChain::release(error);
				}
				for (CGatedJob* job : jobs)
					ran += job->runs.load();
			}
		});
	for (std::thread& user : users)
		user.join();

	int expectedErrors = 0;
	for (int user = 0; user < kUsers; ++user)
		for (int round = 0; round < kRounds; ++round)
			for (int j = 0; j < kJobs; ++j)
				expectedErrors += (round + user + j) % 5 == 0;
	// 4 users, 40 rounds and 3 jobs make 480 runs. The sum of the indices is a multiple of 5 in 8
	// of the 40 rounds for each user and job, which makes 96 errors.
	EXPECT_EQ(ran.load(), kUsers * kRounds * kJobs);
	EXPECT_EQ(errors.load(), expectedErrors);
	// At most 4 pools with 3 threads each exist at a time; how far they overlap varies, so 12 is a
	// ceiling.
	EXPECT_LE(CWorkerThreadPool::parkedThreadCount(), kUsers * kJobs);
	EXPECT_EQ(liveJobs.load(), 0);
	CWorkerThreadPool::shutdown();
}

// A start while the job runs makes it run once more; waitAll waits for that run too, and
// releasing the pool afterwards deletes no job that still runs.
ZEM_THREAD_TEST(CWorkerThreadPool, ConcurrentStartWhileTheJobRunsIsWaitedFor)
{
	CSteppedJob* job = zemNew<CSteppedJob>();
	{
		CWorkerThreadPool pool;
		ASSERT_EQ(pool.addThread(job), nullptr);
		pool.thread(0)->startJob();
		ASSERT_TRUE(job->waitStarted(1));
		// Run 1 is held at its gate, so this start surely comes during a run; the gate is opened
		// afterwards.
		pool.thread(0)->startJob();
		job->openGate(1);
		ASSERT_TRUE(job->waitStarted(2));

		// The second run is let go only a while after waitAll began, so that a waitAll that
		// returns too early is seen returning during that run.
		std::thread opener([job] {
			std::this_thread::sleep_for(std::chrono::milliseconds(50));
			job->openGate(2);
		});
		const CErrorChain* error = pool.waitAll(true);
		// EXPECT, not ASSERT, up to the join: returning with opener still joinable would end the
		// process. The join also has to come before the pool goes, because opener uses job, which
		// dies with it.
		EXPECT_EQ(error, nullptr);
		EXPECT_EQ(job->startedRuns(), 2);
		EXPECT_EQ(job->endedRuns(), 2) << "waitAll returned while a run was still going";
		opener.join();
		EXPECT_EQ(pool.waitAll(true), nullptr);
		EXPECT_EQ(job->startedRuns(), 2) << "two starts, two runs";
	}
	CWorkerThreadPool::shutdown();
}

// Starts from another thread while jobs run: every waitAll ends with no run going.
ZEM_THREAD_TEST(CWorkerThreadPool, ConcurrentStartsFromAnotherThreadNeverOutliveWaitAll)
{
	std::atomic<int> running{0};
	class CCountingJob : public CWorkerThread
	{
	public:
		explicit CCountingJob(std::atomic<int>& running) : running(running) {}
		CErrorChain* run() override
		{
			++running;
			for (int i = 0; i < 1000; ++i)
				std::this_thread::yield();
			--running;
			return nullptr;
		}
		std::atomic<int>& running;
	};
	for (int round = 0; round < 50; ++round)
	{
		CWorkerThreadPool pool;
		for (int i = 0; i < 2; ++i)
			ASSERT_EQ(pool.addThread(zemNew<CCountingJob>(running)), nullptr);
		startAll(pool);
		std::thread restarter([&pool] { startAll(pool); });
		// Joined before waitAll, so all starts are in by then and no run may be left when it
		// returns.
		restarter.join();
		ASSERT_EQ(pool.waitAll(true), nullptr);
		ASSERT_EQ(running.load(), 0) << "round " << round;
	}
	CWorkerThreadPool::shutdown();
}

} // namespace
} // namespace ZEM_UNITY_ID
