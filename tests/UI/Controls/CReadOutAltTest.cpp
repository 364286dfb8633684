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
#include "support/ParamControllerTree.h"
#include "support/TextWrapperSupport.h"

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
	std::vector<std::string> texts;
};

void registerEditEvents()
{
	zem_test::registerTag("test:edit-events", &zem_test::createObject<CEditEvents>, [](CClassDescriptor& d) {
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
	CObject* shared = CObject::sharedObject();
	if (shared == nullptr || shared->findObject(CString("edit-fonts")) != nullptr)
		return;
	CObject* folder = nullptr;
	CErrorChain::logAndRelease(shared->addChild(CString("core:object"), CString("edit-fonts"), folder));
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
			style->images.setCount(last + 1);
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
	explicit CBoxTree(const std::string& boxes, const std::string& uiExtra = "")
	{
		zem_test::registerControlTags();
		registerEditEvents();
		addEditFonts();
		getClipboardText(savedClipboard);
		const std::string ui = zem_test::recordingClientXml() + zem_test::bridgeXml("name-bridge", "name") +
			zem_test::bridgeXml("names-bridge", "names") +
			"<ui:global-settings name='global-settings' drag-precision='0.8' mouse-wheel-precision='0.5' "
			"shift-key-precision='0.5' " + uiExtra + "/>";
		const std::string body = "<ui:view name='main' is-root-view='true' window='main.window-renderer'>"
								 "<test:control-renderer name='window-renderer'/><test:edit-events name='events'/>"
								 "<template name='tab-list'><ui:value-list-manual/></template>"
								 "<template name='not-a-list'><core:object/></template>" +
			boxes + "</ui:view>";
		root = zem_test::loadViewTree("test/ui/readout-alt" + std::to_string(++made) + ".xml", body, error, "", ui);
		if (!error.empty())
			return;
		connector = dynamic_cast<zem_test::CRecordingConnector*>(root->findObject(CString("ui.interface-client-connector")));
		CParamSpec text{"Name"};
		text.dataType = kParamDataString;
		text.isSingleGroup = true;
		text.converter = "shared::audio.paramcvt.text";
		text.defaultTexts = {"abc"};
		connector->describe("name", text);
		text.defaultTexts = {"1", "2", "3", "4"};
		connector->describe("names", text);
		connector->pollBaseData();
		main = zem_test::findIn(root, "main");
		events = zem_test::findIn<CEditEvents>(root, "main.events");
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
		window->sectorMap = main->getSectorMap();
		harness = std::make_unique<zem_test::CViewPaintHarness>(main, 0);
		harness->openWindow(400.0, 300.0, 1.0);
		settle();
	}
	~CBoxTree()
	{
		harness.reset();
		if (root != nullptr)
			root->release();
		setClipboardText(savedClipboard);
	}
	CBoxTree(const CBoxTree&) = delete;
	CBoxTree& operator=(const CBoxTree&) = delete;

	void settle()
	{
		for (int i = 0; i < 4; ++i)
			EXPECT_EQ("", harness->layout());
	}
	CReadOutAlt& box(const char* name) const { return *zem_test::findIn<CReadOutAlt>(root, (std::string("main.") + name).c_str()); }
	std::string text(const char* name) const { return zem_test::text(box(name).getEditText()); }
	std::string focus(const char* name, bool isTab = false) { return zem_test::takeText(shared->setKeyFocus(&box(name), isTab)); }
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
		for (int i = 0; i < main->getChildCount() && failed.empty(); ++i)
			if (auto* other = dynamic_cast<CReadOutAlt*>(main->getChild(i)); other != nullptr && other->focused &&
				shared->getKeyFocusView() != other)
				failed = zem_test::takeText(other->runEvent(CString("blur")));
		return failed;
	}
	std::string type(const char* name, const std::string& typed)
	{
		for (char c : typed)
			if (std::string failed = key(name, static_cast<unsigned char>(c)); !failed.empty())
				return failed;
		return "";
	}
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
	std::string mouse(const char* name, const char* event, double x, bool isDouble = false)
	{
		CAttrMap params;
		params.findOrInsertCStr("x")->value.setDouble(x);
		params.findOrInsertCStr("is-double-click")->value.setInt(isDouble ? 1 : 0);
		return zem_test::takeText(box(name).runEvent(CString(event), params));
	}

	static inline int made = 0;
	zem_test::CSharedDataScope sharedData;
	zem_test::CSharedObjectScope writable;
	zem_test::CLogCapture log;
	CString savedClipboard;
	CObject* root = nullptr;
	CView* main = nullptr;
	std::string error;
	zem_test::CRecordingConnector* connector = nullptr;
	CEditEvents* events = nullptr;
	CWindowRenderer* window = nullptr;
	CWindowSharedData* shared = nullptr;
	std::unique_ptr<zem_test::CViewPaintHarness> harness;
};

std::string boxXml(const char* name, const std::string& attrs)
{
	return std::string("<ui:readout-alt name='") + name +
		"' font-name='shared::edit-fonts.test' is-focusable='true' inner-border='L4 R4' text-alignment-v='center' " + attrs + "/>";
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

	CBoxTree fresh(freeBox("box", "", "word-break-chars=' '"));
	ASSERT_EQ("", fresh.mouse("box", "mouse-press", 10.0));
	ASSERT_EQ("", fresh.focus("box"));
	ASSERT_EQ("", fresh.type("box", "abc"));
	for (int i = 0; i < 3; ++i)
		ASSERT_EQ("", fresh.key("box", kKeyBackspace));
	ASSERT_EQ("", fresh.key("box", kKeyUndo));
	EXPECT_EQ("", fresh.text("box")) << "single deletions join the step they follow";
}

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
		CBoxTree tree(freeBox("box", c.text, "word-break-chars=' '"));
		ASSERT_EQ("", tree.error);
		ASSERT_EQ("", tree.focus("box"));
		tree.box("box").setCaret(c.caret, -1, -1, false);
		ASSERT_EQ("", tree.key("box", c.code, c.shift, c.ctrl));
		EXPECT_EQ(c.after, tree.text("box")) << c.text << " at " << c.caret << " key " << c.code;
		EXPECT_EQ(c.caretAfter, tree.box("box").caretIndex) << c.text << " at " << c.caret << " key " << c.code;
	}

	// Shift extends from the caret, then from the anchor; without Shift the selection collapses
	// to the side of the arrow.
	for (const auto& [code, caret] : {std::pair<std::int32_t, std::int32_t>{kKeyLeft, 1}, {kKeyRight, 3}})
	{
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

TEST(CReadOutAlt, NoWayInPassesTheLimitOrACharacterThatIsNotAccepted)
{
	CBoxTree tree(freeBox("box", "abcd", "max-paragraph-length='4'") + freeBox("digits", "1x2", "accept-chars='0123456789'") +
		nameBox("name", "accept-chars='abcdefghijklmnopqrstuvwxyz'"));
	ASSERT_EQ("", tree.error);
	ASSERT_EQ("", tree.focus("box", true));
	ASSERT_TRUE(tree.box("box").hasSelection());
	ASSERT_EQ("", tree.type("box", "z"));
	EXPECT_EQ("abcd", tree.text("box")) << "a full box takes no character, even over a selection";
	setClipboardText(CString("vwxyz"));
	ASSERT_EQ("", tree.key("box", kKeyPaste));
	EXPECT_EQ("vwxy", tree.text("box"));

	EXPECT_EQ("12", tree.text("digits")) << "from the title";
	ASSERT_EQ("", tree.focus("digits"));
	ASSERT_EQ("", tree.type("digits", "a3b"));
	EXPECT_EQ("123", tree.text("digits"));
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
	name->setValueFromText(0, CString("Ab1c"));
	EXPECT_EQ("Ab1c", tree.paramText("ui.name-bridge", 0));
	EXPECT_EQ("bc", tree.text("name"));
}

} // namespace
} // namespace ZEM_UNITY_ID
