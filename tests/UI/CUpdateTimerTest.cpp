/*
 * Checks how update timers turn rates and intervals into whole milliseconds, and how timers of
 * equal period share one group in the window's shared data. Single timers are measured without a
 * tree. The group tests load a tree of timers, each followed by a recorder that appends its name
 * to the global g_ticks, then call the group's tick method directly, so a pass is finished when
 * the call returns and its order can be read at once.
 */
#include "UI/CUpdateTimer.h"

#include "Core/CAttrValue.h"
#include "Core/CErrorChain.h"
#include "Core/CString.h"
#include "Core/CTimerQueued.h"
#include "Core/CZemMemAllocator.h"
#include "UI/CUpdateTimerGroup.h"
#include "UI/CWindowSharedData.h"
#include "support/ErrorText.h"
#include "support/LogCapture.h"
#include "support/ViewTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

namespace {

std::int32_t periodOf(const char* attribute, const char* text)
{
	// A timer outside an editor has no shared window data to register with: logged.
	zem_test::CLogCapture log;
	auto* timer = zem::zemNew<zem::CUpdateTimer>();
	zem::CAttrValue value;
	value.setFromString(zem::CString(text));
	// Any attribute name other than "fps" is taken as an interval.
	zem::CErrorChain* error = std::string(attribute) == "fps" ? timer->attrFps(value) : timer->attrInterval(value);
	EXPECT_EQ(nullptr, error);
	const std::int32_t period = timer->getPeriodMs();
	zem::zemDelete(timer);
	return period;
}

} // namespace

TEST(CUpdateTimer, PeriodsFromRatesAndIntervals)
{
	// A rate gives 1000 / fps, rounded: 72 gives 13.9, so 14, and 400 gives 2.5, so 3. Results
	// under 1 ms become 1, as for 5000 fps. Zero, negative, empty and unreadable rates all end at
	// 1000000 ms. Intervals are in seconds: 0.0015 gives 2 ms, -1 is raised to 1 ms, and 1e12
	// stops at the largest 32-bit value.
	const struct
	{
		const char* attribute;
		const char* text;
		std::int32_t periodMs;
	} rows[] = {
		{"fps", "40", 25}, {"fps", "72", 14}, {"fps", "0", 1000000}, {"fps", "", 1000000}, {"fps", "-5", 1000000},
		{"fps", "abc", 1000000}, {"fps", "5000", 1}, {"fps", "1000", 1}, {"fps", "400", 3}, {"fps", "0.001", 1000000},
		{"interval", "0.0004", 1}, {"interval", "0.25", 250}, {"interval", "0.0015", 2}, {"interval", "-1", 1},
		{"interval", "1e12", 2147483647},
	};
	for (const auto& row : rows)
		EXPECT_EQ(row.periodMs, periodOf(row.attribute, row.text)) << row.attribute << " " << row.text;
}

namespace {

// Each recorder notes its own name when the timer it follows ticks.
std::vector<std::string> g_ticks;

class CTickRecorder : public zem::CObject
{
public:
	zem::CErrorChain* onTick()
	{
		const std::string name = zem_test::text(getShortName());
		// A recorder has the same name as its timer and so carries a suffix; "a#1" is noted as
		// "a".
		g_ticks.push_back(name.substr(0, name.find('#')));
		if (removeOnTick != nullptr)
			removeOnTick->release();
		// Cleared after the release, so that the next tick does not release the same object again.
		removeOnTick = nullptr;
		return nullptr;
	}
	zem::CObject* removeOnTick = nullptr;
};

struct CTimerTree
{
	// Timers named a, b, c... with these orders, all at 40 fps, each followed by a recorder.
	explicit CTimerTree(const std::vector<int>& orders)
	{
		// The tag has to be known before the tree that uses it is loaded.
		zem_test::registerTag("test:tick-recorder", &zem_test::createObject<CTickRecorder>,
			[](zem::CClassDescriptor& descriptor) {
				descriptor.bindEvent("on-tick", [](zem::CObject* object) {
					return static_cast<CTickRecorder*>(object)->onTick();
				});
			});
		std::string body;
		for (std::size_t i = 0; i < orders.size(); ++i)
		{
			const std::string name(1, char('a' + i));
			body += "<ui:update-timer name='" + name + "' fps='40' order-asc='" + std::to_string(orders[i]) +
				"'/><test:tick-recorder name='" + name + "'/>";
		}
		std::string error;
		root = zem_test::loadViewTree("test/ui/update-timers.xml", "<core:object name='t'>" + body + "</core:object>",
			error);
		EXPECT_EQ("", error);
		// Recorders are connected only after loading, when both objects of each pair can be found.
		for (std::size_t i = 0; i < orders.size(); ++i)
		{
			const std::string name(1, char('a' + i));
			recorder(name)->listenObject(timer(name)->getFullName(), zem::CString("tick"), zem::CString("on-tick"));
		}
		g_ticks.clear();
	}
	~CTimerTree() { root->release(); }
	CTimerTree(const CTimerTree&) = delete;
	CTimerTree& operator=(const CTimerTree&) = delete;

	zem::CUpdateTimer* timer(const std::string& name) const
	{
		return zem_test::findIn<zem::CUpdateTimer>(root, ("t." + name).c_str());
	}
	CTickRecorder* recorder(const std::string& name) const
	{
		// The recorder is the second child with this name, hence "#1"; the plain name finds the
		// timer.
		return zem_test::findIn<CTickRecorder>(root, ("t." + name + "#1").c_str());
	}
	zem::CWindowSharedData* shared() const { return zem_test::sharedDataOf(root); }

	// Outlives the tree: the destructor's body releases root before the members are destroyed.
	zem_test::CSharedObjectScope scope;
	zem::CObject* root = nullptr;
};

} // namespace

TEST(CUpdateTimer, TimersOfOnePeriodShareAGroupReleasedWithTheLast)
{
	CTimerTree tree({0, 0});
	zem::CWindowSharedData* shared = tree.shared();
	ASSERT_EQ(1, shared->timerGroupCount());
	// Groups are looked up by period: 40 fps is 1000 / 40 = 25 ms.
	zem::CUpdateTimerGroup* group = shared->getTimerGroup(25);
	ASSERT_NE(nullptr, group);
	EXPECT_EQ("ui.window-shared-data.group-timer", zem_test::text(group->getFullName()));
	EXPECT_EQ(25, group->getAttrInt("interval"));
	EXPECT_EQ(2, group->timerCount());
	auto* systemTimer = dynamic_cast<zem::CTimerQueued*>(group->findObject(zem::CString(".system-timer")));
	ASSERT_NE(nullptr, systemTimer);
	EXPECT_DOUBLE_EQ(0.025, systemTimer->getPeriod());

	// A new rate moves the timer to a group of its own.
	EXPECT_EQ("", zem_test::takeText(tree.timer("a")->setAttr(zem::CString("fps"), zem::CString("72"), true)));
	// The 25 ms group stays because "b" is still in it.
	EXPECT_EQ(2, shared->timerGroupCount());
	EXPECT_EQ(1, shared->getTimerGroup(14)->timerCount());
	EXPECT_EQ(1, group->timerCount());

	tree.timer("b")->release();
	EXPECT_EQ(nullptr, shared->getTimerGroup(25)) << "released with its last timer";
	tree.timer("a")->release();
	EXPECT_EQ(0, shared->timerGroupCount());
}

TEST(CUpdateTimerGroup, FiresLowestOrderFirstThenInOrderOfAdding)
{
	CTimerTree tree({0, 1000, 0});
	zem::CUpdateTimerGroup* group = tree.shared()->getTimerGroup(25);
	ASSERT_NE(nullptr, group);
	EXPECT_EQ("", zem_test::takeText(group->onSystemTimerTick()));
	// "a" and "c" share order 0 and keep the order of adding; "b", added second, has order 1000
	// and comes last.
	const std::vector<std::string> expected = {"a", "c", "b"};
	EXPECT_EQ(expected, g_ticks);
}

TEST(CUpdateTimerGroup, ATimerRemovedDuringAPassDoesNotFireInIt)
{
	CTimerTree tree({0, 5, 10});
	zem::CUpdateTimerGroup* group = tree.shared()->getTimerGroup(25);
	ASSERT_NE(nullptr, group);
	// "a" fires first and releases "b", whose turn at order 5 is still to come in the same pass.
	tree.recorder("a")->removeOnTick = tree.timer("b");
	EXPECT_EQ("", zem_test::takeText(group->onSystemTimerTick()));
	const std::vector<std::string> firstPass = {"a", "c"};
	EXPECT_EQ(firstPass, g_ticks);
	EXPECT_EQ(2, group->timerCount());

	// The last timer of a pass removing one fired before it.
	g_ticks.clear();
	// "c" now releases "a", which has already fired, so the pass still records both and leaves one
	// timer.
	tree.recorder("c")->removeOnTick = tree.timer("a");
	EXPECT_EQ("", zem_test::takeText(group->onSystemTimerTick()));
	EXPECT_EQ(firstPass, g_ticks);
	EXPECT_EQ(1, group->timerCount());
}

} // namespace
} // namespace ZEM_UNITY_ID
