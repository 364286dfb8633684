/*
 * Checks a single readout in a small view tree built from inline XML over a recording connector,
 * without the full editor. Each test passes the attributes it cares about to CReadOutTree, which
 * describes three parameters, binds them with one poll and opens a window for native events.
 * Construction reports failure through the error member, so a test checks that before touching the
 * readout. Edits go through commit(), pointer events through native(), and results are read from
 * the title, the parameter or the connector's record.
 */
#include "UI/Controls/CReadOut.h"

#include "Audio/CAudioParamDataItem.h"
#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "UI/CTextWrapper.h"
#include "UI/CUIParam.h"
#include "UI/CWindowRenderer.h"
#include "UI/Controls/CUIParamController.h"
#include "support/ParamControllerTree.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::CParamSpec;

// Readouts over a recording interface client: "gain" (0..1, one group of three elements), "name"
// (a text, empty) and "track" (a text, "Track 1"), in a 400 × 400 main window.
class CReadOutTree
{
public:
	// If the tree fails to load, this returns early and leaves connector, readout, window and
	// harness null; only error tells the caller.
	explicit CReadOutTree(const std::string& readoutAttrs)
	{
		zem_test::registerControlTags();
		const std::string ui = zem_test::recordingClientXml() + zem_test::bridgeXml("gain-bridge", "gain") +
			zem_test::bridgeXml("name-bridge", "name") + zem_test::bridgeXml("track-bridge", "track") +
			"<ui:global-settings name='global-settings' drag-precision='0.8' mouse-wheel-precision='0.5' "
			"shift-key-precision='0.5'/>";
		// The test's attributes are appended inside the readout tag, so they must not repeat one
		// already written here, such as title or group-selector: XML forbids the same attribute
		// twice in an element.
		const std::string body =
			"<ui:view name='main' is-root-view='true' window='main.window-renderer'>"
			"<test:control-renderer name='window-renderer'/>"
			"<template name='test:controller'><ui:ui-param-controller ui-param='' is-vertical='true' "
			"timer-tag='ui:update-timer'/></template>"
			"<ui:readout name='readout' is-intercepting='true' group-selector='0' ui-param-tag='ui:ui-param' "
			"ui-param-controller-tag='test:controller' is-vertical-controller='true' update-fps='0' title='' " +
			readoutAttrs + "/>"
			"</ui:view>";
		// The counter is shared by all trees in the process and gives each its own document name,
		// readout1.xml, then readout2.xml, even when one test holds two trees.
		root = zem_test::loadViewTree("test/ui/readout" + std::to_string(++made) + ".xml", body, error, "", ui);
		if (!error.empty())
			return;
		connector = dynamic_cast<zem_test::CRecordingConnector*>(root->findObject(CString("ui.interface-client-connector")));
		// The three numbers are the normalised values of elements 0, 1 and 2. Tests count on them,
		// for example 0.5 for element 0 and 0.25 for element 1.
		connector->describe("gain", CParamSpec{"Gain"}, {{0.5, 0.25, 0.75}});
		// One text description serves both parameters; only the default text changes between the
		// two calls, so "track" is labelled "Name" as well.
		CParamSpec text{"Name"};
		text.dataType = kParamDataString;
		text.isSingleGroup = true;
		text.converter = "shared::audio.paramcvt.text";
		text.defaultTexts = {""};
		connector->describe("name", text);
		text.defaultTexts = {"Track 1"};
		connector->describe("track", text);
		// Polled after all three parameters are described, so the tests start from bound
		// parameters and need no poll of their own.
		connector->pollBaseData();
		readout = zem_test::findIn<CReadOut>(root, "main.readout");
		CView* main = zem_test::findIn(root, "main");
		// The position must match the 100 that native() adds to x and y. With this size, the
		// middle of the readout is (30, 7) in its own pixels.
		zem_test::placeView(readout, 100.0, 100.0, 60.0, 14.0);
		window = main->getWindowRenderer();
		window->sectorMap = main->getSectorMap();
		harness = std::make_unique<zem_test::CViewPaintHarness>(main, 0);
		harness->openWindow(400.0, 400.0, 1.0);
	}
	~CReadOutTree()
	{
		// The harness works on a view of the tree, so it goes first. Left to normal member
		// destruction, it would outlive the root released below.
		harness.reset();
		if (root != nullptr)
			root->release();
	}
	// A copy would hold the same root pointer and release it a second time.
	CReadOutTree(const CReadOutTree&) = delete;
	CReadOutTree& operator=(const CReadOutTree&) = delete;

	std::string title() const { return zem_test::text(readout->getAttrString("title")); }
	// A native event at (x, y) in readout pixels.
	std::string native(const char* event, double x, double y, bool down = false, double delta = 0.0)
	{
		CAttrMap params;
		// Shifts readout pixels to window pixels, so (30, 7) becomes (130, 107). Negative values
		// are allowed and lie outside the readout, as when a drag runs past its top edge.
		params.findOrInsertCStr("x")->value.setDouble(100.0 + x);
		params.findOrInsertCStr("y")->value.setDouble(100.0 + y);
		const std::string name(event);
		if (name == "mouse-button")
		{
			params.findOrInsertCStr("button")->value.setInt(76);
			params.findOrInsertCStr("is-button-down")->value.setInt(down ? 1 : 0);
		}
		else if (name == "mouse-wheel")
			params.findOrInsertCStr("delta")->value.setDouble(delta);
		else
			params.findOrInsertCStr("is-button-l")->value.setInt(1);
		return zem_test::takeText(window->runEvent(CString(event), params));
	}
	// Stands in for an edit box: sets the text on the wrapper and reports the change, with no
	// click or keys. An empty result means success, not that the text was accepted as a value.
	std::string commit(const char* typed)
	{
		readout->wrapper->setParagraphText(0, CString(typed));
		return zem_test::takeText(readout->notifyTextChanged());
	}
	// Reads the normalised value from the parameter, not the displayed text. Needs a readout with
	// a bound parameter.
	double gain(std::int32_t element) const { return readout->getUIParam()->getNormValue(element, 0)[0]; }

	static inline int made = 0;
	// These scopes are members so that they are in place before the constructor body loads the
	// tree and end after the destructor has released it.
	zem_test::CSharedDataScope shared;
	zem_test::CSharedObjectScope writable;
	zem_test::CLogCapture log;
	CObject* root = nullptr;
	std::string error;
	zem_test::CRecordingConnector* connector = nullptr;
	CReadOut* readout = nullptr;
	CWindowRenderer* window = nullptr;
	std::unique_ptr<zem_test::CViewPaintHarness> harness;
};

TEST(CReadOut, AnEmptyValueTextShowsTheDefaultValueThenTheDefaultParameter)
{
	struct CCase
	{
		const char* attrs;
		const char* shown;
	};
	// The first two rows differ only in default-value: when empty it lets "Track 1" through, while
	// "(none)" wins over the default parameter. With neither, the title stays empty. A null shown
	// text means the expectation is computed from the parameter, whose own text comes before both
	// fallbacks.
	const CCase cases[] = {
		{"bridge='ui.name-bridge' bridge-def='ui.track-bridge' default-value='' element='0'", "Track 1"},
		{"bridge='ui.name-bridge' bridge-def='ui.track-bridge' default-value='(none)' element='0'", "(none)"},
		{"bridge='ui.name-bridge' default-value='' element='0'", ""},
		{"bridge='ui.gain-bridge' bridge-def='ui.track-bridge' default-value='(none)' element='1'", nullptr},
	};
	for (const CCase& c : cases)
	{
		CReadOutTree tree(c.attrs);
		ASSERT_EQ("", tree.error) << c.attrs;
		ASSERT_NE(nullptr, tree.readout->getUIParam());
		if (c.shown != nullptr)
			EXPECT_EQ(c.shown, tree.title()) << c.attrs;
		else
		{
			CString text;
			// Asks for element 1 because that is the element the fourth row binds.
			tree.readout->getUIParam()->getValueText(1, text);
			EXPECT_FALSE(text.isEmpty());
			EXPECT_EQ(zem_test::text(text), tree.title()) << "the value's own text first";
		}
		EXPECT_FALSE(tree.readout->isDisabled());
	}
}

TEST(CReadOut, ATypedNameIsOneEditAndAnEmptyOneCommitsTheDefaultValue)
{
	CReadOutTree tree("bridge='ui.name-bridge' bridge-def='ui.track-bridge' default-value='' element='0'");
	ASSERT_EQ("", tree.error);
	// Forgets what was recorded during construction, so the count covers only this edit.
	tree.connector->clear();
	ASSERT_EQ("", tree.commit("Lead"));
	EXPECT_EQ(1, tree.connector->count("submit-undo-data")) << "one undo step";
	CString name;
	tree.readout->getUIParam()->getValueText(0, name);
	EXPECT_EQ("Lead", zem_test::text(name));
	EXPECT_EQ("Lead", tree.title());

	// The same text again writes nothing.
	tree.connector->clear();
	ASSERT_EQ("", tree.commit("Lead"));
	EXPECT_EQ(0, tree.connector->count("submit-undo-data"));

	// Cleared: "default-value" (empty here) is committed, and the track name shows again.
	ASSERT_EQ("", tree.commit(""));
	// Parameter and title are compared separately: the stored name is now empty, and "Track 1" is
	// only displayed in its place, not written into the parameter.
	tree.readout->getUIParam()->getValueText(0, name);
	EXPECT_EQ("", zem_test::text(name));
	EXPECT_EQ("Track 1", tree.title());
}

TEST(CReadOut, ARulerStyleReadoutDragsVerticallyAndTheWheelAlwaysSteps)
{
	CReadOutTree tree("bridge='ui.gain-bridge' needs-ui-param-controller='true' is-ui-param-controller-drag-disabled='false' "
		"element='0' is-read-only='true' is-editbox-on-dblclick='true'");
	ASSERT_EQ("", tree.error);
	ASSERT_NE(nullptr, tree.readout->getController());
	const double start = tree.gain(0);
	EXPECT_EQ("", tree.native("mouse-button", 30.0, 7.0, true));
	// Twenty moves of one pixel take y from 7 to -13. From the eighth on, the pointer is above the
	// readout, so the drag has to go on outside the view to reach the full distance.
	for (int dy = 1; dy <= 20; ++dy)
		EXPECT_EQ("", tree.native("mouse-move", 30.0, 7.0 - dy));
	EXPECT_EQ("", tree.native("mouse-button", 30.0, -13.0, false));
	// The expected value is 0.5 plus twenty times the controller's change per pixel, which also
	// checks that no move is lost or counted twice.
	EXPECT_NEAR(start + 20.0 * tree.readout->getController()->dragFactor(), tree.gain(0), 1e-6) << "up raises, at the drag rate";
	EXPECT_NEAR(0.25, tree.gain(1), 1e-12) << "only the readout's element";

	// The same gesture on a second tree, with dragging disabled, must leave element 0 at its
	// initial 0.5.
	CReadOutTree knobLike("bridge='ui.gain-bridge' needs-ui-param-controller='true' is-ui-param-controller-drag-disabled='true' "
		"element='0'");
	ASSERT_EQ("", knobLike.error);
	EXPECT_EQ("", knobLike.native("mouse-button", 30.0, 7.0, true));
	for (int dy = 1; dy <= 20; ++dy)
		EXPECT_EQ("", knobLike.native("mouse-move", 30.0, 7.0 - dy));
	EXPECT_EQ("", knobLike.native("mouse-button", 30.0, -13.0, false));
	EXPECT_NEAR(0.5, knobLike.gain(0), 1e-12) << "dragging disabled";
	EXPECT_EQ("", knobLike.native("mouse-wheel", 30.0, 7.0, false, 1.0));
	// A wheel delta of 1 is one wheelFactor. Starting from exactly 0.5 also shows that the ignored
	// drag left nothing behind.
	EXPECT_NEAR(0.5 + knobLike.readout->getController()->wheelFactor(), knobLike.gain(0), 1e-6) << "the wheel still steps";
}

TEST(CReadOut, AnotherElementRefreshesTheTextAndTheSameOneDoesNothing)
{
	CReadOutTree tree("bridge='ui.gain-bridge' element='0'");
	ASSERT_EQ("", tree.error);
	const std::string first = tree.title();
	// Element 0 holds 0.5 and element 2 holds 0.75, so their texts must differ. A null return from
	// setElement means no error.
	ASSERT_EQ(nullptr, tree.readout->setElement(2));
	EXPECT_NE(first, tree.title());
	EXPECT_EQ(2, tree.readout->getElement());
	ASSERT_EQ(nullptr, tree.readout->setElement(-1));
	EXPECT_TRUE(tree.readout->isDisabled()) << "a negative element disables";
	EXPECT_EQ("", tree.title());
}

// "is-disabled" holds whatever the parameter's activity and the element say: they only add to
// it, and taking the attribute away leaves what they say.
TEST(CReadOut, IsDisabledHoldsOverAnActiveParameter)
{
	CReadOutTree tree("bridge='ui.gain-bridge' element='0' is-disabled='true'");
	ASSERT_EQ("", tree.error);
	ASSERT_NE(nullptr, tree.readout->getUIParam());
	EXPECT_TRUE(tree.readout->isDisabled()) << "after the parameter was bound";
	ASSERT_EQ(nullptr, tree.readout->setElement(1));
	EXPECT_TRUE(tree.readout->isDisabled()) << "after another element";
	// Calls the activity callback directly, since this path could enable the readout again just as
	// binding or changing the element could.
	tree.readout->onUIParamActivate(tree.readout->getUIParam());
	EXPECT_TRUE(tree.readout->isDisabled()) << "after the parameter's activity was told";
	ASSERT_EQ(nullptr, tree.readout->setAttrInt(CString("is-disabled"), 0, true));
	EXPECT_FALSE(tree.readout->isDisabled());
	ASSERT_EQ(nullptr, tree.readout->setElement(-1));
	EXPECT_TRUE(tree.readout->isDisabled()) << "a negative element disables";
	// Sets and clears the attribute while the element is still -1. Clearing it must not enable the
	// readout, because the element is a separate reason for being disabled.
	ASSERT_EQ(nullptr, tree.readout->setAttrInt(CString("is-disabled"), 1, true));
	ASSERT_EQ(nullptr, tree.readout->setAttrInt(CString("is-disabled"), 0, true));
	EXPECT_TRUE(tree.readout->isDisabled()) << "the negative element still disables";
}

TEST(CReadOut, WithoutAParameterACommittedEditBecomesTheTitle)
{
	// No bridge is given, so there is no parameter to write to or to take a text from.
	CReadOutTree tree("default-value='' element='0'");
	ASSERT_EQ("", tree.error);
	EXPECT_EQ(nullptr, tree.readout->getUIParam());
	ASSERT_EQ("", tree.commit("free text"));
	EXPECT_EQ("free text", tree.title());
	// Having no parameter is not treated like a negative element: the readout stays enabled and
	// can still be edited.
	EXPECT_FALSE(tree.readout->isDisabled());
}

} // namespace
} // namespace ZEM_UNITY_ID
