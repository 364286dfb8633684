// The handler mixin: plain and named-slot modes, activity from the required slots, the view's
// disabled state, and which slot a UI parameter binds to.
#include "UI/CUIParamUpdateHandler.h"

#include "support/ErrorText.h"
#include "support/LogCapture.h"
#include "support/UIParamTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CString;
using zem_test::CRecordingParamHandler;
using zem_test::CRecordingSlotView;
using zem_test::CUIParamTree;

namespace {

using Events = std::vector<std::string>;

// "ui.on-bridge" has a description (its UI parameters are active), "ui.off-bridge" never gets one.
const std::string kBridges = zem_test::bridgeXml("on-bridge", "p.on") + zem_test::bridgeXml("off-bridge", "p.off");

std::string onParam(const char* name)
{
	return std::string("<ui:ui-param name='") + name + "' bridge='ui.on-bridge'/>";
}
std::string offParam(const char* name)
{
	return std::string("<ui:ui-param name='") + name + "' bridge='ui.off-bridge'/>";
}

struct CSlotTree : CUIParamTree
{
	CSlotTree(const std::string& name, const std::string& viewAttrs, const std::string& children)
		: CUIParamTree(name + ".xml", kBridges,
			  "<test:slot-view name='v' " + viewAttrs + ">" + children + "</test:slot-view>",
			  [](zem_test::CRecordingConnector& connector) { connector.describe("p.on", zem_test::CParamSpec{"On"}, {{0.5}}); })
	{
		view = get<CRecordingSlotView>("v");
	}
	// A UI parameter made later, as a control makes one in its own init.
	std::string add(const char* name, const char* bridge)
	{
		zem::CAttrMap attrs;
		attrs.findOrInsertCStr("bridge")->value.setFromString(CString(bridge));
		zem::CObject* child = nullptr;
		return zem_test::takeFirstLine(view->createChild(child, CString("ui:ui-param"), CString(name), false, nullptr, &attrs));
	}

	CRecordingSlotView* view = nullptr;
};

} // namespace

TEST(CUIParamUpdateHandler, ARequiredSlotWithoutItsParameterKeepsTheHandlerInactive)
{
	CSlotTree tree("HandlerAbsent", "slots='.a .b?'", onParam("b"));
	ASSERT_EQ(tree.error, "");
	ASSERT_NE(tree.view, nullptr);
	EXPECT_FALSE(tree.view->isUIParamActive());
	EXPECT_TRUE(tree.view->isDisabled());
	EXPECT_EQ(tree.view->events, Events()) << "the first check finds the initial state: nothing to report";
	EXPECT_EQ(tree.view->getSlotUIParam(1), tree.param("v.b"));

	ASSERT_EQ(tree.add("a", "ui.on-bridge"), "");
	EXPECT_TRUE(tree.view->isUIParamActive());
	EXPECT_FALSE(tree.view->isDisabled());
	// The activity once, then the new parameter's first full update.
	EXPECT_EQ(tree.view->events, (Events{"activity 1", "update 0 0 0"}));
}

TEST(CUIParamUpdateHandler, TheDescriptionsDisabledStateIsNeverLifted)
{
	CSlotTree tree("HandlerDisabled", "slots='.a' is-disabled='true'", onParam("a"));
	ASSERT_EQ(tree.error, "");
	EXPECT_TRUE(tree.view->isUIParamActive());
	EXPECT_TRUE(tree.view->isDisabled());
}

TEST(CUIParamUpdateHandler, TwoSlotsWithOnePathBindTheLowerOnly)
{
	CSlotTree tree("HandlerTwice", "slots='.a .a'", onParam("a"));
	ASSERT_EQ(tree.error, "");
	EXPECT_EQ(tree.view->getSlotUIParam(0), tree.param("v.a"));
	EXPECT_EQ(tree.view->getSlotUIParam(1), nullptr);
	// The second slot is required and stays empty.
	EXPECT_FALSE(tree.view->isUIParamActive());
}

TEST(CUIParamUpdateHandler, AbsenceAndInactivityFollowTheFlags)
{
	struct Case
	{
		const char* what;
		const char* attrs;
		std::string children;
		bool active;
		bool disabled;
	};
	const Case cases[] = {
		{"absent, allowed", "slots='.a .b' is-absent-allowed='true'", onParam("b"), true, false},
		{"inactive, absence allowed", "slots='.a .b' is-absent-allowed='true'", offParam("a") + onParam("b"), false, true},
		{"absent, view kept enabled", "slots='.a .b' is-enabled-when-absent='true'", onParam("b"), false, false},
		{"absent, optional", "slots='.a .b?'", onParam("a"), true, false},
		{"inactive", "slots='.a'", offParam("a"), false, true},
	};
	int made = 0;
	for (const Case& c : cases)
	{
		CSlotTree tree("HandlerFlags" + std::to_string(++made), c.attrs, c.children);
		ASSERT_EQ(tree.error, "") << c.what;
		EXPECT_EQ(tree.view->isUIParamActive(), c.active) << c.what;
		EXPECT_EQ(tree.view->isDisabled(), c.disabled) << c.what;
		// No value reaches an inactive handler.
		bool updated = false;
		for (const std::string& event : tree.view->events)
			updated = updated || event.rfind("update", 0) == 0;
		EXPECT_EQ(updated, c.active) << c.what;
	}
}

TEST(CUIParamUpdateHandler, ValuesOfAnUnboundParameterOnlyRecheckTheActivity)
{
	CSlotTree tree("HandlerUnbound", "slots='.a'", onParam("a") + onParam("x"));
	ASSERT_EQ(tree.error, "");
	tree.view->events.clear();
	ASSERT_EQ(tree.connector->sendValues("p.on", 0, 0, {0.25}), "");
	// Both parameters follow the bridge; only the bound one reaches the view.
	EXPECT_EQ(tree.view->events, (Events{"update 0 0 1"}));
	EXPECT_EQ(tree.view->findSlotIndex(tree.param("v.x")), -1);
	// Losing the description deactivates the bound parameter at its next check.
	ASSERT_EQ(tree.connector->sendNoDescription("p.on"), "");
	ASSERT_EQ(zem_test::takeText(tree.view->handleUIParam(tree.param("v.x"), 0, 0)), "");
	EXPECT_FALSE(tree.view->isUIParamActive());
	EXPECT_TRUE(tree.view->isDisabled());
	EXPECT_EQ(tree.view->events, (Events{"update 0 0 1", "activity 0"}));
}

TEST(CUIParamUpdateHandler, PlainModeHandsOverEveryParameter)
{
	CUIParamTree tree("HandlerPlain.xml", kBridges,
		"<test:param-handler name='h'>" + onParam("a") + offParam("b") +
			"<ui:ui-param name='c' is-simple-attr='true' simple-max-value='10'/></test:param-handler>",
		[](zem_test::CRecordingConnector& connector) { connector.describe("p.on", zem_test::CParamSpec{"On"}); });
	ASSERT_EQ(tree.error, "");
	auto* handler = tree.get<CRecordingParamHandler>("h");
	ASSERT_NE(handler, nullptr);
	// Registration in init; the bridges have no description yet: both bridged ones start
	// inactive. The first poll (after loading) brings a's description and default row.
	EXPECT_EQ(handler->events, (Events{"register a", "deactivate a", "change a 0 0", "register b", "deactivate b",
								   "change b 0 0", "register c", "change c 0 0", "activate a", "change a 0 0"}));
	handler->events.clear();
	ASSERT_EQ(tree.connector->sendNoDescription("p.on"), "");
	EXPECT_EQ(handler->events, Events());
	EXPECT_EQ(tree.param("h.a")->getValue()[0], 0.0);
	EXPECT_EQ(handler->events, (Events{"deactivate a"})) << "a getter finds the activity first";
	EXPECT_FALSE(handler->hasNamedUIParamSlots());
}

TEST(CUIParamUpdateHandler, TraceLinesAreWrittenOnlyWhenAsked)
{
	CSlotTree tree("HandlerTrace", "slots='.a'", onParam("a"));
	ASSERT_EQ(tree.error, "");
	zem_test::CLogCapture log;
	ASSERT_EQ(zem_test::takeText(tree.view->checkUIParamActivity()), "");
	EXPECT_TRUE(log.lines.empty());
	tree.view->isDebugLog = true;
	ASSERT_EQ(zem_test::takeText(tree.view->checkUIParamActivity()), "");
	ASSERT_EQ(log.lines.size(), 1u);
	EXPECT_EQ(log.lines[0], "checkUIParamActivity active=1 disable=0");
}

} // namespace
} // namespace ZEM_UNITY_ID
