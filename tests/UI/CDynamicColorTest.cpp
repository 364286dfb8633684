// One named colour of the palette: its init, its names, and when it recomputes.
#include "UI/CDynamicColor.h"
#include "UI/CDynamicColorData.h"
#include "support/LogCapture.h"
#include "support/PaletteTree.h"

#include <gtest/gtest.h>

#include <string>

namespace ZEM_UNITY_ID {
namespace {

using zem::CDynamicColor;
using zem::CString;
using zem_test::CPaletteTree;
using zem_test::paletteColor;

TEST(CDynamicColor, TonesParseAndFormat)
{
	struct Case
	{
		const char* text;
		std::int32_t tone;
		const char* formatted;
	};
	// Parsing and formatting are checked against the same tone, so the formatted text can differ
	// from the input: "FfA0b1" comes back in lower case and "0" padded to "000000". Empty and
	// malformed text both give -1, and -1 formats to empty text.
	const Case cases[] = {
		{"454545", 0x454545, "454545"},
		{"FfA0b1", 0xffa0b1, "ffa0b1"},
		{"", -1, ""},
		{"12x4", -1, ""},
		{"0", 0, "000000"},
	};
	for (const Case& c : cases)
	{
		EXPECT_EQ(CDynamicColor::parseTone(CString(c.text)), c.tone) << c.text;
		EXPECT_EQ(zem_test::text(CDynamicColor::formatTone(c.tone)), c.formatted) << c.text;
	}
}

TEST(CDynamicColor, EditableFeaturesAndHoverNames)
{
	// The letters are read in order and a sign holds for the letter after it. In 'tco-o' opacity
	// is switched on and then off again, which leaves tone and contrast; in '-t+b' the plus
	// returns to switching on, so only brightness remains.
	CPaletteTree tree(paletteColor("Panel", "editable-features='tco-o'") +
		paletteColor("ButtonABIndicator", "editable-features='-t+b' editable-brightness-min='-5' editable-brightness-max='60'") +
		paletteColor("Button_Active", "editable-features='e'"));
	ASSERT_EQ(tree.error, "");
	const CDynamicColor* panel = tree.color("Panel");
	EXPECT_TRUE(panel->isToneEditable);
	EXPECT_TRUE(panel->isContrastEditable);
	EXPECT_FALSE(panel->isOpacityEditable);
	EXPECT_FALSE(panel->isBrightnessEditable);
	EXPECT_TRUE(panel->isEditable());
	// The hover name depends on whether the name already has a state part: "Panel" gains "_Hover",
	// while "Button_Active" below already has its underscore and gains only "Hover".
	EXPECT_EQ(zem_test::text(panel->hoverName), "Panel_Hover");

	const CDynamicColor* indicator = tree.color("ButtonABIndicator");
	EXPECT_FALSE(indicator->isToneEditable);
	EXPECT_TRUE(indicator->isBrightnessEditable);
	EXPECT_EQ(indicator->editableBrightnessMin, -5.0);
	EXPECT_EQ(indicator->editableBrightnessMax, 60.0);
	EXPECT_EQ(zem_test::text(indicator->hoverName), "ButtonABIndicator_Hover");

	const CDynamicColor* active = tree.color("Button_Active");
	EXPECT_TRUE(active->isEnabledEditable);
	EXPECT_FALSE(active->isEditable()) << "an enable switch alone is no edit";
	EXPECT_EQ(zem_test::text(active->hoverName), "Button_ActiveHover");
	EXPECT_EQ(active->initialTone, 0x454545);
	EXPECT_EQ(active->initialContrast, 0.5);
}

TEST(CDynamicColor, InitFailures)
{
	struct Case
	{
		const char* what;
		std::string colours;
		// A part of the expected error, searched for inside the whole text, so any context around
		// the message does not matter.
		const char* message;
	};
	const Case cases[] = {
		{"unknown letter", paletteColor("A", "editable-features='tx'"), "Invalid characters in editable-features attribute."},
		{"no gradient", "<ui:dynamic-color name='A' palette='^' tone='454545'/>", "Gradient size not defined."},
		{"zero gradient", "<ui:dynamic-color name='A' palette='^' gradient-size='0'/>", "Gradient size not defined."},
		{"copy outside a colour", "<core:object name='G'><ui:dynamic-color name='A' palette='^^' is-copy-parent-color='true'/></core:object>",
			"Parent dynamic color not found."},
		{"no palette", "<ui:dynamic-color name='A' gradient-size='1'/>", "cannot be empty"},
		{"not a palette", "<ui:dynamic-color name='A' palette='^cmods' gradient-size='1'/>", "incompatible type"},
	};
	for (const Case& c : cases)
	{
		// Capture and tree are built anew for each case, so a failed init leaves nothing behind
		// for the next one.
		zem_test::CLogCapture log;
		CPaletteTree tree(c.colours);
		EXPECT_NE(tree.error.find(c.message), std::string::npos) << c.what << ": " << tree.error;
	}
	// A copy reads no gradient size of its own.
	CPaletteTree copy(paletteColor("Border", "", "<ui:dynamic-color name='LevelMeter' palette='^^' is-copy-parent-color='true' gradient-size='0'/>"));
	EXPECT_EQ(copy.error, "");
	// A copying colour has no computed record of its own, so code that walks the colours must
	// expect null here.
	EXPECT_EQ(copy.color("Border.LevelMeter")->record, nullptr);
}

TEST(CDynamicColor, RecomputesOnlyOnChangeOnceReady)
{
	CPaletteTree tree(paletteColor("Panel", "is-hoverable='true'") + paletteColor("Flat", ""));
	ASSERT_EQ(tree.error, "");
	CDynamicColor* panel = tree.color("Panel");
	ASSERT_TRUE(panel->isReady);
	EXPECT_EQ(tree.updates(), 0) << "the first computation happens before anyone listens";
	// The revision is kept to tell a skipped computation from one that ran and gave the same
	// colours: it must not move when brightness is set to the 0.0 it already has.
	const std::int32_t revision = panel->record->gradient[0]->revision;

	ASSERT_EQ(zem_test::takeText(panel->setAttrDouble(CString("brightness"), 0.0, true)), "");
	EXPECT_EQ(tree.updates(), 0) << "an unchanged brightness notifies nothing";
	EXPECT_EQ(panel->record->gradient[0]->revision, revision);

	ASSERT_EQ(zem_test::takeText(panel->setAttrDouble(CString("brightness"), 4.0, true)), "");
	EXPECT_EQ(tree.updates(), 1);
	EXPECT_TRUE(panel->isBrightnessPositive);
	ASSERT_EQ(zem_test::takeText(panel->setAttrDouble(CString("brightness"), 0.0, true)), "");
	EXPECT_FALSE(panel->isBrightnessPositive);
	// Going back to 0.0 is a change from 4.0 and counts like any other, so the total is now two.
	EXPECT_EQ(tree.updates(), 2);

	// The palette's own value reaches its colours through their references.
	ASSERT_EQ(zem_test::takeText(tree.palette->setAttr(CString("tone"), CString("808080"), true)), "");
	// Neither colour sets a tone itself, so one change on the palette has to show in both records.
	EXPECT_EQ(panel->record->tone, 0x808080);
	EXPECT_EQ(tree.color("Flat")->record->tone, 0x808080);

	// Hover brightness recomputes hoverable colours only; the others store it with the next change.
	CDynamicColor* flat = tree.color("Flat");
	// The tone change above also notified, so the count is taken afresh before the hover
	// brightness is changed.
	const int before = tree.updates();
	ASSERT_EQ(zem_test::takeText(tree.root->findObject(CString("ui.palette.cmods"))->setAttrDouble(CString("hover-brightness"), 9.0, true)), "");
	EXPECT_EQ(panel->record->hoverBrightness, 9.0);
	// "Flat" is not hoverable, so its record keeps the old 6.0 although the value it refers to is
	// already 9.0. That is why the count rises by one and not by two.
	EXPECT_EQ(flat->record->hoverBrightness, 6.0);
	EXPECT_EQ(tree.updates(), before + 1);
	// The contrast edit has nothing to do with hovering, but it recomputes the record, and this is
	// when "Flat" picks up the waiting 9.0.
	ASSERT_EQ(zem_test::takeText(flat->setAttrDouble(CString("contrast"), 0.6, true)), "");
	EXPECT_EQ(flat->record->hoverBrightness, 9.0);

	// Not ready: attribute changes wait.
	panel->isReady = false;
	ASSERT_EQ(zem_test::takeText(panel->setAttrDouble(CString("brightness"), 10.0, true)), "");
	// The attribute was accepted with 10.0, but the record still shows the 0.0 of its last
	// computation.
	EXPECT_EQ(panel->record->brightness, 0.0);
}

} // namespace
} // namespace ZEM_UNITY_ID
