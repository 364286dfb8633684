// The editor's own palette, as "UserInterface.xml" defines it: complete for every colour name
// the description can resolve, readable, started from its embedded cache, and drawn into a
// swatch sheet (build/test-output/palette.png) for a person to look at.
#include "Core/CApplication.h"
#include "Core/CAppData.h"
#include "Core/CErrorChain.h"
#include "Core/CMemoryReader.h"
#include "Core/CResourceReader.h"
#include "Core/CTypeCode.h"
#include "KespCompressor/CStaticInit.h"
#include "Other/CColor.h"
#include "Other/CFont.h"
#include "Other/CImage.h"
#include "Other/CImageBlit.h"
#include "Other/CImageLayer.h"
#include "Other/CLinearBitmap.h"
#include "UI/CColorSlotTable.h"
#include "UI/CColorSwatch.h"
#include "UI/CDynamicColor.h"
#include "UI/CDynamicColorData.h"
#include "UI/CDynamicPalette.h"
#include "UI/CStyle.h"
#include "UI/CValueList.h"
#include "UI/CView.h"
#include "support/ErrorText.h"
#include "support/LogCapture.h"
#include "support/PaletteRecord.h"
#include "support/PngWriter.h"
#include "support/EditorTree.h"
#include "support/TempFolder.h"
#include "support/UIParamTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CColor;
using zem::CDynamicColor;
using zem::CDynamicPalette;
using zem::CObject;
using zem::CString;

namespace {

// The editor as a host opens it, headless, with its settings in a folder of the test's own.
class CDynamicPaletteEditor : public zem_test::CEditorTreeTest
{
protected:
	void SetUp() override
	{
		CEditorTreeTest::SetUp();
		// A failed ASSERT in the base SetUp returns from that function only, so without this test
		// the code below would go on with a tree that may not have been built.
		if (HasFatalFailure())
			return;
		palette = dynamic_cast<CDynamicPalette*>(root->findObject(CString("ui.palette")));
		ASSERT_NE(palette, nullptr);
	}

	// Looks in the normal and the hover colours directly. Asking findColor would not show a gap,
	// because it answers an unknown name with a fallback colour.
	bool has(const std::string& name) const
	{
		return palette->getColors().findValue(CString(name.c_str())) != nullptr ||
			palette->getHoverColors().findValue(CString(name.c_str())) != nullptr;
	}
	CColor* colour(const std::string& name) const { return palette->findColor(CString(name.c_str()), 0.0); }
	// The editable colours, in the order of the definition.
	std::vector<CDynamicColor*> editableColours() const
	{
		// Only direct children of the palette are visited, so an editable colour nested inside
		// another colour is not in the result.
		std::vector<CDynamicColor*> found;
		for (int i = 0; i < palette->getChildCount(); ++i)
			if (auto* c = dynamic_cast<CDynamicColor*>(palette->getChild(i)); c != nullptr && c->isEditable())
				found.push_back(c);
		return found;
	}

	CDynamicPalette* palette = nullptr;
};

// A colour's full name in a colour-slot table, as the table resolves it.
std::string fullName(const CString& base, const CString& entry, const CString& state)
{
	// A leading slash makes the entry a full name and drops the base. With base "Button", entry
	// "Text" and state "Active" the result is "ButtonText_Active"; with entry "/Panel" and no
	// state it is "Panel".
	std::string name = zem_test::text(entry);
	name = !name.empty() && name[0] == '/' ? name.substr(1) : zem_test::text(base) + name;
	return state.isEmpty() ? name : name + "_" + zem_test::text(state);
}

// Every colour name the loaded description can ask the palette for: the colour lists and slots
// of every view in every colour state it has met, the disabled colours, and the swatches.
void collectNames(const CObject* object, std::set<std::string>& names)
{
	// The view and swatch tests are independent, and the children are visited whatever the object
	// is, so colours below plain containers are found too. The set drops names that several views
	// share.
	if (const auto* view = dynamic_cast<const zem::CView*>(object); view != nullptr && view->getColorSlots() != nullptr)
	{
		const zem::CColorSlotTable& table = *view->getColorSlots();
		for (int s = 0; s < table.stateNames.count(); ++s)
		{
			// "RAW" in a colour list is not looked up in the palette, so it must not be demanded
			// of it. The slot names below have no such exception.
			for (int i = 0; i < table.colorNames.count(); ++i)
				if (!table.colorNames[i]->equals("RAW"))
					names.insert(fullName(table.baseColor, *table.colorNames[i], *table.stateNames[s]));
			for (int i = 0; i < table.slotNames.count(); ++i)
				names.insert(fullName(table.baseColor, *table.slotNames[i], *table.stateNames[s]));
		}
		// The disabled colours are stored as whole names, so neither the base colour nor a state
		// is added.
		names.insert(zem_test::text(table.disabledColorName));
		names.insert(zem_test::text(table.disabledTextColorName));
	}
	if (const auto* swatch = dynamic_cast<const zem::CColorSwatch*>(object))
		for (const auto& entry : swatch->colorNames)
			names.insert(zem_test::text(entry.value));
	for (int i = 0; i < object->getChildCount(); ++i)
		collectNames(object->getChild(i), names);
}

// Turns an sRGB channel of 0 to 255 into linear light, with a straight segment for the darkest
// values. 10 / 255 is 0.039 and is divided by 12.92; 69 / 255 is 0.271 and takes the power branch,
// giving about 0.0595.
double channel(int value)
{
	const double c = value / 255.0;
	return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
}

// Relative luminance: the weights add up to 1, so white gives 1 and black 0. Blended colours have
// fractions, hence the rounding to whole channel values first.
double luminance(const double rgb[3])
{
	return 0.2126 * channel(int(std::lround(rgb[0]))) + 0.7152 * channel(int(std::lround(rgb[1]))) +
		0.0722 * channel(int(std::lround(rgb[2])));
}

// The colour at full strength over a backdrop, by its opacity.
void over(const CColor& colour, const double backdrop[3], double out[3])
{
	// The ramp holds four bytes per step, so step 255 starts at byte 1020, and the first three
	// bytes are blended. A channel of 100 at opacity 0.8 over a backdrop of 50 gives 80 + 10 = 90.
	const std::uint8_t* full = colour.ramp + 4 * 255;
	for (int i = 0; i < 3; ++i)
		out[i] = full[i] * colour.opacity + backdrop[i] * (1.0 - colour.opacity);
}

// Where a text colour's name says "Text" ("PanelText", "ButtonText_Active"; not "PanelTexture").
std::size_t textMark(const std::string& name)
{
	// Every "Text" in the name is tried until one stands at the end or before an underscore. The
	// end is tested first, so the index at + 4 stays inside the name. In "PanelTexture" the next
	// letter is 'u', so the search goes on and finds nothing.
	for (std::size_t at = name.find("Text"); at != std::string::npos; at = name.find("Text", at + 1))
		if (at + 4 == name.size() || name[at + 4] == '_')
			return at;
	return std::string::npos;
}

// The background a text colour is drawn on: its name without "Text", shortened by its last
// word until it names a colour ("CSReadoutDescrText" on "CSReadout"), else the panel. The
// knobs' pointer and scale colour "RulerLabelText" is drawn on the knob, not on a ruler label.
std::string backgroundOf(const std::string& textName, const std::set<std::string>& colours)
{
	if (textName == "RulerLabelText")
		return "Knob";
	std::string name = textName;
	// The caller must have checked that textMark finds a mark: erase throws when given npos as its
	// position.
	name.erase(textMark(name), 4);
	while (!name.empty() && colours.count(name) == 0)
	{
		// Walks back to the last capital letter: "CSReadoutDescr" is cut at the 'D' and leaves
		// "CSReadout". Without a capital the walk stops at 0 and the whole name goes. At least one
		// character is removed each time, so the loop ends. The cast is needed because isupper is
		// undefined for negative values.
		std::size_t cut = name.size() - 1;
		while (cut > 0 && !std::isupper(static_cast<unsigned char>(name[cut])))
			--cut;
		name.erase(cut);
	}
	return name.empty() ? "Panel" : name;
}

} // namespace

TEST_F(CDynamicPaletteEditor, StartsFromItsEmbeddedCacheWithNothingToCompute)
{
	// The flag would be set if a colour had to be computed instead of being taken from the cache.
	EXPECT_FALSE(palette->isCacheDirty) << "every colour matched its cached record";
	zem::CBuffer<std::uint8_t> embedded;
	ASSERT_TRUE(zem::CAppData::readEmbeddedDefault(CString(zem::CAppData::kLocalKeyPrefix), CString("ui-palette-cache"),
		embedded, zem::typeCode("adat")));
	zem::CMemoryReader reader(embedded.data(), static_cast<std::int32_t>(embedded.size()));
	// The cache starts with two 32-bit words. The second is the number of records, which must
	// match what the palette holds after loading, so a definition that gains or loses a record
	// needs a new embedded cache.
	std::uint32_t header[2] = {0, 0};
	ASSERT_EQ(reader.read(header, 8), nullptr);
	EXPECT_EQ(header[0], 2u);
	EXPECT_EQ(header[1], static_cast<std::uint32_t>(palette->getRecords().count()));
	for (const auto& entry : palette->getColors())
	{
		EXPECT_TRUE(entry.value->isReady) << zem_test::text(entry.key);
		EXPECT_NE(entry.value->isCopyParentColor ? nullptr : entry.value->record, nullptr) << zem_test::text(entry.key);
	}
}

TEST_F(CDynamicPaletteEditor, HoldsEveryNameTheDescriptionResolves)
{
	std::set<std::string> names;
	collectNames(root, names);
	// Names the controls of the editor's views ask for by their base colour, slot and state.
	for (const char* name : {"Panel", "Button_ActiveHover", "Button_Hover", "ButtonText_Active", "Button_Error",
			 "ScrollerButtonGlyph", "ScrollerBar_Hilite", "ScrollerBarEdge_Hilite", "PanelBorder", "LevelMeter",
			 "LevelMeterZone1", "LevelMeterZone2", "LevelMeterZone3", "LevelMeterPeak", "LevelMeterPeakRed",
			 "LevelMeterThreshold", "ButtonABIndicator_Hover", "CSSliderBarPit", "CSSliderBar_Hover", "Shadow",
			 "ShadowLight", "KnobStaticColor", "SpectrumFillOpacity", "SpectrumSecondaryOpacity", "RealisticPanel",
			 "RealisticPanelGradient", "PanelGradient", "ComplexButton", "CSSelectLine", "CSPointMod", "Alarm",
			 "OfflineRender_Active", "FlatPanels", "LargerPanelBorder", "MeterInnerBorder", "GraphLines",
			 "GraphCurrentLines", "GraphCurrentAltLines", "GraphSummaryLines", "GraphSummaryAltLines", "GraphWeightedLines",
			 "MaxFrequencyLine"})
		names.insert(name);
	// The gaps are gathered and compared as one list, so a failure shows all missing names at
	// once.
	std::vector<std::string> missing;
	for (const std::string& name : names)
		if (!has(name))
			missing.push_back(name);
	EXPECT_EQ(missing, std::vector<std::string>());

	// The check above looked only at the tables. This pass asks through findColor as the controls
	// do, with the log captured, so that a fallback shows up as a logged line.
	zem_test::CLogCapture log;
	for (const std::string& name : names)
		colour(name);
	EXPECT_EQ(log.lines, std::vector<std::string>()) << "no lookup falls back to the default grey";
}

TEST_F(CDynamicPaletteEditor, GroupsAndSwitches)
{
	// Groups are plain objects with a title among the palette's direct children. Untitled ones are
	// passed over, and the order of the definition is part of what is checked.
	std::vector<std::string> titles;
	for (int i = 0; i < palette->getChildCount(); ++i)
	{
		const CObject* child = palette->getChild(i);
		if (child->getTag().equals("core:object") && !child->getAttrString("title").isEmpty())
			titles.push_back(zem_test::text(child->getAttrString("title")));
	}
	EXPECT_EQ(titles, (std::vector<std::string>{"Base colors", "Action control", "Selection", "Rulers",
						  "Control surface (EQ)", "Knob", "Level meter", "Color modifiers", "Visual features"}));
	for (const CDynamicColor* c : editableColours())
		EXPECT_FALSE(c->getAttrString("title").isEmpty()) << zem_test::text(c->name);

	struct Switch
	{
		const char* name;
		bool on;
	};
	// A switch is a colour whose brightness stands for its state: positive is on. Its brightness
	// range must therefore reach to both sides of zero, here from -5 to 60.
	for (const Switch& s : {Switch{"FlatPanels", true}, Switch{"LargerPanelBorder", false}, Switch{"MeterInnerBorder", false}})
	{
		const CDynamicColor* entry = *palette->getColors().findValue(CString(s.name));
		EXPECT_EQ(entry->isBrightnessPositive, s.on) << s.name;
		EXPECT_TRUE(entry->isBrightnessEditable && entry->isEnabledEditable) << s.name;
		EXPECT_EQ(entry->editableBrightnessMin, -5.0) << s.name;
		EXPECT_EQ(entry->editableBrightnessMax, 60.0) << s.name;
	}
	// The swatches name existing colours by index.
	auto* knobs = dynamic_cast<zem::CColorSwatch*>(root->findObject(CString("ui.color-swatch")));
	ASSERT_NE(knobs, nullptr);
	EXPECT_EQ(knobs->colorNames.count(), 8);
	// The swatch counts from zero and the names from one, so the last of the eight entries has
	// index 7 and the name "Custom8".
	EXPECT_EQ(zem_test::text(*knobs->colorNames.findValue(7)), "Custom8");
	auto* spectrum = dynamic_cast<zem::CColorSwatch*>(root->findObject(CString("ui.color-swatch-spectrum")));
	ASSERT_NE(spectrum, nullptr);
	EXPECT_EQ(spectrum->colorNames.count(), 16);
}

TEST_F(CDynamicPaletteEditor, AppliesARecordOfOneColour)
{
	zem_test::CRecordingClient recording = zem_test::bindEditorPalette(root);
	ASSERT_EQ(recording.error, "");
	ASSERT_TRUE(palette->isUIParamActive());
	CDynamicColor* border = *palette->getColors().findValue(CString("Border"));
	// The starting contrast is kept because the record sent below names only "Panel", and "Border"
	// is then expected to fall back to this value.
	const double borderContrast = border->getAttrDouble("contrast");
	ASSERT_EQ(zem_test::takeText(border->setAttrDouble(CString("contrast"), borderContrast + 0.1, true)), "");
	// This one step belongs to the edit. The same count is expected at the end, after the record
	// was applied.
	EXPECT_EQ(recording.connector->count("submit-undo-data"), 1);
	ASSERT_EQ(recording.connector->sendRaw(zem_test::kPaletteParamName, 0, 0,
				  zem_test::CPaletteRecord().entry("Panel", 9, 0.6, 0.9, 0x505a64).end()),
		"");
	CDynamicColor* panel = *palette->getColors().findValue(CString("Panel"));
	EXPECT_EQ(panel->getAttrDouble("contrast"), 0.6);
	EXPECT_EQ(panel->getAttrDouble("opacity"), 0.9);
	EXPECT_EQ(zem_test::text(panel->getAttrString("tone")), "505a64");
	// The record carries a brightness of 9 for "Panel", but this value is not taken over, unlike
	// its contrast, opacity and tone.
	EXPECT_NE(panel->getAttrDouble("brightness"), 9.0);
	EXPECT_EQ(border->getAttrDouble("contrast"), borderContrast);
	EXPECT_EQ(recording.connector->count("submit-undo-data"), 1) << "applying writes nothing back";
}

TEST_F(CDynamicPaletteEditor, ListsItsGroupsAndEditableColours)
{
	auto* list = dynamic_cast<zem::CValueList*>(root->findObject(CString("ui.palette.color-list")));
	ASSERT_NE(list, nullptr);
	int titles = 0;
	// A group title is recognised by "[N/A]" at the very start of the entry; the same text further
	// in would not count.
	for (int i = 0; i < list->getValues().count(); ++i)
		titles += list->getValues()[i]->find("[N/A]") == 0 ? 1 : 0;
	EXPECT_EQ(titles, 9);
	// Titles and editable colours together must account for the whole list, so an entry of another
	// kind or a duplicate would show in the total.
	EXPECT_EQ(list->getValues().count(), 9 + static_cast<int>(editableColours().size()));
	// Entry 0 is the title of the first group, so the first colour is at index 1.
	EXPECT_EQ(zem_test::text(*list->getValues()[1]), "[IMG=is.button#Color:Border] Border;Border");
}

TEST_F(CDynamicPaletteEditor, StyleStartsFromTheDefaults)
{
	auto* style = dynamic_cast<zem::CStyle*>(root->findObject(CString("ui.style")));
	ASSERT_NE(style, nullptr);
	// The style's colour attributes hold names of palette colours, not tones. Both names here are
	// also among those the palette is required to hold.
	EXPECT_EQ(zem_test::text(style->getAttrString("panel-color")), "Panel");
	EXPECT_EQ(zem_test::text(style->getAttrString("panel-gradient-color")), "PanelGradient");
	EXPECT_EQ(style->getAttrDouble("overlay-gradient-opacity"), 0.0);
	EXPECT_EQ(style->getAttrDouble("overlay-texture-opacity"), 0.75);
	EXPECT_EQ(style->getAttrInt("is-shadow-hidden"), 0);
	EXPECT_EQ(zem_test::text(style->getAttrString("title-frame-caption-border")), "B5.5");
}

TEST_F(CDynamicPaletteEditor, TextIsReadableOnItsBackground)
{
	std::set<std::string> colours;
	for (const auto& entry : palette->getColors())
		colours.insert(zem_test::text(entry.key));
	// Counts the compared pairs, because the loop would pass without testing anything if no name
	// were recognised as a text colour.
	int pairs = 0;
	for (const std::string& name : colours)
	{
		if (textMark(name) == std::string::npos)
			continue;
		const std::string background = backgroundOf(name, colours);
		const double black[3] = {0, 0, 0};
		double panel[3], back[3], text[3];
		// The layers are blended from the bottom up, each result serving as the backdrop of the
		// next: the panel over black, the background over the panel, the text over the background.
		// Measuring a translucent colour by itself would give a contrast nobody sees on screen.
		over(*colour("Panel"), black, panel);
		over(*colour(background), panel, back);
		over(*colour(name), back, text);
		// The contrast ratio of the web accessibility guidelines: 0.05 is added to both luminances
		// and the lighter is divided by the darker, so white on black gives 1.05 / 0.05 = 21. At
		// least 4.5 is their usual minimum for body text.
		const double a = luminance(text) + 0.05;
		const double b = luminance(back) + 0.05;
		EXPECT_GE(std::max(a, b) / std::min(a, b), 4.5) << name << " on " << background;
		++pairs;
	}
	EXPECT_GT(pairs, 0);
}

TEST_F(CDynamicPaletteEditor, DrawsASwatchSheet)
{
	const zem::CResourceEntry* resource = zem::CResourceReader::findResource(CString("../../../Gfx/Fonts/base.fnt"));
	ASSERT_NE(resource, nullptr);
	zem::CFont font;
	zem::CMemoryReader reader(resource->data, resource->size);
	ASSERT_EQ(zem_test::takeText(font.read(reader)), "");

	const std::vector<CDynamicColor*> editable = editableColours();
	constexpr int kColumns = 3, kCellWidth = 330, kCellHeight = 34;
	// Rounded up so that a part-filled last row still gets its space: 7 colours in 3 columns give
	// (7 + 2) / 3 = 3 rows.
	const int rows = (static_cast<int>(editable.size()) + kColumns - 1) / kColumns;
	zem::CLinearBitmap sheet;
	ASSERT_EQ(sheet.resize(kColumns * kCellWidth, rows * kCellHeight, true), nullptr);
	sheet.fillRect(zem::CIntRect{0, 0, sheet.width, sheet.height}, *colour("Background"), 255, 1.0);
	const CColor& ink = *colour("PanelText");
	for (std::size_t k = 0; k < editable.size(); ++k)
	{
		// Cells fill row by row. Colour 4 is in column 1 of row 1, so it starts at x = 330 + 6 =
		// 336 and y = 34 + 5 = 39.
		const int x = static_cast<int>(k % kColumns) * kCellWidth + 6;
		const int y = static_cast<int>(k / kColumns) * kCellHeight + 5;
		// The larger rectangle in the panel colour goes first, 50 by 26 around a swatch of 48 by
		// 24. It leaves an edge of one pixel and is the backdrop of a translucent swatch; drawn
		// second, it would cover the colour.
		sheet.fillRect(zem::CIntRect{x - 1, y - 1, 50, kCellHeight - 8}, *colour("Panel"), 255, 1.0);
		sheet.fillRect(zem::CIntRect{x, y, 48, kCellHeight - 10}, *colour(zem_test::text(editable[k]->name)), 255, 1.0);
		// The pen keeps its fractions and is rounded only where a glyph is drawn, so rounding
		// errors do not add up along the label.
		double pen = x + 58;
		const std::string label = zem_test::text(editable[k]->name);
		for (unsigned char c : label)
		{
			// The character is the index into the font's images. It is unsigned so that codes
			// above 127 cannot turn negative, and the count is checked before the access.
			zem::CImage* image = c < font.images.count() ? font.images[c] : nullptr;
			if (image == nullptr || image->layers.count() == 0)
				continue;
			zem::CImageLayer& glyph = *image->layers[0];
			if (zem::CImageLayer* copy = glyph.getScaledLayer(1.0))
			{
				zem::CImageBlit prepared;
				zem::setupImageBlit(prepared, *copy, ink, true, 1.0);
				sheet.blitImage(prepared, static_cast<int>(std::lround(pen)), y + kCellHeight / 2,
					zem::CIntRect{0, 0, sheet.width, sheet.height});
			}
			// The pen moves by the width of the original layer, also when no scaled copy was
			// available and nothing was drawn. A character without an image leaves the loop
			// earlier and takes no space.
			pen += glyph.advance * glyph.invScale;
		}
	}
	const std::string path = std::string(ZEM_TEST_OUTPUT_DIR) + "/palette.png";
	ASSERT_TRUE(zem_test::writePngRgba(path, sheet));
	// This shows only that a picture of some size was written; its colours are left to the person
	// looking at it.
	EXPECT_GT(std::filesystem::file_size(path), 1000u);
}

} // namespace
} // namespace ZEM_UNITY_ID
