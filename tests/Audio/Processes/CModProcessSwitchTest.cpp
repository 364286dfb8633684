#include "Audio/Processes/CModProcessSwitch.h"

#include "support/GraphTestFixture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::g_graphLog;

namespace {

// Both parameters, remapped onto global names as the plug-in remaps "index".
constexpr const char* kAllocs =
	"<audio:param-alloc param-name='index' index='0'/><audio:param-alloc param-name='count' index='1'/>"
	"<audio:param-remap name='r'>index=/sw-index; count=/sw-count</audio:param-remap>";

class CModProcessSwitchTest : public zem_test::CGraphTestFixture
{
protected:
	CModProcessSwitch& build(const std::string& attrs, const std::string& children)
	{
		instantiate("<audio:modProcessSwitch name='sw' def-child-name='mod' " + attrs + ">" + kAllocs + children
				+ "</audio:modProcessSwitch>",
			"sw");
		addSource(0, {{0, 0}});
		return *static_cast<CModProcessSwitch*>(process);
	}
	// Blocks with frame counter kept, so that the sink's recording runs on from block to block.
	void run(int blocks)
	{
		for (int b = 0; b < blocks; ++b)
			runBlock();
	}
	// The sink received the input delayed by `delay` samples from recording frame `from` on.
	void expectDelayedFrom(std::size_t from, int delay)
	{
		const std::vector<double>& got = sink->channels[0];
		for (std::size_t i = from; i < got.size(); ++i)
			ASSERT_EQ(got[i], i >= std::size_t(delay) ? signal(0, std::int64_t(i) - delay) : 0.0) << i;
	}
};

} // namespace

// The index picks the child (the default index when it has no entry), named after the switch
// and the item's child name; only a change of index or count rebuilds it.
TEST_F(CModProcessSwitchTest, IndexChoosesAndRebuildsTheChild)
{
	CModProcessSwitch& sw = build("process-list='0:.flt1;1:.flt2=alt'", "<test:pass name='flt1'/><test:delay name='flt2'/>");
	run(2);
	ASSERT_EQ(sw.childCount(), 1);
	EXPECT_EQ(sw.childAt(0)->name(), CString("plugin.sw.mod"));
	expectPassedThrough(0, 0);
	EXPECT_EQ(g_graphLog.built, 1);

	setParam("sw-index", {1});
	run(2);
	EXPECT_EQ(sw.currentIndex(), 1);
	EXPECT_EQ(sw.childAt(0)->name(), CString("plugin.sw.alt"));
	EXPECT_EQ(sink->inputLatency, zem_test::CDelayModule::kDelay);
	EXPECT_EQ(g_graphLog.built, 2);
	EXPECT_EQ(g_graphLog.live, 1);

	// 2 has no entry: the default index's child; count alone rebuilds the same kind.
	setParam("sw-index", {2});
	run(1);
	EXPECT_EQ(sw.childAt(0)->name(), CString("plugin.sw.mod"));
	EXPECT_EQ(sink->inputLatency, 0);
	setParam("sw-count", {3});
	run(1);
	EXPECT_EQ(g_graphLog.built, 4);
	EXPECT_EQ(g_graphLog.live, 1);
	setParam("sw-count", {3});
	run(1);
	EXPECT_EQ(g_graphLog.built, 4);
	EXPECT_EQ(sw.childAt(0)->name(), CString("plugin.sw.mod"));
}

TEST_F(CModProcessSwitchTest, AllpassBankBuildsCountMinusOneCopiesInSeries)
{
	CModProcessSwitch& sw = build("process-list='0:.d' is-allpass-bank='true'", "<test:delay name='d'/>");
	setParam("sw-count", {4});
	run(8);
	ASSERT_EQ(sw.childCount(), 3);
	for (int i = 0; i < 3; ++i)
		EXPECT_EQ(sw.childAt(i)->element, i + 1);
	EXPECT_EQ(sink->inputLatency, 3 * zem_test::CDelayModule::kDelay);
	expectDelayedFrom(0, 3 * zem_test::CDelayModule::kDelay);

	// Fewer than one copy: the switch passes its input through.
	setParam("sw-count", {1});
	run(1);
	EXPECT_EQ(sw.childCount(), 0);
	EXPECT_EQ(g_graphLog.live, 0);
	EXPECT_EQ(sink->inputLatency, 0);
}

// A child whose definition builds no process leaves the switch passing its input through, and
// a default index without an entry leaves it empty in the same way.
TEST_F(CModProcessSwitchTest, WithoutAChildTheInputPassesThrough)
{
	for (const char* list : {"0:.u", "1:.p"})
	{
		SCOPED_TRACE(list);
		CModProcessSwitch& sw = build(std::string("process-list='") + list + "'", "<test:unbuilt name='u'/><test:pass name='p'/>");
		run(2);
		EXPECT_EQ(sw.childCount(), 0);
		expectPassedThrough(0, 0);
	}
}

// A switch primed aside takes its first choice from a snapshot of the values the user set, not
// from the processing values it is bound to (the audio thread's, which it may be writing): here
// the user chose the second child and three copies, processing still has the first and one. Later
// choices follow the processing values again.
TEST_F(CModProcessSwitchTest, ASnapshotOfTheUsersValuesMakesTheFirstChoice)
{
	context.isBuiltAside = true;
	CModProcessSwitch& sw =
		build("process-list='0:.d;1:.p' is-allpass-bank='true'", "<test:delay name='d'/><test:pass name='p'/>");
	setParam("sw-index", {0});
	setParam("sw-count", {1});
	collector->getParam(CString("sw-index"))->setValue(0, nullptr, nullptr, 1.0);
	collector->getParam(CString("sw-count"))->setValue(0, nullptr, nullptr, 3.0);
	sw.takeChoiceSnapshot();
	run(1);
	EXPECT_EQ(sw.currentIndex(), 1);
	ASSERT_EQ(sw.childCount(), 2);
	EXPECT_EQ(sw.childAt(0)->definition->getShortName(), CString("p"));

	sw.holdParamMarks(false);
	run(1);
	EXPECT_EQ(sw.currentIndex(), 0);
	EXPECT_EQ(sw.childCount(), 0);
}

// A switch built aside passes its parameter marks on to its children: a child built while the
// switch holds them holds its own until the switch lets them go, one built afterwards takes
// changes at once, and both hold them again with the switch.
TEST_F(CModProcessSwitchTest, ChildrenFollowTheMarksOfASwitchBuiltAside)
{
	context.isBuiltAside = true;
	const auto child = [](const char* name) {
		return std::string("<test:pass name='") + name
			+ "'><audio:param-alloc param-name='gain' index='0'/>"
			  "<audio:param-remap name='r'>gain=/child-gain</audio:param-remap></test:pass>";
	};
	CModProcessSwitch& sw = build("process-list='0:.flt1;1:.flt2'", child("flt1") + child("flt2"));
	run(1);
	ASSERT_EQ(sw.childCount(), 1);
	setParam("child-gain", {0.25});
	EXPECT_EQ(int(sw.childAt(0)->updatePending), 0);

	sw.holdParamMarks(false);
	run(1);
	setParam("child-gain", {0.5});
	EXPECT_EQ(int(sw.childAt(0)->updatePending), 1);

	setParam("sw-index", {1});
	run(1);
	ASSERT_EQ(sw.currentIndex(), 1);
	setParam("child-gain", {0.75});
	EXPECT_EQ(int(sw.childAt(0)->updatePending), 1);

	sw.holdParamMarks(true);
	run(1);
	setParam("child-gain", {1.0});
	EXPECT_EQ(int(sw.childAt(0)->updatePending), 0);
}

TEST(CModProcessSwitchDef, ListErrors)
{
	struct Case
	{
		const char* list;
		const char* error;
	};
	for (const Case& c : {
			 Case{"0:.a;0:.b", "Duplicate index value '0' used in item #1."},
			 Case{"x:.a", "Invalid index value 'x' in item #0."},
			 Case{"-2:.a", "Invalid index value '-2' in item #0."},
			 Case{".a;1:.b", "No index delimiter ':' found in item #0."},
			 Case{"0:.a;1:.missing", "Unable to find object '.missing'"},
		 })
	{
		SCOPED_TRACE(c.list);
		zem_test::registerGraphTestTags();
		std::string error;
		zem::CObject* root = zem_test::loadTree(std::string("test/switch/") + c.list + ".xml",
			std::string("<core:object><audio:modProcessSwitch name='sw' process-list='") + c.list
				+ "'><test:pass name='a'/><test:pass name='b'/></audio:modProcessSwitch></core:object>",
			error);
		EXPECT_NE(error.find(c.error), std::string::npos) << error;
		root->release();
	}
}

} // namespace
} // namespace ZEM_UNITY_ID
