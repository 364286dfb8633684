#include "Audio/VST/CVSTRunLoopBridge.h"

#include "HostObjects.h"
#include "Platform/CMainLoop.h"
#include "Platform/CMainTimers.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include <unistd.h>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using namespace zem::vst;
using namespace zem_test::vst3host;

namespace {

// The module's main loop, installed for the test's length.
class CVSTRunLoopBridgeTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		ASSERT_EQ(loop.init(), nullptr);
		previous = CMainLoop::main();
		CMainLoop::setMain(&loop);
	}
	void TearDown() override { CMainLoop::setMain(previous); }

	// Runs the host's loop until done, for seconds at most.
	static bool dispatchUntil(CRunLoop& runLoop, const std::function<bool()>& done)
	{
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		while (!done())
		{
			if (std::chrono::steady_clock::now() > deadline)
				return false;
			runLoop.dispatchOnce(50);
		}
		return true;
	}

	CMainLoop loop;
	CMainLoop* previous = nullptr;
};

CErrorChain* countCall(void* context, std::uint64_t)
{
	++*static_cast<std::atomic<int>*>(context);
	return nullptr;
}

} // namespace

TEST_F(CVSTRunLoopBridgeTest, HostsThatRefuseDescriptorsDriveTheLoopByOneTimer)
{
	const struct
	{
		bool acceptsDescriptors;
		bool acceptsTimers;
		bool attaches;
		bool polls;
	} hosts[] = {{true, true, true, false}, {false, true, true, true}, {true, false, true, false}, {false, false, false, false}};
	for (const auto& host : hosts)
	{
		SCOPED_TRACE(testing::Message() << "descriptors " << host.acceptsDescriptors << ", timers " << host.acceptsTimers);
		auto* runLoop = new CRunLoop(host.acceptsDescriptors, host.acceptsTimers);
		auto* frame = new CPlugFrame(runLoop);
		ASSERT_EQ(host.attaches, CVSTRunLoopBridge::attach(frame));
		EXPECT_EQ(host.polls, CVSTRunLoopBridge::isPolling());
		EXPECT_EQ(host.polls ? 1 : 0, runLoop->timerCount());
		EXPECT_EQ(host.polls ? CVSTRunLoopBridge::kFallbackTimerMs : 0u, runLoop->firstTimerPeriod());
		EXPECT_EQ(host.attaches && !host.polls ? 2 : 0, runLoop->registeredCount());
		if (host.attaches)
		{
			// Work posted from other threads and a watched descriptor's data both arrive
			// through the host's loop.
			std::atomic<int> posted{0}, watched{0};
			std::vector<std::thread> posters;
			for (int i = 0; i < 8; ++i)
				posters.emplace_back([&] { ASSERT_EQ(nullptr, loop.post(&countCall, &posted, 0)); });
			for (std::thread& poster : posters)
				poster.join();
			int pipeEnds[2];
			ASSERT_EQ(0, pipe(pipeEnds));
			loop.watchDescriptor(pipeEnds[0], [](void* context, std::uint64_t fd) -> CErrorChain* {
				char byte = 0;
				if (read(static_cast<int>(fd), &byte, 1) == 1)
					++*static_cast<std::atomic<int>*>(context);
				return nullptr;
			}, &watched);
			ASSERT_EQ(1, write(pipeEnds[1], "x", 1));
			EXPECT_TRUE(dispatchUntil(*runLoop, [&] { return posted == 8 && watched == 1; }));
			EXPECT_EQ(8, posted.load());
			loop.unwatchDescriptor(pipeEnds[0]);
			close(pipeEnds[0]);
			close(pipeEnds[1]);
			CVSTRunLoopBridge::detach();
		}
		EXPECT_FALSE(CVSTRunLoopBridge::isAttached());
		EXPECT_EQ(0, runLoop->registeredCount());
		EXPECT_EQ(0, runLoop->timerCount());
		EXPECT_EQ(0u, frame->release());
		EXPECT_EQ(0u, runLoop->release());
	}
}

TEST_F(CVSTRunLoopBridgeTest, EveryAttachIsUndoneByItsDetach)
{
	auto* runLoop = new CRunLoop();
	auto* context = new CHostApplication(runLoop);
	auto* frame = new CPlugFrame(runLoop);
	auto* withoutLoop = new CPlugFrame();
	EXPECT_FALSE(CVSTRunLoopBridge::attach(withoutLoop));
	EXPECT_FALSE(CVSTRunLoopBridge::attach(nullptr));
	ASSERT_TRUE(CVSTRunLoopBridge::attach(context));
	ASSERT_TRUE(CVSTRunLoopBridge::attach(frame));
	CVSTRunLoopBridge::detach();
	EXPECT_TRUE(CVSTRunLoopBridge::isAttached());
	EXPECT_EQ(2, runLoop->registeredCount());
	CVSTRunLoopBridge::detach();
	EXPECT_FALSE(CVSTRunLoopBridge::isAttached());
	EXPECT_EQ(0, runLoop->registeredCount());
	EXPECT_EQ(0u, withoutLoop->release());
	EXPECT_EQ(0u, frame->release());
	EXPECT_EQ(0u, context->release());
	EXPECT_EQ(0u, runLoop->release());
}

// Frames and transitions of an editor in a host run on main-thread timers: they tick through the
// host's loop while the bridge is attached, and wait again once the last attachment is undone.
// A scheduler attached before the bridge is left as it is.
TEST_F(CVSTRunLoopBridgeTest, TheHostsLoopTicksTheMainThreadTimers)
{
	CTimerScheduler* kept = CMainTimers::attached();
	ASSERT_EQ(nullptr, CMainTimers::attach(nullptr));
	std::atomic<int> ticks{0};
	std::uint64_t handle = 0;
	ASSERT_EQ(nullptr, CMainTimers::install(&countCall, &ticks, 1'000'000, handle));
	for (const bool polls : {false, true})
	{
		SCOPED_TRACE(polls ? "polled by the host's timer" : "descriptors watched by the host");
		auto* runLoop = new CRunLoop(!polls, true);
		auto* frame = new CPlugFrame(runLoop);
		ASSERT_TRUE(CVSTRunLoopBridge::attach(frame));
		EXPECT_EQ(&loop, CMainTimers::attached());
		ticks = 0;
		EXPECT_TRUE(dispatchUntil(*runLoop, [&] { return ticks >= 3; }));
		CVSTRunLoopBridge::detach();
		EXPECT_EQ(nullptr, CMainTimers::attached());
		EXPECT_EQ(0u, frame->release());
		EXPECT_EQ(0u, runLoop->release());
	}

	CMainLoop other;
	ASSERT_EQ(nullptr, other.init());
	ASSERT_EQ(nullptr, CMainTimers::attach(&other));
	auto* runLoop = new CRunLoop();
	auto* frame = new CPlugFrame(runLoop);
	ASSERT_TRUE(CVSTRunLoopBridge::attach(frame));
	EXPECT_EQ(&other, CMainTimers::attached());
	CVSTRunLoopBridge::detach();
	EXPECT_EQ(&other, CMainTimers::attached());
	EXPECT_EQ(0u, frame->release());
	EXPECT_EQ(0u, runLoop->release());

	EXPECT_TRUE(CMainTimers::remove(handle));
	ASSERT_EQ(nullptr, CMainTimers::attach(kept));
}

} // namespace
} // namespace ZEM_UNITY_ID
