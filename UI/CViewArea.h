#pragma once

#include "Core/CArray.h"
#include "Core/CCheckedObject.h"
#include "UI/CAreaRect.h"
#include "UI/CInlineRow.h"
#include "UI/CLayoutGraph.h"

namespace zem {

class CErrorChain;
class CViewAreaUpdateHandler;
struct CViewScale;

// The layout record of one view: its numbers as nodes of the root view's layout graph, the
// settings its placement and size attributes produce, and the links to its parent and children.
// The setters store settings, install the programs of the area's own size nodes and queue what
// must be laid out again; later scale or size changes propagate through the graph alone.
// All sizes are device pixels. Main thread only.
class CViewArea : public CCheckedObject
{
public:
	enum ENode : int
	{
		ClipX,
		ClipY,
		ClipWidth,
		ClipHeight,
		InnerBorderBottom,
		InnerBorderLeft,
		InnerBorderRight,
		InnerBorderTop,
		OuterBorderBottom,
		OuterBorderLeft,
		OuterBorderRight,
		OuterBorderTop,
		FlowChildCount,
		CompactWidth,
		CompactHeight,
		MinWidth,
		MinHeight,
		MaxWidth,
		MaxHeight,
		PlacementBoxX,
		PlacementBoxY,
		PlacementBoxWidth,
		PlacementBoxHeight,
		PlacementWidth,
		PlacementHeight,
		// Scrollable areas only.
		OffsetX,
		OffsetY,
		RatioX,
		RatioY,
		ScrollerWidth,
		ScrollerHeight,
	};
	static constexpr int kPlainNodeCount = OffsetX;
	static constexpr int kScrollableNodeCount = ScrollerHeight + 1;

	enum EPlacement : int
	{
		PlacementNone,
		PlacementInline,
		PlacementFull,
		PlacementTop,
		PlacementBottom,
		PlacementLeft,
		PlacementRight,
		PlacementOverlay,
		PlacementWindowOverlay,
		PlacementMatch,
		PlacementScrollerH,
		PlacementScrollerV,
		PlacementScrollerP,
	};

	enum ESizeMode : int
	{
		SizeNone,
		SizeBalanced,
		SizeCompact,
		SizeCompactRatio,
		SizeFullSimple,
		SizeFixed,
		SizeRatio,
	};

	// A root area (null parent) creates the graph and the scale record; a child takes them from
	// its parent, joins its child list and queues the parent for layout.
	CViewArea(CViewAreaUpdateHandler* handler, CViewArea* parent, bool isScrollable);
	// Children go first (views are released children first).
	~CViewArea() override;
	CViewArea(const CViewArea&) = delete;
	CViewArea& operator=(const CViewArea&) = delete;

	void setAlignmentH(int alignment) { setAlignment(m_alignH, alignment); }
	void setAlignmentV(int alignment) { setAlignment(m_alignV, alignment); }
	void setInlineAlignmentH(int alignment) { setOwnFlowSetting(m_inlineAlignH, alignment); }
	void setInlineAlignmentV(int alignment) { setOwnFlowSetting(m_inlineAlignV, alignment); }
	void setInlineVertical(bool isVertical);
	void setNewInlineRow(bool isNewRow);
	// Device pixels; switch the automatic compact size off.
	void setCompactWidth(double x) { setCompactSizeValue(CompactWidth, m_autoCompactWidth, x); }
	void setCompactHeight(double x) { setCompactSizeValue(CompactHeight, m_autoCompactHeight, x); }
	// Logical units.
	void setInnerBorderBottom(double x) { setScaledValue(InnerBorderBottom, true, false, x); }
	void setInnerBorderLeft(double x) { setScaledValue(InnerBorderLeft, true, false, x); }
	void setInnerBorderRight(double x) { setScaledValue(InnerBorderRight, true, false, x); }
	void setInnerBorderTop(double x) { setScaledValue(InnerBorderTop, true, false, x); }
	// Device pixels; may be negative.
	void setOuterBorderBottom(double x) { setScaledValue(OuterBorderBottom, true, true, x); }
	void setOuterBorderLeft(double x) { setScaledValue(OuterBorderLeft, true, true, x); }
	void setOuterBorderRight(double x) { setScaledValue(OuterBorderRight, true, true, x); }
	void setOuterBorderTop(double x) { setScaledValue(OuterBorderTop, true, true, x); }
	// Device pixels, kept logical so that they follow scale changes.
	void setSpreadBottom(double x) { setSpread(m_spreadBottom, x); }
	void setSpreadLeft(double x) { setSpread(m_spreadLeft, x); }
	void setSpreadRight(double x) { setSpread(m_spreadRight, x); }
	void setSpreadTop(double x) { setSpread(m_spreadTop, x); }
	// Logical units.
	void setOpaqueBorder(bool hasBorder, double left, double top, double right, double bottom);
	void setMinRatioX(double x) { m_minRatioX = limitMinRatio(x); }
	void setMinRatioY(double x) { m_minRatioY = limitMinRatio(x); }
	// Scrollable areas only.
	void setRatioX(double x);
	void setRatioY(double x);
	void setOffsetX(double x);
	void setOffsetY(double x);
	void setScrollerWidth(double x);
	void setScrollerHeight(double x);
	void setPlacement(int kind);
	void setVisible(bool shown);
	void setUnclipLevel(int level);
	// The level a view starts with: its "unclip-level" attribute when not 0, else one more than a
	// positive level of the parent, or the parent's negative level.
	void initUnclipLevel(int attributeLevel);
	// Size programs; device pixels or fractions.
	void setMaxWidth(double v) { setFixedLimit(MaxWidth, m_maxWidthMode, v); }
	void setMaxHeight(double v) { setFixedLimit(MaxHeight, m_maxHeightMode, v); }
	void setMaxWidthRatio(double r) { setRatioLimit(true, MaxWidth, m_maxWidthMode, r); }
	void setMaxHeightRatio(double r) { setRatioLimit(false, MaxHeight, m_maxHeightMode, r); }
	void setMinWidth(double v) { setFixedLimit(MinWidth, m_minWidthMode, v); }
	void setMinHeight(double v) { setFixedLimit(MinHeight, m_minHeightMode, v); }
	void setMinWidthBalanced() { setBalancedMinimum(true); }
	void setMinHeightBalanced() { setBalancedMinimum(false); }
	void setMinWidthCompact() { setCompactMinimum(true); }
	void setMinHeightCompact() { setCompactMinimum(false); }
	void setMinWidthRatio(double r) { setRatioLimit(true, MinWidth, m_minWidthMode, r); }
	void setMinHeightRatio(double r) { setRatioLimit(false, MinHeight, m_minHeightMode, r); }
	void setWidthBalanced() { setBalancedSize(true); }
	void setHeightBalanced() { setBalancedSize(false); }
	void setWidthCompact() { setCompactSize(true); }
	void setHeightCompact() { setCompactSize(false); }
	void setWidthCompactRatio(double r) { setCompactRatioSize(true, r); }
	void setHeightCompactRatio(double r) { setCompactRatioSize(false, r); }
	void setWidthFullSimple() { setFullSimpleSize(true); }
	void setHeightFullSimple() { setFullSimpleSize(false); }
	void setWidth(double v) { setFixedSize(true, v); }
	void setHeight(double v) { setFixedSize(false, v); }
	void setWidthRatio(double r) { setRatioSize(true, r); }
	void setHeightRatio(double r) { setRatioSize(false, r); }

	// Root area: the new pixel scale (view scale x backing scale) and backing scale.
	void setScales(double pixelScale, double backingScale);
	// Moves the rectangle in by the opaque border, at the current pixel scale.
	void getOpaqueRect(double& x, double& y, double& width, double& height) const;
	// Device pixels at the current pixel scale.
	double getSpreadBottom() const { return m_spreadBottom * pixelScale(); }
	double getSpreadLeft() const { return m_spreadLeft * pixelScale(); }
	double getSpreadRight() const { return m_spreadRight * pixelScale(); }
	double getSpreadTop() const { return m_spreadTop * pixelScale(); }
	void releaseInlineRows();

	// Queues a view-area update that runs even when the rectangles stay the same: work a view
	// does not do inside an input event (opening an edit box) waits for it.
	void requestAreaUpdate();
	// Queues the area for the compact-size pass, unless its compact size is being computed in
	// the current pass already.
	void requestCompactSize();
	// Main thread: works off everything pending in this area's graph (any area of the tree
	// serves): layout passes, then area updates, then compact-size requests, until nothing is
	// left. A handler's error stops it.
	[[nodiscard]] CErrorChain* update();
	[[nodiscard]] CErrorChain* processQueues();
	// Rebuilds the programs of the children's positions and this area's compact size.
	void evaluate();
	void buildCompactWidth() { buildCompactSize(true); }
	void buildCompactHeight() { buildCompactSize(false); }
	void updateFlowChildCount();
	// The content rectangle (true) or the outer rectangle into the four box programs.
	void buildBoxPrograms(bool content);
	void resetChildPlacement();
	void placeDockedChildren();
	void placeOverlayChildren();
	void buildInlineRows();
	void placeInlineChildren();
	// Computes the area's total and clip rectangles and tells its handler when they changed.
	[[nodiscard]] CErrorChain* updateArea(CViewArea* area);
	// Narrows r by the ancestors of area, skipping `levels` of them; ranPending is set when a
	// waiting ancestor was updated first.
	[[nodiscard]] CErrorChain* clipToAncestors(CViewArea* area, CAreaRect& r, int levels, bool& ranPending);
	[[nodiscard]] CErrorChain* clipToScrollingAncestors(CViewArea* area, CAreaRect& r, bool& ranPending);
	void leaveAreaUpdateBatch();
	// Five log lines, each starting with the prefix.
	void dump(const char* prefix) const;

	// Node ids and current values.
	int nodeId(ENode index) const { return m_nodes[index]; }
	double value(ENode index) const { return *m_nodeValues[index]; }
	int nodeCount() const { return m_isScrollable ? kScrollableNodeCount : kPlainNodeCount; }
	int pixelScaleNode() const { return m_pixelScaleNode; }
	int backingScaleNode() const { return m_backingScaleNode; }
	double pixelScale() const { return *m_pixelScaleValue; }
	double backingScale() const { return *m_backingScaleValue; }

	CLayoutGraph* graph() const { return m_graph; }
	CViewArea* parentArea() const { return m_parentArea; }
	CViewArea* rootArea() const { return m_rootArea; }
	CViewScale* viewScale() const { return m_viewScale; }
	CViewAreaUpdateHandler* handler() const { return m_handler; }
	const CArray<CViewArea*>& childAreas() const { return m_childAreas; }
	const CArray<CInlineRow>& inlineRows() const { return m_inlineRows; }

	int placement() const { return m_placement; }
	int widthMode() const { return m_widthMode; }
	int heightMode() const { return m_heightMode; }
	int minWidthMode() const { return m_minWidthMode; }
	int minHeightMode() const { return m_minHeightMode; }
	int maxWidthMode() const { return m_maxWidthMode; }
	int maxHeightMode() const { return m_maxHeightMode; }
	double minRatioX() const { return m_minRatioX; }
	double minRatioY() const { return m_minRatioY; }
	int alignH() const { return m_alignH; }
	int alignV() const { return m_alignV; }
	int inlineAlignH() const { return m_inlineAlignH; }
	int inlineAlignV() const { return m_inlineAlignV; }
	int unclipLevel() const { return m_unclipLevel; }
	bool isScrollable() const { return m_isScrollable; }
	bool autoCompactWidth() const { return m_autoCompactWidth; }
	bool autoCompactHeight() const { return m_autoCompactHeight; }
	bool isInlineVertical() const { return m_isInlineVertical; }
	bool isNewInlineRow() const { return m_isNewInlineRow; }
	bool hasOpaqueBorder() const { return m_hasOpaqueBorder; }
	bool insideScroller() const { return m_insideScroller; }
	bool forceAreaUpdate() const { return m_forceAreaUpdate; }
	bool isShown() const { return m_shown; }
	bool effectiveVisible() const { return m_effectiveVisible; }
	const CAreaRect& clipRect() const { return m_clipRect; }
	const CAreaRect& totalRect() const { return m_totalRect; }
	CViewArea* matchArea() const { return m_matchArea; }
	// The area a "match" placement follows; cleared when that area goes away.
	void setMatchArea(CViewArea* area);
	CLayoutGraph::CQueue* layoutBatch() const { return m_layoutBatch; }
	CLayoutGraph::CQueue* compactSizeBatch() const { return m_compactSizeBatch; }
	CLayoutGraph::CQueue* areaUpdateBatch() const { return m_areaUpdateBatch; }

private:
	// The nodes of one axis, so that one pass serves both.
	struct CAxis
	{
		ENode position, size, innerStart, innerEnd, outerStart, outerEnd, compact, boxPosition, boxSize, basis,
			offset, ratio, scroller;
	};

	static const CAxis& axis(bool horizontal);
	int sizeMode(bool horizontal) const { return horizontal ? m_widthMode : m_heightMode; }
	int alignment(bool horizontal) const { return horizontal ? m_alignH : m_alignV; }
	CArray<int>& boxPosition(bool horizontal) { return horizontal ? m_boxXProgram : m_boxYProgram; }
	CArray<int>& boxSize(bool horizontal) { return horizontal ? m_boxWidthProgram : m_boxHeightProgram; }

	void buildCompactSize(bool horizontal);
	// The compact size's start value from the inline rows.
	void emitInlineStart(bool horizontal);
	// Pushes (contribution + outer start) + outer end of a child; false when it counts nothing.
	bool emitContribution(const CViewArea* child, bool horizontal);
	CViewArea* lastVisibleDockedChild() const;
	void emitBoxEdge(bool horizontal, bool content, bool size);
	void placeDockedChild(CViewArea* child);
	void installFreeRectangleAfter(const CViewArea* child);
	void placeOverlayChild(CViewArea* child);
	void addInlineRow(int first, int last);
	void placeInlineRow(const CInlineRow& row, bool horizontal);
	// Programs of a child's nodes.
	void emitChild(const CViewArea* child, ENode index) { emitNode(child->m_nodes[index]); }
	// (size + outer start) + outer end.
	void emitOuterSize(const CViewArea* child, bool horizontal);
	// Adds the child's two outer borders to the value on the stack.
	void emitPlusOuterBorders(const CViewArea* child, bool horizontal);
	// 0, half(space - outer size) or space - outer size for alignment -1, 0, 1; false for -1.
	bool emitAlignmentOffset(const CViewArea* child, bool horizontal, int alignment);
	void emitProgram(const CArray<int>& program);
	void install(const CViewArea* owner, ENode index) { m_graph->setProgram(owner->m_nodes[index], m_program); }
	void installCopy(const CViewArea* owner, ENode index, const CArray<int>& program);
	static bool isMember(const CViewArea* child);
	static bool isDocked(int placement) { return placement >= PlacementFull && placement <= PlacementRight; }
	static bool isFlow(int placement) { return placement >= PlacementInline && placement <= PlacementRight; }

	// Area update.
	void computeRectangles(CAreaRect& clip, CAreaRect& total) const;
	void applySpread(CAreaRect& clip, CAreaRect& total) const;
	// Step of the ancestor clipping for parent P of this area.
	void clipByParent(const CViewArea* parent, CAreaRect& r) const;
	[[nodiscard]] CErrorChain* runPendingUpdate(CViewArea* parent, bool& ranPending);
	// The first steps of both clipping walks: a window overlay takes the root's clip and ends the
	// walk (parent null), otherwise the parent's pending update runs first.
	[[nodiscard]] CErrorChain* clippingParent(CViewArea* area, CAreaRect& r, bool& ranPending, CViewArea*& parent);
	static void markBatch(CLayoutGraph::CQueue* batch, CLayoutGraph::CQueue* CViewArea::*marker);
	// After a handler failed, the areas left in the batch wait in the graph's queue again, so one
	// failing view does not hold up the others.
	void requeueUnserved(CLayoutGraph::CQueue* batch, CLayoutGraph::CQueue* CViewArea::*marker,
		void (CLayoutGraph::*queue)(CViewArea*));
	[[nodiscard]] CErrorChain* workLayoutQueue();
	[[nodiscard]] CErrorChain* workAreaUpdateQueue(bool& again);
	[[nodiscard]] CErrorChain* workCompactSizeQueue(bool& ran);

	// Queues for layout unless the area waits in a layout batch already.
	void queueLayout();
	void queueParentLayout();
	void createNodes();
	void releaseNodes();
	void removeFromBatches();
	// x is 0, infinite or not a number: the constant 0. Otherwise (x / pixel scale when divide)
	// times the pixel scale node, rounded when asked.
	void setScaledValue(ENode index, bool round, bool divide, double x);
	void setSpread(double& spread, double x);
	// Changes the parent's layout: queues the parent when the value differs.
	void setAlignment(int& stored, int alignment);
	// Changes this area's layout of its children.
	void setOwnFlowSetting(int& stored, int value);
	void setCompactSizeValue(ENode index, bool& automatic, double x);
	// Between 0.0001 and 1; not a number gives 0.0001.
	static double limitMinRatio(double x);
	void setRatio(ENode index, double ratio, double minimum);
	void updateEffectiveVisible();
	// Clears every reference to `target` as a match area in this area's subtree.
	void forgetMatchArea(const CViewArea* target);

	// Size programs; `horizontal` picks the width nodes, else the height nodes.
	void setBalancedSize(bool horizontal);
	void setCompactSize(bool horizontal);
	void setCompactRatioSize(bool horizontal, double r);
	void setFullSimpleSize(bool horizontal);
	void setFixedSize(bool horizontal, double v);
	void setRatioSize(bool horizontal, double r);
	void setBalancedMinimum(bool horizontal);
	void setCompactMinimum(bool horizontal);
	void setFixedLimit(ENode index, int& mode, double v);
	void setRatioLimit(bool horizontal, ENode index, int& mode, double r);
	void installSize(bool horizontal, int mode);

	// Program building into m_program.
	void emitNode(int id) { m_program.add(CLayoutGraph::OpNode); m_program.add(id); }
	void emitOwn(ENode index) { emitNode(m_nodes[index]); }
	void emitConstant(double x);
	void emitOp(CLayoutGraph::EOpcode opcode) { m_program.add(opcode); }
	// The basis share: N != 0 ? P / N : P, then minus both outer borders.
	void emitBalancedShare(bool horizontal);
	// Takes both outer borders off the value on the stack.
	void emitMinusOuterBorders(bool horizontal);
	// (P - outer border) - outer border, with P from the parent's offer.
	void emitOfferLessBorders(bool horizontal);
	// (C + inner border) + inner border [+ scroller].
	void emitCompactContent(bool horizontal);
	void emitClamp(bool horizontal);
	void emitDisplayPointRound();

	CArray<CViewArea*> m_childAreas;
	CArray<int> m_boxXProgram;
	CArray<int> m_boxYProgram;
	CArray<int> m_boxWidthProgram;
	CArray<int> m_boxHeightProgram;
	// Scratch of the size setters.
	CArray<int> m_program;
	CLayoutGraph* m_graph = nullptr;
	CAreaRect m_clipRect;
	CArray<CInlineRow> m_inlineRows;
	CViewArea* m_matchArea = nullptr;
	int m_maxWidthMode = SizeNone;
	int m_maxHeightMode = SizeNone;
	double m_minRatioX = 0.0001;
	double m_minRatioY = 0.0001;
	int m_minWidthMode = SizeNone;
	int m_minHeightMode = SizeNone;
	CViewAreaUpdateHandler* m_handler = nullptr;
	double m_opaqueBorderBottom = 0.0;
	double m_opaqueBorderLeft = 0.0;
	double m_opaqueBorderRight = 0.0;
	double m_opaqueBorderTop = 0.0;
	CViewArea* m_parentArea = nullptr;
	int m_placement = PlacementNone;
	CViewArea* m_rootArea = nullptr;
	int m_widthMode = SizeNone;
	int m_heightMode = SizeNone;
	double m_spreadBottom = 0.0;
	double m_spreadLeft = 0.0;
	double m_spreadRight = 0.0;
	double m_spreadTop = 0.0;
	CAreaRect m_totalRect;
	int m_unclipLevel = 0;
	int m_nodes[kScrollableNodeCount] = {};
	double* m_nodeValues[kScrollableNodeCount] = {};
	int m_pixelScaleNode = -1;
	int m_backingScaleNode = -1;
	double* m_pixelScaleValue = nullptr;
	double* m_backingScaleValue = nullptr;
	int m_alignH = 0;
	int m_alignV = 0;
	int m_inlineAlignH = 0;
	int m_inlineAlignV = 0;
	bool m_isScrollable = false;
	bool m_autoCompactWidth = true;
	bool m_autoCompactHeight = true;
	bool m_isInlineVertical = false;
	bool m_isNewInlineRow = false;
	bool m_hasOpaqueBorder = false;
	bool m_insideScroller = false;
	bool m_forceAreaUpdate = false;
	bool m_shown = true;
	bool m_effectiveVisible = true;
	CLayoutGraph::CQueue* m_layoutBatch = nullptr;
	CLayoutGraph::CQueue* m_compactSizeBatch = nullptr;
	CLayoutGraph::CQueue* m_areaUpdateBatch = nullptr;
	CViewScale* m_viewScale = nullptr;
	// Which of the graph's queues hold the area (set and cleared by the graph only).
	unsigned m_queueMarks = 0;
	// How many areas follow this one by a match placement.
	int m_matchedBy = 0;

	friend class CLayoutGraph;
};

} // namespace zem
