#include "UI/CLineEllipsis.h"

#include "Other/CImage.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <string>

namespace ZEM_UNITY_ID {
namespace {

// Lines of 4-pixel glyphs (" " a space) cut with 3-pixel dots, 9 pixels for all three. A cut
// line is never wider than its room nor than the whole line: a room narrower than the dots keeps
// no glyph and as many dots as fit, a room of 0 or less keeps nothing; a line that fits is not
// cut.
TEST(CLineEllipsis, ACutLineNeverRunsPastItsRoomNorGrowsWider)
{
	zem::CImage dotImage;
	const struct
	{
		const char* text;
		double room;
		bool isCut;
		std::int32_t kept;
		double cutWidth;
	} cases[] = {
		{"ab", 8.0, false, 2, 8.0},
		// Narrower than the dots: two dots, then one, then none.
		{"ab", 7.0, true, 0, 6.0},
		{"ab", 6.0, true, 0, 6.0},
		{"ab", 5.0, true, 0, 3.0},
		{"ab", 3.0, true, 0, 3.0},
		{"ab", 2.9, true, 0, 0.0},
		{"ab", 0.5, true, 0, 0.0},
		{"ab", 0.0, true, 0, 0.0},
		{"ab", -4.0, true, 0, 0.0},
		{"abcdef", 0.0, true, 0, 0.0},
		{"abcdef", 8.0, true, 0, 6.0},
		// Room for the dots but for no glyph before them.
		{"abcdef", 12.0, true, 0, 9.0},
		{"abcdef", 13.0, true, 1, 13.0},
		// A space is never the last glyph before the dots.
		{"a bcdef", 17.0, true, 1, 13.0},
		{"abcdef", 23.0, true, 3, 21.0},
		{"abcdef", 24.0, false, 6, 24.0},
	};
	for (const auto& c : cases)
	{
		const std::string text = c.text;
		SCOPED_TRACE(text + " in " + std::to_string(c.room));
		zem::CLineEllipsis ellipsis;
		ellipsis.dot = &dotImage;
		ellipsis.dotWidths[0] = ellipsis.dotWidths[1] = ellipsis.dotWidths[2] = 3.0;
		ellipsis.dotsWidth = 9.0;
		ellipsis.keptCount = static_cast<std::int32_t>(text.size());
		const double width = 4.0 * static_cast<double>(text.size());
		const bool isCut = ellipsis.cut(
			static_cast<std::int32_t>(text.size()), width, c.room, [](std::int32_t) { return 4.0; },
			[&text](std::int32_t i) { return text[static_cast<std::size_t>(i)] == ' '; });
		EXPECT_EQ(isCut, c.isCut);
		if (!isCut)
			continue;
		EXPECT_EQ(ellipsis.keptCount, c.kept);
		EXPECT_EQ(ellipsis.cutWidth(), c.cutWidth);
		EXPECT_LE(ellipsis.cutWidth(), std::max(c.room, 0.0));
		EXPECT_LT(ellipsis.cutWidth(), width);
	}
}

// Without a dot nothing is cut, and neither is an empty line.
TEST(CLineEllipsis, NoDotOrNoGlyphCutsNothing)
{
	zem::CImage dotImage;
	zem::CLineEllipsis ellipsis;
	EXPECT_FALSE(ellipsis.cut(2, 8.0, 0.0, [](std::int32_t) { return 4.0; }, [](std::int32_t) { return false; }));
	ellipsis.dot = &dotImage;
	EXPECT_FALSE(ellipsis.cut(0, 0.0, -1.0, [](std::int32_t) { return 4.0; }, [](std::int32_t) { return false; }));
}

} // namespace
} // namespace ZEM_UNITY_ID
