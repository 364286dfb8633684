/*
 * Feeds level packets to a meter listener inside a loaded tree and checks what it stores, what it
 * drops and what it tells its owner. A packet is filtered by stream, type, index range, channel
 * list, band and group before its level and peak are kept. Fake time then lets entries go stale,
 * and the owner's recorded events show which notices were sent and in which order. Feed rows read
 * channel, band, level, peak and, optionally, channel group.
 */
#include "UI/CLevelMeterListener.h"

#include "Audio/CAudioVizDataMeter.h"
#include "Audio/CAudioVizDataSpectrum.h"
#include "support/AllocationHook.h"
#include "support/LevelMeterTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::CLevelMeterTree;
using zem_test::listenerXml;
using zem_test::meterXml;
using CPacket = zem_test::CVizBodyWriter::CMeterPacket;

// Everything is optional, and meterChildren are placed after the listener, still inside the meter.
std::string meterWith(const std::string& meterAttrs = "", const std::string& listenerAttrs = "", const std::string& listenerChildren = "",
	const std::string& meterChildren = "")
{
	return meterXml(meterAttrs, listenerXml(listenerAttrs, listenerChildren) + meterChildren);
}

TEST(CLevelMeterListener, SetUpRegistersAtTheHubAndMakesItsTimer)
{
	CLevelMeterTree tree(meterWith());
	ASSERT_EQ(tree.error(), "");
	ASSERT_NE(tree.listener, nullptr);
	EXPECT_EQ(tree.listener->getOwnerIndex(), 0);
	// init-band-count 1: linking reset the listener to one band.
	EXPECT_EQ(tree.listener->getBandCount(), 1);
	CObject* timer = tree.listener->getIntervalTimer();
	ASSERT_NE(timer, nullptr);
	EXPECT_EQ(timer->getShortName(), CString("update-timer"));
	EXPECT_DOUBLE_EQ(timer->getAttrDouble("interval"), 0.35);
	EXPECT_EQ(tree.feed({{0, 0, 0.5, 0.5}}), "");
	EXPECT_TRUE(tree.listener->channelHasData[0]);

	// Detached, it hears nothing more.
	tree.meter->events.clear();
	tree.listener->detachFromParent();
	EXPECT_EQ(tree.feed({{0, 0, 0.5, 0.5}}), "");
	EXPECT_TRUE(tree.meter->events.empty());
	// Out of the tree, the listener is the test's own to release.
	tree.listener->release();
}

TEST(CLevelMeterListener, SetUpErrors)
{
	struct Case
	{
		const char* what;
		std::string body;
		const char* message;
	};
	const Case cases[] = {
		{"empty viz-name", meterXml("", "<ui:level-meter-listener name='listener' viz-name=''/>"),
			"Visual object name is not defined."},
		{"parent of another class", "<core:object name='meter'>" + listenerXml() + "</core:object>", "listener"},
	};
	for (const Case& c : cases)
	{
		CLevelMeterTree tree(c.body);
		// A fragment is enough, so the rest of the error text may change.
		EXPECT_NE(tree.error().find(c.message), std::string::npos) << c.what << ": " << tree.error();
	}
}

TEST(CLevelMeterListener, ChannelsAndBands)
{
	{
		// No channel list: channel 3 makes four channels; the first three have no data.
		CLevelMeterTree tree(meterWith());
		ASSERT_EQ(tree.error(), "");
		EXPECT_EQ(tree.feed({{3, 0, 0.5, 0.5}}), "");
		ASSERT_EQ(tree.listener->getChannelCount(), 4);
		// Channels made only to reach index 3 hold the floor of -300; a plain 0 would mean full
		// level in decibels.
		for (int c = 0; c < 3; ++c)
		{
			EXPECT_FALSE(tree.listener->channelHasData[c]) << c;
			EXPECT_DOUBLE_EQ(tree.listener->channelLevel[c], -300.0) << c;
		}
		EXPECT_TRUE(tree.listener->channelHasData[3]);
		// Another stream, or a spectrum packet on this one, changes nothing.
		EXPECT_EQ(tree.feed({{5, 0, 0.5, 0.5}}, "other"), "");
		CAudioVizDataSpectrum spectrum;
		// If the type were not checked, channel 6 would raise the count to 7.
		spectrum.channel = 6;
		tree.listener->onVizData(CString("s"), &spectrum);
		EXPECT_EQ(tree.listener->getChannelCount(), 4);
		// Indices from outside are bounded: negative ones and those beyond the cap are dropped.
		EXPECT_EQ(tree.feed({{-1, 0, 0.5, 0.5}, {0, -2, 0.5, 0.5}, {64, 0, 0.5, 0.5}, {1'000'000'000, 0, 0.5, 0.5},
					  {0, 64, 0.5, 0.5}}),
			"");
		EXPECT_EQ(tree.listener->getChannelCount(), 4);
		EXPECT_EQ(tree.listener->getBandCount(), 1);
		// 63 is the highest index accepted for both channel and band, which gives the caps of 64.
		EXPECT_EQ(tree.feed({{63, 63, 0.5, 0.5}}), "");
		EXPECT_EQ(tree.listener->getChannelCount(), 64);
		EXPECT_EQ(tree.listener->getBandCount(), 64);
	}
	{
		// Channel list "1", "2": channel 2 (code "3") is not listed, channel 1 lands on display channel 1.
		CLevelMeterTree tree(meterWith("use-channel-routing='true' audio-channels-list='ui.channels'"),
			"<ui:value-list-manual name='channels'/>");
		ASSERT_EQ(tree.error(), "");
		zem::CStringList codes;
		// Codes count from 1 and packet channels from 0, so packet channel 1 is looked up as "2"
		// and found at position 1.
		codes.add("1");
		codes.add("2");
		ASSERT_EQ(zem_test::takeFirstLine(tree.tree->get<CValueList>("ui.channels")->setValues(codes)), "");
		// The list alone sets the count, before any packet has come.
		EXPECT_EQ(tree.listener->getChannelCount(), 2);
		EXPECT_EQ(tree.feed({{2, 0, 0.5, 0.5}}), "");
		EXPECT_EQ(tree.listener->getChannelCount(), 2);
		EXPECT_FALSE(tree.listener->channelHasData[0]);
		EXPECT_FALSE(tree.listener->channelHasData[1]);
		EXPECT_EQ(tree.feed({{1, 0, 0.5, 0.5}}), "");
		EXPECT_TRUE(tree.listener->channelHasData[1]);
	}
	{
		// accept-single-band 1: band 1 is stored as band 0, band 0 is dropped.
		CLevelMeterTree tree(meterWith("accept-single-band='1'"));
		ASSERT_EQ(tree.error(), "");
		EXPECT_EQ(tree.feed({{0, 0, 0.25, 0.25}}), "");
		// A band dropped here does not even create its channel, unlike band 5 under a fixed count
		// below.
		EXPECT_EQ(tree.listener->getChannelCount(), 0);
		EXPECT_EQ(tree.feed({{0, 1, 0.5, 0.5}}), "");
		EXPECT_EQ(tree.listener->getBandCount(), 1);
		EXPECT_DOUBLE_EQ(tree.listener->bandLevel[0], 0.5);
	}
	{
		// A band count fixed at 4 drops band 5; after a reset it is no longer fixed.
		CLevelMeterTree tree(meterWith());
		ASSERT_EQ(tree.error(), "");
		tree.listener->setBandCount(4, true);
		EXPECT_EQ(tree.feed({{0, 5, 0.5, 0.5}}), "");
		EXPECT_EQ(tree.listener->getBandCount(), 4);
		// Channel 0 now exists although its band was turned down, so it has no data.
		EXPECT_EQ(tree.listener->getChannelCount(), 1);
		EXPECT_FALSE(tree.listener->channelHasData[0]);
		tree.listener->onVizTimeout();
		// The reset keeps the four bands and lifts only the limit, so the next band 5 grows the
		// count to 6.
		EXPECT_EQ(tree.listener->getBandCount(), 4);
		EXPECT_FALSE(tree.listener->getIsBandCountFixed());
		EXPECT_EQ(tree.feed({{0, 5, 0.5, 0.5}}), "");
		EXPECT_EQ(tree.listener->getBandCount(), 6);
	}
}

TEST(CLevelMeterListener, ListenerValues)
{
	{
		CLevelMeterTree tree(meterWith());
		ASSERT_EQ(tree.error(), "");
		EXPECT_EQ(tree.feed({{0, 0, 0.25, 0.5}}), "");
		EXPECT_NEAR(tree.listener->channelPeak[0], -6.0206, 1e-4);
		// Levels of two bands under "sum".
		EXPECT_EQ(tree.feed({{0, 1, 0.5, 0.5}}), "");
		// Amplitudes are added first and converted afterwards: 0.25 + 0.5 = 0.75, and 20 *
		// log10(0.75) = -2.4988.
		EXPECT_NEAR(tree.listener->channelLevel[0], -2.4988, 1e-4);
		double level = 0.0;
		double peak = 0.0;
		ASSERT_TRUE(tree.listener->combineChannel(0, peak, level));
		// combineChannel hands back the amplitude, not decibels.
		EXPECT_DOUBLE_EQ(level, 0.75);
		// A level that is no number counts as silence.
		EXPECT_EQ(tree.feed({{0, 0, std::nan(""), INFINITY}}), "");
		// Band 0 now counts as 0, leaving band 1's 0.5, and 20 * log10(0.5) = -6.0206.
		EXPECT_NEAR(tree.listener->channelLevel[0], -6.0206, 1e-4);
		EXPECT_TRUE(std::isfinite(tree.listener->channelPeak[0]));
	}
	{
		// A raw owner keeps amplitudes.
		CLevelMeterTree tree(meterWith("is-raw-data='true'"));
		ASSERT_EQ(tree.error(), "");
		EXPECT_EQ(tree.feed({{0, 0, 0.25, 0.5}}), "");
		EXPECT_DOUBLE_EQ(tree.listener->channelPeak[0], 0.5);
	}
	{
		// Combining 0.5 and -0.5 by each mode.
		CLevelMeterTree tree(meterWith());
		ASSERT_EQ(tree.error(), "");
		CArray<double> values;
		values.add(0.5);
		values.add(-0.5);
		const double expected[] = {0.0, 0.5, -0.5, 0.0, 0.5};
		for (std::int32_t mode = 0; mode < 5; ++mode)
		{
			double out = 1.0;
			EXPECT_TRUE(tree.listener->combineValues(values, out, mode));
			EXPECT_DOUBLE_EQ(out, expected[mode]) << mode;
		}
		// Starts at 1 to show that the empty case writes 0 as well as returning false.
		double out = 1.0;
		EXPECT_FALSE(tree.listener->combineValues(CArray<double>(), out, 0));
		EXPECT_EQ(out, 0.0);
	}
	{
		// Raw mode stores nothing and passes packets and resets on.
		CLevelMeterTree tree(meterWith("", "is-raw-mode='true'"));
		ASSERT_EQ(tree.error(), "");
		tree.meter->events.clear();
		EXPECT_EQ(tree.feed({{1, 0, 0.25, 0.5}}), "");
		tree.listener->onVizTimeout();
		// A reset reaches the owner as channel -1 with level and peak 0.
		EXPECT_EQ(tree.meter->events, (std::vector<std::string>{"raw 1 0.25 0.5", "raw -1 0 0"}));
		EXPECT_FALSE(tree.listener->channelHasData[1]);
	}
}

TEST(CLevelMeterListener, StalenessClearsAndResets)
{
	CLevelMeterTree tree(meterWith());
	ASSERT_EQ(tree.error(), "");
	EXPECT_EQ(tree.feed({{0, 0, 0.5, 0.5}, {1, 0, 0.5, 0.5}}), "");
	// Refreshing channel 1 at 0.2 s gives the two channels different ages when the check runs at
	// 0.35 s.
	tree.advance(0.2);
	EXPECT_EQ(tree.feed({{1, 0, 0.5, 0.5}}), "");
	tree.advance(0.15);
	// Channel 0 is 0.35 s old, channel 1 0.15 s: only channel 0 clears.
	tree.meter->events.clear();
	EXPECT_EQ(tree.check(), "");
	EXPECT_FALSE(tree.listener->channelHasData[0]);
	EXPECT_TRUE(tree.listener->channelHasData[1]);
	// Channel 1's packet kept band 0 fresh too, so losing channel 0 alone sends nothing to the
	// owner.
	EXPECT_TRUE(tree.meter->events.empty());
	tree.advance(0.1);
	EXPECT_EQ(tree.check(), "");
	EXPECT_TRUE(tree.listener->channelHasData[1]);
	// Times are seconds in doubles: a hair more keeps the test off the rounding of 0.35.
	tree.advance(0.1 + 1e-6);
	// The band goes stale with the last channel: the owner hears band -1 and a meter value.
	EXPECT_EQ(tree.check(), "");
	EXPECT_EQ(tree.meter->events, (std::vector<std::string>{"band -1 -1", "meter"}));
	// The next check finds the last fresh channel stale and resets the listener.
	tree.meter->events.clear();
	EXPECT_EQ(tree.check(), "");
	EXPECT_FALSE(tree.listener->channelHasData[1]);
	EXPECT_EQ(tree.meter->events, (std::vector<std::string>{"channel -1 0", "band -1 -1", "meter"}));

	// The child timer's tick runs the check.
	EXPECT_EQ(tree.feed({{0, 0, 0.5, 0.5}}), "");
	tree.advance(0.4);
	EXPECT_EQ(zem_test::takeFirstLine(tree.listener->getIntervalTimer()->runEvent(CString("update-timer"))), "");
	// A single check is enough for the band; the last channel would fall at the next one.
	EXPECT_FALSE(tree.listener->bandHasData[0]);
}

TEST(CLevelMeterListener, FrozenIgnoresPacketsAndResetsButAges)
{
	CLevelMeterTree tree(meterWith());
	ASSERT_EQ(tree.error(), "");
	EXPECT_EQ(tree.feed({{0, 0, 0.5, 0.5}}), "");
	tree.listener->setFrozen(true);
	tree.meter->events.clear();
	EXPECT_EQ(tree.feed({{1, 0, 0.5, 0.5}}), "");
	tree.listener->onVizTimeout();
	EXPECT_TRUE(tree.meter->events.empty());
	EXPECT_EQ(tree.listener->getChannelCount(), 1);
	EXPECT_TRUE(tree.listener->channelHasData[0]);
	tree.advance(0.35);
	// Ageing goes in the same two steps as when not frozen: the band at the first check, the last
	// channel at the second.
	EXPECT_EQ(tree.check(), "");
	EXPECT_FALSE(tree.listener->bandHasData[0]);
	EXPECT_EQ(tree.check(), "");
	EXPECT_FALSE(tree.listener->channelHasData[0]);
	// Unfreezing resets.
	tree.meter->events.clear();
	tree.listener->setFrozen(false);
	// The owner is told even though the data had already gone stale.
	EXPECT_EQ(tree.meter->events, (std::vector<std::string>{"channel -1 0", "band -1 -1", "meter"}));
}

TEST(CLevelMeterListener, GroupPerChannelListExcludesOtherGroups)
{
	CLevelMeterTree tree(meterWith("", "", "<ui:value-list-manual name='group-per-channel-values'/>"));
	ASSERT_EQ(tree.error(), "");
	EXPECT_EQ(tree.feed({{0, 0, 0.5, 0.5}, {1, 0, 0.5, 0.5}, {2, 0, 0.5, 0.5}}), "");
	tree.meter->events.clear();
	// Entry positions are not channel numbers here: channel 2 is excluded although the entry at
	// index 2 is "0", just like the one at index 0. The four entries yield three group values.
	tree.setGroupPerChannel({"0", "x", "0", "1"});
	EXPECT_EQ(tree.listener->groupPerChannel.count(), 3);
	EXPECT_TRUE(tree.listener->channelHasData[0]);
	EXPECT_TRUE(tree.listener->channelHasData[1]);
	EXPECT_FALSE(tree.listener->channelHasData[2]);
	EXPECT_EQ(tree.meter->events, (std::vector<std::string>{"band -1 0"}));
	// Packets of another channel group are dropped.
	EXPECT_EQ(tree.feed({{5, 0, 0.5, 0.5, 1}}), "");
	EXPECT_EQ(tree.listener->getChannelCount(), 3);
}

TEST(CLevelMeterListener, SteadyPacketsAllocateNothing)
{
	CLevelMeterTree tree(meterWith());
	ASSERT_EQ(tree.error(), "");
	CAudioVizDataMeter packets[4];
	for (int i = 0; i < 4; ++i)
	{
		packets[i].channel = i % 2;
		packets[i].element = i / 2;
		packets[i].level = 0.25 * (i + 1);
		packets[i].peak = 0.3 * (i + 1);
	}
	// Recording would build event strings, whose memory could end up in the count. The name below
	// is made ahead of the measured scope for the same reason.
	tree.meter->isRecording = false;
	const CString name("s");
	// A first round lets the listener create its channels and bands; only the rounds after that
	// are expected to allocate nothing.
	for (CAudioVizDataMeter& packet : packets)
		tree.listener->onVizData(name, &packet);
	zem_test::CAllocationCounts counts;
	{
		zem_test::CAllocationScope scope;
		for (int i = 0; i < 10'000; ++i)
			tree.listener->onVizData(name, &packets[i % 4]);
		// Read before the scope ends, so the checks below, which may allocate, stay out of the
		// count.
		counts = scope.counts();
	}
	EXPECT_EQ(counts.heapCalls, 0u);
	EXPECT_EQ(tree.listener->getChannelCount(), 2);
	EXPECT_EQ(tree.listener->getBandCount(), 2);
}

} // namespace
} // namespace ZEM_UNITY_ID
