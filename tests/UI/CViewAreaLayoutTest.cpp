/*
 * Builds small trees of layout areas by hand, lets the root's update place them, and compares the
 * resulting numbers with sums worked out from the given sizes. CLayoutTree owns the areas and
 * pairs those it makes with a CRecorder, which keeps the rectangles its area reports. The layout
 * tests read node values from the shared graph, sometimes straight after a setter and without a
 * further update. The update tests look instead at clip rectangles and at which handlers are
 * called, how often and in what order. Two further handler classes change or re-enter the layout
 * from inside their callbacks, to show that one update still ends.
 */
#include "UI/CViewArea.h"

#include "Core/CErrorChain.h"
#include "UI/CViewAreaUpdateHandler.h"
#include "support/ErrorText.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <deque>
#include <map>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CAreaRect;
using zem::CErrorChain;
using zem::CLayoutGraph;
using zem::CString;
using zem::CViewArea;
using zem_test::takeText;

namespace {

using A = CViewArea;

// A view that records what its area tells it.
class CRecorder : public zem::CViewAreaUpdateHandler
{
public:
	// The rectangles are stored before the fail check, so a refused call counts in totals just
	// like an accepted one. AFailingHandlerLeavesTheOthersQueued relies on this when it compares
	// call counts.
	CErrorChain* handleViewAreaUpdate(const CAreaRect& total, const CAreaRect& clip) override
	{
		totals.push_back(total);
		clips.push_back(clip);
		// Several recorders can point at one vector, which then shows the sequence of calls across
		// views. The recorder does not own it.
		if (order != nullptr)
			order->push_back(this);
		if (fail)
			return CErrorChain::add(nullptr, CString("test"), 1, zem::emptyString, CString("refused"));
		return nullptr;
	}

	// Grows in step with clips: the same index in both belongs to the same call.
	std::vector<CAreaRect> totals;
	std::vector<CAreaRect> clips;
	std::vector<CRecorder*>* order = nullptr;
	bool fail = false;
};

// A root of a fixed size with recording views; all sizes in device pixels at pixel scale 1.
class CLayoutTree
{
public:
	// The views live in a deque because emplace_back there leaves references to earlier elements
	// valid. Areas and m_byArea hold plain pointers to the recorders, which a growing vector would
	// break.
	CLayoutTree(double width, double height, bool scrollableRoot = false)
	{
		root = new CViewArea(&m_views.emplace_back(), nullptr, scrollableRoot);
		m_byArea[root] = &m_views.back();
		root->setWidth(width);
		root->setHeight(height);
	}
	~CLayoutTree()
	{
		// A parent must exist before add can be given it, so walking the creation order backwards
		// deletes children before their parents. The root goes last.
		for (auto it = m_areas.rbegin(); it != m_areas.rend(); ++it)
			delete *it;
		delete root;
	}
	// The tree deletes its areas through raw pointers, so a copy would delete them a second time.
	CLayoutTree(const CLayoutTree&) = delete;
	CLayoutTree& operator=(const CLayoutTree&) = delete;

	// A negative size leaves the size mode unset.
	CViewArea* add(CViewArea* parent, int placement, double width, double height, bool scrollable = false)
	{
		auto* area = new CViewArea(&m_views.emplace_back(), parent, scrollable);
		m_byArea[area] = &m_views.back();
		m_areas.push_back(area);
		area->setPlacement(placement);
		// Skipping the setter lets a test choose another mode afterwards, such as setWidthBalanced
		// or setHeightFullSimple, without a fixed size having been set first.
		if (width >= 0)
			area->setWidth(width);
		if (height >= 0)
			area->setHeight(height);
		return area;
	}
	CRecorder& view(CViewArea* area) { return *m_byArea.at(area); }
	// Deletes an area made by add that has no children.
	void remove(CViewArea* area)
	{
		// The area has to leave m_areas before it is deleted, or the destructor would delete it
		// again. Its recorder stays in m_views until the tree goes.
		std::erase(m_areas, area);
		delete area;
	}
	CLayoutGraph& graph() const { return *root->graph(); }
	// An empty text means the update returned no error. EXPECT reports a failure but lets the test
	// run on to its own checks.
	void update() const { EXPECT_EQ(takeText(root->update(), true), ""); }
	static std::vector<double> position(const CViewArea* area) { return {area->value(A::ClipX), area->value(A::ClipY)}; }
	static std::vector<double> box(const CViewArea* area)
	{
		return {area->value(A::PlacementBoxX), area->value(A::PlacementBoxY), area->value(A::PlacementBoxWidth),
			area->value(A::PlacementBoxHeight)};
	}
	static std::vector<double> rect(const CAreaRect& r) { return {r.x, r.y, r.width, r.height}; }

	CViewArea* root = nullptr;

private:
	std::deque<CRecorder> m_views;
	std::map<CViewArea*, CRecorder*> m_byArea;
	std::vector<CViewArea*> m_areas;
};

using V = std::vector<double>;

} // namespace

TEST(CViewAreaLayout, DockedChildrenTakeTheirSidesInChildOrder)
{
	// Each child takes its strip from what the earlier ones left. a takes x 0 to 50 and is centred
	// vertically at (100-20)/2 = 40. b takes the top 30 of the rest, leaving (50, 30, 150, 70) for
	// c, which is centred at 50+(150-60)/2 = 95 and 30+(70-10)/2 = 60.
	CLayoutTree tree(200, 100);
	CViewArea* a = tree.add(tree.root, A::PlacementLeft, 50, 20);
	CViewArea* b = tree.add(tree.root, A::PlacementTop, 40, 30);
	b->setAlignmentH(-1);
	CViewArea* c = tree.add(tree.root, A::PlacementFull, 60, 10);
	tree.update();
	EXPECT_EQ(CLayoutTree::position(a), V({0, 40}));
	EXPECT_EQ(CLayoutTree::position(b), V({50, 0}));
	EXPECT_EQ(CLayoutTree::position(c), V({95, 60}));
	EXPECT_EQ(CLayoutTree::box(c), V({50, 30, 150, 70}));
	// The left child adds its width to the wider of the two after it: 50 + max(40, 60) = 110. The
	// height is max(20, 30+10) = 40.
	EXPECT_EQ(tree.root->value(A::CompactWidth), 110);
	EXPECT_EQ(tree.root->value(A::CompactHeight), 40);

	// Later siblings follow a size change without a pass.
	a->setWidth(70);
	// With a at 70 the free width is 130, so c moves to 70+(130-60)/2 = 105 and the compact width
	// becomes 70+60 = 130. The empty layout queue below shows that no new evaluation was needed,
	// only new values.
	EXPECT_EQ(CLayoutTree::position(b), V({70, 0}));
	EXPECT_EQ(CLayoutTree::position(c), V({105, 60}));
	EXPECT_EQ(tree.root->value(A::CompactWidth), 130);
	EXPECT_EQ(tree.graph().layoutQueue(), nullptr);

	// Right and bottom children sit at the far edges of the free rectangle.
	CLayoutTree sides(200, 100);
	// right leaves 170 x 100, so bottom is centred at (170-40)/2 = 65 and leaves a height of 90.
	// wide then ends at the free right edge, 170-250 = -80, and is centred at (90-10)/2 = 40.
	CViewArea* right = sides.add(sides.root, A::PlacementRight, 30, 20);
	right->setAlignmentV(1);
	CViewArea* bottom = sides.add(sides.root, A::PlacementBottom, 40, 10);
	CViewArea* wide = sides.add(sides.root, A::PlacementRight, 250, 10);
	sides.update();
	EXPECT_EQ(CLayoutTree::position(right), V({170, 80}));
	EXPECT_EQ(CLayoutTree::position(bottom), V({65, 90}));
	EXPECT_EQ(CLayoutTree::position(wide), V({-80, 40})) << "a child wider than the free width is not clamped";
}

TEST(CViewAreaLayout, RunsOfDockedChildrenShareTheirBasis)
{
	struct CCase
	{
		const char* what;
		std::vector<int> placements; // 0 marks a balanced left child of compact height
		std::vector<double> widths; // of the balanced left children, in order
	};
	const std::vector<CCase> cases{
		{"three balanced", {A::PlacementLeft, A::PlacementLeft, A::PlacementLeft}, {100, 100, 100}},
		{"a top child counts in the share", {A::PlacementLeft, A::PlacementLeft, A::PlacementLeft, A::PlacementTop},
			{75, 75, 75}},
		{"a top child breaks the run", {A::PlacementLeft, A::PlacementTop, A::PlacementLeft, A::PlacementLeft},
			{75, 56, 56}},
		{"a full child restarts it at the free width", {A::PlacementLeft, A::PlacementFull, A::PlacementLeft},
			{100, 67}},
		{"differing height modes give no run", {A::PlacementLeft, 0}, {150, 75}},
	};
	// The expected width is the free width at the start of the run, divided by the number of
	// children and rounded. In the third case the first child gets 300/4 = 75. The top child ends
	// that run, so the next two both start from the remaining 225 and get 225/4 = 56.25, rounded
	// to 56. Without a run, each child starts from what its predecessor left: 300/2 = 150, then
	// 150/2 = 75.
	for (const CCase& c : cases)
	{
		CLayoutTree tree(300, 100);
		std::vector<CViewArea*> balanced;
		for (int placement : c.placements)
		{
			const bool isLeft = placement == A::PlacementLeft || placement == 0;
			CViewArea* child = tree.add(tree.root, isLeft ? A::PlacementLeft : placement, isLeft ? -1 : 20, 10);
			if (isLeft)
			{
				child->setWidthBalanced();
				balanced.push_back(child);
			}
			// A compact height instead of the fixed 10 makes this child's height mode differ from
			// its neighbour's, which is enough to keep the two out of one run.
			if (placement == 0)
				child->setHeightCompact();
		}
		tree.update();
		std::vector<double> widths;
		for (CViewArea* child : balanced)
			widths.push_back(child->value(A::ClipWidth));
		EXPECT_EQ(widths, c.widths) << c.what;
	}
}

TEST(CViewAreaLayout, CompactSizesCountTheirChildren)
{
	CLayoutTree tree(200, 100);
	CViewArea* empty = tree.add(tree.root, A::PlacementLeft, 10, 10);
	// The stale 7 proves that evaluating an area without children really writes 0, rather than
	// leaving a node that happened to be 0 already.
	tree.graph().setValue(empty->nodeId(A::CompactWidth), 7);
	empty->evaluate();
	EXPECT_EQ(empty->value(A::CompactWidth), 0);
	EXPECT_EQ(empty->value(A::CompactHeight), 0);

	CViewArea* hidden = tree.add(empty, A::PlacementLeft, 30, 30);
	hidden->setVisible(false);
	tree.update();
	EXPECT_EQ(empty->value(A::CompactWidth), 0);
	EXPECT_EQ(tree.graph().programLength(empty->nodeId(A::CompactWidth)), 5) << "0 from its program";

	// Full children add up in both directions. The width is 2+30+20 = 52, with nothing for the
	// balanced child, whose width depends on the parent. The height is 10+15+40 = 65, because that
	// child's height is still fixed.
	CViewArea* twoFull = tree.add(tree.root, A::PlacementTop, 50, 50);
	tree.add(twoFull, A::PlacementFull, 30, 10)->setOuterBorderLeft(2);
	tree.add(twoFull, A::PlacementFull, 20, 15);
	CViewArea* balanced = tree.add(twoFull, A::PlacementFull, -1, 40);
	balanced->setWidthBalanced();
	tree.update();
	EXPECT_EQ(twoFull->value(A::CompactWidth), 52);
	EXPECT_EQ(twoFull->value(A::CompactHeight), 65);

	// A size-mode change after the parent was evaluated leaves its compact program as built: the
	// balanced child counts with its old height until the parent is evaluated again.
	balanced->setHeightBalanced();
	// Here 25 is the 10+15 of the two fixed children. The balanced child's current height is added
	// until the parent's program is rebuilt, after which it drops out.
	EXPECT_EQ(twoFull->value(A::CompactHeight), 25 + balanced->value(A::ClipHeight));
	tree.add(twoFull, A::PlacementOverlay, 1, 1); // queues the parent again
	tree.update();
	EXPECT_EQ(twoFull->value(A::CompactHeight), 25);
}

TEST(CViewAreaLayout, InlineRowsBreakOnlyWhereAsked)
{
	CLayoutTree tree(200, 100);
	tree.root->setInlineAlignmentH(0);
	tree.root->setInlineAlignmentV(-1);
	CViewArea* a = tree.add(tree.root, A::PlacementInline, 30, 10);
	CViewArea* b = tree.add(tree.root, A::PlacementInline, 50, 20);
	b->setNewInlineRow(true);
	CViewArea* c = tree.add(tree.root, A::PlacementInline, 40, 16);
	tree.update();
	// Each row is centred by itself. The first is 30 wide and starts at (200-30)/2 = 85. The
	// second is 50+40 = 90 wide and starts at 55, with c following at 55+50 = 105. c is also
	// centred in the row's height of 20: 10+(20-16)/2 = 12.
	EXPECT_EQ(CLayoutTree::position(a), V({85, 0}));
	EXPECT_EQ(CLayoutTree::position(b), V({55, 10}));
	EXPECT_EQ(CLayoutTree::position(c), V({105, 12}));
	EXPECT_EQ(CLayoutTree::box(b), V({0, 10, 200, 90}));
	// The widest row gives the width, max(30, 90), and the row heights add up, 10+20.
	EXPECT_EQ(tree.root->value(A::CompactWidth), 90);
	EXPECT_EQ(tree.root->value(A::CompactHeight), 30);

	// A wider member pushes its row-mates right, never into another row.
	b->setWidth(70);
	// The row is now 110 wide, so it starts at (200-110)/2 = 45 and c follows at 45+70 = 115.
	EXPECT_EQ(CLayoutTree::position(b), V({45, 10}));
	EXPECT_EQ(CLayoutTree::position(c), V({115, 12}));
	EXPECT_EQ(tree.root->inlineRows().count(), 2);

	struct CCase
	{
		const char* what;
		std::vector<std::pair<int, bool>> children; // placement, new row; a negative placement is hidden inline
		int rows;
	};
	const std::vector<CCase> cases{
		{"every member asks", {{A::PlacementInline, false}, {A::PlacementInline, true}, {A::PlacementInline, true}}, 3},
		{"a hidden child breaks", {{A::PlacementInline, false}, {-A::PlacementInline, true}, {A::PlacementInline, false}}, 2},
		{"a docked child does not", {{A::PlacementInline, false}, {A::PlacementLeft, true}, {A::PlacementInline, false}}, 1},
		{"the first member makes no empty row", {{A::PlacementInline, true}, {A::PlacementInline, false}}, 1},
	};
	for (const CCase& k : cases)
	{
		CLayoutTree rows(200, 100);
		for (const auto& [placement, newRow] : k.children)
		{
			// The sign only marks a hidden child, so it is taken off before the placement is used.
			CViewArea* child = rows.add(rows.root, placement < 0 ? -placement : placement, 10, 10);
			child->setNewInlineRow(newRow);
			if (placement < 0)
				child->setVisible(false);
		}
		rows.update();
		EXPECT_EQ(rows.root->inlineRows().count(), k.rows) << k.what;
	}
}

TEST(CViewAreaLayout, InlineBlocksAlignAndFollowDockedChildren)
{
	// The docked child is added last but still takes its 25 first, so both rows start at x 25. The
	// rows are 40+20 = 60 high. The odd root height gives (101-60)/2 = 20.5, which shows the
	// rounding up to 21.
	CLayoutTree tree(200, 101);
	tree.root->setInlineAlignmentV(0);
	tree.root->setInlineAlignmentH(-1);
	CViewArea* first = tree.add(tree.root, A::PlacementInline, 30, 40);
	CViewArea* second = tree.add(tree.root, A::PlacementInline, 30, 20);
	second->setNewInlineRow(true);
	CViewArea* docked = tree.add(tree.root, A::PlacementLeft, 25, 10);
	tree.update();
	EXPECT_EQ(CLayoutTree::position(first), V({25, 21}));
	EXPECT_EQ(CLayoutTree::position(second), V({25, 61}));
	EXPECT_EQ(CLayoutTree::position(docked)[0], 0);

	// Vertical flow: columns from the left, members downwards.
	CLayoutTree columns(200, 100);
	columns.root->setInlineVertical(true);
	columns.root->setInlineAlignmentH(-1);
	columns.root->setInlineAlignmentV(-1);
	CViewArea* top = columns.add(columns.root, A::PlacementInline, 30, 10);
	CViewArea* below = columns.add(columns.root, A::PlacementInline, 20, 15);
	// The right alignment works within the column, which is as wide as its widest member: 30-20 =
	// 10.
	below->setAlignmentH(1);
	CViewArea* next = columns.add(columns.root, A::PlacementInline, 40, 5);
	next->setNewInlineRow(true);
	columns.update();
	EXPECT_EQ(CLayoutTree::position(top), V({0, 0}));
	EXPECT_EQ(CLayoutTree::position(below), V({10, 10}));
	// The second column starts where the first one's 30 ends. The compact size is therefore 30+40
	// = 70 wide and as high as the taller column, 10+15 = 25.
	EXPECT_EQ(CLayoutTree::position(next), V({30, 0}));
	EXPECT_EQ(columns.root->value(A::CompactWidth), 70);
	EXPECT_EQ(columns.root->value(A::CompactHeight), 25);
}

TEST(CViewAreaLayout, OverlaysAndScrolling)
{
	CLayoutTree tree(200, 100);
	CViewArea* scroller = tree.add(tree.root, A::PlacementFull, -1, -1, true);
	scroller->setWidthFullSimple();
	scroller->setHeightFullSimple();
	// A ratio of 0.5 makes the content 200/0.5 = 400 wide, and the offset of 0.5 moves it left by
	// half of that, 200.
	scroller->setOffsetX(0.5);
	scroller->setRatioX(0.5);
	CViewArea* content = tree.add(scroller, A::PlacementFull, -1, -1);
	content->setWidthFullSimple();
	CViewArea* overlay = tree.add(tree.root, A::PlacementOverlay, 20, 20);
	overlay->setOuterBorderLeft(3);
	// Its parent is shifted to -200, yet the overlay is expected at 0, so the scroll offset does
	// not reach it.
	CViewArea* windowOverlay = tree.add(content, A::PlacementWindowOverlay, 10, 10);
	CViewArea* match = tree.add(tree.root, A::PlacementMatch, -1, -1);
	match->setMatchArea(overlay);
	CViewArea* lost = tree.add(tree.root, A::PlacementMatch, 5, 5);
	// A value no layout rule would produce here, so finding 33 afterwards shows that the position
	// was left alone.
	tree.graph().setValue(lost->nodeId(A::ClipX), 33);
	tree.update();

	EXPECT_EQ(CLayoutTree::box(content), V({-200, 0, 400, 100})) << "shifted by one viewport width";
	EXPECT_EQ(CLayoutTree::rect(scroller->totalRect()), V({-200, 0, 400, 100}));
	EXPECT_EQ(CLayoutTree::position(overlay), V({3, 0}));
	EXPECT_EQ(CLayoutTree::position(windowOverlay), V({0, 0}));
	EXPECT_EQ(CLayoutTree::position(match), V({3, 0}));
	EXPECT_EQ(match->value(A::ClipWidth), 20);
	EXPECT_EQ(lost->value(A::ClipX), 33) << "a match child without target keeps its position";
	EXPECT_EQ(lost->value(A::PlacementWidth), 200);

	// A match target that goes away leaves its follower without a target, not with a dangling one.
	CViewArea* target = tree.add(tree.root, A::PlacementOverlay, 12, 12);
	// Once lost has a target it takes over that target's size, 12 instead of its own 5. This is
	// the size it must keep after the target is deleted.
	lost->setMatchArea(target);
	tree.update();
	EXPECT_EQ(lost->value(A::ClipWidth), 12);
	tree.remove(target);
	EXPECT_EQ(lost->matchArea(), nullptr);
	tree.update();
	EXPECT_EQ(lost->value(A::ClipWidth), 12) << "keeps its last size";

	// Scrollers sit on the scrollable area's own box and are not cut by its viewport.
	CLayoutTree bars(200, 100);
	CViewArea* panel = bars.add(bars.root, A::PlacementFull, 200, 100, true);
	// The bars are taken from the panel's viewport, 200-10 = 190 by 100-8 = 92. The vertical bar
	// stands at x 190 and the horizontal one at y 92, both outside that viewport, so their clip
	// rectangles would be empty if it cut them.
	panel->setScrollerWidth(10);
	panel->setScrollerHeight(8);
	CViewArea* vertical = bars.add(panel, A::PlacementScrollerV, 10, -1);
	vertical->setHeightFullSimple();
	CViewArea* horizontal = bars.add(panel, A::PlacementScrollerH, -1, 8);
	horizontal->setWidthFullSimple();
	bars.update();
	EXPECT_EQ(CLayoutTree::box(vertical), V({0, 0, 200, 92}));
	EXPECT_EQ(CLayoutTree::position(vertical), V({190, 0}));
	EXPECT_EQ(CLayoutTree::position(horizontal), V({0, 92}));
	EXPECT_EQ(CLayoutTree::rect(panel->clipRect()), V({0, 0, 190, 92}));
	EXPECT_EQ(CLayoutTree::rect(vertical->clipRect()), V({190, 0, 10, 92}));
	EXPECT_EQ(CLayoutTree::rect(horizontal->clipRect()), V({0, 92, 190, 8}));
}

TEST(CViewAreaUpdate, RectanglesAreClippedAndSpread)
{
	// The spread is scaled and rounded to whole pixels: 2*1.5 = 3, and 2*1.25 = 2.5 also becomes
	// 3. One expectation therefore serves both scales. The child is square, so w stands for its
	// height too.
	for (double scale : {1.5, 1.25})
	{
		CLayoutTree tree(300, 200);
		CViewArea* child = tree.add(tree.root, A::PlacementFull, 40, 40);
		for (auto set : {&A::setSpreadLeft, &A::setSpreadTop, &A::setSpreadRight, &A::setSpreadBottom})
			(child->*set)(2);
		tree.root->setScales(scale, 1);
		tree.update();
		const double w = child->value(A::ClipWidth);
		const V expected{child->value(A::ClipX) - 3, child->value(A::ClipY) - 3, w + 6, w + 6};
		EXPECT_EQ(CLayoutTree::rect(child->clipRect()), expected) << scale;
		EXPECT_EQ(CLayoutTree::rect(child->totalRect()), expected) << scale;
	}

	// Both children are 100 wide in a parent of 50 under a root of 80. The clipped one keeps the
	// parent's 50, while a level of 1 skips the parent and leaves the root's 80. The second
	// child's y is 20+(80-20)/2 = 50, below the strip taken by the top child.
	CLayoutTree tree(80, 100);
	CViewArea* parent = tree.add(tree.root, A::PlacementLeft, 50, 100);
	CViewArea* clipped = tree.add(parent, A::PlacementTop, 100, 20);
	CViewArea* unclipped = tree.add(parent, A::PlacementLeft, 100, 20);
	unclipped->initUnclipLevel(1);
	tree.update();
	EXPECT_EQ(CLayoutTree::rect(clipped->clipRect()), V({0, 0, 50, 20}));
	EXPECT_EQ(CLayoutTree::rect(unclipped->clipRect()), V({0, 50, 80, 20})) << "escapes the parent, not the root";
	// Children without a level of their own inherit: one more for a positive level, the same for a
	// negative one.
	const std::vector<std::pair<int, int>> inherited{{1, 2}, {-1, -1}, {-2, -2}, {0, 0}};
	for (const auto& [parentLevel, childLevel] : inherited)
	{
		unclipped->setUnclipLevel(parentLevel);
		CViewArea* child = tree.add(unclipped, A::PlacementFull, 1, 1);
		child->initUnclipLevel(0);
		EXPECT_EQ(child->unclipLevel(), childLevel) << parentLevel;
		// A level other than 0 is the child's own and wins over whatever the parent has.
		child->initUnclipLevel(3);
		EXPECT_EQ(child->unclipLevel(), 3);
	}

	// A window overlay inside a scrolled panel: the root's clip alone.
	CLayoutTree scrolled(200, 100);
	// The panel is narrower than the popup and scrolled by a quarter of 100, so either effect
	// would show in the popup's rectangle. The ordinary child moves up by 25 and keeps 75 of its
	// height.
	CViewArea* panel = scrolled.add(scrolled.root, A::PlacementLeft, 50, 100, true);
	panel->setOffsetY(0.25);
	CViewArea* inside = scrolled.add(panel, A::PlacementFull, 50, 100);
	CViewArea* popup = scrolled.add(inside, A::PlacementWindowOverlay, 150, 50);
	scrolled.update();
	EXPECT_EQ(CLayoutTree::rect(popup->clipRect()), V({0, 0, 150, 50}));
	EXPECT_EQ(CLayoutTree::rect(inside->clipRect()), V({0, 0, 50, 75}));
}

TEST(CViewAreaUpdate, HandlersHearOfChangesOnly)
{
	CLayoutTree tree(200, 100);
	CViewArea* shown = tree.add(tree.root, A::PlacementLeft, 40, 30);
	CViewArea* hidden = tree.add(tree.root, A::PlacementLeft, 40, 30);
	hidden->setVisible(false);
	tree.update();
	// A single call for the first layout is the baseline for the check below that an unchanged
	// view is not called again. It is an ASSERT because the next line reads element 0.
	ASSERT_EQ(tree.view(shown).totals.size(), 1u);
	EXPECT_EQ(CLayoutTree::rect(tree.view(shown).totals[0]), V({0, 35, 40, 30}));
	EXPECT_EQ(CLayoutTree::rect(tree.view(hidden).totals.back()), V({0, 0, 0, 0}));
	EXPECT_EQ(CLayoutTree::rect(tree.view(hidden).clips.back()), V({0, 0, 0, 0}));
	const CLayoutGraph::CQueue* repaint = tree.graph().repaintQueue();
	ASSERT_NE(repaint, nullptr);
	bool hiddenRepaints = false;
	for (CViewArea* area : *repaint)
		hiddenRepaints = hiddenRepaints || area == hidden;
	EXPECT_FALSE(hiddenRepaints);

	// Unchanged: no call for the visible view; a hidden one hears every time.
	const std::size_t hiddenCalls = tree.view(hidden).totals.size();
	tree.graph().queueAreaUpdate(shown);
	tree.graph().queueAreaUpdate(hidden);
	tree.update();
	EXPECT_EQ(tree.view(shown).totals.size(), 1u);
	EXPECT_EQ(tree.view(hidden).totals.size(), hiddenCalls + 1);

	// A child queued before its parent is computed from the parent's new rectangles.
	std::vector<CRecorder*> order;
	CViewArea* panel = tree.add(tree.root, A::PlacementFull, 100, 100);
	CViewArea* wide = tree.add(panel, A::PlacementFull, 300, 10);
	tree.update();
	// The recorders get the shared vector only after the tree has settled, so it holds just the
	// calls caused by the width change.
	tree.view(panel).order = &order;
	tree.view(wide).order = &order;
	panel->setWidth(80);
	ASSERT_NE(tree.graph().areaUpdateQueue(), nullptr);
	EXPECT_EQ((*tree.graph().areaUpdateQueue())[0], wide) << "dependants are queued first";
	tree.update();
	EXPECT_EQ(order, std::vector<CRecorder*>({&tree.view(panel), &tree.view(wide)}));
	// The child is 300 wide, so its clip can be 80 only if the panel's new rectangle was computed
	// first. The old one would have given 100.
	EXPECT_EQ(tree.view(wide).clips.back().width, 80);
}

TEST(CViewAreaUpdate, AFailingHandlerLeavesTheOthersQueued)
{
	CLayoutTree tree(200, 100);
	std::vector<CViewArea*> views;
	for (int n = 0; n < 5; ++n)
		views.push_back(tree.add(tree.root, A::PlacementTop, 20, 10));
	tree.update();
	for (CViewArea* view : views)
		tree.graph().queueAreaUpdate(view);
	tree.view(views[1]).fail = true;
	// Each view is centred, so its x goes from (200-20)/2 = 90 to (300-20)/2 = 140 and its handler
	// has something new to hear.
	tree.root->setWidth(300); // moves them all; the queue now holds them in order
	CErrorChain* error = tree.root->update();
	const std::string text = takeText(error, true);
	// Searching backwards from position 0 can match only at the start, so this checks that the
	// handler's own message comes first in the text.
	EXPECT_EQ(text.rfind("refused\n", 0), 0u);
	EXPECT_NE(text.find("UI/CViewArea( "), std::string::npos);
	for (CViewArea* view : views)
		EXPECT_EQ(view->areaUpdateBatch(), nullptr);
	tree.view(views[1]).fail = false;
	const std::size_t failedCalls = tree.view(views[1]).totals.size();
	tree.update();
	// One call from the first layout and one from this update. A count of 2 also shows that the
	// failed update stopped before reaching these views.
	for (int n : {2, 3, 4})
		EXPECT_EQ(tree.view(views[n]).totals.size(), 2u) << n;
	EXPECT_EQ(tree.view(views[1]).totals.size(), failedCalls) << "the failed area was not queued again";
}

// A view whose measure moves itself: each compact-size call sets a width that brings a new
// area update, which asks to be measured again (a scroll bar that shows and hides itself by
// narrowing its text). It gives up after kGiveUp calls, so a driver that would loop for good
// returns in the test too, with the calls counted.
class CFlipper : public zem::CViewAreaUpdateHandler
{
public:
	static constexpr int kGiveUp = 10000;
	CErrorChain* handleViewAreaUpdate(const CAreaRect& total, const CAreaRect& clip) override
	{
		// The area can be set only after its constructor has taken this handler, so the pointer is
		// null until the test fills it in.
		if (area != nullptr)
			area->requestCompactSize();
		return zem::CViewAreaUpdateHandler::handleViewAreaUpdate(total, clip);
	}
	CErrorChain* updateCompactSize() override
	{
		++calls;
		// Odd calls set 60 and even ones 50, so each call changes the width and causes another
		// area update. From 40, the first call gives 60, the second 50, the third 60.
		if (flipping && calls < kGiveUp)
			area->setWidth(calls % 2 == 0 ? 50 : 60);
		return nullptr;
	}
	CViewArea* area = nullptr;
	bool flipping = true;
	int calls = 0;
};

TEST(CViewAreaUpdate, ALayoutThatNeverSettlesStopsAfterBoundedPassesAndGoesOnNextTime)
{
	CLayoutTree tree(200, 100);
	CFlipper flipper;
	auto* area = new CViewArea(&flipper, tree.root, false);
	flipper.area = area;
	area->setPlacement(A::PlacementLeft);
	area->setWidth(40);
	area->setHeight(30);
	tree.update();
	const int first = flipper.calls;
	EXPECT_GT(first, 1) << "the view was measured again after it moved";
	// The limit of 1000 is far below kGiveUp, so passing shows that the update stopped by itself
	// and not because the view gave up.
	EXPECT_LT(first, 1000) << "one update ends after a bounded number of passes";
	tree.update();
	EXPECT_GT(flipper.calls, first) << "the work left waits for the next update";
	EXPECT_LT(flipper.calls - first, 1000);
	// Once the view stops moving, the next update settles and leaves nothing queued.
	flipper.flipping = false;
	// This pass works off what the last bounded update left behind. The one after it must then
	// make no measure call at all.
	tree.update();
	const int settled = flipper.calls;
	tree.update();
	EXPECT_EQ(flipper.calls, settled);
	EXPECT_TRUE(tree.graph().compactSizeQueue() == nullptr || tree.graph().compactSizeQueue()->isEmpty());
	// The area was not made by add, so the tree would not delete it. It has to go before flipper
	// and the root, which are both destroyed at the end of the scope.
	delete area;
}

// A view whose handler lays out the whole tree itself (as opening an edit box does) while the
// update that called it still has another area waiting: that area is served once, by the outer
// update. The waiting view asks for one more update every time it hears (so each serving is
// seen) and refuses after kGiveUp, so an update that kept serving it returns in the test too.
class CNestedUpdater : public zem::CViewAreaUpdateHandler
{
public:
	static constexpr int kGiveUp = 100;
	CErrorChain* handleViewAreaUpdate(const CAreaRect& total, const CAreaRect& clip) override
	{
		++calls;
		if (waiting != nullptr)
		{
			CViewArea* other = waiting;
			// Cleared before the nested update starts, so if that update calls this handler again
			// it does not nest once more.
			waiting = nullptr;
			other->requestAreaUpdate();
			// The text is kept in a member so that the test can check the inner update apart from
			// the outer one's result.
			nestedError = takeText(root->update(), true);
		}
		if (self != nullptr)
			self->requestAreaUpdate();
		// The error gives a serving loop an end: it would come back through update and fail the
		// test instead of hanging it.
		if (calls > kGiveUp)
			return CErrorChain::add(nullptr, CString("test"), 1, zem::emptyString, CString("served for good"));
		return zem::CViewAreaUpdateHandler::handleViewAreaUpdate(total, clip);
	}
	CViewArea* root = nullptr;
	CViewArea* waiting = nullptr;
	CViewArea* self = nullptr;
	std::string nestedError;
	int calls = 0;
};

TEST(CViewAreaUpdate, AnUpdateFromInsideAHandlerLeavesTheOuterBatchItsAreas)
{
	CLayoutTree tree(200, 100);
	CNestedUpdater opener;
	CNestedUpdater waiting;
	auto* first = new CViewArea(&opener, tree.root, false);
	auto* second = new CViewArea(&waiting, tree.root, false);
	for (CViewArea* area : {first, second})
	{
		area->setPlacement(A::PlacementTop);
		area->setHeight(20);
	}
	tree.update();
	// The links are set only after a plain first update, so both handlers behave normally while
	// the areas get their first rectangles.
	opener.root = tree.root;
	opener.waiting = second;
	waiting.self = second;
	// first is queued ahead of second, so second is still waiting in the outer update when the
	// opener's handler starts the inner one.
	first->requestAreaUpdate();
	second->requestAreaUpdate();
	const int before = waiting.calls;
	EXPECT_EQ(takeText(tree.root->update(), true), "");
	EXPECT_EQ(opener.nestedError, "");
	EXPECT_GT(waiting.calls, before);
	// The bound lies below kGiveUp, so the count must stay low without help from the handler's
	// refusal.
	EXPECT_LE(waiting.calls - before, 70) << "served in bounded passes";
	// Without this, second would ask for another update each time it is served and the last update
	// could not empty the queue.
	waiting.self = nullptr;
	tree.update();
	delete second;
	delete first;
}

TEST(CViewAreaUpdateHandler, TheDebugLineShowsBothRectangles)
{
	zem::CViewAreaUpdateHandler handler;
	const CAreaRect total{0, 0, 300, 200};
	EXPECT_EQ(handler.handleViewAreaUpdate(total, total), nullptr);
	handler.isDebug = true;
	handler.debugName = CString("v");
	zem_test::CLogCapture log;
	EXPECT_EQ(handler.handleViewAreaUpdate(total, total), nullptr);
	// This clip differs from the total, so it is printed in full with two decimals, 1.006 as 1.01.
	// In the call before it the two are equal, and the line says Clip=no.
	EXPECT_EQ(handler.handleViewAreaUpdate(total, CAreaRect{1.006, -2, 0.5, 3}), nullptr);
	EXPECT_EQ(log.lines, std::vector<std::string>({
		"handleViewAreaUpdate \"v\" Total=(0.00 0.00; 300.00 x 200.00) Clip=no",
		"handleViewAreaUpdate \"v\" Total=(0.00 0.00; 300.00 x 200.00) Clip=(1.01 -2.00; 0.50 x 3.00)",
	}));
}

} // namespace
} // namespace ZEM_UNITY_ID
