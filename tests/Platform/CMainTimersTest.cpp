/*
 * Drives the timer list by hand: a fake scheduler records each callback it is given, and the test
 * fires the recorded entries itself, so no real time has to pass. The list is reached through
 * static calls and is shared by both tests, so the first one ends with no timer left and no
 * scheduler attached.
 */
#include "Platform/CMainTimers.h"

#include "Core/CErrorChain.h"

#include <gtest/gtest.h>

#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CErrorChain;
using zem::CMainTimers;

namespace {

// Keeps what it was given so that a test can deliver ticks itself, also late ones.
class CManualScheduler : public zem::CTimerScheduler
{
public:
	struct CEntry
	{
		zem::CTimerCallback callback;
		void* context;
		std::uint64_t id;
	};
	CErrorChain* addTimer(zem::CTimerCallback callback, void* context, std::int64_t, std::uint64_t& timerId) override
	{
		// Each scheduler counts from 1, so the first entries of two schedulers carry the same id,
		// and the id alone cannot tell their ticks apart.
		timerId = ++lastId;
		entries.push_back(CEntry{callback, context, timerId});
		return nullptr;
	}
	// Leaves the entry in the list, so a test can still fire a timer after its removal.
	bool removeTimer(std::uint64_t) override { return true; }
	void tick(const CEntry& entry) { EXPECT_EQ(entry.callback(entry.context, entry.id), nullptr); }

	std::vector<CEntry> entries;
	std::uint64_t lastId = 0;
};

struct CCounter
{
	int ticks = 0;
	std::uint64_t handle = 0;
	static CErrorChain* onTick(void* context, std::uint64_t handle)
	{
		auto* counter = static_cast<CCounter*>(context);
		EXPECT_EQ(handle, counter->handle);
		++counter->ticks;
		return nullptr;
	}
};

} // namespace

TEST(CMainTimers, TicksReachOnlyTimersInstalledOnThatScheduler)
{
	CManualScheduler first;
	CManualScheduler second;
	ASSERT_EQ(CMainTimers::attach(&first), nullptr);
	CCounter counter;
	ASSERT_EQ(CMainTimers::install(&CCounter::onTick, &counter, 1000, counter.handle), nullptr);
	ASSERT_EQ(first.entries.size(), 1u);
	first.tick(first.entries[0]);
	EXPECT_EQ(counter.ticks, 1);

	// Moved to another scheduler: a late tick of the first one is dropped.
	ASSERT_EQ(CMainTimers::attach(&second), nullptr);
	// Attaching alone carried the timer over; its handle stays the same, which onTick checks on
	// the next tick.
	ASSERT_EQ(second.entries.size(), 1u);
	first.tick(first.entries[0]);
	EXPECT_EQ(counter.ticks, 1);
	second.tick(second.entries[0]);
	EXPECT_EQ(counter.ticks, 2);

	// Removed: a tick the scheduler still delivers finds nothing.
	EXPECT_TRUE(CMainTimers::remove(counter.handle));
	EXPECT_FALSE(CMainTimers::remove(counter.handle));
	second.tick(second.entries[0]);
	EXPECT_EQ(counter.ticks, 2);
	EXPECT_EQ(CMainTimers::count(), 0);
	EXPECT_EQ(CMainTimers::attach(nullptr), nullptr);
}

TEST(CMainTimers, ABadTimerIsRefused)
{
	// Starts at a nonzero value so that the reset to 0 on refusal shows.
	std::uint64_t handle = 7;
	CErrorChain* error = CMainTimers::install(&CCounter::onTick, nullptr, 0, handle);
	EXPECT_NE(error, nullptr);
	EXPECT_EQ(handle, 0u);
	CErrorChain::release(error);
	error = CMainTimers::install(nullptr, nullptr, 1000, handle);
	EXPECT_NE(error, nullptr);
	CErrorChain::release(error);
	EXPECT_EQ(CMainTimers::count(), 0);
}

} // namespace
} // namespace ZEM_UNITY_ID
