// The colour editor's picker over a small palette whose parameter goes through a recording
// connector, with simple sliders and a stand-in check box; ticks and pointer events come from
// the test.
#include "UI/Controls/CColorPicker.h"

#include "Core/CErrorChain.h"
#include "Core/CEventRegistry.h"
#include "UI/CDynamicColor.h"
#include "UI/CDynamicPalette.h"
#include "UI/CStdEventBridge.h"
#include "UI/CViewArea.h"
#include "support/ErrorText.h"
#include "support/LogCapture.h"
#include "support/PaletteRecord.h"
#include "support/PaletteTree.h"
#include "support/UIParamTree.h"
#include "support/ViewTree.h"
#include "support/XmlTreeLoading.h"

#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"

#include <gtest/gtest.h>

#include <string>

namespace ZEM_UNITY_ID {
namespace {

using zem::CDynamicColor;
using zem::CString;
using zem_test::paletteColor;

namespace {

// Builds a view called name that holds a slider called "slider" and, inside it, a parameter called
// "ui-param". Those two inner names are fixed because the picker's attributes and sliderParam()
// reach the parameter as "<name>.slider.ui-param". The range is 0 to 1, and def is pasted in as
// text for the starting value.
std::string slider(const char* name, const char* def)
{
	return std::string("<ui:view name='") + name + "'><ui:simple-slider name='slider'><ui:ui-param name='ui-param' is-simple-attr='true' " +
		"simple-min-value='0' simple-max-value='1' simple-def-value='" + def + "'/><ui:ui-param-controller name='ui-param-controller' "
		"ui-param='^ui-param' is-vertical='false' is-param-min-max-enabled='true'/></ui:simple-slider></ui:view>";
}

// The picker's sub-tree with the paths of the editor's description.
std::string pickerXml()
{
	// Paths with a leading dot start at the picker; "ui.palette.color-list" starts at the root.
	// Each dotted path has to match the nesting of the elements further down, so a renamed or
	// moved view must be changed in both places, and in the paths the tests use. The list opens
	// with selected-paragraph 1, which is the Panel row.
	return "<ui:color-picker name='picker' is-intercepting='true' "
		   "color-fill='.color-editor.grad-frame.grad.color-fill' color-list='ui.palette.color-list' "
		   "color-list-object='.color-selector.list' color-readout='.color-editor.color-frame.tone-editor.editbox.readout' "
		   "grad='.color-editor.grad-frame.grad' grad-selector='.color-editor.grad-frame.grad.selector' "
		   "spec='.color-editor.spec-frame.spec' spec-selector='.color-editor.spec-frame.spec.selector' update-timer='.update-timer' "
		   "brightness-param='.color-editor.color-frame.brightness-slider.slider.ui-param' "
		   "contrast-param='.color-editor.color-frame.contrast-slider.slider.ui-param' "
		   "enabled-checkbox='.color-editor.color-frame.enabled-checkbox.checkbox.button' "
		   "opacity-param='.color-editor.color-frame.opacity-slider.slider.ui-param' "
		   "edit-group-brightness='.color-editor.color-frame.brightness-slider' "
		   "edit-group-contrast='.color-editor.color-frame.contrast-slider' "
		   "edit-group-enabled='.color-editor.color-frame.enabled-checkbox' "
		   "edit-group-opacity='.color-editor.color-frame.opacity-slider' edit-group-tone='.color-editor.color-frame.tone-editor'>"
		   "<core:object name='update-timer'/>"
		   "<ui:view name='color-selector'><ui:textview name='list' text-source='ui.palette.color-list' text-source-single-value='-1' is-read-only='true' is-paragraph-selectable='true' selected-paragraph='1'/></ui:view>"
		   "<ui:view name='color-editor'><ui:view name='color-frame'>"
		   "<ui:view name='enabled-checkbox'><ui:view name='checkbox' checked='false'><ui:button-base name='button' is-checkbox='true'/></ui:view></ui:view>"
		   "<ui:view name='tone-editor'><ui:view name='editbox'><ui:readout name='readout'/></ui:view></ui:view>" +
		slider("contrast-slider", "0.5") + slider("opacity-slider", "1.0") + slider("brightness-slider", "0.5") +
		"</ui:view>"
		"<ui:view name='spec-frame'><ui:picture name='spec'><ui:picture name='selector'/></ui:picture></ui:view>"
		"<ui:view name='grad-frame'><ui:picture name='grad'><ui:color-fill name='color-fill'/><ui:picture name='grad'/>"
		"<ui:picture name='selector'/></ui:picture></ui:view>"
		"</ui:view></ui:color-picker>";
}

// List rows: 0 a group title, 1 Panel (tco), 2 Background (btco, -25..25), 3 FlatPanels (be,
// -5..60), 4 Shade (co).
const std::string kColours = "<core:object name='group-title' title='Base colors'/>" +
	paletteColor("Panel", "title='Panel' editable-features='tco' tone='454545' brightness='-8'") +
	paletteColor("Background", "title='Background' editable-features='btco' editable-brightness-min='-25' editable-brightness-max='25' brightness='-14'") +
	paletteColor("FlatPanels", "title='Flat panels' editable-features='be' editable-brightness-min='-5' editable-brightness-max='60' brightness='60'") +
	paletteColor("Shade", "title='Shade' editable-features='co' tone='808080' opacity='0.6'");

// Gives each test its own freshly loaded tree of palette, editor view and picker. The tests act
// through select(), setValue(), mouse() and tick(), then compare the palette entries, the editor's
// views and the edits counted by the connector.
class CColorPicker : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// The tags have to be registered before the description is loaded, since the XML below is
		// made of them.
		zem_test::registerViewTreeTags();
		zem_test::registerPluginTags();
		zem_test::registerUIParamTestTags();
		zem_test::registerTag("test:picker-bridge", &zem_test::createObject<zem::CStdEventBridge>, nullptr);
		// The bridge is named "ui", so the objects in it are found as "ui.palette" and
		// "ui.editor.picker". The lookups here and the absolute paths in pickerXml() depend on
		// that name.
		const std::string xml = "<core:object><test:picker-bridge name='ui'>"
								"<test:window-shared-data name='window-shared-data'/>" +
			zem_test::recordingClientXml() + zem_test::bridgeXml("uicolor-palette-bridge", zem_test::kPaletteParamName) +
			"<ui:dynamic-palette name='palette' brightness='0' contrast='0.5' gradient-size='1' opacity='1.0' "
			"tone='454545' color-list='.color-list'><core:object name='cmods' hover-brightness='6'/>"
			"<ui:ui-param name='ui-param-palette' bridge='ui.uicolor-palette-bridge'/>"
			"<ui:value-list-manual name='color-list'/>" +
			kColours +
			"</ui:dynamic-palette>"
			"<ui:view name='editor' is-root-view='true' width='640' height='400'>" +
			pickerXml() + "</ui:view></test:picker-bridge></core:object>";
		// The load below asks for the text by this same name, so the two strings must stay equal.
		zem_test::registerXml("ColorPickerTree.xml", xml);
		root = zem::zemNew<zem::CObject>();
		// The root gets its event registry before the load, so that it is there for the objects
		// the load creates.
		root->initRoot(zem::zemNew<zem::CEventRegistry>());
		ASSERT_EQ(zem_test::takeFirstLine(root->loadXMLData(CString("ColorPickerTree.xml"), true)), "");
		palette = dynamic_cast<zem::CDynamicPalette*>(root->findObject(CString("ui.palette")));
		picker = dynamic_cast<zem::CColorPicker*>(root->findObject(CString("ui.editor.picker")));
		ASSERT_NE(picker, nullptr);
		ASSERT_NE(palette, nullptr);
		connector = dynamic_cast<zem_test::CRecordingConnector*>(root->findObject(CString("ui.interface-client-connector")));
		ASSERT_NE(connector, nullptr);
		// The parameter is described first and polled afterwards; the check below then confirms
		// that the palette has taken it up. With an inactive parameter, the tests that expect zero
		// writes could pass without proving anything.
		connector->describe(zem_test::kPaletteParamName, zem_test::paletteParamSpec());
		connector->pollBaseData();
		ASSERT_TRUE(palette->isUIParamActive());
		layOut();
	}
	void TearDown() override
	{
		// GoogleTest runs TearDown also after a fatal failure in SetUp, so the root may not have
		// been created yet.
		if (root != nullptr)
			root->release();
	}

	// The picker over the window; the strip at (20, 20) and the pad at (80, 20), 32 and 256 wide.
	void layOut()
	{
		auto* editor = dynamic_cast<zem::CView*>(root->findObject(CString("ui.editor")));
		zem_test::placeView(picker, 0, 0, 640, 400);
		// The frames lie at the picker's origin and have its size. The strip and pad positions
		// below are therefore relative to the picker as well, which is what mouse() expects.
		for (const char* frame : {"color-editor", "color-editor.spec-frame", "color-editor.grad-frame"})
			zem_test::placeView(view(frame), 0, 0, 640, 400);
		zem_test::placeView(view("color-editor.spec-frame.spec"), 20, 20, 32, 256);
		zem_test::placeView(view("color-editor.grad-frame.grad"), 80, 20, 256, 256);
		// Runs once everything is placed, so that one layout pass covers all the new rectangles.
		ASSERT_EQ(zem_test::takeText(editor->updateLayout()), "");
	}
	zem::CView* view(const char* path) const
	{
		// The added dot makes the path relative to the picker. The result is null when nothing is
		// found there or when the object is not a view.
		return dynamic_cast<zem::CView*>(picker->findObject(CString((std::string(".") + path).c_str())));
	}
	// Like view(), but without the cast, for the timer, the slider parameters and other objects
	// that are used through attributes and events.
	zem::CObject* object(const char* path) const { return picker->findObject(CString((std::string(".") + path).c_str())); }
	CDynamicColor* colour(const char* name) const
	{
		return dynamic_cast<CDynamicColor*>(root->findObject(CString((std::string("ui.palette.") + name).c_str())));
	}
	zem::CObject* sliderParam(const char* slider) const
	{
		return object((std::string("color-editor.color-frame.") + slider + ".slider.ui-param").c_str());
	}
	zem::CObject* readout() const { return object("color-editor.color-frame.tone-editor.editbox.readout"); }
	zem::CObject* button() const { return object("color-editor.color-frame.enabled-checkbox.checkbox.button"); }

	// A failed ASSERT in this and the other helpers ends just the helper; the calling test carries
	// on.
	void select(int row)
	{
		// As a click does it: the view's wrapper selects, the view tells.
		auto* list = dynamic_cast<zem::CTextView*>(object("color-selector.list"));
		ASSERT_NE(list, nullptr);
		// Group titles are not selectable: the selection stays.
		list->wrapper->setSelectedParagraph(row);
		// Raised even when the row was refused and the selection stayed.
		// NonColourRowsSelectNothing relies on this to make the picker handle a selection that has
		// not changed.
		ASSERT_EQ(zem_test::takeText(list->raiseEvent(CString("selected-paragraph-changed"), false)), "");
	}
	void tick()
	{
		// The timer in the tree is a plain object that never fires by itself, so pending changes
		// wait until a test calls this.
		ASSERT_EQ(zem_test::takeText(object("update-timer")->raiseEvent(CString("tick"), false)), "");
	}
	// As the slider moves: "value-changed" tells the picker.
	void setValue(const char* slider, double value)
	{
		auto* param = dynamic_cast<zem::CUIParam*>(sliderParam(slider));
		ASSERT_NE(param, nullptr);
		// The slider's range is 0 to 1, so the normalized value is also the value it shows.
		param->setNormValue(0, -1, value);
	}
	// The palette parameter's records and steps, as they reach the audio side.
	int writes() const { return connector->count("change-param"); }
	// Tests that expect an exact number of edits count these steps; writes() is compared with
	// zero.
	int undoSteps() const { return connector->count("submit-undo-data"); }
	// A pointer event at a point relative to the picker.
	void mouse(const char* event, double x, double y)
	{
		// The event goes straight to the picker, without a window routing it. No button state is
		// passed, so press, move and release differ by the event's name alone.
		zem::CAttrMap params;
		params.findOrInsertCStr("x")->value.setDouble(x);
		params.findOrInsertCStr("y")->value.setDouble(y);
		ASSERT_EQ(zem_test::takeText(picker->runEvent(CString(event), params)), "");
	}
	// This reads what the palette entry holds, while readoutText() reads what the editor displays.
	// The corner test compares both, because one being right does not prove the other.
	std::string tone(const char* name) const { return zem_test::text(colour(name)->getAttrString("tone")); }
	std::string readoutText() const { return zem_test::text(readout()->getAttrString("title")); }

	// The converters of the palette parameter's description.
	zem_test::CSharedDataScope shared;
	// As members, both scopes exist before SetUp and are destroyed after TearDown, so they still
	// stand while the root is released.
	zem_test::CSharedObjectScope writable;
	// The connector, palette and picker are borrowed from the tree under root and must not be used
	// once TearDown has released it.
	zem_test::CRecordingConnector* connector = nullptr;
	zem::CObject* root = nullptr;
	zem::CDynamicPalette* palette = nullptr;
	zem::CColorPicker* picker = nullptr;
};

// These must match the places that layOut() gives to the pad and the strip.
constexpr double kPadX = 80, kPadY = 20, kStripX = 20, kStripY = 20;

} // namespace

// Panel is row 1, the list's initial selection. Its features are "tco": with "t" the pad is
// visible, and without "b" and "e" neither the brightness slider nor the check box shows.
TEST_F(CColorPicker, StartsOnTheListsSelectedColour)
{
	EXPECT_EQ(picker->currentColor.get(), colour("Panel"));
	EXPECT_EQ(readoutText(), "454545");
	EXPECT_NEAR(sliderParam("contrast-slider")->getAttrDouble("shared-attribute-value"), 0.5, 1e-12);
	EXPECT_EQ(view("color-editor.grad-frame.grad")->getAttrInt("opacity"), 1);
	EXPECT_EQ(view("color-editor.color-frame.enabled-checkbox")->getAttrInt("is-hidden"), 1);
	EXPECT_EQ(view("color-editor.color-frame.brightness-slider")->getAttrInt("opacity"), 0);
	// A grey: saturation 0, and the value of its components.
	EXPECT_EQ(picker->getSaturation(), 0.0);
	// 0x45 is 69, so the value is 69 / 255, about 0.271.
	EXPECT_NEAR(picker->getValue(), 0x45 / 255.0, 1e-12);
	tick();
	EXPECT_EQ(writes(), 0) << "the first tick writes the unchanged brightness back: nothing to store";
}

TEST_F(CColorPicker, PadCornersGiveWhiteThePureHueAndBlack)
{
	struct Case
	{
		double x, y;
		const char* expected;
	};
	// The pad is 256 wide and high, so 255.9 is still inside it. There the saturation is about
	// 0.9996, which leaves green and blue at about 0.1 of 255, written as 00. Along the bottom
	// edge the result is black at any x.
	const Case cases[] = {{0, 0, "ffffff"}, {255.9, 0, "ff0000"}, {0, 255.9, "000000"}, {128, 255.9, "000000"}, {255.9, 255.9, "000000"}};
	// The hue is set again for each corner, because white and black carry none that the next case
	// could build on.
	for (const Case& c : cases)
	{
		// The strip's top is the hue 1: red.
		mouse("mouse-press", kStripX + 5, kStripY);
		mouse("mouse-release", kStripX + 5, kStripY);
		mouse("mouse-press", kPadX + c.x, kPadY + c.y);
		mouse("mouse-release", kPadX + c.x, kPadY + c.y);
		// The press has changed the pad but not yet the palette; the tick below writes the tone.
		EXPECT_TRUE(picker->isTonePendingNow());
		tick();
		EXPECT_EQ(readoutText(), c.expected) << c.x << ", " << c.y;
		EXPECT_EQ(tone("Panel"), c.expected) << c.x << ", " << c.y;
	}
}

TEST_F(CColorPicker, DragOutsideThePadIsClamped)
{
	mouse("mouse-press", kPadX + 100, kPadY + 100);
	// Unclamped, this point would give a saturation of 900 / 256, about 3.5, and a value of 1 +
	// 300 / 256, about 2.2. It also lies outside the picker itself.
	mouse("mouse-move", kPadX + 900, kPadY - 300);
	EXPECT_EQ(picker->getSaturation(), 1.0);
	EXPECT_EQ(picker->getValue(), 1.0);
	mouse("mouse-release", kPadX + 900, kPadY - 300);
	// Released: moves no longer drag.
	mouse("mouse-move", kPadX + 10, kPadY + 10);
	// If the drag were still held, the last move would have set 10 / 256, about 0.04.
	EXPECT_EQ(picker->getSaturation(), 1.0);
}

TEST_F(CColorPicker, TypedToneIsWrittenAtOnceAndMovesStripAndPad)
{
	// Setting the title stands for the typing and the event for its end. No tick follows, so the
	// checks below show that a typed tone does not wait for the timer.
	ASSERT_EQ(zem_test::takeText(readout()->setAttrLiteral(CString("title"), CString("00ff00"), true)), "");
	ASSERT_EQ(zem_test::takeText(readout()->raiseEvent(CString("text-changed"), false)), "");
	EXPECT_EQ(tone("Panel"), "00ff00");
	EXPECT_EQ(undoSteps(), 1);
	EXPECT_NEAR(picker->getHue(), 1.0 / 3.0, 1e-12);
	EXPECT_EQ(picker->getSaturation(), 1.0);
	EXPECT_EQ(picker->getValue(), 1.0);
	EXPECT_FALSE(picker->isTonePendingNow());
	// Text that is no hex number leaves pad and strip where they are.
	ASSERT_EQ(zem_test::takeText(readout()->setAttrLiteral(CString("title"), CString("green"), true)), "");
	// Called directly, without "text-changed", so that this step tests the parsing of the readout
	// alone. The hue expected below is still the one from 00ff00.
	picker->syncPadFromReadout();
	EXPECT_NEAR(picker->getHue(), 1.0 / 3.0, 1e-12);
}

TEST_F(CColorPicker, BrightnessSliderWritesTheRangeValueRoundedAwayFromZero)
{
	select(2);
	// Background has brightness -14 in the range -25 to 25, so the slider stands at (-14 + 25) /
	// 50 = 0.22.
	EXPECT_NEAR(sliderParam("brightness-slider")->getAttrDouble("shared-attribute-value"), 11.0 / 50.0, 1e-12);
	EXPECT_EQ(view("color-editor.color-frame.brightness-slider")->getAttrInt("is-hidden"), 0);
	struct Case
	{
		double slider;
		double expected;
	};
	// A slider at 0.49 gives -25 + 0.49 * 50 = -0.5, stored as -1, and 0.51 gives 0.5, stored as
	// 1. Rounding halves to the even number would turn both into 0.
	for (const Case& c : {Case{0.5, 0.0}, Case{0.49, -1.0}, Case{0.51, 1.0}, Case{1.0, 25.0}, Case{0.0, -25.0}})
	{
		setValue("brightness-slider", c.slider);
		tick();
		EXPECT_EQ(colour("Background")->getAttrDouble("brightness"), c.expected) << c.slider;
	}
}

TEST_F(CColorPicker, SwitchEntryShowsTheCheckBox)
{
	// FlatPanels has "e" next to "b", so the check box replaces the slider. Its brightness of 60
	// is the range's upper end, which shows as checked; unchecked writes the lower end, -5.
	select(3);
	EXPECT_EQ(view("color-editor.color-frame.brightness-slider")->getAttrInt("is-hidden"), 1);
	EXPECT_EQ(view("color-editor.color-frame.enabled-checkbox")->getAttrInt("is-hidden"), 0);
	EXPECT_EQ(button()->getAttrInt("is-active"), 1);
	EXPECT_EQ(button()->getParent()->getAttrInt("checked"), 1);
	tick();
	EXPECT_EQ(colour("FlatPanels")->getAttrDouble("brightness"), 60.0);
	ASSERT_EQ(zem_test::takeText(button()->setAttrInt(CString("is-active"), 0, true)), "");
	tick();
	EXPECT_EQ(colour("FlatPanels")->getAttrDouble("brightness"), -5.0);
	ASSERT_EQ(zem_test::takeText(button()->setAttrInt(CString("is-active"), 1, true)), "");
	tick();
	EXPECT_EQ(colour("FlatPanels")->getAttrDouble("brightness"), 60.0);
	// The brightness slider does not drive a switch entry.
	setValue("brightness-slider", 0.1);
	// In the range -5 to 60 the slider's 0.1 would mean -5 + 6.5 = 1.5, so an unchanged 60 shows
	// that it was ignored.
	tick();
	EXPECT_EQ(colour("FlatPanels")->getAttrDouble("brightness"), 60.0);
}

TEST_F(CColorPicker, EntryWithoutToneHidesPadAndStripAndConsumesPresses)
{
	// Shade's features "co" lack "t", so there is no tone to edit.
	select(4);
	EXPECT_EQ(view("color-editor.grad-frame.grad")->getAttrInt("opacity"), 0);
	EXPECT_EQ(view("color-editor.spec-frame.spec")->getAttrInt("opacity"), 0);
	EXPECT_EQ(view("color-editor.grad-frame.grad.selector")->getAttrInt("is-hidden"), 1);
	EXPECT_EQ(view("color-editor.spec-frame.spec.selector")->getAttrInt("is-hidden"), 1);
	EXPECT_EQ(view("color-editor.color-frame.tone-editor")->getAttrInt("opacity"), 0);
	const double saturation = picker->getSaturation(), hue = picker->getHue();
	// On an editable tone this press would give a saturation of 200 / 256, about 0.78, and the one
	// on the strip a hue of 1 - 100 / 256, about 0.61.
	mouse("mouse-press", kPadX + 200, kPadY + 10);
	mouse("mouse-move", kPadX + 10, kPadY + 200);
	mouse("mouse-press", kStripX + 5, kStripY + 100);
	EXPECT_EQ(picker->getSaturation(), saturation);
	EXPECT_EQ(picker->getHue(), hue);
	EXPECT_FALSE(picker->isTonePendingNow());
	tick();
	EXPECT_EQ(tone("Shade"), "808080");
	EXPECT_EQ(writes(), 0);
}

TEST_F(CColorPicker, MovesWithinOneTickWriteOnce)
{
	// The last value is not the largest one, so the result shows that the latest move counts and
	// not the highest.
	for (double v : {0.1, 0.2, 0.3, 0.4, 0.35})
		setValue("contrast-slider", v);
	for (double v : {0.9, 0.8, 0.7, 0.6, 0.55})
		setValue("opacity-slider", v);
	// The first point presses and the other four drag. The release comes before the tick, so the
	// pending tone has to outlast the drag.
	for (double x : {10.0, 50.0, 90.0, 130.0, 170.0})
		mouse(x == 10.0 ? "mouse-press" : "mouse-move", kPadX + x, kPadY + 40);
	mouse("mouse-release", kPadX + 170, kPadY + 40);
	EXPECT_EQ(writes(), 0) << "moves only mark changes";
	tick();
	EXPECT_EQ(undoSteps(), 3) << "one write for each of tone, contrast and opacity";
	// The contrast slider runs opposite to the stored contrast: 1 - 0.35 = 0.65. Opacity is stored
	// as the slider shows it.
	EXPECT_NEAR(colour("Panel")->getAttrDouble("contrast"), 0.65, 1e-12);
	EXPECT_NEAR(colour("Panel")->getAttrDouble("opacity"), 0.55, 1e-12);
	tick();
	EXPECT_EQ(undoSteps(), 3) << "nothing pending";
}

TEST_F(CColorPicker, NonColourRowsSelectNothing)
{
	// Row 0 is the group title, 99 lies past the five rows and -1 stands before the first.
	for (int row : {0, 99, -1})
	{
		select(row);
		EXPECT_EQ(picker->currentColor.get(), colour("Panel")) << row;
		EXPECT_EQ(readoutText(), "454545") << row;
	}
	tick();
	EXPECT_EQ(writes(), 0);
}

TEST_F(CColorPicker, ReloadsWhenThePaletteChangesThroughItsParameter)
{
	// The record comes in through the connector and no tick follows, so the picker has to reload
	// on the palette's change itself. The stored contrast 0.3 shows as 1 - 0.3 = 0.7 on the
	// slider.
	ASSERT_EQ(connector->sendRaw(zem_test::kPaletteParamName, 0, 0, zem_test::CPaletteRecord().entry("Panel", 0, 0.3, 0.9, 0x336699).end()), "");
	EXPECT_EQ(readoutText(), "336699");
	EXPECT_NEAR(sliderParam("contrast-slider")->getAttrDouble("shared-attribute-value"), 0.7, 1e-12);
	EXPECT_NEAR(sliderParam("opacity-slider")->getAttrDouble("shared-attribute-value"), 0.9, 1e-12);
}

TEST_F(CColorPicker, TickWithoutColourLogsTargetNull)
{
	// Cleared before the capture begins, so that the first captured line comes from the tick.
	picker->currentColor.reset();
	zem_test::CLogCapture log;
	tick();
	ASSERT_FALSE(log.lines.empty());
	EXPECT_EQ(log.lines[0], "target null // ui.editor.picker");
}

} // namespace
} // namespace ZEM_UNITY_ID
