// The grid behind a response graph: lines from a ruler's marks or from a range, hidden borders,
// and what a resize recomputes.
#include "UI/Controls/CGraphLogLines.h"

#include "UI/CDrawRegion.h"
#include "UI/Controls/CRuler.h"
#include "support/GraphTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::CGraphTree;

// An axis gets lines only if sources names a ruler or a range for it. Passing extra replaces the
// default that hides the border lines.
std::string gridXml(const std::string& sources, const std::string& extra = "is-hide-borderlines='true'")
{
	return "<ui:graph-log-lines name='grid' placement='overlay' width='100%' height='100%' is-decorative='true'"
		   " gain-step='3' line-color='/GraphLines' " +
		sources + " " + extra + "/>";
}

// The ruler refers to a view called plot, so the surrounding markup must provide one with that
// name. Its label area is a child, found through label-area-path.
std::string rulerXml(const char* placement, const char* size, const char* range)
{
	return std::string("<ui:ruler name='ruler' placement='") + placement + "' " + size + " ruled-view='^plot' min-max='" + range +
		"' label-area-path='.label-area' ruler-size='25' label-size='13' label-format='%.0f' hairline-lengths='4 5 6 8'"
		" is-show-hairlines='true' is-show-labels='true' is-hide-overlapping-labels='true' font-name='shared::font.micro-sm'"
		" color='RulerLabel' label-shift='4' ruler-stepping='0.5/1/3 1/3/6 3/6/12 6/12/24'>"
		"<ui:ruler-area name='label-area' placement='window-overlay' width='compact' height='compact' color='RulerLabel'"
		" text-color='Text' unclip-level='-1' is-decorative='true' is-click-through='true'/></ui:ruler>";
}

// Columns (vertical) or rows of the regions the grid fills, relative to the view.
std::set<int> filledLines(const CGraphLogLines& grid, bool vertical)
{
	const CAreaRect total = grid.viewArea()->totalRect();
	std::set<int> lines;
	for (std::int32_t index : grid.getActiveRegions())
	{
		const CIntRect& rect = grid.getDrawRegion(index)->rect;
		// A thickness of one pixel across the asked direction tells the two kinds of line apart: a
		// gain line is one pixel high but as wide as the view, so it is skipped when columns are
		// wanted.
		if (rect.isEmpty() || (vertical ? rect.width : rect.height) != 1)
			continue;
		// Being a set, the result merges lines that fall on the same pixel, so its size counts
		// distinct columns or rows.
		lines.insert(vertical ? rect.x - static_cast<int>(total.x) : rect.y - static_cast<int>(total.y));
	}
	return lines;
}

TEST(CGraphLogLines, LinesFromTheRanges)
{
	CGraphTree tree(zem_test::plotXml(gridXml("min-max-freq='ui.freqs' min-max-gain='ui.gains'"), 501, 201));
	ASSERT_EQ(tree.error(), "");
	auto* grid = tree.get<CGraphLogLines>("main.plot.grid");
	ASSERT_NE(grid, nullptr);
	tree.open();
	ASSERT_TRUE(grid->prepareDraw());

	// Borders, then 30..90, 100..900, 1k..9k and 10k; 20 and 16000 are not repeated, what lies
	// outside the range is clipped away.
	std::set<int> expected;
	// The grid is logarithmic over 20..16000, a ratio of 800, spread over columns 0 to 500. For 1
	// kHz, 500 * ln(50) / ln(800) = 292.6 gives column 293.
	for (double decade : {10.0, 100.0, 1000.0, 10000.0})
		for (int digit = 1; digit <= 9; ++digit)
		{
			const double f = decade * digit;
			if (f > 20.0 && f < 16000.0)
				expected.insert(static_cast<int>(std::lround(500.0 * std::log(f / 20.0) / std::log(800.0))));
		}
	// Seven lines from 30 to 90, nine from 100, nine from 1000, and 10000 make 26; the count also
	// proves that no two share a column.
	EXPECT_EQ(expected.size(), 26u);
	EXPECT_EQ(filledLines(*grid, true), expected);
	const CAreaRect total = grid->viewArea()->totalRect();
	// The two border positions come first in the list and stay there even though their lines are
	// hidden.
	EXPECT_EQ(grid->getFreqLines()[0], total.x);
	EXPECT_EQ(grid->getFreqLines()[1], total.x + 500.0);

	// -15..15 in steps of 3: eleven lines dividing the height in ten, the first and last hidden.
	ASSERT_EQ(grid->getGainLines().count(), 11);
	std::set<int> rows;
	for (int j = 1; j < 10; ++j)
		rows.insert(static_cast<int>(std::lround(j * 200.0 / 10.0)));
	EXPECT_EQ(filledLines(*grid, false), rows);

	// A resize alone rebuilds the regions from the same positions.
	const std::int32_t computed = grid->linesComputed;
	ASSERT_EQ(tree.setAttr(tree.get("main.plot"), "width", "401"), "");
	tree.settle();
	ASSERT_TRUE(grid->prepareDraw());
	EXPECT_EQ(grid->linesComputed, computed);
	// The old right border stays at 500 although the view is now 401 wide. Lines beyond the new
	// edge drop out, such as 5 kHz at column 413.
	EXPECT_EQ(grid->getFreqLines()[1], total.x + 500.0);
	EXPECT_LT(filledLines(*grid, true).size(), expected.size());
	// A range event recomputes them.
	ASSERT_EQ(tree.setAttr(tree.get<CObject>("ui.freqs"), "max", "20000"), "");
	// The recompute is seen only after prepareDraw, so the count is read after it.
	ASSERT_TRUE(grid->prepareDraw());
	EXPECT_EQ(grid->linesComputed, computed + 1);
}

TEST(CGraphLogLines, GainLinesOfDegenerateSteps)
{
	struct Case
	{
		const char* max;
		const char* extra;
		int lines;
		int filled;
	};
	// The range starts at -15 and the step is 3. A maximum of -13.6 spans 0.47 steps, which rounds
	// to none and gives no lines; -13.5 spans exactly half a step, which rounds up to one and
	// gives two lines, both of them hidden borders.
	const Case cases[] = {
		{"-13.6", "is-hide-borderlines='true'", 0, 0},
		{"-13.5", "is-hide-borderlines='true'", 2, 0},
		{"15", "is-hide-borderlines='false'", 11, 11},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.max);
		CGraphTree tree(zem_test::plotXml(gridXml("min-max-gain='ui.gains'", c.extra), 501, 201));
		ASSERT_EQ(tree.error(), "");
		auto* grid = tree.get<CGraphLogLines>("main.plot.grid");
		ASSERT_EQ(tree.setAttr(tree.get<CObject>("ui.gains"), "max", c.max), "");
		tree.open();
		// With no line to fill, prepareDraw returns false, even when positions exist as in the
		// -13.5 case.
		EXPECT_EQ(grid->prepareDraw(), c.filled > 0);
		EXPECT_EQ(grid->getGainLines().count(), c.lines);
		EXPECT_EQ(static_cast<int>(filledLines(*grid, false).size()), c.filled);
		EXPECT_TRUE(grid->getFreqLines().isEmpty());
	}
}

TEST(CGraphLogLines, LinesLieOnTheRulersMarks)
{
	struct Case
	{
		const char* what;
		std::string body;
		const char* path;
		bool vertical;
	};
	// Ruler and plot share a column or a row of the layout, so they have the same extent along the
	// measured axis: both 501 wide in the first case, both 201 high in the second. The grid gets a
	// ruler and a range together, and the ruler's marks must decide.
	const Case cases[] = {
		{"frequency ruler below",
			"<ui:view name='col' placement='left' width='501' height='230' outer-border='L30 T5'>"
			"<ui:view name='plot' placement='top' width='100%' height='201'>" +
				gridXml("ruler-freq='main.col.ruler' min-max-freq='ui.freqs'") + "</ui:view>" +
				rulerXml("bottom", "width='100%' height='24'", "ui.freqs") + "</ui:view>",
			"main.col.plot.grid", true},
		{"gain ruler on the left",
			"<ui:view name='col' placement='left' width='526' height='201' outer-border='L5 T10'>" +
				rulerXml("left", "width='25' height='100%'", "ui.gains") +
				"<ui:view name='plot' placement='left' width='501' height='100%'>" +
				gridXml("ruler-gain='main.col.ruler' min-max-gain='ui.gains'") + "</ui:view></ui:view>",
			"main.col.plot.grid", false},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.what);
		CGraphTree tree(c.body);
		ASSERT_EQ(tree.error(), "");
		auto* grid = tree.get<CGraphLogLines>(c.path);
		auto* ruler = tree.get<CRuler>("main.col.ruler");
		ASSERT_NE(grid, nullptr);
		ASSERT_NE(ruler, nullptr);
		tree.open();
		ASSERT_TRUE(grid->prepareDraw());
		CArray<double> marks;
		// Without enough marks the comparison below could pass on two empty sets.
		ASSERT_GT(ruler->getGridPositions(marks), 3);
		const CAreaRect total = grid->viewArea()->totalRect();
		const double origin = c.vertical ? total.x : total.y;
		// The last pixel of the view, 500 across or 200 down, not its far edge.
		const double last = (c.vertical ? total.width : total.height) - 1.0;
		std::set<int> expected;
		for (double mark : marks)
		{
			// Marks are rounded first and then made relative to the view, to match what
			// filledLines returns.
			const double p = std::lround(mark) - origin;
			// Borders are hidden, and a mark one pixel away from a border goes with it: on the 501
			// wide plot 499 is dropped and 498 stays. Marks outside the view are left out too.
			if (std::fabs(p) >= 1.1 && std::fabs(p - last) >= 1.1 && p >= 0.0 && p <= last)
				expected.insert(static_cast<int>(p));
		}
		EXPECT_EQ(filledLines(*grid, c.vertical), expected);
		// The other axis has neither ruler nor range, so it must stay without lines.
		EXPECT_EQ((c.vertical ? grid->getGainLines() : grid->getFreqLines()).count(), 0);
	}
}

} // namespace
} // namespace ZEM_UNITY_ID
