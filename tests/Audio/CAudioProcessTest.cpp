/*
 * Drives an audio process container block by block and checks which children it builds, how it
 * connects them, in what order it runs them and what signal comes out. A test writes its graph as
 * XML; the fixture loads it, instantiates the container and connects signal sources and a
 * recording sink. Tests then change parameters between blocks, since the container picks up a
 * changed state when it processes the next block. Results are read from the container's edge lists
 * and run sequence, from the global counters in g_graphLog and from the recorded samples.
 * Parameter tests must put the collector into the context before building.
 */
#include "Audio/CAudioProcess.h"

#include "Audio/CAudioProcessContext.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioProcessBypassStateDef.h"
#include "Audio/CAudioProcessDef.h"
#include "Audio/CAudioProcessLinkStateDef.h"
#include "support/AllocationHook.h"
#include "support/GraphTestProcesses.h"
#include "support/LogCapture.h"
#include "support/ParamCollectorFixture.h"
#include "support/ProcessGraphSupport.h"
#include "support/XmlTreeLoading.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <tuple>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::CRecordingSink;
using zem_test::CSignalSource;
using zem_test::g_graphLog;

namespace {

// Channel c carries a distinct, non-repeating value per frame.
double signal(int c, std::int64_t frame)
{
	// The ramp wraps after 4001 frames, so the small falling term is what tells frame 4001 (0.5 -
	// 0.0004001) from frame 0 (0.5) on channel 0. Frame 10 of channel 0 gives 0.5 + 0.01 -
	// 0.000001 = 0.509999.
	return 0.5 + c + 0.001 * double(frame % 4001) - 0.0000001 * double(frame);
}

// An edge with its source child replaced by a name, so that expected edges can be written as
// literals and compared by value.
struct CEdgeView
{
	// Short name of the source child, or "*" where the edge has no source child and comes from the
	// container's own input.
	std::string source;
	int output;
	int port;
	// How many link paths were merged into this edge.
	int count;
	bool operator==(const CEdgeView&) const = default;
};

// Lets gtest print a mismatch in readable form, for instance "a/0->0 x2" for two paths from output
// 0 of a into port 0.
std::ostream& operator<<(std::ostream& out, const CEdgeView& e)
{
	return out << e.source << "/" << e.output << "->" << e.port << " x" << e.count;
}

// Owns one graph at a time: definition tree, container, sources and sink. gtest makes a new
// fixture object for each test, so members start afresh, while g_graphLog is global and has to be
// cleared in SetUp.
class CAudioProcessTest : public zem_test::CParamCollectorFixture
{
protected:
	void SetUp() override
	{
		CParamCollectorFixture::SetUp();
		g_graphLog = {};
		zem_test::registerPluginTags();
		zem_test::registerGraphTestTags();
	}
	void TearDown() override
	{
		// The graph goes while the base fixture is still set up, because the container was built
		// with a context that refers to the fixture's env and possibly its collector.
		dropGraph();
		CParamCollectorFixture::TearDown();
	}
	// Also runs at the start of build and in tests that never built anything, so every step has to
	// cope with null or empty members. The tree is released last because the children's
	// definitions come from it.
	void dropGraph()
	{
		sink.reset();
		zemDelete(container);
		container = nullptr;
		sources.clear();
		if (root != nullptr)
			root->release();
		root = nullptr;
	}

	// The container "plugin.c" of the definition body, fed by a stereo source on port 0 (and
	// by a second source on port 1 when asked), into a recording sink.
	CAudioProcess& build(const std::string& body, const std::string& attrs = "", bool sideInput = false)
	{
		// Allows several builds in one test. The counters in g_graphLog are not cleared here and
		// run on across builds.
		dropGraph();
		std::string error;
		// The counter gives each build within a test its own path: def1.xml, then def2.xml.
		root = zem_test::loadTree("test/container/def" + std::to_string(++made) + ".xml",
			"<core:object><audio:process-def name='c' " + attrs + ">" + body + "</audio:process-def></core:object>", error);
		EXPECT_EQ(error, "");
		const auto* def = dynamic_cast<const CAudioProcessDefBase*>(root->findObject(CString("c")));
		EXPECT_NE(def, nullptr);
		CAudioProcessBase* slot = nullptr;
		// The container receives pointers to name, context and cache, not copies, so these stay
		// fixture members that outlive it. A non-empty first line of the result is the error text.
		EXPECT_EQ(zem_test::takeFirstLine(CAudioProcessDefBase::instantiate(def, slot, &name, &context, 0, 0, &cache, false, false)), "");
		container = dynamic_cast<CAudioProcess*>(slot);
		EXPECT_NE(container, nullptr);
		// Keys 0 and 1 make the main input stereo; the optional side input on port 1 has key 0
		// alone.
		addSource(0, {0, 1});
		if (sideInput)
			addSource(1, {0});
		sink = std::make_unique<CRecordingSink>(&cache);
		container->connectOutput(sink.get(), 0, 0);
		return *container;
	}
	// Each key becomes one channel of the source. The source is kept in the vector first and then
	// connected to the container's input port.
	void addSource(int port, const std::vector<int>& keys)
	{
		std::vector<CAudioChannelFormat> format;
		for (int key : keys)
			format.push_back(CAudioChannelFormat{key, 0, 0});
		sources.push_back(std::make_unique<CSignalSource>(&cache, format, 44100.0, signal));
		sources.back()->connectOutput(container, port, 0);
	}
	// Advances the graph by one block in signal order: sources produce, the container processes,
	// the sink takes the result. Another order would have a stage read before its input for this
	// block was there.
	void runBlock(std::int32_t frames = 64)
	{
		for (auto& source : sources)
			source->run(frames);
		container->process();
		sink->process();
	}
	// A bypass or link-state parameter's processing value, seen by the next block.
	void setParam(const char* paramName, double value)
	{
		CAudioParam* param = collector->getParam(CString(paramName));
		// A parameter without info has not been declared yet, so the first call for a name
		// declares it with the range -10 to 10. Later calls skip this, which the heap call test
		// relies on after its warm-up.
		if (param->getInfo() == nullptr)
			realParam(paramName, "0", "-10", "10");
		// Built in place: the toggles must not allocate outside the graph either.
		CAudioParamValueBlock block;
		block.group = 0;
		block.elementOffset = 0;
		block.elementCount = 1;
		// Points at the function's own argument, so the block is valid only until setParam
		// returns.
		block.values = &value;
		param->applyToProcessing(block);
	}
	// For children that are known to exist, since the result is a reference. A test that expects a
	// child to be gone asks findChild itself.
	CAudioProcess::CChild& child(const char* shortName)
	{
		CAudioProcess::CChild* found = container->findChild(CString(shortName));
		EXPECT_NE(found, nullptr) << shortName;
		return *found;
	}
	// Keeps the order of the container's edge list, so comparisons are sensitive to order as well
	// as content.
	std::vector<CEdgeView> edgesOf(const CArray<CAudioProcess::CEdge>& edges)
	{
		std::vector<CEdgeView> views;
		for (const CAudioProcess::CEdge& e : edges)
			views.push_back({e.source != nullptr ? e.source->def->getShortName().toNarrow().c_str() : "*", e.sourceOutput,
				e.destinationPort, e.count});
		return views;
	}
	// Looks the names up at the time of the call. Comparing with sequence() therefore compares
	// process pointers, and a child without a process contributes null.
	std::vector<CAudioProcessBase*> sequenceOf(std::initializer_list<const char*> names)
	{
		std::vector<CAudioProcessBase*> processes;
		for (const char* n : names)
			processes.push_back(child(n).process);
		return processes;
	}
	std::vector<CAudioProcessBase*> sequence()
	{
		return std::vector<CAudioProcessBase*>(container->sequence.begin(), container->sequence.end());
	}
	// The sink received the input of channel c unchanged over all frames run.
	void expectPassedThrough(int c)
	{
		ASSERT_GT(sink->channels.size(), std::size_t(c));
		const std::vector<double>& got = sink->channels[static_cast<std::size_t>(c)];
		for (std::size_t i = 0; i < got.size(); ++i)
			ASSERT_EQ(got[i], signal(c, std::int64_t(i))) << i;
	}

	int made = 0;
	CObject* root = nullptr;
	// Shared by the container, the sources and the sink. Declared before the sources and the sink,
	// so it is destroyed after them.
	CAudioBufferCache cache;
	// The collector stays null until a test sets it; tests without parameters leave it so.
	CAudioProcessContext context{env, nullptr, nullptr};
	CString name{"plugin.c"};
	// Owned by the fixture and freed with zemDelete. A test that deletes it early must set it to
	// null, or dropGraph would free it twice.
	CAudioProcess* container = nullptr;
	std::vector<std::unique_ptr<CSignalSource>> sources;
	std::unique_ptr<CRecordingSink> sink;
};

} // namespace

// Covers what is settled at init: a prototype does not become a child, names get the container's
// name as prefix, and a second child of the same name is refused with an error text.
TEST_F(CAudioProcessTest, InitChecksTheDefinitionAndNames)
{
	context.collector = collector;
	build("<test:pass name='a'/><test:pass name='p' is-prototype='true'/>");
	EXPECT_EQ(container->children.count(), 1);
	// Init creates the child records only; processes are built when a block runs.
	EXPECT_EQ(g_graphLog.built, 0);
	EXPECT_EQ(child("a").fullName, CString("plugin.c.a"));
	EXPECT_EQ(zem_test::takeFirstLine(container->addProcess(child("a").def, CString("a"))), "Duplicate audio process name 'a'.");

	// A container given the definition of a plain child instead of a container definition has to
	// refuse it in init.
	CAudioProcess plain;
	plain.fullName = &name;
	plain.definition = child("a").def;
	EXPECT_EQ(zem_test::takeFirstLine(plain.init()), "Audio process def of invalid class supplied.");
}

// A parameter without values reads 0.0 for a bypass state and no state for a link state.
TEST_F(CAudioProcessTest, StateRecordsReadTheirParameters)
{
	std::string error;
	root = zem_test::loadTree("test/container/states.xml",
		"<core:object><audio:process-bypass-state name='plain' id='1' param='p' value='1'/><audio:process-bypass-state "
		"name='inverted' id='1' param='p' value='1' is-inverted='true'/><audio:process-bypass-state name='both' id='1' "
		"param='p' value='1' and-param='q' and-range='[2;3]'/><test:link-state name='ls' param='x'/></core:object>",
		error);
	ASSERT_EQ(error, "");
	const auto stateDef = [&](const char* n) { return dynamic_cast<const CAudioProcessBypassStateDef*>(root->findObject(CString(n))); };
	CAudioParamStorage p, q;
	p.reset(1, 0, false, false);
	q.reset(1, 0, false, false);
	const auto set = [](CAudioParamStorage& storage, double value) { storage.setValues(zem_test::realBlock(0, 0, {value}, true)); };
	struct Case
	{
		const char* def;
		bool hasValues;
		double v;
		double w;
		bool active;
	};
	// The compare value 1 matches with a tolerance: 0.95 and 1.05 count as equal, 0.8 does not.
	// The range [2;3] has a narrower one, as 3.004 is still inside and 3.006 outside. In the last
	// case q lies within its range, but p fails, so the state is inactive.
	for (const Case& c : {Case{"plain", false, 0, 0, false}, Case{"inverted", false, 0, 0, true}, Case{"plain", true, 0.95, 0, true},
			 Case{"inverted", true, 1.05, 0, false}, Case{"both", true, 1.0, 3.004, true}, Case{"both", true, 1.0, 3.006, false},
			 Case{"both", true, 0.8, 2.5, false}})
	{
		SCOPED_TRACE(std::string(c.def) + " " + std::to_string(c.v) + " " + std::to_string(c.w));
		CAudioProcess::CBypassState state;
		state.def = stateDef(c.def);
		ASSERT_NE(state.def, nullptr);
		if (c.hasValues)
		{
			set(p, c.v);
			set(q, c.w);
			state.values = &p;
			state.andValues = &q;
		}
		else
			state.values = &CAudioParamStorage::emptyStorage();
		EXPECT_EQ(state.isActive(0), c.active);
	}

	CAudioProcess::CLinkState link;
	link.def = dynamic_cast<const CAudioProcessLinkStateDef*>(root->findObject(CString("ls")));
	link.values = &CAudioParamStorage::emptyStorage();
	// Without values the update reports no change and leaves the initial marker -99999, which no
	// link in these tests uses as its state-id.
	EXPECT_FALSE(link.update());
	EXPECT_EQ(link.currentState, -99999);
	link.values = &p;
	// The value is rounded to the nearest integer, halves away from zero, and a change is reported
	// only if that integer differs: 1.4 and 1.45 both give 1, 1.6 gives 2, -0.5 gives -1.
	for (const auto& [value, changed, current] : {std::tuple{1.4, true, 1}, std::tuple{1.45, false, 1}, std::tuple{1.6, true, 2},
			 std::tuple{-0.5, true, -1}})
	{
		set(p, value);
		EXPECT_EQ(link.update(), changed) << value;
		EXPECT_EQ(link.currentState, current) << value;
	}
}

TEST_F(CAudioProcessTest, AllChildrenBypassedPassesPortZeroThrough)
{
	context.collector = collector;
	// Neither child names a bypass state, and both follow the one with id 0. Its parameter never
	// gets a value and reads 0.0, which equals the compare value 0, so both are bypassed from the
	// first block.
	build("<test:pass name='a'/><test:pass name='b'/><audio:process-bypass-state id='0' param='off' value='0'/>",
		"is-auto-links='true'");
	for (int b = 0; b < 3; ++b)
		runBlock(64);
	EXPECT_TRUE(container->sequence.isEmpty());
	EXPECT_EQ(g_graphLog.built, 0);
	// No child feeds the output here; the input of port 0 reaches it directly.
	EXPECT_EQ(container->outputReferences, 0);
	expectPassedThrough(0);
	expectPassedThrough(1);
}

// A bypassed child is bridged; un-bypassing it touches only the edges that change.
TEST_F(CAudioProcessTest, ChainBridgesBypassedChildren)
{
	context.collector = collector;
	// The id -1 matches no bypass state, so a and c can't be bypassed. The parameter path
	// '^c.b-off' resolves to plugin.c.b-off.
	build("<test:pass name='a' bypass-state-id='-1'/><test:pass name='b' bypass-state-id='1'/><test:pass name='c' "
		  "bypass-state-id='-1'/><audio:process-bypass-state id='1' param='^c.b-off' value='1'/>",
		"is-auto-links='true'");
	// Set before the first block, so b is bypassed from the start and is not built until it is
	// needed.
	setParam("plugin.c.b-off", 1.0);
	runBlock();
	EXPECT_EQ(edgesOf(child("a").inputs), (std::vector<CEdgeView>{{"*", 0, 0, 1}}));
	EXPECT_EQ(edgesOf(child("c").inputs), (std::vector<CEdgeView>{{"a", 0, 0, 1}}));
	EXPECT_EQ(edgesOf(container->outputEdges), (std::vector<CEdgeView>{{"c", 0, 0, 1}}));
	EXPECT_EQ(child("b").process, nullptr);
	EXPECT_EQ(sequence(), sequenceOf({"a", "c"}));
	// Process and module of c are remembered to show below that neither is replaced when b comes
	// back.
	CAudioProcessBase* c = child("c").process;
	const CAudioModule* cModule = static_cast<CAudioProcessTerminalBase*>(c)->slot(0)->current;

	setParam("plugin.c.b-off", 0.0);
	runBlock();
	EXPECT_EQ(edgesOf(child("b").inputs), (std::vector<CEdgeView>{{"a", 0, 0, 1}}));
	EXPECT_EQ(edgesOf(child("c").inputs), (std::vector<CEdgeView>{{"b", 0, 0, 1}}));
	EXPECT_EQ(sequence(), sequenceOf({"a", "b", "c"}));
	EXPECT_EQ(child("c").process, c);
	EXPECT_EQ(static_cast<CAudioProcessTerminalBase*>(c)->slot(0)->current, cModule);
	// The link from a was replaced by the one from b; had it stayed, the count would be 2.
	EXPECT_EQ(c->inputLinks.count(), 1);
	// One build each for a, b and c, so the rebuild created b alone.
	EXPECT_EQ(g_graphLog.built, 3);
	runBlock();
	expectPassedThrough(0);
	expectPassedThrough(1);
}

// A child that leaves the graph keeps its process for its return, which starts it afresh.
TEST_F(CAudioProcessTest, ReturningChildStartsAfresh)
{
	context.collector = collector;
	build("<test:pass name='a' bypass-state-id='1'/><audio:process-bypass-state id='1' param='a-off' value='1'/>",
		"is-auto-links='true'");
	runBlock();
	CAudioProcessBase* a = child("a").process;
	ASSERT_NE(a, nullptr);
	setParam("plugin.c.a-off", 1.0);
	runBlock();
	EXPECT_EQ(child("a").process, nullptr);
	EXPECT_TRUE(container->sequence.isEmpty());
	// Taken after a has left, so that the difference below covers its return only.
	const int resets = g_graphLog.resets;
	setParam("plugin.c.a-off", 0.0);
	runBlock();
	// The same pointer comes back although the child had none while bypassed, and the build count
	// stays at 1: the process was kept aside, not deleted.
	EXPECT_EQ(child("a").process, a);
	EXPECT_EQ(g_graphLog.built, 1);
	// The same rise of two that an explicit container reset gives for a single child in
	// ResetAndDetachReachTheChildren.
	EXPECT_EQ(g_graphLog.resets, resets + 2);
	runBlock();
	expectPassedThrough(1);
}

// A removed child goes at the next rebuild; the chain closes over it.
TEST_F(CAudioProcessTest, RemovedChildGoesAtTheNextBlock)
{
	build("<test:pass name='a'/><test:pass name='b'/><test:pass name='c'/>", "is-auto-links='true'");
	runBlock();
	container->removeProcess(CString("b"));
	container->removeProcess(CString("missing"));
	// Removal only marks the child until the next block, and an unknown name is ignored, so one
	// removal is pending and not two.
	EXPECT_EQ(container->pendingRemovals, 1);
	runBlock();
	EXPECT_EQ(container->findChild(CString("b")), nullptr);
	ASSERT_EQ(container->children.count(), 2);
	// Positions close up after the removal: c moves from 2 to 1.
	EXPECT_EQ(child("c").position, 1);
	EXPECT_EQ(edgesOf(child("c").inputs), (std::vector<CEdgeView>{{"a", 0, 0, 1}}));
	EXPECT_EQ(g_graphLog.live, 2);
	runBlock();
	expectPassedThrough(0);
}

TEST_F(CAudioProcessTest, JunctionsForwardWithoutBeingBuilt)
{
	context.collector = collector;
	build("<test:pass name='a'/><audio:modNode name='j'/><test:pass name='c'/>", "is-auto-links='true'");
	runBlock();
	// The edge of c names a as its source, not the junction, which has no process and no place in
	// the sequence.
	EXPECT_EQ(edgesOf(child("c").inputs), (std::vector<CEdgeView>{{"a", 0, 0, 1}}));
	EXPECT_EQ(child("j").process, nullptr);
	EXPECT_EQ(sequence(), sequenceOf({"a", "c"}));
	expectPassedThrough(0);

	// Two links through two junctions make one edge counted twice; without one it stays.
	build("<test:pass name='a'/><audio:modNode name='j1'/><audio:modNode name='j2'/><test:pass name='d' "
		  "bypass-state-id='-1'/><audio:process-link src='*' dst='a'/><audio:process-link src='a' dst='j1'/>"
		  "<audio:process-link src='a' dst='j2' bypass-state-id='7'/><audio:process-link src='j1' dst='d'/>"
		  "<audio:process-link src='j2' dst='d'/><audio:process-link src='d' dst='*'/>"
		  "<audio:process-bypass-state id='7' param='cut' value='1'/>");
	runBlock();
	// One path runs through j1 and one through j2. The parameter 'cut' has no value yet and reads
	// 0.0, so the link into j2 is in force.
	EXPECT_EQ(edgesOf(child("d").inputs), (std::vector<CEdgeView>{{"a", 0, 0, 2}}));
	EXPECT_EQ(child("d").process->inputLinks.count(), 1);
	setParam("plugin.c.cut", 1.0);
	runBlock();
	EXPECT_EQ(edgesOf(child("d").inputs), (std::vector<CEdgeView>{{"a", 0, 0, 1}}));
	// Cutting one path lowers the count from 2 to 1. The process link goes with the edge, not with
	// the count, so it stays.
	EXPECT_EQ(child("d").process->inputLinks.count(), 1);
}

TEST_F(CAudioProcessTest, LinksReachPortsAndOutOfOrderChildren)
{
	zem_test::CLogCapture logged;
	build("<test:pass name='a' is-outoforder='true'/><test:pass name='side'/><test:pass name='lonely'/>"
		  "<audio:process-link src='*' dst='a'/><audio:process-link src='*/1' dst='side'/>"
		  "<audio:process-link src='a' dst='lonely/1'/><audio:process-link src='side' dst='*'/>"
		  "<audio:process-link src='*' dst='*'/><audio:process-link src='ghost' dst='a'/>",
		"", true);
	runBlock();
	EXPECT_EQ(edgesOf(child("side").inputs), (std::vector<CEdgeView>{{"*", 1, 0, 1}}));
	ASSERT_NE(child("side").process, nullptr);
	EXPECT_EQ(container->findInputPort(1)->passThroughs.count(), 1);
	EXPECT_NE(child("a").process, nullptr);
	// Fed only on a side input: unreachable, its edges cleared, never built.
	EXPECT_EQ(edgesOf(child("lonely").inputs), (std::vector<CEdgeView>{}));
	EXPECT_EQ(child("lonely").process, nullptr);
	EXPECT_EQ(sequence(), sequenceOf({"a", "side"}));
	// The output is the side input.
	ASSERT_EQ(sink->channels.size(), 1u);
	// The side source has one channel with the same signal as channel 0 of the main source, so
	// frame 10 must be 0.509999.
	EXPECT_EQ(sink->channels[0][10], signal(0, 10));
}

TEST_F(CAudioProcessTest, LinkStatesSelectTheirLinks)
{
	context.collector = collector;
	build("<test:pass name='a'/><test:pass name='b'/><test:link-state name='ls' param='plugin.mode'/>"
		  "<audio:process-link src='*' dst='a' state-id='1'/><audio:process-link src='*' dst='b' state-id='2'/>"
		  "<audio:process-link src='a' dst='*' state-id='1'/><audio:process-link src='b' dst='*' state-id='2'/>");
	// Before the parameter has a value no state is selected, so none of the four links applies and
	// nothing runs.
	runBlock();
	EXPECT_TRUE(container->sequence.isEmpty());
	struct Step
	{
		double value;
		bool rebuilt;
		const char* running;
	};
	// States 1, 1, 2, 2 after rounding: 1.45 keeps the links of 1.4, and 1.5 rounds up to the
	// state 2 that 1.6 selected.
	for (const Step& s : {Step{1.4, true, "a"}, Step{1.45, false, "a"}, Step{1.6, true, "b"}, Step{1.5, false, "b"}})
	{
		SCOPED_TRACE(s.value);
		CAudioProcess::CLinkState& state = *container->linkStates[0];
		// Read before the block, because the container updates its link states while it processes.
		const int before = state.currentState;
		setParam("plugin.mode", s.value);
		runBlock();
		EXPECT_EQ(state.currentState != before, s.rebuilt);
		EXPECT_EQ(sequence(), sequenceOf({s.running}));
	}
}

// Two states of one id: the later decides, but either one's change rebuilds.
TEST_F(CAudioProcessTest, LaterBypassStateOfAnIdDecides)
{
	context.collector = collector;
	build("<test:pass name='a' bypass-state-id='3'/><audio:process-bypass-state id='3' param='first' value='1'/>"
		  "<audio:process-bypass-state id='3' param='second' value='1'/>",
		"is-auto-links='true'");
	runBlock();
	// The lookup by id holds the later state, while both remain in the list.
	EXPECT_EQ(*container->bypassStatesById.findValue(3), container->bypassStates[1]);
	setParam("plugin.c.first", 1.0);
	runBlock();
	// The first state is active now, but the second still reads 0.0 and decides, so a runs.
	EXPECT_NE(child("a").process, nullptr);
	setParam("plugin.c.second", 1.0);
	runBlock();
	EXPECT_EQ(child("a").process, nullptr);
	// A change of the first one alone rebuilds: the edge count is recounted from scratch.
	child("a").inputs.add(CAudioProcess::CEdge{nullptr, 5, 5, 0, 0});
	// Switching the first state leaves a bypassed either way. The extra edge added above can
	// therefore vanish only if the container really rebuilt its edges.
	setParam("plugin.c.first", 0.0);
	runBlock();
	EXPECT_TRUE(child("a").inputs.isEmpty());
}

TEST_F(CAudioProcessTest, SideInputCycleIsConnectedButNotRun)
{
	zem_test::CLogCapture logged;
	// The cycle closes through port 1 of a. Following port 0 alone, a is reached from the input
	// and b from a, so both are built and connected. Neither can run first, though: a waits for b
	// on its side input and b waits for a.
	build("<test:pass name='a'/><test:pass name='b'/><test:pass name='x'/><audio:process-link src='*' dst='a'/>"
		  "<audio:process-link src='a' dst='b'/><audio:process-link src='b' dst='a/1'/>"
		  "<audio:process-link src='*' dst='x'/><audio:process-link src='x' dst='*'/>");
	runBlock();
	EXPECT_NE(child("a").process, nullptr);
	EXPECT_NE(child("b").process, nullptr);
	EXPECT_EQ(child("a").process->findInputPort(1)->links.count(), 1);
	EXPECT_EQ(sequence(), sequenceOf({"x"}));
	// The ordering failure is reported in the log with the container's name, while x, outside the
	// cycle, still carries the signal.
	EXPECT_NE(std::find(logged.lines.begin(), logged.lines.end(), "process seq err // plugin.c"), logged.lines.end());
	expectPassedThrough(0);
}

TEST_F(CAudioProcessTest, PortZeroCycleIsUnreachable)
{
	// Both children are fed on port 0 only by each other and no link comes from the container's
	// input, so neither is reachable.
	build("<test:pass name='a'/><test:pass name='b'/><audio:process-link src='a' dst='b'/>"
		  "<audio:process-link src='b' dst='a'/><audio:process-link src='b' dst='*'/>");
	runBlock();
	EXPECT_TRUE(child("a").inputs.isEmpty());
	EXPECT_TRUE(child("b").inputs.isEmpty());
	EXPECT_EQ(child("a").process, nullptr);
	// b still feeds the output, so it is built, but it has no input and does not run.
	ASSERT_NE(child("b").process, nullptr);
	EXPECT_TRUE(container->sequence.isEmpty());
	// A further block on the unchanged graph has to complete as well.
	runBlock();
}

// A child whose kind builds no process stays counted; its connections are skipped once logged.
TEST_F(CAudioProcessTest, UnbuiltChildIsSkipped)
{
	zem_test::CLogCapture logged;
	build("<test:pass name='a'/><test:unbuilt name='g'/><test:pass name='c'/>", "is-auto-links='true'");
	runBlock();
	runBlock();
	EXPECT_EQ(child("g").process, nullptr);
	// One reference for the edge from a and one for the edge to c.
	EXPECT_EQ(child("g").references, 2);
	// c has no input link: it is not run.
	EXPECT_EQ(sequence(), sequenceOf({"a"}));
	EXPECT_TRUE(child("c").process->inputLinks.isEmpty());
	// Two blocks have run, but the message appears once.
	EXPECT_EQ(std::count(logged.lines.begin(), logged.lines.end(), "Audio process 'plugin.c.g' was not built; its connections are skipped."), 1);
}

// Two paths into one summing child, one delayed by 64 samples: the latency alignment makes the
// sum exactly twice the input, 64 samples late.
TEST_F(CAudioProcessTest, ParallelPathsAreAlignedBeforeTheySum)
{
	build("<test:delay name='d' is-terminal-whole='true'/><test:pass name='sum'/><audio:process-link src='*' dst='d'/>"
		  "<audio:process-link src='*' dst='sum'/><audio:process-link src='d' dst='sum'/>"
		  "<audio:process-link src='sum' dst='*'/>");
	// Alternating 64 and 37 frames gives 505 in total and makes the 64 sample delay straddle block
	// borders at changing offsets.
	for (int b = 0; b < 10; ++b)
		runBlock(b % 2 == 0 ? 64 : 37);
	EXPECT_EQ(sequence(), sequenceOf({"d", "sum"}));
	ASSERT_EQ(sink->channels.size(), 2u);
	const std::vector<double>& got = sink->channels[0];
	// The first 64 samples must be silent on both paths. Without alignment the direct path would
	// be heard there at once. At i = 64 the sum is 2 * signal(0, 0) = 1.0.
	for (std::size_t i = 0; i < got.size(); ++i)
		ASSERT_EQ(got[i], i < 64 ? 0.0 : 2.0 * signal(0, std::int64_t(i) - 64)) << i;
}

TEST_F(CAudioProcessTest, ResetAndDetachReachTheChildren)
{
	build("<test:pass name='a'/>", "is-auto-links='true'");
	runBlock();
	const int resets = g_graphLog.resets;
	container->reset();
	EXPECT_EQ(g_graphLog.resets, resets + 2);
	container->detach();
	// Detaching clears the output routes of the child as well as those of the container.
	EXPECT_TRUE(child("a").process->outputRoutes.isEmpty());
	EXPECT_TRUE(container->outputRoutes.isEmpty());
	zemDelete(container);
	// Keeps dropGraph in TearDown from deleting the container again.
	container = nullptr;
	EXPECT_EQ(g_graphLog.live, 0);
}

// After each state has been switched both ways once, switching makes no heap call, also when
// the children switched are a nested container and a stack.
TEST_F(CAudioProcessTest, SwitchingAfterWarmUpMakesNoHeapCall)
{
	context.collector = collector;
	build("<test:pass name='a' bypass-state-id='1'/><test:delay name='b' bypass-state-id='2'/>"
		  "<audio:process-def name='n' is-auto-links='true' bypass-state-id='3'><test:pass name='inner' bypass-state-id='-1'/>"
		  "</audio:process-def><test:pass name='s' is-stacked='true' bypass-state-id='4'/><test:pass name='c' "
		  "bypass-state-id='-1'/><audio:process-bypass-state id='1' param='s1' value='1'/>"
		  "<audio:process-bypass-state id='2' param='s2' value='1'/><audio:process-bypass-state id='3' param='s3' value='1'/>"
		  "<audio:process-bypass-state id='4' param='s4' value='1'/>",
		"is-auto-links='true'");
	// A recording sink would grow its vectors with each block, and those heap calls would be
	// counted too.
	sink->isRecording = false;
	const char* const states[] = {"plugin.c.s1", "plugin.c.s2", "plugin.c.s3", "plugin.c.s4"};
	const auto toggle = [&](const char* param, double value) {
		setParam(param, value);
		runBlock(64);
	};
	// The first block builds the children with every state inactive; the loop after it declares
	// the four parameters and takes each child out and back once.
	runBlock(64);
	for (const char* state : states)
	{
		toggle(state, 1.0);
		toggle(state, 0.0);
	}
	{
		zem_test::CAllocationScope scope;
		for (int round = 0; round < 10; ++round)
		{
			// Takes the switchable children out one after another and returns them in the same
			// order, so many combinations of present and bypassed neighbours occur.
			for (const char* state : states)
				toggle(state, 1.0);
			for (const char* state : states)
				toggle(state, 0.0);
			// Switches a single child while the others are in place; over ten rounds the index
			// passes through all four states.
			toggle(states[round % 4], 1.0);
			toggle(states[round % 4], 0.0);
		}
		// The counts mean something only where the allocation hook is active; elsewhere the loop
		// still exercises the switching.
		if (zem_test::allocationHookActive())
		{
			EXPECT_EQ(scope.counts().heapCalls, 0u);
			EXPECT_EQ(scope.counts().mutexWaits, 0u);
		}
	}
	// The loop must not add to the count: returning children reuse the processes they had.
	EXPECT_EQ(g_graphLog.built, 5);
	EXPECT_EQ(sequence(), sequenceOf({"a", "b", "n", "s", "c"}));
	// With every switchable child out, the block is the input as it is.
	for (const char* state : states)
		toggle(state, 1.0);
	sink->isRecording = true;
	runBlock(64);
	ASSERT_EQ(sink->channels.size(), 2u);
	// Blocks run so far: 1 first block, 8 in the warm-up, 10 rounds of 10 and 4 final switches,
	// 113 in all. The sources advanced in every one of them, so the first recorded sample is
	// source frame 64 * 113 = 7232.
	const std::int64_t first = std::int64_t(64) * (1 + 8 + 10 * 10 + 4);
	for (int i = 0; i < 64; ++i)
		ASSERT_EQ(sink->channels[1][std::size_t(i)], signal(1, first + i)) << i;
}

} // namespace
} // namespace ZEM_UNITY_ID
