#pragma once

#include "Core/CClassDescriptor.h"
#include "Core/CObject.h"
#include "Core/CArray.h"
#include "UI/CAreaRect.h"
#include "UI/CViewAreaUpdateHandler.h"

#include <cstdint>

namespace zem {

class CViewArea;

// The layout layer of a view: its links into the view tree, its layout record (a CViewArea in
// the root view's layout graph), its z-order, its 32 layout attributes, hiding, disabling, the
// two opacities and the repaint requests. Main thread, except the getters read by the render
// threads while a frame is drawn.
class CViewBasePlacement : public CObject, public CViewAreaUpdateHandler
{
public:
	// z-order of views marked "topmost N": 900000000 + N × 100000.
	static constexpr std::int64_t kTopmostBase = 900000000;
	static constexpr std::int64_t kTopmostStep = 100000;

	CViewBasePlacement() = default;
	~CViewBasePlacement() override;

	// Checks the shared window data, links the view to its parent and root view, makes its
	// area, its unclip level, dynamic flag and z-order, and the opacity products. A view with
	// "is-root-view", or without any view above it, starts a tree of its own.
	[[nodiscard]] CErrorChain* init() override;
	// Runs the pending layout of the view's area.
	[[nodiscard]] CErrorChain* updateLayout();

	// Repaint requests, main thread. The whole view: nothing while it is being prepared or
	// not visible.
	void invalidate();
	// A rectangle in window pixels relative to the view's area; ignored while the whole view
	// waits for its repaint, and below 0.00001 wide or high.
	void invalidateRect(double x, double y, double width, double height);
	// Every descendant view that is visible and not being prepared is repainted whole.
	void invalidateSubtree();

	// Fraction of the opaque rectangle the view really covers; 0 here.
	virtual double getOpaqueCoverage() const { return 0.0; }
	// Runs "mouse-exit", repaints the subtree and updateDisabledState; nothing when unchanged.
	[[nodiscard]] virtual CErrorChain* setDisabled(bool disabled);
	// Called on the root view: the sectors under the rectangle are drawn again.
	virtual void invalidateSectors(const CAreaRect& /*rect*/, CObject* /*view*/) {}
	[[nodiscard]] virtual CErrorChain* onVisibilityChanged() { return nullptr; }
	// The disabled flag of this view or an ancestor changed: the base tells the child views.
	[[nodiscard]] virtual CErrorChain* updateDisabledState();

	double getDrawOpacity() const { return m_drawOpacity; }
	double getOpacity() const { return m_opacity; }
	// Products of "opacity" and "draw-opacity" along the parent chain.
	double getEffectiveOpacity() const { return m_accumulatedOpacity; }
	double getEffectiveDrawOpacity() const { return m_accumulatedDrawOpacity; }
	// Unclamped, for views that animate their opacity.
	void setOpacity(double opacity);
	void setDrawOpacity(double opacity);
	// Recompute the product and, when it really changed, those of the child views.
	void updateAccumulatedOpacity();
	void updateAccumulatedDrawOpacity();

	CViewBasePlacement* parentPlacement() const { return m_parentPlacement; }
	CViewBasePlacement* rootPlacement() const { return m_rootPlacement; }
	CViewArea* viewArea() const { return m_viewArea; }
	std::int32_t zOrder() const { return m_zOrder; }
	bool isScrollable() const { return m_isScrollable; }
	bool isDisabled() const { return m_isDisabled; }
	bool isDynamic() const { return m_isDynamic; }
	bool isDecorative() const { return m_isDecorative; }
	bool isClickThrough() const { return m_isClickThrough; }
	// The window's visual scale (layout units to device pixels), which sizes and outer borders
	// and spreads are multiplied by; 1 without a root view.
	double visualScale() const;

	// Set by repaint requests, cleared by the renderer once it has prepared the view for a frame.
	bool needsPrepare = true;
	// The renderer's paint count at the view's last preparation; -1 while it prepares the view;
	// repaint requests set 0.
	std::int32_t preparedFrame = 0;
	// The whole view awaits repaint; the renderer resets it with dirtyRects.
	bool isFullyDirty = false;
	// Rectangles to repaint in root-view coordinates (window pixels).
	CArray<CAreaRect> dirtyRects;

	void setDynamic(bool dynamic) { m_isDynamic = dynamic; }
	void setDecorative(bool decorative) { m_isDecorative = decorative; }
	void setClickThrough(bool clickThrough) { m_isClickThrough = clickThrough; }

	// The border syntax: blank-separated tokens of side letters (L, T, R, B, any case,
	// accumulating; none means all four), an optional "*" to add instead of replacing, and a
	// number of digits, "-" and "." after one optional "+". A bad character logs the whole text
	// and stops there; what earlier tokens set stays.
	void parseBorder(const CString& text, double& left, double& top, double& right, double& bottom, bool roundToWhole,
		bool applyVisualScale) const;

	[[nodiscard]] virtual CErrorChain* attrAlignmentH(CAttrValue& value); ZEM_HANDLER_LINE(attrAlignmentH)
	[[nodiscard]] virtual CErrorChain* attrAlignmentV(CAttrValue& value); ZEM_HANDLER_LINE(attrAlignmentV)
	[[nodiscard]] virtual CErrorChain* attrCompactWidth(CAttrValue& value); ZEM_HANDLER_LINE(attrCompactWidth)
	[[nodiscard]] virtual CErrorChain* attrCompactHeight(CAttrValue& value); ZEM_HANDLER_LINE(attrCompactHeight)
	[[nodiscard]] virtual CErrorChain* attrDrawOpacity(CAttrValue& value); ZEM_HANDLER_LINE(attrDrawOpacity)
	[[nodiscard]] virtual CErrorChain* attrInlineAlignmentH(CAttrValue& value); ZEM_HANDLER_LINE(attrInlineAlignmentH)
	[[nodiscard]] virtual CErrorChain* attrInlineAlignmentV(CAttrValue& value); ZEM_HANDLER_LINE(attrInlineAlignmentV)
	[[nodiscard]] virtual CErrorChain* attrInnerBorder(CAttrValue& value); ZEM_HANDLER_LINE(attrInnerBorder)
	[[nodiscard]] virtual CErrorChain* attrIsDisabled(CAttrValue& value); ZEM_HANDLER_LINE(attrIsDisabled)
	[[nodiscard]] virtual CErrorChain* attrIsHidden(CAttrValue& value); ZEM_HANDLER_LINE(attrIsHidden)
	[[nodiscard]] virtual CErrorChain* attrIsInlineVertical(CAttrValue& value); ZEM_HANDLER_LINE(attrIsInlineVertical)
	[[nodiscard]] virtual CErrorChain* attrIsNewInlineRow(CAttrValue& value); ZEM_HANDLER_LINE(attrIsNewInlineRow)
	[[nodiscard]] virtual CErrorChain* attrIsVisible(CAttrValue& value); ZEM_HANDLER_LINE(attrIsVisible)
	[[nodiscard]] virtual CErrorChain* attrMaxWidth(CAttrValue& value); ZEM_HANDLER_LINE(attrMaxWidth)
	[[nodiscard]] virtual CErrorChain* attrMaxHeight(CAttrValue& value); ZEM_HANDLER_LINE(attrMaxHeight)
	[[nodiscard]] virtual CErrorChain* attrMinRatioX(CAttrValue& value); ZEM_HANDLER_LINE(attrMinRatioX)
	[[nodiscard]] virtual CErrorChain* attrMinRatioY(CAttrValue& value); ZEM_HANDLER_LINE(attrMinRatioY)
	[[nodiscard]] virtual CErrorChain* attrMinWidth(CAttrValue& value); ZEM_HANDLER_LINE(attrMinWidth)
	[[nodiscard]] virtual CErrorChain* attrMinHeight(CAttrValue& value); ZEM_HANDLER_LINE(attrMinHeight)
	[[nodiscard]] virtual CErrorChain* attrOffsetX(CAttrValue& value); ZEM_HANDLER_LINE(attrOffsetX)
	[[nodiscard]] virtual CErrorChain* attrOffsetY(CAttrValue& value); ZEM_HANDLER_LINE(attrOffsetY)
	[[nodiscard]] virtual CErrorChain* attrOpacity(CAttrValue& value); ZEM_HANDLER_LINE(attrOpacity)
	[[nodiscard]] virtual CErrorChain* attrOpaqueBorder(CAttrValue& value); ZEM_HANDLER_LINE(attrOpaqueBorder)
	[[nodiscard]] virtual CErrorChain* attrOuterBorder(CAttrValue& value); ZEM_HANDLER_LINE(attrOuterBorder)
	[[nodiscard]] virtual CErrorChain* attrPlacement(CAttrValue& value); ZEM_HANDLER_LINE(attrPlacement)
	[[nodiscard]] virtual CErrorChain* attrRatioX(CAttrValue& value); ZEM_HANDLER_LINE(attrRatioX)
	[[nodiscard]] virtual CErrorChain* attrRatioY(CAttrValue& value); ZEM_HANDLER_LINE(attrRatioY)
	[[nodiscard]] virtual CErrorChain* attrScrollerWidth(CAttrValue& value); ZEM_HANDLER_LINE(attrScrollerWidth)
	[[nodiscard]] virtual CErrorChain* attrScrollerHeight(CAttrValue& value); ZEM_HANDLER_LINE(attrScrollerHeight)
	[[nodiscard]] virtual CErrorChain* attrSpread(CAttrValue& value); ZEM_HANDLER_LINE(attrSpread)
	[[nodiscard]] virtual CErrorChain* attrWidth(CAttrValue& value); ZEM_HANDLER_LINE(attrWidth)
	[[nodiscard]] virtual CErrorChain* attrHeight(CAttrValue& value); ZEM_HANDLER_LINE(attrHeight)

protected:
	// Detaches the area from the tree before the object goes.
	void deleteViewArea();

private:
	[[nodiscard]] CErrorChain* linkToParent(bool isRootView);
	void initUnclipLevel();
	void initDynamic();
	void initZOrder();
	// The first eight characters "topmost " give the topmost value; else "N path" relative to
	// a view; else the place among the parent's children.
	std::int64_t relativeZOrder(const CString& text, bool& found) const;
	std::int32_t childZOrder(const CString& text) const;
	void markFullyDirty();
	[[nodiscard]] CErrorChain* setAlignmentFrom(CAttrValue& value, void (CViewArea::*setter)(int), const char* error);
	// "width" and "height" in one: the setters and messages of that axis.
	[[nodiscard]] CErrorChain* sizeAttr(CAttrValue& value, bool horizontal);
	[[nodiscard]] CErrorChain* leaveInlineFlow(bool horizontal);
	void minimumSize(CAttrValue& value, bool horizontal);
	void maximumSize(CAttrValue& value, bool horizontal);
	void logInvalidBorder(const CString& text) const;

	double m_drawOpacity = 1.0;
	double m_accumulatedDrawOpacity = 1.0;
	bool m_isDecorative = false;
	bool m_isDisabled = false;
	bool m_isDynamic = false;
	bool m_isScrollable = false;
	double m_opacity = 1.0;
	double m_accumulatedOpacity = 1.0;
	CViewBasePlacement* m_parentPlacement = nullptr;
	CViewBasePlacement* m_rootPlacement = nullptr;
	CViewArea* m_viewArea = nullptr;
	std::int32_t m_zOrder = 0;
	bool m_isClickThrough = false;
};

} // namespace zem
