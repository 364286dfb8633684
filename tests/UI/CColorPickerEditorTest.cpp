// The colour editor window as "UserInterface.xml" authors it, made from its template below the
// editor's main window, headless, over the editor's own palette.
#include "Core/CErrorChain.h"
#include "KespCompressor/CStaticInit.h"
#include "UI/CDynamicColor.h"
#include "UI/CDynamicPalette.h"
#include "Other/CLinearBitmap.h"
#include "UI/CTextParagraph.h"
#include "UI/CTextView.h"
#include "Core/CAttrMap.h"
#include "UI/CTextLine.h"
#include "UI/CTextWrapper.h"
#include "UI/CValueList.h"
#include "UI/CView.h"
#include "UI/CWindowRenderer.h"
#include "Platform/CHeadlessWindow.h"
#include "UI/Controls/CColorPicker.h"
#include "support/ErrorText.h"
#include "support/LogCapture.h"
#include "support/PngWriter.h"
#include "support/ViewPaintHarness.h"
#include "support/EditorTree.h"
#include "support/TempFolder.h"
#include "support/UIParamTree.h"

#include <gtest/gtest.h>

#include <string>

namespace ZEM_UNITY_ID {
namespace {

using zem::CObject;
using zem::CString;

namespace {

class CColorPickerEditor : public zem_test::CEditorTreeTest
{
protected:
	void SetUp() override
	{
		CEditorTreeTest::SetUp();
		if (HasFatalFailure())
			return;
		palette = dynamic_cast<zem::CDynamicPalette*>(root->findObject(CString("ui.palette")));
		ASSERT_NE(palette, nullptr);
		recording = zem_test::bindEditorPalette(root);
		ASSERT_EQ(recording.error, "");
		auto* mainWindow = dynamic_cast<zem::CView*>(root->findObject(CString("ui.main-window")));
		ASSERT_NE(mainWindow, nullptr);
		CObject* window = nullptr;
		ASSERT_EQ("", zem_test::takeText(mainWindow->createChild(window, CString("ui:uicolor-editor"), CString("popup-1"), true)));
		editorWindow = dynamic_cast<zem::CView*>(window);
		picker = dynamic_cast<zem::CColorPicker*>(window->findObject(CString(".color-picker")));
		ASSERT_NE(picker, nullptr);
	}
	void select(int row)
	{
		auto* list = dynamic_cast<zem::CTextView*>(picker->findObject(CString(".color-selector.list")));
		ASSERT_NE(list, nullptr);
		// Group titles and separators are not selectable: the selection stays.
		list->wrapper->setSelectedParagraph(row);
		ASSERT_EQ(zem_test::takeText(picker->onColorIndexUpdate()), "");
	}

	zem_test::CRecordingClient recording;
	zem::CDynamicPalette* palette = nullptr;
	zem::CColorPicker* picker = nullptr;
	zem::CView* editorWindow = nullptr;
};

} // namespace

TEST_F(CColorPickerEditor, OpensOnTheFirstColourWithEveryControlFound)
{
	zem_test::CLogCapture log;
	auto* colour = picker->currentColor.get();
	ASSERT_NE(colour, nullptr);
	EXPECT_EQ(zem_test::text(colour->name), "Border");
	EXPECT_NE(picker->colorFill.get(), nullptr);
	EXPECT_NE(picker->updateTimer.get(), nullptr);
	EXPECT_NE(picker->enabledCheckbox.get(), nullptr);
	EXPECT_NE(picker->editGroupTone.get(), nullptr);
	EXPECT_EQ(log.lines, std::vector<std::string>()) << "no sub-control is missing";
	EXPECT_EQ(zem_test::text(picker->colorReadout.get()->getAttrString("title")), "151515");
}

TEST_F(CColorPickerEditor, VisitingEveryEntryWritesNothing)
{
	auto* list = dynamic_cast<zem::CValueList*>(root->findObject(CString("ui.palette.color-list")));
	ASSERT_NE(list, nullptr);
	int visited = 0;
	for (int row = 0; row < list->getValues().count(); ++row)
	{
		select(row);
		ASSERT_EQ(zem_test::takeText(picker->onUpdateTimer()), "") << row;
		visited += list->getValues()[row]->find(";") >= 0 ? 1 : 0;
	}
	EXPECT_GT(visited, 30);
	EXPECT_EQ(recording.connector->count("change-param"), 0);
	EXPECT_EQ(recording.connector->count("submit-undo-data"), 0);
}

TEST_F(CColorPickerEditor, ListShowsThePaletteEntriesByTitle)
{
	auto* list = dynamic_cast<zem::CValueList*>(root->findObject(CString("ui.palette.color-list")));
	auto* view = dynamic_cast<zem::CTextView*>(picker->findObject(CString(".color-selector.list")));
	ASSERT_NE(list, nullptr);
	ASSERT_NE(view, nullptr);
	const zem::CStringList& values = list->getValues();
	ASSERT_GT(values.count(), 30);
	ASSERT_EQ(view->wrapper->getParagraphCount(), values.count());
	int groups = 0;
	for (int i = 0; i < values.count(); ++i)
	{
		// Entries are "title;name"; group titles carry the unavailable mark and no name.
		const std::string value = zem_test::text(*values[i]);
		const zem::CTextParagraph& paragraph = view->wrapper->getParagraph(i);
		const std::size_t cut = value.rfind(';');
		const bool isGroup = value.rfind("[N/A]", 0) == 0;
		groups += isGroup ? 1 : 0;
		EXPECT_EQ(paragraph.unavailable, isGroup) << value;
		const std::string title = cut == std::string::npos ? value : value.substr(0, cut);
		EXPECT_EQ(zem_test::text(paragraph.text), isGroup ? title.substr(5) : title) << value;
	}
	EXPECT_GT(groups, 0);

	// The window drawn headless, for a person to look at.
	ASSERT_NE(editorWindow, nullptr);
	zem_test::CViewPaintHarness harness(editorWindow, 0);
	harness.openWindow(640, 420, 1.0);
	harness.invalidateAll();
	EXPECT_GT(harness.paint(), 0);
	zem::CLinearBitmap bitmap;
	harness.compose(bitmap);
	EXPECT_TRUE(zem_test::writePngRgba(ZEM_TEST_OUTPUT_DIR "/color-editor.png", bitmap));
}

// A click on an entry of the list, as the window delivers it to the list view, makes the picker
// edit that colour.
TEST_F(CColorPickerEditor, AClickOnAnEntryEditsThatColour)
{
	auto* view = dynamic_cast<zem::CTextView*>(picker->findObject(CString(".color-selector.list")));
	ASSERT_NE(view, nullptr);
	view->wrapper->setWidth(200.0);
	auto* list = dynamic_cast<zem::CValueList*>(root->findObject(CString("ui.palette.color-list")));
	ASSERT_NE(list, nullptr);
	int panel = -1;
	for (int i = 0; i < list->getValues().count() && panel < 0; ++i)
	{
		const std::string value = zem_test::text(*list->getValues()[i]);
		if (value.size() > 6 && value.substr(value.size() - 6) == ";Panel")
			panel = i;
	}
	ASSERT_GE(panel, 0);
	ASSERT_NE(zem_test::text(picker->currentColor.get()->name), "Panel");
	const zem::CTextParagraph& paragraph = view->wrapper->getParagraph(panel);
	ASSERT_FALSE(paragraph.lines.isEmpty());
	const zem::CTextLine& line = *paragraph.lines[0];
	for (const char* event : {"mouse-move", "mouse-press", "mouse-release"})
	{
		zem::CAttrMap params;
		params.findOrInsertCStr("x")->value.setDouble(10.0);
		params.findOrInsertCStr("y")->value.setDouble(line.startY + line.height / 2.0);
		ASSERT_EQ(zem_test::takeText(view->runEvent(CString(event), params)), "") << event;
	}
	EXPECT_EQ(view->wrapper->selectedParagraph, panel);
	ASSERT_NE(picker->currentColor.get(), nullptr);
	EXPECT_EQ(zem_test::text(picker->currentColor.get()->name), "Panel");
}

// The pointer on the hue strip and the saturation/value pad, routed by the window as a host's
// events are: the press and the drag reach the picker past the pictures that draw the pad and
// the strip, and the tone the picker writes follows them, also past the pad's edge.
TEST_F(CColorPickerEditor, PressesAndDragsOnThePadAndTheStripReachThePickerThroughTheWindow)
{
	auto* window = dynamic_cast<zem::CWindowRenderer*>(editorWindow->findObject(CString(".window-renderer")));
	ASSERT_NE(window, nullptr);
	auto* headless = dynamic_cast<zem::CHeadlessWindow*>(window->nativeWindow);
	ASSERT_NE(headless, nullptr);
	ASSERT_EQ(zem_test::takeText(window->onRenderTimer()), "");
	headless->invalidate(0, 0, headless->frame().width, headless->frame().height);
	headless->paintInvalidated();
	ASSERT_NE(picker->currentColor.get(), nullptr);
	ASSERT_TRUE(picker->currentColor.get()->isToneEditable);

	bool isDown = false;
	const auto send = [&](const char* event, const zem::CView* view, double fx, double fy, int down) {
		const zem::CAreaRect& r = view->viewArea()->totalRect();
		zem::CAttrMap params;
		params.findOrInsertCStr("x")->value.setDouble(headless->frame().x + r.x + fx * r.width);
		params.findOrInsertCStr("y")->value.setDouble(headless->frame().y + r.y + fy * r.height);
		if (down >= 0)
		{
			isDown = down == 1;
			params.findOrInsertCStr("button")->value.setInt(76);
			params.findOrInsertCStr("is-button-down")->value.setInt(down);
		}
		else if (isDown)
			params.findOrInsertCStr("is-button-l")->value.setInt(1);
		ASSERT_EQ(zem_test::takeText(window->runEvent(CString(event), params)), "") << event;
	};
	const auto tone = [&] { return zem_test::text(picker->colorReadout.get()->getAttrString("title")); };

	// The strip: top is hue 1, bottom 0. A third of the way down is blue (hue 2/3).
	const zem::CView* strip = picker->spec.get();
	send("mouse-move", strip, 0.5, 0.5, -1);
	send("mouse-button", strip, 0.5, 0.5, 1);
	EXPECT_NEAR(picker->getHue(), 0.5, 0.01) << "the press moved the hue";
	send("mouse-move", strip, 0.5, 1.0 / 3.0, -1);
	send("mouse-button", strip, 0.5, 1.0 / 3.0, 0);
	EXPECT_NEAR(picker->getHue(), 2.0 / 3.0, 0.01) << "the drag moved the hue";

	// The pad: a press at a quarter across and down, a drag on past its right edge.
	const zem::CView* pad = picker->grad.get();
	send("mouse-move", pad, 0.25, 0.25, -1);
	send("mouse-button", pad, 0.25, 0.25, 1);
	EXPECT_NEAR(picker->getSaturation(), 0.25, 0.01);
	EXPECT_NEAR(picker->getValue(), 0.75, 0.01);
	send("mouse-move", pad, 1.5, 0.0, -1);
	EXPECT_DOUBLE_EQ(picker->getSaturation(), 1.0) << "past the edge the drag holds at the edge";
	EXPECT_DOUBLE_EQ(picker->getValue(), 1.0);
	send("mouse-button", pad, 1.5, 0.0, 0);
	ASSERT_EQ(zem_test::takeText(picker->onUpdateTimer()), "");
	EXPECT_EQ(tone(), "0000ff") << "full saturation and value of the blue hue";
	EXPECT_EQ(zem_test::text(picker->currentColor.get()->getAttrString("tone")), "0000ff");
	EXPECT_GT(recording.connector->count("change-param"), 0) << "the palette stored the edit";

	// Released: a move over the pad changes nothing more.
	send("mouse-move", pad, 0.5, 0.5, -1);
	EXPECT_DOUBLE_EQ(picker->getSaturation(), 1.0);
}

} // namespace
} // namespace ZEM_UNITY_ID
