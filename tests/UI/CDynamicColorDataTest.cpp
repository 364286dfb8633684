// The computed record of a palette colour: its ramps and its stored form.
#include "Core/CInputStream.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "UI/CDynamicColorData.h"
#include "support/AllocationHook.h"
#include "support/ErrorText.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CColor;
using zem::CDynamicColorData;

namespace {

// The buffer's size is known only after writing, so the vector is sized then. Equal bytes serve in
// the tests below as proof that two records hold the same stored state.
std::vector<std::uint8_t> bytesOf(const CDynamicColorData& record)
{
	zem::CWriteSeqBuffer buffer;
	EXPECT_EQ(zem_test::takeText(record.write(buffer)), "");
	std::vector<std::uint8_t> bytes(static_cast<std::size_t>(buffer.getSize()));
	buffer.copyTo(bytes.data());
	return bytes;
}

// Returns an empty string on success. This reader knows how many bytes are left, so a record can
// refuse an impossible entry count before it reads any colour.
std::string readInto(CDynamicColorData& record, const std::vector<std::uint8_t>& bytes)
{
	zem::CMemoryReader reader(bytes.data(), static_cast<std::int32_t>(bytes.size()));
	return zem_test::takeFirstLine(record.read(reader));
}

// A stream that cannot tell how many bytes are left, so counts are met only by reading.
class CUnsizedReader : public zem::CInputStream
{
public:
	// Only a reference is kept, so the bytes must outlive the reader.
	explicit CUnsizedReader(const std::vector<std::uint8_t>& bytes) : m_bytes(bytes) {}
	[[nodiscard]] zem::CErrorChain* read(void* target, std::int32_t count) override
	{
		// The negative test comes first because the cast would turn a negative count into a huge
		// one. The subtraction can't wrap, as the position moves only after a successful check and
		// so never passes the end. A failed read copies nothing and leaves the position alone.
		if (count < 0 || static_cast<std::size_t>(count) > m_bytes.size() - m_position)
			return zem::CErrorChain::add(nullptr, zem::CString("test"), 0, zem::CString(), zem::CString("Premature end."));
		std::memcpy(target, m_bytes.data() + m_position, static_cast<std::size_t>(count));
		m_position += static_cast<std::size_t>(count);
		return nullptr;
	}

private:
	const std::vector<std::uint8_t>& m_bytes;
	std::size_t m_position = 0;
};

std::string readUnsized(CDynamicColorData& record, const std::vector<std::uint8_t>& bytes)
{
	CUnsizedReader reader(bytes);
	return zem_test::takeFirstLine(record.read(reader));
}

std::string hex(std::uint32_t pixel)
{
	// Takes the bytes in memory order, red first, and leaves out the fourth, alpha. Six digits and
	// the terminator fit the eight characters.
	const auto* b = reinterpret_cast<const std::uint8_t*>(&pixel);
	char text[8];
	std::snprintf(text, sizeof text, "%02x%02x%02x", b[0], b[1], b[2]);
	return text;
}

std::string entryOf(const CColor& colour, int index)
{
	return hex(colour.entry(index));
}

// A computed record: tone 454545 (or the given), brightness 3, contrast 0.4, opacity 0.8, hover 6.
void compute(CDynamicColorData& record, std::int32_t tone = 0x454545)
{
	// The update has to report a change, so this needs a record that doesn't hold these values
	// yet. A failed assertion leaves only this helper; the calling test runs on.
	ASSERT_TRUE(record.update(tone, 0x102030, -1, 3.0, 0.4, 0.8, 6.0));
}

} // namespace

TEST(CDynamicColorData, StoredSizesAndRoundTrip)
{
	struct Case
	{
		int entries;
		bool hover;
		std::size_t bytes;
	};
	// The sizes add up from 48 bytes ahead of the colours, 776 for each colour and one flag byte:
	// 48 + 776 + 1 = 825, with a hover colour 825 + 776 = 1601, and with no entries 48 + 1 = 49.
	for (const Case& c : {Case{1, false, 825}, Case{1, true, 1601}, Case{16, false, 48 + 776 * 16 + 1}, Case{0, false, 49}})
	{
		CDynamicColorData record(c.entries, c.hover);
		if (c.entries > 0)
			compute(record);
		const std::vector<std::uint8_t> bytes = bytesOf(record);
		ASSERT_EQ(bytes.size(), c.bytes) << c.entries << " " << c.hover;

		// The target starts with another entry count and the opposite hover flag, so reading has
		// to replace both. The revision of 7 shows that the first colour's old state doesn't
		// survive either.
		CDynamicColorData copy(3, !c.hover);
		copy.gradient[0]->revision = 7;
		ASSERT_EQ(readInto(copy, bytes), "");
		EXPECT_EQ(copy.brightness, record.brightness);
		EXPECT_EQ(copy.contrast, record.contrast);
		EXPECT_EQ(copy.hoverBrightness, record.hoverBrightness);
		EXPECT_EQ(copy.opacity, record.opacity);
		EXPECT_EQ(copy.tone, record.tone);
		EXPECT_EQ(copy.tone2, record.tone2);
		EXPECT_EQ(copy.tone3, record.tone3);
		ASSERT_EQ(copy.gradientSize(), c.entries);
		EXPECT_EQ(copy.hasHover(), c.hover);
		for (int k = 0; k < c.entries; ++k)
		{
			EXPECT_EQ(copy.gradient[k]->opacity, 0.8);
			EXPECT_EQ(std::memcmp(copy.gradient[k]->ramp, record.gradient[k]->ramp, CColor::kRampBytes), 0);
			EXPECT_EQ(copy.gradient[k]->revision, 0) << "reading is no rebuild";
		}
		if (c.hover)
		{
			EXPECT_EQ(std::memcmp(copy.hoverColor->ramp, record.hoverColor->ramp, CColor::kRampBytes), 0);
		}
		// Writing the copy again also covers stored values that aren't compared one by one above,
		// such as the hover colour's opacity.
		EXPECT_EQ(bytesOf(copy), bytes);
	}
}

TEST(CDynamicColorData, ReadsReplaceShapeAndFlag)
{
	CDynamicColorData sixteen(16, false);
	compute(sixteen);
	CDynamicColorData record(1, true);
	ASSERT_EQ(readInto(record, bytesOf(sixteen)), "");
	EXPECT_EQ(record.gradientSize(), 16);
	EXPECT_FALSE(record.hasHover());

	// Any flag other than 0 means a hover colour follows, and alpha comes back 255.
	CDynamicColorData hovered(1, true);
	compute(hovered);
	std::vector<std::uint8_t> bytes = bytesOf(hovered);
	// With one entry the flag sits at byte 48 + 776 = 824, directly before the hover colour.
	bytes[48 + 776] = 2;
	CDynamicColorData plain(1, false);
	ASSERT_EQ(readInto(plain, bytes), "");
	ASSERT_TRUE(plain.hasHover());
	EXPECT_EQ(entryOf(*plain.hoverColor, 255), entryOf(*hovered.hoverColor, 255));
	// Ramp entries take four bytes with alpha last, so 4 * i + 3 is the alpha of entry i.
	for (int i = 0; i < CColor::kRampEntries; ++i)
		ASSERT_EQ(plain.hoverColor->ramp[4 * i + 3], 255);
}

TEST(CDynamicColorData, FailedReadsChangeNothing)
{
	// Source and target differ in tone, entry count and hover flag, so anything taken over from a
	// failed read would change the target's bytes.
	CDynamicColorData source(4, false);
	compute(source, 0xff0000);
	const std::vector<std::uint8_t> whole = bytesOf(source);

	CDynamicColorData record(1, true);
	compute(record);
	const std::vector<std::uint8_t> before = bytesOf(record);

	struct Case
	{
		const char* what;
		std::vector<std::uint8_t> bytes;
		const char* sizedMessage;
		const char* unsizedMessage;
	};
	auto withCount = [&](std::int32_t n) {
		std::vector<std::uint8_t> bytes = whole;
		// The entry count is the last field before the colours, at bytes 44 to 47; everything else
		// stays valid.
		std::memcpy(bytes.data() + 44, &n, 4);
		return bytes;
	};
	// The whole record has 48 + 4 * 776 + 1 = 3153 bytes. A sized reader rejects count 4 as soon
	// as the rest is too short, even by the flag byte alone, while an unsized one runs into the
	// end: with 48 + 2 * 776 + 300 = 1900 bytes it gets through two colours first. A cut at byte
	// 20 comes before the count, so both report the end, and a negative count is refused by both.
	const std::vector<Case> cases = {
		{"cut inside the third colour", std::vector<std::uint8_t>(whole.begin(), whole.begin() + 48 + 2 * 776 + 300),
			"Invalid gradient entry count 4.", "Premature end"},
		{"cut inside the values", std::vector<std::uint8_t>(whole.begin(), whole.begin() + 20), "Premature end",
			"Premature end"},
		{"no flag byte", std::vector<std::uint8_t>(whole.begin(), whole.end() - 1), "Invalid gradient entry count 4.",
			"Premature end"},
		{"negative count", withCount(-1), "Invalid gradient entry count -1.", "Invalid gradient entry count -1."},
		{"count beyond the data", withCount(1 << 30), "Invalid gradient entry count 1073741824.", "Premature end"},
	};
	for (const Case& c : cases)
	{
		std::string error;
		zem_test::CAllocationCounts counts;
		{
			// The scope covers just the read, so allocations made by the checks below aren't
			// counted.
			zem_test::CAllocationScope scope;
			error = readInto(record, c.bytes);
			counts = scope.counts();
		}
		EXPECT_NE(error.find(c.sizedMessage), std::string::npos) << c.what << ": " << error;
		EXPECT_EQ(bytesOf(record), before) << c.what;
		// The limit can be checked only where the allocation hook is active; the other checks hold
		// without it.
		if (zem_test::allocationHookActive())
		{
			EXPECT_LT(counts.largestRequest, 4096u) << c.what << ": nothing sized by the count";
		}
		// Unsized, a false count costs only what the data holds.
		error = readUnsized(record, c.bytes);
		// Here colours may already have been read when the data ends, and they must be dropped
		// without touching the record.
		EXPECT_NE(error.find(c.unsizedMessage), std::string::npos) << c.what << ": " << error;
		EXPECT_EQ(bytesOf(record), before) << c.what;
	}
}

// The ramps a record builds, entries written as hex.
TEST(CDynamicColorData, RampsFollowTheAdjustments)
{
	struct Case
	{
		const char* what;
		std::int32_t tone;
		double brightness, contrast, hover;
		bool fromHover;
		int index;
		const char* expected;
	};
	// Index 255 gives the adjusted tone itself, and lower entries darken towards a floor of 3 per
	// channel, already reached at index 8. Hover brightness 6 lifts a channel from 69 to 83, and
	// brightness -20 lowers 135 to 85. At contrast 1.0 the index no longer matters: entries 0 and
	// 200 both equal the tone.
	const Case cases[] = {
		{"full lightness", 0x454545, 0, 0.5, 0, false, 255, "454545"},
		{"linear half", 0x454545, 0, 0.5, 0, false, 128, "252525"},
		{"floor entries", 0x454545, 0, 0.5, 0, false, 0, "030303"},
		{"floor at 8", 0x454545, 0, 0.5, 0, false, 8, "030303"},
		{"hover brighter", 0x454545, 0, 0.5, 6, true, 255, "535353"},
		{"darker disabled", 0x878787, -20, 0.6, 0, false, 255, "555555"},
		{"flat contrast low", 0x454545, 0, 1.0, 0, false, 0, "454545"},
		{"flat contrast high", 0x454545, 0, 1.0, 0, false, 200, "454545"},
		{"unset tone is white", -1, 0, 0.5, 0, false, 255, "ffffff"},
	};
	for (const Case& c : cases)
	{
		CDynamicColorData record(1, true);
		ASSERT_TRUE(record.update(c.tone, -1, -1, c.brightness, c.contrast, 1.0, c.hover));
		const CColor& colour = c.fromHover ? *record.hoverColor : *record.gradient[0];
		EXPECT_EQ(entryOf(colour, c.index), c.expected) << c.what;
	}
}

TEST(CDynamicColorData, GradientsBlendTheTones)
{
	CDynamicColorData two(16, false);
	// The blend runs over the 15 steps between 16 entries, so the first and last entries are
	// exactly the two tones.
	ASSERT_TRUE(two.update(0xff0000, 0x000000, -1, 0, 0.5, 1.0, 0));
	EXPECT_EQ(entryOf(*two.gradient[0], 255), "ff0000");
	EXPECT_EQ(two.gradient[8]->entry(255), [] {
		CColor reference;
		reference.buildRamp(0x77, 0, 0, 0.5, 1.0, 0);
		return reference.entry(255);
	}()) << "8/15 of the way: 255 x 7/15 = 119 = 0x77";
	EXPECT_EQ(entryOf(*two.gradient[15], 255), "000000");

	CDynamicColorData three(5, false);
	// With three tones the middle entry, index 2 of 5, is the turning point: the first half runs
	// from red to green, the second from green to blue.
	ASSERT_TRUE(three.update(0xff0000, 0x00ff00, 0x0000ff, 0, 0.5, 1.0, 0));
	CColor middle;
	middle.buildRamp(0, 0xff, 0, 0.5, 1.0, 0);
	EXPECT_EQ(std::memcmp(three.gradient[2]->ramp, middle.ramp, CColor::kRampBytes), 0) << "the middle is tone2";
	EXPECT_EQ(entryOf(*three.gradient[4], 255), entryOf(*[] {
		// Static, because the lambda returns its address and the colour must still exist when
		// entryOf reads it.
		static CColor blue;
		blue.buildRamp(0, 0, 0xff, 0.5, 1.0, 0);
		return &blue;
	}(), 255));

	CDynamicColorData toWhite(3, false);
	ASSERT_TRUE(toWhite.update(0x000000, -1, -1, 0, 0.5, 1.0, 0));
	EXPECT_EQ(entryOf(*toWhite.gradient[2], 255), "ffffff") << "an unset second tone fades to white";
}

TEST(CDynamicColorData, EqualValuesRebuildNothing)
{
	CDynamicColorData record(1, true);
	ASSERT_TRUE(record.update(0x454545, -1, -1, 2.0, 0.5, 1.0, 6.0));
	const std::int32_t revision = record.gradient[0]->revision;
	// The return value tells whether anything differed; with equal values the revision must stand
	// still as well.
	EXPECT_FALSE(record.update(0x454545, -1, -1, 2.0, 0.5, 1.0, 6.0));
	EXPECT_EQ(record.gradient[0]->revision, revision);
	EXPECT_TRUE(record.update(0x454545, -1, -1, 2.0, 0.5, 1.0, 7.0)) << "the hover brightness counts";
	// One step in a single channel is enough to count as a change; the hover brightness stays at 7
	// so that only the tone differs.
	EXPECT_TRUE(record.update(0x454546, -1, -1, 2.0, 0.5, 1.0, 7.0));
}

} // namespace
} // namespace ZEM_UNITY_ID
