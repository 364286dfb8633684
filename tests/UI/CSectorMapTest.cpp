/*
 * Checks how a window surface is cut into a grid of sectors that record dirty areas and the views
 * lying in them. The plain tests drive a bare map through setupViewSurface and read its fields; a
 * new surface starts with its whole grid dirty, so clearDirty comes before a check of what one
 * change marks. The fixture tests load a view tree, place the views by hand and open a harness
 * window, then reach the map through the root view. After a view is moved, harness->layout() runs
 * before the sectors are read again.
 */
#include "UI/CSectorMap.h"

#include "Core/CObject.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "support/ViewPaintHarness.h"
#include "support/ViewTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CAreaRect;
using zem::CSector;
using zem::CSectorMap;
using zem::CView;

namespace {

// Unpacks each key into a {column, row} pair: the low 16 bits hold the column and the bits above
// them the row, so 0x10002 becomes {2, 1}. Returning a set makes the comparison independent of the
// order in which sectors were marked.
std::set<std::pair<int, int>> dirtyCells(const CSectorMap& map)
{
	std::set<std::pair<int, int>> cells;
	for (const auto& entry : map.dirtySectors)
		cells.insert({entry.key & 0xFFFF, entry.key >> 16});
	return cells;
}

// A root view with a plain view, a decorative hinted button above it and a hinted panel
// holding an unhinted child, laid out in a 500 × 300 window.
class CSectorMapTree : public ::testing::Test
{
protected:
	void SetUp() override
	{
		std::string error;
		tree = zem_test::loadViewTree("test/sectors/tree.xml",
			"<ui:view name='root'>"
			"<ui:view name='plain'/>"
			"<ui:view name='button' hint='Press' is-decorative='1' z-index='1'/>"
			"<ui:view name='panel' hint='Panel'><ui:view name='inner'/></ui:view>"
			"<ui:view name='edge'/>"
			"</ui:view>",
			error);
		// A fatal failure here skips the test body but not TearDown, which is why the pointers
		// start as null and TearDown tests the tree before releasing it.
		ASSERT_EQ(error, "");
		root = zem_test::findIn(tree, "root");
		ASSERT_NE(root, nullptr);
		zem_test::placeView(view("plain"), 10, 10, 100, 50);
		zem_test::placeView(view("button"), 20, 20, 30, 20);
		zem_test::placeView(view("panel"), 300, 10, 100, 100);
		// Placed relative to its panel, so in the window it starts at 300 + 10 = 310 and 10 + 10 =
		// 20.
		zem_test::placeView(view("root.panel.inner"), 10, 10, 20, 20);
		// The right edge falls at 200 + 39.8 = 239.8, a fraction short of the second column at
		// 240. The hit test at 239.5 depends on this.
		zem_test::placeView(view("edge"), 200, 200, 39.8, 10);
		harness = std::make_unique<zem_test::CViewPaintHarness>(root, 0);
		harness->openWindow(500, 300, 1.0);
	}
	void TearDown() override
	{
		// The harness was built on root, which is part of the tree, so it has to go before the
		// tree is released.
		harness.reset();
		if (tree != nullptr)
			tree->release();
	}
	CView* view(const char* name) const
	{
		std::string path = name;
		// Matches the prefix only, so short names such as "plain" become "root.plain" while full
		// paths pass unchanged.
		if (path.rfind("root.", 0) != 0)
			path = "root." + path;
		return zem_test::findIn(tree, path.c_str());
	}
	CSectorMap& map() const { return *root->getSectorMap(); }

	zem::CObject* tree = nullptr;
	CView* root = nullptr;
	std::unique_ptr<zem_test::CViewPaintHarness> harness;
};

} // namespace

TEST(CSectorMap, GridFollowsSizeAndScale)
{
	struct CCase
	{
		double width, height, scale;
		int granularity, sectorWidth, sectorHeight, columns, rows, lastWidth, lastHeight;
	};
	// Sector sizes are multiples of the granularity, and the last column and row take what is
	// left. At scale 1, 500 = 2 × 240 + 20 and 300 = 2 × 144 + 12; at 1.25, 500 fills two columns
	// of 250 exactly and 300 leaves a row of 50. Zero, negative, NaN and infinite scales give the
	// same grid as scale 1.
	const CCase cases[] = {
		{500, 300, 1.0, 1, 240, 144, 3, 3, 20, 12},
		{300, 500, 1.0, 1, 144, 240, 3, 3, 12, 20},
		{500, 300, 1.5, 15, 240, 150, 3, 2, 20, 150},
		{500, 300, 1.25, 125, 250, 250, 2, 2, 250, 50},
		{500, 300, 1.75, 175, 350, 175, 2, 2, 150, 125},
		{500, 300, 2.0, 2, 240, 144, 3, 3, 20, 12},
		{500, 300, 0.0, 1, 240, 144, 3, 3, 20, 12},
		{500, 300, -2.0, 1, 240, 144, 3, 3, 20, 12},
		{500, 300, std::numeric_limits<double>::quiet_NaN(), 1, 240, 144, 3, 3, 20, 12},
		{500, 300, std::numeric_limits<double>::infinity(), 1, 240, 144, 3, 3, 20, 12},
	};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " @" << c.scale);
		CSectorMap map;
		map.setupViewSurface(nullptr, c.width, c.height, c.scale);
		EXPECT_EQ(map.granularity, c.granularity);
		EXPECT_EQ(map.sectorWidth, c.sectorWidth);
		EXPECT_EQ(map.sectorHeight, c.sectorHeight);
		ASSERT_EQ(map.columns, c.columns);
		ASSERT_EQ(map.rows, c.rows);
		EXPECT_EQ(map.sectorAt(c.columns - 1, 0)->bounds.width, c.lastWidth);
		EXPECT_EQ(map.sectorAt(0, c.rows - 1)->bounds.height, c.lastHeight);
		EXPECT_EQ(map.dirtySectors.count(), c.columns * c.rows);
		for (const CSector* sector : map.sectors)
		{
			EXPECT_EQ(sector->dc->width, c.sectorWidth) << "every context has the full sector size";
			EXPECT_EQ(sector->dc->height, c.sectorHeight);
			EXPECT_EQ(sector->dc->placement, sector->windowRect);
		}
		EXPECT_EQ(map.windowRect.width % c.granularity, 0);
	}
}

TEST(CSectorMap, ResizingAdaptsTheLastColumnOrRebuilds)
{
	CSectorMap map;
	map.setupViewSurface(nullptr, 500, 300, 1.0);
	// Kept for pointer comparison only; later calls may drop sectors, so these must not be
	// dereferenced.
	const std::vector<CSector*> before(map.sectors.begin(), map.sectors.end());
	map.clearDirty();

	map.setupViewSurface(nullptr, 510, 300, 1.0);
	// The column count stays at 3, so only the last column is touched: it grows from 20 to 510 -
	// 480 = 30 and is dirty from x = 480 on.
	EXPECT_EQ(dirtyCells(map), (std::set<std::pair<int, int>>{{2, 0}, {2, 1}, {2, 2}}));
	EXPECT_EQ(map.sectorAt(2, 1)->bounds.width, 30);
	EXPECT_EQ(map.dirtyRect.x, 480);
	EXPECT_EQ(map.dirtyRect.width, 30);
	EXPECT_EQ(std::vector<CSector*>(map.sectors.begin(), map.sectors.end()), before);
	map.clearDirty();

	map.setupViewSurface(nullptr, 730, 300, 1.0);
	// 730 = 3 × 240 + 10 needs a fourth column. The whole grid turns dirty, yet the old sectors
	// are reused at their old cells; the index c + r * 3 uses the former column count because the
	// list runs row by row.
	ASSERT_EQ(map.columns, 4);
	EXPECT_EQ(map.dirtySectors.count(), 12);
	for (int r = 0; r < 3; ++r)
		for (int c = 0; c < 3; ++c)
			EXPECT_EQ(map.sectorAt(c, r), before[c + r * 3]) << "kept sector " << c << "," << r;
	EXPECT_EQ(map.sectorAt(3, 0)->bounds.width, 10);

	// A smaller grid keeps what it still holds; a taller window changes the sector size.
	map.setupViewSurface(nullptr, 300, 100, 1.0);
	EXPECT_EQ(map.columns * map.rows, 2);
	EXPECT_EQ(map.sectorAt(0, 0), before[0]);
	map.setupViewSurface(nullptr, 100, 300, 1.0);
	EXPECT_EQ(map.sectorWidth, 144);
	map.destroyViewSurface();
	EXPECT_TRUE(map.sectorRange({0, 0, 10, 10}).isEmpty());
}

TEST(CSectorMap, RangesAndInvalidation)
{
	CSectorMap map;
	map.setupViewSurface(nullptr, 500, 300, 1.0);
	map.clearDirty();
	// Spans 239.5 to 240.5 and so crosses the border at 240. The second sector keeps the
	// rectangle's own start of 239.5 instead of cutting it to its bounds.
	map.invalidateArea({239.5, 0, 1, 1}, nullptr);
	EXPECT_EQ(dirtyCells(map), (std::set<std::pair<int, int>>{{0, 0}, {1, 0}}));
	EXPECT_EQ(map.sectorAt(1, 0)->dirtyRect.x, 239.5);
	map.clearDirty();

	// Slivers in either direction are dropped and leave neither sector nor map dirty.
	map.invalidateArea({100, 100, 1e-6, 50}, nullptr);
	map.invalidateView({100, 100, 50, 1e-6}, nullptr);
	EXPECT_TRUE(map.dirtySectors.isEmpty());
	EXPECT_TRUE(map.dirtyRect.isEmpty());

	struct CCase
	{
		CAreaRect rect;
		int firstColumn, lastColumn, firstRow, lastRow;
	};
	// Rectangles outside the grid clamp to the nearest cell, even at 1e300, rather than giving an
	// empty range. The right and bottom edges are exclusive: 0 to 240 stays in column 0.
	const CCase cases[] = {
		{{-100, -100, 50, 50}, 0, 0, 0, 0},
		{{-1000, 0, 5000, 1}, 0, 2, 0, 0},
		{{480, 288, 5, 5}, 2, 2, 2, 2},
		{{1e300, 1e300, 1, 1}, 2, 2, 2, 2},
		{{0, 0, 240, 144}, 0, 0, 0, 0},
	};
	for (const CCase& c : cases)
	{
		const CSectorMap::CRange range = map.sectorRange(c.rect);
		EXPECT_EQ(range.firstColumn, c.firstColumn) << c.rect.x;
		EXPECT_EQ(range.lastColumn, c.lastColumn) << c.rect.x;
		EXPECT_EQ(range.firstRow, c.firstRow) << c.rect.y;
		EXPECT_EQ(range.lastRow, c.lastRow) << c.rect.y;
	}
}

TEST_F(CSectorMapTree, ViewsAreRegisteredUnderTheirClip)
{
	const CSector& first = *map().sectorAt(0, 0);
	const int z = view("button")->zOrder();
	// Layers are keyed by z-order. The button spans 20 to 50, so it is filed in the first column,
	// and the neighbour has no layer for that key at all.
	ASSERT_NE(first.layers.findValue(z), nullptr);
	EXPECT_EQ((*first.layers.findValue(z))[0], view("button"));
	EXPECT_EQ(map().sectorAt(1, 0)->layers.findValue(z), nullptr);
	CAreaRect clip = view("plain")->viewArea()->clipRect();
	EXPECT_EQ(clip.x, 10);
	EXPECT_EQ(clip.width, 100);
	EXPECT_EQ(view("root.panel.inner")->viewArea()->clipRect().x, 310);
}

TEST_F(CSectorMapTree, HitTestsHonourHints)
{
	// The first flag looks for a view with a hint, walking up to a hinted parent if needed; the
	// second passes over click-through views. Points outside the window and NaN give null, while a
	// point no child covers gives the root.
	EXPECT_EQ(map().findViewAt(false, false, 25, 25), view("plain")) << "decorative views are skipped";
	EXPECT_EQ(map().findViewAt(true, false, 25, 25), view("button"));
	EXPECT_EQ(map().findViewAt(true, false, 315, 25), view("panel")) << "the hinted parent";
	EXPECT_EQ(map().findViewAt(false, false, 315, 25), view("root.panel.inner"));
	EXPECT_EQ(map().findViewAt(false, false, 5, 5), root);
	EXPECT_EQ(map().findViewAt(false, false, -1, 5), nullptr);
	EXPECT_EQ(map().findViewAt(false, false, 5000, 5), nullptr);
	EXPECT_EQ(map().findViewAt(false, false, std::nan(""), 5), nullptr);
	// Registration floors; so does the hit test.
	EXPECT_EQ(map().findViewAt(false, false, 239.5, 205), view("edge"));
	view("plain")->setClickThrough(true);
	EXPECT_EQ(map().findViewAt(false, true, 25, 25), root);
	EXPECT_EQ(map().findViewAt(false, false, 25, 25), view("plain"));
}

TEST_F(CSectorMapTree, MovesKeepOrChangeRegistrations)
{
	// Painting first clears the dirt of the new surface; otherwise the check for a single dirty
	// cell below would see the full grid.
	harness->paint();
	CView* plain = view("plain");
	const CSector& first = *map().sectorAt(0, 0);
	const CSector& second = *map().sectorAt(1, 0);
	// Reads only the layers: the view itself may be gone.
	const int z = plain->zOrder();
	auto holds = [z](const CSector& sector, const CView* v) {
		const auto* layer = sector.layers.findValue(z);
		if (layer == nullptr)
			return false;
		for (CView* present : *layer)
			if (present == v)
				return true;
		return false;
	};
	const std::vector<CView*> before(first.layers.findValue(0)->begin(), first.layers.findValue(0)->end());

	zem_test::placeView(plain, 14, 12, 100, 50);
	harness->layout();
	EXPECT_EQ(std::vector<CView*>(first.layers.findValue(0)->begin(), first.layers.findValue(0)->end()), before)
		<< "same place in the layer";
	EXPECT_EQ(dirtyCells(map()), (std::set<std::pair<int, int>>{{0, 0}}));
	// The dirty area must reach back to the old left edge at 10, not just the new one at 14, or
	// the old image would remain.
	EXPECT_LE(first.dirtyRect.x, 10);

	// The view now covers 200 to 300, across the border at 240, so both sectors hold it. At 260 it
	// has left the first one.
	zem_test::placeView(plain, 200, 12, 100, 50);
	harness->layout();
	EXPECT_TRUE(holds(first, plain));
	EXPECT_TRUE(holds(second, plain));
	zem_test::placeView(plain, 260, 12, 100, 50);
	harness->layout();
	EXPECT_FALSE(holds(first, plain));
	EXPECT_TRUE(holds(second, plain));

	// Detached views leave their sectors.
	plain->release();
	EXPECT_FALSE(holds(second, plain));
	EXPECT_EQ(map().findViewAt(false, false, 270, 20), root);
}

} // namespace
} // namespace ZEM_UNITY_ID
