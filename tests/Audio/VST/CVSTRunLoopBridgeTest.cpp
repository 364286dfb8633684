#include "Audio/VST/CVSTRunLoopBridge.h"

#include "HostObjects.h"
#include "Platform/CMainLoop.h"
#include "Platform/CMainTimers.h"
#include "support/ThreadTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <sstream>
#include <string>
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

ZEM_THREAD_TEST_F(CVSTRunLoopBridgeTest, HostsThatRefuseDescriptorsDriveTheLoopByOneTimer)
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
		ASSERT_EQ(host.attaches, CVSTRunLoopBridge::attach(frame, frame));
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
			CVSTRunLoopBridge::detach(frame);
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
	EXPECT_FALSE(CVSTRunLoopBridge::attach(withoutLoop, withoutLoop));
	EXPECT_FALSE(CVSTRunLoopBridge::attach(context, nullptr));
	ASSERT_TRUE(CVSTRunLoopBridge::attach(context, context));
	ASSERT_TRUE(CVSTRunLoopBridge::attach(frame, frame));
	// An owner's second offer replaces its first; an owner without one takes nothing back.
	ASSERT_TRUE(CVSTRunLoopBridge::attach(frame, frame));
	CVSTRunLoopBridge::detach(withoutLoop);
	CVSTRunLoopBridge::detach(frame);
	EXPECT_TRUE(CVSTRunLoopBridge::isAttached());
	EXPECT_EQ(2, runLoop->registeredCount());
	CVSTRunLoopBridge::detach(frame);
	EXPECT_TRUE(CVSTRunLoopBridge::isAttached());
	CVSTRunLoopBridge::detach(context);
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
		ASSERT_TRUE(CVSTRunLoopBridge::attach(frame, frame));
		EXPECT_EQ(&loop, CMainTimers::attached());
		ticks = 0;
		EXPECT_TRUE(dispatchUntil(*runLoop, [&] { return ticks >= 3; }));
		CVSTRunLoopBridge::detach(frame);
		EXPECT_EQ(nullptr, CMainTimers::attached());
		EXPECT_EQ(0u, frame->release());
		EXPECT_EQ(0u, runLoop->release());
	}

	CMainLoop other;
	ASSERT_EQ(nullptr, other.init());
	ASSERT_EQ(nullptr, CMainTimers::attach(&other));
	auto* runLoop = new CRunLoop();
	auto* frame = new CPlugFrame(runLoop);
	ASSERT_TRUE(CVSTRunLoopBridge::attach(frame, frame));
	EXPECT_EQ(&other, CMainTimers::attached());
	CVSTRunLoopBridge::detach(frame);
	EXPECT_EQ(&other, CMainTimers::attached());
	EXPECT_EQ(0u, frame->release());
	EXPECT_EQ(0u, runLoop->release());

	EXPECT_TRUE(CMainTimers::remove(handle));
	ASSERT_EQ(nullptr, CMainTimers::attach(kept));
}

// Editors of several instances open and close in any order, each in a frame with a run loop of
// its own that the host runs only while that editor is open. Nothing stays registered with the
// loop of an editor that closed; the loop of the editor open longest drives the module, so posted
// work and the editor's timers go on there, by descriptors or, where the host refuses them, by
// the fallback timer. With no editor open no host loop drives it and the timers wait. A loop the
// application offers (through the host context, before any editor) drives it throughout.
TEST_F(CVSTRunLoopBridgeTest, OnlyTheLoopOfAnOpenEditorDrivesTheModule)
{
	CTimerScheduler* kept = CMainTimers::attached();
	ASSERT_EQ(nullptr, CMainTimers::attach(nullptr));
	std::atomic<int> ticks{0};
	std::uint64_t handle = 0;
	ASSERT_EQ(nullptr, CMainTimers::install(&countCall, &ticks, 1'000'000, handle));
	// Steps: "+A" opens editor A, "-A" closes it. B's host refuses descriptors.
	const struct
	{
		const char* steps;
		bool hasApplicationLoop;
	} cases[] = {{"+A +B -A -B", false}, {"+A +B -B -A", false}, {"+B +A -B +C -A +A -C -A", false},
		{"+A +B +C -B -A -C", false}, {"+A +B -A -B", true}, {"+B +A -B -A", true}};
	for (const auto& scenario : cases)
	{
		SCOPED_TRACE(testing::Message() << scenario.steps << (scenario.hasApplicationLoop ? ", application loop" : ""));
		auto* applicationLoop = new CRunLoop();
		auto* context = new CHostApplication(applicationLoop);
		if (scenario.hasApplicationLoop)
		{
			ASSERT_TRUE(CVSTRunLoopBridge::attach(context, context));
		}
		struct CEditor
		{
			CRunLoop* runLoop;
			CPlugFrame* frame;
		};
		CEditor editors[3];
		for (int e = 0; e < 3; ++e)
		{
			editors[e].runLoop = new CRunLoop(e != 1, true);
			editors[e].frame = new CPlugFrame(editors[e].runLoop);
		}
		std::vector<int> open;
		std::istringstream steps(scenario.steps);
		for (std::string step; steps >> step;)
		{
			SCOPED_TRACE(step);
			const int e = step[1] - 'A';
			if (step[0] == '+')
			{
				ASSERT_TRUE(CVSTRunLoopBridge::attach(&editors[e], editors[e].frame));
				open.push_back(e);
			}
			else
			{
				CVSTRunLoopBridge::detach(&editors[e]);
				open.erase(std::find(open.begin(), open.end(), e));
			}
			CRunLoop* driving = scenario.hasApplicationLoop ? applicationLoop : open.empty() ? nullptr : editors[open.front()].runLoop;
			for (CRunLoop* each : {applicationLoop, editors[0].runLoop, editors[1].runLoop, editors[2].runLoop})
			{
				if (each != driving)
				{
					EXPECT_EQ(0, each->registeredCount() + each->timerCount());
				}
			}
			EXPECT_EQ(driving != nullptr, CVSTRunLoopBridge::isAttached());
			EXPECT_EQ(driving == editors[1].runLoop, CVSTRunLoopBridge::isPolling());
			if (driving == nullptr)
			{
				EXPECT_EQ(nullptr, CMainTimers::attached());
				continue;
			}
			EXPECT_EQ(&loop, CMainTimers::attached());
			std::atomic<int> posted{0};
			ASSERT_EQ(nullptr, loop.post(&countCall, &posted, 0));
			ticks = 0;
			EXPECT_TRUE(dispatchUntil(*driving, [&] { return posted == 1 && ticks >= 3; }));
		}
		if (scenario.hasApplicationLoop)
			CVSTRunLoopBridge::detach(context);
		EXPECT_FALSE(CVSTRunLoopBridge::isAttached());
		EXPECT_EQ(0, applicationLoop->registeredCount() + applicationLoop->timerCount());
		for (CEditor& editor : editors)
		{
			EXPECT_EQ(0u, editor.frame->release());
			EXPECT_EQ(0u, editor.runLoop->release());
		}
		EXPECT_EQ(0u, context->release());
		EXPECT_EQ(0u, applicationLoop->release());
	}
	EXPECT_TRUE(CMainTimers::remove(handle));
	ASSERT_EQ(nullptr, CMainTimers::attach(kept));
}

} // namespace
} // namespace ZEM_UNITY_ID
