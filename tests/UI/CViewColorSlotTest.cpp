// Slot assignments of "ui:view-color-slot" children.
#include "UI/CColorSlotTable.h"
#include "UI/CViewColorSlot.h"
#include "support/ErrorText.h"
#include "support/PaletteColors.h"
#include "support/StateSupport.h"
#include "support/ViewTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CString;
using zem::CView;

namespace {

// The name defaults to one shared file name; the refusal test passes another for its broken
// markup.
struct CTree : zem_test::CLoadedViewTree
{
	explicit CTree(const std::string& body, const char* name = "test/views/color-slot.xml") : CLoadedViewTree(body, name) {}
};

// Copies the names out so they compare by value; the position in the result is the slot index. The
// pointers are followed unchecked, so a slot without an assignment must still hold an empty name.
std::vector<std::string> slots(const CView* view)
{
	std::vector<std::string> names;
	for (const CString* name : view->getColorSlots()->slotNames)
		names.push_back(zem_test::text(*name));
	return names;
}

} // namespace

TEST(CViewColorSlot, AssignsSlotsOfTheTableTheViewUses)
{
	// Slot 2 is assigned before slot 1, so the table must first grow past a gap. An absolute path
	// gets a leading slash ("/PanelBorder"), and Indicator shows that leaving the flag out means a
	// relative name. The twin shares arrow's table, so its slot 3 lands there and makes four
	// entries.
	CTree tree("<ui:view name='main'>"
			   "<ui:view name='arrow' color='ScrollerButton'>"
			   "<ui:view-color-slot color='Glyph' slot-index='2' is-color-abs-path='false'/>"
			   "<ui:view-color-slot color='PanelBorder' slot-index='1' is-color-abs-path='true'/>"
			   "</ui:view>"
			   "<ui:view name='twin' shared-color='main.arrow'>"
			   "<ui:view-color-slot color='Indicator' slot-index='3'/>"
			   "</ui:view>"
			   "</ui:view>");
	ASSERT_EQ(tree.error, "");
	EXPECT_EQ(slots(tree.view("main.arrow")), (std::vector<std::string>{"", "/PanelBorder", "Glyph", "Indicator"}))
		<< "slot 2 on a one-slot table grows it; a shared table takes its sharers' slots";

	// The same name again keeps a resolved table clean; another name marks it.
	zem::CColorSlotTable& table = *tree.view("main.arrow")->getColorSlots();
	// Resolving first clears the dirty mark, so the check below sees only what the new child does.
	// Its attributes give the relative name "Glyph" for slot 2, just what the table already holds.
	table.update();
	zem::CViewColorSlot* slot = nullptr;
	zem::CAttrMap same;
	same.findOrInsertCStr("color")->value.setFromString(CString("Glyph"));
	same.findOrInsertCStr("slot-index")->value.setFromString(CString("2"));
	ASSERT_EQ(zem_test::takeText(tree.view("main.arrow")->createChild(slot, CString("ui:view-color-slot"), CString("again"),
				  false, nullptr, &same)),
		"");
	EXPECT_FALSE(table.isDirty);
	EXPECT_EQ(slot->view, tree.view("main.arrow"));
}

TEST(CViewColorSlot, RefusesOtherParentsAndNegativeSlots)
{
	struct Case
	{
		const char* what;
		std::string body;
		const char* message;
	};
	const Case cases[] = {
		{"not a view", "<core:object name='x'><ui:view-color-slot color='A' slot-index='0'/></core:object>",
			"Parent object is not a view."},
		{"negative", "<ui:view name='main'><ui:view-color-slot color='A' slot-index='-1'/></ui:view>",
			"Invalid color slot index -1."},
	};
	for (const Case& c : cases)
	{
		CTree tree(c.body, "test/views/color-slot-bad.xml");
		EXPECT_NE(tree.error.find(c.message), std::string::npos) << c.what << ": " << tree.error;
	}
}

TEST(CViewColorSlot, CombinedViewStatesNameTheirColours)
{
	zem_test::CStateTree tree("<test:note-view name='b' color='Button' has-view-states='true'>"
							  "<ui:view-state state-name='hover' state-attrs='color-state' color-state='Hover' duration='0.0' morph-duration='0.0'/>"
							  "<ui:view-state state-name='active' state-attrs='color-state' color-state='Active' duration='0.0' morph-duration='0.0'/>"
							  "<ui:view-color-slot color='Text' slot-index='1' is-color-abs-path='false'/>"
							  "</test:note-view>");
	ASSERT_EQ(tree.error, "");
	zem::CDynamicPalette& palette = *zem_test::paletteOf(tree.root);
	// A slot's colour name is the view's colour, the slot name, an underscore and the combined
	// state: "Button" + "Text" + "_ActiveHover" for slot 1, with nothing in the middle for slot 0.
	// The states combine in name order, although "hover" is set first.
	const zem::CColor* hoverActive = zem_test::setPaletteColor(palette, "Button_ActiveHover", 48, 112, 192);
	const zem::CColor* text = zem_test::setPaletteColor(palette, "ButtonText_ActiveHover", 255, 255, 255);
	zem_test::CNoteView* view = tree.view("main.b");
	ASSERT_EQ(zem_test::takeFirstLine(view->setState(CString("hover active"), false)), "");
	view->prepareColorStates();
	// Pointers are compared, so the slot has to give the palette's own entry, not merely an equal
	// colour.
	EXPECT_EQ(view->getColorSlots()->getSlotColor(0), hoverActive);
	EXPECT_EQ(view->getColorSlots()->getSlotColor(1), text);
}

} // namespace
} // namespace ZEM_UNITY_ID
