/*
 * Checks the layout nodes behind a view area: what the setters write, how the size programs
 * compute from it, and what a change queues for layout or area update. The tests build a small
 * tree with CAreaTree, change it through setters or by writing nodes, then read results back
 * through value. No test here runs a layout pass, so one that needs a placement size writes that
 * node itself. The areas of a tree share one graph and one view scale, so setScales on the root
 * reaches its children.
 */
#include "UI/CViewArea.h"

#include "UI/CViewScale.h"
#include "support/AllocationHook.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CLayoutGraph;
using zem::CViewArea;
using zem_test::CLogCapture;

namespace {

using A = CViewArea;

// A root area and the children made through it, released children first.
class CAreaTree
{
public:
	explicit CAreaTree(bool scrollableRoot = false) : root(new CViewArea(nullptr, nullptr, scrollableRoot)) {}
	~CAreaTree()
	{
		// Children are deleted in reverse order of creation. A parent has to exist before add can
		// be given it, so a nested child goes before its parent, and the root goes last.
		for (auto it = m_children.rbegin(); it != m_children.rend(); ++it)
			delete *it;
		delete root;
	}
	CAreaTree(const CAreaTree&) = delete;
	CAreaTree& operator=(const CAreaTree&) = delete;

	// The tree keeps ownership of the returned area. A test that wants it gone early must call
	// remove instead of deleting it.
	CViewArea* add(CViewArea* parent, bool scrollable = false)
	{
		m_children.push_back(new CViewArea(nullptr, parent, scrollable));
		return m_children.back();
	}
	// Deletes a leaf made by add.
	void remove(CViewArea* area)
	{
		// The pointer leaves the list first, otherwise the destructor would delete the same area
		// again.
		std::erase(m_children, area);
		delete area;
	}
	CLayoutGraph& graph() const { return *root->graph(); }
	// Writes a node past the setters, for inputs such as PlacementWidth or FlowChildCount that a
	// test wants to choose itself.
	void set(CViewArea* area, A::ENode index, double x) const { graph().setValue(area->nodeId(index), x); }
	static bool isQueued(const CLayoutGraph::CQueue* queue, CViewArea* area)
	{
		// An empty queue is a null pointer, as the check after takeLayoutQueue in
		// PlacementSettings shows, so null means that nothing is queued.
		if (queue != nullptr)
			for (CViewArea* queued : *queue)
				if (queued == area)
					return true;
		return false;
	}

	CViewArea* const root;

private:
	std::vector<CViewArea*> m_children;
};

} // namespace

TEST(CViewArea, NewAreasStartWithTheirDefaults)
{
	for (bool scrollable : {false, true})
	{
		CAreaTree tree(scrollable);
		CViewArea* root = tree.root;
		EXPECT_EQ(root->placement(), A::PlacementFull);
		EXPECT_EQ(root->rootArea(), root);
		EXPECT_EQ(root->pixelScale(), 1);
		EXPECT_EQ(root->backingScale(), 1);
		EXPECT_EQ(root->value(A::MaxWidth), 999999);
		EXPECT_EQ(root->value(A::MaxHeight), 999999);
		EXPECT_EQ(root->maxWidthMode(), A::SizeFixed);
		// The scale nodes come first, then the area's own nodes in table order.
		EXPECT_EQ(root->pixelScaleNode(), 0);
		EXPECT_EQ(root->backingScaleNode(), 1);
		// A scrollable area has six nodes more than a plain one.
		const int own = scrollable ? 31 : 25;
		EXPECT_EQ(root->nodeCount(), own);
		for (int index = 0; index < own; ++index)
		{
			EXPECT_EQ(root->nodeId(static_cast<A::ENode>(index)), 2 + index);
		}
		if (scrollable)
		{
			EXPECT_EQ(root->value(A::RatioX), 1);
		}
		EXPECT_DOUBLE_EQ(root->minRatioX(), 0.0001);

		CViewArea* child = tree.add(root);
		EXPECT_EQ(child->placement(), A::PlacementNone);
		EXPECT_EQ(child->graph(), root->graph());
		EXPECT_EQ(child->rootArea(), root);
		EXPECT_EQ(child->viewScale(), root->viewScale());
		EXPECT_EQ(child->pixelScaleNode(), 0);
		// The child's nodes follow the root's without a gap: the first id is 27 under a plain root
		// and 33 under a scrollable one.
		EXPECT_EQ(child->nodeId(A::ClipX), 2 + own);
		EXPECT_EQ(root->childAreas().count(), 1);
		EXPECT_TRUE(CAreaTree::isQueued(tree.graph().layoutQueue(), root));
		EXPECT_TRUE(child->autoCompactWidth());
		EXPECT_TRUE(child->effectiveVisible());
	}
}

TEST(CViewArea, RemovingAChildReleasesItsNodesAndQueuesTheParent)
{
	CAreaTree tree;
	CViewArea* child = tree.add(tree.root);
	CViewArea* sibling = tree.add(tree.root);
	const int firstNode = child->nodeId(A::ClipX);
	// Adding children has already queued the root. Without emptying the queue, the check below
	// would prove nothing about the removal.
	CLayoutGraph::releaseQueue(tree.graph().takeLayoutQueue());
	// Puts the child into the second queue too, so the removal has an entry to take out. A deleted
	// area left there would be a dangling pointer.
	tree.graph().queueAreaUpdate(child);

	tree.remove(child);
	EXPECT_EQ(tree.root->childAreas().count(), 1);
	EXPECT_EQ(tree.root->childAreas()[0], sibling);
	EXPECT_TRUE(CAreaTree::isQueued(tree.graph().layoutQueue(), tree.root));
	EXPECT_FALSE(CAreaTree::isQueued(tree.graph().areaUpdateQueue(), child));
	for (int id = firstNode; id < firstNode + 25; ++id)
		EXPECT_FALSE(tree.graph().isInUse(id));
	// The next area takes the released nodes back.
	CViewArea* next = tree.add(tree.root);
	// Only the range is checked, so the graph may hand out released ids in another order.
	EXPECT_GE(next->nodeId(A::ClipX), firstNode);
	EXPECT_LT(next->nodeId(A::ClipX), firstNode + 25);
}

TEST(CViewArea, CompactWidthFollowsTheScale)
{
	CAreaTree tree;
	CViewArea* child = tree.add(tree.root);
	tree.root->setScales(2, 2);
	child->setPlacement(A::PlacementLeft);
	child->setWidthCompact();
	// Borders are given unscaled and their nodes hold them times the pixel scale, 4 x 2 = 8. A
	// compact width is taken in pixels of the current scale: 100 stays 100, and the clip width is
	// 100 + 8 + 8 = 116.
	child->setInnerBorderLeft(4);
	child->setInnerBorderRight(4);
	child->setCompactWidth(100);
	EXPECT_FALSE(child->autoCompactWidth());
	EXPECT_EQ(child->value(A::InnerBorderLeft), 8);
	EXPECT_EQ(child->value(A::CompactWidth), 100);
	EXPECT_EQ(child->value(A::ClipWidth), 116);

	// Halving the scale halves the stored compact width as well, so the clip width becomes 50 + 4
	// + 4 = 58. The default maximum is not scaled.
	tree.root->setScales(1, 1);
	EXPECT_EQ(child->value(A::InnerBorderLeft), 4);
	EXPECT_EQ(child->value(A::CompactWidth), 50);
	EXPECT_EQ(child->value(A::ClipWidth), 58);
	EXPECT_EQ(child->value(A::MaxWidth), 999999);
	EXPECT_EQ(tree.root->viewScale()->pixelScale, 1);
}

TEST(CViewArea, SizeModesBuildTheirPrograms)
{
	CAreaTree tree;
	CViewArea* child = tree.add(tree.root);
	tree.set(child, A::PlacementWidth, 300);
	child->setOuterBorderLeft(2);
	child->setOuterBorderRight(2);

	// Balanced: a share of the parent's flow children.
	child->setWidthBalanced();
	EXPECT_EQ(child->widthMode(), A::SizeBalanced);
	// 300 / 3 - 4 = 96 and 300 / 4 - 4 = 71, where 4 is the sum of the two outer borders. A count
	// of 0 gives 300 - 4 = 296, as a count of 1 would, instead of dividing by zero.
	const std::vector<std::pair<double, double>> shares{{3, 96}, {4, 71}, {0, 296}};
	for (const auto& [flowChildren, width] : shares)
	{
		tree.set(tree.root, A::FlowChildCount, flowChildren);
		EXPECT_EQ(child->value(A::ClipWidth), width) << flowChildren;
	}

	// Compact ratio: rounded only at 100 percent.
	tree.set(child, A::PlacementWidth, 100.6);
	child->setWidthCompactRatio(1.0);
	EXPECT_EQ(child->value(A::ClipWidth), 97); // round(100.6 - 4)
	child->setWidthCompactRatio(0.5);
	// (100.6 - 4) x 0.5, left unrounded.
	EXPECT_DOUBLE_EQ(child->value(A::ClipWidth), 48.3);
	tree.set(tree.root, A::CompactWidth, 200); // the parent's compact width raises the basis
	// 200 x 0.5: the outer borders are not taken off the parent's compact width.
	EXPECT_DOUBLE_EQ(child->value(A::ClipWidth), 100);

	// Ratio: limited to 0 ... 1 before the borders come off; the minimum still applies.
	tree.set(child, A::PlacementWidth, 200);
	child->setWidthRatio(1.5);
	// 1.5 counts as 1, so the result is 200 x 1 - 4. The ratio 0 below would give -4 and ends at
	// 0.
	EXPECT_EQ(child->value(A::ClipWidth), 196);
	child->setWidthRatio(0.0);
	EXPECT_EQ(child->value(A::ClipWidth), 0);
	child->setMinWidth(10);
	EXPECT_EQ(child->value(A::ClipWidth), 10);

	// Full simple and fixed; a negative fixed width is 0, a negative border stays.
	child->setMinWidth(0);
	child->setWidthFullSimple();
	EXPECT_EQ(child->value(A::ClipWidth), 196);
	child->setWidth(-5);
	EXPECT_EQ(child->value(A::ClipWidth), 0);
	child->setOuterBorderTop(-5);
	EXPECT_EQ(child->value(A::OuterBorderTop), -5);
	child->setWidth(80.4);
	EXPECT_EQ(child->value(A::ClipWidth), 80);
	child->setMaxWidthRatio(0.25);
	EXPECT_EQ(child->value(A::MaxWidth), 46); // 200 x 0.25 - 4
	// The new maximum cuts the fixed width of 80 down to 46.
	EXPECT_EQ(child->value(A::ClipWidth), 46);

	// Minimums: balanced and compact forms, neither clamped nor rounded.
	tree.set(tree.root, A::FlowChildCount, 3);
	child->setMinHeightBalanced();
	tree.set(child, A::PlacementHeight, 100);
	// The top border is still -5 from above, and taking off a negative border adds 5.
	EXPECT_DOUBLE_EQ(child->value(A::MinHeight), 100.0 / 3 + 5);
	child->setMinWidthCompact();
	child->setCompactWidth(30);
	EXPECT_EQ(child->minWidthMode(), A::SizeCompact);
	// The area's own compact width, without the outer borders of 2 + 2.
	EXPECT_EQ(child->value(A::MinWidth), 30);
}

TEST(CViewArea, TheRootSizesItselfInWholeDisplayPoints)
{
	CAreaTree tree;
	tree.root->setScales(2, 2); // view scale 1, backing scale 2
	tree.root->setWidth(301);
	// With a backing scale of 2 the root's clip size lands on a multiple of 2: 301 becomes 302,
	// and the compact height 99 below becomes 100. clipRect still reports the 301 that was set.
	EXPECT_EQ(tree.root->value(A::ClipWidth), 302);
	EXPECT_EQ(tree.root->clipRect().width, 301);
	tree.root->setHeightCompact();
	tree.root->setCompactHeight(99);
	EXPECT_EQ(tree.root->value(A::ClipHeight), 100);
	// Balanced has nothing to share at the root; its minimum keeps its value.
	tree.root->setHeightBalanced();
	EXPECT_EQ(tree.root->value(A::ClipHeight), 0);
	tree.root->setMinWidthBalanced();
	EXPECT_EQ(tree.root->value(A::MinWidth), 0);
}

TEST(CViewArea, PlacementSettings)
{
	CAreaTree tree;
	CViewArea* plain = tree.add(tree.root);
	{
		// The capture lives only in this block, so later log lines are not collected. After the
		// message the placement falls back to inline, while insideScroller is still true.
		CLogCapture log;
		plain->setPlacement(A::PlacementScrollerV);
		ASSERT_EQ(log.lines.size(), 1u);
		EXPECT_EQ(log.lines[0], "Invalid placement 11, parent view does not support scrolling");
	}
	EXPECT_EQ(plain->placement(), A::PlacementInline);
	EXPECT_TRUE(plain->insideScroller());

	// The inner add makes a scrollable parent, which a scroller placement requires. The outer one
	// adds the area under test to it.
	CViewArea* scroller = tree.add(tree.add(tree.root, true));
	scroller->setPlacement(A::PlacementScrollerH);
	EXPECT_EQ(scroller->placement(), A::PlacementScrollerH);
	// A child of a scroller counts as inside it without a placement of its own.
	EXPECT_TRUE(tree.add(scroller)->insideScroller());

	plain->setPlacement(A::PlacementFull);
	// Full placement switches off the automatic compact width and leaves the one for the height
	// on.
	EXPECT_FALSE(plain->autoCompactWidth());
	EXPECT_TRUE(plain->autoCompactHeight());

	tree.root->setPlacement(A::PlacementLeft);
	EXPECT_EQ(tree.root->placement(), A::PlacementFull);

	// Alignment queues the parent only when it changes.
	CLayoutGraph::releaseQueue(tree.graph().takeLayoutQueue());
	// 0 is the alignment the area already has, so nothing is queued.
	plain->setAlignmentH(0);
	EXPECT_EQ(tree.graph().layoutQueue(), nullptr);
	plain->setAlignmentH(1);
	EXPECT_TRUE(CAreaTree::isQueued(tree.graph().layoutQueue(), tree.root));
	// Inline alignment queues the area itself, not just its parent.
	plain->setInlineAlignmentV(-1);
	EXPECT_TRUE(CAreaTree::isQueued(tree.graph().layoutQueue(), plain));

	plain->setUnclipLevel(2);
	EXPECT_TRUE(plain->forceAreaUpdate());
	EXPECT_TRUE(CAreaTree::isQueued(tree.graph().areaUpdateQueue(), plain));
}

TEST(CViewArea, HidingAParentHidesItsDescendants)
{
	CAreaTree tree;
	CViewArea* parent = tree.add(tree.root);
	CViewArea* child = tree.add(parent);
	CViewArea* grandchild = tree.add(child);
	CViewArea* hiddenChild = tree.add(parent);
	hiddenChild->setVisible(false);

	parent->setVisible(false);
	for (CViewArea* area : {parent, child, grandchild, hiddenChild})
		EXPECT_FALSE(area->effectiveVisible());
	// isShown reports the area's own flag, while effectiveVisible also counts the ancestors.
	// Showing the parent again therefore brings back the child and grandchild but not hiddenChild,
	// whose own flag is off.
	EXPECT_TRUE(child->isShown());
	EXPECT_FALSE(tree.add(grandchild)->effectiveVisible()) << "a new child copies its parent's visibility";

	parent->setVisible(true);
	EXPECT_TRUE(child->effectiveVisible());
	EXPECT_TRUE(grandchild->effectiveVisible());
	EXPECT_FALSE(hiddenChild->effectiveVisible());

	tree.root->setVisible(false);
	EXPECT_TRUE(tree.root->effectiveVisible());
}

TEST(CViewArea, ScrollSettingsAndSpreads)
{
	CAreaTree tree;
	CViewArea* scrollable = tree.add(tree.root, true);
	scrollable->setMinRatioX(0.25);
	// A ratio below the minimum is raised to it, here from 0 to 0.25. The minimum itself is kept
	// within 0.0001 ... 1, as 5 and -1 show below.
	scrollable->setRatioX(0);
	EXPECT_EQ(scrollable->value(A::RatioX), 0.25);
	scrollable->setMinRatioX(5);
	EXPECT_EQ(scrollable->minRatioX(), 1);
	scrollable->setMinRatioY(-1);
	EXPECT_DOUBLE_EQ(scrollable->minRatioY(), 0.0001);
	scrollable->setOffsetY(0.5);
	EXPECT_EQ(scrollable->value(A::OffsetY), 0.5);
	scrollable->setScrollerWidth(12);
	EXPECT_EQ(scrollable->value(A::ScrollerWidth), 12);

	// Plain areas have no scroll nodes: the setters leave them alone.
	CViewArea* plain = tree.add(tree.root);
	plain->setRatioX(0.5);
	plain->setOffsetX(0.5);
	plain->setScrollerWidth(3);
	EXPECT_EQ(plain->nodeCount(), 25);

	tree.root->setScales(2, 2);
	// A spread is taken in pixels of the current scale, like a compact width, and follows later
	// changes: 10 x 4 / 2 = 20.
	plain->setSpreadLeft(10);
	tree.root->setScales(4, 2);
	EXPECT_EQ(plain->getSpreadLeft(), 20);
	EXPECT_TRUE(CAreaTree::isQueued(tree.graph().areaUpdateQueue(), plain));

	// Zero, infinity and NaN become the constant 0.
	for (double bad : {0.0, std::numeric_limits<double>::infinity(), std::nan("")})
	{
		// A real border is set first, so the 0 below can only come from the bad value.
		plain->setOuterBorderLeft(3);
		plain->setOuterBorderLeft(bad);
		EXPECT_EQ(plain->value(A::OuterBorderLeft), 0) << bad;
	}

	// The sides are left, top, right, bottom and are multiplied by the pixel scale, now 4: x = 4,
	// y = 8, width = 100 - 4 - 12 = 84, height = 100 - 8 - 16 = 76.
	plain->setOpaqueBorder(true, 1, 2, 3, 4);
	double x = 0, y = 0, width = 100, height = 100;
	plain->getOpaqueRect(x, y, width, height);
	EXPECT_EQ(x, 4);
	EXPECT_EQ(y, 8);
	EXPECT_EQ(width, 84);
	EXPECT_EQ(height, 76);
}

TEST(CViewArea, DumpWritesFiveLines)
{
	CAreaTree tree;
	CViewArea* child = tree.add(tree.root);
	// Setting a compact width turns its automatic flag off, which the dump shows as the 0 in "AUTO
	// 0 1".
	child->setCompactWidth(12);
	// The dump starts a border line with top and then right: this 1 comes first in its line, the 2
	// below comes second in the other.
	child->setInnerBorderTop(1);
	child->setOuterBorderRight(2);
	tree.set(child, A::PlacementWidth, 30);
	CLogCapture log;
	child->dump("  ");
	const std::vector<std::string> expected{
		"  * COMPACT-SIZE: 12.0 0.0 (AUTO 0 1)",
		"  * CLIP-AREA: 0.0 0.0 0.0 0.0",
		"  * INNER-BORDER: 1.0 0.0 0.0 0.0",
		"  * OUTER-BORDER: 0.0 2.0 0.0 0.0",
		"  * PLACEMENT: 0.0 0.0 0.0 0.0 | 30.0 0.0",
	};
	EXPECT_EQ(log.lines, expected);
}

TEST(CViewArea, ARepeatedScaleChangeAllocatesNothing)
{
	CAreaTree tree;
	for (int n = 0; n < 50; ++n)
	{
		CViewArea* child = tree.add(tree.root);
		child->setWidthCompact();
		child->setInnerBorderLeft(4);
		child->setCompactWidth(40 + n);
		child->setHeight(20);
		child->setSpreadTop(2);
	}
	// One change in each direction beforehand lets buffers reach their size, so the counted rounds
	// show only what a repeated change costs.
	tree.root->setScales(2, 2);
	tree.root->setScales(1, 1);
	std::uint64_t heapCalls = 0;
	{
		zem_test::CAllocationScope scope;
		for (int round = 0; round < 3; ++round)
		{
			tree.root->setScales(2, 2);
			tree.root->setScales(1.5, 1);
		}
		// The count is copied before the scope ends, and the assertions stay outside it because
		// they may allocate.
		heapCalls = scope.counts().heapCalls;
	}
	// Sanitizer builds keep their own allocator: the hook counts nothing there.
	EXPECT_EQ(heapCalls, 0u);
	// The last round leaves the scale at 1.5, and the child at index 3 was given the compact width
	// 43.
	EXPECT_EQ(tree.root->childAreas()[3]->value(A::ClipWidth), 71); // round(1.5 x 43) + round(1.5 x 4)
}

} // namespace
} // namespace ZEM_UNITY_ID
