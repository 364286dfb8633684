/*
 * Checks how a level meter turns packets into sums, texts, per-channel values and thresholds, on
 * small UI trees built from XML text. CLevelMeterTree loads the markup from meterXml and
 * listenerXml, and its error has to be empty before the meter or listener is used. feed then hands
 * packets to the listener, and the results are read back from the meter's getters, its attributes
 * or a value list. Levels go in as linear amplitudes and come out in decibels, so 0.5 reads as
 * about -6.02. Where a table varies the markup, each row gets a tree of its own, so no level
 * carries over.
 */
#include "UI/Controls/CLevelMeterBase.h"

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

// Copies the texts out of the list, which holds pointers, so that a comparison looks at the
// contents and a failure prints them.
std::vector<std::string> valuesOf(const CValueList* list)
{
	std::vector<std::string> values;
	for (const CString* value : list->getValues())
		values.push_back(zem_test::text(*value));
	return values;
}

TEST(CLevelMeterBase, SumsAndReadouts)
{
	struct Case
	{
		const char* mode;
		const char* peakMode;
		double sumValue;
		const char* valueText;
		const char* peakText;
	};
	// For channels of 0.5 and 0.25, "sum" is the mean amplitude: 0.375, or -8.52 dB. "rms" is
	// sqrt((0.25 + 0.0625) / 2) = 0.395, or -8.06 dB. The peak modes "sum" and "avg" expect the
	// same -6.0 as "max", the louder channel; "min" takes the 0.25, or -12.04 dB.
	const Case cases[] = {
		{"sum", "max", -8.5194, "-8.5", "-6.0"},
		{"rms", "max", -8.0618, "-8.1", "-6.0"},
		{"sum", "sum", -8.5194, "-8.5", "-6.0"},
		{"sum", "avg", -8.5194, "-8.5", "-6.0"},
		{"sum", "min", -8.5194, "-8.5", "-12.0"},
	};
	for (const Case& c : cases)
	{
		CLevelMeterTree tree(meterXml(std::string("combo-mode='") + c.mode + "' combo-mode-peak='" + c.peakMode + "'", listenerXml()));
		ASSERT_EQ(tree.error(), "") << c.mode;
		EXPECT_EQ(tree.feed({{0, 0, 0.5, 0.5}, {1, 0, 0.25, 0.25}}), "");
		EXPECT_NEAR(tree.meter->getSumValue(), c.sumValue, 1e-4) << c.mode << " " << c.peakMode;
		EXPECT_EQ(tree.attr("sum-value"), c.valueText) << c.mode << " " << c.peakMode;
		EXPECT_EQ(tree.attr("sum-peak"), c.peakText) << c.mode << " " << c.peakMode;
		// Without data both read "-inf".
		tree.listener->onVizTimeout();
		// The number falls to a floor of -300 dB rather than to infinity; only the text says
		// "-inf".
		EXPECT_DOUBLE_EQ(tree.meter->getSumValue(), -300.0);
		EXPECT_EQ(tree.attr("sum-value"), "-inf");
		EXPECT_EQ(tree.attr("sum-peak"), "-inf");
	}
}

TEST(CLevelMeterBase, ReadoutTexts)
{
	CLevelMeterTree tree(meterXml("", listenerXml()));
	ASSERT_EQ(tree.error(), "");
	// Values that round to zero lose their minus sign, so -0.04 is not shown as "-0.0". The change
	// to "-inf" lies between -222.1 and -222.2, well above the -300 floor.
	const std::pair<double, const char*> cases[] = {
		{-0.04, "0.0"}, {-0.0, "0.0"}, {-222.1, "-222.1"}, {-222.2, "-inf"}, {-300.0, "-inf"}, {6.02, "6.0"}};
	for (const auto& [value, expected] : cases)
		EXPECT_EQ(zem_test::text(tree.meter->formatValue(value)), expected) << value;
}

TEST(CLevelMeterBase, SurroundWeights)
{
	struct Case
	{
		const char* mode;
		double sumValue;
	};
	// Five channels of 0.5 and an LFE of 1.0, which never counts; Ls and Rs weigh 1.41 in rms.
	const Case cases[] = {
		{"rms", 20.0 * std::log10(std::sqrt(0.25 * 5.82 / 5.0))},
		{"sum", 20.0 * std::log10(0.5)},
	};
	// In rms the three front channels weigh 1 and the two surrounds 1.41, so the weights add up to
	// 3 + 2.82 = 5.82, while the divisor stays at 5 channels: about -5.36 dB. In sum the mean is
	// 2.5 / 5 = 0.5, or -6.02 dB; counting the LFE would give 3.5 / 6, or -4.68 dB.
	for (const Case& c : cases)
	{
		CLevelMeterTree tree(meterXml(std::string("combo-mode='") + c.mode +
										  "' is-surround-combo='true' use-channel-routing='true' audio-channels-names='ui.names'",
								 listenerXml()),
			"<ui:value-list-manual name='names'/>");
		ASSERT_EQ(tree.error(), "") << c.mode;
		// A name's position is its channel number, so channel 3, fed with 1.0 below, is the LFE.
		// The names have to be set before the packets for the weights to apply.
		CStringList names;
		for (const char* name : {"L", "R", "C", "LFE", "Ls", "Rs"})
			names.add(name);
		ASSERT_EQ(zem_test::takeFirstLine(tree.tree->get<CValueList>("ui.names")->setValues(names)), "");
		EXPECT_EQ(tree.feed({{0, 0, 0.5, 0.5}, {1, 0, 0.5, 0.5}, {2, 0, 0.5, 0.5}, {3, 0, 1.0, 1.0}, {4, 0, 0.5, 0.5},
					  {5, 0, 0.5, 0.5}}),
			"");
		EXPECT_NEAR(tree.meter->getSumValue(), c.sumValue, 1e-9) << c.mode;
	}
}

TEST(CLevelMeterBase, ValueListFillsChannelsFromTheirGroup)
{
	CLevelMeterTree tree(meterXml("out-value-list='.values'",
		listenerXml("", "<ui:value-list-manual name='group-per-channel-values'/>") + "<ui:value-list-manual name='values'/>"));
	ASSERT_EQ(tree.error(), "");
	// One channel more than the group list has entries, which leaves channel 3 without a group.
	// The packet below names channel 1 alone.
	tree.listener->setChannelCount(4);
	tree.setGroupPerChannel({"0", "0", "1"});
	EXPECT_EQ(tree.feed({{1, 0, 0.5, 0.5}}), "");
	// Channel 0 takes channel 1 of its group; channel 2 has none; channel 3 lies beyond the list.
	EXPECT_EQ(valuesOf(tree.tree->get<CValueList>("meter.values")), (std::vector<std::string>{"-6.0", "-6.0", "", ""}));
}

TEST(CLevelMeterBase, ThresholdsPerDisplayChannel)
{
	struct Case
	{
		const char* what;
		const char* bridgeAttr;
		bool isSingleGroup;
		std::vector<double> thresholds;
		std::int32_t activeIndex;
	};
	// With groups, channels 0 and 1 take the first row and channel 2 the second, and the active
	// index is the channel in group 1. A single value set serves every channel and leaves the
	// index at 0. Without a bridge the index is 0 as well although the list is empty, so an index
	// of 0 does not promise an entry.
	const Case cases[] = {
		{"per group", "ui.threshold-bridge", false, {-20.0, -20.0, -12.5}, 2},
		{"one value set", "ui.threshold-bridge", true, {-20.0, -20.0, -20.0}, 0},
		{"no bridge", "", false, {}, 0},
	};
	for (const Case& c : cases)
	{
		zem_test::CParamSpec spec{"Threshold"};
		spec.minValues = {-60.0};
		spec.maxValues = {0.0};
		spec.defaults = {-20.0};
		spec.isSingleGroup = c.isSingleGroup;
		const std::vector<std::vector<double>> rows = c.isSingleGroup ? std::vector<std::vector<double>>{{-20.0}}
																	  : std::vector<std::vector<double>>{{-20.0}, {-12.5}};
		CLevelMeterTree tree(
			meterXml(std::string("threshold-bridge='") + c.bridgeAttr + "'",
				listenerXml("", "<ui:value-list-manual name='group-per-channel-values'/>") +
					"<ui:ui-param name='ui-param-threshold' bridge='ui.threshold-bridge'/>"),
			zem_test::bridgeXml("threshold-bridge", "thr"),
			[&](zem_test::CRecordingConnector& connector) { connector.describe("thr", spec, rows); }, "1");
		ASSERT_EQ(tree.error(), "") << c.what;
		tree.tree->poll();
		tree.setGroupPerChannel({"0", "0", "1"});
		std::vector<double> thresholds;
		for (const auto& entry : tree.meter->getThresholds())
			thresholds.push_back(entry.value);
		EXPECT_EQ(thresholds, c.thresholds) << c.what;
		EXPECT_EQ(tree.meter->getActiveThresholdIndex(), c.activeIndex) << c.what;
	}
}

TEST(CLevelMeterBase, SetUpErrors)
{
	struct Case
	{
		std::string body;
		const char* message;
	};
	const auto withFormat = [](const char* format) {
		return "<ui:level-meter-base name='meter' combo-mode='sum' combo-mode-peak='max' out-format='" + std::string(format) +
			"'>" + listenerXml() + "</ui:level-meter-base>";
	};
	// Mode names match exactly: a capital letter or a trailing space is an error. An accepted
	// format has exactly one floating-point conversion, and "%%" does not count as one. Integer,
	// string and "%n" conversions, a second conversion, none at all, and an oversized width or
	// precision are refused.
	const Case cases[] = {
		{meterXml("combo-mode='Sum'", listenerXml()), "Invalid combo mode."},
		{"<ui:level-meter-base name='meter' combo-mode='sum' combo-mode-peak='rms ' out-format='%0.1f'>" + listenerXml() +
				"</ui:level-meter-base>",
			"Invalid peak combo mode."},
		{meterXml("", ""), "At least one listener object is required."},
		{withFormat("%d"), "Invalid out-format '%d'."},
		{withFormat("%s"), "Invalid out-format '%s'."},
		{withFormat("%f %f"), "Invalid out-format '%f %f'."},
		{withFormat("level"), "Invalid out-format 'level'."},
		{withFormat("%n"), "Invalid out-format '%n'."},
		{withFormat("%.888985038F"), "Invalid out-format '%.888985038F'."},
		{withFormat("%65.1f"), "Invalid out-format '%65.1f'."},
		{withFormat("%+8.2e dB %%"), ""},
		{withFormat("%0.1f"), ""},
	};
	for (const Case& c : cases)
	{
		CLevelMeterTree tree(c.body);
		if (std::string(c.message).empty())
		{
			EXPECT_EQ(tree.error(), "") << c.body;
			continue;
		}
		// The message is searched for within the error, which may carry more text around it.
		EXPECT_NE(tree.error().find(c.message), std::string::npos) << c.body << ": " << tree.error();
	}
}

// While frozen, the listener accepts packets without an error but takes nothing from them, so its
// channel count stays 0. Selecting another group lifts the freeze and also switches off the object
// that was named as its source.
TEST(CLevelMeterBase, FreezeLastsUntilTheGroupChanges)
{
	CLevelMeterTree tree(meterXml("", listenerXml()) + "<core:object name='freezer' is-active='1'/>");
	ASSERT_EQ(tree.error(), "");
	CAttrMap params;
	params.findOrInsertCStr("source")->value.setFromString(CString("freezer"));
	// A state of "false" is what freezes the listener here, as the check after the event shows.
	params.findOrInsertCStr("state")->value.setFromString(CString("false"));
	ASSERT_EQ(zem_test::takeFirstLine(tree.meter->runEvent(CString("freeze"), params)), "");
	EXPECT_TRUE(tree.listener->getIsFrozen());
	EXPECT_EQ(tree.feed({{0, 0, 0.5, 0.5}}), "");
	EXPECT_EQ(tree.listener->getChannelCount(), 0);
	ASSERT_EQ(zem_test::takeFirstLine(
				  tree.tree->get<CParamGroupSelector>("ui.groupsel")->setGroupIndex(1)),
		"");
	EXPECT_FALSE(tree.listener->getIsFrozen());
	// The object started with is-active at 1, so the 0 shows that the meter wrote back to it.
	EXPECT_EQ(tree.tree->find("freezer")->getAttrInt("is-active"), 0);
}

} // namespace
} // namespace ZEM_UNITY_ID
