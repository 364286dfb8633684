// Layers of the curve control surface over a headless tree: registration, the initial points from
// "point-count" or "ui:cs-point" children, attributes, and points following the band parameters.
#include "UI/Controls/CControlSurfaceLayer.h"

#include "Core/CClassRegistry.h"
#include "support/ControlSurfaceTree.h"
#include "support/ErrorText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem_test::CControlSurfaceTree;
using CPointData = zem::CControlSurfaceStructs::CPointData;

// Stops at the first null point. That is the end of the counted points, not of the stored records,
// which can be more after the count has dropped.
std::vector<std::vector<double>> positionsOf(const CControlSurfaceTree& tree)
{
	std::vector<std::vector<double>> positions;
	for (int i = 0; tree.point(i) != nullptr; ++i)
		positions.push_back({tree.point(i)->x, tree.point(i)->y});
	return positions;
}

TEST(CControlSurfaceLayer, InitialPointsFromTheCount)
{
	struct CCase
	{
		const char* attrs;
		std::vector<std::vector<double>> positions;
	};
	// Balanced points are spread evenly from 0 to 1, in y for a horizontal layer and in x for a
	// vertical one: three give 0, 0.5 and 1, and a single one sits in the middle at 0.5. Without
	// balancing they all start at 0, 0. A count of 2.5 makes three points.
	const CCase cases[] = {
		{"point-count='0'", {}},
		{"point-count='1' is-balanced='true'", {{0.0, 0.5}}},
		{"point-count='1' is-balanced='true' is-vertical='true'", {{0.5, 0.0}}},
		{"point-count='3' is-balanced='true'", {{0.0, 0.0}, {0.0, 0.5}, {0.0, 1.0}}},
		{"point-count='3' is-balanced='true' is-vertical='true'", {{0.0, 0.0}, {0.5, 0.0}, {1.0, 0.0}}},
		{"point-count='2.5'", {{0.0, 0.0}, {0.0, 0.0}, {0.0, 0.0}}},
	};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.attrs);
		CControlSurfaceTree tree("", std::string("<ui:control-surface-layer name='main' ") + c.attrs + "/>");
		ASSERT_EQ(tree.error(), "");
		ASSERT_NE(tree.layer(), nullptr);
		EXPECT_EQ(tree.layer()->getLayerIndex(), 0);
		EXPECT_EQ(zem_test::text(tree.record()->name), "main");
		EXPECT_EQ(positionsOf(tree), c.positions);
	}
}

TEST(CControlSurfaceLayer, PointsCarryTheLayersLabelColourAndKind)
{
	CControlSurfaceTree tree("", "<ui:control-surface-layer name='main' point-count='3' base-point-num='A' color='5' kind='anchor' is-fixed-x='true'/>");
	ASSERT_EQ(tree.error(), "");
	std::string labels;
	for (int i = 0; i < 3; ++i)
	{
		ASSERT_NE(tree.point(i), nullptr) << i;
		// Each point holds the same base, 'A', and the index is added when the label is made.
		// Storing 'A', 'B', 'C' in the points would give "ACE" here.
		labels += static_cast<char>(tree.point(i)->labelBase + i);
		EXPECT_EQ(tree.point(i)->color, 5);
		EXPECT_EQ(tree.point(i)->kind, zem::CControlSurfaceStructs::kKindAnchor);
		EXPECT_TRUE(tree.point(i)->fixedX);
	}
	EXPECT_EQ(labels, "ABC");
	// The layer's default point carries the base too, not just the points already made.
	EXPECT_EQ(tree.record()->defaultPoint.labelBase, 'A');
	// Any text but "point" keeps the anchor.
	ASSERT_EQ(zem_test::takeText(tree.layer()->setAttr(zem::CString("kind"), zem::CString("corner"), true)), "");
	// An unknown kind is accepted without an error and the points stay as they were, still three
	// of them.
	EXPECT_EQ(tree.point(0)->kind, zem::CControlSurfaceStructs::kKindAnchor);
	EXPECT_EQ(positionsOf(tree).size(), 3u);
}

TEST(CControlSurfaceLayer, OnePointPerChildPoint)
{
	CControlSurfaceTree tree("",
		"<ui:control-surface-layer name='main' color='7' is-balanced='true'>"
		"<ui:cs-point name='a' color='-1'/><core:object name='other'/><ui:cs-point name='b'/>"
		"<ui:cs-point name='c' color='2' kind='anchor' x='0.25' y='0.75' is-fixed-y='true'/></ui:control-surface-layer>");
	ASSERT_EQ(tree.error(), "");
	// The core:object between the points is not counted and takes no index, so 'b' is point 1 and
	// 'c' is point 2.
	ASSERT_EQ(tree.record()->pointCount, 3);
	EXPECT_EQ(tree.point(0)->color, 7) << "-1: the layer's colour";
	EXPECT_EQ(tree.point(1)->color, 0) << "no colour: 0";
	EXPECT_EQ(tree.point(2)->color, 2);
	EXPECT_EQ(tree.point(2)->kind, zem::CControlSurfaceStructs::kKindAnchor);
	EXPECT_TRUE(tree.point(2)->fixedY);
	// The label base when the layer names none: points are then labelled from '1' upward.
	EXPECT_EQ(tree.point(0)->labelBase, '1');
	// A horizontal balanced layer spreads in y; the given position wins.
	EXPECT_EQ(positionsOf(tree), (std::vector<std::vector<double>>{{0.0, 0.0}, {0.0, 0.5}, {0.25, 0.75}}));
}

TEST(CControlSurfaceLayer, HidingAndTurningDoNotRebuild)
{
	CControlSurfaceTree tree("", "<ui:control-surface-layer name='main' point-count='3' is-balanced='true'/>");
	ASSERT_EQ(tree.error(), "");
	// The points lie at y 0, 0.5 and 1 with x 0. If turning the layer rebuilt them, balancing
	// would spread them along x instead, and the comparison below would fail.
	const auto before = positionsOf(tree);
	ASSERT_EQ(zem_test::takeText(tree.layer()->setAttr(zem::CString("is-hidden"), zem::CString("true"), true)), "");
	EXPECT_FALSE(tree.record()->visible);
	ASSERT_EQ(zem_test::takeText(tree.layer()->setAttr(zem::CString("is-vertical"), zem::CString("true"), true)), "");
	EXPECT_TRUE(tree.record()->vertical);
	EXPECT_EQ(positionsOf(tree), before);
	// The layer is hidden at this point, so text that is no bool does more than get ignored: it
	// turns the earlier "true" back to visible, and without an error.
	ASSERT_EQ(zem_test::takeText(tree.layer()->setAttr(zem::CString("is-hidden"), zem::CString("maybe"), true)), "");
	EXPECT_TRUE(tree.record()->visible) << "no bool: visible";
}

// The points are the parameters' elements: three bands, then five.
TEST(CControlSurfaceLayer, CountChangesKeepThePointsAndReadTheNewElements)
{
	CControlSurfaceTree tree("", zem_test::boundLayerXml("is-editable='true'"));
	ASSERT_EQ(tree.error(), "");
	ASSERT_EQ(tree.record()->pointCount, 3);
	// The expected numbers are the default rows of the band parameters: x 0.1, 0.2, 0.3, y 0.5,
	// 0.6, 0.7 and types 1, 2, 3. Each point reads the element with its own index.
	for (int i = 0; i < 3; ++i)
	{
		EXPECT_NEAR(tree.point(i)->x, 0.1 * (i + 1), 1e-9) << i;
		EXPECT_NEAR(tree.point(i)->y, 0.5 + 0.1 * i, 1e-9) << i;
		EXPECT_NEAR(tree.point(i)->bandwidth, 0.25, 1e-9) << i;
		EXPECT_EQ(tree.point(i)->filterType, i + 1) << i;
	}
	EXPECT_EQ(tree.point(3), nullptr) << "no point the parameters do not count";
	EXPECT_FALSE(tree.record()->inactive);

	// Drops the changes recorded while the tree was built, so that the tally below sees what the
	// new count alone causes.
	tree.surface->changes.clear();
	ASSERT_EQ(tree.tree->connector->sendValues("count", 0, 0, {5.0}), "");
	ASSERT_EQ(tree.record()->pointCount, 5);
	// Points 3 and 4 did not exist before; x 0.4 and 0.5 and types 4 and 5 show that they were
	// read from the new elements and not left at defaults.
	for (int i = 0; i < 5; ++i)
	{
		EXPECT_NEAR(tree.point(i)->x, 0.1 * (i + 1), 1e-9) << i;
		EXPECT_EQ(tree.point(i)->filterType, i + 1) << i;
	}
	// The layer hands the change on once; the rebuild's own re-read covers all elements.
	int forwarded = 0;
	// Entries without a positive count are left out; those belong to the re-read of all elements
	// and may come in addition to the one forwarded change.
	for (const auto& [name, count] : tree.surface->changes)
		forwarded += name == "ui-param-count" && count > 0 ? 1 : 0;
	EXPECT_EQ(forwarded, 1);

	// Back to three: the records stay, the count says three.
	ASSERT_EQ(tree.tree->connector->sendValues("count", 0, 0, {3.0}), "");
	EXPECT_EQ(tree.record()->pointCount, 3);
	// The record array does not shrink with the count. Code that walks the points must stop at
	// pointCount, not at points.count(), or it meets the stale records 3 and 4.
	EXPECT_GE(tree.record()->points.count(), 5);
	EXPECT_EQ(tree.point(3), nullptr);

	// A band's frequency moves only its point.
	ASSERT_EQ(tree.tree->connector->sendValues("x", 0, 1, {0.9}), "");
	// The last index sent is the element, so 1 moves the second point. Its neighbour is checked
	// because a full re-read with wrong indexes would move that one too.
	EXPECT_NEAR(tree.point(1)->x, 0.9, 1e-9);
	EXPECT_NEAR(tree.point(0)->x, 0.1, 1e-9);
}

TEST(CControlSurfaceLayer, APlaceWithoutASurfaceFails)
{
	CControlSurfaceTree tree("", "");
	ASSERT_EQ(tree.error(), "");
	// This view lies above the surface in the tree. A layer created here has a parent, but one of
	// the wrong type, which is the first of the two failures tested.
	zem::CObject* plot = tree.tree->find("main.plot");
	ASSERT_NE(plot, nullptr);
	zem::CObject* layer = nullptr;
	const std::string cast =
		zem_test::takeText(plot->createChild(layer, zem::CString("ui:control-surface-layer"), zem::CString("stray"), false), true);
	EXPECT_NE(cast.find("Incompatible type of object"), std::string::npos) << cast;
	EXPECT_NE(cast.find("UI/Controls/CControlSurfaceLayer"), std::string::npos) << cast;

	const zem::CClassRegistry::CCreator* creator = zem::CClassRegistry::findCreator(zem::CString("ui:control-surface-layer"));
	ASSERT_NE(creator, nullptr);
	// Made straight from the registered creator, so it has no parent at all. initRoot has to come
	// before init, and init then fails in looking for the surface rather than in the type check.
	auto* alone = static_cast<zem::CControlSurfaceLayer*>(creator->create());
	alone->initRoot();
	const std::string find = zem_test::takeText(alone->init(), true);
	EXPECT_NE(find.find("Unable to find object"), std::string::npos) << find;
	EXPECT_NE(find.find("UI/Controls/CControlSurfaceLayer"), std::string::npos) << find;
	// A layer that found no surface was never registered, and its index stays at -1.
	EXPECT_EQ(alone->getLayerIndex(), -1);
	// No tree owns this object, so the test has to give it up itself.
	alone->release();
}

// Sorted by y in a vertical layer, equal keys in index order.
TEST(CControlSurfaceLayer, ASortedVerticalLayerOrdersByY)
{
	zem_test::CBandRows rows;
	rows.y = {0.7, 0.2, 0.2};
	CControlSurfaceTree tree("", zem_test::boundLayerXml("is-sorted='true' is-vertical='true'"), rows);
	ASSERT_EQ(tree.error(), "");
	// Sorting fills a separate list of indexes and leaves the points at their parameter elements.
	// For y 0.7, 0.2, 0.2 the list is 1, 2, 0: the two equal values keep their order and the
	// largest comes last.
	const zem::CArray<int>& order = tree.record()->order;
	ASSERT_EQ(order.count(), 3);
	EXPECT_EQ((std::vector<int>{order[0], order[1], order[2]}), (std::vector<int>{1, 2, 0}));
}

TEST(CControlSurfaceLayer, RangesMustNameRanges)
{
	struct CCase
	{
		const char* attrs;
		const char* error;
	};
	// Covers a name that leads nowhere, objects of the wrong type in both directions (a swatch
	// given as a range, a range given as a swatch), and an empty name, which is allowed and leaves
	// the alternative range unbound.
	for (const CCase& c : {CCase{"min-max-x='ui.nothing'", "refers to a non-existent object"},
			 CCase{"min-max-y='ui.swatch'", "of incompatible type"}, CCase{"color-swatch='ui.xs'", "of incompatible type"},
			 CCase{"min-max-y-alt=''", ""}})
	{
		CControlSurfaceTree tree("", std::string("<ui:control-surface-layer name='main' ") + c.attrs + "/>");
		// An empty expected error marks the case that has to succeed. It needs its own branch,
		// since searching for an empty text would match any error.
		if (*c.error == '\0')
		{
			EXPECT_EQ(tree.error(), "") << c.attrs;
			EXPECT_FALSE(tree.record()->isMinMaxYAltBound);
			continue;
		}
		EXPECT_NE(tree.error().find(c.error), std::string::npos) << c.attrs << ": " << tree.error();
	}
}

} // namespace
} // namespace ZEM_UNITY_ID
