/*
 * Checks that a pointer near a display edge is moved to the opposite side, each axis on its own,
 * and that 80 units from an edge is already far enough to stay.
 */
#include "Platform/CPointerRect.h"

#include <gtest/gtest.h>

namespace ZEM_UNITY_ID {
namespace {

TEST(CPointerRect, WrapsWithinTheMarginToTheOppositeSide)
{
	struct SCase
	{
		const char* name;
		double x, y;
		bool moved;
		double toX, toY;
	};
	// A 1440 × 900 display whose origin is (100, 20), as a second monitor would be.
	const zem::CPointerRect display{100, 20, 1440, 900};
	// A wrap shifts by the extent less 140: 1380 - 1300 = 80 across, 840 - 760 = 80 down.
	const SCase cases[] = {
		{"60 from the right edge", 100 + 1380, 500, true, 100 + 80, 500},
		{"60 from the left edge", 100 + 60, 500, true, 100 + 1360, 500},
		{"60 from the bottom edge", 700, 20 + 840, true, 700, 20 + 80},
		{"60 from the top edge", 700, 20 + 60, true, 700, 20 + 60 + 760},
		{"a corner wraps both axes", 100 + 1430, 20 + 5, true, 100 + 130, 20 + 765},
		{"80 from the left and top", 100 + 80, 20 + 80, false, 100 + 80, 20 + 80},
		{"80 from the right and bottom", 100 + 1360, 20 + 820, false, 100 + 1360, 20 + 820},
	};
	for (const SCase& c : cases)
	{
		SCOPED_TRACE(c.name);
		// Zeroed so that the unmoved cases prove the position is written then too.
		double x = 0.0, y = 0.0;
		EXPECT_EQ(c.moved, display.wrapAround(c.x, c.y, x, y));
		EXPECT_EQ(c.toX, x);
		EXPECT_EQ(c.toY, y);
	}
}

} // namespace
} // namespace ZEM_UNITY_ID
