/*
 * Loads small XML view trees and checks how views build, share and resolve their colour tables,
 * how loading fails, and when attribute changes queue a repaint. A test looks views up by dotted
 * path and then drives them through attributes or through the colour table itself. A loading error
 * is kept in the tree as text, so tests that need working views assert that it is empty first.
 */
#include "UI/CView.h"

#include "Core/CAttrValue.h"
#include "Core/CErrorChain.h"
#include "Other/CColor.h"
#include "UI/CColorSlotTable.h"
#include "UI/CDynamicPalette.h"
#include "UI/CLayoutGraph.h"
#include "UI/CViewArea.h"
#include "support/ErrorText.h"
#include "support/LogCapture.h"
#include "support/PaletteColors.h"
#include "support/ViewTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CColorSlotTable;
using zem::CObject;
using zem::CString;
using zem::CView;
using zem_test::text;

namespace {

struct CTree : zem_test::CLoadedViewTree
{
	explicit CTree(const std::string& body, const char* name = "test/views/tree.xml") : CLoadedViewTree(body, name) {}
};

// Copies the names into plain strings so a whole table compares in one expectation; an unnamed
// slot becomes an empty string and keeps its place.
std::vector<std::string> slotNames(const CColorSlotTable& table)
{
	std::vector<std::string> names;
	for (const CString* name : table.slotNames)
		names.push_back(text(*name));
	return names;
}

} // namespace

TEST(CView, ColourNamesAndSlots)
{
	CTree tree("<ui:view name='main' shared-color='main.a' color-slots='a|.|b'>"
			   "<ui:view name='a' color='Knob' disabled-color='Grey'/>"
			   "<ui:view name='b' shared-color='main.a'/>"
			   "</ui:view>");
	ASSERT_EQ(tree.error, "");
	CView* main = tree.view("main");
	CView* a = tree.view("main.a");
	CView* b = tree.view("main.b");
	EXPECT_FALSE(main->isColorShared) << "a root keeps its own table";
	EXPECT_EQ(text(main->getColorSlots()->baseColor), "Panel");
	// The list is split at '|' and a lone '.' gives an empty name, so 'a|.|b' makes three slots
	// and b is slot 2.
	EXPECT_EQ(slotNames(*main->getColorSlots()), (std::vector<std::string>{"a", "", "b"}));
	EXPECT_EQ(text(a->getColorSlots()->baseColor), "Knob") << "the XML colour wins over the default";
	EXPECT_EQ(text(a->getColorSlots()->disabledColorName), "Grey");
	EXPECT_EQ(text(a->getColorSlots()->disabledTextColorName), "Grey");
	EXPECT_EQ(a->getColorSlots()->rootTable, main->getColorSlots());
	EXPECT_TRUE(b->isColorShared);
	EXPECT_EQ(b->getColorSlots(), a->getColorSlots());

	// Names resolve through the palette: list entries, whole names, states.
	zem::CDynamicPalette* palette = zem_test::paletteOf(tree.root);
	const zem::CColor* panel = zem_test::setPaletteColor(*palette, "Panel", 40, 40, 40, 1.0);
	// The name to look up is put together from base colour, slot name and state: Panel, a and
	// Hover give Panela_Hover.
	const zem::CColor* panelA = zem_test::setPaletteColor(*palette, "Panela_Hover", 90, 0, 0, 1.0);
	const zem::CColor* whole = zem_test::setPaletteColor(*palette, "Accent", 0, 90, 0, 1.0);
	CColorSlotTable& table = *main->getColorSlots();
	*table.slotNames[1] = "/Accent";
	// The slot name was written straight into the table, so the table must be marked by hand
	// before it resolves again. The leading slash makes Accent a whole name, not a suffix to
	// Panel.
	table.isDirty = true;
	EXPECT_EQ(main->getColor(0), panel);
	table.selectState(CString("Hover"));
	table.update();
	EXPECT_EQ(table.getSlotColor(0), panelA);
	// State 0 is passed explicitly because Hover is selected by now and the palette was given no
	// hover variant of Accent.
	EXPECT_EQ(table.getSlotColor(1, 0), whole);
	EXPECT_EQ(table.getSlotColor(2), &palette->defaultColor) << "missing names take the fallback colour";

	zem_test::CLogCapture log;
	EXPECT_EQ(main->getColor(7), &palette->defaultColor);
	EXPECT_EQ(table.getSlotColor(9), &palette->defaultColor);
	ASSERT_EQ(log.lines.size(), 2u);
	EXPECT_EQ(log.lines[0], "WRONG COLOR INDEX 7");
	// rfind with position 0 is a starts-with check, which leaves out the value after 0x. State 1
	// is the Hover selected above.
	EXPECT_EQ(log.lines[1].rfind("WRONG SLOT INDEX 9 (state 1) // 0x", 0), 0u) << log.lines[1];
}

// A view that borrows "shared-color" keeps the table alive when its owner goes first.
TEST(CView, SharedColourTableOutlivesItsOwner)
{
	CTree tree("<ui:view name='main'>"
			   "<ui:view name='owner' color='Knob'/>"
			   "<ui:view name='borrower' shared-color='main.owner'/>"
			   "</ui:view>",
		"test/views/shared-colour.xml");
	ASSERT_EQ(tree.error, "");
	CView* owner = tree.view("main.owner");
	CView* borrower = tree.view("main.borrower");
	CColorSlotTable* table = borrower->getColorSlots();
	ASSERT_EQ(table, owner->getColorSlots());
	// From here on only the borrower is left to keep the table alive. Equal pointers alone would
	// not reveal a freed table, so the checks below also read its base colour and resolve it
	// again.
	owner->release();
	ASSERT_EQ(borrower->getColorSlots(), table);
	EXPECT_EQ(text(table->baseColor), "Knob");
	zem::CDynamicPalette* palette = zem_test::paletteOf(tree.root);
	const zem::CColor* knob = zem_test::setPaletteColor(*palette, "Knob", 10, 20, 30, 1.0);
	table->isDirty = true;
	EXPECT_EQ(borrower->getColor(0), knob);
}

TEST(CView, InitFailures)
{
	struct CCase
	{
		const char* body;
		const char* message;
	};
	// The cases are a view placed under a plain object, a shared-color path that leads nowhere,
	// and one that leads to an object which is not a view.
	const CCase cases[] = {
		{"<ui:view name='main'><core:object name='holder'><ui:view name='v'/></core:object></ui:view>",
			"Unable to find sector map."},
		{"<ui:view name='main'><ui:view name='v' shared-color='main.none'/></ui:view>", "Unable to find shared color."},
		{"<ui:view name='main'><core:object name='x'/><ui:view name='v' shared-color='main.x'/></ui:view>",
			"Unable to find shared color."},
	};
	int index = 0;
	for (const CCase& c : cases)
	{
		// Each case loads under its own name, failure0 to failure2. The temporary string lives
		// until the constructor has returned.
		CTree tree(c.body, ("test/views/failure" + std::to_string(index++) + ".xml").c_str());
		EXPECT_EQ(tree.error, c.message) << c.body;
	}
}

TEST(CView, HandlersInvalidateOnChangeOnly)
{
	CTree tree("<ui:view name='main'><ui:view name='v'/><core:object name='plain'/></ui:view>");
	ASSERT_EQ(tree.error, "");
	CView* v = tree.view("main.v");
	zem::CLayoutGraph& graph = *v->viewArea()->graph();
	// Takes the queue away and counts it, so a call reports only the repaints queued since the
	// previous call. No queue counts as 0.
	auto queued = [&graph] {
		zem::CLayoutGraph::CQueue* queue = graph.takeRepaintQueue();
		const int n = queue != nullptr ? queue->count() : 0;
		zem::CLayoutGraph::releaseQueue(queue);
		return n;
	};
	// Drops whatever loading the tree has queued, so the counts below belong to setAttr alone.
	queued();
	EXPECT_EQ(zem_test::takeText(v->setAttr(CString("debug-area"), CString("0"), true)), "");
	EXPECT_EQ(queued(), 0) << "the same debug-area value";
	EXPECT_EQ(zem_test::takeText(v->setAttr(CString("debug-area"), CString("1"), true)), "");
	EXPECT_TRUE(v->debugArea);
	EXPECT_EQ(queued(), 1);
	EXPECT_EQ(zem_test::takeText(v->setAttr(CString("color"), CString("Meter"), true)), "");
	EXPECT_EQ(text(v->getColorSlots()->baseColor), "Meter");
	EXPECT_EQ(queued(), 1);

	// A handler's error names the view class's header through the thunk.
	zem::CErrorChain* error = v->setAttr(CString("image-set"), CString("main.plain"), true);
	// main.plain exists but is a plain object, so the handler must refuse it and leave imageSet
	// null.
	ASSERT_NE(error, nullptr);
	const std::string all = zem_test::takeText(error, true);
	EXPECT_NE(all.find("UI/Controls/../CView("), std::string::npos) << all;
	EXPECT_EQ(v->imageSet, nullptr);

	// Palette changes mark the table through the subscription of the root view.
	v->getColorSlots()->update();
	EXPECT_EQ(zem_test::takeText(zem_test::paletteOf(tree.root)->raiseEvent(CString("dynamic-palette-updated"), false)), "");
	EXPECT_TRUE(tree.view("main")->getColorSlots()->isDirty);
}

} // namespace
} // namespace ZEM_UNITY_ID
