/*
 * Exercises the text view as a whole: XML builds views into a tree, a paint harness lays them out
 * and draws them, and the tests read back paragraphs, attributes, events, the clipboard or single
 * pixels. CTextWindow owns the tree, the font and the harness; the fixtures wrap it and add
 * helpers for scrolling, focus, edit boxes and popups. Small test classes serve as listeners,
 * dynamic lists and popups, and their tags must be registered before XML that names them is
 * loaded. Much of the view's work waits for a layout pass, so a test changes state, calls settle()
 * and then reads the result. The expected geometry rests on the synthetic font with its 10-pixel
 * pen and 10-pixel lines.
 */
#include "UI/CTextView.h"

#include "Platform/CMainLoop.h"
#include "UI/CIntervalTimer.h"
#include "support/WindowlessRenderer.h"
#include "support/VizExchangeFixture.h"

#include "Core/CAttrMap.h"
#include "Core/CClipboard.h"
#include "Core/CErrorChain.h"
#include "Core/CObject.h"
#include "Core/CStringList.h"
#include "Other/CImageBlit.h"
#include "Other/CImageLayer.h"
#include "Other/CLinearBitmap.h"
#include "UI/CColorSlotTable.h"
#include "UI/CDynListObject.h"
#include "UI/CTextParagraph.h"
#include "UI/CValueList.h"
#include "UI/ListItemText.h"
#include "UI/CDynamicPalette.h"
#include "UI/CTextWrapper.h"
#include "UI/CKeyCodes.h"
#include "UI/CViewArea.h"
#include "UI/CVirtualKeyboard.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"
#include "support/ErrorText.h"
#include "support/LogCapture.h"
#include "support/PaletteColors.h"
#include "support/PngWriter.h"
#include "support/TextWrapperSupport.h"
#include "support/ViewPaintHarness.h"
#include "support/ViewTree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CString;

namespace {

// Counts the events it hears.
class CHeardCounter : public zem::CObject
{
public:
	// No test resets this, so later checks in a test expect the running total.
	int heard = 0;
};

void registerHeardCounter()
{
	zem_test::registerViewTreeTags();
	// Every CTextWindow comes through here, so the lookup keeps a second window from registering
	// the tag again.
	if (zem::CClassRegistry::findCreator(CString("test:textview-counter")) != nullptr)
		return;
	zem_test::registerTag("test:textview-counter", &zem_test::createObject<CHeardCounter>, [](zem::CClassDescriptor& d) {
		// The cast holds because this descriptor belongs to the tag whose creator makes a
		// CHeardCounter. Returning null reports no error.
		d.bindEvent("heard", [](zem::CObject* o) -> zem::CErrorChain* {
			++static_cast<CHeardCounter*>(o)->heard;
			return nullptr;
		});
	});
}

// The synthetic font at "shared::font.test" with solid glyphs, and a solid 12 × 12 "Remove"
// glyph, taller than a line, in "shared::is.button".
void addTestFont(zem::CObject& shared)
{
	zem::CObject* folder = nullptr;
	// The ASSERTs in this function leave only the function itself: a missing folder or font is
	// recorded as a failure, but the constructor that called it goes on.
	zem::CObject* font = nullptr;
	zem::CErrorChain::logAndRelease(shared.addChild(CString("core:object"), CString("font"), folder));
	ASSERT_NE(folder, nullptr);
	zem::CErrorChain::logAndRelease(folder->addChild(CString("font"), CString("test"), font));
	auto* fonts = dynamic_cast<zem::CFontObject*>(font);
	ASSERT_NE(fonts, nullptr);
	zem_test::fillTextTestFonts(*fonts);
	// Codes 33 to 126 are the printable ASCII characters without the space. Each becomes a full 8
	// × 10 block, so a pixel inside a glyph has the plain text colour and the 2 pixels up to the
	// next pen position keep the background. The pixel checks below depend on both.
	for (zem::CFont* style : fonts->styles)
		for (int code = 33; code < 127; ++code)
			style->setImage(code, zem_test::makeSolidTextImage(8, 10, -8, 10.0));
	auto* buttons = dynamic_cast<zem::CImageSetObject*>(shared.findObject(CString("is.button")));
	ASSERT_NE(buttons, nullptr);
	// The name leads to image 4, the same index that the next line fills. It also differs from
	// image 0, which a lookup of an unknown glyph name gives back, so the two results can be told
	// apart.
	buttons->imageSet->ranges[CString("Remove")] = {4, 4};
	buttons->imageSet->setImage(4, zem_test::makeSolidTextImage(12, 12, 0, 0.0));
}

// Text views below "main" in a window of width × height points at a scale, painted on the
// calling thread and `workers` render threads. Colours: "Text" white, "Hover" blue, "Select"
// green, "SelText" red, "Named" yellow (whole names: "/Text"; a view's names are relative to its
// "color", "Panel" by default).
class CTextWindow
{
public:
	// mainAttributes go on "main", uiBody into "ui" (global settings).
	CTextWindow(const std::string& body, double width, double height, double scale = 1.0, int workers = 0,
		const std::string& mainAttributes = "", const std::string& uiBody = "")
	{
		// The counter tag and the font have to exist before the load below, since the XML names
		// "test:textview-counter" and "shared::font.test".
		registerHeardCounter();
		addTestFont(*tree.root);
		root = zem_test::loadViewTree("test/textview/tree.xml", "<ui:view name='main' " + mainAttributes + ">" + body + "</ui:view>",
			error, "", uiBody);
		// After a failed load the harness stays null, and settle() and paint() would use it. Tests
		// therefore assert that error is empty before they touch the window; a test of a load
		// error reads nothing but error.
		if (root == nullptr || !error.empty())
			return;
		// The colours enter the palette after the views were loaded, so a view may already have
		// looked up a name in vain. Tests that check colours mark the view's colour slots dirty
		// and lay out again, as setUpSheet does.
		zem::CDynamicPalette& palette = *zem_test::paletteOf(root);
		text = zem_test::setLinearPaletteColor(palette, "Text", 255, 255, 255);
		hover = zem_test::setLinearPaletteColor(palette, "Hover", 0, 0, 255);
		select = zem_test::setLinearPaletteColor(palette, "Select", 0, 255, 0);
		selectText = zem_test::setLinearPaletteColor(palette, "SelText", 255, 0, 0);
		named = zem_test::setLinearPaletteColor(palette, "Named", 255, 255, 0);
		harness = std::make_unique<zem_test::CViewPaintHarness>(zem_test::findIn(root, "main"), workers);
		// The view scale and the window get the same scale, and both have it before settle() runs
		// the first layout. Sizes in the XML are in points, so at scale 2 one point covers two
		// window pixels.
		zem_test::findIn(root, "main")->viewArea()->viewScale()->visualScale = scale;
		harness->openWindow(width, height, scale);
		settle();
	}
	~CTextWindow()
	{
		// The harness works on the "main" view, so it has to go before the root is released. The
		// members tree and shared are destroyed after this body and thus still stand during the
		// release. Both steps cope with a failed load, where harness or root is null.
		harness.reset();
		if (root != nullptr)
			root->release();
	}
	// The destructor releases root, so a copy would release the same tree a second time.
	CTextWindow(const CTextWindow&) = delete;
	CTextWindow& operator=(const CTextWindow&) = delete;

	zem::CTextView* view(const char* name) const
	{
		// The name is a path below "main", so nested views can be reached as well, as in
		// "list.temp-editbox.readout".
		return zem_test::findIn<zem::CTextView>(root, (std::string("main.") + name).c_str());
	}
	// Layout passes until the compact sizes and area updates have run.
	void settle()
	{
		// A fixed number of passes, because the result of one pass can ask for another: a compact
		// size found in one is used by the next. A failing pass is recorded and the remaining ones
		// still run.
		for (int i = 0; i < 4; ++i)
			EXPECT_EQ(harness->layout(), "");
	}
	// Paints the whole window; returns the number of sectors painted.
	int paint(zem::CLinearBitmap& window)
	{
		// Layout comes first, so that the picture shows the latest state. Everything is then
		// marked for painting, which makes the returned count the number of sectors in the window,
		// 4 for the 480 × 260 sheet, and leaves no pixel from an earlier paint.
		settle();
		harness->invalidateAll();
		const int painted = harness->paint();
		harness->compose(window);
		return painted;
	}

	// Members are destroyed in reverse order, so tree is the last of these to go and the shared
	// font and images in it outlast the scope and the harness.
	zem_test::CTextTestTree tree;
	zem_test::CSharedObjectScope shared;
	zem::CObject* root = nullptr;
	std::string error;
	std::unique_ptr<zem_test::CViewPaintHarness> harness;
	const zem::CColor* text = nullptr;
	const zem::CColor* hover = nullptr;
	const zem::CColor* select = nullptr;
	const zem::CColor* selectText = nullptr;
	const zem::CColor* named = nullptr;
};

std::string narrow(const CString& text)
{
	return zem_test::text(text);
}

// A pixel as "r,g,b", each channel to the nearest 16th step ("f" for 255), so that colour
// ramps and blending leave room.
std::string rgb(const zem::CLinearBitmap& bitmap, int x, int y)
{
	// The eight added before the division rounds to the nearest step of 17: 255 gives 263 / 17 =
	// 15 or "f", 128 gives 136 / 17 = 8, and 64 gives 72 / 17 = 4. A channel of up to 8 still
	// reads as 0, and one from 247 on as "f".
	const std::uint8_t* p = bitmap.pixelAt(x, y);
	std::string result;
	for (int c = 0; c < 3; ++c)
	{
		const int step = (p[c] + 8) / 17;
		result += (c > 0 ? "," : "") + std::string(1, "0123456789abcdef"[step]);
	}
	return result;
}

// The drawing cases side by side, each a text view at its own place (scale 1, glyphs 8 × 10
// on a 10-pixel pen): see the expectations in the test below.
const char* const kSheet =
	"<ui:textview name='dim' font-name='shared::font.test' text-color='/Text' text-alignment='left'"
	" text-alignment-v='top' is-read-only='true' disabled-paragraph-opacity='0.5'>"
	"<ui:textview-p content='ab'/><ui:textview-p content='[N/A]cd'/></ui:textview>"
	"<ui:textview name='scrolled' font-name='shared::font.test' text-color='/Text' text-alignment='left'"
	" text-alignment-v='top' is-read-only='true' is-scrollable='true'>"
	"<ui:textview-p content='ab'/><ui:textview-p content='cd'/><ui:textview-p content='ef'/></ui:textview>"
	"<ui:textview name='list' font-name='shared::font.test' text-color='/Text' text-alignment='left'"
	" text-alignment-v='top' is-read-only='true' is-paragraph-selectable='true' is-paragraph-hoverable='true'"
	" paragraph-hover-color='/Hover' paragraph-select-color='/Select' paragraph-select-text-color='/SelText'"
	" selected-paragraph='1'>"
	"<ui:textview-p content='aa'/><ui:textview-p content='bb'/><ui:textview-p content='cc'/></ui:textview>"
	"<ui:textview name='nohover' font-name='shared::font.test' text-color='/Text' text-alignment='left'"
	" text-alignment-v='top' is-read-only='true' is-paragraph-selectable='true'"
	" paragraph-select-color='/Select' selected-paragraph='0'>"
	"<ui:textview-p content='aa'/><ui:textview-p content='bb'/></ui:textview>"
	"<ui:textview name='removable' font-name='shared::font.test' text-color='/Text' text-alignment='left'"
	" text-alignment-v='top' is-read-only='true' is-paragraph-hoverable='true' paragraph-hover-color='/Hover'"
	" is-paragraph-removable='true' remove-paragraph-image-set='shared::is.button' remove-paragraph-glyph='Remove'>"
	"<ui:textview-p content='aaaaaaaaaaaa'/><ui:textview-p content='bb'/></ui:textview>"
	"<ui:textview name='edit' font-name='shared::font.test' text-color='/Text' text-alignment='left'"
	" text-alignment-v='top' title='abcd'/>";

struct CSheetPlace
{
	const char* name;
	double x, y, width, height;
};
// Positions on the sheet, to which setUpSheet adds the corner. Heights follow from the 10-pixel
// lines: 20 holds two paragraphs and 30 three, while "scrolled" has 15 for a text of 30 and so has
// something to scroll.
const CSheetPlace kSheetPlaces[] = {
	{"dim", 10, 10, 60, 20},
	{"scrolled", 80, 10, 60, 15},
	{"list", 150, 10, 60, 30},
	{"nohover", 10, 60, 60, 20},
	{"removable", 80, 60, 120, 20},
	{"edit", 10, 100, 60, 10},
};

// The sheet's corner in a window of 2 × 2 sectors: views cross the sector edges at x = 240
// and y = 144, so that several threads draw one view at once.
constexpr int kSheetX = 190;
// With this corner "dim" covers x = 200 to 260 and y = 130 to 150 in the window. It crosses both
// sector edges and lies in all four sectors. Moving the corner could leave each view within one
// sector and take the sense out of the thread comparison.
constexpr int kSheetY = 120;
constexpr double kSheetWidth = 480;
constexpr double kSheetHeight = 260;

// A pixel of the sheet, at sheet coordinates.
std::string sheetRgb(const zem::CLinearBitmap& bitmap, int x, int y)
{
	return rgb(bitmap, kSheetX + x, kSheetY + y);
}

// Places the sheet's views and gives them their states: "scrolled" 3 pixels down its
// 30-pixel text, "list" and "removable" hovered on paragraphs 1 and 0.
void setUpSheet(CTextWindow& window)
{
	// The palette's colours came after the views had resolved their names.
	for (const CSheetPlace& place : kSheetPlaces)
	{
		zem_test::placeView(window.view(place.name), kSheetX + place.x, kSheetY + place.y, place.width, place.height);
		window.view(place.name)->getColorSlots()->isDirty = true;
	}
	// The views are laid out at their new places before the offset and the hovered paragraph are
	// set on them.
	window.settle();
	// The offset is a share of the text height and not a pixel count: 0.1 of 30 pixels is 3.
	ASSERT_EQ(zem_test::takeText(window.view("scrolled")->setAttrDouble(CString("offset-y"), 0.1, true)), "");
	for (const char* name : {"list", "removable"})
	{
		zem::CTextView* view = window.view(name);
		// The hover is written straight into the wrapper, so no pointer event tells the view about
		// it. That is why the draw regions are updated by hand afterwards.
		view->wrapper->hoveredParagraph = std::string(name) == "list" ? 1 : 0;
		view->updateDrawRegions();
	}
	window.settle();
}

} // namespace

// ---- Attributes and init ----

TEST(CTextView, AttributesSetTheWrapperAndTheColourSlots)
{
	// Both click-to-edit attributes are given, to show that one rules out the other. The slot
	// table starts with two names, "." and "B", so that "text-color2" has to make it longer.
	CTextWindow window("<ui:textview name='a' is-editbox-on-dblclick='true' is-editbox-on-singleclick='true'"
					   " color-slots='.|B' text-color2='Named' text-alignment='left' text-alignment-v='bottom'"
					   " font-name='shared::font.test' title='x'/>",
		200, 100);
	ASSERT_EQ(window.error, "");
	zem::CTextView* a = window.view("a");
	ASSERT_NE(a, nullptr);
	EXPECT_TRUE(a->isEditOnDoubleClick);
	EXPECT_FALSE(a->isEditOnSingleClick) << "double-click editing excludes the single-click form";
	EXPECT_FALSE(a->wrapper->isTopAligned()) << "bottom centres vertically";
	EXPECT_EQ(a->wrapper->getAlignment(), zem::CTextWrapper::kAlignLeft);
	for (const char* value : {"center", ""})
	{
		// Back to left first, since the view may already be centred from the round before and the
		// check would then prove nothing. The empty value has to centre as well.
		ASSERT_EQ(zem_test::takeText(a->setAttr(CString("text-alignment"), CString("left"), true)), "");
		ASSERT_EQ(zem_test::takeText(a->setAttr(CString("text-alignment"), CString(value), true)), "");
		EXPECT_EQ(a->wrapper->getAlignment(), zem::CTextWrapper::kAlignCenter) << "'" << value << "'";
	}
	const zem::CStringList& slots = a->getColorSlots()->slotNames;
	// Setting slot 5 on a table of two names gives six entries, 0 to 5. The gap, slots 2 to 4, is
	// filled with empty names and not left out, so an index keeps its meaning.
	ASSERT_EQ(slots.count(), 6) << "slot 5 on a table of 2";
	for (int slot = 2; slot < 5; ++slot)
		EXPECT_EQ(narrow(*slots[slot]), "") << slot;
	EXPECT_EQ(narrow(*slots[5]), "Named");
}

TEST(CTextView, FontNameErrors)
{
	CTextWindow window("<ui:textview name='a' font-name='shared::font.test'/>", 200, 100);
	ASSERT_EQ(window.error, "");
	zem::CTextView* a = window.view("a");
	// Remembered before the failing names are set, to show at the end that neither an empty nor an
	// unknown name takes the working font away.
	const zem::CFont* regular = a->wrapper->getFont(zem::CFontObject::kRegular);
	ASSERT_NE(regular, nullptr);
	EXPECT_NE(zem_test::takeText(a->setAttr(CString("font-name"), CString(""), true)).find("Attribute 'font-name' is empty"),
		std::string::npos);
	EXPECT_NE(zem_test::takeText(a->setAttr(CString("font-name"), CString("x"), true)).find("Font 'x' not found."),
		std::string::npos);
	// Setting a name that has just failed reports nothing the second time. A caller that wants the
	// error again has to set another value in between.
	EXPECT_EQ(zem_test::takeText(a->setAttr(CString("font-name"), CString("x"), true)), "") << "the same path again";
	EXPECT_EQ(a->wrapper->getFont(zem::CFontObject::kRegular), regular) << "the wrapper keeps its font";
}

TEST(CTextView, RemoveGlyphFromItsImageSet)
{
	{
		// The block ends the first window and its log capture before the second pair starts. The
		// capture is declared ahead of the window, so it takes in the messages of the load and of
		// the destruction too.
		zem_test::CLogCapture log;
		CTextWindow missing("<ui:textview name='a' is-paragraph-removable='true'/>", 200, 100);
		EXPECT_NE(missing.error.find("Image set not found"), std::string::npos) << missing.error;
	}
	zem_test::CLogCapture log;
	CTextWindow unknown("<ui:textview name='a' is-paragraph-removable='true' remove-paragraph-image-set='shared::is.button'"
						" remove-paragraph-glyph='NoSuchGlyph'/>",
		200, 100);
	// An unknown glyph name is no load error, unlike a missing image set above.
	EXPECT_EQ(unknown.error, "");
	auto* set = dynamic_cast<zem::CImageSetObject*>(unknown.tree.root->findObject(CString("is.button")));
	EXPECT_EQ(unknown.view("a")->removeGlyph, set->imageSet->imageAt(0)) << "a name the set lacks reads as image 0";
}

// ---- Title and content ----

TEST(CTextView, TitleBecomesOneParagraph)
{
	CTextWindow window("<ui:textview name='a' placement='top' width='200' height='40' font-name='shared::font.test'/>"
					   "<test:textview-counter name='counter'/>",
		200, 100);
	ASSERT_EQ(window.error, "");
	zem::CTextView* a = window.view("a");
	auto* counter = dynamic_cast<CHeardCounter*>(window.root->findObject(CString("main.counter")));
	ASSERT_NE(counter, nullptr);
	// The counter hears the view's "title-changed" as its own "heard". It is connected after the
	// load, so the initial state of the view is not counted.
	counter->listenObject(a->getFullName(), CString("title-changed"), CString("heard"));
	ASSERT_EQ(zem_test::takeText(a->setAttr(CString("title"), CString("one[BR]two"), true)), "");
	ASSERT_EQ(a->wrapper->getParagraphCount(), 1);
	// The text is split into lines by the layout, so it has to run before the lines are counted.
	// "[BR]" breaks the line inside the paragraph and starts no new one: one paragraph, two lines.
	a->wrapper->updateLayout();
	EXPECT_EQ(a->wrapper->getParagraph(0).lines.count(), 2);
	EXPECT_EQ(counter->heard, 1);
	ASSERT_EQ(zem_test::takeText(a->setAttr(CString("title"), CString("one[BR]two"), true)), "");
	EXPECT_EQ(counter->heard, 1) << "the same title again";
}

TEST(CTextView, ContentChildrenBecomeParagraphs)
{
	// Loose text, a break element and the first paragraph element run together: "one", "[BR]",
	// "two" and "three" make paragraph 0, which ends with that element. "four" then stands alone
	// as paragraph 1. In the second view the title replaces the content altogether.
	CTextWindow window("<ui:textview name='a' font-name='shared::font.test'>one<ui:textview-br/>two"
					   "<ui:textview-p content='three'/><ui:textview-p content='four'/></ui:textview>"
					   "<ui:textview name='b' font-name='shared::font.test' title='wins'>ignored</ui:textview>",
		200, 100);
	ASSERT_EQ(window.error, "");
	zem::CTextWrapper& a = *window.view("a")->wrapper;
	ASSERT_EQ(a.getParagraphCount(), 2);
	EXPECT_EQ(narrow(a.getParagraph(0).text), "one[BR]twothree");
	EXPECT_EQ(narrow(a.getParagraph(1).text), "four");
	zem::CTextWrapper& b = *window.view("b")->wrapper;
	ASSERT_EQ(b.getParagraphCount(), 1);
	EXPECT_EQ(narrow(b.getParagraph(0).text), "wins");
}

TEST(CTextView, ViewTreeDumpHoldsTheLayout)
{
	CTextWindow window("<ui:textview name='a' font-name='shared::font.test' title='ab'/>", 200, 100);
	ASSERT_EQ(window.error, "");
	zem::CTextView* a = window.view("a");
	zem::CStringList layout;
	// Taken straight from the wrapper, as the text that the view's dump must repeat.
	a->wrapper->dumpLayout(layout);
	ASSERT_GT(layout.count(), 2);
	zem_test::CLogCapture log;
	EXPECT_EQ(zem_test::takeText(a->dumpViewTree(nullptr, 0, nullptr)), "");
	// The dump must be at least one line longer than the layout, which also keeps the index i + 1
	// below within the log.
	ASSERT_GT(log.lines.size(), static_cast<std::size_t>(layout.count()));
	EXPECT_EQ(log.lines[0], "<ui:textview> // main.a");
	for (int i = 0; i < layout.count(); ++i)
		EXPECT_EQ(log.lines[static_cast<std::size_t>(i) + 1], "    " + narrow(*layout[i])) << i;
}

// ---- Compact size and scrolling ----

TEST(CTextView, CompactWidthHoldsTheTextAndTheCaret)
{
	// "abc" takes 3 × 10 = 30 points and the caret two window pixels more. At scale 1 that makes
	// 32, at scale 2 the caret is one point wide and the sum 31. A read-only view has no caret and
	// stays at 30, and a wrapped text sets no width at all.
	struct CCase
	{
		const char* attrs;
		double scale;
		double width;
	};
	// Width 0: none set.
	const CCase cases[] = {
		{"", 1.0, 32},
		{"", 2.0, 31},
		{"is-read-only='true'", 1.0, 30},
		{"is-text-wrapped='true'", 1.0, 0},
	};
	for (const CCase& c : cases)
	{
		CTextWindow window(std::string("<ui:textview name='a' font-name='shared::font.test' title='abc' ") + c.attrs + "/>",
			200, 100, c.scale);
		ASSERT_EQ(window.error, "");
		zem::CTextView* a = window.view("a");
		// Called directly, so that its error text can be checked; the layout passes of the window
		// have run it before.
		EXPECT_EQ(zem_test::takeText(a->updateCompactSize()), "");
		EXPECT_EQ(a->getAttrDouble("compact-width"), c.width) << c.attrs << " " << c.scale;
		EXPECT_EQ(a->getAttrDouble("compact-height"), 10.0) << c.attrs << " " << c.scale;
	}
}

class CTextViewScroll : public ::testing::Test
{
protected:
	void SetUp() override
	{
		// View "a" scrolls and has a scroller with a bar. View "fixed" has the same size but no
		// scrolling and serves for comparison.
		window = std::make_unique<CTextWindow>(
			"<ui:textview name='a' placement='top' width='200' height='40' font-name='shared::font.test' is-read-only='true'"
			" is-scrollable='true'><ui:view name='scroller-v'><ui:view name='bar'/></ui:view></ui:textview>"
			"<ui:textview name='fixed' placement='top' width='200' height='40' font-name='shared::font.test'/>"
			"<test:textview-counter name='counter'/>",
			200, 100);
		ASSERT_EQ(window->error, "");
		a = window->view("a");
		setParagraphs(a, 10);
	}
	void setParagraphs(zem::CTextView* view, int count)
	{
		// The paragraphs are put into the wrapper behind the view's back. The compact size has to
		// be updated afterwards, because this is where the view works out its scroll ratio and
		// brings the offset back into range. Each number is one line, so the text is count × 10
		// pixels high.
		view->wrapper->clearParagraphs();
		for (int i = 0; i < count; ++i)
			view->wrapper->addParagraph(CString::fromInt(i));
		EXPECT_EQ(zem_test::takeText(view->updateCompactSize()), "");
	}
	double offset() const { return a->getAttrDouble("offset-y"); }
	std::string scrollTo(int paragraph, double mode)
	{
		// The target paragraph is state of the view and not an argument, so it has to be set
		// before the call. The mode decides how the top paragraph is treated.
		a->scrollParagraph = paragraph;
		return zem_test::takeText(a->scrollToParagraph(mode));
	}

	std::unique_ptr<CTextWindow> window;
	zem::CTextView* a = nullptr;
};

TEST_F(CTextViewScroll, TenParagraphsInFortyPixels)
{
	// The ratio is the visible part of the text, 40 of 100 pixels. The step of 0.25 equals one
	// 10-pixel line in the 40-pixel view.
	EXPECT_DOUBLE_EQ(a->getAttrDouble("ratio-y"), 0.4);
	EXPECT_DOUBLE_EQ(zem_test::findIn(window->root, "main.a.scroller-v.bar")->getAttrDouble("scroll-step-size"), 0.25);
	// Centring puts the middle of the paragraph in the middle of the view: paragraph 5 has its
	// middle at 55, less half the view, 20, gives 35 of 100 pixels. The largest offset is 1 - 0.4
	// = 0.6, so paragraph 9 with (95 - 20) / 100 = 0.75 is held there. Paragraph 0 would give
	// -0.15, which becomes 0.
	EXPECT_EQ(scrollTo(5, 1.0), "");
	EXPECT_NEAR(offset(), 0.35, 1e-12) << "paragraph 5 centred";
	EXPECT_EQ(scrollTo(9, 1.0), "");
	EXPECT_NEAR(offset(), 0.6, 1e-12) << "clamped to the end";
	EXPECT_EQ(scrollTo(0, 1.0), "");
	EXPECT_NEAR(offset(), 0.6, 1e-12) << "the top paragraph in mode 1: untouched";
	EXPECT_EQ(scrollTo(0, 0.0), "");
	EXPECT_NEAR(offset(), 0.0, 1e-12) << "mode 0 centres it, the negative offset becoming 0";
	EXPECT_EQ(scrollTo(12, 1.0), "");
	EXPECT_NEAR(offset(), 0.6, 1e-12) << "past the last paragraph: the end";

	// Shrunk to 50 pixels, the view scrolled to the end comes back to 1 - 0.8.
	setParagraphs(a, 5);
	EXPECT_NEAR(offset(), 0.2, 1e-12);
	EXPECT_DOUBLE_EQ(a->getAttrDouble("ratio-y"), 0.8);
}

TEST_F(CTextViewScroll, NothingScrollsWithoutAFont)
{
	a->wrapper->clearParagraphs();
	a->wrapper->addParagraph(CString(""));
	a->scrollParagraph = 0;
	ASSERT_EQ(zem_test::takeText(a->setAttrDouble(CString("offset-y"), 0.0, true)), "");
	EXPECT_EQ(zem_test::takeText(a->scrollToParagraph(0.0)), "");
	EXPECT_EQ(offset(), 0.0) << "a text of height 0 is not divided by";
}

TEST(CTextView, ANearlyFullViewDoesNotScroll)
{
	// Ten lines and an inner border of 1: 101 pixels of content.
	for (const double height : {100.0, 98.0})
	{
		// At height 100 the view shows 100 of 101 pixels, about 0.990, and the ratio is rounded up
		// to 1, so nothing scrolls. At 98 it is about 0.970 and stays as it is. The limit of what
		// counts as full lies between the two.
		CTextWindow window("<ui:textview name='a' placement='top' width='200' height='" + std::to_string(height) +
				"' inner-border='T1' font-name='shared::font.test' is-read-only='true' is-scrollable='true'/>",
			200, 200);
		ASSERT_EQ(window.error, "");
		zem::CTextView* a = window.view("a");
		a->wrapper->clearParagraphs();
		for (int i = 0; i < 10; ++i)
			a->wrapper->addParagraph(CString::fromInt(i));
		ASSERT_EQ(zem_test::takeText(a->updateCompactSize()), "");
		EXPECT_DOUBLE_EQ(a->getAttrDouble("ratio-y"), height == 100.0 ? 1.0 : 98.0 / 101.0) << height;
	}
}

TEST_F(CTextViewScroll, AViewThatDoesNotScrollKeepsNoScrollState)
{
	zem::CTextView* fixed = window->view("fixed");
	auto* counter = dynamic_cast<CHeardCounter*>(window->root->findObject(CString("main.counter")));
	// Connected before the paragraphs are added, so an "update-scroller" raised by that change
	// would be counted.
	counter->listenObject(fixed->getFullName(), CString("update-scroller"), CString("heard"));
	setParagraphs(fixed, 10);
	EXPECT_EQ(counter->heard, 0);
	// Ten paragraphs are 100 pixels in a view of 40, so there would be something to scroll. The
	// attributes read as empty texts, which shows that they were not written, not even with 0 or
	// 1.
	EXPECT_EQ(narrow(fixed->getAttrString("ratio-y")), "");
	EXPECT_EQ(narrow(fixed->getAttrString("offset-y")), "");
}

// ---- View-area update ----

TEST(CTextView, MaxTextHeightLetsTheViewFollowItsText)
{
	CTextWindow window("<ui:textview name='a' placement='top' width='200' height='20' font-name='shared::font.test'"
					   " is-text-wrapped='true' max-text-height='40'/>",
		200, 200);
	ASSERT_EQ(window.error, "");
	zem::CTextView* a = window.view("a");
	struct CHeight
	{
		double spacing;
		double textHeight;
		double viewHeight;
	};
	// Three paragraphs of 10 with two gaps.
	for (const CHeight& c : {CHeight{7.5, 45.0, 45.3}, CHeight{9.0, 48.0, 40.0}, CHeight{2.0, 34.0, 34.3}})
	{
		ASSERT_EQ(zem_test::takeText(a->setAttrDouble(CString("paragraph-spacing"), c.spacing, true)), "");
		a->wrapper->clearParagraphs();
		for (int i = 0; i < 3; ++i)
			a->wrapper->addParagraph(CString("x"));
		double width = 0.0;
		double height = 0.0;
		a->wrapper->getTextSize(width, height);
		// The text height is checked first, so that a wrong view height below cannot come from the
		// spacing.
		ASSERT_DOUBLE_EQ(height, c.textHeight);
		window.settle();
		// The update is run once more by hand with the rectangles of the last layout. With the
		// area unchanged, a new height can come only from the text.
		EXPECT_EQ(zem_test::takeText(a->handleViewAreaUpdate(a->lastTotalRect, a->lastClipRect)), "");
		EXPECT_NEAR(a->getAttrDouble("height"), c.viewHeight, 1e-9) << c.textHeight;
	}
}

// ---- Drawing ----

TEST(CTextView, LayerColourSuffix)
{
	// A new layer gets no suffix; one with a slot gets the slot number in brackets.
	zem::CImageLayer layer;
	EXPECT_EQ(narrow(zem::CTextView::makeLayerColorSuffix(layer)), "");
	layer.colorSlot = 3;
	EXPECT_EQ(narrow(zem::CTextView::makeLayerColorSuffix(layer)), "[3]");
}

TEST(CTextView, DrawsTheSameOnOneAndFourThreads)
{
	zem::CLinearBitmap pictures[2];
	// Workers come on top of the calling thread: 0 draws on one thread, 3 on four.
	const int workers[2] = {0, 3};
	for (int run = 0; run < 2; ++run)
	{
		// A new window for each run, so that neither picture can reuse sectors that the other one
		// painted.
		zem_test::CLogCapture log;
		CTextWindow window(kSheet, kSheetWidth, kSheetHeight, 1.0, workers[run]);
		ASSERT_EQ(window.error, "");
		// The ASSERTs inside setUpSheet leave just that function. This wrapper passes their
		// failure on and ends the test before it paints a sheet that is half set up.
		ASSERT_NO_FATAL_FAILURE(setUpSheet(window));
		EXPECT_EQ(window.paint(pictures[run]), 4);
	}
	const zem::CLinearBitmap& sheet = pictures[0];
	EXPECT_TRUE(zem_test::writePngRgba(ZEM_TEST_OUTPUT_DIR "/textview.png", sheet));
	ASSERT_EQ(pictures[1].width, sheet.width);
	int differing = 0;
	for (int y = 0; y < sheet.height; ++y)
		for (int x = 0; x < sheet.width; ++x)
			differing += sheet.pixelWord(x, y) != pictures[1].pixelWord(x, y) ? 1 : 0;
	// With no differing pixel the first picture stands for both, so the checks below read only
	// that one.
	EXPECT_EQ(differing, 0);

	// "dim": the unavailable paragraph at half opacity; the gap between glyphs stays black.
	EXPECT_EQ(sheetRgb(sheet, 14, 15), "f,f,f");
	// The second line covers y = 20 to 29. Its "[N/A]" is a mark and not text, and the paragraph
	// is drawn at the disabled opacity of 0.5: half of 255 is about 128. The raw channel is read,
	// as the steps of rgb() would be too coarse for the tolerance.
	EXPECT_NEAR(sheet.pixelAt(kSheetX + 14, kSheetY + 25)[1], 128, 12);
	EXPECT_EQ(sheetRgb(sheet, 19, 15), "0,0,0");
	// "scrolled": the first line starts 3 pixels above the clip and is still drawn.
	EXPECT_EQ(sheetRgb(sheet, 84, 10), "f,f,f");
	// "list": paragraph 1 hovered and selected: the select colour, its text in the select-text
	// colour, no hover fill; paragraph 0 plain.
	EXPECT_EQ(sheetRgb(sheet, 159, 25), "0,f,0");
	// Probes at 4 past a pen position hit the 8-pixel glyph, as here, and those at 9 past it hit
	// the gap, where the background shows. Together the two tell the text colour from the fill.
	EXPECT_EQ(sheetRgb(sheet, 154, 25), "f,0,0");
	EXPECT_EQ(sheetRgb(sheet, 154, 15), "f,f,f");
	EXPECT_EQ(sheetRgb(sheet, 159, 15), "0,0,0");
	EXPECT_EQ(sheetRgb(sheet, 159, 35), "0,0,0");
	// "nohover": a select colour without a hover colour draws no selected background.
	EXPECT_EQ(sheetRgb(sheet, 19, 65), "0,0,0");
	// The text of the selected paragraph stays white too: without a select-text colour it keeps
	// the normal one.
	EXPECT_EQ(sheetRgb(sheet, 14, 65), "f,f,f");
	// "removable": the 12-pixel glyph at 80 + 120 - 12 - 4 = 184 in the hovered band; text
	// from 184 - 16 = 168 on is hidden, the hover fill shows there.
	EXPECT_EQ(sheetRgb(sheet, 186, 65), "f,f,f");
	// Twelve letters would reach from 80 to 200. x = 174 lies inside the tenth, which would cover
	// 170 to 177, so the hover colour there shows that the letter was cut off and is no mere gap.
	// The ninth, at 160 to 167, is still drawn, and 169 is the gap after it.
	EXPECT_EQ(sheetRgb(sheet, 174, 65), "0,0,f");
	EXPECT_EQ(sheetRgb(sheet, 164, 65), "f,f,f");
	EXPECT_EQ(sheetRgb(sheet, 169, 65), "0,0,f");
}

TEST(CTextView, OverlayRegionsShowOnceACaretAppeared)
{
	zem_test::CLogCapture log;
	CTextWindow window(kSheet, kSheetWidth, kSheetHeight);
	ASSERT_EQ(window.error, "");
	ASSERT_NO_FATAL_FAILURE(setUpSheet(window));
	zem::CTextView* edit = window.view("edit");
	zem::CLinearBitmap before;
	window.paint(before);
	// A view that has shown no caret yet has no overlay regions.
	EXPECT_FALSE(edit->isOverlayRegionsSet);
	// After "abcd": the caret's two pixels at x = 50.
	EXPECT_EQ(sheetRgb(before, 50, 105), "0,0,0");

	edit->wrapper->showCaret(false, false);
	// Offset 4 is the end of "abcd": the view starts at 10 and four letters take 40, hence x = 50.
	// The caret is set on the wrapper without focus or a key, so the view learns of it through
	// updateDrawRegions below.
	edit->wrapper->setCursorToOffset(0, 4, edit->wrapper->caret, true, true, false);
	edit->updateDrawRegions();
	EXPECT_TRUE(edit->isOverlayRegionsSet);
	zem::CLinearBitmap after;
	// On the black background the XOR leaves the mask itself, 255, 255, 64, which rgb() turns into
	// "f,f,4". The neighbouring checks show that the caret is two pixels wide and leaves the
	// glyphs alone.
	window.paint(after);
	// The caret region goes through the views' overlay drawing (an XOR with 255, 255, 64).
	EXPECT_EQ(sheetRgb(after, 50, 105), "f,f,4");
	EXPECT_EQ(sheetRgb(after, 52, 105), "0,0,0");
	EXPECT_EQ(sheetRgb(after, 14, 105), "f,f,f");

	// Hidden again, the regions stay on: an empty caret region draws nothing.
	edit->wrapper->caretVisible = false;
	edit->updateDrawRegions();
	EXPECT_TRUE(edit->isOverlayRegionsSet);
	window.paint(after);
	EXPECT_EQ(sheetRgb(after, 50, 105), "0,0,0");
}

// ---- Text sources ----

// A dynamic list of the test's texts: list 0, the root's child (views name the root, -1, as parent), items flagged unavailable as asked,
// and the current item.
class CTestDynList : public zem::CDynListObject
{
public:
	// Other lists stay empty. The unavailable flag is written for every item, as 1 or as 0, so
	// that a flag from an earlier update does not survive. The list of flags may be shorter than
	// the texts; items beyond its end count as available.
	void getItems(std::int32_t listId, zem::CStringList& items) override
	{
		if (listId != 0)
			return;
		for (std::size_t i = 0; i < texts.size(); ++i)
		{
			items.add(texts[i].c_str());
			itemState(listId, static_cast<std::int32_t>(i)).isUnavailable = i < unavailable.size() && unavailable[i] ? 1 : 0;
		}
	}
	// The index into texts, or -1 for no current item; the same answer goes to every list.
	std::int32_t getSelectedItem(std::int32_t /*listId*/) override { return selected; }

	// Changing these fields alone has no effect on a view; notifyUpdated() has to follow.
	std::vector<std::string> texts;
	std::vector<bool> unavailable;
	std::int32_t selected = -1;
};

void registerTestDynList()
{
	// Has to run before a window whose XML names the tag. The list binds no events of its own,
	// hence the null.
	zem_test::registerTag("test:textview-dynlist", &zem_test::createObject<CTestDynList>, nullptr);
}

std::vector<std::string> paragraphTexts(zem::CTextView& view)
{
	std::vector<std::string> texts;
	for (int i = 0; i < view.wrapper->getParagraphCount(); ++i)
	{
		const zem::CTextParagraph& paragraph = view.wrapper->getParagraph(i);
		// The "~" puts the unavailable state into the text, so that one comparison covers the
		// content, the order and the state of all paragraphs.
		texts.push_back((paragraph.unavailable ? "~" : "") + narrow(paragraph.text));
	}
	return texts;
}

zem::CStringList stringList(const std::vector<std::string>& texts)
{
	zem::CStringList list;
	for (const std::string& text : texts)
		list.add(text.c_str());
	return list;
}

// A value list "main.values" of the texts and the views given.
std::string valueListBody(const std::vector<std::string>& texts, const std::string& views)
{
	// The list stands ahead of the views, so "main.values" exists when they are loaded. The texts
	// go unescaped into single-quoted attributes and must hold neither quotes nor markup.
	std::string body = "<ui:value-list-manual name='values'>";
	for (const std::string& text : texts)
		body += "<ui:textview-p content='" + text + "'/>";
	return body + "</ui:value-list-manual>" + views;
}

CHeardCounter* listenTo(CTextWindow& window, zem::CObject* sender, const char* event)
{
	zem::CObject* counter = nullptr;
	// The counter is created in the loaded window and takes the event's name as its own, so use a
	// different event for each call on a window. It hears just what comes after this call. The
	// result is null when the counter could not be created.
	zem::CErrorChain::logAndRelease(
		zem_test::findIn(window.root, "main")->createChild(counter, CString("test:textview-counter"), CString(event), false));
	if (counter != nullptr)
		counter->listenObject(sender->getFullName(), CString(event), CString("heard"));
	return static_cast<CHeardCounter*>(counter);
}

TEST(CTextView, TitleWinsOverTheTextSource)
{
	CTextWindow window(valueListBody({"one", "two"}, "<ui:textview name='t' title='fixed' text-source='main.values'/>"), 100, 50);
	ASSERT_EQ(window.error, "");
	auto* values = zem_test::findIn<zem::CValueList>(window.root, "main.values");
	// A change of the source is what could push the title out; the view must keep its one
	// paragraph.
	ASSERT_EQ(zem_test::takeText(values->setValues(stringList({"three"}))), "");
	EXPECT_EQ(paragraphTexts(*window.view("t")), std::vector<std::string>{"fixed"});
}

TEST(CTextView, ValueListSourceShowsOneValueOrAll)
{
	// No index given means value 0, -1 means all values, and an index past the end leaves one
	// empty paragraph. The separator cuts "a;1" to "a" and "b;c;x" to "b;c", while "d" has none
	// and stays whole.
	const struct
	{
		const char* single;
		std::vector<std::string> shown;
	} cases[] = {
		{"", {"a"}},
		{" text-source-single-value='1'", {"b;c"}},
		{" text-source-single-value='-1'", {"a", "b;c", "d"}},
		{" text-source-single-value='7'", {""}},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.single);
		// "b;c;x": the text before the separator's last occurrence.
		CTextWindow window(valueListBody({"a;1", "b;c;x", "d"},
							   std::string("<ui:textview name='t' separator-char=';' text-source='main.values'") + c.single + "/>"),
			100, 50);
		ASSERT_EQ(window.error, "");
		EXPECT_EQ(paragraphTexts(*window.view("t")), c.shown);
		// A source that has values leaves the view enabled, even when the chosen index does not
		// exist.
		EXPECT_EQ(window.view("t")->getAttrInt("is-disabled"), 0);
	}
}

TEST(CTextView, DynamicListWinsAndFollowsItsUpdates)
{
	registerTestDynList();
	// One view has a title for the empty list and one has none. Both name the root, -1, as parent,
	// which leads them to list 0, the list that the test fills.
	CTextWindow window(valueListBody({"v"}, "<test:textview-dynlist name='dyn'/>"
											 "<ui:textview name='t' text-source='main.dyn' dynamic-list-parent-id='-1' no-items-title='None' active-paragraph-prefix='> '/>"
											 "<ui:textview name='blank' text-source='main.dyn' dynamic-list-parent-id='-1'/>"),
		100, 50);
	ASSERT_EQ(window.error, "");
	auto* dyn = zem_test::findIn<CTestDynList>(window.root, "main.dyn");
	zem::CTextView& view = *window.view("t");
	// Empty at first: the no-items title, disabled; an empty title gives one empty paragraph.
	EXPECT_EQ(paragraphTexts(view), std::vector<std::string>{"None"});
	EXPECT_EQ(view.getAttrInt("is-disabled"), 1);
	EXPECT_EQ(paragraphTexts(*window.view("blank")), std::vector<std::string>{""});
	// Connected after the load, so the counts below are one for each notifyUpdated().
	CHeardCounter* updated = listenTo(window, &view, "text-source-updated");
	ASSERT_NE(updated, nullptr);

	// Every item unavailable: all paragraphs unavailable but the separator entry.
	dyn->texts = {"x", zem::kListSeparatorItem, "y"};
	dyn->unavailable = {true, true, true};
	ASSERT_EQ(zem_test::takeText(dyn->notifyUpdated()), "");
	EXPECT_EQ(paragraphTexts(view), (std::vector<std::string>{"~x", zem::kListSeparatorItem, "~y"}));
	// The list has items again, and that alone enables the view; that no item can be chosen does
	// not matter here.
	EXPECT_EQ(view.getAttrInt("is-disabled"), 0);
	EXPECT_EQ(updated->heard, 1);

	// Available again, one current: replaced, the current one marked.
	dyn->unavailable = {};
	// The index counts the separator entry too, so 2 is "y". The prefix for the active paragraph
	// is not part of the paragraph's text, which is why the comparison below sees a plain "y".
	dyn->selected = 2;
	ASSERT_EQ(zem_test::takeText(dyn->notifyUpdated()), "");
	EXPECT_EQ(paragraphTexts(view), (std::vector<std::string>{"x", zem::kListSeparatorItem, "y"}));
	EXPECT_EQ(view.wrapper->getActiveParagraph(), 2);

	// Unchanged: no paragraph is parsed again, yet the event comes.
	view.wrapper->updateLayout();
	// Paragraphs are parsed during the layout. It runs once before the count is taken, to finish
	// earlier work, and once after the update, to give a needless second parse the chance to show
	// up. The event count of 3 stands for the three updates so far.
	const std::int64_t parses = view.wrapper->parseCount;
	ASSERT_EQ(zem_test::takeText(dyn->notifyUpdated()), "");
	view.wrapper->updateLayout();
	EXPECT_EQ(view.wrapper->parseCount, parses);
	EXPECT_EQ(updated->heard, 3);

	// Empty again, then one item back.
	dyn->texts = {};
	// The way back has to work as well: the title and the disabled state return with the empty
	// list, and both go away with the first new item.
	ASSERT_EQ(zem_test::takeText(dyn->notifyUpdated()), "");
	EXPECT_EQ(paragraphTexts(view), std::vector<std::string>{"None"});
	EXPECT_EQ(view.getAttrInt("is-disabled"), 1);
	dyn->texts = {"back"};
	ASSERT_EQ(zem_test::takeText(dyn->notifyUpdated()), "");
	EXPECT_EQ(paragraphTexts(view), std::vector<std::string>{"back"});
	EXPECT_EQ(view.getAttrInt("is-disabled"), 0);
}

TEST(CTextView, ClampSelectedParagraphAfterTheLastItemWentAway)
{
	CTextWindow window(valueListBody({"a", "b", "c"},
						   "<ui:textview name='t' text-source='main.values' text-source-single-value='-1'"
						   " is-paragraph-selectable='true' selected-paragraph='2'/>"),
		100, 50);
	ASSERT_EQ(window.error, "");
	zem::CTextView& view = *window.view("t");
	ASSERT_EQ(view.wrapper->selectedParagraph, 2);
	CHeardCounter* changed = listenTo(window, &view, "selected-paragraph-changed");
	ASSERT_EQ(zem_test::takeText(zem_test::findIn<zem::CValueList>(window.root, "main.values")->setValues(stringList({"a", "b"}))), "");
	// The selection was on index 2, and with two paragraphs left it moves to the last valid one,
	// 1. That is one change and so one event. The second call finds a valid selection and raises
	// nothing.
	ASSERT_EQ(zem_test::takeText(view.clampSelectedParagraph(true)), "");
	EXPECT_EQ(view.wrapper->selectedParagraph, 1);
	EXPECT_EQ(changed->heard, 1);
	// Valid already: nothing.
	ASSERT_EQ(zem_test::takeText(view.clampSelectedParagraph(true)), "");
	EXPECT_EQ(changed->heard, 1);
}

TEST(CTextView, EditParagraphAsksTheRenameTargetFirst)
{
	registerHeardCounter();
	// The first target hears the question but gives no permission, and the second does not exist.
	// Both count as a refusal and neither is an error, so no edit box is requested.
	CTextWindow window("<test:textview-counter name='refuses'/>"
					   "<ui:textview name='asks' title='a' editbox-can-rename-event='heard' editbox-can-rename-target='main.refuses'/>"
					   "<ui:textview name='missing' title='a' editbox-can-rename-event='heard' editbox-can-rename-target='main.none'/>",
		100, 50);
	ASSERT_EQ(window.error, "");
	for (const char* name : {"asks", "missing"})
	{
		SCOPED_TRACE(name);
		zem::CTextView& view = *window.view(name);
		EXPECT_EQ(zem_test::takeText(view.editParagraph(0, true)), "");
		EXPECT_FALSE(view.isEditBoxPending);
	}
	// The question was put once, by "asks"; "missing" had nobody to put it to.
	EXPECT_EQ(zem_test::findIn<CHeardCounter>(window.root, "main.refuses")->heard, 1);
	// Without the question the request waits for the next area update.
	zem::CTextView& view = *window.view("asks");
	// The second argument says whether to ask. The index is kept as it was passed, -1 included,
	// until the area update handles the request.
	EXPECT_EQ(zem_test::takeText(view.editParagraph(-1, false)), "");
	EXPECT_TRUE(view.isEditBoxPending);
	EXPECT_EQ(view.pendingEditParagraph, -1);
}

TEST(CTextView, TabGroupListsItsViewsInInitOrder)
{
	// Each view names the template from which the group's value list is made. The list is created
	// below the root view, which is why "main" has to be one here.
	CTextWindow window("<template name='tab-list'><ui:value-list-manual/></template>"
					   "<ui:textview name='one' title='1' tab-group='a.b#c' value-list-manual-tag='tab-list'/>"
					   "<ui:textview name='two' title='2' tab-group='a.b#c' value-list-manual-tag='tab-list'/>",
		100, 50, 1.0, 0, "is-root-view='true'");
	ASSERT_EQ(window.error, "");
	// The group name becomes part of an object name, so the characters "." and "#" are each
	// replaced by "--": "a.b#c" turns into "a--b--c". A dot left in would be read as a path
	// separator.
	auto* list = zem_test::findIn<zem::CValueList>(window.root, "main.tab-group-value-list-a--b--c");
	ASSERT_NE(list, nullptr);
	const std::vector<std::string> both = {narrow(window.view("one")->getFullName()), narrow(window.view("two")->getFullName())};
	std::vector<std::string> names;
	for (const CString* name : list->getValues())
		names.push_back(narrow(*name));
	EXPECT_EQ(names, both);
	// A view that goes away must take its entry along, or Tab would step to a name without a view.
	// The names in both were copied before and stay valid.
	window.view("one")->release();
	names.clear();
	for (const CString* name : list->getValues())
		names.push_back(narrow(*name));
	EXPECT_EQ(names, std::vector<std::string>{both[1]});
}

// ---- Focus, keys and the clipboard ----


// Notes the edit events of the views it listens to, in order.
class CEditLog : public zem::CObject
{
public:
	// One text for each event, with the parameters that matter added, so that a single comparison
	// checks the order, the number and the content.
	std::vector<std::string> events;
};

void registerFocusTags()
{
	zem_test::registerViewTreeTags();
	zem_test::registerWindowlessRenderer("test:focus-renderer");
	// An event can be followed only if it is bound here. The names are the same as in
	// CTextViewFocus::follow(), which connects each event to the binding of its own name.
	zem_test::registerTag("test:edit-log", &zem_test::createObject<CEditLog>, [](zem::CClassDescriptor& d) {
		d.bindEvent("text-changed", [](zem::CObject* o) -> zem::CErrorChain* {
			static_cast<CEditLog*>(o)->events.push_back("text-changed");
			return nullptr;
		});
		// The sender has to supply both parameters. They go into the noted text, so a test can
		// tell a commit from a cancelled edit.
		d.bindEventParams("editbox-text-changed", [](zem::CObject* o, zem::CAttrMap& p) -> zem::CErrorChain* {
			static_cast<CEditLog*>(o)->events.push_back("editbox-text-changed " + narrow(p.findValueCStr("text")->getString()) +
				" cancelled=" + std::to_string(p.findValueCStr("is-cancelled")->getInt()));
			return nullptr;
		});
		d.bindEventParams("paragraph-text-changed", [](zem::CObject* o, zem::CAttrMap& p) -> zem::CErrorChain* {
			static_cast<CEditLog*>(o)->events.push_back("paragraph-text-changed " + std::to_string(p.findValueCStr("paragraph-index")->getInt()));
			return nullptr;
		});
		d.bindEvent("editbox-shown", [](zem::CObject* o) -> zem::CErrorChain* {
			static_cast<CEditLog*>(o)->events.push_back("editbox-shown");
			return nullptr;
		});
		d.bindEvent("selected-paragraph-changed", [](zem::CObject* o) -> zem::CErrorChain* {
			static_cast<CEditLog*>(o)->events.push_back("selected-paragraph-changed");
			return nullptr;
		});
		d.bindEvent("paragraph-dbl-clicked", [](zem::CObject* o) -> zem::CErrorChain* {
			static_cast<CEditLog*>(o)->events.push_back("paragraph-dbl-clicked");
			return nullptr;
		});
	});
}

// Text fields in a root view with its renderer; the clipboard is put back afterwards.
class CTextViewFocus : public ::testing::Test
{
protected:
	void open(const std::string& body, const std::string& uiBody = "")
	{
		registerFocusTags();
		// Copy and paste in these tests use the real clipboard. Its text is saved before the
		// window exists and put back in TearDown.
		zem::getClipboardText(savedClipboard);
		window = std::make_unique<CTextWindow>(
			"<test:focus-renderer name='window-renderer'/><test:edit-log name='log'/>" + body, 200, 100, 1.0, 0,
			"is-root-view='true' window='main.window-renderer'", uiBody);
		ASSERT_EQ(window->error, "");
		shared = zem_test::sharedDataOf(window->root);
		ASSERT_NE(shared, nullptr);
		// A fixed time makes the times derived from it predictable, such as the 10.2 expected for
		// a focus with the virtual keyboard.
		shared->frameTime = 10.0;
		log = zem_test::findIn<CEditLog>(window->root, "main.log");
		renderer = zem_test::findIn<zem::CWindowRenderer>(window->root, "main.window-renderer");
		// Every text view gets a place of its own, so that its text is laid out.
		double y = 0.0;
		zem::CObject* main = zem_test::findIn(window->root, "main");
		// This covers direct children of "main" only; a text view inside another view keeps the
		// place its XML gives it. Each one gets a strip of 60 × 10, one line high, below the one
		// before.
		for (int i = 0; i < main->getChildCount(); ++i)
			if (auto* text = dynamic_cast<zem::CTextView*>(main->getChild(i)))
			{
				zem_test::placeView(text, 0, y, 60, 10);
				y += 10.0;
			}
		window->settle();
	}
	void TearDown() override
	{
		// The window goes first, while the clipboard still holds the text of the test, and nothing
		// in the tree can then change the restored text.
		window.reset();
		zem::setClipboardText(savedClipboard);
	}
	zem::CTextView& view(const char* name) { return *window->view(name); }
	void follow(const char* name)
	{
		// Each event arrives at the log under its own name, so the view's full name and the event
		// are all that is needed.
		for (const char* event : {"text-changed", "editbox-text-changed", "paragraph-text-changed", "editbox-shown",
				 "selected-paragraph-changed", "paragraph-dbl-clicked"})
			log->listenObject(view(name).getFullName(), CString(event), CString(event));
	}
	std::string focus(const char* name, bool isTab)
	{
		// isTab tells the view that the focus came by the Tab key, which decides whether the text
		// gets selected.
		return zem_test::takeText(shared->setKeyFocus(&view(name), isTab));
	}
	std::string key(const char* name, std::int32_t code, bool shift = false)
	{
		// The key goes straight to the named view and not through the focus, so a test has to
		// focus the view first when this matters.
		zem::CAttrMap params;
		params.findOrInsertCStr("keycode")->value.setInt(code);
		params.findOrInsertCStr("is-shift")->value.setInt(shift ? 1 : 0);
		return zem_test::takeText(view(name).runEvent(CString("key-press"), params));
	}
	std::string focused() const
	{
		// An empty text stands for no focused view; otherwise the short name is enough to tell the
		// fields of a test apart.
		const zem::CView* focusView = shared->getKeyFocusView();
		return focusView != nullptr ? narrow(focusView->getShortName()) : "";
	}

	std::unique_ptr<CTextWindow> window;
	zem::CWindowSharedData* shared = nullptr;
	zem::CWindowRenderer* renderer = nullptr;
	CEditLog* log = nullptr;
	CString savedClipboard;
};

const char* const kFields = "<ui:textview font-name='shared::font.test' name='field' title='abc' is-focusable='true'/>"
							"<ui:textview font-name='shared::font.test' name='readonly' title='abc' is-focusable='true' is-read-only='true'/>"
							"<ui:textview font-name='shared::font.test' name='enter' title='abc' is-focusable='true' is-accept-enter='true'/>"
							"<ui:textview font-name='shared::font.test' name='secret' title='abc' is-focusable='true' is-password='true'/>";

TEST_F(CTextViewFocus, FocusByTabSelectsAllButNotInAReadOnlyView)
{
	open(kFields);
	// The same field is focused twice, without Tab and then with it, so the difference comes from
	// the flag alone. The read-only view in between takes the focus away and shows that Tab
	// selects nothing there.
	ASSERT_EQ(focus("field", false), "");
	EXPECT_TRUE(view("field").wrapper->isSelectionEmpty());
	EXPECT_TRUE(view("field").isFocused);
	ASSERT_EQ(focus("readonly", true), "");
	EXPECT_TRUE(view("readonly").wrapper->isSelectionEmpty());
	ASSERT_EQ(focus("field", true), "");
	EXPECT_FALSE(view("field").wrapper->isSelectionEmpty());
}

TEST_F(CTextViewFocus, EscapeCancelsAndATypedTextCommits)
{
	open(kFields);
	follow("field");
	ASSERT_EQ(focus("field", false), "");
	// A focus without Tab leaves the caret at the start, so a typed "x" gives "xabc". With the
	// text selected, as after Tab, it would replace everything.
	ASSERT_EQ(key("field", 'x'), "");
	ASSERT_EQ(key("field", zem::kKeyEscape), "");
	// Escape gave the focus up at once.
	EXPECT_EQ(renderer->keyFocusTime, 0.0);
	EXPECT_EQ(focused(), "");
	ASSERT_EQ(zem_test::takeText(view("field").runEvent(CString("blur"))), "");
	EXPECT_EQ(narrow(view("field").wrapper->getParagraph(0).text), "abc");
	// Typing alone raises no "text-changed"; the event comes with the commit. The cancelled edit
	// therefore leaves a single entry, which carries the old text.
	EXPECT_EQ(log->events, std::vector<std::string>{"editbox-text-changed abc cancelled=1"});

	log->events.clear();
	ASSERT_EQ(focus("field", false), "");
	ASSERT_EQ(key("field", 'x'), "");
	ASSERT_EQ(zem_test::takeText(view("field").runEvent(CString("blur"))), "");
	EXPECT_FALSE(view("field").isFocused);
	// On a commit the plain change is reported before the result of the edit.
	EXPECT_EQ(log->events, (std::vector<std::string>{"text-changed", "editbox-text-changed xabc cancelled=0"}));
}

TEST_F(CTextViewFocus, EnterWithAcceptEnterGivesTheFocusToNoView)
{
	open(kFields);
	ASSERT_EQ(focus("enter", false), "");
	ASSERT_EQ(focused(), "enter");
	// The view takes the key as the end of the edit, and no other view gets the focus in its
	// place.
	ASSERT_EQ(key("enter", zem::kKeyReturn), "");
	EXPECT_EQ(focused(), "");
	// The wrapper took no part: the text is unchanged.
	EXPECT_EQ(narrow(view("enter").wrapper->getParagraph(0).text), "abc");
}

TEST_F(CTextViewFocus, TabStepsThroughTheGroupSkippingUnusableFields)
{
	// The groups cover one case each: "g" has three usable fields, "h" has three unusable ones
	// between "a" and "b", "k" has one usable field, and "alone" belongs to no group.
	const std::string attrs = " is-focusable='true' value-list-manual-tag='tab-list'";
	open("<template name='tab-list'><ui:value-list-manual/></template>"
		 "<ui:textview font-name='shared::font.test' name='one' title='1' tab-group='g'" + attrs + "/>"
		 "<ui:textview font-name='shared::font.test' name='two' title='2' tab-group='g'" + attrs + "/>"
		 "<ui:textview font-name='shared::font.test' name='three' title='3' tab-group='g'" + attrs + "/>"
		 "<ui:textview font-name='shared::font.test' name='a' title='a' tab-group='h'" + attrs + "/>"
		 "<ui:textview font-name='shared::font.test' name='hidden' title='h' tab-group='h'" + attrs + "/>"
		 "<ui:view name='off-parent' is-disabled='1'><ui:textview font-name='shared::font.test' name='inner' title='i' tab-group='h'" + attrs + "/></ui:view>"
		 "<ui:textview font-name='shared::font.test' name='off' title='o' tab-group='h' is-disabled='1'" + attrs + "/>"
		 "<ui:textview font-name='shared::font.test' name='b' title='b' tab-group='h'" + attrs + "/>"
		 "<ui:textview font-name='shared::font.test' name='solo' title='s' tab-group='k'" + attrs + "/>"
		 "<ui:textview font-name='shared::font.test' name='solo-off' title='t' tab-group='k' is-disabled='1'" + attrs + "/>"
		 "<ui:textview font-name='shared::font.test' name='alone' title='x'" + attrs + "/>");
	// Hidden after the load, and the layout that follows works out the effective visibility. The
	// check below makes sure of that state before Tab relies on it.
	ASSERT_EQ(zem_test::takeText(view("hidden").setAttrInt(CString("is-visible"), 0, true)), "");
	window->settle();
	ASSERT_FALSE(view("hidden").viewArea()->effectiveVisible());
	ASSERT_EQ(focus("one", false), "");
	// Shift+Tab on the first field wraps round to the last, and Tab on the last one wraps back to
	// the first.
	ASSERT_EQ(key("one", zem::kKeyTab, true), "");
	EXPECT_EQ(focused(), "three");
	// A focus reached by Tab selects the whole text.
	EXPECT_FALSE(view("three").wrapper->isSelectionEmpty());
	ASSERT_EQ(key("three", zem::kKeyTab), "");
	EXPECT_EQ(focused(), "one");

	// Forwards the search passes over a hidden field, one in a disabled parent and a disabled one
	// before it reaches "b". Backwards it wraps from "a" straight to the end of the list, which is
	// "b" again.
	for (const bool backwards : {false, true})
	{
		ASSERT_EQ(focus("a", false), "");
		ASSERT_EQ(key("a", zem::kKeyTab, backwards), "");
		EXPECT_EQ(focused(), "b") << backwards;
	}
	ASSERT_EQ(focus("solo", false), "");
	// The one other member is disabled, so the search comes round to the field it started from and
	// the focus stays.
	ASSERT_EQ(key("solo", zem::kKeyTab), "");
	EXPECT_EQ(focused(), "solo");
	// Outside any group, Tab ends the edit and commits the typed text.
	ASSERT_EQ(focus("alone", false), "");
	ASSERT_EQ(key("alone", 'y'), "");
	ASSERT_EQ(key("alone", zem::kKeyTab), "");
	EXPECT_EQ(focused(), "");
	EXPECT_EQ(narrow(view("alone").wrapper->getParagraph(0).text), "yx");
}

TEST_F(CTextViewFocus, FocusLostRightAfterAFocusWithTheKeyboardIsIgnored)
{
	open("<ui:textview font-name='shared::font.test' name='keys' title='abc' is-focusable='true' is-virtual-keyboard-allowed='true'/>",
		"<ui:global-settings name='global-settings' show-virtual-keyboard='true'/>");
	ASSERT_EQ(focus("keys", false), "");
	EXPECT_TRUE(view("keys").isVirtualKeyboardPending);
	// The focus is protected for 0.2 after the frame time of 10.0. A loss reported at 10.1 falls
	// into that span, as happens when the opening keyboard takes the window focus, and is ignored.
	EXPECT_EQ(renderer->keyFocusTime, 10.2);
	shared->frameTime = 10.1;
	ASSERT_EQ(zem_test::takeText(renderer->runEvent(CString("focus-lost"))), "");
	EXPECT_EQ(focused(), "keys");
	// The protection covers a lost window focus only; Escape still ends the edit at once within
	// the same span.
	ASSERT_EQ(key("keys", zem::kKeyEscape), "");
	EXPECT_EQ(focused(), "");
}

TEST_F(CTextViewFocus, CopyTakesTheWholeTextAndPasteReplacesIt)
{
	open(kFields);
	follow("field");
	follow("readonly");
	zem::CTextView& field = view("field");
	// A partial selection: "b".
	field.wrapper->showCaret(false, false);
	// The selection is built in three steps: the caret goes between "a" and "b", the selection
	// collapses onto it, and a separate cursor at offset 2 becomes the end. That cursor is filled
	// in without moving the caret.
	field.wrapper->setCursorToOffset(0, 1, field.wrapper->caret, true, true, false);
	field.wrapper->collapseSelection(true);
	zem::CTextCursor end;
	field.wrapper->setCursorToOffset(0, 2, end, false, false, false);
	field.wrapper->setSelectionEnd(end);
	ASSERT_FALSE(field.wrapper->isSelectionEmpty());
	ASSERT_EQ(zem_test::takeText(field.runEvent(CString("copy"))), "");
	CString copied;
	zem::getClipboardText(copied);
	// The partial selection was meant to show this: copy ignores it, takes the whole text and then
	// clears the selection.
	EXPECT_EQ(narrow(copied), "abc");
	EXPECT_TRUE(field.wrapper->isSelectionEmpty());

	zem::setClipboardText(CString("xyz"));
	// Paste replaces the whole text as well, and reports this as one change.
	ASSERT_EQ(zem_test::takeText(field.runEvent(CString("paste"))), "");
	EXPECT_EQ(narrow(field.wrapper->getParagraph(0).text), "xyz");
	EXPECT_EQ(log->events, std::vector<std::string>{"text-changed"});

	// A read-only view takes nothing and reports nothing; password text is not copied.
	log->events.clear();
	ASSERT_EQ(zem_test::takeText(view("readonly").runEvent(CString("paste"))), "");
	EXPECT_EQ(narrow(view("readonly").wrapper->getParagraph(0).text), "abc");
	EXPECT_TRUE(log->events.empty());
	// The clipboard still holds the "xyz" set above, so an unchanged clipboard proves that the
	// password text was not copied.
	ASSERT_EQ(zem_test::takeText(view("secret").runEvent(CString("copy"))), "");
	zem::getClipboardText(copied);
	EXPECT_EQ(narrow(copied), "xyz");
}

// ---- Edit boxes ----

// The edit box as the editor's description builds one: a box placed over the view it edits,
// holding the "readout" that does the typing.
const char* const kEditBoxTemplate =
	"<template name='test-editbox'><ui:view placement='match' width='100%' height='100%'>"
	"<ui:textview name='readout' placement='full' width='100%' height='100%' font-name='shared::font.test' is-focusable='true'"
	" paragraph-index='{paragraph-index}' title='{title}' temp-editbox-owner='{temp-editbox-owner}'/></ui:view></template>";

std::string editList(const std::string& attributes, int count = 3)
{
	// The template comes ahead of the list that names it. Its placeholders in braces are filled
	// from the parameters that the list passes when it opens the box. The paragraphs are named
	// "p0", "p1" and so on, and the extra attributes are added last.
	std::string body = std::string(kEditBoxTemplate) +
		"<ui:textview name='list' font-name='shared::font.test' text-alignment='left' text-alignment-v='top' is-read-only='true'"
		" is-paragraph-selectable='true' is-paragraph-hoverable='true' editbox-popup-tag='test-editbox' editbox-empty-value='(none)' " +
		attributes + ">";
	for (int i = 0; i < count; ++i)
		body += "<ui:textview-p content='p" + std::to_string(i) + "'/>";
	return body + "</ui:textview>";
}

std::string textOf(const zem::CAttrMap& map, const char* name)
{
	zem::CAttrValue* value = map.findValueCStr(name);
	return value != nullptr ? narrow(value->getString()) : "<none>";
}

class CTextViewEditBox : public CTextViewFocus
{
protected:
	// Opens the box on a paragraph as the next layout pass does; returns its readout.
	zem::CTextView* openBox(std::int32_t index)
	{
		// The call itself only leaves a request, since the second argument skips the question. The
		// box is created by the layout passes that follow. The result is the text view inside the
		// box, or null when no box came up.
		EXPECT_EQ(zem_test::takeText(view("list").editParagraph(index, false)), "");
		window->settle();
		return window->view("list.temp-editbox.readout");
	}
	std::string typeAndLeave(zem::CTextView& readout, const std::vector<std::int32_t>& codes)
	{
		for (std::int32_t code : codes)
		{
			// A new parameter map for each key. The first error ends the typing and is returned,
			// so the blur, which commits or cancels, runs only after all keys were accepted.
			zem::CAttrMap params;
			params.findOrInsertCStr("keycode")->value.setInt(code);
			if (std::string error = zem_test::takeText(readout.runEvent(CString("key-press"), params)); !error.empty())
				return error;
		}
		return zem_test::takeText(readout.runEvent(CString("blur")));
	}
};

TEST(CTextView, EditBoxParametersPlaceTheBoxOverItsParagraph)
{
	// Scale 2 is chosen in this window so that window pixels and points differ and a missing
	// conversion shows up in the borders.
	CTextWindow window(editList("inner-border='L4' tab-group='' editbox-text-alignment='inherit' editbox-placement='match'"), 200, 100, 2.0);
	ASSERT_EQ(window.error, "");
	zem::CTextView& list = *window.view("list");
	zem_test::placeView(&list, 0, 0, 100, 60);
	window.settle();
	// The paragraph's top in window pixels, as the layout left it.
	list.wrapper->getParagraph(1);
	// The fractional start is written into the laid-out paragraph. 35.5 window pixels at scale 2
	// are 17.75 points, the top border expected below. The left border comes from the inner border
	// of 4 and is in points already.
	const_cast<zem::CTextParagraph&>(list.wrapper->getParagraph(1)).startY = 35.5;
	zem::CAttrMap params;
	list.buildEditBoxParams(1, params);
	EXPECT_EQ(textOf(params, "outer-border"), "L4.0000 T17.7500");
	EXPECT_EQ(textOf(params, "width"), "compact");
	EXPECT_EQ(textOf(params, "title"), "p1");
	// "inherit" is resolved here: the box is told the list's own alignment, "left", and not the
	// word.
	EXPECT_EQ(textOf(params, "text-alignment"), "left");
	EXPECT_EQ(textOf(params, "placement"), "match");
	EXPECT_EQ(textOf(params, "placement-match"), narrow(list.getFullName()));
	EXPECT_EQ(textOf(params, "virtual-keyboard-tag"), "ui:virtual-keyboard");
	// The box is lifted well above the list it covers.
	EXPECT_EQ(params.findValueCStr("z-index")->getInt(), list.zOrder() + 10000);
	EXPECT_EQ(params.findValueCStr("paragraph-index")->getInt(), 1);

	// Over the whole view: no border; a paragraph that does not exist has no title.
	ASSERT_EQ(zem_test::takeText(list.setAttrInt(CString("is-editbox-full"), 1, true)), "");
	zem::CAttrMap full;
	list.buildEditBoxParams(7, full);
	EXPECT_EQ(textOf(full, "width"), "100%");
	EXPECT_EQ(textOf(full, "height"), "100%");
	EXPECT_EQ(textOf(full, "outer-border"), "<none>");
	EXPECT_EQ(textOf(full, "title"), "");
}

TEST_F(CTextViewEditBox, TheBoxOpensFocusedAndItsTextGoesIntoTheParagraph)
{
	open(editList(""));
	follow("list");
	zem::CTextView* readout = openBox(1);
	ASSERT_NE(readout, nullptr);
	zem::CTextView& list = view("list");
	EXPECT_EQ(list.editedParagraph, 1);
	// The box is a child of the list with a fixed name, and an empty path stands for no open box.
	EXPECT_EQ(narrow(list.editBoxPath), narrow(list.getFullName()) + ".temp-editbox");
	EXPECT_EQ(focused(), "readout");
	EXPECT_EQ(narrow(readout->wrapper->getParagraph(0).text), "p1");
	// Reached as if by Tab: the whole text is selected, typing replaces it.
	EXPECT_FALSE(readout->wrapper->isSelectionEmpty());
	EXPECT_EQ(log->events, std::vector<std::string>{"editbox-shown"});

	log->events.clear();
	// The blur commits the text of the readout, and the box then hands it to the list, which
	// stores it in the paragraph and raises the events. All edit state is reset by this, and a
	// mark stays that keeps the next click from opening the box again.
	ASSERT_EQ(typeAndLeave(*readout, {'x'}), "");
	EXPECT_EQ(narrow(list.wrapper->getParagraph(1).text), "x");
	EXPECT_EQ(log->events, (std::vector<std::string>{"text-changed", "paragraph-text-changed 1"}));
	EXPECT_TRUE(list.editBoxPath.isEmpty());
	EXPECT_EQ(list.editedParagraph, -1);
	EXPECT_TRUE(list.isClickEditSuppressed);
}

TEST_F(CTextViewEditBox, CancelUnchangedEmptyAndVanishedParagraphs)
{
	// Escape and an unchanged text leave no event behind. In the "empty" case one Backspace is
	// enough, because the box opens with its text selected; the empty result is then replaced by
	// the editbox-empty-value, "(none)".
	const struct
	{
		const char* name;
		std::vector<std::int32_t> keys;
		std::vector<std::string> events;
		std::string text;
	} cases[] = {
		{"escape", {'x', zem::kKeyEscape}, {}, "p1"},
		{"unchanged", {}, {}, "p1"},
		{"empty", {zem::kKeyBackspace}, {"text-changed", "paragraph-text-changed 1"}, "(none)"},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.name);
		// A fresh window each time: a closed box leaves only when the event bridge runs.
		window.reset();
		open(editList(""));
		follow("list");
		zem::CTextView& list = view("list");
		zem::CTextView* readout = openBox(1);
		ASSERT_NE(readout, nullptr);
		// Opening the box was noted as "editbox-shown", which is not part of the expected events.
		log->events.clear();
		ASSERT_EQ(typeAndLeave(*readout, c.keys), "");
		EXPECT_EQ(log->events, c.events);
		EXPECT_EQ(narrow(list.wrapper->getParagraph(1).text), c.text);
	}

	// The list lost the paragraph while the box was open: nothing.
	zem::CTextView& list = view("list");
	log->events.clear();
	// The event is sent by hand with the parameters a box would send. Index 5 lies past the three
	// paragraphs, so the late text must be dropped without an error or an event.
	zem::CAttrMap result;
	result.findOrInsertCStr("text")->value.setFromString(CString("late"));
	result.findOrInsertCStr("paragraph-index")->value.setInt(5);
	ASSERT_EQ(zem_test::takeText(list.runEvent(CString("editbox-text-changed"), result)), "");
	EXPECT_TRUE(log->events.empty());
}

TEST_F(CTextViewEditBox, TheLastParagraphOfALongListIsScrolledIntoView)
{
	open(editList("is-scrollable='true'", 12));
	zem::CTextView& list = view("list");
	ASSERT_EQ(list.getAttrDouble("offset-y"), 0.0);
	// Twelve lines do not fit into the strip that open() gave the view. Opening the box on the
	// last one scrolls to the end first, and the largest offset is 1 minus the visible share.
	ASSERT_NE(openBox(11), nullptr);
	const double ratio = list.getAttrDouble("ratio-y");
	ASSERT_LT(ratio, 1.0);
	EXPECT_DOUBLE_EQ(list.getAttrDouble("offset-y"), 1.0 - ratio);
}

// ---- Popup lists, results and the virtual keyboard ----

// A menu: list 0 holds "Plain", "Sub" and "Other" (the last two open lists 1 and 2); each item
// carries its own "value" parameter.
class CTestMenuList : public zem::CDynListObject
{
public:
	void getItems(std::int32_t listId, zem::CStringList& items) override
	{
		// The position in this table is the list id, so list 1 holds "a1" and "a2". An id outside
		// the table, such as -1, adds nothing.
		static const std::vector<std::vector<std::string>> kLists = {{"Plain", "Sub", "Other"}, {"a1", "a2"}, {"b1"}};
		if (listId >= 0 && listId < static_cast<std::int32_t>(kLists.size()))
			for (const std::string& text : kLists[listId])
				items.add(text.c_str());
	}
	std::int32_t getChildList(std::int32_t listId, std::int32_t itemIndex) override
	{
		// The root, -1, leads to list 0. There the items 1 and 2 open the lists of the same
		// number, so "Sub" opens list 1 and "Other" list 2. Any other item has no list, which is
		// -1.
		if (listId == -1)
			return 0;
		return listId == 0 && (itemIndex == 1 || itemIndex == 2) ? itemIndex : -1;
	}
	zem::CErrorChain* getItemParams(std::int32_t listId, std::int32_t itemIndex, zem::CAttrMap& params) override
	{
		// The number tells list and item apart: item 1 of list 2 would give 201.
		params.findOrInsertCStr("value")->value.setInt(listId * 100 + itemIndex);
		// Overwritten by the view's own.
		params.findOrInsertCStr("index")->value.setInt(-7);
		return nullptr;
	}
};

// A text view whose popups open no window: each "popup-toggle" is noted, and one with a tag
// "opens" the recorder named by "test-popup" as its popup.
class CMenuTextView : public zem::CTextView
{
public:
	zem::CErrorChain* onPopupToggle(zem::CAttrMap& params) override
	{
		// A toggle without a tag is a request to close, and is noted as such. One with a tag is
		// noted by the tag, so the texts in toggles show the order of closing and opening.
		zem::CAttrValue* tag = params.findValueCStr("popup-tag");
		toggles.push_back(tag != nullptr ? narrow(tag->getString()) : "close");
		lastToggle = params;
		if (tag == nullptr)
			return nullptr;
		const CString path = getAttrString("test-popup");
		// The path is what makes the view believe that its popup is open. It is allocated the
		// first time and then overwritten. A request to close leaves it as it is.
		if (localPopupPath == nullptr)
			localPopupPath = zem::zemNew<CString>(path);
		else
			*localPopupPath = path;
		return nullptr;
	}
	zem::CErrorChain* onCloseWindow() override
	{
		toggles.push_back("close-window");
		return nullptr;
	}
	std::vector<std::string> toggles;
	// Replaced by every toggle, a closing one included, so it describes an opening only when that
	// came last.
	zem::CAttrMap lastToggle;
};

// Notes the events it is sent, each with the parameters the test asks about.
class CEventRecorder : public zem::CObject
{
public:
	std::vector<std::string> events;
	// A copy of the parameters of the last "popup-result", so it can be read after the event is
	// over.
	zem::CAttrMap lastResult;
};

void registerMenuTags()
{
	registerFocusTags();
	zem_test::registerTag("test:menu-list", &zem_test::createObject<CTestMenuList>, nullptr);
	zem_test::registerTag("test:menu-textview", &zem_test::createObject<CMenuTextView>, [](zem::CClassDescriptor& d) {
		// The whole descriptor of the normal text view is copied, so the test class has the same
		// attributes and events and differs only in its overrides. "ui:textview" must already be
		// registered, which registerFocusTags() above takes care of.
		d = *zem::CClassRegistry::findCreator(CString("ui:textview"))->descriptor;
	});
	zem_test::registerTag("test:recorder", &zem_test::createObject<CEventRecorder>, [](zem::CClassDescriptor& d) {
		d.bindEventParams("popup-result", [](zem::CObject* o, zem::CAttrMap& p) -> zem::CErrorChain* {
			auto* recorder = static_cast<CEventRecorder*>(o);
			recorder->events.push_back("popup-result");
			recorder->lastResult = p;
			return nullptr;
		});
		d.bindEvent("close-window", [](zem::CObject* o) -> zem::CErrorChain* {
			static_cast<CEventRecorder*>(o)->events.push_back("close-window");
			return nullptr;
		});
		d.bindEventParams("pressed", [](zem::CObject* o, zem::CAttrMap& p) -> zem::CErrorChain* {
			zem::CAttrValue* value = p.findValueCStr("is-double-click");
			// -1 stands for a parameter that was not forwarded, so it cannot be mistaken for a
			// single click.
			static_cast<CEventRecorder*>(o)->events.push_back("pressed double=" + std::to_string(value != nullptr ? value->getInt() : -1));
			return nullptr;
		});
		d.bindEvent("released", [](zem::CObject* o) -> zem::CErrorChain* {
			static_cast<CEventRecorder*>(o)->events.push_back("released");
			return nullptr;
		});
	});
}

// The press and release commands of a view, told to "main.rec".
const char* const kPointerCommands =
	"<ui:view-command on-event='mouse-press' run-event='pressed' run-event-target='main.rec' run-event-forward-params='is-double-click'/>"
	"<ui:view-command on-event='mouse-release' run-event='released' run-event-target='main.rec'/>";

// "menu" lists the menu, its result target "main.target" redirects to "main.rec".
std::string menuBody(const std::string& attributes = "")
{
	// The result takes a detour: the view names "main.target", whose attribute "opener" holds the
	// path of "main.rec", and the recorder gets the event. The target itself receives just the
	// chosen index. No paragraph is selected at the start, so the first click on any item is a
	// change.
	return "<test:menu-list name='dyn'/><test:recorder name='rec'/><core:object name='target' opener='main.rec'/>"
		   "<test:menu-textview name='menu' font-name='shared::font.test' text-alignment='left' text-alignment-v='top'"
		   " is-read-only='true' is-paragraph-hoverable='true' is-paragraph-selectable='true' text-source='main.dyn'"
		   " dynamic-list-parent-id='-1' selected-paragraph='-1' result-target='main.target' result-target-redirect-attr='opener'"
		   " result-target-index-attr='chosen' test-popup='main.rec' " +
		attributes + ">" + kPointerCommands + "</test:menu-textview>";
}

class CTextViewPopups : public CTextViewFocus
{
protected:
	void openMenu(const std::string& body, const std::string& uiBody = "")
	{
		// The tags are registered ahead of open(), which loads XML that names them. The body has
		// to contain a recorder called "rec", or the test ends here.
		registerMenuTags();
		open(body, uiBody);
		rec = window->root->findObject(CString("main.rec")) != nullptr ? zem_test::findIn<CEventRecorder>(window->root, "main.rec") : nullptr;
		ASSERT_NE(rec, nullptr);
	}
	// For windows made from menuBody(), where "menu" is a CMenuTextView; the cast does not check
	// this.
	CMenuTextView& menu() { return *static_cast<CMenuTextView*>(&view("menu")); }
	// A pointer event at the middle of a paragraph's first line (view pixels).
	std::string pointer(const char* name, zem::CTextView& target, int paragraph, bool isDouble = false)
	{
		zem::CAttrMap params;
		params.findOrInsertCStr("x")->value.setDouble(5.0);
		// Two pixels below the start of the paragraph lies within its first line. A negative
		// paragraph stands for a point far below the text.
		params.findOrInsertCStr("y")->value.setDouble(paragraph < 0 ? 1000.0 : target.wrapper->getParagraph(paragraph).startY + 2.0);
		params.findOrInsertCStr("is-double-click")->value.setInt(isDouble ? 1 : 0);
		params.findOrInsertCStr("is-button-l")->value.setInt(1);
		return zem_test::takeText(target.runEvent(CString(name), params));
	}
	std::string click(zem::CTextView& target, int paragraph, bool isDouble = false)
	{
		// The order is that of a real pointer. The move has to come first, because it sets the
		// hovered paragraph on which press and release then act. The first error ends the
		// sequence.
		for (const char* name : {"mouse-move", "mouse-press", "mouse-release"})
			if (std::string error = pointer(name, target, paragraph, isDouble); !error.empty())
				return error;
		return "";
	}
	CEventRecorder* rec = nullptr;
};

TEST_F(CTextViewPopups, ASubListItemOpensItsListAndAPlainItemDeliversItsResult)
{
	openMenu(menuBody());
	CMenuTextView& view = menu();
	ASSERT_EQ(paragraphTexts(view), (std::vector<std::string>{"Plain", "Sub", "Other"}));

	ASSERT_EQ(click(view, 1), "");
	// An item with a sub-list asks to close what is open and then opens its own popup. No result
	// is sent, so the recorder notes just the press and the release.
	EXPECT_EQ(view.toggles, (std::vector<std::string>{"close", "ui:window-app-popup-list"}));
	EXPECT_TRUE(rec->events == (std::vector<std::string>{"pressed double=0", "released"})) << rec->events.size();
	EXPECT_EQ(textOf(view.lastToggle, "window-alignment"), "right");
	EXPECT_EQ(view.lastToggle.findValueCStr("shift-x")->getInt(), -5);
	// The popup is shifted down to the line of the clicked item.
	EXPECT_DOUBLE_EQ(view.lastToggle.findValueCStr("shift-y")->getDouble(), view.wrapper->getParagraph(1).startY);
	// The new popup gets the list and the item that were clicked, 0 and 1, and finds its own list
	// through getChildList(0, 1), which is 1.
	EXPECT_EQ(view.lastToggle.findValueCStr("popup-dynamic-list-parent-id")->getInt(), 0);
	EXPECT_EQ(view.lastToggle.findValueCStr("popup-dynamic-list-parent-item")->getInt(), 1);
	// This goes on as a placeholder and is not filled in by the view, so the popup can resolve it
	// itself.
	EXPECT_EQ(textOf(view.lastToggle, "original-opener"), "{original-opener}");
	EXPECT_EQ(textOf(view.lastToggle, "popup-result-target-redirect-attr"), "original-opener");

	// Another sub-list: the open one closes first.
	view.toggles.clear();
	ASSERT_EQ(click(view, 2), "");
	EXPECT_EQ(view.toggles, (std::vector<std::string>{"close", "ui:window-app-popup-list"}));

	// A plain item: the index attribute, then the result on the redirect object.
	view.toggles.clear();
	rec->events.clear();
	ASSERT_EQ(click(view, 0), "");
	EXPECT_EQ(view.toggles, std::vector<std::string>{"close"});
	// The result reaches the recorder before the release command of the view runs.
	EXPECT_EQ(rec->events, (std::vector<std::string>{"pressed double=0", "popup-result", "released"}));
	EXPECT_EQ(window->root->findObject(CString("main.target"))->getAttrInt("chosen"), 0);
	// The value comes from the list, 0 × 100 + 0. The list had also set an index of -7, which the
	// view must replace by the real one, checked two lines below.
	EXPECT_EQ(rec->lastResult.findValueCStr("value")->getInt(), 0);
	EXPECT_EQ(rec->lastResult.findValueCStr("list-id")->getInt(), 0);
	EXPECT_EQ(rec->lastResult.findValueCStr("index")->getInt(), 0);
	EXPECT_EQ(textOf(rec->lastResult, "text"), "Plain");
	EXPECT_EQ(textOf(rec->lastResult, "source-popup"), narrow(view.getRootView()->getFullName()));
}

TEST_F(CTextViewPopups, AValueListResultCarriesTheSourceItemAndNoListId)
{
	openMenu(valueListBody({"short;1", "b;2"}, "") + "<test:recorder name='rec'/><core:object name='target' opener='main.rec'/>"
		"<ui:textview name='values-view' font-name='shared::font.test' text-alignment='left' text-alignment-v='top' is-read-only='true'"
		" is-paragraph-hoverable='true' is-paragraph-selectable='true' text-source='main.values' text-source-single-value='-1'"
		" separator-char=';' selected-paragraph='-1' result-target='main.target' result-target-redirect-attr='opener'/>");
	zem::CTextView& view = *window->view("values-view");
	ASSERT_EQ(paragraphTexts(view), (std::vector<std::string>{"short", "b"}));
	ASSERT_EQ(click(view, 0), "");
	// This view has no press and release commands, so the result is the only entry in the
	// recorder.
	ASSERT_EQ(rec->events, std::vector<std::string>{"popup-result"});
	EXPECT_EQ(rec->lastResult.findValueCStr("list-id")->getInt(), -1);
	// The view shows "short", but the receiver gets the whole source item with the part after the
	// separator. A value list has no list id, hence the -1.
	EXPECT_EQ(textOf(rec->lastResult, "text"), "short;1");
	// The same item again delivers nothing without "do-send-same-result", and again with it.
	ASSERT_EQ(click(view, 0), "");
	EXPECT_EQ(rec->events.size(), 1u);
	ASSERT_EQ(zem_test::takeText(view.setAttrInt(CString("do-send-same-result"), 1, true)), "");
	view.isSendSameResult = true;
	ASSERT_EQ(click(view, 0), "");
	EXPECT_EQ(rec->events.size(), 2u);
}

TEST_F(CTextViewPopups, AutoClickOpensSubListsAndDeliversNothing)
{
	openMenu(menuBody());
	CMenuTextView& view = menu();
	follow("menu");
	ASSERT_EQ(pointer("auto-click", view, 1), "");
	// Resting on an item with a sub-list opens it like a click. Going on to a plain item adds a
	// single "close", so the count is 3. In neither case is a result sent or the selection
	// changed.
	EXPECT_EQ(view.toggles, (std::vector<std::string>{"close", "ui:window-app-popup-list"}));
	ASSERT_EQ(pointer("auto-click", view, 0), "");
	EXPECT_EQ(view.toggles.size(), 3u);
	EXPECT_TRUE(rec->events.empty());
	EXPECT_TRUE(log->events.empty());
	// Resting on the same item again does nothing.
	ASSERT_EQ(pointer("auto-click", view, 0), "");
	EXPECT_EQ(view.toggles.size(), 3u);
}

TEST_F(CTextViewPopups, ARepeatedClickClosesTheMenuUnlessTheItemOpensASubList)
{
	openMenu(menuBody("is-selected-paragraph-click-cancels='true'"));
	CMenuTextView& view = menu();
	// The first click selects the item and is not the one under test; its toggles are cleared.
	ASSERT_EQ(click(view, 0), "");
	view.toggles.clear();
	ASSERT_EQ(click(view, 0), "");
	EXPECT_EQ(view.toggles, std::vector<std::string>{"close-window"});
	ASSERT_EQ(click(view, 1), "");
	view.toggles.clear();
	// The item is selected already, but it opens a sub-list. The second click therefore neither
	// closes the window nor toggles the popup.
	ASSERT_EQ(click(view, 1), "");
	EXPECT_TRUE(view.toggles.empty());
}

TEST(CTextView, VirtualKeyLabelsBecomeKeyCodes)
{
	// Named keys are matched exactly, case included, so "ok" is no "OK" and falls back to its
	// first character, "o". Without caps the character is made lower case. With caps it stays as
	// written, so "a" remains "a".
	const struct
	{
		const char* key;
		bool caps;
		std::int32_t code;
	} cases[] = {
		{"OK", false, 0xE006}, {"Cancel", false, 0xE001}, {"Bkspace", false, 0xE004}, {"Tab", false, 0xE005},
		{"A", false, 'a'}, {"A", true, 'A'}, {"a", true, 'a'}, {"7", false, '7'}, {"ok", false, 'o'},
	};
	for (const auto& c : cases)
		EXPECT_EQ(zem::CVirtualKeyboard::keyCode(CString(c.key), c.caps), c.code) << c.key << c.caps;
}

TEST_F(CTextViewPopups, VirtualKeysTypeIntoTheFieldAndCapsSwitchesTheirCase)
{
	openMenu("<test:recorder name='rec'/><ui:button-base name='caps' is-active='false'/>"
			 "<ui:textview font-name='shared::font.test' name='field' title='' is-focusable='true'/>");
	zem::CTextView& field = view("field");
	ASSERT_EQ(focus("field", false), "");
	// Takes the key label and the path of the caps button, whose active state decides the case. An
	// empty path means that the keyboard has no such button.
	auto press = [&](const char* key, const char* caps) {
		zem::CAttrMap params;
		params.findOrInsertCStr("key")->value.setFromString(CString(key));
		params.findOrInsertCStr("caps-button")->value.setFromString(CString(caps));
		return zem_test::takeText(field.runEvent(CString("virtual-keyboard-press"), params));
	};
	zem::CObject* caps = window->root->findObject(CString("main.caps"));
	ASSERT_EQ(press("A", "main.caps"), "");
	// This types nothing; it switches the button to active, and the following keys are read with
	// caps on.
	ASSERT_EQ(press("CAPS", "main.caps"), "");
	EXPECT_TRUE(caps->getAttrBool("is-active"));
	ASSERT_EQ(press("A", "main.caps"), "");
	ASSERT_EQ(press("a", "main.caps"), "");
	// Without a caps button "CAPS" is a key of code -1: nothing changes.
	ASSERT_EQ(press("CAPS", ""), "");
	ASSERT_EQ(press("", "main.caps"), "");
	// "A" without caps gives "a", "A" with caps gives "A" and "a" with caps stays "a". The two
	// "CAPS" presses and the empty key add nothing.
	EXPECT_EQ(narrow(field.wrapper->getParagraph(0).text), "aAa");
	EXPECT_TRUE(caps->getAttrBool("is-active"));
}

TEST_F(CTextViewPopups, FocusingASecondFieldClosesTheFirstFieldsKeyboard)
{
	openMenu("<test:recorder name='rec'/><test:recorder name='kb2'/>"
			 "<test:menu-textview font-name='shared::font.test' name='one' title='1' is-focusable='true' is-virtual-keyboard-allowed='true'"
			 " virtual-keyboard-tag='ui:virtual-keyboard' test-popup='main.rec'/>"
			 "<test:menu-textview font-name='shared::font.test' name='two' title='2' is-focusable='true' is-virtual-keyboard-allowed='true'"
			 " virtual-keyboard-tag='ui:virtual-keyboard-numeric' test-popup='main.kb2'/>",
		"<ui:global-settings name='global-settings' show-virtual-keyboard='true'/>");
	auto& one = static_cast<CMenuTextView&>(view("one"));
	auto& two = static_cast<CMenuTextView&>(view("two"));
	ASSERT_EQ(focus("one", false), "");
	// The focus only asks for the keyboard; it is opened during the layout passes.
	window->settle();
	EXPECT_EQ(one.toggles, std::vector<std::string>{"ui:virtual-keyboard"});
	EXPECT_EQ(one.lastToggle.findValueCStr("is-popup-toggle-always-create")->getInt(), 1);
	EXPECT_EQ(textOf(one.lastToggle, "window-alignment"), "bottom-local-center");
	// The renderer keeps the path of the keyboard that was opened last, here the recorder that
	// stands for it. This record is how the second field finds the keyboard to close, although it
	// belongs to another view.
	EXPECT_EQ(narrow(renderer->getAttrString("last-virtual-keyboard")), "main.rec");

	ASSERT_EQ(focus("two", false), "");
	window->settle();
	// The second's opening closed the one on record.
	EXPECT_EQ(rec->events, std::vector<std::string>{"close-window"});
	EXPECT_EQ(two.toggles, std::vector<std::string>{"ui:virtual-keyboard-numeric"});
	EXPECT_EQ(narrow(renderer->getAttrString("last-virtual-keyboard")), "main.kb2");
}

// ---- Pointer input ----

// A removable list of the values "v0" … "v<count-1>" in "main.values".
std::string removableBody(int count, const std::string& attributes)
{
	// The texts live in a value list and not in the view, so removing a paragraph has to change
	// "main.values" and the view follows.
	std::vector<std::string> texts;
	for (int i = 0; i < count; ++i)
		texts.push_back("v" + std::to_string(i));
	return valueListBody(texts, "<test:recorder name='rec'/><ui:textview name='list' font-name='shared::font.test' text-alignment='left'"
								" text-alignment-v='top' is-read-only='true' is-paragraph-hoverable='true' is-paragraph-selectable='true'"
								" paragraph-hover-color='/Hover' paragraph-select-color='/Select' text-source='main.values'"
								" is-paragraph-removable='true' remove-paragraph-image-set='shared::is.button' remove-paragraph-glyph='Remove' " +
									attributes + ">" + kPointerCommands + "</ui:textview>");
}

TEST_F(CTextViewPopups, ReleasesBelowTheTextOrOnUnavailableLinesDoNothing)
{
	openMenu("<test:recorder name='rec'/><ui:textview name='list' font-name='shared::font.test' text-alignment='left'"
			 " text-alignment-v='top' is-read-only='true' is-paragraph-hoverable='true' is-paragraph-selectable='true'"
			 " selected-paragraph='0'><ui:textview-p content='a'/><ui:textview-p content='[N/A]b'/>" +
		std::string(kPointerCommands) + "</ui:textview>");
	zem::CTextView& list = view("list");
	follow("list");
	// Paragraph 1 is unavailable and -1 is a point below the text.
	for (int paragraph : {1, -1})
	{
		SCOPED_TRACE(paragraph);
		rec->events.clear();
		// The click includes a release, but the recorder notes only the press: on such a place the
		// release command does not run.
		ASSERT_EQ(click(list, paragraph, true), "");
		// The double click on an unavailable line (or below the text) came as a single one.
		EXPECT_EQ(rec->events, std::vector<std::string>{"pressed double=0"});
		EXPECT_EQ(list.wrapper->selectedParagraph, 0);
	}
	EXPECT_TRUE(log->events.empty());
}

TEST_F(CTextViewPopups, TheRemoveGlyphTakesThePointerFourScaledPixelsAround)
{
	openMenu(removableBody(3, "text-source-single-value='-1'"));
	zem::CTextView& list = view("list");
	// The glyph is laid out for the hovered paragraph, so the pointer has to be over one first.
	ASSERT_EQ(pointer("mouse-move", list, 1), "");
	list.layoutRemoveGlyph(false);
	const zem::CIntRect glyph = list.removeGlyphRect;
	ASSERT_GT(glyph.width, 0);
	const zem::CAreaRect& total = list.viewArea()->totalRect();
	const double midY = glyph.y + glyph.height / 2.0 - total.y;
	// The area reaches 4 pixels beyond the glyph on each side. As the rectangle ends before x +
	// width, the last pixel inside on the right is x + width + 3, while x + width + 4 is out. On
	// the left and at the top 4 pixels are in and 5 are out.
	const struct
	{
		double x;
		double y;
		bool over;
	} cases[] = {
		{glyph.x - 4.0, midY, true}, {glyph.x - 5.0, midY, false}, {glyph.x + glyph.width + 3.0, midY, true},
		{glyph.x + glyph.width + 4.0, midY, false}, {glyph.x + 1.0, glyph.y - 4.0 - total.y, true},
		{glyph.x + 1.0, glyph.y - 5.0 - total.y, false},
	};
	for (const auto& c : cases)
	{
		// The hover check expects view coordinates. The y values were converted in the table; x is
		// still in window pixels, so the view's origin is taken off here.
		list.updateRemoveGlyphHover(c.x - total.x, c.y);
		EXPECT_EQ(list.isOverRemoveGlyph, c.over) << c.x << "," << c.y;
	}
}

TEST_F(CTextViewPopups, TheRemoveGlyphRemovesItsValueAndKeepsTheSelectionAndTheScroll)
{
	openMenu(removableBody(12, "text-source-single-value='-1' is-scrollable='true' selected-paragraph='5'"));
	zem::CTextView& list = view("list");
	auto* values = zem_test::findIn<zem::CValueList>(window->root, "main.values");
	// Scrolled to the end, so that the shorter list must come back into range.
	ASSERT_EQ(zem_test::takeText(list.setAttrDouble(CString("offset-y"), 1.0, true)), "");
	window->settle();
	const double ratio = list.getAttrDouble("ratio-y");
	ASSERT_LT(ratio, 1.0);
	auto removeAt = [&](int paragraph) {
		// Clears the paragraph to scroll to, so that any movement of the offset comes from the
		// removal.
		list.scrollParagraph = -1;
		EXPECT_EQ(pointer("mouse-move", list, paragraph), "");
		list.layoutRemoveGlyph(false);
		const zem::CAreaRect& total = list.viewArea()->totalRect();
		zem::CAttrMap params;
		// One pixel into the glyph, converted from window to view coordinates. The glyph was laid
		// out just before, since its place depends on the hovered paragraph.
		params.findOrInsertCStr("x")->value.setDouble(list.removeGlyphRect.x + 1.0 - total.x);
		params.findOrInsertCStr("y")->value.setDouble(list.wrapper->getParagraph(paragraph).startY + 2.0);
		// A double click on the glyph counts as a single one.
		params.findOrInsertCStr("is-double-click")->value.setInt(1);
		EXPECT_EQ(zem_test::takeText(list.runEvent(CString("mouse-press"), params)), "");
		// The view corrects the parameter in the map it was given, and the same map then goes into
		// the release.
		EXPECT_EQ(params.findValueCStr("is-double-click")->getInt(), 0);
		EXPECT_TRUE(list.isRemoveGlyphPressed);
		EXPECT_EQ(zem_test::takeText(list.runEvent(CString("mouse-release"), params)), "");
	};
	const double before = list.getAttrDouble("offset-y");
	removeAt(2);
	EXPECT_EQ(values->getValues().count(), 11);
	EXPECT_EQ(narrow(*values->getValues()[2]), "v3");
	// The selection follows its paragraph; no command ran for the glyph.
	EXPECT_EQ(list.wrapper->selectedParagraph, 4);
	EXPECT_TRUE(rec->events.empty());
	window->settle();
	// The largest offset shrinks with the list, so the old one may lie past the end. A small
	// tolerance allows for rounding.
	EXPECT_LE(list.getAttrDouble("offset-y"), 1.0 - list.getAttrDouble("ratio-y") + 1e-9);
	EXPECT_LE(list.getAttrDouble("offset-y"), before + 1e-9);
	// Index 4 is now the selected paragraph itself. With it gone nothing is selected, and no
	// neighbour takes its place.
	removeAt(4);
	EXPECT_EQ(list.wrapper->selectedParagraph, -1);
	EXPECT_EQ(values->getValues().count(), 10);
}

TEST_F(CTextViewPopups, OneValueShownOrNoItemsShowNoRemoveGlyph)
{
	openMenu(removableBody(3, "") + "<ui:value-list-manual name='empty'/>"
		"<ui:textview name='none' font-name='shared::font.test' is-read-only='true' is-paragraph-hoverable='true' text-source='main.empty'"
		" text-source-single-value='-1' no-items-title='None' is-paragraph-removable='true' remove-paragraph-image-set='shared::is.button'"
		" remove-paragraph-glyph='Remove'/>");
	// "list" shows a single value of its source and "none" shows the title for an empty list. In
	// both the paragraph on show is not an entry that could be removed.
	for (const char* name : {"list", "none"})
	{
		SCOPED_TRACE(name);
		zem::CTextView& list = view(name);
		// The hover is set directly, so that a missing glyph cannot be put down to a missing
		// pointer.
		list.wrapper->hoveredParagraph = 0;
		list.layoutRemoveGlyph(false);
		EXPECT_EQ(list.removeGlyphRect.width, 0);
		EXPECT_FALSE(list.isRemoveGlyphUsable());
	}
}

TEST_F(CTextViewPopups, AClickOnTheSelectedParagraphOpensTheEditBoxAfterTheDelay)
{
	zem_test::CFakeLoopClock clock;
	zem::CMainLoop loop{clock};
	// Set before the window is loaded, so the timer that the view creates runs on this loop and
	// its fake clock.
	zem::CMainLoop::setMain(&loop);
	openMenu(std::string(kEditBoxTemplate) + "<test:recorder name='rec'/><template name='delay-timer'><ui:interval-timer/></template>"
		"<ui:textview name='list' font-name='shared::font.test' text-alignment='left' text-alignment-v='top' is-read-only='true'"
		" is-paragraph-hoverable='true' is-paragraph-selectable='true' selected-paragraph='1' is-editbox-on-click='true'"
		" editbox-popup-tag='test-editbox' interval-timer-tag='delay-timer' paragraph-click-edit-delay='0.5'>"
		"<ui:textview-p content='a'/><ui:textview-p content='b'/></ui:textview>");
	zem::CTextView& list = view("list");
	// A click on another paragraph selects it and starts nothing.
	ASSERT_EQ(click(list, 0), "");
	EXPECT_EQ(list.editBoxTimer, nullptr);
	// The first click made paragraph 0 the selected one, so this one is a click on the selection
	// and starts the delay.
	ASSERT_EQ(click(list, 0), "");
	ASSERT_NE(list.editBoxTimer, nullptr);
	auto* timer = dynamic_cast<zem::CIntervalTimer*>(list.editBoxTimer);
	ASSERT_NE(timer, nullptr);
	EXPECT_DOUBLE_EQ(timer->getInterval(), 0.5);
	auto frame = [&](std::int64_t ms) {
		// The clock counts nanoseconds. Raising the render event then makes the loop look at its
		// timers, so time passes only through this helper.
		clock.now += ms * 1'000'000;
		EXPECT_EQ(zem_test::takeText(renderer->raiseEvent(CString("render"), false)), "");
	};
	frame(100);
	EXPECT_NE(list.editBoxTimer, nullptr);
	EXPECT_FALSE(list.isEditBoxPending);
	// That makes 600 ms in all, past the delay of 500. The timer is gone and the request for the
	// box is pending; the box itself comes with the next layout.
	frame(500);
	EXPECT_EQ(list.editBoxTimer, nullptr);
	EXPECT_TRUE(list.isEditBoxPending);
	window->settle();
	EXPECT_FALSE(list.editBoxPath.isEmpty());
	list.closeEditBox();

	// A double click in between: the delay stops and the next release starts none.
	ASSERT_EQ(click(list, 0), "");
	// The timer runs again, so the double click that follows has something to stop. The 1000 ms
	// after it would be more than enough for a timer that was still alive.
	ASSERT_NE(list.editBoxTimer, nullptr);
	ASSERT_EQ(click(list, 0, true), "");
	EXPECT_EQ(list.editBoxTimer, nullptr);
	frame(1000);
	EXPECT_FALSE(list.isEditBoxPending);
	// The loop and the clock are locals and end with this function, before TearDown runs. The
	// window with its timers has to go while they exist, and the loop is taken out of use after
	// that.
	window.reset();
	zem::CMainLoop::setMain(nullptr);
}

TEST_F(CTextViewPopups, TheWheelEndsEditingEvenWithoutScrolling)
{
	openMenu("<test:recorder name='rec'/>" + std::string(kFields));
	ASSERT_EQ(focus("field", false), "");
	ASSERT_EQ(focused(), "field");
	zem::CAttrMap params;
	params.findOrInsertCStr("delta")->value.setInt(1);
	// The field does not scroll, so the lost focus is caused by the wheel event as such.
	ASSERT_EQ(zem_test::takeText(view("field").runEvent(CString("mouse-wheel"), params)), "");
	EXPECT_EQ(focused(), "");
}

TEST_F(CTextViewPopups, ASubListItemDrawsItsArrowInItsTextColour)
{
	openMenu(menuBody("text-color='/Text'") +
		"<ui:textview name='plain' text-color='/Text' font-name='shared::font.test' text-alignment='left' text-alignment-v='top' is-read-only='true'"
		" text-source='main.dyn' dynamic-list-parent-id='-1'/>");
	// open() gave each view a strip of one line; here they get 40 pixels, enough for the three
	// lines of the menu.
	zem_test::placeView(&view("menu"), 0, 0, 100, 40);
	zem_test::placeView(&view("plain"), 0, 50, 100, 40);
	for (const char* name : {"menu", "plain"})
		view(name).getColorSlots()->isDirty = true;
	window->settle();
	zem::CTextView& menuView = view("menu");
	ASSERT_NE(menuView.dynListArrow, nullptr);
	// Works out the lines to draw without painting, so that the arrow flags can be read directly.
	// "Sub" and "Other" open lists, "Plain" does not.
	menuView.prepareDraw();
	ASSERT_EQ(menuView.drawLines.count(), 3);
	EXPECT_FALSE(menuView.drawLines[0]->hasArrow);
	EXPECT_TRUE(menuView.drawLines[1]->hasArrow);
	EXPECT_TRUE(menuView.drawLines[2]->hasArrow);
	// Only entries with a child list have one.
	zem::CTextView& plain = view("plain");
	plain.prepareDraw();
	ASSERT_EQ(plain.drawLines.count(), 3);
	EXPECT_FALSE(plain.drawLines[0]->hasArrow);
}

} // namespace
} // namespace ZEM_UNITY_ID
