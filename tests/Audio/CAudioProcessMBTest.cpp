/*
 * Checks how a multiband process splits its input into bands, from the band count through to the
 * wiring of filters and modules. The fixture builds the process from XML, sets the count and
 * frequency parameters, and runs a block; the bands are inspected only after that block, since
 * that is when new parameters and sources take effect. Two layouts are covered: with a high-pass
 * the bands form a chain, each handing its remainder to the next, and without one every band
 * filters the input on its own. The count of live modules in the shared graph log shows whether
 * dropped bands were really destroyed.
 */
#include "Audio/CAudioProcessMB.h"

#include "Audio/CAudioParamStorage.h"
#include "support/GraphTestFixture.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

namespace {

// A storage of one group with real elements of size 1.
void fill(CAudioParamStorage& storage, const std::vector<double>& values)
{
	// The reset comes first in either case, so an empty list leaves the storage without values,
	// which is how the case without frequencies is made.
	storage.reset(1, 0, false, false);
	if (!values.empty())
		storage.setValues(zem_test::realBlock(0, 0, values, true));
}

class CAudioProcessMBTest : public zem_test::CGraphTestFixture
{
protected:
	CAudioProcessMB& build(bool withHighPass, const std::string& extra = "")
	{
		// Both filters are declared before the process that refers to them, and extra is placed
		// inside the tag of m.
		instantiate("<test:pass name='lp'/><test:pass name='hp'/><test:pass name='m' is-multiband='true' "
					"multiband-freq-param='freqs' multiband-count-param='count' multiband-lp='^lp' "
				+ std::string(withHighPass ? "multiband-hp='^hp' " : "") + extra + "/>",
			"m");
		auto* split = dynamic_cast<CAudioProcessMB*>(process);
		EXPECT_NE(split, nullptr);
		return *split;
	}
	void setBands(double count, std::vector<double> frequencies)
	{
		setParam("plugin.m.freqs", std::move(frequencies));
		setParam("plugin.m.count", {count});
	}
	// Looks for a direct route between two processes inside the split, such as a filter into its
	// module.
	static bool feeds(const CAudioProcessBase* from, const CAudioProcessBase* to, int port)
	{
		for (const CAudioOutputRoute& route : from->outputRoutes)
			if (route.destination == to && route.port == port)
				return true;
		return false;
	}
	// Routes from the split's own input are recorded on its input port rather than in
	// outputRoutes, so they need this separate check.
	static bool passesTo(const CAudioProcessBase& split, int port, const CAudioProcessBase* to, int toPort)
	{
		const CAudioProcessPort* input = split.findInputPort(port);
		if (input == nullptr)
			return false;
		for (const CAudioProcessPort::CPassThrough& route : input->passThroughs)
			if (route.destination == to && route.port == toPort)
				return true;
		return false;
	}
};

} // namespace

TEST(CAudioProcessMB, BandCountFollowsCountAndFrequencies)
{
	struct Case
	{
		double count;
		std::vector<double> frequencies;
		int bands;
	};
	// The result is one more than the usable frequencies, limited by the rounded count and never
	// below 1 here. A frequency is unusable when it does not rise (200 after 2000) or lies above
	// half the rate (30000 against 22050). Thus a count of 4 with two frequencies gives 3, and 2.5
	// with three gives 3.
	for (const Case& c : {Case{3, {200, 2000}, 3}, Case{3, {2000, 200}, 2}, Case{3, {200, 30000}, 2}, Case{4, {200, 2000}, 3},
			 Case{0, {200, 2000}, 1}, Case{-1, {200}, 1}, Case{2.5, {100, 200, 300}, 3}, Case{3, {}, 1}})
	{
		SCOPED_TRACE(c.count);
		CAudioParamStorage count, frequencies;
		fill(count, {c.count});
		fill(frequencies, c.frequencies);
		EXPECT_EQ(CAudioProcessMB::bandCountFor(&count, &frequencies, 0, 44100.0), c.bands);
	}
	CAudioParamStorage frequencies;
	fill(frequencies, {200, 2000});
	// A count parameter without values means one band, even though two frequencies are there.
	EXPECT_EQ(CAudioProcessMB::bandCountFor(&CAudioParamStorage::emptyStorage(), &frequencies, 0, 44100.0), 1);
}

TEST_F(CAudioProcessMBTest, InitNeedsItsAttributes)
{
	// Unusable entries are dropped without failing: of "1,x,-2" only port 1 remains, and the
	// unresolved pre reference leaves a null definition.
	CAudioProcessMB& pieces = build(true, "multiband-pt-ports='1,x,-2' multiband-pre='^missing'");
	EXPECT_EQ(std::vector<std::int32_t>(pieces.passThroughPorts.begin(), pieces.passThroughPorts.end()), std::vector<std::int32_t>{1});
	EXPECT_EQ(pieces.preDef, nullptr);
	EXPECT_NE(pieces.hpDef, nullptr);
	EXPECT_EQ(pieces.lpName, CString("plugin.m.lp"));
	EXPECT_EQ(pieces.modName, CString("plugin.m.mod"));

	struct Case
	{
		const char* attrs;
		const char* error;
	};
	// The last case lacks the low-pass reference; only the presence of an error is checked there,
	// not its wording.
	for (const Case& c : {Case{"multiband-count-param='c' multiband-lp='^lp'", "No 'multiband-freq-param' attribute defined."},
			 Case{"multiband-freq-param='f' multiband-lp='^lp'", "No 'multiband-count-param' attribute defined."},
			 Case{"multiband-freq-param='f' multiband-count-param='c'", ""}})
	{
		SCOPED_TRACE(c.attrs);
		std::string error;
		CObject* tree = zem_test::loadTree("test/graph/mb-init" + std::to_string(++made) + ".xml",
			"<core:object><test:pass name='lp'/><test:pass name='bad' " + std::string(c.attrs) + "/></core:object>", error);
		CAudioProcessMB split;
		// The process is set up by hand here, so its definition and name have to be in place
		// before init is called.
		split.definition = dynamic_cast<const CAudioProcessDefBase*>(tree->findObject(CString("bad")));
		split.fullName = &name;
		const std::string text = zem_test::takeFirstLine(split.init());
		if (*c.error != 0)
			EXPECT_EQ(text, c.error);
		else
			EXPECT_NE(text, "");
		tree->release();
	}
}

// Three bands chain their crossovers; going to two rebuilds band 1 as the last band.
TEST_F(CAudioProcessMBTest, HighPassChainAndShrinking)
{
	CAudioProcessMB& split = build(true);
	addSource(0, {{0, 0}, {1, 0}});
	setBands(3, {200, 2000});
	runBlock();
	ASSERT_EQ(split.bands.count(), 3);
	const CAudioProcessMB::CBand& b0 = *split.bands[0];
	const CAudioProcessMB::CBand& b1 = *split.bands[1];
	const CAudioProcessMB::CBand& b2 = *split.bands[2];
	// Band 0 takes the input into both filters. Its low-pass feeds its own module and its
	// high-pass feeds both filters of band 1, whose high-pass goes straight into the module of
	// band 2, so the last band needs no filter.
	EXPECT_TRUE(passesTo(split, 0, b0.lowPass[0], 0));
	EXPECT_TRUE(passesTo(split, 0, b0.highPass[0], 0));
	EXPECT_TRUE(feeds(b0.lowPass[0], b0.module, 0));
	EXPECT_TRUE(feeds(b0.highPass[0], b1.lowPass[0], 0));
	EXPECT_TRUE(feeds(b0.highPass[0], b1.highPass[0], 0));
	EXPECT_TRUE(feeds(b1.highPass[0], b2.module, 0));
	EXPECT_EQ(b2.lowPass[0], nullptr);
	// The element of a filter or module is the index of its band.
	EXPECT_EQ(b0.module->element, 0);
	EXPECT_EQ(b1.lowPass[0]->element, 1);
	EXPECT_EQ(b0.lowPass[0]->name(), CString("plugin.m.lp"));
	EXPECT_EQ(split.outputSources.count(), 3);
	// Filters of a band run before its module, a band's high-pass before the next band.
	const std::vector<CAudioProcessBase*> order(split.runList.begin(), split.runList.end());
	EXPECT_EQ(order, (std::vector<CAudioProcessBase*>{b0.lowPass[0], b0.highPass[0], b0.module, b1.lowPass[0],
						 b1.highPass[0], b1.module, b2.module}));
	// Three pass modules: the destination sums three copies of the input.
	ASSERT_EQ(sink->channels.size(), 2u);
	EXPECT_EQ(sink->channels[1][7], 3 * signal(1, 7));

	// Kept to prove that shrinking reuses the module of band 0 instead of creating it again.
	CAudioProcessBase* kept = b0.module;
	setBands(2, {200, 2000});
	runBlock();
	ASSERT_EQ(split.bands.count(), 2);
	EXPECT_EQ(split.bands[0]->module, kept);
	EXPECT_TRUE(split.bands[1]->isWiredAsLast);
	EXPECT_TRUE(feeds(split.bands[0]->highPass[0], split.bands[1]->module, 0));
	// Four processes remain: two filters and a module in band 0, and the module alone in band 1.
	EXPECT_EQ(split.runList.count(), 4);
	EXPECT_EQ(zem_test::g_graphLog.live, 4);

	// With a single band there is nothing to split, so the input reaches the module directly and
	// no filter stays alive.
	setBands(1, {});
	runBlock();
	ASSERT_EQ(split.bands.count(), 1);
	EXPECT_TRUE(passesTo(split, 0, split.bands[0]->module, 0));
	EXPECT_EQ(zem_test::g_graphLog.live, 1);
}

// Without a high-pass every band low-passes the input; listed ports bypass the filters.
TEST_F(CAudioProcessMBTest, LowPassOnlyAndPassThroughPorts)
{
	CAudioProcessMB& split = build(false, "multiband-pt-ports='1'");
	addSource(0, {{0, 0}});
	addSource(1, {{0, 0}});
	setBands(3, {200, 2000});
	runBlock();
	ASSERT_EQ(split.bands.count(), 3);
	// This includes the last band, which has a low-pass of its own because no high-pass chain
	// delivers its share.
	for (const CAudioProcessMB::CBand* band : split.bands)
	{
		SCOPED_TRACE(band->index);
		ASSERT_NE(band->lowPass[0], nullptr);
		EXPECT_TRUE(passesTo(split, 0, band->lowPass[0], 0));
		EXPECT_TRUE(feeds(band->lowPass[0], band->module, 0));
		EXPECT_TRUE(passesTo(split, 1, band->module, 1));
		// The filter list may end before port 1, and a missing entry counts as no filter.
		EXPECT_EQ(band->lowPass.count() > 1 ? band->lowPass[1] : nullptr, nullptr);
		EXPECT_EQ(band->highPass[0], nullptr);
	}
	setBands(2, {200, 2000});
	runBlock();
	EXPECT_EQ(split.bands.count(), 2);
	// Two bands, each with one low-pass and one module.
	EXPECT_EQ(zem_test::g_graphLog.live, 4);
}

// A port that appears later is wired into every band, the chain from the first band on.
TEST_F(CAudioProcessMBTest, NewPortIsWiredThroughTheChain)
{
	CAudioProcessMB& split = build(true);
	addSource(0, {{0, 0}});
	setBands(3, {200, 2000});
	runBlock();
	// Port 1 is skipped on purpose: the filter lists are indexed by port number, so the new
	// filters must appear at index 2. Each filter still receives its signal on port 0, while the
	// module receives it on port 2.
	addSource(2, {{0, 0}});
	runBlock();
	ASSERT_EQ(split.bands.count(), 3);
	const CAudioProcessMB::CBand& b0 = *split.bands[0];
	const CAudioProcessMB::CBand& b1 = *split.bands[1];
	EXPECT_TRUE(passesTo(split, 2, b0.lowPass[2], 0));
	EXPECT_TRUE(feeds(b0.highPass[2], b1.lowPass[2], 0));
	EXPECT_TRUE(feeds(b1.highPass[2], split.bands[2]->module, 2));
	EXPECT_TRUE(feeds(b1.lowPass[2], b1.module, 2));
}

} // namespace
} // namespace ZEM_UNITY_ID
