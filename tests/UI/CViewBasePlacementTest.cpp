/*
 * Checks how a view's attributes and events get from a name to a handler and on to the view's
 * area. The first tests look handlers up in class descriptors; the later ones load markup through
 * CPlacementTree, set attributes as text and read the area, the error line or the log. Bad input
 * shows in one of three ways: an error that leaves the old value, a log line with a fallback, or a
 * silent default. Registered tags outlive a test, so viewDescriptor and the rebinding test look
 * before they register. Sizes that depend on the window need a harness layout first.
 */
#include "UI/CViewBasePlacement.h"

#include "Core/CAttrMap.h"
#include "Core/CAttrValue.h"
#include "Core/CClassRegistry.h"
#include "Core/CErrorChain.h"
#include "KespCompressor/CCreatorTables.h"
#include "UI/CView.h"
#include "support/ErrorText.h"
#include "support/LogCapture.h"
#include "support/TestTags.h"
#include "support/ViewPaintHarness.h"
#include "support/ViewTree.h"
#include "UI/CViewArea.h"
#include "UI/CViewScale.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <limits>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CAttrMap;
using zem::CAttrValue;
using zem::CClassDescriptor;
using zem::CClassRegistry;
using zem::CErrorChain;
using zem::CObject;
using zem::CString;
using zem_test::text;

namespace {

// Registers the creator tables if they are not there yet, with the log captured meanwhile. The tag
// must be known to the registry, since the lookup result is dereferenced at once.
const CClassDescriptor& viewDescriptor(const char* tag = "ui:view")
{
	if (CClassRegistry::findCreator(CString("core:object")) == nullptr)
	{
		zem_test::CLogCapture log;
		EXPECT_EQ(zem::CCreatorTables::registerAll(), 0);
	}
	return *CClassRegistry::findCreator(CString(tag))->descriptor;
}

// Makes a chain of two lines, the message and its own location. A thunk that passes the chain on
// adds the third line.
CErrorChain* failure()
{
	return CErrorChain::add(nullptr, CString("test"), 1, zem::emptyString, CString("refused"));
}

// Every handler of the view bases fails, so the thunks' locations can be read.
class CFailingView : public zem::CView
{
public:
	// These three overrides cover the three handler forms: an attribute with its value, an event
	// without parameters and an event with a map.
	CErrorChain* attrWidth(CAttrValue& /*value*/) override { return failure(); }
	CErrorChain* onTimer() override { return failure(); }
	CErrorChain* onMousePress(CAttrMap& /*params*/) override { return failure(); }

	// Counted by the handler that the rebinding test binds, not by onMousePress.
	int ownPresses = 0;
};

std::string location(const char* header, int line)
{
	return std::string(header) + "( " + std::to_string(line) + " )";
}

// The chain's lines: the message, the test's own location, the thunk's location.
void expectThunkLocation(CErrorChain* error, const std::string& expected)
{
	// A failed ASSERT leaves only this helper, so the calling test goes on with its next check.
	ASSERT_NE(error, nullptr);
	ASSERT_EQ(error->lineCount(), 3);
	EXPECT_EQ(text(error->line(0)), "refused");
	// rfind from position 0 tests for a prefix, so text after the location does not matter.
	EXPECT_EQ(text(error->line(2)).rfind(expected, 0), 0u) << text(error->line(2));
	// The caller hands the chain over, and it is released here once its lines are read.
	CErrorChain::release(error);
}

} // namespace

TEST(CViewBasePlacement, ThunksNameTheDeclaringHeaderAndLine)
{
	const CClassDescriptor& descriptor = viewDescriptor();
	CFailingView view;
	CAttrValue value;
	value.setFromCString("10");
	CAttrMap params;

	// The expected line comes from a constant of the declaring class, so no line number is written
	// here. width, timer and mouse-press are declared in three different bases, which shows that a
	// thunk names the base and not the final class.
	expectThunkLocation(descriptor.attrHandlers.findCStr("width")->value(&view, value),
		location("UI/Controls/../CViewBasePlacement", zem::CViewBasePlacement::attrWidthLine));
	expectThunkLocation(descriptor.eventHandlers.findCStr("timer")->value.handler(&view),
		location("UI/Controls/../CViewBaseState", zem::CViewBaseState::onTimerLine));
	expectThunkLocation(descriptor.eventHandlers.findCStr("mouse-press")->value.paramHandler(&view, params),
		location("UI/Controls/../CViewBaseCtlEvents", zem::CViewBaseCtlEvents::onMousePressLine));

	// Success passes through without a chain.
	EXPECT_EQ(descriptor.attrHandlers.findCStr("height")->value(&view, value), nullptr);
	EXPECT_EQ(descriptor.eventHandlers.findCStr("blur")->value.handler(&view), nullptr);
}

TEST(CViewBasePlacement, ADerivedClassRebindingANameReplacesTheBaseHandler)
{
	const auto registerHandlers = [](CClassDescriptor& descriptor) {
		// The view chain's names first, as a derived class's register function does.
		const CClassDescriptor& base = viewDescriptor();
		for (auto* node = base.attrHandlers.first(); node != nullptr; node = base.attrHandlers.next(node))
			descriptor.bindAttr(text(node->key).c_str(), node->value);
		for (auto* node = base.eventHandlers.first(); node != nullptr; node = base.eventHandlers.next(node))
		{
			// takesParams tells which of the two handler pointers belongs to the binding, so an
			// event is bound again in the form it had in the base.
			if (node->value.takesParams)
				descriptor.bindEventParams(text(node->key).c_str(), node->value.paramHandler);
			else
				descriptor.bindEvent(text(node->key).c_str(), node->value.handler);
		}
		// Bound after the copied names, so it takes the place of the base handler for mouse-press.
		// The cast holds because this descriptor is registered together with the creator of
		// CFailingView.
		descriptor.bindEventParams("mouse-press", [](CObject* object, CAttrMap&) -> CErrorChain* {
			++static_cast<CFailingView*>(object)->ownPresses;
			return nullptr;
		});
	};
	// A second run in the same process finds the tag already registered and skips this.
	if (CClassRegistry::findCreator(CString("test:pressing-view")) == nullptr)
		zem_test::registerTag("test:pressing-view", &zem_test::createObject<CFailingView>, registerHandlers);

	CObject* root = zem::zemNew<CObject>();
	root->initRoot();
	CObject* child = nullptr;
	EXPECT_EQ(zem_test::takeText(root->addChild(CString("test:pressing-view"), CString("v"), child)), "");
	auto* view = dynamic_cast<CFailingView*>(child);
	ASSERT_NE(view, nullptr);
	CAttrMap params;
	// The empty result proves the replacement: CFailingView::onMousePress would have returned
	// "refused".
	EXPECT_EQ(zem_test::takeText(view->runEvent(CString("mouse-press"), params)), "");
	EXPECT_EQ(view->ownPresses, 1);
	// The names it did not rebind still reach the base thunks.
	EXPECT_NE(zem_test::takeText(view->runEvent(CString("timer")), true).find("UI/Controls/../CViewBaseState"),
		std::string::npos);
	root->release();
}

TEST(CViewBasePlacement, EveryViewClassAnswersReleaseChildBridged)
{
	// Called for its side effect, the registration of the creator tables.
	viewDescriptor();
	int views = 0;
	for (int k = 0; k < zem::CCreatorTables::kTableCount; ++k)
	{
		// A table ends with an entry whose create is null.
		for (const zem::CCreatorEntry* entry = zem::CCreatorTables::table(k); entry->create != nullptr; ++entry)
		{
			// An entry holds only a tag and a creator here, so an object is made to find out by
			// cast whether its class is a view, and released at once.
			CObject* object = entry->create();
			const bool isView = dynamic_cast<zem::CViewBasePlacement*>(object) != nullptr;
			object->release();
			if (!isView)
				continue;
			++views;
			const auto* bound = viewDescriptor(entry->tag).eventHandlers.findCStr("release-child-bridged");
			ASSERT_NE(bound, nullptr) << entry->tag;
			EXPECT_TRUE(bound->value.takesParams) << entry->tag;
		}
	}
	// Guards against a loop that finds hardly any views and so checks almost nothing.
	EXPECT_GT(views, 20);
}

TEST(CViewBasePlacement, EventsAreBoundInTheirForms)
{
	const CClassDescriptor& descriptor = viewDescriptor();
	// The form decides which pointer a caller must use, handler or paramHandler, so a changed form
	// breaks callers of that event. Note that focus takes a map while blur does not.
	const std::vector<std::pair<const char*, bool>> forms{{"blur", false}, {"focus", true}, {"mouse-enter", false},
		{"mouse-exit", false}, {"mouse-move", true}, {"mouse-wheel", true}, {"timer", false}, {"set-state", true},
		{"release-child-bridged", true}};
	for (const auto& [name, takesParams] : forms)
	{
		const auto* bound = descriptor.eventHandlers.findCStr(name);
		ASSERT_NE(bound, nullptr) << name;
		EXPECT_EQ(bound->value.takesParams, takesParams) << name;
	}
}

namespace {

// Counts what the placement layer calls on a view.
class CCountingView : public zem::CView
{
public:
	// Counts and then goes on to the base, so a visibility change keeps its normal effect.
	// onMouseExit below stops at the count.
	CErrorChain* onVisibilityChanged() override
	{
		++visibilityChanges;
		return zem::CView::onVisibilityChanged();
	}
	CErrorChain* onMouseExit() override
	{
		++mouseExits;
		return nullptr;
	}

	int visibilityChanges = 0;
	int mouseExits = 0;
};

// A loaded view tree whose views are counting views; the first error line in `error`.
struct CPlacementTree
{
	// The tags are registered before the load, which has to create views from them. A failed load
	// leaves its first line in error, so the tests check that before they use a view.
	explicit CPlacementTree(const std::string& body)
	{
		zem_test::registerViewTreeTags();
		zem_test::registerViewTag<CCountingView>("test:counting-view");
		root = zem_test::loadViewTree("test/ui/placement.xml", body, error);
	}
	~CPlacementTree()
	{
		// The destructor's body runs before the members are destroyed, so the scope and the log
		// capture outlive the tree.
		if (root != nullptr)
			root->release();
	}
	CPlacementTree(const CPlacementTree&) = delete;
	CPlacementTree& operator=(const CPlacementTree&) = delete;

	CCountingView* view(const char* path) const { return zem_test::findIn<CCountingView>(root, path); }
	// Sets the attribute as outside text with its handler run now; the error's first line.
	static std::string set(zem::CViewBasePlacement* view, const char* name, const char* value)
	{
		return zem_test::takeFirstLine(view->setAttrLiteral(CString(name), CString(value), true));
	}
	// Leaves out the lines that loading itself logs, so a test compares only what its attributes
	// caused.
	std::vector<std::string> lines() const { return log.linesButLoading(); }

	zem_test::CSharedObjectScope scope;
	zem_test::CLogCapture log;
	CObject* root = nullptr;
	std::string error;
};

// Nested calls build a tree: the result of an inner call is passed as the inside of the outer one.
std::string countingView(const std::string& name, const std::string& attributes, const std::string& inside = "")
{
	return "<test:counting-view name='" + name + "' " + attributes + ">" + inside + "</test:counting-view>";
}

} // namespace

TEST(CViewBasePlacement, ZOrderFromTheIndexText)
{
	// The view "v" is the third child of its parent; the panel is the root's first child
	// (z 0 + 1 + 100000 + 1000).
	const std::int32_t panel = 101001;
	// Without a target the view gets its parent's z, its number, its child position and 1000: "7"
	// gives 101001 + 7 + 3 + 1000 = 102011. A direct child of the root also adds 100000 per
	// position, so the third has 3 + 300000 + 1000 = 301003. A dynamic view adds 500 more.
	const struct
	{
		// Picks the parent of the view under test: the root itself or a panel below it.
		bool underRoot;
		// z-index-static-childs takes the place of the parent's z for static children, 40 + 1003,
		// while a dynamic child keeps 101001 + 1503. z-index-dynamic-childs gives dynamic children
		// their base, 110000000 + 301503.
		const char* parentAttributes;
		// "-1 ^" counts from the parent, 101001 - 1, and "3 ^^" from the root at 0. "topmost 45"
		// gives 900000000 + 45 x 100000 = 904500000. The word is case-sensitive, so "Topmost 45"
		// is read as a target named 45.
		const char* zText;
		const char* ownAttributes;
		// With an unknown target the number is dropped too: "5000 ^value-selector" ends at the
		// default, 1003 above the panel. "topmost 12475" would come to 2147500000 and stops at the
		// 32-bit maximum 2147483647.
		std::int32_t expected;
		// nullptr means that nothing may be logged apart from loading lines.
		const char* logged;
	} rows[] = {
		{false, "", "topmost 45", "", 904500000, nullptr},
		{false, "", "Topmost 45", "", panel + 1003, "Z-index target not found: 45 // root.panel.v"},
		{false, "", "-1 ^", "", panel - 1, nullptr},
		{false, "", "3 ^^", "", 3, nullptr},
		{false, "", "5000 ^value-selector", "", panel + 1003,
			"Z-index target not found: ^value-selector // root.panel.v"},
		{false, "", "", "", panel + 1003, nullptr},
		{false, "", "7", "", panel + 1010, nullptr},
		{false, "z-index-static-childs='40'", "", "", 40 + 1003, nullptr},
		{false, "z-index-static-childs='40'", "", "is-dynamic='true'", panel + 1503, nullptr},
		{true, "", "", "", 301003, nullptr},
		{true, "z-index-dynamic-childs='110000000'", "", "is-dynamic='true'", 110301503, nullptr},
		{false, "", "topmost 12475", "", 2147483647, nullptr},
		{false, "", "-2147483648", "", std::numeric_limits<std::int32_t>::min() + panel + 1003, nullptr},
	};
	for (const auto& row : rows)
	{
		const std::string children = "<test:counting-view name='a'/><test:counting-view name='b'/>" +
			countingView("v", std::string("z-index='") + row.zText + "' " + row.ownAttributes);
		const std::string body = row.underRoot
			? countingView("root", row.parentAttributes, children)
			: countingView("root", "", countingView("panel", row.parentAttributes, children));
		// A new tree for each row, because the index text is part of the markup and the log must
		// hold only this row's lines.
		CPlacementTree tree(body);
		ASSERT_EQ("", tree.error) << row.zText;
		const char* path = row.underRoot ? "root.v" : "root.panel.v";
		EXPECT_EQ(row.expected, tree.view(path)->zOrder()) << row.zText << " " << row.ownAttributes;
		const std::vector<std::string> logged =
			row.logged != nullptr ? std::vector<std::string>{row.logged} : std::vector<std::string>{};
		EXPECT_EQ(logged, tree.lines()) << row.zText;
	}
}

TEST(CViewBasePlacement, UnclipLevelAndDynamicFlagFollowTheParent)
{
	// A view without its own level gets its parent's plus one, 2 + 1 = 3, while a parent's 0 or -1
	// passes down unchanged. An own level of 0 counts as not set; 5 and 100 replace the inherited
	// level.
	const struct
	{
		const char* parentLevel;
		const char* ownLevel;
		int expected;
	} levels[] = {{"2", "", 3}, {"-1", "", -1}, {"", "", 0}, {"2", "0", 3}, {"2", "5", 5}, {"-1", "100", 100}};
	for (const auto& row : levels)
	{
		CPlacementTree tree(countingView("root", "", countingView("p", std::string("unclip-level='") + row.parentLevel + "'",
														  countingView("v", std::string("unclip-level='") + row.ownLevel + "'"))));
		ASSERT_EQ("", tree.error);
		EXPECT_EQ(row.expected, tree.view("root.p.v")->viewArea()->unclipLevel()) << row.parentLevel << "/" << row.ownLevel;
	}

	// The view "kept" asks for false but stays dynamic because its parent is. is-force-non-dynamic
	// does take a view out.
	CPlacementTree tree(countingView("root", "is-dynamic='true'",
		countingView("p", "is-dynamic='true'",
			countingView("kept", "is-dynamic='false'") + countingView("out", "is-force-non-dynamic='true'"))));
	ASSERT_EQ("", tree.error);
	EXPECT_FALSE(tree.view("root")->isDynamic()) << "a root view is never dynamic";
	EXPECT_TRUE(tree.view("root.p.kept")->isDynamic());
	EXPECT_FALSE(tree.view("root.p.out")->isDynamic());
}

TEST(CViewBasePlacement, OpacitiesAndTheirProducts)
{
	CPlacementTree tree(countingView("root", "", countingView("p", "", countingView("v", ""))));
	ASSERT_EQ("", tree.error);
	CCountingView* p = tree.view("root.p");
	CCountingView* v = tree.view("root.p.v");
	// Both attributes are limited to 0 ... 1, but text that is no number makes opacity 0 and
	// draw-opacity 1, so a typing mistake hides the view in one case and not in the other.
	const struct
	{
		const char* attribute;
		const char* text;
		double expected;
	} rows[] = {{"opacity", "0.5", 0.5}, {"opacity", "50%", 0.5}, {"opacity", "150%", 1.0}, {"opacity", "abc", 0.0},
		{"opacity", "-3", 0.0}, {"draw-opacity", "abc", 1.0}, {"draw-opacity", "0.25", 0.25},
		{"draw-opacity", "7", 1.0}};
	for (const auto& row : rows)
	{
		EXPECT_EQ("", CPlacementTree::set(v, row.attribute, row.text));
		const bool draw = std::string(row.attribute) == "draw-opacity";
		EXPECT_DOUBLE_EQ(row.expected, draw ? v->getDrawOpacity() : v->getOpacity()) << row.attribute << " " << row.text;
	}

	EXPECT_EQ("", CPlacementTree::set(v, "opacity", "0.5"));
	EXPECT_EQ("", CPlacementTree::set(p, "opacity", "0.4"));
	EXPECT_EQ("", CPlacementTree::set(tree.view("root"), "opacity", "0.5"));
	// 0.5 x 0.4 x 0.5: the view's own value times those of its two ancestors.
	EXPECT_DOUBLE_EQ(0.1, v->getEffectiveOpacity());
	EXPECT_EQ("", CPlacementTree::set(p, "draw-opacity", "0.5"));
	// The last table row left the view's own draw opacity at 1, so only the parent's 0.5 counts.
	// The opacity values set above play no part in this product.
	EXPECT_DOUBLE_EQ(0.5, v->getEffectiveDrawOpacity());

	// The same value again changes nothing and asks for no repaint.
	p->isFullyDirty = false;
	EXPECT_EQ("", CPlacementTree::set(p, "opacity", "40%"));
	EXPECT_FALSE(p->isFullyDirty);
	EXPECT_DOUBLE_EQ(0.1, v->getEffectiveOpacity());
	// Unclamped for animations.
	v->setOpacity(2.0);
	// 2.0 x 0.4 x 0.5, so the setter kept the 2 that the attribute would have limited to 1.
	EXPECT_DOUBLE_EQ(0.4, v->getEffectiveOpacity());
}

TEST(CViewBasePlacement, RepaintRequestsAreCheapAndIdempotent)
{
	CPlacementTree tree(countingView("root", "", countingView("v", "") + countingView("weak", "is-weak-hide='true'")));
	ASSERT_EQ("", tree.error);
	CCountingView* v = tree.view("root.v");
	v->isFullyDirty = false;
	// A mark that shows whether a request gets through: an accepted one resets it to 0.
	v->preparedFrame = 7;

	// One rectangle has no width and the other a height too small to count. Both are dropped and
	// leave the frame number alone.
	v->invalidateRect(1, 2, 0, 5);
	v->invalidateRect(1, 2, 5, 0.000001);
	EXPECT_EQ(0, v->dirtyRects.count());
	EXPECT_EQ(7, v->preparedFrame);
	for (int i = 0; i < 5; ++i)
		v->invalidateRect(i, 2, 3, 4);
	// The rectangles overlap but are not merged. They are stored with the area's position added,
	// so the last x is 4 + totalRect().x.
	ASSERT_EQ(5, v->dirtyRects.count());
	EXPECT_EQ(0, v->preparedFrame);
	EXPECT_EQ(4.0 + v->viewArea()->totalRect().x, v->dirtyRects[4].x);

	v->invalidate();
	EXPECT_TRUE(v->isFullyDirty);
	v->invalidateRect(0, 0, 10, 10);
	EXPECT_EQ(5, v->dirtyRects.count()) << "the whole view waits for its repaint";

	// While the pipeline prepares the view, nothing.
	v->isFullyDirty = false;
	// -1 marks a view that is being prepared. Requests made in that time are dropped, not kept for
	// later.
	v->preparedFrame = -1;
	v->invalidate();
	v->invalidateRect(0, 0, 10, 10);
	EXPECT_FALSE(v->isFullyDirty);
	EXPECT_EQ(5, v->dirtyRects.count());
	v->preparedFrame = 0;

	// Hiding: the current state does nothing; a weak hide tells nobody.
	EXPECT_EQ("", CPlacementTree::set(v, "is-hidden", "0"));
	EXPECT_EQ(0, v->visibilityChanges);
	EXPECT_EQ("", CPlacementTree::set(v, "is-hidden", "true"));
	EXPECT_EQ(1, v->visibilityChanges);
	EXPECT_FALSE(v->viewArea()->isShown());
	EXPECT_EQ("", CPlacementTree::set(v, "is-visible", "true"));
	EXPECT_EQ(2, v->visibilityChanges);
	EXPECT_TRUE(v->viewArea()->isShown());
	CCountingView* weak = tree.view("root.weak");
	EXPECT_EQ("", CPlacementTree::set(weak, "is-hidden", "1"));
	EXPECT_FALSE(weak->viewArea()->isShown());
	EXPECT_EQ(0, weak->visibilityChanges);
	weak->isFullyDirty = false;
	weak->invalidate();
	EXPECT_FALSE(weak->isFullyDirty) << "hidden views are not repainted";

	// Disabling runs "mouse-exit" only on a change.
	EXPECT_EQ("", zem_test::takeText(v->setDisabled(false)));
	EXPECT_EQ(0, v->mouseExits);
	EXPECT_EQ("", CPlacementTree::set(v, "is-disabled", "true"));
	EXPECT_TRUE(v->isDisabled());
	EXPECT_EQ(1, v->mouseExits);
	EXPECT_EQ("", zem_test::takeText(v->setDisabled(true)));
	EXPECT_EQ(1, v->mouseExits);
}

TEST(CViewBasePlacement, BorderSyntax)
{
	CPlacementTree tree(countingView("root", "", countingView("v", "")));
	ASSERT_EQ("", tree.error);
	CCountingView* v = tree.view("root.v");
	const std::string invalid = "Invalid border syntax: '%s' (2) // root.v";
	// A later part replaces an earlier one for the same side, so "LR5 LR0" gives 0, while * adds:
	// "L4 *L2" gives 6. Letters may be lower case, and a number without letters sets the four
	// sides.
	const struct
	{
		const char* text;
		double left, top, right, bottom;
		// "L", "-" and "1.2.3" give 0 without a log line, while "5L" and "1e3" are logged. Parsing
		// stops at the bad part: "T4 5L B2" keeps the top 4 and does not apply B2.
		bool logged;
	} rows[] = {
		{"4", 4, 4, 4, 4, false}, {"LR5", 5, 0, 5, 0, false}, {"LR10 TB5", 10, 5, 10, 5, false},
		{"TL10 RB-10", 10, 10, -10, -10, false}, {"LR5 LR0", 0, 0, 0, 0, false}, {"T1 B-3 B0", 0, 1, 0, 0, false},
		{"L4 *L2", 6, 0, 0, 0, false}, {"*3", 3, 3, 3, 3, false}, {"+5", 5, 5, 5, 5, false}, {"L+", 0, 0, 0, 0, false},
		{"B0.4", 0, 0, 0, 0.4, false}, {"L-2 R-2", -2, 0, -2, 0, false}, {"  l1   t2 ", 1, 2, 0, 0, false},
		{"L", 0, 0, 0, 0, false}, {"-", 0, 0, 0, 0, false}, {"1.2.3", 0, 0, 0, 0, false},
		{"5L", 0, 0, 0, 0, true}, {"L5px", 0, 0, 0, 0, true}, {"T4 5L B2", 0, 4, 0, 0, true}, {"1e3", 0, 0, 0, 0, true},
		{"1,5", 0, 0, 0, 0, true}, {"++5", 0, 0, 0, 0, true},
	};
	for (const auto& row : rows)
	{
		// log.lines is compared unfiltered here, so the loading lines and those of the row before
		// have to go first.
		tree.log.lines.clear();
		// Starting at -1 shows that parseBorder writes the four results itself, also for bad text.
		// "*3" gives 3 and not 2, so it adds to 0 and not to the value passed in.
		double l = -1, t = -1, r = -1, b = -1;
		v->parseBorder(CString(row.text), l, t, r, b, false, false);
		EXPECT_EQ(row.left, l) << row.text;
		EXPECT_EQ(row.top, t) << row.text;
		EXPECT_EQ(row.right, r) << row.text;
		EXPECT_EQ(row.bottom, b) << row.text;
		const std::vector<std::string> expected =
			row.logged ? std::vector<std::string>{"Invalid border syntax: '" + std::string(row.text) + "' (2) // root.v"}
					   : std::vector<std::string>{};
		EXPECT_EQ(expected, tree.log.lines) << row.text;
	}

	// Visual scale and rounding as each attribute uses them.
	v->viewArea()->viewScale()->visualScale = 1.5;
	double l = 0, t = 0, r = 0, b = 0;
	// 2.5 x 1.5 = 3.75 is rounded to 4, and the negative value below goes from -3.75 to -4.
	v->parseBorder(CString("B2.5"), l, t, r, b, true, true);
	EXPECT_EQ(4.0, b);
	v->parseBorder(CString("B-2.5"), l, t, r, b, true, true);
	EXPECT_EQ(-4.0, b);
	v->viewArea()->viewScale()->visualScale = 1.0;
	v->parseBorder(CString("B0.4"), l, t, r, b, true, true);
	EXPECT_EQ(0.0, b);
	v->viewArea()->viewScale()->visualScale = 2.0;
	// With only the last argument on the values are still scaled, 3 x 2 = 6 and -5 x 2 = -10, so
	// that argument is the one for the visual scale.
	v->parseBorder(CString("T3 B-5"), l, t, r, b, false, true);
	EXPECT_EQ(6.0, t);
	EXPECT_EQ(-10.0, b);
	v->viewArea()->viewScale()->visualScale = 1.0;

	CAttrValue value;
	// "0" switches the opaque border on with no width, which is not the same as an empty text:
	// that switches it off.
	value.setFromCString("0");
	EXPECT_EQ(nullptr, v->attrOpaqueBorder(value));
	EXPECT_TRUE(v->viewArea()->hasOpaqueBorder());
	value.setFromCString("");
	EXPECT_EQ(nullptr, v->attrOpaqueBorder(value));
	EXPECT_FALSE(v->viewArea()->hasOpaqueBorder());
}

TEST(CViewBasePlacement, AlignmentKeywords)
{
	CPlacementTree tree(countingView("root", "", countingView("v", "") + countingView("plain", "")));
	ASSERT_EQ("", tree.error);
	CCountingView* v = tree.view("root.v");
	EXPECT_EQ(0, tree.view("root.plain")->viewArea()->alignH()) << "no alignment: centred";

	// -1 stands for left or top, 0 for the centre, 1 for right or bottom. alignment-h takes "top"
	// as well and stores -1.
	const struct
	{
		const char* attribute;
		const char* text;
		int expected;
	} rows[] = {{"alignment-h", "left", -1}, {"alignment-h", "right", 1}, {"alignment-h", "center", 0},
		{"alignment-v", "top", -1}, {"alignment-v", "bottom", 1}, {"alignment-h", "top", -1},
		{"inline-alignment-h", "right", 1}, {"inline-alignment-v", "bottom", 1}};
	for (const auto& row : rows)
	{
		EXPECT_EQ("", CPlacementTree::set(v, row.attribute, row.text));
		const std::string name = row.attribute;
		const zem::CViewArea& area = *v->viewArea();
		const int stored = name == "alignment-h" ? area.alignH()
			: name == "alignment-v"              ? area.alignV()
			: name == "inline-alignment-h"       ? area.inlineAlignH()
												 : area.inlineAlignV();
		EXPECT_EQ(row.expected, stored) << row.attribute << " " << row.text;
	}

	// The keywords are case-sensitive, so "Left" is refused by the four attributes, and the
	// message names the one that was set.
	const struct
	{
		const char* attribute;
		const char* message;
	} failures[] = {{"alignment-h", "Invalid alignment-h 'Left'."}, {"alignment-v", "Invalid alignment-v 'Left'."},
		{"inline-alignment-h", "Invalid inline-alignment-h 'Left'."},
		{"inline-alignment-v", "Invalid inline-alignment-v 'Left'."}};
	for (const auto& row : failures)
		EXPECT_EQ(row.message, CPlacementTree::set(v, row.attribute, "Left"));
	// The 1 is left from "bottom" in the last row of the first table.
	EXPECT_EQ(1, v->viewArea()->inlineAlignV()) << "a refused keyword changes nothing";
}

TEST(CViewBasePlacement, SizesAndPlacements)
{
	CPlacementTree tree(countingView("root", "",
		countingView("v", "placement='overlay'") + countingView("flow", "placement='inline'") +
			countingView("tall", "placement='inline'") + countingView("m", "placement='overlay'") +
			countingView("scroll", "is-scrollable='true'", countingView("bar", "")) + countingView("plain", "")));
	ASSERT_EQ("", tree.error);
	zem_test::CViewPaintHarness harness(tree.view("root"), 0);
	// The window gives the root 300 x 200, the base for the percentages below.
	harness.openWindow(300, 200, 1.0);
	CCountingView* v = tree.view("root.v");
	const zem::CViewArea& area = *v->viewArea();
	// The visual scale applies to plain numbers, 26 x 2 = 52, but not to ratios: 50% is still half
	// of 300.
	v->viewArea()->viewScale()->visualScale = 2.0;

	const struct
	{
		const char* text;
		int mode;
		// -1 means that only the mode is checked.
		double width;
	} widths[] = {{"26", zem::CViewArea::SizeFixed, 52}, {"abc", zem::CViewArea::SizeFixed, 0},
		{"-4", zem::CViewArea::SizeFixed, 0}, {"50%", zem::CViewArea::SizeRatio, 150},
		{"x%", zem::CViewArea::SizeRatio, 0}, {"full-simple", zem::CViewArea::SizeFullSimple, 300},
		{"balanced", zem::CViewArea::SizeBalanced, -1}, {"compact", zem::CViewArea::SizeCompact, -1}};
	for (const auto& row : widths)
	{
		EXPECT_EQ("", CPlacementTree::set(v, "width", row.text)) << row.text;
		// The width is a result of the layout, so it has to run after the attribute is set and
		// before totalRect is read.
		EXPECT_EQ("", harness.layout());
		EXPECT_EQ(row.mode, area.widthMode()) << row.text;
		if (row.width >= 0)
		{
			EXPECT_DOUBLE_EQ(row.width, area.totalRect().width) << row.text;
		}
	}
	v->viewArea()->viewScale()->visualScale = 1.0;

	// "abc" above counted as the number 0, but these texts are refused. The refused size words
	// begin with b, c or f, as the size keywords do, and a malformed "compact" with a space after
	// it has a message of its own.
	const struct
	{
		const char* attribute;
		const char* text;
		const char* message;
	} failures[] = {{"width", "big", "Invalid width syntax 'big'."}, {"width", "fullsimple", "Invalid width syntax 'fullsimple'."},
		{"width", "compact 50% 60%", "Invalid compact width syntax 'compact 50% 60%'."},
		{"width", "compact50%", "Invalid width syntax 'compact50%'."},
		{"height", "compact 1% 2%", "Invalid compact height syntax 'compact 1% 2%'."},
		{"height", "boo", "Invalid height syntax 'boo'."}, {"height", "", "Height cannot be empty."},
		{"width", "", "Width cannot be empty."}, {"placement", "Top", "Invalid placement 'Top'."}};
	for (const auto& row : failures)
		EXPECT_EQ(row.message, CPlacementTree::set(v, row.attribute, row.text)) << row.text;
	// The refused "Top" left the placement given in the markup.
	EXPECT_EQ(zem::CViewArea::PlacementOverlay, area.placement());

	// A width or height from the parent's size takes an inline view out of the flow.
	CCountingView* flow = tree.view("root.flow");
	// The text of the placement attribute is rewritten along with the area's value: such a width
	// turns inline into top, such a height into left.
	EXPECT_EQ("", CPlacementTree::set(flow, "width", "compact 100%"));
	EXPECT_EQ("top", zem_test::text(flow->getAttrString("placement")));
	EXPECT_EQ(zem::CViewArea::PlacementTop, flow->viewArea()->placement());
	EXPECT_EQ(zem::CViewArea::SizeCompactRatio, flow->viewArea()->widthMode());
	CCountingView* tall = tree.view("root.tall");
	EXPECT_EQ("", CPlacementTree::set(tall, "height", "compact  50%"));
	EXPECT_EQ("left", zem_test::text(tall->getAttrString("placement")));
	EXPECT_EQ(zem::CViewArea::SizeCompactRatio, tall->viewArea()->heightMode());
	EXPECT_EQ("", harness.layout());
	// 50% of the window height 200. The two spaces in the text do not matter.
	EXPECT_DOUBLE_EQ(100.0, tall->viewArea()->totalRect().height);

	// "match" follows another view and ignores its own sizes.
	CCountingView* m = tree.view("root.m");
	// Setting placement-match reports no error even for a target that does not exist. The target
	// is looked up when the placement becomes "match", so it must be set first.
	EXPECT_EQ("", zem_test::takeText(m->setAttrLiteral(CString("placement-match"), CString("nothing"), false)));
	EXPECT_EQ("Invalid match 'nothing'.", CPlacementTree::set(m, "placement", "match"));
	EXPECT_EQ(zem::CViewArea::PlacementOverlay, m->viewArea()->placement());
	EXPECT_EQ("", zem_test::takeText(m->setAttrLiteral(CString("placement-match"), CString("^v"), false)));
	EXPECT_EQ("", CPlacementTree::set(m, "placement", "match"));
	EXPECT_EQ(zem::CViewArea::PlacementMatch, m->viewArea()->placement());
	EXPECT_EQ(v->viewArea(), m->viewArea()->matchArea());
	const int mode = m->viewArea()->widthMode();
	// "big" was refused under the overlay placement above. A matching view ignores it without an
	// error and keeps its mode.
	EXPECT_EQ("", CPlacementTree::set(m, "width", "big"));
	EXPECT_EQ(mode, m->viewArea()->widthMode());

	// Root views ignore placements; scrollers need a scrolling parent.
	const int rootPlacement = tree.view("root")->viewArea()->placement();
	EXPECT_EQ("", CPlacementTree::set(tree.view("root"), "placement", "top"));
	EXPECT_EQ(rootPlacement, tree.view("root")->viewArea()->placement());
	// Only the scroller message may be in the log when it is compared below.
	tree.log.lines.clear();
	CCountingView* plain = tree.view("root.plain");
	EXPECT_EQ("", CPlacementTree::set(plain, "placement", "scroller-v"));
	EXPECT_EQ(zem::CViewArea::PlacementInline, plain->viewArea()->placement());
	EXPECT_EQ(std::vector<std::string>{"Invalid placement 11, parent view does not support scrolling"}, tree.log.lines);
	EXPECT_EQ("", CPlacementTree::set(tree.view("root.scroll.bar"), "placement", "scroller-v"));
	EXPECT_EQ(zem::CViewArea::PlacementScrollerV, tree.view("root.scroll.bar")->viewArea()->placement());

	// Limits and compact sizes.
	EXPECT_EQ("", CPlacementTree::set(v, "compact-width", "40"));
	// "auto" after a number does not bring the automatic size back: the flag stays off and the
	// width stays 40.
	EXPECT_EQ("", CPlacementTree::set(v, "compact-width", "auto"));
	EXPECT_FALSE(area.autoCompactWidth());
	EXPECT_EQ("", harness.layout());
	EXPECT_DOUBLE_EQ(40.0, area.value(zem::CViewArea::CompactWidth));
	// 0 is raised to 0.0001 and 2 is lowered to 1. Text that is no number ends at 0.0001 as well.
	EXPECT_EQ("", CPlacementTree::set(v, "min-ratio-x", "0"));
	EXPECT_EQ("", CPlacementTree::set(v, "min-ratio-y", "2"));
	EXPECT_DOUBLE_EQ(0.0001, area.minRatioX());
	EXPECT_DOUBLE_EQ(1.0, area.minRatioY());
	EXPECT_EQ("", CPlacementTree::set(v, "min-ratio-x", "abc"));
	EXPECT_DOUBLE_EQ(0.0001, area.minRatioX());
	// A maximum has no balanced form, so that text gives the fixed mode without an error, as the
	// unknown word does for min-width. A negative percentage still selects the ratio mode.
	const struct
	{
		const char* attribute;
		const char* text;
		int mode;
	} limits[] = {{"min-width", "balanced", zem::CViewArea::SizeBalanced}, {"min-width", "compact", zem::CViewArea::SizeCompact},
		{"min-width", "10%", zem::CViewArea::SizeRatio}, {"min-width", "what", zem::CViewArea::SizeFixed},
		{"max-width", "10%", zem::CViewArea::SizeRatio}, {"max-width", "balanced", zem::CViewArea::SizeFixed},
		{"min-height", "compact", zem::CViewArea::SizeCompact}, {"max-height", "-5%", zem::CViewArea::SizeRatio}};
	for (const auto& row : limits)
	{
		EXPECT_EQ("", CPlacementTree::set(v, row.attribute, row.text));
		const std::string name = row.attribute;
		const int stored = name == "min-width" ? area.minWidthMode()
			: name == "max-width"              ? area.maxWidthMode()
			: name == "min-height"             ? area.minHeightMode()
											   : area.maxHeightMode();
		EXPECT_EQ(row.mode, stored) << row.attribute << " " << row.text;
	}
}

TEST(CViewBasePlacement, RandomTextsNeverCrashAndFailOnlyWithKnownMessages)
{
	CPlacementTree tree(countingView("root", "",
		countingView("p", "is-scrollable='true'", countingView("v", "placement='inline'") + countingView("w", ""))));
	ASSERT_EQ("", tree.error);
	const char* attributes[] = {"alignment-h", "alignment-v", "compact-width", "compact-height", "draw-opacity",
		"inline-alignment-h", "inline-alignment-v", "inner-border", "is-disabled", "is-hidden", "is-inline-vertical",
		"is-new-inline-row", "is-visible", "max-width", "max-height", "min-ratio-x", "min-ratio-y", "min-width",
		"min-height", "offset-x", "offset-y", "opacity", "opaque-border", "outer-border", "placement", "ratio-x",
		"ratio-y", "scroller-width", "scroller-height", "spread", "width", "height", "placement-match"};
	// Parts of valid texts are mixed with huge numbers, "nan" and bytes outside ASCII, so joining
	// them gives valid input as well as broken input.
	const char* pieces[] = {"L", "t", "R", "b", "*", "+", "-", ".", "%", " ", "  ", "0", "5", "99999999999", "1e308",
		"compact", "compact ", "full-simple", "balanced", "f", "c", "b", "match", "inline", "top", "scroller-h",
		"scroller-v", "^", "^^", "^w", "^v", "v", "left", "center", "auto", "true", "nan", "\xc3\xa9", "topmost "};
	const char* known[] = {"Invalid alignment-h '", "Invalid alignment-v '", "Invalid inline-alignment-h '",
		"Invalid inline-alignment-v '", "Invalid placement '", "Invalid match '", "Width cannot be empty.",
		"Height cannot be empty.", "Invalid compact width syntax '", "Invalid compact height syntax '",
		"Invalid width syntax '", "Invalid height syntax '"};
	// mt19937 with a fixed seed gives the same sequence in each run, so a failure can be repeated.
	// Reordering the draws below, or changing the lists, changes the texts that are tried.
	std::mt19937 random(20261213);
	for (int round = 0; round < 4000; ++round)
	{
		std::string text;
		// 0 to 4 pieces, so an empty text occurs too.
		const int count = static_cast<int>(random() % 5);
		for (int i = 0; i < count; ++i)
			text += pieces[random() % std::size(pieces)];
		const char* attribute = attributes[random() % std::size(attributes)];
		// The two siblings can name each other as match targets through "^v" and "^w". The tree is
		// kept for the whole loop, so an attribute also meets the states left by earlier rounds.
		zem::CViewBasePlacement* target = tree.view(random() % 2 == 0 ? "root.p.v" : "root.p.w");
		const std::string message = CPlacementTree::set(target, attribute, text.c_str());
		if (message.empty())
			continue;
		bool listed = false;
		// Messages that quote the random text can only be compared by their beginning.
		for (const char* prefix : known)
			listed |= message.rfind(prefix, 0) == 0;
		EXPECT_TRUE(listed) << attribute << " '" << text << "': " << message;
	}
	// Whatever the rounds left behind, the tree must still lay out without an error.
	EXPECT_EQ("", zem_test::CViewPaintHarness(tree.view("root"), 0).layout());
}

} // namespace
} // namespace ZEM_UNITY_ID
