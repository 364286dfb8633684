/*
 * These tests drive edit boxes through the events a window would send them, with no real window or
 * display behind. CBoxTree loads a view tree from XML, binds the name boxes to text parameters of
 * a recording connector and lays everything out; its helpers then send keys, mouse events and
 * focus changes. The box's attributes, its public state, the parameter's text and the recorded
 * calls are what the tests check. Helpers that can fail return the error as text, so an empty
 * string means success. A tree has to be checked for a load error before its boxes are used. The
 * last two tests feed seeded random input and check limits instead of exact results.
 */
#include "UI/Controls/CReadOutAlt.h"

#include "Core/CAttrMap.h"
#include "Core/CClipboard.h"
#include "Core/CErrorChain.h"
#include "Core/CStringList.h"
#include "Other/CImageBlit.h"
#include "UI/CKeyCodes.h"
#include "UI/CUIParam.h"
#include "UI/CValueList.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"
#include "UI/Resources/CFontObject.h"
#include "Platform/CMainLoop.h"
#include "support/ParamControllerTree.h"
#include "support/ReadOutAltFuzzCheck.h"
#include "support/TextWrapperSupport.h"
#include "support/VizExchangeFixture.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::CParamSpec;

// Hears "editbox-text-changed" of the boxes it listens to.
class CEditEvents : public CObject
{
public:
	// One entry per event heard, in the order of arrival, so the size also shows that a step
	// raised nothing.
	std::vector<std::string> texts;
};

void registerEditEvents()
{
	zem_test::registerTag("test:edit-events", &zem_test::createObject<CEditEvents>, [](CClassDescriptor& d) {
		// The cast relies on the handler being bound in the descriptor registered for CEditEvents.
		// Returning nullptr reports no error to the sender.
		d.bindEventParams("editbox-text-changed", [](CObject* o, CAttrMap& p) -> CErrorChain* {
			static_cast<CEditEvents*>(o)->texts.push_back(zem_test::text(p.findValueCStr("text")->getString()));
			return nullptr;
		});
	});
}

// The fonts of the boxes, in the shared tree: "edit-fonts.test" has solid glyphs for the codes
// 32..126 and "edit-fonts.tiny" for 32..57 only, fewer than the 64 a "?" needs; every glyph
// advances 10 pixels, the line is 8 above and 2 below the baseline.
void addEditFonts()
{
	// The folder is added once per shared tree: a CBoxTree that finds it there leaves it as it is,
	// and without a shared tree there is nothing to add to.
	CObject* shared = CObject::sharedObject();
	if (shared == nullptr || shared->findObject(CString("edit-fonts")) != nullptr)
		return;
	CObject* folder = nullptr;
	CErrorChain::logAndRelease(shared->addChild(CString("core:object"), CString("edit-fonts"), folder));
	// A failing ASSERT returns from this function alone, so the constructor that called it goes on
	// and the boxes then miss their font.
	ASSERT_NE(nullptr, folder);
	for (const auto& [name, last] : {std::pair<const char*, int>{"test", 126}, {"tiny", 57}})
	{
		CObject* made = nullptr;
		CErrorChain::logAndRelease(folder->addChild(CString("font"), CString(name), made));
		auto* fonts = dynamic_cast<CFontObject*>(made);
		ASSERT_NE(nullptr, fonts);
		zem_test::fillTextTestFonts(*fonts);
		for (CFont* style : fonts->styles)
		{
			// Images are indexed by character code, so last + 1 slots make "last" the highest
			// valid code. For "tiny" that is 58 slots ending at '9' (57), which leaves '?' (63)
			// without an image.
			style->images.setCount(last + 1);
			// The loop starts after the space, whose slot 32 it doesn't touch.
			for (int code = 33; code <= last; ++code)
				style->setImage(code, zem_test::makeSolidTextImage(8, 10, -8, 10.0));
		}
	}
}

// Edit boxes over a recording interface client: "name" (one text, "abc") and "names" (four
// texts "1".."4"), in a 400 × 300 main window with a windowless renderer. Every box below
// "main" is 100 × 20 with borders of 4 on both sides, one under the other from (10, 10).
class CBoxTree
{
public:
	// The order matters: tags and fonts must exist before the XML is loaded, because the loader
	// creates the elements by tag and the boxes name their font. The parameters are described
	// next, then polled, and the boxes are placed before the harness opens the window and runs the
	// layout. "boxes" becomes children of "main"; "uiExtra" adds attributes to the global
	// settings.
	explicit CBoxTree(const std::string& boxes, const std::string& uiExtra = "")
	{
		zem_test::registerControlTags();
		registerEditEvents();
		addEditFonts();
		// Tests overwrite the clipboard, so its text is kept here and put back by the destructor.
		getClipboardText(savedClipboard);
		const std::string ui = zem_test::recordingClientXml() + zem_test::bridgeXml("name-bridge", "name") +
			zem_test::bridgeXml("names-bridge", "names") +
			"<ui:global-settings name='global-settings' drag-precision='0.8' mouse-wheel-precision='0.5' "
			"shift-key-precision='0.5' " + uiExtra + "/>";
		// The renderer's child timer sets the blink interval of 0.3 seconds that the caret test
		// counts on. The two templates are what "value-list-manual-tag" can name: one makes a
		// value list, the other a plain object for the failure test.
		const std::string body = "<ui:view name='main' is-root-view='true' window='main.window-renderer'>"
								 "<test:control-renderer name='window-renderer'><ui:interval-timer name='cursor-timer' interval='0.3'/>"
								 "</test:control-renderer><test:edit-events name='events'/>"
								 "<template name='tab-list'><ui:value-list-manual/></template>"
								 "<template name='not-a-list'><core:object/></template>" +
			boxes + "</ui:view>";
		// The counter gives each tree its own document name, also when one test builds two trees.
		root = zem_test::loadViewTree("test/ui/readout-alt" + std::to_string(++made) + ".xml", body, error, "", ui);
		// After a failed load the pointers below stay null, and the helpers would dereference
		// them. That is why tests assert on "error" first; the destructor copes with the null
		// harness and root.
		if (!error.empty())
			return;
		connector = dynamic_cast<zem_test::CRecordingConnector*>(root->findObject(CString("ui.interface-client-connector")));
		CParamSpec text{"Name"};
		text.dataType = kParamDataString;
		text.isSingleGroup = true;
		text.converter = "shared::audio.paramcvt.text";
		text.defaultTexts = {"abc"};
		connector->describe("name", text);
		// The same description serves both parameters; just the default texts differ, four of them
		// for "names".
		text.defaultTexts = {"1", "2", "3", "4"};
		connector->describe("names", text);
		connector->pollBaseData();
		main = zem_test::findIn(root, "main");
		events = zem_test::findIn<CEditEvents>(root, "main.events");
		// The boxes are the children that cast to CReadOutAlt; timers, templates and buttons in
		// between take no place. The first box lands at y 10, the second at 40, the third at 70.
		double y = 10.0;
		for (int i = 0; i < main->getChildCount(); ++i)
			if (auto* box = dynamic_cast<CReadOutAlt*>(main->getChild(i)))
			{
				zem_test::placeView(box, 10.0, y, 100.0, 20.0);
				y += 30.0;
				events->listenObject(box->getFullName(), CString("editbox-text-changed"), CString("editbox-text-changed"));
			}
		window = main->getWindowRenderer();
		shared = zem_test::sharedDataOf(root);
		// The renderer is given the main view's own sector map, so both work on the same one.
		window->sectorMap = main->getSectorMap();
		harness = std::make_unique<zem_test::CViewPaintHarness>(main, 0);
		harness->openWindow(400.0, 300.0, 1.0);
		settle();
	}
	~CBoxTree()
	{
		// The harness was built on the main view, so it goes before the root is released. The root
		// is null when the load made no tree.
		harness.reset();
		if (root != nullptr)
			root->release();
		setClipboardText(savedClipboard);
	}
	// The destructor releases the root and restores the clipboard; a copy would do both a second
	// time.
	CBoxTree(const CBoxTree&) = delete;
	CBoxTree& operator=(const CBoxTree&) = delete;

	// Runs four layout passes, and none may report an error. Call it again after a change that the
	// layout has to take in, such as hiding a box.
	void settle()
	{
		for (int i = 0; i < 4; ++i)
			EXPECT_EQ("", harness->layout());
	}
	CReadOutAlt& box(const char* name) const { return *zem_test::findIn<CReadOutAlt>(root, (std::string("main.") + name).c_str()); }
	std::string text(const char* name) const { return zem_test::text(box(name).getEditText()); }
	std::string focus(const char* name, bool isTab = false) { return zem_test::takeText(shared->setKeyFocus(&box(name), isTab)); }
	// The short name of the view holding the key focus in the shared window data, or an empty
	// string when no view holds it. This can differ from a box's own "focused" flag until the box
	// gets its "blur".
	std::string focused() const
	{
		const CView* view = shared->getKeyFocusView();
		return view != nullptr ? zem_test::text(view->getShortName()) : "";
	}
	// A key as the renderer hands it to the box; a box that lost the key focus is blurred, as
	// the window does it.
	std::string key(const char* name, std::int32_t code, bool shift = false, bool ctrl = false)
	{
		CAttrMap params;
		params.findOrInsertCStr("keycode")->value.setInt(code);
		params.findOrInsertCStr("is-shift")->value.setInt(shift ? 1 : 0);
		params.findOrInsertCStr("is-ctrl")->value.setInt(ctrl ? 1 : 0);
		std::string failed = zem_test::takeText(box(name).runEvent(CString("key-press"), params));
		// Return, Escape and Tab move the key focus in the shared data, and no real window is
		// there to tell the old box. The loop sends "blur" to each box that still thinks it is
		// focused; without it an edit would not be committed here. It stops at the first error,
		// which is returned.
		for (int i = 0; i < main->getChildCount() && failed.empty(); ++i)
			if (auto* other = dynamic_cast<CReadOutAlt*>(main->getChild(i)); other != nullptr && other->focused &&
				shared->getKeyFocusView() != other)
				failed = zem_test::takeText(other->runEvent(CString("blur")));
		return failed;
	}
	std::string type(const char* name, const std::string& typed)
	{
		// The cast to unsigned char keeps a byte above 127 from turning into a negative key code.
		// Typing stops at the first key that fails.
		for (char c : typed)
			if (std::string failed = key(name, static_cast<unsigned char>(c)); !failed.empty())
				return failed;
		return "";
	}
	// Reads the parameter's own text through the first box on that bridge, so it can differ from
	// what the box shows. The element need not be the box's own. With no such box the result is
	// empty.
	std::string paramText(const char* bridge, std::int32_t element) const
	{
		CString value;
		for (int i = 0; i < main->getChildCount(); ++i)
			if (auto* other = dynamic_cast<CReadOutAlt*>(main->getChild(i)); other != nullptr && other->getUIParam() != nullptr &&
				other->getAttrString("bridge").equals(bridge))
			{
				other->getUIParam()->getValueText(element, value);
				break;
			}
		return zem_test::text(value);
	}
	// "x" is measured from the box's left edge, not the window's: with a border of 4, the first
	// glyph of a left-aligned text that fits starts at 4.
	std::string mouse(const char* name, const char* event, double x, bool isDouble = false)
	{
		CAttrMap params;
		params.findOrInsertCStr("x")->value.setDouble(x);
		params.findOrInsertCStr("is-double-click")->value.setInt(isDouble ? 1 : 0);
		return zem_test::takeText(box(name).runEvent(CString(event), params));
	}

	static inline int made = 0;
	// Members are built in this order before the constructor's body runs, so the shared scopes are
	// there when it adds fonts and loads the tree. They are destroyed in reverse, after the
	// destructor's body has released the root.
	zem_test::CSharedDataScope sharedData;
	zem_test::CSharedObjectScope writable;
	zem_test::CLogCapture log;
	CString savedClipboard;
	// The one tree reference that the destructor releases. The raw pointers below point into the
	// tree or its shared data and become invalid with it.
	CObject* root = nullptr;
	CView* main = nullptr;
	std::string error;
	zem_test::CRecordingConnector* connector = nullptr;
	CEditEvents* events = nullptr;
	CWindowRenderer* window = nullptr;
	CWindowSharedData* shared = nullptr;
	std::unique_ptr<zem_test::CViewPaintHarness> harness;
};

std::string boxXml(const char* name, const std::string& attrs, const char* font = "test")
{
	// Borders of 4 on both sides leave 92 of a box's 100 pixels for text, which the overflow
	// numbers below build on. "attrs" is pasted in as XML, so its values need single quotes.
	return std::string("<ui:readout-alt name='") + name + "' font-name='shared::edit-fonts." + font +
		"' is-focusable='true' inner-border='L4 R4' text-alignment-v='center' " + attrs + "/>";
}

// A box on element 0 of "name".
std::string nameBox(const char* name, const std::string& attrs = "")
{
	return boxXml(name, "bridge='ui.name-bridge' ui-param-tag='ui:ui-param' group-selector='0' element='0' " + attrs);
}

// A box on nothing: its text is its "title".
std::string freeBox(const char* name, const char* title, const std::string& attrs = "")
{
	return boxXml(name, std::string("title='") + title + "' " + attrs);
}

// A break character ends its word's undo step: "ab cd" is stored as "ab " and "cd", so the first
// undo leaves "ab " with the caret at 3 and the second leaves nothing. Undo at the oldest state
// and redo at the newest change nothing and report no error.
TEST(CReadOutAlt, TypedWordsAreUndoneOneAtATimeAndSingleBackspacesStoreNothing)
{
	CBoxTree tree(freeBox("box", "", "word-break-chars=' '"));
	ASSERT_EQ("", tree.error);
	// The click that focuses it.
	ASSERT_EQ("", tree.mouse("box", "mouse-press", 10.0));
	ASSERT_EQ("", tree.focus("box"));
	ASSERT_EQ("", tree.mouse("box", "mouse-release", 10.0));
	ASSERT_EQ("", tree.type("box", "ab cd"));
	ASSERT_EQ("ab cd", tree.text("box"));
	ASSERT_EQ("", tree.key("box", kKeyUndo));
	EXPECT_EQ("ab ", tree.text("box"));
	EXPECT_EQ(3, tree.box("box").caretIndex);
	ASSERT_EQ("", tree.key("box", kKeyUndo));
	EXPECT_EQ("", tree.text("box"));
	ASSERT_EQ("", tree.key("box", kKeyUndo));
	EXPECT_EQ("", tree.text("box")) << "nothing before the focus";
	ASSERT_EQ("", tree.key("box", kKeyRedo));
	EXPECT_EQ("ab ", tree.text("box"));
	ASSERT_EQ("", tree.key("box", kKeyRedo));
	EXPECT_EQ("ab cd", tree.text("box"));
	ASSERT_EQ("", tree.key("box", kKeyRedo));
	EXPECT_EQ("ab cd", tree.text("box"));

	// A fresh tree starts with an empty history. After "abc" and three Backspaces the text is
	// already empty; were each deletion a step of its own, the undo would bring back "a".
	CBoxTree fresh(freeBox("box", "", "word-break-chars=' '"));
	ASSERT_EQ("", fresh.mouse("box", "mouse-press", 10.0));
	ASSERT_EQ("", fresh.focus("box"));
	ASSERT_EQ("", fresh.type("box", "abc"));
	for (int i = 0; i < 3; ++i)
		ASSERT_EQ("", fresh.key("box", kKeyBackspace));
	ASSERT_EQ("", fresh.key("box", kKeyUndo));
	EXPECT_EQ("", fresh.text("box")) << "single deletions join the step they follow";
}

// Each row gives a text, a caret, a key with its modifiers, and the expected text and caret.
TEST(CReadOutAlt, WordWiseEditsAndMovesFindTheWordStarts)
{
	struct CCase
	{
		const char* text;
		std::int32_t caret;
		std::int32_t code;
		bool shift;
		bool ctrl;
		const char* after;
		std::int32_t caretAfter;
	};
	// Word starts in "abc def" are 0 and 4. Ctrl+Backspace deletes back to the previous start:
	// from 6 it removes "de" and leaves "abc f", from 4 it removes "abc " and leaves "def".
	// Ctrl+Delete from 1 removes up to the start at 4, giving "adef". With no further word to the
	// right, Ctrl+Right goes from 5 to the end at 7.
	const CCase cases[] = {
		{"abc def", 6, kKeyBackspace, false, true, "abc f", 4},
		{"abc def", 4, kKeyBackspace, false, true, "def", 0},
		{"abc def", 7, kKeyBackspace, false, true, "abc ", 4},
		{"abc def", 1, kKeyForwardDelete, false, true, "adef", 1},
		{"abc def", 7, kKeyForwardDelete, false, true, "abc def", 7},
		{" abc", 0, kKeyRight, false, true, " abc", 0},
		{"abc def", 0, kKeyRight, false, true, "abc def", 4},
		{"abc def", 5, kKeyLeft, false, true, "abc def", 4},
		{"abc def", 4, kKeyLeft, false, true, "abc def", 0},
		{"abc def", 5, kKeyRight, false, true, "abc def", 7},
		{"abc", 1, kKeyEnd, false, false, "abc", 3},
		{"abc", 2, kKeyPageUp, false, false, "abc", 0},
		{"abc", 0, kKeyLeft, false, false, "abc", 0},
		{"abc", 1, kKeyForwardDelete, false, false, "ac", 1},
	};
	for (const CCase& c : cases)
	{
		// A new tree per row, so no text, selection or undo state carries over.
		CBoxTree tree(freeBox("box", c.text, "word-break-chars=' '"));
		ASSERT_EQ("", tree.error);
		ASSERT_EQ("", tree.focus("box"));
		// An anchor and end of -1 mean no selection.
		tree.box("box").setCaret(c.caret, -1, -1, false);
		ASSERT_EQ("", tree.key("box", c.code, c.shift, c.ctrl));
		EXPECT_EQ(c.after, tree.text("box")) << c.text << " at " << c.caret << " key " << c.code;
		EXPECT_EQ(c.caretAfter, tree.box("box").caretIndex) << c.text << " at " << c.caret << " key " << c.code;
	}

	// Shift extends from the caret, then from the anchor; without Shift the selection collapses
	// to the side of the arrow.
	for (const auto& [code, caret] : {std::pair<std::int32_t, std::int32_t>{kKeyLeft, 1}, {kKeyRight, 3}})
	{
		// Shift+Right twice from 1 selects 1..3 with the caret at 3. A plain Left then puts the
		// caret at 1, a plain Right at 3, so the arrow is spent on collapsing the selection and
		// does not move a further character.
		CBoxTree tree(freeBox("box", "abcdef"));
		ASSERT_EQ("", tree.focus("box"));
		CReadOutAlt& box = tree.box("box");
		box.setCaret(1, -1, -1, false);
		ASSERT_EQ("", tree.key("box", kKeyRight, true));
		ASSERT_EQ("", tree.key("box", kKeyRight, true));
		EXPECT_EQ(1, box.selectionAnchor);
		EXPECT_EQ(3, box.selectionEnd);
		EXPECT_EQ(3, box.caretIndex);
		ASSERT_EQ("", tree.key("box", code));
		EXPECT_EQ(caret, box.caretIndex);
		EXPECT_FALSE(box.hasSelection());
	}
}

// Typing, pasting, the title and the parameter are the ways in that this test tries. The filter
// works on what the box shows and doesn't change the parameter behind it.
TEST(CReadOutAlt, NoWayInPassesTheLimitOrACharacterThatIsNotAccepted)
{
	CBoxTree tree(freeBox("box", "abcd", "max-paragraph-length='4'") + freeBox("digits", "1x2", "accept-chars='0123456789'") +
		nameBox("name", "accept-chars='abcdefghijklmnopqrstuvwxyz'"));
	ASSERT_EQ("", tree.error);
	ASSERT_EQ("", tree.focus("box", true));
	ASSERT_TRUE(tree.box("box").hasSelection());
	ASSERT_EQ("", tree.type("box", "z"));
	EXPECT_EQ("abcd", tree.text("box")) << "a full box takes no character, even over a selection";
	// Unlike a typed character, a paste does replace the selection in a full box: "abcd" goes, and
	// the first four of the five characters fit.
	setClipboardText(CString("vwxyz"));
	ASSERT_EQ("", tree.key("box", kKeyPaste));
	EXPECT_EQ("vwxy", tree.text("box"));

	EXPECT_EQ("12", tree.text("digits")) << "from the title";
	ASSERT_EQ("", tree.focus("digits"));
	ASSERT_EQ("", tree.type("digits", "a3b"));
	EXPECT_EQ("123", tree.text("digits"));
	// The last two bytes are one accented letter in UTF-8. It and the "-" are dropped one by one,
	// while the accepted 4 and 5 around them still go in.
	setClipboardText(CString("4-5\xC3\xA9"));
	ASSERT_EQ("", tree.key("digits", kKeyPaste));
	EXPECT_EQ("12345", tree.text("digits"));
	// A paste that keeps nothing stores no undo state: undo goes back past it to the start.
	CReadOutAlt& digits = tree.box("digits");
	const std::size_t states = digits.undoHistory.entries.size();
	setClipboardText(CString("x-y"));
	ASSERT_EQ("", tree.key("digits", kKeyPaste));
	EXPECT_EQ(states, digits.undoHistory.entries.size());
	EXPECT_EQ("12345", tree.text("digits"));

	// From the parameter: a name with characters the box refuses shows without them.
	CUIParam* name = tree.box("name").getUIParam();
	ASSERT_NE(nullptr, name);
	// Setting the parameter stores "Ab1c" unchanged. The box accepts lower-case letters alone, so
	// "A" and "1" are missing from its text.
	name->setValueFromText(0, CString("Ab1c"));
	EXPECT_EQ("Ab1c", tree.paramText("ui.name-bridge", 0));
	EXPECT_EQ("bc", tree.text("name"));
}


// Follows one box through its commits. The undo count rises by one for each changed text, from 1
// to 3, and stays put for an unchanged Return and for Escape.
TEST(CReadOutAlt, ReturnCommitsAChangedTextAndEscapeAnUnchangedOneNothing)
{
	// Without select-all on focus, the "d" typed below is added to "abc" instead of replacing it.
	CBoxTree tree(nameBox("name", "default-value='none' is-select-all-on-focus='false'"));
	ASSERT_EQ("", tree.error);
	ASSERT_EQ("abc", tree.text("name"));
	// Drops the calls recorded while the tree was loaded, so the counts below start at zero.
	tree.connector->clear();
	ASSERT_EQ("", tree.focus("name"));
	ASSERT_EQ("", tree.key("name", kKeyEscape));
	EXPECT_EQ("", tree.focused());
	EXPECT_EQ("abc", tree.text("name"));
	EXPECT_TRUE(tree.events->texts.empty()) << "Escape as the first key changes nothing";

	ASSERT_EQ("", tree.focus("name"));
	ASSERT_EQ("", tree.type("name", "d"));
	ASSERT_EQ("", tree.key("name", kKeyReturn));
	EXPECT_EQ("", tree.focused());
	EXPECT_EQ("abcd", tree.paramText("ui.name-bridge", 0));
	EXPECT_EQ(std::vector<std::string>{"abcd"}, tree.events->texts);
	EXPECT_EQ(1, tree.connector->count("submit-undo-data")) << "one undo step";
	EXPECT_EQ(-1, tree.box("name").caretIndex) << "no caret without the focus";

	// Unchanged: nothing is written or raised. Escape after typing: the old text stays.
	ASSERT_EQ("", tree.focus("name"));
	ASSERT_EQ("", tree.key("name", kKeyReturn));
	ASSERT_EQ("", tree.focus("name"));
	ASSERT_EQ("", tree.type("name", "xyz"));
	ASSERT_EQ("", tree.key("name", kKeyEscape));
	EXPECT_EQ("abcd", tree.text("name"));
	EXPECT_EQ("abcd", tree.paramText("ui.name-bridge", 0));
	EXPECT_EQ(1u, tree.events->texts.size());
	EXPECT_EQ(1, tree.connector->count("submit-undo-data"));

	// Emptied: "default-value" is committed and comes back as the parameter's text.
	ASSERT_EQ("", tree.focus("name", true));
	// The focus came by Tab, which selects the whole text even though select-all on focus is off,
	// so one Backspace empties the box.
	ASSERT_EQ("", tree.key("name", kKeyBackspace));
	ASSERT_EQ("", tree.key("name", kKeyReturn));
	EXPECT_EQ("none", tree.paramText("ui.name-bridge", 0));
	EXPECT_EQ("none", tree.text("name"));
	EXPECT_EQ(2, tree.connector->count("submit-undo-data"));

	// "paste" replaces the whole text and commits without the focus; "copy" takes it all.
	setClipboardText(CString("Lead"));
	ASSERT_EQ("", zem_test::takeText(tree.box("name").runEvent(CString("paste"))));
	EXPECT_EQ("Lead", tree.paramText("ui.name-bridge", 0));
	EXPECT_EQ("Lead", tree.text("name"));
	EXPECT_EQ(3, tree.connector->count("submit-undo-data"));
	// A different text is put on the clipboard first, so that finding "Lead" there afterwards
	// proves that "copy" wrote it.
	setClipboardText(CString("-"));
	ASSERT_EQ("", zem_test::takeText(tree.box("name").runEvent(CString("copy"))));
	CString copied;
	getClipboardText(copied);
	EXPECT_EQ("Lead", zem_test::text(copied));
}

// When the parameter's text gets shorter, caret, anchor and end are each limited to the new
// length, so later edits don't index past it.
TEST(CReadOutAlt, TheParameterRewritesTheTextAndTheCaretStaysInsideIt)
{
	CBoxTree tree(nameBox("name"));
	ASSERT_EQ("", tree.error);
	ASSERT_EQ("", tree.focus("name"));
	ASSERT_EQ("", tree.type("name", "de"));
	CReadOutAlt& box = tree.box("name");
	ASSERT_EQ(5, box.caretIndex);
	// Selects 1..5 of "abcde". With the text cut to "ab", caret and end drop from 5 to 2 and the
	// anchor stays at 1, so the Backspace below removes just the "b".
	box.setCaret(5, 1, 5, false);
	tree.box("name").getUIParam()->setValueFromText(0, CString("ab"));
	EXPECT_EQ("ab", tree.text("name")) << "the parameter wins, also while the box is edited";
	EXPECT_EQ(2, box.caretIndex);
	EXPECT_EQ(1, box.selectionAnchor);
	EXPECT_EQ(2, box.selectionEnd);
	ASSERT_EQ("", tree.key("name", kKeyBackspace));
	EXPECT_EQ("a", tree.text("name"));

	// A focus given by code, neither by a click nor by Tab: typing goes to the end.
	CBoxTree other(freeBox("box", "abc"));
	ASSERT_EQ("", other.focus("box"));
	ASSERT_EQ("", other.type("box", "x"));
	EXPECT_EQ("abcx", other.text("box"));
}

// "is-disabled" holds over a bound, active parameter; taking it away enables the box again.
TEST(CReadOutAlt, IsDisabledHoldsOverAnActiveParameter)
{
	CBoxTree tree(nameBox("name", "is-disabled='1'"));
	ASSERT_EQ("", tree.error);
	CReadOutAlt& box = tree.box("name");
	ASSERT_NE(nullptr, box.getUIParam());
	EXPECT_TRUE(box.isDisabled()) << "after the parameter was bound";
	// Tells the box again that its parameter is active; this must not override the attribute.
	box.onUIParamActivate(box.getUIParam());
	EXPECT_TRUE(box.isDisabled()) << "after the parameter's activity was told";
	ASSERT_EQ(nullptr, box.setAttrInt(CString("is-disabled"), 0, true));
	EXPECT_FALSE(box.isDisabled());
}

TEST(CReadOutAlt, AWideTextIsCutWithDotsAndItsCaretScrollsItNoFurtherThanTheBorder)
{
	CBoxTree tree(freeBox("wide", "abcdefghijkl", "text-alignment='left'") + freeBox("fits", "abc", "text-alignment='center'"));
	ASSERT_EQ("", tree.error);
	CReadOutAlt& wide = tree.box("wide");
	// 120 pixels in 92: right-aligned, 2 pixels left of the right border; cut at the left one.
	EXPECT_DOUBLE_EQ(120.0, wide.textWidth);
	EXPECT_DOUBLE_EQ(4.0, wide.overflowLimit);
	// The right border is at 100 - 4 = 96, the text ends 2 pixels before it at 94, and 94 - 120
	// gives -26.
	EXPECT_DOUBLE_EQ(-26.0, wide.textOrigin);
	EXPECT_DOUBLE_EQ(0.0, wide.scroll);
	ASSERT_TRUE(wide.prepareDraw());
	// Unfocused: the six characters left of the limit plus three dot advances are not drawn; the
	// dots stand before the first one drawn, the first dot at the border.
	ASSERT_EQ(9, wide.glyphCount);
	std::vector<std::int32_t> xs;
	for (std::int32_t i = 0; i < wide.glyphCount; ++i)
		xs.push_back(wide.glyphs[i].x);
	// Character i is drawn at 10 - 26 + 10 i. In box pixels the limit is 4 plus three dots of 10,
	// so 34, and the character with index 6 is the first to start there, at window x 44. The last
	// one is at 94. The dots follow in the list from right to left, with the leftmost at 10 + 4 =
	// 14.
	EXPECT_EQ((std::vector<std::int32_t>{44, 54, 64, 74, 84, 94, 34, 24, 14}), xs) << "window pixels, the box at x 10";

	ASSERT_EQ("", tree.focus("wide"));
	EXPECT_DOUBLE_EQ(0.0, wide.scroll) << "just focused: the end 2 pixels left of the border";
	// One pixel left of the text's end at 94.
	EXPECT_DOUBLE_EQ(93.0, wide.caretRect[0]);
	ASSERT_EQ("", tree.key("wide", kKeyHome));
	// The text starts at -26 and has to reach the border at 4, which takes 30 pixels.
	EXPECT_DOUBLE_EQ(30.0, wide.scroll);
	EXPECT_DOUBLE_EQ(4.0, wide.textOrigin + wide.scroll) << "the caret meets the left border";
	ASSERT_EQ("", tree.key("wide", kKeyLeft));
	EXPECT_DOUBLE_EQ(30.0, wide.scroll) << "and the text start goes no further right";
	ASSERT_EQ("", tree.key("wide", kKeyRight));
	// The caret moves to 14, still inside the borders, so nothing scrolls.
	EXPECT_DOUBLE_EQ(30.0, wide.scroll);
	ASSERT_EQ("", tree.key("wide", kKeyEnd));
	// The end moves from 94 to the border at 96.
	EXPECT_DOUBLE_EQ(2.0, wide.scroll) << "the end at the right border";
	ASSERT_TRUE(wide.prepareDraw());
	EXPECT_EQ(12, wide.glyphCount) << "focused: every glyph, no dots";

	CReadOutAlt& fits = tree.box("fits");
	EXPECT_DOUBLE_EQ(0.0, fits.overflowLimit);
	// Centred between the borders: 4 + (92 - 30) / 2. The line is 10 high in a box of 20, so its
	// top is at 5.
	EXPECT_DOUBLE_EQ(35.0, fits.textOrigin);
	EXPECT_DOUBLE_EQ(5.0, fits.textTop);
	ASSERT_EQ("", tree.focus("fits"));
	ASSERT_EQ("", tree.key("fits", kKeyHome));
	EXPECT_DOUBLE_EQ(0.0, fits.scroll) << "a text that fits never scrolls";
}

// The accented letter has no glyph in either font. "test" has a "?" to show in its place; "tiny"
// ends before that code, so the character stays in the text but gets neither a glyph nor an
// advance.
TEST(CReadOutAlt, AMissingGlyphIsAHalfOpaqueQuestionMarkOrTakesNoRoom)
{
	CBoxTree tree(freeBox("test", "") + boxXml("tiny", "", "tiny"));
	ASSERT_EQ("", tree.error);
	const char32_t withAccent[] = {U'1', 0xE9, U'2', 0};
	for (const char* name : {"test", "tiny"})
		ASSERT_EQ("", zem_test::takeText(tree.box(name).setAttr(CString("title"), CString(withAccent), true)));
	CReadOutAlt& test = tree.box("test");
	// One caret position before each character and one after the last: three characters give four.
	ASSERT_EQ(4, test.caretPositions.count());
	EXPECT_DOUBLE_EQ(30.0, test.textWidth);
	ASSERT_TRUE(test.prepareDraw());
	ASSERT_EQ(3, test.glyphCount);
	ASSERT_NE(nullptr, test.glyphs[1].image);
	// 32768 is the value of a normally drawn glyph here, and 16384 is half of it.
	EXPECT_EQ(32768, test.glyphs[0].image->opacity);
	EXPECT_EQ(16384, test.glyphs[1].image->opacity) << "the stand-in at half opacity";

	CReadOutAlt& tiny = tree.box("tiny");
	EXPECT_DOUBLE_EQ(20.0, tiny.textWidth);
	// The position after the accented letter is still the 10 pixels of the "1" before it, so the
	// caret has the same place on both sides of that letter.
	EXPECT_DOUBLE_EQ(10.0, tiny.caretPositions[2]) << "no room";
	ASSERT_TRUE(tiny.prepareDraw());
	EXPECT_EQ(2, tiny.glyphCount);
}

TEST(CReadOutAlt, TheMousePlacesTheCaretAtSixtyPercentAndDragsASelection)
{
	CBoxTree tree(freeBox("box", "abcdef", "text-alignment='left'") + freeBox("all", "abc", "is-select-all-on-focus='true'"));
	ASSERT_EQ("", tree.error);
	CReadOutAlt& box = tree.box("box");
	// Glyph i covers 4 + 10 i .. 14 + 10 i.
	const std::pair<double, std::int32_t> hits[] = {{2.0, 0}, {9.9, 0}, {10.1, 1}, {29.9, 2}, {30.1, 3}, {63.0, 6}, {90.0, 6}};
	// The caret goes behind a glyph once x passes 60 percent of its width. For glyph 0 the turn is
	// at 4 + 6 = 10, so 9.9 gives 0 and 10.1 gives 1; for glyph 2 it is at 24 + 6 = 30. Points
	// beyond either end of the text give 0 or the length, 6.
	for (const auto& [x, caret] : hits)
		EXPECT_EQ(caret, box.hitTest(x)) << x;

	ASSERT_EQ("", tree.focus("box"));
	// 15 lies in glyph 1 before its turn at 20, so the caret is 1. The move to 45 lies in glyph 4
	// before 50, which gives 4 and a selection of 1..4. Its rectangle starts at 4 + 10 = 14 and is
	// 30 wide.
	ASSERT_EQ("", tree.mouse("box", "mouse-press", 15.0));
	EXPECT_EQ(1, box.caretIndex);
	ASSERT_EQ("", tree.mouse("box", "mouse-move", 45.0));
	EXPECT_EQ(1, box.selectionAnchor);
	EXPECT_EQ(4, box.selectionEnd);
	ASSERT_EQ("", tree.mouse("box", "mouse-release", 45.0));
	ASSERT_EQ("", tree.mouse("box", "mouse-move", 60.0));
	EXPECT_EQ(4, box.selectionEnd) << "no drag without the button";
	EXPECT_DOUBLE_EQ(14.0, box.selectionRect[0]);
	EXPECT_DOUBLE_EQ(30.0, box.selectionRect[2]);
	ASSERT_EQ("", tree.mouse("box", "mouse-press", 15.0, true));
	EXPECT_EQ(0, box.selectionAnchor);
	EXPECT_EQ(6, box.selectionEnd) << "a double click selects all";

	// The click that focused a select-all box keeps the selection while it drags.
	CReadOutAlt& all = tree.box("all");
	ASSERT_EQ("", tree.focus("all"));
	ASSERT_EQ("", tree.mouse("all", "mouse-press", 15.0));
	ASSERT_EQ("", tree.mouse("all", "mouse-move", 30.0));
	EXPECT_EQ(0, all.selectionAnchor);
	EXPECT_EQ(3, all.selectionEnd);
	ASSERT_EQ("", tree.mouse("all", "mouse-release", 30.0));
	ASSERT_EQ("", tree.mouse("all", "mouse-press", 15.0));
	EXPECT_FALSE(all.hasSelection()) << "the next click places the caret";
}

// Time comes from a fake clock, so the blinking is checked to the millisecond without waiting.
TEST(CReadOutAlt, TheCaretBlinksWithTheWindowsTimerAndNeverShowsWithASelection)
{
	zem_test::CFakeLoopClock clock;
	CMainLoop loop{clock};
	CMainLoop::setMain(&loop);
	{
		CBoxTree tree(freeBox("box", "abc"));
		ASSERT_EQ("", tree.error);
		CReadOutAlt& box = tree.box("box");
		// Moves the clock on, in nanoseconds, lets the window render one frame and tells whether
		// the caret is lit after it.
		const auto frame = [&](std::int64_t ms) {
			clock.now += ms * 1'000'000;
			EXPECT_EQ("", zem_test::takeText(tree.window->raiseEvent(CString("render"), false)));
			return box.caretVisible;
		};
		ASSERT_EQ("", tree.focus("box"));
		EXPECT_TRUE(box.caretVisible);
		EXPECT_TRUE(frame(300)) << "lit a full interval after the move";
		EXPECT_FALSE(frame(300));
		// 100 ms are too few for a change; the 200 ms of the next frame complete the interval of
		// 300, and the caret is lit again.
		EXPECT_FALSE(frame(100)) << "not before the interval";
		EXPECT_TRUE(frame(200));
		EXPECT_FALSE(frame(300));
		// The caret is dark at this point. Moving it lights it at once and starts the interval
		// anew, so the next 300 ms still show it.
		ASSERT_EQ("", tree.key("box", kKeyLeft));
		EXPECT_TRUE(box.caretVisible);
		EXPECT_TRUE(frame(300));
		EXPECT_FALSE(frame(300));

		ASSERT_EQ("", tree.key("box", kKeyLeft));
		ASSERT_TRUE(box.prepareDraw());
		EXPECT_TRUE(box.drawsCaret);
		EXPECT_FALSE(box.drawsSelection);
		ASSERT_EQ("", tree.key("box", kKeySelectAll));
		ASSERT_TRUE(box.prepareDraw());
		// The blink state runs on under a selection; the draw flags are what keep the caret from
		// being painted.
		EXPECT_TRUE(box.caretVisible);
		EXPECT_FALSE(box.drawsCaret) << "caret or selection, never both";
		EXPECT_TRUE(box.drawsSelection);
		ASSERT_EQ("", zem_test::takeText(box.runEvent(CString("blur"))));
		ASSERT_TRUE(box.prepareDraw());
		EXPECT_FALSE(box.drawsCaret || box.drawsSelection) << "neither without the focus";
		// The blur left the caret lit. A further interval would turn it off if the box still
		// listened to the timer.
		frame(300);
		EXPECT_TRUE(box.caretVisible) << "the timer is no longer heard";
	}
	CMainLoop::setMain(nullptr);
}

// Tab walks the members of a group in order and wraps at both ends, asking at each step whether a
// member can take the focus. Hidden and disabled boxes stay in the list and are passed over.
TEST(CReadOutAlt, TabStepsThroughTheGroupSkippingHiddenAndDisabledBoxes)
{
	const std::string member = " tab-group='a.b' value-list-manual-tag='tab-list'";
	CBoxTree tree(freeBox("one", "1", member) + freeBox("two", "2", "tab-group='a#b' value-list-manual-tag='tab-list'") +
		freeBox("hidden", "h", member) + freeBox("off", "o", member + " is-disabled='1'") + freeBox("three", "3", member) +
		freeBox("solo", "s", "tab-group='s' value-list-manual-tag='tab-list'"));
	ASSERT_EQ("", tree.error);
	// The list is created under the main view from the "tab-list" template, with "." or "#" in the
	// group's name turned into "--".
	auto* list = dynamic_cast<CValueList*>(tree.main->findObject(CString(".tab-group-value-list-a--b")));
	ASSERT_NE(nullptr, list);
	// "one", "two", "hidden", "off" and "three"; "solo" has a list of its own.
	EXPECT_EQ(5, list->getValues().count()) << "\".\" and \"#\" name the same group";
	ASSERT_EQ("", zem_test::takeText(tree.box("hidden").setAttrInt(CString("is-visible"), 0, true)));
	tree.settle();

	ASSERT_EQ("", tree.focus("one"));
	ASSERT_EQ("", tree.key("one", kKeyTab, true));
	EXPECT_EQ("three", tree.focused()) << "Shift+Tab from the first goes to the last";
	EXPECT_TRUE(tree.box("three").hasSelection()) << "reached by Tab: all selected";
	ASSERT_EQ("", tree.key("three", kKeyTab));
	EXPECT_EQ("one", tree.focused());
	ASSERT_EQ("", tree.key("one", kKeyTab));
	EXPECT_EQ("two", tree.focused());
	ASSERT_EQ("", tree.key("two", kKeyTab));
	EXPECT_EQ("three", tree.focused()) << "hidden and disabled members are skipped";

	ASSERT_EQ("", tree.focus("solo"));
	ASSERT_EQ("", tree.key("solo", kKeyTab));
	EXPECT_EQ("solo", tree.focused()) << "a group of one";

	// A box that goes takes its name out of the list.
	CObject* gone = &tree.box("two");
	// After the detach the tree no longer holds the box, so it has to be released here. One of the
	// five names goes with it.
	gone->detachFromParent();
	gone->release();
	EXPECT_EQ(4, list->getValues().count());
}

// The event carries a key's label and the path of the caps button. That button's "is-active" is
// the state that decides the case: the label "A" types "a" while it is off and "A" while it is on.
// An empty label types nothing, and "OK" gives up the focus.
TEST(CReadOutAlt, TheVirtualKeyboardsKeysTypeAndCapsOnlyToggles)
{
	CBoxTree tree(freeBox("box", "") + "<ui:button-base name='caps' is-active='false'/>");
	ASSERT_EQ("", tree.error);
	ASSERT_EQ("", tree.focus("box"));
	const auto press = [&](const char* key) {
		CAttrMap params;
		params.findOrInsertCStr("key")->value.setFromString(CString(key));
		params.findOrInsertCStr("caps-button")->value.setFromString(CString("main.caps"));
		return zem_test::takeText(tree.box("box").runEvent(CString("virtual-keyboard-press"), params));
	};
	CObject* caps = tree.root->findObject(CString("main.caps"));
	ASSERT_NE(nullptr, caps);
	ASSERT_EQ("", press("A"));
	EXPECT_EQ("a", tree.text("box"));
	ASSERT_EQ("", press("CAPS"));
	EXPECT_TRUE(caps->getAttrBool("is-active"));
	EXPECT_EQ("a", tree.text("box")) << "CAPS types nothing";
	ASSERT_EQ("", press("A"));
	ASSERT_EQ("", press(""));
	EXPECT_EQ("aA", tree.text("box"));
	ASSERT_EQ("", press("Bkspace"));
	EXPECT_EQ("a", tree.text("box"));
	ASSERT_EQ("", press("OK"));
	EXPECT_EQ("", tree.focused());
}

// Opening the keyboard's window can make this window lose the system focus, which would end the
// edit that asked for the keyboard. A short guard time prevents it.
TEST(CReadOutAlt, AFocusThatOpensTheKeyboardIsNotTakenByTheKeyboardsWindow)
{
	CBoxTree tree(freeBox("box", "abc", "is-virtual-keyboard-allowed='true'"), "show-virtual-keyboard='true'");
	ASSERT_EQ("", tree.error);
	tree.shared->frameTime = 10.0;
	ASSERT_EQ("", tree.focus("box"));
	EXPECT_TRUE(tree.box("box").keyboardPending);
	// The guard ends 0.2 seconds after the frame time of the focus, 10.0. The loss at 10.1 falls
	// inside it and is ignored.
	EXPECT_DOUBLE_EQ(10.2, tree.window->keyFocusTime);
	tree.shared->frameTime = 10.1;
	ASSERT_EQ("", zem_test::takeText(tree.window->runEvent(CString("focus-lost"))));
	EXPECT_EQ("box", tree.focused()) << "the keyboard's window opening keeps the focus";
	// The frame time is still 10.1, so the guard would hold; Return has to end it for the focus to
	// go.
	ASSERT_EQ("", tree.key("box", kKeyReturn));
	EXPECT_EQ("", tree.focused()) << "Return lifts the guard";
}

TEST(CReadOutAlt, ACompactBoxIsAsWideAsItsText)
{
	CBoxTree tree(boxXml("box", "title='abcd' width='compact' height='compact'"));
	ASSERT_EQ("", tree.error);
	CReadOutAlt& box = tree.box("box");
	// Four glyphs of 10 pixels, without the borders; the height is the 8 + 2 of the line. A new
	// title updates the width at once.
	EXPECT_DOUBLE_EQ(40.0, box.getAttrDouble("compact-width"));
	EXPECT_DOUBLE_EQ(10.0, box.getAttrDouble("compact-height"));
	ASSERT_EQ("", zem_test::takeText(box.setAttr(CString("title"), CString("ab"), true)));
	EXPECT_DOUBLE_EQ(20.0, box.getAttrDouble("compact-width"));
}

TEST(CReadOutAlt, FontAndTabGroupFailuresAreReported)
{
	CBoxTree tree(freeBox("box", "abc"));
	ASSERT_EQ("", tree.error);
	CReadOutAlt& box = tree.box("box");
	// A font name that can't be resolved returns an error and leaves the current font in use, so
	// the width measured afterwards is still 30.
	const std::string empty = zem_test::takeText(box.setAttr(CString("font-name"), CString(""), true));
	EXPECT_NE(std::string::npos, empty.find("Attribute 'font-name' is empty")) << empty;
	const std::string missing = zem_test::takeText(box.setAttr(CString("font-name"), CString("shared::edit-fonts.none"), true));
	EXPECT_NE(std::string::npos, missing.find("Font 'shared::edit-fonts.none' not found.")) << missing;
	EXPECT_DOUBLE_EQ(30.0, box.textWidth) << "the font stays";

	// The template makes a plain object where a value list is needed, so the tab group fails while
	// the tree loads and the message ends up in "error".
	CBoxTree broken(freeBox("box", "abc", "tab-group='g' value-list-manual-tag='not-a-list'"));
	EXPECT_NE(std::string::npos, broken.error.find("could not be created")) << broken.error;
}

// Random keys, modifiers, clicks and clipboard texts (UTF-8 with key codes and zero bytes in
// it): the text keeps to "accept-chars" and the limit, caret, anchor and end to -1..length.
TEST(CReadOutAlt, ASeededStormOfInputKeepsTheTextAndTheCaretValid)
{
	CBoxTree tree(freeBox("box", "ab cd", "accept-chars='abcd 12' max-paragraph-length='12' word-break-chars=' '"));
	ASSERT_EQ("", tree.error);
	CReadOutAlt& box = tree.box("box");
	// The seed is fixed, so a failing step comes up again when the test is rerun.
	std::mt19937 random(8080);
	const auto pick = [&](int n) { return static_cast<int>(random() % static_cast<unsigned>(n)); };
	for (int step = 0; step < 4000; ++step)
	{
		// Keys such as Return and Escape give up the focus, so it is given back before the next
		// step, about half the time as if by Tab.
		if (tree.focused() != "box")
		{
			ASSERT_EQ("", tree.focus("box", pick(2) == 0));
		}
		const int what = pick(10);
		if (what < 5)
		{
			// About a third of the keys come from the renderer's codes 0xE001 to 0xE019; the
			// others run from 1 to 0x180, past the range of one byte.
			const std::int32_t code = pick(3) == 0 ? 0xE001 + pick(0x19) : 1 + pick(0x180);
			ASSERT_EQ("", tree.key("box", code, pick(2) == 0, pick(2) == 0));
		}
		else if (what < 7)
			ASSERT_EQ("", tree.mouse("box", pick(3) == 0 ? "mouse-move" : pick(2) == 0 ? "mouse-press" : "mouse-release",
				pick(140) - 20.0, pick(6) == 0));
		else if (what < 9)
		{
			std::string bytes;
			for (int n = pick(24); n > 0; --n)
				bytes.push_back(static_cast<char>(pick(8) == 0 ? 0 : pick(4) == 0 ? 0x80 + pick(0x40) : 0x20 + pick(0x60)));
			// Adds the UTF-8 forms of U+E006, which lies in the range of the key codes above, and
			// of U+FFFF. Neither is in the accepted set, so a paste has to drop them.
			if (pick(4) == 0)
				bytes += "\xEE\x80\x86\xEF\xBF\xBF";
			CString clip;
			clip.assignUTF8(bytes.c_str());
			setClipboardText(clip);
			ASSERT_EQ("", tree.key("box", kKeyPaste));
		}
		else
			ASSERT_EQ("", zem_test::takeText(box.setAttr(CString("title"), CString(pick(2) == 0 ? "dd1 2x" : "ab\x01" "cd 1212 1212 12"), true)));
		// Checked after each step, whatever it was, so a failure points at the input that caused
		// it.
		const CString& text = box.getEditText();
		ASSERT_LE(text.length(), 12);
		for (int i = 0; i < text.length(); ++i)
			ASSERT_TRUE(box.isCharAccepted(text.charAt(i)) && std::string("abcd 12").find(static_cast<char>(text.charAt(i))) != std::string::npos)
				<< step;
		// -1 stands for no caret or no selection; the length itself is valid, as the place after
		// the last character.
		for (std::int32_t position : {box.caretIndex, box.selectionAnchor, box.selectionEnd})
		{
			ASSERT_GE(position, -1) << step;
			ASSERT_LE(position, text.length()) << step;
		}
	}
}

// The fuzz entry's check over seeded random bytes: accepted sets, limits and UTF-8 with zero
// bytes, broken sequences and the renderer's key codes.
TEST(CReadOutAlt, SeededBytesKeepTheFilteredTextInsideTheAcceptedSetAndTheLimit)
{
	std::mt19937 random(80);
	for (int round = 0; round < 3000; ++round)
	{
		// 1 to 48 bytes. There is at least one, so the modulo by the size below doesn't divide by
		// zero.
		std::vector<std::uint8_t> bytes(1 + random() % 48);
		for (std::uint8_t& byte : bytes)
			byte = static_cast<std::uint8_t>(random() % 4 == 0 ? 0x80 + random() % 0x80 : random() % 0x80);
		// Each third round gets the UTF-8 form of U+E001 at a random place, possibly inside
		// another sequence, since random bytes alone would rarely form a key code.
		if (round % 3 == 0)
			bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(random() % bytes.size()), {0xEE, 0x80, 0x81});
		ASSERT_TRUE(zem::test::checkReadOutAltBytes(bytes.data(), bytes.size())) << round;
	}
}

} // namespace
} // namespace ZEM_UNITY_ID
