#include "Core/CTimerQueued.h"

#include "Core/CConsole.h"
#include "Core/CCreatorEntry.h"
#include "Core/CEventRegistry.h"
#include "Core/CLogWriter.h"
#include "Core/CZemMemAllocator.h"
#include "KespCompressor/CCreatorTables.h"
#include "Platform/CMainLoop.h"
#include "Platform/CMainTimers.h"
#include "UI/CStdEventBridge.h"
#include "UI/CUIEventBridge.h"
#include "support/TestTags.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CAttrValue;
using zem::CClassDescriptor;
using zem::CClassRegistry;
using zem::CErrorChain;
using zem::CMainTimers;
using zem::CString;

namespace {

constexpr std::int64_t kMs = 1000000;

std::string takeText(CErrorChain* chain)
{
	CString result;
	CErrorChain::takeText(chain, result, true);
	return std::string(result.toNarrow().c_str());
}

class CFakeClock : public zem::CLoopClock
{
public:
	std::int64_t nowNs() const override { return now; }
	std::int64_t now = 1000 * kMs;
};

// Counts the ticks it hears, by sender, and may act on the first of each.
class CTickListener : public zem::CObject
{
public:
	static zem::CObject* create() { return zem::zemNew<CTickListener>(); }
	static void registerHandlers(CClassDescriptor& descriptor)
	{
		zem::CObject::registerHandlers(descriptor);
		descriptor.bindEventParams("on-tick", [](zem::CObject* object, zem::CAttrMap& params) -> CErrorChain* {
			auto* listener = static_cast<CTickListener*>(object);
			listener->ticks.emplace_back(params.findValueCStr("sender")->getString().toNarrow().c_str());
			if (listener->action)
				listener->action();
			return nullptr;
		});
	}
	int count(const char* sender) const
	{
		int n = 0;
		for (const std::string& tick : ticks)
			n += tick == sender;
		return n;
	}

	std::vector<std::string> ticks;
	std::function<void()> action;
};

const zem::CCreatorEntry* timerEntry()
{
	for (int k = 0; k < zem::CCreatorTables::kTableCount; ++k)
		for (const zem::CCreatorEntry* entry = zem::CCreatorTables::table(k); entry->create != nullptr; ++entry)
			if (std::strcmp(entry->tag, "core:timer") == 0)
				return entry;
	return nullptr;
}

// The timer class as the plug-in's tables register it, under tags of this test's own (the
// plug-in's tags are registered by the creator table tests).
void registerTestTags()
{
	zem::CObject::registerHandlers(CClassRegistry::objectDescriptor());
	const zem::CCreatorEntry* entry = timerEntry();
	ASSERT_NE(entry, nullptr);
	zem_test::registerTag("timer-test:timer", entry->create, entry->registerHandlers);
	zem_test::registerTag("timer-test:listener", &CTickListener::create, &CTickListener::registerHandlers);
	zem_test::registerTag("timer-test:bridge", &zem_test::createObject<zem::CStdEventBridge>, &zem::CObject::registerHandlers);
}

// Records what is asked of it; ticks only when told to.
class CRecordingScheduler : public zem::CTimerScheduler
{
public:
	CErrorChain* addTimer(zem::CTimerCallback, void*, std::int64_t periodNs, std::uint64_t& timerId) override
	{
		if (refuse)
			return CErrorChain::add(nullptr, CString("test"), 1, CString(), CString("Refused."));
		added.push_back(periodNs);
		timerId = ++lastId;
		return nullptr;
	}
	bool removeTimer(std::uint64_t) override
	{
		++removed;
		return true;
	}
	std::vector<std::int64_t> added;
	int removed = 0;
	std::uint64_t lastId = 0;
	bool refuse = false;
};

// An editor-like tree: a root with a registry, the bridge "ui", a listener below it, and the
// main loop on a fake clock running both the bridge and the timers.
class CTimerQueued : public ::testing::Test
{
protected:
	void SetUp() override
	{
		registerTestTags();
		ASSERT_EQ(loop.init(), nullptr);
		zem::CMainLoop::setMain(&loop);
		ASSERT_EQ(CMainTimers::attach(&loop), nullptr);
		root = zem::zemNew<zem::CObject>();
		root->initRoot(zem::zemNew<zem::CEventRegistry>());
		ui = add(root, "ui", "timer-test:bridge");
		listener = static_cast<CTickListener*>(add(ui, "listener", "timer-test:listener"));
	}
	void TearDown() override
	{
		root->release();
		EXPECT_EQ(CMainTimers::count(), 0);
		EXPECT_EQ(CMainTimers::attach(nullptr), nullptr);
		zem::CMainLoop::setMain(nullptr);
	}

	zem::CObject* add(zem::CObject* parent, const char* name, const char* tag)
	{
		zem::CObject* child = nullptr;
		EXPECT_EQ(takeText(parent->addChild(CString(tag), CString(name), child)), "");
		return child;
	}
	// A timer below "ui" whose ticks the listener hears.
	zem::CTimerQueued* timer(const char* name)
	{
		auto* created = dynamic_cast<zem::CTimerQueued*>(add(ui, name, "timer-test:timer"));
		EXPECT_NE(created, nullptr);
		listener->listenObject(created->getFullName(), CString("tick"), CString("on-tick"));
		return created;
	}
	static void set(zem::CObject* object, const char* name, const char* text)
	{
		EXPECT_EQ(takeText(object->setAttr(CString(name), CString(text), true)), "") << name << "=" << text;
	}
	// Moves the fake time on in 1 ms steps, processing the loop after each: a tick fires in
	// one pass and reaches the listener through the bridge in the next.
	void advance(std::int64_t ms)
	{
		for (std::int64_t i = 0; i < ms; ++i)
		{
			clock.now += kMs;
			loop.pump(0);
		}
		loop.pump(0);
	}

	CFakeClock clock;
	zem::CMainLoop loop{clock};
	zem::CObject* root = nullptr;
	zem::CObject* ui = nullptr;
	CTickListener* listener = nullptr;
};

} // namespace

TEST_F(CTimerQueued, RegisteredNamesAreThreeAttributesAndTheObjectEvent)
{
	zem::CObject* object = add(ui, "t", "timer-test:timer");
	const CClassRegistry::CCreator* creator = CClassRegistry::findCreator(CString("timer-test:timer"));
	ASSERT_NE(creator, nullptr);
	std::vector<std::string> attrs;
	for (const auto& entry : creator->descriptor->attrHandlers)
		attrs.emplace_back(entry.key.toNarrow().c_str());
	EXPECT_EQ(attrs, (std::vector<std::string>{"fps", "interval", "is-high-precision"}));
	ASSERT_EQ(creator->descriptor->eventHandlers.count(), 1);
	EXPECT_STREQ(creator->descriptor->eventHandlers.first()->key.toNarrow().c_str(), "release-child-bridged");
	EXPECT_NE(dynamic_cast<zem::CTimerQueued*>(object), nullptr);
}

TEST_F(CTimerQueued, PeriodTable)
{
	struct CCase
	{
		const char* attr;
		const char* value;
		double period;
	};
	const CCase cases[] = {
		{"fps", "60", 1.0 / 60},
		{"fps", "1000", 0.001},
		{"fps", "5000", 0.001},
		{"fps", "0.001", 1000.0},
		{"fps", "0.0005", 1000.0},
		{"fps", "0", 1000.0},
		{"fps", "-5", 1000.0},
		{"fps", "not a number", 1000.0},
		{"interval", "0.5", 0.5},
		{"interval", "2", 2.0},
		{"interval", "0.001", 0.001},
		{"interval", "0.0001", 0.001},
		{"interval", "0", 0.001},
		{"interval", "-1", 0.001},
	};
	for (const CCase& c : cases)
	{
		zem::CTimerQueued* t = timer("t");
		EXPECT_DOUBLE_EQ(t->getPeriod(), 0.0);
		set(t, c.attr, c.value);
		EXPECT_DOUBLE_EQ(t->getPeriod(), c.period) << c.attr << "=" << c.value;
		EXPECT_TRUE(t->isInstalled());
		t->release();
	}
	// Values no resource should hold: beyond what a 64-bit nanosecond count holds, or not a
	// number at all.
	const double odd[][2] = {{1e300, 1e300}, {NAN, 0.001}};
	for (const auto& [value, period] : odd)
	{
		zem::CTimerQueued* t = timer("t");
		CAttrValue interval;
		interval.setDouble(value);
		EXPECT_EQ(t->setInterval(interval), nullptr);
		EXPECT_EQ(t->getPeriod(), period);
		EXPECT_GT(loop.nextTimeoutNs(), 0);
		t->release();
	}
	EXPECT_DOUBLE_EQ(zem::CTimerQueued::periodForFps(NAN), 1000.0);
	EXPECT_DOUBLE_EQ(zem::CTimerQueued::periodForFps(HUGE_VAL), 0.001);
}

TEST_F(CTimerQueued, OnlyANewPeriodInstallsAgain)
{
	CRecordingScheduler scheduler;
	ASSERT_EQ(CMainTimers::attach(&scheduler), nullptr);
	zem::CTimerQueued* t = timer("t");
	set(t, "fps", "30");
	set(t, "fps", "30");
	// The same period by the other attribute.
	CAttrValue third;
	third.setDouble(1.0 / 30);
	EXPECT_EQ(t->setInterval(third), nullptr);
	set(t, "is-high-precision", "true");
	set(t, "is-high-precision", "whatever");
	EXPECT_EQ(scheduler.added, (std::vector<std::int64_t>{33333333}));
	EXPECT_EQ(scheduler.removed, 0);

	set(t, "fps", "60");
	EXPECT_EQ(scheduler.added, (std::vector<std::int64_t>{33333333, 16666667}));
	EXPECT_EQ(scheduler.removed, 1);
	t->release();
	EXPECT_EQ(scheduler.removed, 2);
	EXPECT_EQ(CMainTimers::attach(&loop), nullptr);
}

TEST_F(CTimerQueued, ARefusedInstallationIsReportedAndRetriedOnTheNextPeriod)
{
	CRecordingScheduler scheduler;
	scheduler.refuse = true;
	ASSERT_EQ(CMainTimers::attach(&scheduler), nullptr);
	zem::CTimerQueued* t = timer("t");
	const std::string text = takeText(t->setAttr(CString("fps"), CString("10"), true));
	EXPECT_NE(text.find("Refused."), std::string::npos) << text;
	EXPECT_NE(text.find("Timer creation error -1."), std::string::npos) << text;
	EXPECT_NE(text.find("Core/CTimerQueued"), std::string::npos) << text;
	EXPECT_NE(text.find("ui.t"), std::string::npos) << text;
	EXPECT_FALSE(t->isInstalled());
	EXPECT_EQ(CMainTimers::count(), 0);

	scheduler.refuse = false;
	set(t, "fps", "20");
	EXPECT_TRUE(t->isInstalled());
	EXPECT_EQ(scheduler.added.size(), 1u);
	t->release();
	EXPECT_EQ(CMainTimers::attach(&loop), nullptr);
}

TEST_F(CTimerQueued, TicksComeOnePeriodApartOnTheFakeClock)
{
	zem::CTimerQueued* t = timer("t");
	set(t, "fps", "100");
	advance(9);
	EXPECT_EQ(listener->count("ui.t"), 0);
	advance(1);
	EXPECT_EQ(listener->count("ui.t"), 1);
	advance(30);
	EXPECT_EQ(listener->count("ui.t"), 4);

	// A new period restarts: the next tick one new period after the change.
	set(t, "interval", "0.005");
	advance(4);
	EXPECT_EQ(listener->count("ui.t"), 4);
	advance(1);
	EXPECT_EQ(listener->count("ui.t"), 5);

	t->stopTimer();
	advance(50);
	EXPECT_EQ(listener->count("ui.t"), 5);
	EXPECT_EQ(CMainTimers::count(), 0);
}

TEST_F(CTimerQueued, NoTickAfterReleaseFromInsideItsOwnTick)
{
	zem::CTimerQueued* t = timer("t");
	set(t, "fps", "1000");
	listener->action = [&] {
		if (t != nullptr)
			t->release();
		t = nullptr;
	};
	advance(20);
	EXPECT_EQ(listener->count("ui.t"), 1);
	EXPECT_EQ(CMainTimers::count(), 0);
	EXPECT_EQ(loop.timerCount(), 0);
}

TEST_F(CTimerQueued, NoTickAfterReleaseWhileATickIsQueued)
{
	zem::CTimerQueued* t = timer("t");
	set(t, "interval", "0.01");
	clock.now += 10 * kMs;
	// This pass fires the timer; its tick waits in the bridge for the next pass.
	EXPECT_EQ(loop.pump(0), 1);
	EXPECT_EQ(zem::CUIEventBridge::waitingCount(), 1);
	t->release();
	EXPECT_EQ(zem::CUIEventBridge::waitingCount(), 0);
	advance(50);
	EXPECT_TRUE(listener->ticks.empty());

	// Two timers due in one pass: the first one's listener releases the second, whose tick
	// was raised in the same pass.
	zem::CTimerQueued* a = timer("a");
	zem::CTimerQueued* b = timer("b");
	set(a, "fps", "100");
	set(b, "fps", "100");
	listener->action = [&] {
		if (b != nullptr)
			b->release();
		b = nullptr;
	};
	advance(10);
	EXPECT_EQ(listener->ticks, (std::vector<std::string>{"ui.a"}));
	advance(20);
	EXPECT_EQ(listener->count("ui.a"), 3);
	EXPECT_EQ(listener->count("ui.b"), 0);
}

TEST_F(CTimerQueued, TimersWaitForAScheduler)
{
	ASSERT_EQ(CMainTimers::attach(nullptr), nullptr);
	zem::CTimerQueued* t = timer("t");
	set(t, "fps", "100");
	EXPECT_TRUE(t->isInstalled());
	EXPECT_EQ(CMainTimers::waitingCount(), 1);
	advance(50);
	EXPECT_TRUE(listener->ticks.empty());

	// Attached: the first tick one period later.
	ASSERT_EQ(CMainTimers::attach(&loop), nullptr);
	EXPECT_EQ(CMainTimers::waitingCount(), 0);
	advance(9);
	EXPECT_TRUE(listener->ticks.empty());
	advance(1);
	EXPECT_EQ(listener->count("ui.t"), 1);

	// Detached (the editor closes, the library unloads): nothing is left on the loop.
	ASSERT_EQ(CMainTimers::attach(nullptr), nullptr);
	EXPECT_EQ(loop.timerCount(), 0);
	advance(50);
	EXPECT_EQ(listener->count("ui.t"), 1);
	EXPECT_EQ(CMainTimers::waitingCount(), 1);
	t->release();
	EXPECT_EQ(CMainTimers::count(), 0);
}

TEST_F(CTimerQueued, ATimerDeletedWithoutReleaseLeavesNoTimer)
{
	zem::CTimerQueued* t = zem::zemNew<zem::CTimerQueued>();
	CAttrValue fps;
	fps.setDouble(50);
	EXPECT_EQ(t->setFps(fps), nullptr);
	EXPECT_EQ(loop.timerCount(), 1);
	zem::zemDelete(t);
	EXPECT_EQ(loop.timerCount(), 0);
	EXPECT_EQ(CMainTimers::count(), 0);
}

} // namespace
} // namespace ZEM_UNITY_ID
