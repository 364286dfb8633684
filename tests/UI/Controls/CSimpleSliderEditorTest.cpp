/*
 * Follows pointer and key input in the editor's own windows through to the data it changes. A test
 * opens a window from its template, finds the control by its path and drives it with handler calls
 * or events; drag() also updates the shared pointer state that the slider reads. Some values
 * travel on only at a timer tick, a layout pass or an update event. The test triggers that step
 * itself, so those calls must stand before the checks that depend on them.
 */
#include "UI/Controls/CSimpleSlider.h"

#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "UI/CDynamicColor.h"
#include "UI/CGlobalSettings.h"
#include "UI/CHIDInfo.h"
#include "UI/CKeyCodes.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "UI/CUIParam.h"
#include "UI/CView.h"
#include "UI/CWindowSharedData.h"
#include "UI/Controls/CColorPicker.h"
#include "UI/Controls/CKnob.h"
#include "UI/Controls/CReadOut.h"
#include "UI/Controls/CUIParamController.h"
#include "support/EditorTree.h"
#include "support/ErrorText.h"
#include "support/ParamControllerTree.h"
#include "support/UIParamTree.h"
#include "support/ViewPaintHarness.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

// The editor's windows with sliders, made from their templates below the main window and laid
// out headless: the colour editor over the editor's palette, and the global settings window.
class CSimpleSliderEditor : public zem_test::CEditorTreeTest
{
protected:
	// Gives null when the main window is missing or the template cannot be created, so callers
	// assert on the result before using it. Each successful call replaces the harness of the
	// window opened before.
	CView* openWindow(const char* tag, double width, double height)
	{
		auto* mainWindow = dynamic_cast<CView*>(root->findObject(CString("ui.main-window")));
		if (mainWindow == nullptr)
			return nullptr;
		CObject* window = nullptr;
		if (!zem_test::takeText(mainWindow->createChild(window, CString(tag), CString("popup-1"), true)).empty())
			return nullptr;
		auto* view = dynamic_cast<CView*>(window);
		harness = std::make_unique<zem_test::CViewPaintHarness>(view, 0);
		harness->openWindow(width, height, 1.0);
		return view;
	}
	// Press on the handle, the pointer dx pixels along one by one, release: the pointer as the
	// platform layer reports it (moving by steps from wherever it is), the events as the view
	// core hands them to the slider.
	std::string drag(CSimpleSlider& slider, double dx)
	{
		CHIDInfo& pointer = slider.getSharedData()->hidInfo;
		const double x0 = slider.handleCenterX();
		const double y0 = slider.handleCenterY();
		pointer.eventX = 500.0;
		pointer.eventY = 300.0;
		CAttrMap params = at(x0, y0);
		std::string failed = zem_test::takeText(slider.onMousePress(params));
		// One move per whole pixel: 50.0 gives 50 moves of 1, while 2.5 would give 2 moves of
		// 1.25. Below one pixel there are no moves, so the divisions by steps are not reached.
		const int steps = static_cast<int>(std::abs(dx));
		for (int i = 1; i <= steps && failed.empty(); ++i)
		{
			// Relative motion: the drag may warp the hidden pointer between two moves.
			pointer.eventX += dx / steps;
			CAttrMap moved = at(x0 + dx * i / steps, y0);
			failed = zem_test::takeText(slider.onMouseMove(moved));
		}
		CAttrMap released = at(x0 + dx, y0);
		// After a failed press or move no release is sent, and the caller gets that first error
		// text.
		return failed.empty() ? zem_test::takeText(slider.onMouseRelease(released)) : failed;
	}
	static CAttrMap at(double x, double y)
	{
		CAttrMap params;
		params.findOrInsertCStr("x")->value.setDouble(x);
		params.findOrInsertCStr("y")->value.setDouble(y);
		return params;
	}

	std::unique_ptr<zem_test::CViewPaintHarness> harness;
};

TEST_F(CSimpleSliderEditor, TheContrastSliderDrivesTheSelectedColour)
{
	zem_test::CRecordingClient recording = zem_test::bindEditorPalette(root);
	ASSERT_EQ("", recording.error);
	CView* window = openWindow("ui:uicolor-editor", 640, 420);
	ASSERT_NE(nullptr, window);
	auto* picker = dynamic_cast<CColorPicker*>(window->findObject(CString(".color-picker")));
	auto* slider = dynamic_cast<CSimpleSlider*>(window->findObject(CString(".color-picker.color-editor.color-frame.contrast-slider.slider")));
	ASSERT_NE(nullptr, picker);
	ASSERT_NE(nullptr, slider);
	EXPECT_NE(nullptr, slider->getController());
	CDynamicColor* colour = picker->currentColor.get();
	ASSERT_NE(nullptr, colour);
	ASSERT_TRUE(colour->isContrastEditable) << zem_test::text(colour->name);
	CUIParam* param = dynamic_cast<CUIParam*>(slider->findObject(CString(".ui-param")));
	ASSERT_NE(nullptr, param);
	const double before = param->getNormValue(0)[0];
	// Leaves room for the whole step: 0.7 + 0.21867 is 0.91867, still below 1, so the end of the
	// range cannot shorten the drag.
	ASSERT_LE(before, 0.7);

	ASSERT_EQ("", drag(*slider, 50.0));
	// One pixel is worth about 1 / 228.65 of the range at the default precision, so 50 pixels give
	// 0.21867.
	EXPECT_NEAR(before + 0.21867, param->getNormValue(0)[0], 1e-4) << "two drag factors per point, stored to 4 decimals";
	ASSERT_EQ("", zem_test::takeText(picker->onUpdateTimer()));
	// The colour holds the complement of the slider's value: from 0.5 the slider would reach
	// 0.71867 and the contrast 0.28133.
	EXPECT_NEAR(1.0 - (before + 0.21867), colour->getAttrDouble("contrast"), 1e-4) << "at the picker's next tick";
}

TEST_F(CSimpleSliderEditor, TheWebColourBoxWritesTheTypedTone)
{
	zem_test::CRecordingClient recording = zem_test::bindEditorPalette(root);
	ASSERT_EQ("", recording.error);
	CView* window = openWindow("ui:uicolor-editor", 640, 420);
	ASSERT_NE(nullptr, window);
	auto* picker = dynamic_cast<CColorPicker*>(window->findObject(CString(".color-picker")));
	ASSERT_NE(nullptr, picker);
	auto* readout = dynamic_cast<CReadOut*>(picker->colorReadout.get());
	ASSERT_NE(nullptr, readout);
	CDynamicColor* colour = picker->currentColor.get();
	ASSERT_NE(nullptr, colour);
	ASSERT_TRUE(colour->isToneEditable);

	ASSERT_EQ("", zem_test::takeText(readout->editParagraph(0, true)));
	// The box opens at the next layout pass.
	ASSERT_EQ("", zem_test::takeText(window->updateLayout()));
	auto* box = dynamic_cast<CTextView*>(readout->findObject(CString(".temp-editbox.readout")));
	ASSERT_NE(nullptr, box) << "a click opens the edit box";
	EXPECT_EQ(6, box->getAttrInt("max-paragraph-length"));
	// Select all first, as the box does when it takes the focus; then type and commit.
	for (std::int32_t code : {static_cast<std::int32_t>(kKeyEnd)})
	{
		CAttrMap params;
		params.findOrInsertCStr("keycode")->value.setInt(code);
		ASSERT_EQ("", zem_test::takeText(box->runEvent(CString("key-press"), params)));
	}
	// The End key has put the caret behind the text, and the box holds at most six characters, so
	// six backspaces empty it whatever the old tone was.
	for (int i = 0; i < 6; ++i)
	{
		CAttrMap params;
		params.findOrInsertCStr("keycode")->value.setInt(kKeyBackspace);
		ASSERT_EQ("", zem_test::takeText(box->runEvent(CString("key-press"), params)));
	}
	// The two z characters must be dropped without using up places: if they counted towards the
	// limit of six, the last two zeros would not fit and 00ff would remain.
	for (char c : std::string("00ffzz00"))
	{
		CAttrMap params;
		params.findOrInsertCStr("keycode")->value.setInt(static_cast<std::int32_t>(c));
		ASSERT_EQ("", zem_test::takeText(box->runEvent(CString("key-press"), params)));
	}
	CAttrMap enter;
	enter.findOrInsertCStr("keycode")->value.setInt(kKeyReturn);
	ASSERT_EQ("", zem_test::takeText(box->runEvent(CString("key-press"), enter)));
	ASSERT_EQ("", zem_test::takeText(box->runEvent(CString("blur"))));
	EXPECT_EQ("00ff00", zem_test::text(readout->getAttrString("title"))) << "only hexadecimal digits are taken";
	EXPECT_EQ("00ff00", zem_test::text(colour->getAttrString("tone")));
}

TEST_F(CSimpleSliderEditor, TheDragPrecisionSliderSetsTheDragRateOfEveryKnob)
{
	CView* window = openWindow("ui:win-global-settings", 320, 190);
	ASSERT_NE(nullptr, window);
	auto* slider = dynamic_cast<CSimpleSlider*>(window->findObject(CString(".sliders.drag-precision.slider")));
	ASSERT_NE(nullptr, slider);
	EXPECT_NE(nullptr, window->findObject(CString(".sliders.mouse-wheel-precision.slider")));
	EXPECT_NE(nullptr, window->findObject(CString(".sliders.shift-key-precision.slider")));
	auto* settings = dynamic_cast<CGlobalSettings*>(root->findObject(CString("ui.global-settings")));
	ASSERT_NE(nullptr, settings);
	EXPECT_NEAR(0.8, slider->getValue(), 1e-9);

	CObject* stored = root->findObject(CString("ui.global-data.drag-precision"));
	ASSERT_NE(nullptr, stored);
	// Only 0.2 is left above 0.8. 200 pixels are worth about 0.87 at the default rate and 0.4 even
	// at the slower rate of precision 1.0, so the drag runs into the end either way.
	ASSERT_EQ("", drag(*slider, 200.0));
	// The value comes back from the application data at the shared attribute's next update.
	ASSERT_EQ("", zem_test::takeText(stored->runEvent(CString("update"))));
	EXPECT_NEAR(1.0, slider->getValue(), 1e-9) << "the drag stops at the end";
	// The knob is looked up from the root, outside the settings window, to show that the setting
	// reaches other controls. Its factor falls to 0.001 per pixel from about 0.00219 at 0.8: a
	// higher precision means slower drags.
	auto* knob = dynamic_cast<CKnob*>(zem_test::findViewEndingWith(root, ".threshold.knob.knob-base"));
	ASSERT_NE(nullptr, knob);
	EXPECT_NEAR(0.1, 100.0 * knob->getController()->dragFactor(), 1e-9) << "a 100-pixel knob drag moves 0.1";

	// A double click on the handle stores the default again.
	CAttrMap params = at(slider->handleCenterX(), slider->handleCenterY());
	// The flag turns the press into a reset instead of a grab, so no release has to follow.
	params.findOrInsertCStr("is-double-click")->value.setBool(true);
	ASSERT_EQ("", zem_test::takeText(slider->onMousePress(params)));
	ASSERT_EQ("", zem_test::takeText(stored->runEvent(CString("update"))));
	EXPECT_NEAR(0.8, slider->getValue(), 1e-9);
	EXPECT_NEAR(0.8, stored->getAttrDouble("drag-precision"), 1e-9);
}

} // namespace
} // namespace ZEM_UNITY_ID
