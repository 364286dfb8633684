#include "UI/CViewArea.h"

#include "Core/CLogWriter.h"
#include "Core/CZemMemAllocator.h"
#include "UI/CViewScale.h"

#include <cmath>
#include <cstdio>

namespace zem {

namespace {

constexpr double kEpsilon = 2.2204461e-16;
constexpr double kDefaultMaxSize = 999999.0;

bool differsFromOne(double r)
{
	return std::fabs(r - 1.0) > std::fabs(r) * kEpsilon + kEpsilon;
}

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

CViewArea::CViewArea(CViewAreaUpdateHandler* handler, CViewArea* parent, bool isScrollable)
	: m_handler(handler), m_parentArea(parent), m_isScrollable(isScrollable)
{
	if (parent != nullptr)
	{
		m_rootArea = parent->m_rootArea;
		m_viewScale = parent->m_viewScale;
		m_graph = parent->m_graph;
		m_pixelScaleNode = parent->m_pixelScaleNode;
		m_backingScaleNode = parent->m_backingScaleNode;
		m_pixelScaleValue = parent->m_pixelScaleValue;
		m_backingScaleValue = parent->m_backingScaleValue;
		parent->m_childAreas.add(this);
		queueParentLayout();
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
		m_graph->setValue(m_pixelScaleNode, 1.0);
		m_graph->setValue(m_backingScaleNode, 1.0);
	}
	createNodes();
	setMaxWidth(kDefaultMaxSize);
	setMaxHeight(kDefaultMaxSize);
	if (m_isScrollable)
	{
		setRatioX(1.0);
		setRatioY(1.0);
	}
}

CViewArea::~CViewArea()
{
	removeFromBatches();
	m_graph->removeArea(this);
	if (m_parentArea != nullptr)
	{
		removeFrom(m_parentArea->m_childAreas, this);
		queueParentLayout();
	}
	releaseInlineRows();
	releaseNodes();
	if (m_parentArea == nullptr)
	{
		zemDelete(m_graph);
		zemDelete(m_viewScale);
	}
}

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

void CViewArea::leaveAreaUpdateBatch()
{
	if (m_areaUpdateBatch != nullptr)
		removeFrom(*m_areaUpdateBatch, this);
	m_areaUpdateBatch = nullptr;
}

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
	if (alignment == stored)
		return;
	stored = alignment;
	queueParentLayout();
}

void CViewArea::setOwnFlowSetting(int& stored, int value)
{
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
	m_isNewInlineRow = isNewRow;
	queueParentLayout();
}

void CViewArea::setCompactSizeValue(ENode index, bool& automatic, double x)
{
	automatic = false;
	setScaledValue(index, true, true, x > 0.0 ? x : 0.0);
}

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

double CViewArea::limitMinRatio(double x)
{
	return x > 0.0001 ? (x < 1.0 ? x : 1.0) : 0.0001;
}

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
	if (m_parentArea == nullptr)
		return;
	m_placement = kind;
	if (kind >= PlacementScrollerH && kind <= PlacementScrollerP)
	{
		m_insideScroller = true;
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
	if (m_parentArea == nullptr)
		return;
	m_shown = shown;
	updateEffectiveVisible();
}

void CViewArea::updateEffectiveVisible()
{
	const bool visible = m_parentArea->m_effectiveVisible && m_shown;
	if (visible == m_effectiveVisible)
		return;
	m_effectiveVisible = visible;
	for (CViewArea* child : m_childAreas)
		child->updateEffectiveVisible();
	queueParentLayout();
}

void CViewArea::setUnclipLevel(int level)
{
	m_unclipLevel = level;
	m_forceAreaUpdate = true;
	m_graph->queueAreaUpdate(this);
}

void CViewArea::setScales(double pixelScale, double backingScale)
{
	m_viewScale->pixelScale = pixelScale;
	m_viewScale->inversePixelScale = 1.0 / pixelScale;
	m_viewScale->backingScale = backingScale;
	m_viewScale->inverseBackingScale = 1.0 / backingScale;
	m_graph->setValue(m_pixelScaleNode, pixelScale);
	m_graph->setValue(m_backingScaleNode, backingScale);
}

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
	if (!(std::fabs(x) > kEpsilon * std::fabs(x)))
	{
		m_graph->setValue(m_nodes[index], 0.0);
		return;
	}
	if (divide)
		x /= pixelScale();
	m_program.clear();
	emitConstant(x);
	emitNode(m_pixelScaleNode);
	emitOp(CLayoutGraph::OpMul);
	if (round)
		emitOp(CLayoutGraph::OpRound);
	m_graph->setProgram(m_nodes[index], m_program);
}

void CViewArea::emitConstant(double x)
{
	m_program.add(CLayoutGraph::OpConst);
	m_program.add(m_graph->addConstant(x));
}

void CViewArea::emitBalancedShare(bool horizontal)
{
	const ENode basis = horizontal ? PlacementWidth : PlacementHeight;
	emitOwn(basis);
	emitNode(m_parentArea->m_nodes[FlowChildCount]);
	emitOwn(basis);
	emitOp(CLayoutGraph::OpDivOr);
	emitMinusOuterBorders(horizontal);
}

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

void CViewArea::emitClamp(bool horizontal)
{
	emitOwn(horizontal ? MinWidth : MinHeight);
	emitOwn(horizontal ? MaxWidth : MaxHeight);
	emitOp(CLayoutGraph::OpClamp);
}

// The root's size in whole display points, so the window has no half point at its edge.
void CViewArea::emitDisplayPointRound()
{
	emitNode(m_backingScaleNode);
	emitOp(CLayoutGraph::OpDiv);
	emitOp(CLayoutGraph::OpRound);
	emitNode(m_backingScaleNode);
	emitOp(CLayoutGraph::OpMul);
	emitOp(CLayoutGraph::OpRound);
}

void CViewArea::installSize(bool horizontal, int mode)
{
	(horizontal ? m_widthMode : m_heightMode) = mode;
	m_graph->setProgram(m_nodes[horizontal ? ClipWidth : ClipHeight], m_program);
}

void CViewArea::setBalancedSize(bool horizontal)
{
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

void CViewArea::setFixedSize(bool horizontal, double v)
{
	m_program.clear();
	emitConstant((v > 0.0 ? v : 0.0) / pixelScale());
	emitNode(m_pixelScaleNode);
	emitOp(CLayoutGraph::OpMul);
	emitClamp(horizontal);
	if (m_parentArea == nullptr)
	{
		emitDisplayPointRound();
		(horizontal ? m_clipRect.width : m_clipRect.height) = v;
	}
	else
		emitOp(CLayoutGraph::OpRound);
	installSize(horizontal, SizeFixed);
}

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

} // namespace zem
