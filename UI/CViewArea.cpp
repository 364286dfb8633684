/*
 * Lays out a tree of view rectangles by writing small stack programs into one graph shared by the
 * whole tree, so a changed size or scale can reach dependent values without a new layout. Setters
 * store a setting and queue an area; evaluate() then turns the settings of one area into programs
 * for its children's nodes. update() serves three queues in passes: layout, area updates, which
 * clip the rectangles and call the handlers, and compact sizes, where the handlers measure. The
 * root creates the graph and the scale and deletes them again, so each parent must outlive its
 * children.
 */
#include "UI/CViewArea.h"

#include "Core/CErrorChain.h"
#include "Core/CNumberRounding.h"
#include "Core/CLogWriter.h"
#include "Core/CZemMemAllocator.h"
#include "UI/CViewAreaUpdateHandler.h"
#include "UI/CViewScale.h"

#include <cmath>
#include <cstdio>

ZEM_ERROR_SOURCE("UI/CViewArea");

namespace zem {

namespace {

constexpr double kEpsilon = 2.2204461e-16;
constexpr double kDefaultMaxSize = 999999.0;

// The tolerance is relative plus absolute, about 4.4e-16 near 1. A last-digit rounding error
// therefore passes as 1, while 1.0000001 counts as different.
bool differsFromOne(double r)
{
	return std::fabs(r - 1.0) > std::fabs(r) * kEpsilon + kEpsilon;
}

// Limits to 0..1. A NaN fails the first comparison and gives 0.
double limitFraction(double r)
{
	return r > 0.0 ? (r < 1.0 ? r : 1.0) : 0.0;
}

// Removes the first occurrence; false when absent.
bool removeFrom(CArray<CViewArea*>& list, CViewArea* area)
{
	for (int k = 0; k < list.count(); ++k)
	{
		if (list[k] == area)
		{
			list.removeAt(k);
			return true;
		}
	}
	return false;
}

} // namespace

// The order of the steps matters: createNodes() needs the graph, and the limits and ratios set at
// the end need both the nodes and the pixel scale. That is why the parent and root branches come
// first.
CViewArea::CViewArea(CViewAreaUpdateHandler* handler, CViewArea* parent, bool isScrollable)
	: m_handler(handler), m_parentArea(parent), m_isScrollable(isScrollable)
{
	if (parent != nullptr)
	{
		m_rootArea = parent->m_rootArea;
		m_viewScale = parent->m_viewScale;
		m_graph = parent->m_graph;
		// A child uses its parent's two scale nodes instead of adding its own, so a single
		// setScales() call reaches the programs of the whole tree.
		m_pixelScaleNode = parent->m_pixelScaleNode;
		m_backingScaleNode = parent->m_backingScaleNode;
		m_pixelScaleValue = parent->m_pixelScaleValue;
		m_backingScaleValue = parent->m_backingScaleValue;
		// Children are appended, so the order of construction is the order in which they are
		// docked and flow inline.
		parent->m_childAreas.add(this);
		queueParentLayout();
		// Inherited so that views nested in a scroll bar are also clipped with the scroller strip
		// included; see clipByParent().
		m_insideScroller = parent->m_insideScroller;
		m_effectiveVisible = parent->m_effectiveVisible;
	}
	else
	{
		m_placement = PlacementFull;
		m_rootArea = this;
		m_viewScale = zemNew<CViewScale>();
		m_graph = zemNew<CLayoutGraph>();
		m_pixelScaleNode = m_graph->addNode(this, &m_pixelScaleValue);
		m_backingScaleNode = m_graph->addNode(this, &m_backingScaleValue);
		// Programs multiply by the pixel scale and divide by the backing scale, so both nodes need
		// a usable value before setScales() is called.
		m_graph->setValue(m_pixelScaleNode, 1.0);
		m_graph->setValue(m_backingScaleNode, 1.0);
	}
	createNodes();
	// The size programs clamp to the maximum nodes, so a large limit has to be in place until a
	// real one is set.
	setMaxWidth(kDefaultMaxSize);
	setMaxHeight(kDefaultMaxSize);
	if (m_isScrollable)
	{
		// The scroll programs divide by the ratio. A ratio of 1 makes the content exactly as large
		// as the viewport.
		setRatioX(1.0);
		setRatioY(1.0);
	}
}

// Undoes the links in an order that keeps each step possible: match links while the tree is still
// connected, then batches and parent, then the nodes, and last the graph that held those nodes.
CViewArea::~CViewArea()
{
	setMatchArea(nullptr);
	// Some area still points here as its match target. The count avoids a walk over the whole tree
	// when none does.
	if (m_matchedBy > 0)
		m_rootArea->forgetMatchArea(this);
	// The batch loops run until their batch is empty, so an area destroyed while it waits has to
	// be taken out or it would be served after its end.
	removeFromBatches();
	m_graph->removeArea(this);
	if (m_parentArea != nullptr)
	{
		removeFrom(m_parentArea->m_childAreas, this);
		// The siblings' boxes may be computed from this area's nodes, so the parent has to place
		// them again without it.
		queueParentLayout();
	}
	releaseInlineRows();
	releaseNodes();
	// Only the root made the graph and the scale. They go after the rows and nodes above, whose
	// release still calls the graph.
	if (m_parentArea == nullptr)
	{
		zemDelete(m_graph);
		zemDelete(m_viewScale);
	}
}

// Keeps the target's m_matchedBy in step with the pointers to it; the destructor relies on that
// count. Passing the same target again lowers and raises it, which leaves it unchanged.
void CViewArea::setMatchArea(CViewArea* area)
{
	if (m_matchArea != nullptr)
		--m_matchArea->m_matchedBy;
	m_matchArea = area;
	if (area != nullptr)
		++area->m_matchedBy;
}

// Clears the pointer in this area and in all areas below it. The destructor starts it at the root,
// since a match target may sit in any branch.
void CViewArea::forgetMatchArea(const CViewArea* target)
{
	if (m_matchArea == target)
		setMatchArea(nullptr);
	for (CViewArea* child : m_childAreas)
		child->forgetMatchArea(target);
}

// m_nodes and m_nodeValues share one index, the ENode value, so a node's id and its value are
// found by the same enumerator.
void CViewArea::createNodes()
{
	for (int index = 0; index < nodeCount(); ++index)
		m_nodes[index] = m_graph->addNode(this, &m_nodeValues[index]);
}

void CViewArea::releaseNodes()
{
	for (int index = 0; index < nodeCount(); ++index)
		m_graph->releaseNode(m_nodes[index]);
}

// Each marker names the batch an area belongs to. The compact size marker may outlast the entry,
// because it stays set while the handler runs; removeFrom() then finds nothing and the marker is
// just cleared.
void CViewArea::removeFromBatches()
{
	if (m_layoutBatch != nullptr)
		removeFrom(*m_layoutBatch, this);
	if (m_compactSizeBatch != nullptr)
		removeFrom(*m_compactSizeBatch, this);
	m_layoutBatch = nullptr;
	m_compactSizeBatch = nullptr;
	leaveAreaUpdateBatch();
}

// Separate from removeFromBatches() because updateArea() also serves ancestors out of turn, from
// any position in the batch.
void CViewArea::leaveAreaUpdateBatch()
{
	if (m_areaUpdateBatch != nullptr)
		removeFrom(*m_areaUpdateBatch, this);
	m_areaUpdateBatch = nullptr;
}

// A row holds the ids of four graph nodes and nothing else in the area keeps them, so they must be
// given back before the list is cleared.
void CViewArea::releaseInlineRows()
{
	for (const CInlineRow& row : m_inlineRows)
	{
		m_graph->releaseNode(row.mainExtent);
		m_graph->releaseNode(row.crossExtent);
		m_graph->releaseNode(row.mainExtentFixed);
		m_graph->releaseNode(row.crossExtentFixed);
	}
	m_inlineRows.clear();
}

// A set marker means the area still waits in the batch being served and will be evaluated with the
// new settings anyway. The marker is cleared just before evaluate(), so a request made during the
// evaluation is queued again.
void CViewArea::queueLayout()
{
	if (m_layoutBatch == nullptr)
		m_graph->queueLayout(this);
}

void CViewArea::queueParentLayout()
{
	if (m_parentArea != nullptr)
		m_parentArea->queueLayout();
}

// ---- Settings ----

void CViewArea::setAlignment(int& stored, int alignment)
{
	// The alignment is read by the parent when it places this area, so the parent is queued and
	// not the area itself.
	if (alignment == stored)
		return;
	stored = alignment;
	queueParentLayout();
}

void CViewArea::setOwnFlowSetting(int& stored, int value)
{
	// Flow settings govern how this area places its own children, in contrast to setAlignment().
	stored = value;
	queueLayout();
}

void CViewArea::setInlineVertical(bool isVertical)
{
	m_isInlineVertical = isVertical;
	queueLayout();
}

void CViewArea::setNewInlineRow(bool isNewRow)
{
	// The parent's buildInlineRows() reads this flag to decide where a row ends.
	m_isNewInlineRow = isNewRow;
	queueParentLayout();
}

// An explicit size switches the automatic one off; otherwise the next evaluate() would overwrite
// it with the size computed from the children. Negative values and NaN become 0.
void CViewArea::setCompactSizeValue(ENode index, bool& automatic, double x)
{
	automatic = false;
	setScaledValue(index, true, true, x > 0.0 ? x : 0.0);
}

// Stored without the scale and multiplied again in applySpread(): 6 pixels set at scale 2 are kept
// as 3 and give 9 at scale 3. A spread changes the reported rectangles but no placement, so an
// area update is enough.
void CViewArea::setSpread(double& spread, double x)
{
	spread = x / pixelScale();
	m_graph->queueAreaUpdate(this);
}

void CViewArea::setOpaqueBorder(bool hasBorder, double left, double top, double right, double bottom)
{
	m_hasOpaqueBorder = hasBorder;
	m_opaqueBorderLeft = left;
	m_opaqueBorderTop = top;
	m_opaqueBorderRight = right;
	m_opaqueBorderBottom = bottom;
}

// The lower bound keeps the ratio away from 0, since the content size is the viewport divided by
// it. At 0.0001 the content is 10000 times the viewport.
double CViewArea::limitMinRatio(double x)
{
	return x > 0.0001 ? (x < 1.0 ? x : 1.0) : 0.0001;
}

// The ratio is viewport size over content size: 0.25 stands for content four times as large as
// what is seen. A NaN fails the comparison and gives the minimum. Areas that do not scroll ignore
// the call.
void CViewArea::setRatio(ENode index, double ratio, double minimum)
{
	if (m_isScrollable)
		m_graph->setValue(m_nodes[index], ratio > minimum ? ratio : minimum);
}

void CViewArea::setRatioX(double x)
{
	setRatio(RatioX, x, m_minRatioX);
}

void CViewArea::setRatioY(double x)
{
	setRatio(RatioY, x, m_minRatioY);
}

// The offset is a fraction of the content size, not a pixel count: 0.5 with content 800 wide moves
// it 400 to the left.
void CViewArea::setOffsetX(double x)
{
	if (m_isScrollable)
		m_graph->setValue(m_nodes[OffsetX], x);
}

void CViewArea::setOffsetY(double x)
{
	if (m_isScrollable)
		m_graph->setValue(m_nodes[OffsetY], x);
}

void CViewArea::setScrollerWidth(double x)
{
	if (m_isScrollable)
		setScaledValue(ScrollerWidth, true, true, x);
}

void CViewArea::setScrollerHeight(double x)
{
	if (m_isScrollable)
		setScaledValue(ScrollerHeight, true, true, x);
}

void CViewArea::setPlacement(int kind)
{
	// The root has no parent to place it and keeps the full placement from its constructor.
	if (m_parentArea == nullptr)
		return;
	m_placement = kind;
	// The range test relies on the scroller placements standing next to each other in the
	// enumeration.
	if (kind >= PlacementScrollerH && kind <= PlacementScrollerP)
	{
		m_insideScroller = true;
		// Scroller placements read the parent's scroller nodes and strips, which only a scrollable
		// parent fills in, so the area falls back to the inline flow.
		if (!m_parentArea->m_isScrollable)
		{
			char line[1024];
			std::snprintf(line, sizeof line, "Invalid placement %i, parent view does not support scrolling", kind);
			writeLog(line);
			m_placement = PlacementInline;
		}
	}
	if (kind == PlacementFull)
		m_autoCompactWidth = false; // the automatic compact height stays
	queueParentLayout();
}

void CViewArea::setVisible(bool shown)
{
	// The root stays visible; updateEffectiveVisible() reads the parent without a test and depends
	// on this return.
	if (m_parentArea == nullptr)
		return;
	m_shown = shown;
	updateEffectiveVisible();
}

// An area is visible when it and all its ancestors are shown. m_shown is left alone in the
// children, so showing a parent again brings back exactly those that were not hidden themselves.
// An unchanged state ends the descent.
void CViewArea::updateEffectiveVisible()
{
	const bool visible = m_parentArea->m_effectiveVisible && m_shown;
	if (visible == m_effectiveVisible)
		return;
	m_effectiveVisible = visible;
	for (CViewArea* child : m_childAreas)
		child->updateEffectiveVisible();
	// The parent's layout drops or adds this area and queues an area update for its children,
	// hidden ones too. That is how a hidden area's handler gets its empty rectangles.
	queueParentLayout();
}

// A positive level skips that many ancestors before clipping starts, -1 clips to scrollable
// ancestors only and -2 to the root's clip alone; see updateArea(). The update is forced because
// the new rule may give the same rectangles.
void CViewArea::setUnclipLevel(int level)
{
	m_unclipLevel = level;
	m_forceAreaUpdate = true;
	m_graph->queueAreaUpdate(this);
}

void CViewArea::requestAreaUpdate()
{
	// Makes updateArea() call the handler even when neither rectangle has changed.
	m_forceAreaUpdate = true;
	m_graph->queueAreaUpdate(this);
}

void CViewArea::requestCompactSize()
{
	if (m_compactSizeBatch == nullptr)
		m_graph->queueCompactSize(this);
}

// Takes the level from the attribute if it is not 0, else from the parent. A parent at level 1
// skips one ancestor; its child needs level 2 to skip both the parent and that ancestor, and then
// clips from the same place. Negative levels are modes, not counts, and are taken over as they
// are.
void CViewArea::initUnclipLevel(int attributeLevel)
{
	if (attributeLevel != 0)
	{
		setUnclipLevel(attributeLevel);
		return;
	}
	const int parentLevel = m_parentArea != nullptr ? m_parentArea->m_unclipLevel : 0;
	if (parentLevel > 0)
		setUnclipLevel(parentLevel + 1);
	else if (parentLevel < 0)
		setUnclipLevel(parentLevel);
}

// Programs hold an unscaled constant times the scale node, so they follow a new scale without a
// layout. Both scales must be nonzero because their inverses are stored as well.
void CViewArea::setScales(double pixelScale, double backingScale)
{
	m_viewScale->pixelScale = pixelScale;
	m_viewScale->inversePixelScale = 1.0 / pixelScale;
	m_viewScale->backingScale = backingScale;
	m_viewScale->inverseBackingScale = 1.0 / backingScale;
	m_graph->setValue(m_pixelScaleNode, pixelScale);
	m_graph->setValue(m_backingScaleNode, backingScale);
}

// Shrinks the caller's rectangle in place. At scale 2, with a left border of 3 and a right one of
// 1, x grows by 6 and the width falls by 8.
void CViewArea::getOpaqueRect(double& x, double& y, double& width, double& height) const
{
	const double s = pixelScale();
	x += s * m_opaqueBorderLeft;
	y += s * m_opaqueBorderTop;
	width -= (m_opaqueBorderLeft + m_opaqueBorderRight) * s;
	height -= (m_opaqueBorderTop + m_opaqueBorderBottom) * s;
}

void CViewArea::dump(const char* prefix) const
{
	char line[1024];
	std::snprintf(line, sizeof line, "%s* COMPACT-SIZE: %.1f %.1f (AUTO %i %i)", prefix, value(CompactWidth),
		value(CompactHeight), m_autoCompactWidth ? 1 : 0, m_autoCompactHeight ? 1 : 0);
	writeLog(line);
	std::snprintf(line, sizeof line, "%s* CLIP-AREA: %.1f %.1f %.1f %.1f", prefix, value(ClipX), value(ClipY),
		value(ClipWidth), value(ClipHeight));
	writeLog(line);
	// Borders are printed clockwise from the top, not in the left, top, right, bottom order of
	// setOpaqueBorder().
	std::snprintf(line, sizeof line, "%s* INNER-BORDER: %.1f %.1f %.1f %.1f", prefix, value(InnerBorderTop),
		value(InnerBorderRight), value(InnerBorderBottom), value(InnerBorderLeft));
	writeLog(line);
	std::snprintf(line, sizeof line, "%s* OUTER-BORDER: %.1f %.1f %.1f %.1f", prefix, value(OuterBorderTop),
		value(OuterBorderRight), value(OuterBorderBottom), value(OuterBorderLeft));
	writeLog(line);
	std::snprintf(line, sizeof line, "%s* PLACEMENT: %.1f %.1f %.1f %.1f | %.1f %.1f", prefix, value(PlacementBoxX),
		value(PlacementBoxY), value(PlacementBoxWidth), value(PlacementBoxHeight), value(PlacementWidth),
		value(PlacementHeight));
	writeLog(line);
}

// ---- Programs ----

void CViewArea::setScaledValue(ENode index, bool round, bool divide, double x)
{
	// Fails for 0, NaN and infinity alike, so none of them gets into a program; the node gets a
	// plain 0.
	if (!(std::fabs(x) > kEpsilon * std::fabs(x)))
	{
		m_graph->setValue(m_nodes[index], 0.0);
		return;
	}
	// Turns pixels into an unscaled length: 30 pixels at scale 1.5 become 20, and the program then
	// gives 40 when the scale changes to 2.
	if (divide)
		x /= pixelScale();
	// m_program is one scratch buffer to which the emit methods append. A builder has to clear it
	// first and install it before the next program is begun.
	m_program.clear();
	emitConstant(x);
	emitNode(m_pixelScaleNode);
	emitOp(CLayoutGraph::OpMul);
	if (round)
		emitOp(CLayoutGraph::OpRound);
	m_graph->setProgram(m_nodes[index], m_program);
}

// A program is a list of ints, so a double cannot stand in it. The graph keeps the number and the
// program holds its index after the opcode.
void CViewArea::emitConstant(double x)
{
	m_program.add(CLayoutGraph::OpConst);
	m_program.add(m_graph->addConstant(x));
}

// The offered size divided by the parent's count of flow children, less this area's outer borders.
// With 300 offered, three children and borders of 5 on both sides the result is 100 - 10 = 90. The
// basis is pushed again as the third operand of OpDivOr.
void CViewArea::emitBalancedShare(bool horizontal)
{
	const ENode basis = horizontal ? PlacementWidth : PlacementHeight;
	emitOwn(basis);
	emitNode(m_parentArea->m_nodes[FlowChildCount]);
	emitOwn(basis);
	emitOp(CLayoutGraph::OpDivOr);
	emitMinusOuterBorders(horizontal);
}

// Expects a value on the stack and leaves it reduced by both outer borders.
void CViewArea::emitMinusOuterBorders(bool horizontal)
{
	emitOwn(horizontal ? OuterBorderLeft : OuterBorderTop);
	emitOp(CLayoutGraph::OpSub);
	emitOwn(horizontal ? OuterBorderRight : OuterBorderBottom);
	emitOp(CLayoutGraph::OpSub);
}

void CViewArea::emitOfferLessBorders(bool horizontal)
{
	emitOwn(horizontal ? PlacementWidth : PlacementHeight);
	emitMinusOuterBorders(horizontal);
}

// Content plus everything the area puts around it: 100 of content with inner borders of 4 and a
// scroller strip of 12 gives 120.
void CViewArea::emitCompactContent(bool horizontal)
{
	emitOwn(horizontal ? CompactWidth : CompactHeight);
	emitOwn(horizontal ? InnerBorderLeft : InnerBorderTop);
	emitOp(CLayoutGraph::OpAdd);
	emitOwn(horizontal ? InnerBorderRight : InnerBorderBottom);
	emitOp(CLayoutGraph::OpAdd);
	if (m_isScrollable)
	{
		emitOwn(horizontal ? ScrollerWidth : ScrollerHeight);
		emitOp(CLayoutGraph::OpAdd);
	}
}

// Takes the value below it on the stack and pushes minimum, then maximum, the operand order of
// OpClamp here.
void CViewArea::emitClamp(bool horizontal)
{
	emitOwn(horizontal ? MinWidth : MinHeight);
	emitOwn(horizontal ? MaxWidth : MaxHeight);
	emitOp(CLayoutGraph::OpClamp);
}

// The root's size in whole display points, so the window has no half point at its edge.
void CViewArea::emitDisplayPointRound()
{
	// At a backing scale of 3, 100 becomes 33.3, then 33 points, then 99. The last rounding
	// matters for fractional scales, where a whole number of points need not be a whole number of
	// pixels.
	emitNode(m_backingScaleNode);
	emitOp(CLayoutGraph::OpDiv);
	emitOp(CLayoutGraph::OpRound);
	emitNode(m_backingScaleNode);
	emitOp(CLayoutGraph::OpMul);
	emitOp(CLayoutGraph::OpRound);
}

// The mode is stored with the program because the parent's layout goes by it: it decides what the
// child adds to the compact size and whether it continues a run of docked children.
void CViewArea::installSize(bool horizontal, int mode)
{
	(horizontal ? m_widthMode : m_heightMode) = mode;
	m_graph->setProgram(m_nodes[horizontal ? ClipWidth : ClipHeight], m_program);
}

void CViewArea::setBalancedSize(bool horizontal)
{
	// The root has no share, so it starts from 0 and the clamp raises that to the minimum.
	m_program.clear();
	if (m_parentArea != nullptr)
		emitBalancedShare(horizontal);
	else
		emitConstant(0.0);
	emitClamp(horizontal);
	emitOp(CLayoutGraph::OpRound);
	installSize(horizontal, SizeBalanced);
}

void CViewArea::setCompactSize(bool horizontal)
{
	m_program.clear();
	emitCompactContent(horizontal);
	emitClamp(horizontal);
	if (m_parentArea == nullptr)
		emitDisplayPointRound();
	else
		emitOp(CLayoutGraph::OpRound);
	installSize(horizontal, SizeCompact);
}

// The larger of the parent's compact size and the offer less borders, times r. With a compact size
// of 500, 400 offered, borders of 10 on both sides and r = 0.5 this is max(500, 380) x 0.5 = 250.
// The minimum and maximum apply afterwards.
void CViewArea::setCompactRatioSize(bool horizontal, double r)
{
	m_program.clear();
	// The root has no parent whose compact size could raise the basis.
	if (m_parentArea != nullptr)
		emitNode(m_parentArea->m_nodes[horizontal ? CompactWidth : CompactHeight]);
	emitOfferLessBorders(horizontal);
	if (m_parentArea != nullptr)
		emitOp(CLayoutGraph::OpMax);
	const bool scaled = differsFromOne(r);
	if (scaled)
	{
		emitConstant(r);
		emitOp(CLayoutGraph::OpMul);
	}
	emitClamp(horizontal);
	if (!scaled)
		emitOp(CLayoutGraph::OpRound);
	installSize(horizontal, SizeCompactRatio);
}

void CViewArea::setFullSimpleSize(bool horizontal)
{
	m_program.clear();
	emitOfferLessBorders(horizontal);
	if (m_isScrollable)
	{
		emitOwn(horizontal ? ScrollerWidth : ScrollerHeight);
		emitOp(CLayoutGraph::OpAdd);
	}
	emitClamp(horizontal);
	emitOp(CLayoutGraph::OpRound);
	installSize(horizontal, SizeFullSimple);
}

// The length is kept unscaled, so 120 set at scale 2 is stored as 60 and becomes 180 at scale 3.
// Negative values and NaN count as 0 in the program.
void CViewArea::setFixedSize(bool horizontal, double v)
{
	m_program.clear();
	emitConstant((v > 0.0 ? v : 0.0) / pixelScale());
	emitNode(m_pixelScaleNode);
	emitOp(CLayoutGraph::OpMul);
	emitClamp(horizontal);
	// The root also takes the requested size into its clip rectangle at once, ahead of the next
	// area update.
	if (m_parentArea == nullptr)
	{
		emitDisplayPointRound();
		(horizontal ? m_clipRect.width : m_clipRect.height) = v;
	}
	else
		emitOp(CLayoutGraph::OpRound);
	installSize(horizontal, SizeFixed);
}

// The borders come off after the ratio: 0.5 of 400 with borders of 10 on both sides gives 180. Two
// such halves with their borders then fill the 400 exactly.
void CViewArea::setRatioSize(bool horizontal, double r)
{
	r = limitFraction(r);
	m_program.clear();
	emitOwn(horizontal ? PlacementWidth : PlacementHeight);
	if (differsFromOne(r))
	{
		emitConstant(r);
		emitOp(CLayoutGraph::OpMul);
	}
	emitMinusOuterBorders(horizontal);
	emitClamp(horizontal);
	emitOp(CLayoutGraph::OpRound);
	installSize(horizontal, SizeRatio);
}

void CViewArea::setBalancedMinimum(bool horizontal)
{
	m_program.clear();
	// The root has no share to take: an empty program keeps the node's value.
	if (m_parentArea != nullptr)
		emitBalancedShare(horizontal);
	(horizontal ? m_minWidthMode : m_minHeightMode) = SizeBalanced;
	m_graph->setProgram(m_nodes[horizontal ? MinWidth : MinHeight], m_program);
}

void CViewArea::setCompactMinimum(bool horizontal)
{
	// No clamp here, as emitClamp() would read the very node this program sets.
	m_program.clear();
	emitCompactContent(horizontal);
	(horizontal ? m_minWidthMode : m_minHeightMode) = SizeCompact;
	m_graph->setProgram(m_nodes[horizontal ? MinWidth : MinHeight], m_program);
}

void CViewArea::setFixedLimit(ENode index, int& mode, double v)
{
	mode = SizeFixed;
	setScaledValue(index, true, true, v > 0.0 ? v : 0.0);
}

// The same formula as setRatioSize() but without clamp or rounding, because the result is itself a
// bound for the clamp.
void CViewArea::setRatioLimit(bool horizontal, ENode index, int& mode, double r)
{
	m_program.clear();
	emitOwn(horizontal ? PlacementWidth : PlacementHeight);
	emitConstant(limitFraction(r));
	emitOp(CLayoutGraph::OpMul);
	emitMinusOuterBorders(horizontal);
	mode = SizeRatio;
	m_graph->setProgram(m_nodes[index], m_program);
}

// ---- Layout evaluation ----

namespace {

using COp = CLayoutGraph::EOpcode;

} // namespace

// Pairs the nodes that play the same part in the two directions, so one routine can lay out either
// axis. The entries must follow the order of the fields in CAxis.
const CViewArea::CAxis& CViewArea::axis(bool horizontal)
{
	static constexpr CAxis kX{ClipX, ClipWidth, InnerBorderLeft, InnerBorderRight, OuterBorderLeft, OuterBorderRight,
		CompactWidth, PlacementBoxX, PlacementBoxWidth, PlacementWidth, OffsetX, RatioX, ScrollerWidth};
	static constexpr CAxis kY{ClipY, ClipHeight, InnerBorderTop, InnerBorderBottom, OuterBorderTop, OuterBorderBottom,
		CompactHeight, PlacementBoxY, PlacementBoxHeight, PlacementHeight, OffsetY, RatioY, ScrollerHeight};
	return horizontal ? kX : kY;
}

// Copies the words of a finished program into the current one. The free rectangle exists only as
// programs without a node of its own, so it cannot be read through emitNode().
void CViewArea::emitProgram(const CArray<int>& program)
{
	for (int word : program)
		m_program.add(word);
}

// Nodes are named by ids of the shared graph, so a program built in this area works unchanged in a
// node of another one.
void CViewArea::installCopy(const CViewArea* owner, ENode index, const CArray<int>& program)
{
	m_graph->setProgram(owner->m_nodes[index], program);
}

void CViewArea::emitPlusOuterBorders(const CViewArea* child, bool horizontal)
{
	const CAxis& a = axis(horizontal);
	emitChild(child, a.outerStart);
	emitOp(COp::OpAdd);
	emitChild(child, a.outerEnd);
	emitOp(COp::OpAdd);
}

void CViewArea::emitOuterSize(const CViewArea* child, bool horizontal)
{
	emitChild(child, axis(horizontal).size);
	emitPlusOuterBorders(child, horizontal);
}

// Negative alignment means the start, 0 the middle and a positive value the far end. A box of 200
// and an outer size of 120 give an offset of 40 for the middle and 80 for the end. On false
// nothing was emitted, so the caller must leave out its OpAdd.
bool CViewArea::emitAlignmentOffset(const CViewArea* child, bool horizontal, int alignment)
{
	if (alignment < 0)
		return false;
	emitChild(child, axis(horizontal).boxSize);
	emitOuterSize(child, horizontal);
	emitOp(COp::OpSub);
	if (alignment == 0)
		emitOp(COp::OpHalf);
	return true;
}

// Row building and row placement must use the same test, since a row stores only its first and
// last index and other children may lie between them.
bool CViewArea::isMember(const CViewArea* child)
{
	return child->m_placement == PlacementInline && child->m_effectiveVisible;
}

// The order is fixed by what each step reads. Rows come first because compact sizes use their
// extents. Docked children then eat into the content box and the inline rows get what is left of
// it. Overlays come last, after the box programs have been rebuilt for the outer rectangle.
void CViewArea::evaluate()
{
	buildInlineRows();
	if (m_autoCompactWidth)
		buildCompactWidth();
	if (m_autoCompactHeight)
		buildCompactHeight();
	updateFlowChildCount();
	buildBoxPrograms(true);
	resetChildPlacement();
	placeDockedChildren();
	placeInlineChildren();
	buildBoxPrograms(false);
	placeOverlayChildren();
}

void CViewArea::updateFlowChildCount()
{
	int count = 0;
	for (const CViewArea* child : m_childAreas)
		if (child->m_effectiveVisible && isFlow(child->m_placement))
			++count;
	// Balanced children read this node, so a new count changes their shares without new size
	// programs.
	m_graph->setValue(m_nodes[FlowChildCount], count);
}

CViewArea* CViewArea::lastVisibleDockedChild() const
{
	for (int k = m_childAreas.count() - 1; k >= 0; --k)
		if (m_childAreas[k]->m_effectiveVisible && isDocked(m_childAreas[k]->m_placement))
			return m_childAreas[k];
	return nullptr;
}

void CViewArea::emitInlineStart(bool horizontal)
{
	// Without rows a 0 is pushed all the same, because buildCompactSize() adds the children to
	// this value.
	if (m_inlineRows.isEmpty())
	{
		emitConstant(0.0);
		return;
	}
	// Along the flow the widest row counts, across it the rows stack.
	const bool alongFlow = horizontal != m_isInlineVertical;
	for (int r = 0; r < m_inlineRows.count(); ++r)
	{
		const CInlineRow& row = m_inlineRows[r];
		emitNode(alongFlow ? row.mainExtentFixed : row.crossExtentFixed);
		if (!alongFlow && r > 0)
			emitOp(COp::OpAdd);
	}
	if (alongFlow)
	{
		emitConstant(m_inlineRows.count());
		emitOp(COp::OpMaxN);
	}
}

// Balanced and ratio sizes come from the space offered, so counting them would make the parent's
// compact size depend on itself; they emit nothing and return false. Modes that grow with the
// offer count with their compact content instead: 80 with inner borders of 5 and outer borders of
// 2 gives 94.
bool CViewArea::emitContribution(const CViewArea* child, bool horizontal)
{
	const CAxis& a = axis(horizontal);
	const int mode = child->sizeMode(horizontal);
	if (mode == SizeBalanced || mode == SizeRatio)
		return false;
	if (mode == SizeCompactRatio || mode == SizeFullSimple)
	{
		emitChild(child, a.compact);
		emitChild(child, a.innerStart);
		emitOp(COp::OpAdd);
		emitChild(child, a.innerEnd);
		emitOp(COp::OpAdd);
	}
	else
		emitChild(child, a.size);
	emitPlusOuterBorders(child, horizontal);
	return true;
}

// Docked children side by side along the axis add up, those stacked across it are candidates
// for the maximum; full children and the fill child count in both directions.
void CViewArea::buildCompactSize(bool horizontal)
{
	// The result is the larger of one sum and the separate candidates. For the width, left and
	// right children of 50 and 30 add up to 80, and a top child of 120 placed before them raises
	// the result to 120.
	const int compactNode = m_nodes[axis(horizontal).compact];
	if (m_childAreas.isEmpty())
	{
		m_graph->setValue(compactNode, 0.0);
		return;
	}
	const int sideA = horizontal ? PlacementLeft : PlacementTop;
	const int sideB = horizontal ? PlacementRight : PlacementBottom;
	const int acrossA = horizontal ? PlacementTop : PlacementLeft;
	const int acrossB = horizontal ? PlacementBottom : PlacementRight;
	// The fill child enters the sum of both directions. A top child 100 wide that follows a left
	// child of 50 sits beside it, so the width needed is 150 and not 100.
	const CViewArea* fill = m_inlineRows.isEmpty() ? lastVisibleDockedChild() : nullptr;
	m_program.clear();
	emitInlineStart(horizontal);
	for (const CViewArea* child : m_childAreas)
	{
		const int p = child->m_placement;
		const bool inSum = p == PlacementFull || p == sideA || p == sideB || child == fill;
		if (child->m_effectiveVisible && inSum && emitContribution(child, horizontal))
			emitOp(COp::OpAdd);
	}
	int candidates = 0;
	for (const CViewArea* child : m_childAreas)
	{
		const int p = child->m_placement;
		if (child->m_effectiveVisible && (p == acrossA || p == acrossB) && emitContribution(child, horizontal))
			++candidates;
	}
	// The 1 stands for the sum, which already lies on the stack under the candidates.
	emitConstant(1 + candidates);
	emitOp(COp::OpMaxN);
	m_graph->setProgram(compactNode, m_program);
}

// One edge of the content or outer rectangle; scrollable areas give the scrolled content,
// unrounded.
void CViewArea::emitBoxEdge(bool horizontal, bool content, bool size)
{
	const CAxis& a = axis(horizontal);
	if (!m_isScrollable)
	{
		emitOwn(size ? a.size : a.position);
		if (content)
		{
			emitOwn(a.innerStart);
			emitOp(size ? COp::OpSub : COp::OpAdd);
			if (size)
			{
				emitOwn(a.innerEnd);
				emitOp(COp::OpSub);
			}
		}
		emitOp(COp::OpRound);
		return;
	}
	// Has to match the total rectangle of computeRectangles(), or children would drift from the
	// reported content. With X = 10, W = 212, SW = 12, RX = 0.5 and OX = 0.25 the content is 200 /
	// 0.5 = 400 wide and starts at 10 - 100 = -90.
	if (!size)
	{
		// X - OX x (W - SW) / RX
		emitOwn(a.position);
		emitOwn(a.offset);
		emitOwn(a.size);
		emitOwn(a.scroller);
		emitOp(COp::OpSub);
		emitOp(COp::OpMul);
		emitOwn(a.ratio);
		emitOp(COp::OpDiv);
		emitOp(COp::OpSub);
		if (content)
		{
			emitOwn(a.innerStart);
			emitOp(COp::OpAdd);
		}
		return;
	}
	// (W - SW) / RX
	emitOwn(a.size);
	emitOwn(a.scroller);
	emitOp(COp::OpSub);
	emitOwn(a.ratio);
	emitOp(COp::OpDiv);
	if (content)
	{
		emitOwn(a.innerStart);
		emitOp(COp::OpSub);
		emitOwn(a.innerEnd);
		emitOp(COp::OpSub);
	}
}

// Fills the four programs that describe the free rectangle: the inside of the inner borders for
// docked and inline children, the whole rectangle for overlays.
void CViewArea::buildBoxPrograms(bool content)
{
	for (bool horizontal : {true, false})
	{
		for (bool size : {false, true})
		{
			m_program.clear();
			emitBoxEdge(horizontal, content, size);
			(size ? boxSize(horizontal) : boxPosition(horizontal)) = m_program;
		}
	}
}

void CViewArea::resetChildPlacement()
{
	// ClipWidth and ClipHeight are not listed, as they hold the size programs installed by the
	// size setters.
	static constexpr ENode kPlacedNodes[] = {ClipX, ClipY, PlacementBoxX, PlacementBoxY, PlacementBoxWidth,
		PlacementBoxHeight, PlacementWidth, PlacementHeight};
	for (CViewArea* child : m_childAreas)
	{
		for (ENode index : kPlacedNodes)
			m_graph->clearProgram(child->m_nodes[index]);
		// Queued for hidden children as well, so that they report empty rectangles.
		m_graph->queueAreaUpdate(child);
	}
}

void CViewArea::placeDockedChildren()
{
	CArray<int> basisWidth;
	CArray<int> basisHeight;
	int runAxis = 0; // 0 none, 1 horizontal, 2 vertical
	int runWidthMode = SizeNone;
	int runHeightMode = SizeNone;
	for (CViewArea* child : m_childAreas)
	{
		const int p = child->m_placement;
		if (!child->m_effectiveVisible || !isDocked(p))
			continue;
		// The child's box is the free rectangle as its earlier siblings left it.
		installCopy(child, PlacementBoxX, m_boxXProgram);
		installCopy(child, PlacementBoxY, m_boxYProgram);
		installCopy(child, PlacementBoxWidth, m_boxWidthProgram);
		installCopy(child, PlacementBoxHeight, m_boxHeightProgram);
		// A run of children docked along one axis with equal size modes shares the free size at
		// its start; a full child takes the free size without ending the run.
		if (p == PlacementFull)
		{
			basisWidth = m_boxWidthProgram;
			basisHeight = m_boxHeightProgram;
		}
		else
		{
			const int dockAxis = p == PlacementLeft || p == PlacementRight ? 1 : 2;
			const bool continues =
				runAxis == dockAxis && child->m_widthMode == runWidthMode && child->m_heightMode == runHeightMode;
			// Take three left children of balanced width in a box of 300. All three keep the basis
			// of 300 and get 100 each; with the shrinking free width as basis the second would get
			// a third of 200.
			if (!continues)
			{
				basisWidth = m_boxWidthProgram;
				basisHeight = m_boxHeightProgram;
				runAxis = dockAxis;
				runWidthMode = child->m_widthMode;
				runHeightMode = child->m_heightMode;
			}
		}
		installCopy(child, PlacementWidth, basisWidth);
		installCopy(child, PlacementHeight, basisHeight);
		placeDockedChild(child);
		installFreeRectangleAfter(child);
	}
}

// Along the dock axis the child goes to its near or far edge; across it, and on both axes for a
// full child, its own alignment decides.
void CViewArea::placeDockedChild(CViewArea* child)
{
	const int p = child->m_placement;
	for (bool horizontal : {true, false})
	{
		const CAxis& a = axis(horizontal);
		m_program.clear();
		emitChild(child, a.boxPosition);
		emitChild(child, a.outerStart);
		emitOp(COp::OpAdd);
		if (p == (horizontal ? PlacementRight : PlacementBottom))
		{
			// At the far edge: (B + o) + (BW - round(ow)).
			emitChild(child, a.boxSize);
			emitOuterSize(child, horizontal);
			emitOp(COp::OpRound);
			emitOp(COp::OpSub);
			emitOp(COp::OpAdd);
		}
		else if (p != (horizontal ? PlacementLeft : PlacementTop) &&
			emitAlignmentOffset(child, horizontal, child->alignment(horizontal)))
			emitOp(COp::OpAdd);
		emitOp(COp::OpRound);
		install(child, a.position);
	}
}

// The free rectangle now reads the child's box and size nodes, so a later size change of the
// child moves every following sibling without a new pass.
void CViewArea::installFreeRectangleAfter(const CViewArea* child)
{
	const int p = child->m_placement;
	// A full child uses up no space: the next sibling gets the same rectangle.
	if (p == PlacementFull)
		return;
	const bool horizontal = p == PlacementLeft || p == PlacementRight;
	const bool consumesStart = p == PlacementLeft || p == PlacementTop;
	for (bool onAxis : {true, false})
	{
		const bool h = onAxis ? horizontal : !horizontal;
		const CAxis& a = axis(h);
		m_program.clear();
		emitChild(child, a.boxPosition);
		// A left child with an outer size of 100 in a box at 0 of width 300 leaves 200 starting at
		// 100. A right child leaves the start where it is and only takes 100 off the size.
		if (onAxis && consumesStart)
		{
			emitOuterSize(child, h);
			emitOp(COp::OpAdd);
		}
		// The child's box nodes already hold the previous programs, so the new one reads those
		// nodes and does not grow with the number of siblings.
		boxPosition(h) = m_program;
		m_program.clear();
		emitChild(child, a.boxSize);
		if (onAxis)
		{
			emitOuterSize(child, h);
			emitOp(COp::OpSub);
		}
		boxSize(h) = m_program;
	}
}

void CViewArea::placeOverlayChildren()
{
	// Relies on the enumeration placing the overlay, match and scroller kinds from
	// PlacementOverlay upwards.
	for (CViewArea* child : m_childAreas)
		if (child->m_effectiveVisible && child->m_placement >= PlacementOverlay)
			placeOverlayChild(child);
}

void CViewArea::placeOverlayChild(CViewArea* child)
{
	const int p = child->m_placement;
	// The placement box.
	if (p == PlacementOverlay)
	{
		installCopy(child, PlacementBoxX, m_boxXProgram);
		installCopy(child, PlacementBoxY, m_boxYProgram);
		installCopy(child, PlacementBoxWidth, m_boxWidthProgram);
		installCopy(child, PlacementBoxHeight, m_boxHeightProgram);
	}
	else
	{
		// Window overlays and match children sit on the root's box, scrollers on this area's.
		const CViewArea* owner = p == PlacementWindowOverlay || p == PlacementMatch ? m_rootArea : this;
		for (ENode index : {ClipX, ClipY, ClipWidth, ClipHeight})
		{
			m_program.clear();
			emitChild(owner, index);
			const bool shortOfScroller = (p == PlacementScrollerH && index == ClipWidth) ||
				(p == PlacementScrollerV && index == ClipHeight);
			// Each bar stops before the strip of the other one: in an area 300 wide with a strip
			// of 12 the horizontal bar gets a box of 288.
			if (shortOfScroller)
			{
				emitOwn(index == ClipWidth ? ScrollerWidth : ScrollerHeight);
				emitOp(COp::OpSub);
			}
			// The sum works because the four clip nodes are the first of the enumeration and the
			// box nodes follow the same order of x, y, width, height.
			install(child, static_cast<ENode>(PlacementBoxX + index));
		}
	}
	for (bool horizontal : {true, false})
	{
		m_program.clear();
		emitChild(child, axis(horizontal).boxSize);
		// Ratio and full sizes of the child now measure against this box.
		install(child, axis(horizontal).basis);
	}
	if (p == PlacementMatch)
	{
		// Without a target only the box and the size basis are set: the child keeps its position.
		if (child->m_matchArea == nullptr)
			return;
		// The target's size nodes are read too and replace the child's own size programs, so the
		// child follows each change of the target without a layout.
		for (ENode index : {ClipX, ClipY, ClipWidth, ClipHeight})
		{
			m_program.clear();
			emitChild(child->m_matchArea, index);
			install(child, index);
		}
		return;
	}
	for (bool horizontal : {true, false})
	{
		const CAxis& a = axis(horizontal);
		m_program.clear();
		emitChild(child, a.boxPosition);
		if (p == PlacementOverlay || p == PlacementWindowOverlay)
		{
			emitChild(child, a.outerStart);
			emitOp(COp::OpAdd);
		}
		else
		{
			// Scrollers: at the far edge of the box along the axes they do not run along.
			const bool atFarEdge = horizontal ? p != PlacementScrollerH : p != PlacementScrollerV;
			// This puts the horizontal bar at the bottom, the vertical one at the right, and
			// PlacementScrollerP at both far edges, in the corner the two bars leave free.
			if (atFarEdge)
			{
				emitChild(child, a.boxSize);
				emitOp(COp::OpAdd);
				emitChild(child, a.size);
				emitOp(COp::OpSub);
			}
		}
		install(child, a.position);
	}
}

// ---- Inline rows ----

void CViewArea::buildInlineRows()
{
	releaseInlineRows();
	bool pendingRow = true;
	int first = -1;
	int last = -1;
	for (int k = 0; k < m_childAreas.count(); ++k)
	{
		const CViewArea* child = m_childAreas[k];
		// The flag counts even on a hidden inline child: the break is kept pending and the next
		// visible member begins the row.
		if (child->m_isNewInlineRow && child->m_placement == PlacementInline)
			pendingRow = true;
		if (!isMember(child))
			continue;
		if (pendingRow)
		{
			if (first >= 0)
				addInlineRow(first, last);
			first = k;
			pendingRow = false;
		}
		last = k;
	}
	// A row is stored when the next one begins, so the last row is still open here.
	if (first >= 0)
		addInlineRow(first, last);
}

void CViewArea::addInlineRow(int first, int last)
{
	const bool horizontal = !m_isInlineVertical;
	CInlineRow* row = m_inlineRows.add();
	row->first = first;
	row->last = last;
	double* unused = nullptr;
	row->mainExtent = m_graph->addNode(this, &unused);
	row->crossExtent = m_graph->addNode(this, &unused);
	row->mainExtentFixed = m_graph->addNode(this, &unused);
	row->crossExtentFixed = m_graph->addNode(this, &unused);
	const int mainExtent = row->mainExtent;
	const int crossExtent = row->crossExtent;
	const int mainExtentFixed = row->mainExtentFixed;
	const int crossExtentFixed = row->crossExtentFixed;
	// Sums along the flow, the largest across it; the fixed forms leave out members whose size
	// follows the space offered (balanced, ratio).
	for (bool fixedOnly : {false, true})
	{
		for (bool alongFlow : {true, false})
		{
			const bool h = alongFlow ? horizontal : !horizontal;
			m_program.clear();
			int members = 0;
			for (int k = first; k <= last; ++k)
			{
				const CViewArea* child = m_childAreas[k];
				// The mode is looked up per axis, so a member with a ratio width and a fixed
				// height is missing from the fixed width but present in the fixed height. For
				// widths of 50 and a ratio member now 80 wide, the row extent is 130 and its fixed
				// form 50.
				const int mode = child->sizeMode(h);
				if (!isMember(child) || (fixedOnly && (mode == SizeBalanced || mode == SizeRatio)))
					continue;
				emitOuterSize(child, h);
				if (alongFlow && members > 0)
					emitOp(COp::OpAdd);
				++members;
			}
			if (!alongFlow && members > 0)
			{
				emitConstant(members);
				emitOp(COp::OpMaxN);
			}
			const int id = alongFlow ? (fixedOnly ? mainExtentFixed : mainExtent)
									 : (fixedOnly ? crossExtentFixed : crossExtent);
			m_graph->setProgram(id, m_program);
		}
	}
}

void CViewArea::placeInlineChildren()
{
	if (m_inlineRows.isEmpty())
		return;
	const bool horizontal = !m_isInlineVertical;
	const CAxis& cross = axis(!horizontal);
	// Block start across the flow, moved by the alignment against all rows together.
	const int blockAlignment = horizontal ? m_inlineAlignV : m_inlineAlignH;
	// For the first row these are the free rectangle across the flow; later rows replace them with
	// programs that read the row before.
	CArray<int> rowStart = boxPosition(!horizontal);
	CArray<int> rowSpace = boxSize(!horizontal);
	if (blockAlignment >= 0)
	{
		// Space less the extents of all rows: 200 with rows of 40 and 60 leaves 100, so the block
		// starts 50 in when centred and 100 in when aligned to the end.
		m_program.clear();
		emitProgram(boxSize(!horizontal));
		for (const CInlineRow& row : m_inlineRows)
		{
			emitNode(row.crossExtent);
			emitOp(COp::OpSub);
		}
		if (blockAlignment == 0)
		{
			emitOp(COp::OpHalf);
			emitOp(COp::OpRound);
		}
		CArray<int> offset = m_program;
		m_program.clear();
		emitProgram(rowStart);
		emitProgram(offset);
		emitOp(COp::OpAdd);
		rowStart = m_program;
	}
	for (const CInlineRow& row : m_inlineRows)
	{
		const CViewArea* firstMember = nullptr;
		for (int k = row.first; k <= row.last; ++k)
		{
			CViewArea* child = m_childAreas[k];
			if (!isMember(child))
				continue;
			installCopy(child, axis(horizontal).boxPosition, boxPosition(horizontal));
			installCopy(child, axis(horizontal).boxSize, boxSize(horizontal));
			installCopy(child, cross.boxPosition, rowStart);
			installCopy(child, cross.boxSize, rowSpace);
			// Each member measures its size against the whole free box, not against what earlier
			// rows or members leave over.
			installCopy(child, PlacementWidth, m_boxWidthProgram);
			installCopy(child, PlacementHeight, m_boxHeightProgram);
			if (firstMember == nullptr)
				firstMember = child;
		}
		placeInlineRow(row, horizontal);
		// The next row starts below this one, in the space left under it.
		m_program.clear();
		// The first member is set here, as buildInlineRows() starts a row only at a member. If the
		// row starts at 50 and is 40 high, the next one starts at 90, with 40 less space.
		emitChild(firstMember, cross.boxPosition);
		emitNode(row.crossExtent);
		emitOp(COp::OpAdd);
		rowStart = m_program;
		m_program.clear();
		emitChild(firstMember, cross.boxSize);
		emitNode(row.crossExtent);
		emitOp(COp::OpSub);
		rowSpace = m_program;
	}
}

// Only the first member is placed against the row; each later one hangs on its predecessor, so a
// size change moves the rest of the row by itself. Two members of outer size 50 and 100 centred in
// 300 start at 75 and 125.
void CViewArea::placeInlineRow(const CInlineRow& row, bool horizontal)
{
	const CAxis& along = axis(horizontal);
	const CAxis& cross = axis(!horizontal);
	const int rowAlignment = horizontal ? m_inlineAlignH : m_inlineAlignV;
	const CViewArea* previous = nullptr;
	for (int k = row.first; k <= row.last; ++k)
	{
		CViewArea* child = m_childAreas[k];
		if (!isMember(child))
			continue;
		m_program.clear();
		if (previous == nullptr)
		{
			// Row start: FX, FX + half(FW - M) or FX + (FW - M).
			emitProgram(boxPosition(horizontal));
			if (rowAlignment >= 0)
			{
				emitProgram(boxSize(horizontal));
				emitNode(row.mainExtent);
				emitOp(COp::OpSub);
				if (rowAlignment == 0)
					emitOp(COp::OpHalf);
				emitOp(COp::OpAdd);
			}
		}
		else
		{
			// The previous position already contains that member's start border, so only its size
			// and end border are added.
			emitChild(previous, along.position);
			emitChild(previous, along.size);
			emitOp(COp::OpAdd);
			emitChild(previous, along.outerEnd);
			emitOp(COp::OpAdd);
		}
		emitChild(child, along.outerStart);
		emitOp(COp::OpAdd);
		emitOp(COp::OpRound);
		install(child, along.position);
		// Across the row by the member's own alignment.
		m_program.clear();
		emitChild(child, cross.boxPosition);
		emitChild(child, cross.outerStart);
		emitOp(COp::OpAdd);
		const int memberAlignment = horizontal ? child->m_alignV : child->m_alignH;
		// Aligned within the height of its row, not within the whole box: in a row 40 high a
		// member of outer size 30 moves by 5 or by 10.
		if (memberAlignment >= 0)
		{
			emitNode(row.crossExtent);
			emitOuterSize(child, !horizontal);
			emitOp(COp::OpSub);
			if (memberAlignment == 0)
				emitOp(COp::OpHalf);
			emitOp(COp::OpAdd);
		}
		emitOp(COp::OpRound);
		install(child, cross.position);
		previous = child;
	}
}

// ---- The update driver ----

CErrorChain* CViewArea::update()
{
	// The queues belong to the shared graph, so a call on one area serves the whole tree.
	return ZEM_PASS_UP(processQueues());
}

// A layout settles in a few passes: a measured content moves an area, whose new rectangles
// change what is measured. Views whose measure and placement feed each other without end (a
// scroll bar that narrows its text so much that the bar goes away, which widens the text so
// that the bar comes back) would hold the UI thread here for good. Past this many passes the
// work left stays queued for the next update, so the window keeps drawing and taking input.
namespace {

constexpr int kMaxLayoutUpdatePasses = 64;
// Main thread: the log hears of an unsettled layout once per process, not every frame.
bool unsettledLayoutReported = false;

} // namespace

CErrorChain* CViewArea::processQueues()
{
	for (int pass = 0; pass < kMaxLayoutUpdatePasses; ++pass)
	{
		// Layout runs first because the area updates read the positions it computes. Measuring
		// comes last and waits until no area update is queued, so handlers do not measure against
		// rectangles that are about to change.
		if (CErrorChain* error = workLayoutQueue())
			return ZEM_PASS_UP(error);
		bool again = false;
		if (CErrorChain* error = workAreaUpdateQueue(again))
			return ZEM_PASS_UP(error);
		if (again)
			continue;
		bool ran = false;
		if (CErrorChain* error = workCompactSizeQueue(ran))
			return ZEM_PASS_UP(error);
		// Measured sizes may move areas again, so only a pass in which nothing was measured ends
		// the loop.
		if (!ran)
			return nullptr;
	}
	if (!unsettledLayoutReported)
	{
		unsettledLayoutReported = true;
		writeLog("Layout does not settle: the work left waits for the next update");
	}
	return nullptr;
}

// The member pointer selects which of the three markers is set, so one routine serves all queues.
void CViewArea::markBatch(CLayoutGraph::CQueue* batch, CLayoutGraph::CQueue* CViewArea::*marker)
{
	for (CViewArea* area : *batch)
		area->*marker = batch;
}

void CViewArea::requeueUnserved(CLayoutGraph::CQueue* batch, CLayoutGraph::CQueue* CViewArea::*marker,
	void (CLayoutGraph::*queue)(CViewArea*))
{
	for (CViewArea* unserved : *batch)
	{
		// The marker is cleared before queueing, since the area no longer belongs to the batch
		// released below.
		unserved->*marker = nullptr;
		(m_graph->*queue)(unserved);
	}
	CLayoutGraph::releaseQueue(batch);
}

// Last queued, first served.
CErrorChain* CViewArea::workLayoutQueue()
{
	// Taking the queue leaves the graph free to collect requests made while this batch is served.
	CLayoutGraph::CQueue* batch = m_graph->takeLayoutQueue();
	if (batch == nullptr)
		return nullptr;
	markBatch(batch, &CViewArea::m_layoutBatch);
	while (!batch->isEmpty())
	{
		CViewArea* area = batch->last();
		batch->removeAt(batch->count() - 1);
		// Cleared before evaluate(), so that a request for this same area from within it is queued
		// and not dropped by queueLayout().
		area->m_layoutBatch = nullptr;
		area->evaluate();
	}
	CLayoutGraph::releaseQueue(batch);
	return nullptr;
}

// In queue order; an area's pending ancestors are served first while it clips. When a handler
// fails, the areas not yet served leave the batch and wait in the queue for the next update,
// so one failing view does not freeze the others' rectangles.
CErrorChain* CViewArea::workAreaUpdateQueue(bool& again)
{
	CLayoutGraph::CQueue* batch = m_graph->takeAreaUpdateQueue();
	if (batch == nullptr)
		return nullptr;
	// A handler that lays out the window itself (opening an edit box) runs this again while an
	// outer batch is being served. An area still waiting in that batch is served there; taking
	// it here as well would move its mark to this batch, and the outer one could never let it
	// go: it would update the same area for good.
	for (int i = batch->count() - 1; i >= 0; --i)
		if ((*batch)[i]->m_areaUpdateBatch != nullptr)
			batch->removeAt(i);
	markBatch(batch, &CViewArea::m_areaUpdateBatch);
	while (!batch->isEmpty())
	{
		// The entry is not removed here: updateArea() does that, and may also remove waiting
		// ancestors from the middle of the batch. The front is therefore read afresh each time.
		CViewArea* area = (*batch)[0];
		CErrorChain* error = updateArea(area);
		if (area->m_areaUpdateBatch == batch)
			area->leaveAreaUpdateBatch();
		if (error != nullptr)
		{
			requeueUnserved(batch, &CViewArea::m_areaUpdateBatch, &CLayoutGraph::queueAreaUpdate);
			return ZEM_PASS_UP(error);
		}
	}
	CLayoutGraph::releaseQueue(batch);
	// Tells processQueues() that handlers have asked for further updates, which go ahead of any
	// measuring.
	again = m_graph->areaUpdateQueue() != nullptr && !m_graph->areaUpdateQueue()->isEmpty();
	return nullptr;
}

// Last queued, first served; a failure leaves the unserved areas queued, as for area updates.
CErrorChain* CViewArea::workCompactSizeQueue(bool& ran)
{
	CLayoutGraph::CQueue* batch = m_graph->takeCompactSizeQueue();
	if (batch == nullptr)
		return nullptr;
	ran = true;
	markBatch(batch, &CViewArea::m_compactSizeBatch);
	while (!batch->isEmpty())
	{
		CViewArea* area = batch->last();
		batch->removeAt(batch->count() - 1);
		// The mark stays while the handler runs: a request from inside it is this pass's.
		CErrorChain* error = area->m_handler != nullptr ? area->m_handler->updateCompactSize() : nullptr;
		area->m_compactSizeBatch = nullptr;
		if (error != nullptr)
		{
			requeueUnserved(batch, &CViewArea::m_compactSizeBatch, &CLayoutGraph::queueCompactSize);
			return ZEM_PASS_UP(error);
		}
	}
	CLayoutGraph::releaseQueue(batch);
	return nullptr;
}

// ---- Area updates ----

namespace {

bool rectChanged(const CAreaRect& a, const CAreaRect& b)
{
	return CLayoutGraph::isChange(a.x, b.x) || CLayoutGraph::isChange(a.y, b.y) ||
		CLayoutGraph::isChange(a.width, b.width) || CLayoutGraph::isChange(a.height, b.height);
}

// Rectangles that only touch give an empty result: a width or height of 0 fails the tests. From
// 0..100 and 80..200 the part 80..100 remains. An empty r is left as it is.
void intersect(CAreaRect& r, const CAreaRect& b)
{
	if (r.isEmpty())
		return;
	const double nx = r.x > b.x ? r.x : b.x;
	const double right = b.x + b.width < r.x + r.width ? b.x + b.width : r.x + r.width;
	const double nw = right - nx;
	if (nw > 0.0)
	{
		const double ny = r.y > b.y ? r.y : b.y;
		const double bottom = b.y + b.height < r.y + r.height ? b.y + b.height : r.y + r.height;
		const double nh = bottom - ny;
		if (nh > 0.0)
		{
			r = {nx, ny, nw, nh};
			return;
		}
	}
	r.width = 0.0;
	r.height = 0.0;
}

} // namespace

// The clip is the viewport without the scroller strips; the total is the whole content, shifted by
// the offset. Both are the same when the area does not scroll.
void CViewArea::computeRectangles(CAreaRect& clip, CAreaRect& total) const
{
	const double x = value(ClipX);
	const double y = value(ClipY);
	const double w = value(ClipWidth);
	const double h = value(ClipHeight);
	if (!m_isScrollable)
	{
		clip = total = {x, y, w, h};
		return;
	}
	const double viewportWidth = w - value(ScrollerWidth);
	const double viewportHeight = h - value(ScrollerHeight);
	const double contentWidth = viewportWidth / value(RatioX);
	const double contentHeight = viewportHeight / value(RatioY);
	clip = {x, y, viewportWidth, viewportHeight};
	total = {x - value(OffsetX) * contentWidth, y - value(OffsetY) * contentHeight, contentWidth, contentHeight};
}

void CViewArea::applySpread(CAreaRect& clip, CAreaRect& total) const
{
	const double s = pixelScale();
	const double left = roundHalfAway(m_spreadLeft * s);
	const double top = roundHalfAway(m_spreadTop * s);
	const double right = roundHalfAway(m_spreadRight * s);
	const double bottom = roundHalfAway(m_spreadBottom * s);
	// An empty rectangle stays empty, as the spread would otherwise make a collapsed area visible.
	// Each side is rounded on its own, so whole-pixel edges stay whole.
	if (!clip.isEmpty())
		clip = {clip.x - left, clip.y - top, (clip.width + left) + right, (top + clip.height) + bottom};
	if (!total.isEmpty())
		total = {total.x - left, total.y - top, (left + total.width) + right, (top + total.height) + bottom};
}

CErrorChain* CViewArea::updateArea(CViewArea* area)
{
	// Leaves the batch before any handler runs, so runPendingUpdate() does not start this area
	// again from within its own update.
	area->leaveAreaUpdateBatch();
	if (!area->m_effectiveVisible)
	{
		// Clearing the total lets an area that reappears in its old place count as changed, so its
		// handler is told.
		area->m_totalRect = {};
		const CAreaRect zero;
		return area->m_handler != nullptr ? ZEM_PASS_UP(area->m_handler->handleViewAreaUpdate(zero, zero)) : nullptr;
	}
	CAreaRect clip;
	CAreaRect total;
	// A pending ancestor served during clipping runs its handler, which may change the nodes read
	// above, so the rectangles are computed once more. Two rounds are the limit.
	for (int pass = 0; pass < 2; ++pass)
	{
		area->computeRectangles(clip, total);
		area->applySpread(clip, total);
		bool ranPending = false;
		CErrorChain* error = nullptr;
		if (area->m_unclipLevel == -1)
			error = clipToScrollingAncestors(area, clip, ranPending);
		else if (area->m_unclipLevel == -2)
			intersect(clip, m_rootArea->m_clipRect);
		else
			error = clipToAncestors(area, clip, area->m_unclipLevel, ranPending);
		if (error != nullptr)
			return ZEM_PASS_UP(error);
		if (!ranPending)
			break;
	}
	if (!rectChanged(clip, area->m_clipRect) && !rectChanged(total, area->m_totalRect) && !area->m_forceAreaUpdate)
		return nullptr;
	// Stored, and the force flag cleared, before the handler runs: it finds the new rectangles in
	// place, and a forced update it asks for itself is not wiped out.
	area->m_clipRect = clip;
	area->m_totalRect = total;
	area->m_forceAreaUpdate = false;
	if (area->m_handler != nullptr)
		if (CErrorChain* error = area->m_handler->handleViewAreaUpdate(area->m_totalRect, area->m_clipRect))
			return ZEM_PASS_UP(error);
	m_graph->queueRepaint(area);
	return nullptr;
}

// Clipping reads the parent's stored rectangles, which are out of date while the parent still
// waits. Its own update climbs further in the same way, so the topmost waiting ancestor is
// finished first.
CErrorChain* CViewArea::runPendingUpdate(CViewArea* parent, bool& ranPending)
{
	if (parent->m_areaUpdateBatch == nullptr || parent->m_areaUpdateBatch->isEmpty())
		return nullptr;
	ranPending = true;
	return ZEM_PASS_UP(updateArea(parent));
}

// This area is the parent: its content box (the whole total for overlays) and its clip, the
// clip widened by the scroller strips for scrollers and what lies inside them.
void CViewArea::clipByParent(const CViewArea* parent, CAreaRect& r) const
{
	CAreaRect parentClip = parent->m_clipRect;
	if (m_insideScroller && parent->m_isScrollable)
	{
		// The stored clip of a scrollable parent ends before the strips where the bars lie. A
		// viewport of 288 plus a strip of 12 restores the full 300.
		parentClip.width += parent->value(ScrollerWidth);
		parentClip.height += parent->value(ScrollerHeight);
	}
	else
	{
		// For a scrollable parent this is the scrolled content, which may reach far past the
		// viewport, so the parent's clip is still applied at the end.
		CAreaRect content = parent->m_totalRect;
		if (m_placement != PlacementOverlay)
		{
			content.x += parent->value(InnerBorderLeft);
			content.y += parent->value(InnerBorderTop);
			content.width -= parent->value(InnerBorderRight) + parent->value(InnerBorderLeft);
			content.height -= parent->value(InnerBorderBottom) + parent->value(InnerBorderTop);
		}
		intersect(r, content);
	}
	intersect(r, parentClip);
}

// The step shared by both walks up the tree. A null parent on return ends the walk: either the
// root was reached, or a window overlay was cut to the root's clip and its other ancestors do not
// count.
CErrorChain* CViewArea::clippingParent(CViewArea* area, CAreaRect& r, bool& ranPending, CViewArea*& parent)
{
	parent = nullptr;
	if (area->m_placement == PlacementWindowOverlay)
	{
		intersect(r, m_rootArea->m_clipRect);
		return nullptr;
	}
	parent = area->m_parentArea;
	if (parent == nullptr)
		return nullptr;
	return ZEM_PASS_UP(runPendingUpdate(parent, ranPending));
}

// levels falls by one per ancestor and clipping starts once it is used up: with 1 the parent is
// passed over and the grandparent is the first to clip. Pending updates of the ancestors passed
// over are run all the same.
CErrorChain* CViewArea::clipToAncestors(CViewArea* area, CAreaRect& r, int levels, bool& ranPending)
{
	CViewArea* parent = nullptr;
	if (CErrorChain* error = clippingParent(area, r, ranPending, parent))
		return ZEM_PASS_UP(error);
	if (parent == nullptr)
		return nullptr;
	if (!parent->m_effectiveVisible)
	{
		if (levels <= 0)
			r = {};
		return nullptr;
	}
	if (levels <= 0)
		area->clipByParent(parent, r);
	return ZEM_PASS_UP(clipToAncestors(parent, r, levels - 1, ranPending));
}

CErrorChain* CViewArea::clipToScrollingAncestors(CViewArea* area, CAreaRect& r, bool& ranPending)
{
	CViewArea* parent = nullptr;
	if (CErrorChain* error = clippingParent(area, r, ranPending, parent))
		return ZEM_PASS_UP(error);
	if (parent == nullptr)
		return nullptr;
	if (!parent->m_effectiveVisible)
		return nullptr;
	// Ancestors that do not scroll are passed over without clipping, but the walk goes on above
	// them.
	if (parent->m_isScrollable)
		area->clipByParent(parent, r);
	return ZEM_PASS_UP(clipToScrollingAncestors(parent, r, ranPending));
}

} // namespace zem
