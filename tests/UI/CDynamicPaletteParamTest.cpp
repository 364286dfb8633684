// The palette parameter: applying its record, writing it back after edits, and the colour list.
#include "Core/CErrorChain.h"
#include "UI/CDynamicColor.h"
#include "UI/CDynamicPalette.h"
#include "UI/CValueList.h"
#include "support/ByteMutation.h"
#include "support/ErrorText.h"
#include "support/PaletteRecord.h"
#include "support/PaletteTree.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <limits>
#include <random>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CDynamicColor;
using zem::CString;
using zem_test::CPaletteRecord;
using zem_test::paletteColor;

namespace {

// Each entry stands for one case. "LevelMeter" copies its parent, "BorderShade" follows the
// contrast of "Border", "PanelText" is editable but nested, "Shadow" takes its default from
// "Border", "Plain" has a title but no editable features, and "spacer" is a group without a title.
const std::string kColours = "<core:object name='group' title='Base colors'/>" +
	paletteColor("Border", "title='Border' editable-features='tco' tone='111111' contrast='0.4'",
		"<ui:dynamic-color name='LevelMeter' palette='^^' is-copy-parent-color='true'/>"
		"<ui:dynamic-color name='BorderShade' palette='^^' gradient-size='1' tone='222222' brightness='0' opacity='1' "
		"contrast='{*/^ contrast}'/>") +
	paletteColor("Panel", "title='Panel' editable-features='tco'",
		"<ui:dynamic-color name='PanelText' palette='^^' editable-features='t' tone='eeeeee' gradient-size='1' "
		"brightness='0' contrast='0.5' opacity='1'/>") +
	paletteColor("Shadow", "title='Shadow' editable-features='bc' copy-default-from='Border' contrast='0.9'") +
	paletteColor("Plain", "title='Plain'") + "<core:object name='spacer'/>";

// A palette tree with its palette parameter bound over a recording connector.
struct CBoundPalette
{
	CBoundPalette() : tree(kColours, "PaletteParamTree.xml", true) { param = tree.param; }
	// The record arrives from the audio side, as after a preset load: the palette applies it.
	// The errors it logged ("" for none).
	std::string apply(const std::vector<std::uint8_t>& bytes)
	{
		// The capture has to exist before the record is sent, because the palette applies it
		// during the call and logs its errors then. They are returned together with the error of
		// the sending itself.
		zem_test::CLogCapture log;
		const std::string sent = tree.connector->sendRaw(zem_test::kPaletteParamName, 0, 0, bytes);
		std::string lines = sent;
		for (const std::string& line : log.lines)
			lines += line + "\n";
		return lines;
	}
	// The record the parameter holds.
	std::vector<std::uint8_t> bytes() const
	{
		// The bytes are copied out, so a record kept by a test stays as it was while later edits
		// replace the parameter's data. A parameter without this item gives an empty vector.
		const zem::CBuffer<std::uint8_t>* item = param->getDataItem(0, 0);
		return item != nullptr ? std::vector<std::uint8_t>(item->data(), item->data() + item->size()) : std::vector<std::uint8_t>();
	}
	// Both counters cover the commands since the connector was created or last cleared, so tests
	// compare them with an earlier value or clear first.
	int undoSteps() const { return tree.connector->count("submit-undo-data"); }
	int writes() const { return tree.connector->count("change-param"); }
	// Every colour's editable values and readiness, to show what an application changed.
	std::string state() const
	{
		std::string text;
		for (const auto& entry : tree.palette->getColors())
		{
			const CDynamicColor& colour = *entry.value;
			char values[96];
			// The format keeps six significant digits, so a smaller change of a value would not
			// show in a comparison of two states.
			std::snprintf(values, sizeof values, ":%g,%g,%g,", colour.getAttrDouble("brightness"), colour.getAttrDouble("contrast"),
				colour.getAttrDouble("opacity"));
			text += zem_test::text(entry.key) + values + zem_test::text(colour.getAttrString("tone")) +
				(colour.isReady ? " ready; " : "; ");
		}
		return text;
	}

	zem_test::CPaletteTree tree;
	zem::CUIParam* param = nullptr;
};

} // namespace

TEST(CDynamicPaletteParam, AppliesTouchedColoursAndResetsTheOthers)
{
	CBoundPalette bound;
	ASSERT_EQ(bound.tree.error, "");
	ASSERT_NE(bound.param, nullptr);
	EXPECT_TRUE(bound.tree.palette->isUIParamActive());
	CDynamicColor* border = bound.tree.color("Border");
	CDynamicColor* shadow = bound.tree.color("Shadow");
	ASSERT_EQ(zem_test::takeText(border->setAttrDouble(CString("contrast"), 0.1, true)), "");
	// "Shadow" now has three candidate values: 0.9 in its own definition, 0.2 from this edit and
	// 0.4 from "Border". The reset below has to choose the last.
	ASSERT_EQ(zem_test::takeText(shadow->setAttrDouble(CString("contrast"), 0.2, true)), "");
	EXPECT_EQ(bound.undoSteps(), 2) << "each edit is written as a step";
	const int before = bound.tree.updates();
	// With the five letters of "Panel" the record comes to 4 + 4 + 5 + 24 + 12 + 4 = 53 bytes.
	// "Border" and "Shadow" are left out on purpose, so that their edits are undone.
	const std::vector<std::uint8_t> record = CPaletteRecord().entry("Panel", 7, 0.25, 0.8, 0x123456).end();
	// Version, the name's length and bytes, three doubles, three tones, the end.
	EXPECT_EQ(record.size(), 4u + 4 + 5 + 24 + 12 + 4);
	EXPECT_EQ(bound.apply(record), "");
	CDynamicColor* panel = bound.tree.color("Panel");
	EXPECT_TRUE(panel->isTouchedByParam);
	// "Panel" has the features 'tco' and no 'b', so the brightness of 7 in the record is ignored
	// and the defined 0 stays.
	EXPECT_EQ(panel->getAttrDouble("brightness"), 0.0);
	EXPECT_EQ(panel->getAttrDouble("contrast"), 0.25);
	EXPECT_EQ(panel->getAttrDouble("opacity"), 0.8);
	EXPECT_EQ(zem_test::text(panel->getAttrString("tone")), "123456");
	EXPECT_EQ(border->getAttrDouble("contrast"), 0.4);
	// Reset from its copy-default source, which was reset before it (name order).
	EXPECT_EQ(shadow->getAttrDouble("contrast"), 0.4);
	EXPECT_EQ(zem_test::text(bound.tree.color("Panel.PanelText")->getAttrString("tone")), "eeeeee");
	for (const auto& entry : bound.tree.palette->getColors())
		EXPECT_TRUE(entry.value->isReady) << zem_test::text(entry.key);
	// Several colours changed, but the whole record is announced once.
	EXPECT_EQ(bound.tree.updates(), before + 1);
	EXPECT_FALSE(bound.tree.palette->isApplyingParam);
}

TEST(CDynamicPaletteParam, OtherVersionsResetAndEmptyItemsChangeNothing)
{
	CBoundPalette bound;
	ASSERT_EQ(bound.tree.error, "");
	CDynamicColor* border = bound.tree.color("Border");
	ASSERT_EQ(zem_test::takeText(border->setAttrDouble(CString("contrast"), 0.1, true)), "");
	const std::string edited = bound.state();
	int updates = bound.tree.updates();
	// An item without bytes is no record at all: it neither applies nor resets anything, so the
	// edited contrast of 0.1 stays.
	EXPECT_EQ(bound.apply({}), "");
	EXPECT_EQ(bound.state(), edited);
	EXPECT_EQ(bound.tree.updates(), updates);

	// A record of another version is no error. Its entries are not applied, so the 0.9 is ignored,
	// and every colour is reset as if the record had named none.
	EXPECT_EQ(bound.apply(CPaletteRecord(2).entry("Border", 0, 0.9, 1, 0x222222).end()), "");
	EXPECT_EQ(border->getAttrDouble("contrast"), 0.4);
	EXPECT_FALSE(border->isTouchedByParam);
	EXPECT_EQ(bound.tree.updates(), updates + 1);

	// The parameter gone: nothing is read, nothing written.
	updates = bound.tree.updates();
	// Once the connector reports no description for the parameter, the palette is no longer bound
	// to it. The record sent next and the direct call to applyParamData therefore both end without
	// an error and without effect.
	ASSERT_EQ(bound.tree.connector->sendNoDescription(zem_test::kPaletteParamName), "");
	EXPECT_EQ(bound.apply(CPaletteRecord().entry("Border", 0, 0.9, 1, 0x222222).end()), "");
	EXPECT_EQ(zem_test::takeText(bound.tree.palette->applyParamData()), "");
	EXPECT_FALSE(bound.tree.palette->isUIParamActive());
	EXPECT_EQ(border->getAttrDouble("contrast"), 0.4);
	EXPECT_EQ(bound.tree.updates(), updates);
	// The first edit of this test was still written, so the check compares with the count at this
	// point and not with zero.
	const int writes = bound.writes();
	ASSERT_EQ(zem_test::takeText(border->setAttrDouble(CString("contrast"), 0.2, true)), "");
	EXPECT_EQ(bound.writes(), writes);
}

TEST(CDynamicPaletteParam, DamagedRecordsChangeNoColour)
{
	CBoundPalette bound;
	ASSERT_EQ(bound.tree.error, "");
	const std::vector<std::uint8_t> whole = CPaletteRecord().entry("Border", 0, 0.9, 1, 0x222222).entry("Panel", 0, 0.3, 1, 0x333333).end();
	// The version takes 4 bytes and the entry for "Border" 4 + 6 + 24 + 12 = 46, so the second
	// entry starts at byte 50. Cutting at 74 ends inside its doubles, after a first entry that is
	// complete.
	std::vector<std::uint8_t> cut(whole.begin(), whole.begin() + 4 + 50 + 20);
	CPaletteRecord hugeName;
	hugeName.entry("Border", 0, 0.9, 1, 0x222222);
	// The length claims 10485760 bytes while only 64 follow, so the reader has to reject a name
	// that is longer than the rest of the data.
	const std::uint32_t tenMegabytes = 10u << 20;
	hugeName.put(&tenMegabytes, 4);
	hugeName.put(std::string(64, 'x').data(), 64);
	const std::vector<std::uint8_t> huge = hugeName.bytes;
	// Taken without end(), so the data stops right where another entry or the end mark should
	// begin. Running out of bytes there is not accepted as the end.
	const std::vector<std::uint8_t> unended = CPaletteRecord().entry("Border", 0, 0.9, 1, 0x222222).bytes;
	const std::vector<std::uint8_t> notFinite =
		CPaletteRecord().entry("Panel", 0, std::numeric_limits<double>::quiet_NaN(), 1, 0x333333).end();
	const std::vector<std::uint8_t> shortVersion = {1, 0};
	struct Case
	{
		const char* what;
		std::vector<std::uint8_t> bytes;
		// The index, counted from zero, of the entry the error must name: "1" where a whole
		// "Border" entry comes first, "0" where the version or the first entry is already bad.
		const char* entry;
	};
	const Case cases[] = {{"cut inside an entry", cut, "1"}, {"10 MB name", huge, "1"}, {"no end", unended, "1"},
		{"NaN", notFinite, "0"}, {"short version", shortVersion, "0"}};
	// Taken once before the loop, so the cases are also checked together: none may leave a trace
	// for the next.
	const std::string before = bound.state();
	const int updates = bound.tree.updates();
	for (const Case& c : cases)
	{
		// Logged where it arrives, and the same when applied again.
		const std::string logged = bound.apply(c.bytes);
		EXPECT_NE(logged.find(std::string("Invalid palette record (entry ") + c.entry + ")."), std::string::npos) << c.what << logged;
		const std::string error = zem_test::takeText(bound.tree.palette->applyParamData(), true);
		EXPECT_NE(error.find(std::string("Invalid palette record (entry ") + c.entry + ")."), std::string::npos) << c.what << error;
		// In three of the cases the entry for "Border" is valid and asks for a contrast of 0.9. It
		// must not show here, which means that a record is read to its end before the first colour
		// is changed.
		EXPECT_EQ(bound.state(), before) << c.what;
		// The flag must be cleared on the way out of a failed application too.
		EXPECT_FALSE(bound.tree.palette->isApplyingParam);
	}
	EXPECT_EQ(bound.tree.updates(), updates);
	// Later edits are still computed.
	ASSERT_EQ(zem_test::takeText(bound.tree.color("Panel")->setAttr(CString("tone"), CString("a0b0c0"), true)), "");
	EXPECT_EQ(bound.tree.updates(), updates + 1);
}

TEST(CDynamicPaletteParam, AnEditWritesEveryEditableColourAsOneUndoStep)
{
	CBoundPalette bound;
	ASSERT_EQ(bound.tree.error, "");
	const int updates = bound.tree.updates();
	// Drops what was recorded while the tree was set up, so the command list below belongs to the
	// edit alone.
	bound.tree.connector->clear();
	ASSERT_EQ(zem_test::takeText(bound.tree.color("Border")->setAttrDouble(CString("contrast"), 0.7, true)), "");
	// "BorderShade" follows the edit, and the record it would write is the same.
	EXPECT_EQ(bound.tree.connector->commands(), (std::vector<std::string>{"create-undo-data", "change-param", "submit-undo-data"}));
	EXPECT_EQ(bound.tree.connector->of("create-undo-data")[0]->text, "Palette change");
	// A depth of zero shows that the edit opened for the write was closed again.
	EXPECT_EQ(bound.param->getEditDepth(), 0);
	// One announcement per colour that changed: the record's echo is not applied again.
	EXPECT_EQ(bound.tree.updates(), updates + 2);
	// The record holds the editable colours sorted by name, nested ones included, and "LevelMeter"
	// as the copy of an editable colour. "BorderShade" and "Plain" have no editable features and
	// are left out.
	const std::vector<std::string> names = {"Border", "LevelMeter", "Panel", "PanelText", "Shadow"};
	EXPECT_EQ(zem_test::paletteRecordNames(bound.bytes()), names);
	EXPECT_EQ(bound.tree.connector->of("change-param")[0]->items[0].size(), bound.bytes().size());
	// The copy name carries its parent's values; applying the record back changes nothing.
	const std::vector<std::uint8_t> record = bound.bytes();
	zem::CMemoryReader reader(record.data(), static_cast<std::int32_t>(record.size()));
	std::uint32_t version = 0;
	std::vector<zem::CPaletteParamEntry> entries;
	ASSERT_EQ(zem_test::takeText(zem::CDynamicPalette::readParamRecord(reader, &version, entries)), "");
	// Entry 1 is "LevelMeter". It sets neither value itself, so 0.7 is the edited contrast of
	// "Border" and 0x111111 its tone.
	EXPECT_EQ(entries[1].contrast, 0.7);
	EXPECT_EQ(entries[1].tone, 0x111111);
	const std::string edited = bound.state();
	EXPECT_EQ(zem_test::takeText(bound.tree.palette->applyParamData()), "");
	EXPECT_EQ(bound.state(), edited);
	// Still the one step of the edit: applying the record again did not create another.
	EXPECT_EQ(bound.undoSteps(), 1);
}

TEST(CDynamicPaletteParam, ParameterUpdatesApplyAndAnnounce)
{
	CBoundPalette bound;
	ASSERT_EQ(bound.tree.error, "");
	// The listener counts both the announcement and "dynamic-palette-updated".
	bound.tree.listener->listenObject(bound.tree.palette->getFullName(), CString("palette-updated-from-param"), CString("on-updated"));
	const int before = bound.tree.updates();
	// Another slot's update only announces.
	zem::CUIParamUpdateInfo update;
	update.uiParam = bound.param;
	// One past the palette's own slot, so the update names the right parameter but not the
	// palette's data. The contrast has to stay at 0.4.
	update.slotIndex = bound.tree.palette->paletteParamSlot + 1;
	EXPECT_EQ(zem_test::takeText(bound.tree.palette->onUIParamUpdate(update)), "");
	EXPECT_EQ(bound.tree.color("Border")->getAttrDouble("contrast"), 0.4);
	EXPECT_EQ(bound.tree.updates(), before + 1);
	// The palette parameter's own: applied, then announced.
	EXPECT_EQ(bound.apply(CPaletteRecord().entry("Border", 0, 0.9, 1, 0x222222).end()), "");
	EXPECT_EQ(bound.tree.color("Border")->getAttrDouble("contrast"), 0.9);
	// One count comes from the other slot's update and two from this record: the palette's update
	// and the announcement that follows it.
	EXPECT_EQ(bound.tree.updates(), before + 3);
	EXPECT_EQ(bound.writes(), 0) << "an applied record is not written back";
}

TEST(CDynamicPaletteParam, ListsEditableColoursAndGroupTitles)
{
	CBoundPalette bound;
	ASSERT_EQ(bound.tree.error, "");
	auto* list = dynamic_cast<zem::CValueList*>(bound.tree.root->findObject(CString("ui.palette.color-list")));
	ASSERT_NE(list, nullptr);
	std::vector<std::string> items;
	for (int i = 0; i < list->getValues().count(); ++i)
		items.push_back(zem_test::text(*list->getValues()[i]));
	// A title row starts with "[N/A]", while a colour row ends with a semicolon and the colour's
	// name. "PanelText" is missing because it is nested, "Plain" because it is not editable, and
	// "spacer" because it has no title.
	const std::vector<std::string> expected = {
		"[N/A][IMG=is.button#Color:Invisible] [B]Base colors[/B][IMG=is.button#IconCMD:Invisible]",
		"[IMG=is.button#Color:Border] Border;Border", "[IMG=is.button#Color:Panel] Panel;Panel",
		"[IMG=is.button#Color:Shadow] Shadow;Shadow"};
	EXPECT_EQ(items, expected);
}

TEST(CDynamicPaletteParam, DamagedRecordsReadSoundly)
{
	CBoundPalette bound;
	ASSERT_EQ(bound.tree.error, "");
	ASSERT_EQ(zem_test::takeText(bound.tree.color("Border")->setAttrDouble(CString("contrast"), 0.7, true)), "");
	const std::vector<std::uint8_t> seed = bound.bytes();
	ASSERT_FALSE(seed.empty());
	// The fixed seed gives the same sequence on each run, so a failing round can be repeated by
	// its number.
	std::mt19937 random(56);
	for (int round = 0; round < 300; ++round)
	{
		// Each round damages a fresh copy of the good record, so the damage does not pile up. The
		// colours do carry over from round to round.
		std::vector<std::uint8_t> bytes = seed;
		const int changes = 1 + static_cast<int>(random() % 4);
		// A mutation may shorten the record, so emptiness is tested before each one; otherwise the
		// remainder by size could divide by zero.
		for (int i = 0; i < changes && !bytes.empty(); ++i)
			zem_test::mutateAt(bytes, random() % bytes.size(), random);
		// Taken in every round, because a mutated record that is still valid may have changed the
		// colours in the round before.
		const std::string before = bound.state();
		const std::string logged = bound.apply(bytes);
		// Only a rejected record must leave the colours alone. Some mutations give a readable
		// record, for example with another tone, and what such a record changes is not judged
		// here.
		if (logged.find("Invalid palette record") != std::string::npos)
		{
			EXPECT_EQ(bound.state(), before) << round;
		}
		// Stops the test at once, since a flag left set would make the results of all later rounds
		// meaningless.
		ASSERT_FALSE(bound.tree.palette->isApplyingParam) << round;
	}
}

} // namespace
} // namespace ZEM_UNITY_ID
