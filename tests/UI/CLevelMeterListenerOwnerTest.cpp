/*
 * Checks the arithmetic that merges several level values into one, and how a meter finds and
 * numbers its listeners while its tree loads. The first test calls static functions directly; the
 * second loads small XML trees and reads the result or the load error.
 */
#include "UI/CLevelMeterListenerOwner.h"

#include "support/LevelMeterTree.h"

#include <gtest/gtest.h>

#include <string>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::CLevelMeterTree;
using zem_test::listenerXml;
using zem_test::meterXml;

TEST(CLevelMeterListenerOwner, ComboModesAndCombining)
{
	// Keywords must match exactly: a capital letter or a trailing blank gives -1, which is no
	// mode.
	const std::pair<const char*, std::int32_t> keywords[] = {
		{"sum", 0}, {"max", 1}, {"min", 2}, {"avg", 3}, {"rms", 4}, {"Sum", -1}, {"", -1}, {"rms ", -1}};
	for (const auto& [keyword, mode] : keywords)
	{
		EXPECT_EQ(CLevelMeterListenerOwner::parseComboMode(CString(keyword)), mode) << keyword;
	}
	EXPECT_EQ(CLevelMeterListenerOwner::parseComboMode(CString(U"avg")), 3);
	const double values[] = {0.5, -0.5};
	// Indexed by mode. For rms, sqrt((0.25 + 0.25) / 2) = 0.5; the sum and the average cancel to
	// 0.
	const double expected[] = {0.0, 0.5, -0.5, 0.0, 0.5};
	for (std::int32_t mode = 0; mode < 5; ++mode)
	{
		double out = 0.0;
		EXPECT_TRUE(CLevelMeterListenerOwner::combine(values, 2, mode, -1.0, out));
		EXPECT_DOUBLE_EQ(out, expected[mode]) << mode;
		EXPECT_FALSE(CLevelMeterListenerOwner::combine(values, 0, mode, -1.0, out));
		EXPECT_EQ(out, -1.0);
	}
}

TEST(CLevelMeterListenerOwner, InitListenersLinksInChildOrder)
{
	CLevelMeterTree tree(meterXml("combo-mode-peak='avg' audio-channels-list='ui.missing'",
		listenerXml() + "<core:object name='between'/>" +
			"<ui:level-meter-listener name='second' viz-name='t' group-selector='ui.groupsel'/>"));
	ASSERT_EQ(tree.error(), "");
	const auto& listeners = tree.meter->getListeners();
	ASSERT_EQ(listeners.count(), 2);
	EXPECT_EQ(listeners[0]->getShortName(), CString("listener"));
	// The plain object between the two listeners is not counted, so the second one has index 1,
	// not 2.
	EXPECT_EQ(listeners[1]->getOwnerIndex(), 1);
	EXPECT_EQ(tree.meter->comboModePeak, CLevelMeterListenerOwner::kComboAvg);
	EXPECT_TRUE(tree.meter->isLayoutDirty);

	// With channel routing the lists are resolved, and a missing one fails.
	CLevelMeterTree routed(meterXml("use-channel-routing='true' audio-channels-list='ui.missing'", listenerXml()));
	EXPECT_NE(routed.error().find("missing"), std::string::npos) << routed.error();
}

} // namespace
} // namespace ZEM_UNITY_ID
