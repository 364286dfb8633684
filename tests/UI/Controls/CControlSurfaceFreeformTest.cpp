// Freeform drawing of the curve surface over a headless tree: a simple-xy layer switched to a
// dense resampled curve and thinned back, each switch one undo step recorded in the layer's
// freeform parameter.
#include "UI/Controls/CControlSurfaceBase.h"

#include "UI/CUIParam.h"
#include "support/ControlSurfaceTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using Pairs = std::vector<std::vector<double>>;

// The single "ff" element starts at 0.0, so each test begins with freeform drawing off. The layer
// reaches it through ui.ff-bridge, which lets a test read the switch from the parameter as well as
// from the layer's record.
zem_test::CSurfaceTreeExtras freeformExtras()
{
	zem_test::CSurfaceTreeExtras extras;
	extras.ui = zem_test::bridgeXml("ff-bridge", "ff");
	extras.describe = [](zem_test::CRecordingConnector& connector) {
		zem_test::CParamSpec spec{"Freeform"};
		connector.describe("ff", spec, {{0.0}});
	};
	return extras;
}

// Holds one editable layer whose points are the x/y pairs of ui-param-xy. Each helper reads the
// live parameter or the list of sent commands, so results can be compared before and after a
// switch.
class CFreeformSurface
{
public:
	explicit CFreeformSurface(const Pairs& start)
		: tree("is-simple-xy-param-mode='true'",
			  "<ui:control-surface-layer name='main' min-max-x='ui.xs' min-max-y='ui.ys' is-editable='true'>"
			  "<ui:ui-param name='ui-param-xy' bridge='ui.xy-bridge' element='0' group-selector='0'/>"
			  "<ui:ui-param name='ui-param-freeform-drawing' bridge='ui.ff-bridge' element='0' group-selector='0'/>"
			  "</ui:control-surface-layer>",
			  rowsOf(start), freeformExtras())
	{
	}
	// Flattens the pairs into the x, y, x, y order of the parameter row: {{0, 0.5}, {1, 0.5}}
	// becomes 0, 0.5, 1, 0.5. It is static because the constructor calls it while the tree member
	// is still being made.
	static zem_test::CBandRows rowsOf(const Pairs& start)
	{
		zem_test::CBandRows rows;
		// The row is emptied first, or the test's pairs would follow whatever pairs the row
		// already holds.
		rows.xy.clear();
		for (const std::vector<double>& pair : start)
			rows.xy.insert(rows.xy.end(), pair.begin(), pair.end());
		return rows;
	}
	Pairs pairs() const
	{
		Pairs made;
		zem::CUIParam* xy = tree.tree->param("main.plot.cs.main.ui-param-xy");
		// The length comes from the parameter, not from the start pairs, because switching changes
		// the number of elements. Rounding to nine decimals lets the tests compare whole lists
		// with == despite floating point noise.
		for (std::int32_t e = 0; e < xy->getElementCount(); ++e)
			made.push_back({std::round(xy->getValue(e)[0] * 1e9) / 1e9, std::round(xy->getValue(e)[1] * 1e9) / 1e9});
		return made;
	}
	double freeformValue() const { return tree.tree->param("main.plot.cs.main.ui-param-freeform-drawing")->getValue(0)[0]; }
	// Switches layer 0. An empty string means success, otherwise it is the first line of the
	// error.
	std::string set(bool isOn) const { return zem_test::takeFirstLine(tree.surface->setFreeformDrawing(0, isOn)); }
	std::string lastUndoLabel() const
	{
		const std::vector<std::string> labels = zem_test::sentUndoLabels(tree);
		return labels.empty() ? std::string() : labels.back();
	}
	// Counts since the tree was made, setup traffic included, so a test that cares about one call
	// takes the count before it and compares.
	std::size_t sentCount(const char* command) const
	{
		std::size_t n = 0;
		for (const zem_test::CSentCommand& sent : tree.tree->connector->sent)
			n += sent.command == command ? 1 : 0;
		return n;
	}

	zem_test::CControlSurfaceTree tree;
};

// Both ends are included: with n = 60, k = 59 gives t = 1 and y = y1. n must be at least 2, since
// n - 1 is the divisor.
Pairs line(int n, double y0, double y1)
{
	Pairs made;
	for (int k = 0; k < n; ++k)
	{
		const double t = static_cast<double>(k) / (n - 1);
		made.push_back({t, y0 + (y1 - y0) * t});
	}
	return made;
}

TEST(CControlSurfaceBase, FreeformOnMakesEvenlySpacedPairsOnTheCurve)
{
	CFreeformSurface s({{0.0, 0.5}, {1.0, 0.5}});
	ASSERT_EQ(s.tree.error(), "");
	ASSERT_EQ(s.set(true), "");
	Pairs expected;
	// The expected x values go through the same nine-decimal rounding as pairs(), which is what
	// makes the exact list comparison below hold.
	for (int k = 0; k < 60; ++k)
		expected.push_back({std::round(k / 59.0 * 1e9) / 1e9, 0.5});
	EXPECT_EQ(s.pairs(), expected);
	// The pair list, the record's count and flag, and the freeform parameter must agree after the
	// switch; a change that updates just one of them fails here.
	EXPECT_EQ(s.tree.record()->pointCount, 60);
	EXPECT_TRUE(s.tree.record()->freeformOn);
	EXPECT_EQ(s.freeformValue(), 1.0);
	EXPECT_EQ(s.sentCount("submit-undo-data"), 1u);
	EXPECT_EQ(s.lastUndoLabel(), "Freeform drawing mode toggle (1)");
}

TEST(CControlSurfaceBase, FreeformOnFillsZeroOutsideTheOldSpan)
{
	CFreeformSurface s({{0.25, 0.4}, {0.5, 0.8}, {0.75, 0.4}});
	ASSERT_EQ(s.tree.error(), "");
	ASSERT_EQ(s.set(true), "");
	const Pairs made = s.pairs();
	ASSERT_EQ(made.size(), 60u);
	for (int k = 0; k < 60; ++k)
	{
		const double x = k / 59.0;
		// One spacing (1/59, about 0.017) on either side of each old end is left unchecked, as the
		// curve may fall to zero between two new pairs. On the left, k = 13 (0.220) must be zero,
		// 14 and 15 are skipped, and k = 16 (0.271) must be on the curve.
		const bool outside = x < 0.25 - 1.0 / 59 || x > 0.75 + 1.0 / 59;
		const bool inside = x > 0.25 + 1.0 / 59 && x < 0.75 - 1.0 / 59;
		if (outside)
		{
			EXPECT_EQ(made[k][1], 0.0) << k;
		}
		if (inside)
		{
			// The old curve is 0.4 at its ends and higher between them; 0.39 leaves a little room
			// for interpolation.
			EXPECT_GT(made[k][1], 0.39) << k;
		}
	}
	// The middle pair lies on the curve.
	EXPECT_NEAR(made[30][1], 0.8, 0.02);
}

TEST(CControlSurfaceBase, FreeformOffKeepsThePairsThatShapeTheCurve)
{
	struct CCase
	{
		const char* name;
		Pairs start;
		Pairs kept;
	};
	// A pair stays when it is at least 0.05 off the line between its neighbours, so 0.55 over a
	// flat 0.5 stays and 0.549 goes. In the corner case (0.25, 0.25) lies on the line to (0.5,
	// 0.5) and goes, while the peak stays. Neighbours that coincide span no line, so the middle
	// pair stays although it is just 0.01 away.
	const CCase cases[] = {
		{"60 pairs on a line", line(60, 0.2, 0.7), {{0.0, 0.2}, {1.0, 0.7}}},
		{"a middle pair 0.05 off the line", {{0.0, 0.5}, {0.5, 0.55}, {1.0, 0.5}}, {{0.0, 0.5}, {0.5, 0.55}, {1.0, 0.5}}},
		{"a middle pair 0.049 off the line", {{0.0, 0.5}, {0.5, 0.549}, {1.0, 0.5}}, {{0.0, 0.5}, {1.0, 0.5}}},
		{"coinciding neighbours keep the middle", {{0.5, 0.5}, {0.5, 0.51}, {0.5, 0.5}}, {{0.5, 0.5}, {0.5, 0.51}, {0.5, 0.5}}},
		{"a corner stays", {{0.0, 0.0}, {0.25, 0.25}, {0.5, 0.5}, {0.75, 0.25}, {1.0, 0.0}}, {{0.0, 0.0}, {0.5, 0.5}, {1.0, 0.0}}},
		{"one pair", {{0.3, 0.3}}, {{0.3, 0.3}}},
	};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.name);
		CFreeformSurface s(c.start);
		ASSERT_EQ(s.tree.error(), "");
		ASSERT_EQ(s.set(true), "");
		// Back to the start pairs while on (as drawing would leave them), then off.
		zem::CUIParam* xy = s.tree.tree->param("main.plot.cs.main.ui-param-xy");
		std::vector<zem::CUIParamValues> start;
		for (const std::vector<double>& pair : c.start)
			start.emplace_back(pair[0], pair[1]);
		// Writes from element 0 with the start's own length. Without this the thinning would work
		// on the 60 resampled pairs instead of the case's pairs, and the 0.05 limit could not be
		// tested exactly.
		xy->setValueList(0, static_cast<std::int32_t>(start.size()), start.data(), true);
		ASSERT_EQ(s.set(false), "");
		EXPECT_EQ(s.pairs(), c.kept);
		EXPECT_FALSE(s.tree.record()->freeformOn);
		EXPECT_EQ(s.freeformValue(), 0.0);
	}
}

TEST(CControlSurfaceBase, FreeformInTheStateItHasChangesNothing)
{
	CFreeformSurface s({{0.1, 0.2}, {0.6, 0.9}});
	ASSERT_EQ(s.tree.error(), "");
	// Building the tree may already send changes, so the count is taken here and compared rather
	// than expected to be zero.
	const std::size_t changes = s.sentCount("change-param");
	ASSERT_EQ(s.set(false), "");
	EXPECT_EQ(s.sentCount("change-param"), changes);
	EXPECT_EQ(s.sentCount("submit-undo-data"), 0u);
	EXPECT_EQ(s.pairs(), (Pairs{{0.1, 0.2}, {0.6, 0.9}}));
	ASSERT_EQ(s.set(true), "");
	// Switching on again must not resample: the undo count and all pairs have to stay as the first
	// switch left them.
	const std::size_t steps = s.sentCount("submit-undo-data");
	const Pairs on = s.pairs();
	ASSERT_EQ(s.set(true), "");
	EXPECT_EQ(s.sentCount("submit-undo-data"), steps);
	EXPECT_EQ(s.pairs(), on);
}

// The surface's events switch the current layer: toggle on, toggle off, disable when off.
TEST(CControlSurfaceBase, FreeformEventsSwitchTheCurrentLayer)
{
	CFreeformSurface s({{0.0, 0.5}, {1.0, 0.5}});
	ASSERT_EQ(s.tree.error(), "");
	ASSERT_EQ(zem_test::takeFirstLine(s.tree.surface->runEvent(zem::CString("toggle-freeform-drawing"))), "");
	EXPECT_TRUE(s.tree.record()->freeformOn);
	EXPECT_EQ(s.pairs().size(), 60u);
	// The 60 pairs lie on a flat line, so thinning drops all but the two ends and the start pairs
	// come back.
	ASSERT_EQ(zem_test::takeFirstLine(s.tree.surface->runEvent(zem::CString("disable-freeform-drawing"))), "");
	EXPECT_FALSE(s.tree.record()->freeformOn);
	EXPECT_EQ(s.pairs(), (Pairs{{0.0, 0.5}, {1.0, 0.5}}));
	ASSERT_EQ(zem_test::takeFirstLine(s.tree.surface->runEvent(zem::CString("disable-freeform-drawing"))), "");
	// Two steps for three events: the toggle and the first disable. The second disable finds the
	// mode off and records nothing.
	EXPECT_EQ(s.sentCount("submit-undo-data"), 2u);
}

} // namespace
} // namespace ZEM_UNITY_ID
