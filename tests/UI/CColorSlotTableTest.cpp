// A view's colour names resolved through the window's palette.
#include "UI/CColorSlotTable.h"
#include "UI/CDynamicColor.h"
#include "UI/CDynamicColorData.h"
#include "support/LogCapture.h"
#include "support/PaletteTree.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CColor;
using zem::CColorSlotTable;
using zem::CString;
using zem_test::CPaletteTree;
using zem_test::paletteColor;

namespace {

// The palette these tests share. "Alarm" is the one gradient, with 16 steps, so it alone can show
// which phase a lookup used: step 0 or step 15. There is no "PanelBorder_Active" entry, which the
// first test needs for the default colour.
const std::string kColours = paletteColor("Button", "tone='505050'") + paletteColor("Button_Error", "tone='b03020'") +
	paletteColor("ButtonText_Active", "tone='ffffff'") + paletteColor("PanelBorder", "tone='101010'") +
	paletteColor("Button_ActiveHover", "tone='3070c0'") + paletteColor("ButtonGlyph", "tone='d0d0d0'") +
	paletteColor("Disabled", "tone='555555'") + paletteColor("DisabledText", "tone='cccccc'") +
	paletteColor("Alarm", "gradient-size='16' tone='ff0000' tone2='000000'");

// A root table on the tree's palette.
struct CRootTable
{
	explicit CRootTable(CPaletteTree& tree) : table("test.root")
	{
		// The table is its own root, through a pointer to this object's own member. A copy of a
		// CRootTable would still point at the table of the one it was copied from, so build it in
		// place.
		table.rootTable = &table;
		table.setPalette(tree.palette);
		table.setBaseColor(CString("Button"));
	}
	CColorSlotTable table;
};

} // namespace

TEST(CColorSlotTable, FullNamesFromBaseNameAndState)
{
	zem_test::registerPluginTags();
	zem_test::CLogCapture log;
	CPaletteTree tree(kColours);
	ASSERT_EQ(tree.error, "");
	// Declared after the tree and so destroyed before it, as the table holds the tree's palette.
	CRootTable root(tree);
	CColorSlotTable& table = root.table;
	table.setSlotName(1, CString("Text"));
	table.setSlotName(2, CString("/PanelBorder"));
	table.setSlotName(3, CString("Glyph"));
	struct Case
	{
		int slot;
		const char* state;
		const char* expected;
	};
	const Case cases[] = {
		{0, "Error", "Button_Error"},
		{1, "Active", "ButtonText_Active"},
		{2, "", "PanelBorder"},
		{2, "Active", "PanelBorder_Active"},
		{0, "ActiveHover", "Button_ActiveHover"},
		{3, "", "ButtonGlyph"},
	};
	// Selections add up: one update() after the loop resolves the colours of each state chosen
	// here, and the checks below read them all.
	for (const Case& c : cases)
		table.selectState(CString(c.state));
	table.update();
	log.lines.clear();
	for (const Case& c : cases)
	{
		const int state = table.findState(CString(c.state));
		// Pointers are compared, so a match means the very colour object of the palette and not
		// one that merely looks the same.
		EXPECT_EQ(table.getSlotColor(c.slot, state), tree.palette->findColor(CString(c.expected), 0.0)) << c.expected;
	}
	// "PanelBorder_Active" is not in the palette: the default colour, logged as the lookup did.
	EXPECT_EQ(table.getSlotColor(2, table.findState(CString("Active"))), &tree.palette->defaultColor);
}

TEST(CColorSlotTable, RawColoursDisabledColoursAndPhase)
{
	CPaletteTree tree(kColours);
	ASSERT_EQ(tree.error, "");
	CRootTable root(tree);
	CColorSlotTable& table = root.table;
	// The table hands back this very address, so the colour has to live as long as the table uses
	// it.
	CColor own;
	own.buildLinearRamp(1, 2, 3);
	table.setBaseColor(CString("Alarm"));
	// Naming entry 2 also brings entry 1 into being, with an empty name. "RAW" makes entry 2 give
	// the pointer set below in place of a palette colour.
	table.setColorName(2, CString("RAW"));
	table.setRawColor(2, &own);
	table.setDisabledNames(CString("Alarm"));
	// Phase 1.0 picks the last of the 16 steps, gradient[15].
	table.setGradientPhase(1.0);
	table.update();
	const zem::CDynamicColorData* alarm = tree.color("Alarm")->record;
	EXPECT_EQ(table.getColor(0), alarm->gradient[15]) << "lookups use the gradient phase";
	EXPECT_EQ(table.getColor(1), table.getColor(0)) << "an entry grown empty is the base colour";
	EXPECT_EQ(table.getColor(2), &own);
	EXPECT_EQ(table.disabledColor, alarm->gradient[0]) << "disabled colours at phase 0";
	EXPECT_EQ(table.disabledTextColor, alarm->gradient[0]);
	EXPECT_FALSE(table.isDirty);
}

TEST(CColorSlotTable, ResolvesOnlyWhenNamesOrThePaletteChange)
{
	CPaletteTree tree(kColours);
	ASSERT_EQ(tree.error, "");
	CRootTable root(tree);
	CColorSlotTable child("test.child");
	// The child is given no palette; update() takes it from the root table.
	child.rootTable = &root.table;
	child.setBaseColor(CString("Button"));
	child.update();
	EXPECT_FALSE(child.isDirty);
	EXPECT_EQ(child.palette, tree.palette);

	child.setSlotName(0, CString());
	child.setBaseColor(CString("Button"));
	EXPECT_FALSE(child.isDirty) << "the same names again keep the table clean";
	child.selectState(CString("Error"));
	EXPECT_TRUE(child.isDirty);
	child.update();

	// The root's palette going away is noticed without the flag, logged once, and then waits.
	zem_test::CLogCapture log;
	root.table.palette = nullptr;
	child.update();
	child.update();
	EXPECT_EQ(log.lines, std::vector<std::string>{"PALETTE IS NULL"});
	// State 1 is "Error", resolved while the palette was still there.
	EXPECT_EQ(child.getSlotColor(0, 1), tree.palette->findColor(CString("Button_Error"), 0.0)) << "entries keep their colours";

	// Without a root table every read logs.
	CColorSlotTable orphan("test.orphan");
	log.lines.clear();
	orphan.update();
	orphan.update();
	EXPECT_EQ(log.lines, (std::vector<std::string>{"RootColors IS NULL", "RootColors IS NULL"}));
	EXPECT_EQ(orphan.getSlotColor(0), nullptr) << "nothing resolved, no palette to fall back on";
}

} // namespace
} // namespace ZEM_UNITY_ID
