// The palette: lookups by name and position, records, and the cache between runs.
#include "Core/CAppData.h"
#include "Core/CMemoryReader.h"
#include "Core/CTypeCode.h"
#include "Core/CWriteSeqBuffer.h"
#include "UI/CDynamicColor.h"
#include "UI/CDynamicColorData.h"
#include "UI/CDynamicPalette.h"
#include "support/ByteMutation.h"
#include "support/LogCapture.h"
#include "support/PaletteCacheFuzzCheck.h"
#include "support/PaletteTree.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <random>
#include <cstdlib>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CColor;
using zem::CDynamicColor;
using zem::CDynamicPalette;
using zem::CString;
using zem_test::CPaletteTree;
using zem_test::paletteColor;

namespace {

// Takes the pixel's first three bytes in memory order and leaves out the fourth: bytes 11 11 11 ff
// give "111111". Six digits and the terminator fit the eight-character buffer.
std::string hex(std::uint32_t pixel)
{
	const auto* b = reinterpret_cast<const std::uint8_t*>(&pixel);
	char text[8];
	std::snprintf(text, sizeof text, "%02x%02x%02x", b[0], b[1], b[2]);
	return text;
}

// Compares whole lines, so an expected text has to carry the " // ui.palette" ending too; a
// matching beginning is not enough.
bool logged(const zem_test::CLogCapture& log, const std::string& line)
{
	for (const std::string& seen : log.lines)
		if (seen == line)
			return true;
	return false;
}

// The cache tests count on this set: it yields six records, since LevelMeter copies its parent
// Border and has none of its own. Adding or renaming a colour here changes the expected record
// count and perhaps the name that comes first in the cache.
const std::string kColours = paletteColor("Border", "tone='111111'",
								 "<ui:dynamic-color name='LevelMeter' palette='^^' is-copy-parent-color='true'/>") +
	paletteColor("Panel", "is-hoverable='true'") + paletteColor("Alarm", "gradient-size='16' tone='ff0000' tone2='000000'") +
	paletteColor("Button_Active", "is-hoverable='true' tone='2060c0'") + paletteColor("Button_ActiveHover", "tone='c02060'") +
	paletteColor("Plain", "");

} // namespace

TEST(CDynamicPalette, FindsColoursByNameAndPosition)
{
	CPaletteTree tree(kColours);
	ASSERT_EQ(tree.error, "");
	CDynamicPalette& palette = *tree.palette;
	const zem::CDynamicColorData* alarm = tree.color("Alarm")->record;
	struct Case
	{
		const char* name;
		double position;
		const CColor* expected;
	};
	// With Alarm's 16 entries, position 0.5 gives entry 8 and 1.0 the last, 15. Positions outside
	// 0 to 1 fall back to entry 0 on both sides; 2.0 is not clamped to 15. A hover name of a
	// colour that is not hoverable gives its normal colour, and LevelMeter resolves to Border's.
	const Case cases[] = {
		{"Alarm", 0.5, alarm->gradient[8]},
		{"Alarm", 1.0, alarm->gradient[15]},
		{"Alarm", 2.0, alarm->gradient[0]},
		{"Alarm", -0.5, alarm->gradient[0]},
		{"Panel", 0.5, tree.color("Panel")->record->gradient[0]},
		{"Panel_Hover", 0.0, tree.color("Panel")->record->hoverColor},
		{"Plain_Hover", 0.0, tree.color("Plain")->record->gradient[0]},
		{"LevelMeter", 0.0, tree.color("Border")->record->gradient[0]},
		{"LevelMeter_Hover", 0.0, tree.color("Border")->record->gradient[0]},
		{"Button_ActiveHover", 0.0, tree.color("Button_ActiveHover")->record->gradient[0]},
	};
	for (const Case& c : cases)
		EXPECT_EQ(palette.findColor(CString(c.name), c.position), c.expected) << c.name << " at " << c.position;
	EXPECT_EQ(hex(palette.findColor(CString("LevelMeter"), 0)->entry(255)), "111111");

	// The capture starts only now, so the line count below covers just the two failing lookups.
	zem_test::CLogCapture log;
	const CColor* unknown = palette.findColor(CString("X"), 0.0);
	EXPECT_EQ(unknown, &palette.defaultColor);
	EXPECT_EQ(hex(unknown->entry(255)), "454545");
	EXPECT_TRUE(logged(log, "Color not found: 'X' // ui.palette"));
	// A miss is not remembered: the same unknown name looked up again adds a second line.
	palette.findColor(CString("X"), 0.0);
	EXPECT_EQ(log.lines.size(), 2u) << "logged on every lookup";
}

TEST(CDynamicPalette, ANeverComputedColourIsDarkGrey)
{
	CPaletteTree tree(kColours);
	ASSERT_EQ(tree.error, "");
	// Receives the new child. It joins after the tree has loaded, so the lookup below meets a
	// colour whose ramp was never computed.
	CDynamicColor* late = nullptr;
	zem::CAttrMap attrs;
	attrs.findOrInsertCStr("palette")->value.setFromString(CString("^"));
	attrs.findOrInsertCStr("gradient-size")->value.setFromString(CString("1"));
	attrs.findOrInsertCStr("tone")->value.setFromString(CString("ff0000"));
	ASSERT_EQ(zem_test::takeText(tree.palette->createChild(late, CString("ui:dynamic-color"), CString("Late"), false, nullptr, &attrs)), "");
	CColor* grey = tree.palette->findColor(CString("Late"), 0.0);
	EXPECT_EQ(hex(grey->entry(0)), "404040");
	EXPECT_EQ(hex(grey->entry(255)), "404040");
	// Byte 3 is the fourth byte of the ramp's first pixel, the one hex() leaves out. It has to be
	// 255 even before any computation.
	EXPECT_EQ(grey->ramp[3], 255);
	// Its first computation overwrites that ramp in place.
	late->isReady = true;
	ASSERT_EQ(zem_test::takeText(late->updateColor()), "");
	// The same pointer must come back: whoever kept the colour from an earlier lookup sees the new
	// ramp without asking again.
	EXPECT_EQ(tree.palette->findColor(CString("Late"), 0.0), grey);
	EXPECT_EQ(hex(grey->entry(255)), "ff0000");
}

TEST(CDynamicPalette, RecordsAndRegistrations)
{
	CPaletteTree tree(kColours);
	ASSERT_EQ(tree.error, "");
	CDynamicPalette& palette = *tree.palette;
	// The shape of a record is its gradient size and whether it has a hover colour. Asking for the
	// shape that Panel already has must return the existing record, not a copy.
	zem::CDynamicColorData* record = palette.getOrCreateRecord(CString("Panel"), 1, true);
	EXPECT_EQ(record, tree.color("Panel")->record) << "same shape: kept";
	zem::CDynamicColorData* reshaped = palette.getOrCreateRecord(CString("Panel"), 2, true);
	EXPECT_EQ(reshaped->gradientSize(), 2);
	// The size stays 2 here and only the hover flag differs, which is enough for a record of
	// another shape.
	EXPECT_EQ(palette.getOrCreateRecord(CString("Panel"), 2, false)->hasHover(), false);

	// A later registration under a name wins.
	CDynamicColor* plain = tree.color("Plain");
	// Plain takes over the name "Border" while Border itself stays in the tree. The hover name
	// passed is empty, so the "Border_Hover" entry made at loading must survive, although Border
	// is not hoverable.
	palette.registerColor(plain, CString("Border"), CString());
	EXPECT_EQ(palette.findColor(CString("Border"), 0.0), plain->record->gradient[0]);
	EXPECT_EQ(palette.getHoverColors().findValue(CString("Border_Hover")) != nullptr, true) << "an empty hover name registers none";
}

TEST(CDynamicPalette, ChangesBeforeLoadingOnlyMarkTheCache)
{
	CPaletteTree tree(kColours);
	ASSERT_EQ(tree.error, "");
	// Cleared by hand so that only the attribute change below can set it again.
	tree.palette->isCacheDirty = false;
	// At state 3 the palette still counts as loading: a changed brightness marks the cache but
	// raises no update. At state 4 the same kind of change raises exactly one.
	tree.palette->setInitState(3);
	ASSERT_EQ(zem_test::takeText(tree.color("Plain")->setAttrDouble(CString("brightness"), 5.0, true)), "");
	EXPECT_TRUE(tree.palette->isCacheDirty);
	EXPECT_EQ(tree.updates(), 0);
	tree.palette->setInitState(4);
	ASSERT_EQ(zem_test::takeText(tree.color("Plain")->setAttrDouble(CString("brightness"), 6.0, true)), "");
	EXPECT_EQ(tree.updates(), 1);
}

TEST(CDynamicPalette, LogsItsInitTimes)
{
	zem_test::registerPluginTags(); // before the capture: registering captures the log of its own
	zem_test::CLogCapture log;
	CPaletteTree tree(kColours);
	ASSERT_EQ(tree.error, "");
	int seen = 0;
	for (const std::string& line : log.lines)
	{
		double spent = -1, since = -1;
		int step = 0;
		// Lines of any other form fail to yield all three values and are skipped. If the wording
		// of the log line changed, seen would stay 0 and the final count would fail.
		if (std::sscanf(line.c_str(), "Dynamic palette init time %d: %lf s @ %lf s", &step, &spent, &since) == 3)
		{
			++seen;
			// Steps have to be logged as 1, then 2, with no gap or repeat.
			EXPECT_EQ(step, seen);
			EXPECT_GE(spent, 0.0);
			EXPECT_NE(line.find(" // ui.palette"), std::string::npos) << line;
		}
	}
	EXPECT_EQ(seen, 2);
}

// The cache lives in the local application data of a scope whose folders lie in a temp folder.
class CDynamicPaletteCache : public ::testing::Test
{
protected:
	// The order matters: the configuration folder is redirected before the scopes are created, the
	// scopes get their temporary base folders next, and only then can store() write through the
	// local scope.
	void SetUp() override
	{
		const char* old = std::getenv("XDG_CONFIG_HOME");
		// Kept apart from the value, because a variable set to an empty text has to be restored
		// differently from one that was never set.
		m_hadConfigHome = old != nullptr;
		// Copied into a string, since the pointer from getenv may no longer be valid after the
		// setenv below.
		m_configHome = old != nullptr ? old : "";
		setenv("XDG_CONFIG_HOME", tmp.file("config").c_str(), 1);
		zem::CAppData::createScopes(CString("Tembrix"), CString("Audio Plug-Ins"), CString("Kesp Compressor"));
		for (zem::CAppData* scope : {zem::CAppData::getGlobalScope(), zem::CAppData::getGroupScope(), zem::CAppData::getLocalScope()})
			scope->setBaseFolders(CString(), tmp.string("prefs/"));
		// An empty cache of our own stands before the editor's embedded one.
		store({2, 0, 0, 0, 0, 0, 0, 0});
	}
	void TearDown() override
	{
		zem::CAppData::destroyScopes();
		if (m_hadConfigHome)
			setenv("XDG_CONFIG_HOME", m_configHome.c_str(), 1);
		else
			unsetenv("XDG_CONFIG_HOME");
	}
	// Replaces the cache entry with raw bytes, bypassing the palette, so tests can plant damaged
	// content. SetUp plants eight bytes: version 2 and a count of 0, each four bytes with the
	// lowest first.
	static void store(const std::vector<std::uint8_t>& bytes)
	{
		zem::CBuffer<std::uint8_t> data;
		data.resize(static_cast<int>(bytes.size()));
		std::copy(bytes.begin(), bytes.end(), data.data());
		zem::CAppData::getLocalScope()->writeData(CString("ui-palette-cache"), data, nullptr, zem::typeCode("adat"));
	}
	static std::vector<std::uint8_t> stored()
	{
		zem::CBuffer<std::uint8_t> data;
		zem::CAppData::getLocalScope()->readData(CString("ui-palette-cache"), data, zem::typeCode("adat"), true);
		return std::vector<std::uint8_t>(data.data(), data.data() + data.size());
	}
	// Serializes the palette as it stands, to compare with what stored() finds later. EXPECT is
	// used because ASSERT cannot return from a function with a result.
	static std::vector<std::uint8_t> cacheOf(const CDynamicPalette& palette)
	{
		zem::CBuffer<std::uint8_t> data;
		EXPECT_EQ(zem_test::takeText(palette.writeCache(data)), "");
		return std::vector<std::uint8_t>(data.data(), data.data() + data.size());
	}

	// Being a member, the folder is removed only after TearDown has destroyed the scopes that
	// point into it.
	zem_test::TempFolder tmp;

private:
	bool m_hadConfigHome = false;
	std::string m_configHome;
};

TEST_F(CDynamicPaletteCache, WrittenAtCloseAndReadAtOpen)
{
	// Declared outside the block because the cache is written when the tree closes: the bytes are
	// taken while the palette lives and compared after it is gone.
	std::vector<std::uint8_t> written;
	{
		CPaletteTree first(kColours);
		ASSERT_EQ(first.error, "");
		ASSERT_EQ(zem_test::takeText(first.color("Panel")->setAttr(CString("tone"), CString("336699"), true)), "");
		written = cacheOf(*first.palette);
	}
	ASSERT_EQ(stored(), written);
	// Names in byte order: "Alarm", "Border", "Button_Active", "Button_ActiveHover", "Panel", "Plain".
	zem::CMemoryReader reader(written.data(), static_cast<std::int32_t>(written.size()));
	std::uint32_t version = 0, count = 0;
	ASSERT_EQ(reader.read(&version, 4), nullptr);
	ASSERT_EQ(reader.read(&count, 4), nullptr);
	EXPECT_EQ(version, 2u);
	EXPECT_EQ(count, 6u);
	CString name;
	ASSERT_EQ(reader.readString(name), nullptr);
	EXPECT_EQ(zem_test::text(name), "Alarm");

	// The next editor starts with those records: its first computation of "Panel" finds its
	// own values different and rebuilds, the rest is unchanged and the cache stays clean.
	CPaletteTree second(kColours);
	ASSERT_EQ(second.error, "");
	// The cache holds Panel with tone 336699, but the tree's own description sets none, so the
	// first computation replaces it with the default 454545.
	EXPECT_EQ(second.color("Panel")->record->tone, 0x454545);
	// One differing record is enough to mark the cache for rewriting, though the other five
	// matched.
	EXPECT_TRUE(second.palette->isCacheDirty);
	// The second tree is still open, so this one reads the cache that the first wrote at its
	// close.
	CPaletteTree third(kColours);
	EXPECT_EQ(third.color("Alarm")->record->gradient[3]->revision, 0) << "read from the cache, never rebuilt";
}

TEST_F(CDynamicPaletteCache, ACleanCacheIsNotRewritten)
{
	{
		CPaletteTree first(kColours);
	}
	{
		CPaletteTree second(kColours);
		// With the same colours the first computation finds nothing different, so the flag stays
		// down.
		EXPECT_FALSE(second.palette->isCacheDirty) << "the cache matched every colour";
	}
}

TEST_F(CDynamicPaletteCache, BadCachesNeverStopTheEditor)
{
	std::vector<std::uint8_t> good;
	{
		CPaletteTree first(kColours);
		good = cacheOf(*first.palette);
	}
	std::vector<std::uint8_t> versionOne = good;
	versionOne[0] = 1;
	std::vector<std::uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2));
	std::vector<std::uint8_t> hugeCount = good;
	// Byte 7 is the highest byte of the count, so 6 becomes 0x40000006, or 1073741830 records. The
	// reader must not take that number on trust.
	hugeCount[7] = 0x40;
	struct Case
	{
		const char* what;
		std::vector<std::uint8_t> bytes;
		bool dirty;
	};
	for (const Case& c : {Case{"version 1", versionOne, true}, Case{"cut", cut, true}, Case{"count", hugeCount, true}})
	{
		store(c.bytes);
		zem_test::CLogCapture log;
		{
			CPaletteTree tree(kColours);
			EXPECT_EQ(tree.error, "") << c.what;
			EXPECT_EQ(tree.palette->isCacheDirty, c.dirty) << c.what;
			// The colours are right whatever the cache held, because they are computed from the
			// tree's own description.
			EXPECT_EQ(hex(tree.palette->findColor(CString("Border"), 0)->entry(255)), "111111") << c.what;
		}
		// Checked after the inner block, since only closing the tree writes the cache. The result
		// must equal the good bytes exactly.
		EXPECT_EQ(stored(), good) << c.what << ": rewritten at close";
	}
}

TEST_F(CDynamicPaletteCache, AReshapedColourGetsAFreshRecord)
{
	{
		CPaletteTree first(kColours);
	}
	// This tree declares Alarm alone, with 4 entries where the cached record has 16. The record is
	// replaced, and the five cached colours it does not declare are kept, which makes six.
	CPaletteTree second(paletteColor("Alarm", "gradient-size='4' tone='ff0000' tone2='000000'"), "PaletteReshaped.xml");
	ASSERT_EQ(second.error, "");
	EXPECT_EQ(second.color("Alarm")->record->gradientSize(), 4);
	EXPECT_EQ(second.palette->getRecords().count(), 6) << "the other cached records stay";
}

TEST(CDynamicPalette, DamagedCachesReadSoundly)
{
	CPaletteTree tree(kColours);
	ASSERT_EQ(tree.error, "");
	zem::CBuffer<std::uint8_t> data;
	ASSERT_EQ(zem_test::takeText(tree.palette->writeCache(data)), "");
	const std::vector<std::uint8_t> seed(data.data(), data.data() + data.size());
	// The undamaged bytes must pass first; otherwise a failure below would say nothing about the
	// damage.
	ASSERT_TRUE(zem_test::paletteCacheReadIsSound(seed.data(), seed.size()));
	// A fixed seed makes every run damage the same bytes, so the round printed on failure can be
	// repeated.
	std::mt19937 random(52);
	for (int round = 0; round < 400; ++round)
	{
		std::vector<std::uint8_t> bytes = seed;
		const int changes = 1 + static_cast<int>(random() % 4);
		// Each round makes one to four changes. The size is checked again before each, because the
		// position is taken modulo the size and an empty buffer would divide by zero.
		for (int i = 0; i < changes && !bytes.empty(); ++i)
		{
			// Most changes land in the headers, where the counts are.
			const std::size_t at = (random() % 2) != 0 ? random() % std::min<std::size_t>(bytes.size(), 64) : random() % bytes.size();
			zem_test::mutateAt(bytes, at, random);
		}
		ASSERT_TRUE(zem_test::paletteCacheReadIsSound(bytes.data(), bytes.size())) << round;
	}
}

} // namespace
} // namespace ZEM_UNITY_ID
