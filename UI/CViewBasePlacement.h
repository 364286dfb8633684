#pragma once

#include "Core/CClassDescriptor.h"
#include "Core/CObject.h"
#include "UI/CViewAreaUpdateHandler.h"

#include <cstdint>

namespace zem {

struct CAreaRect;
class CViewArea;

// The layout part of a view: size, placement, borders, visibility and opacity. Main thread,
// except the getters read by the render threads while a frame is drawn.
//
// The placement attributes are parsed by their own handlers once they exist; until then init
// takes the parent link, the root, the area, the z-order and the flags the drawing needs.
class CViewBasePlacement : public CObject, public CViewAreaUpdateHandler
{
public:
	CViewBasePlacement() = default;
	~CViewBasePlacement() override;

	// Parent and root placement, the view's area (child of the nearest ancestor's), the z-order
	// (parent's plus "z-index"), "is-scrollable", "is-decorative", the dynamic flag (inherited
	// unless "is-force-non-dynamic", or "is-dynamic") and the unclip level.
	[[nodiscard]] CErrorChain* init() override;
	// Runs the pending layout of the view's area.
	[[nodiscard]] CErrorChain* updateLayout();
	// Main thread: the whole view is painted again with the next frame.
	void invalidate();

	// Fraction of the opaque rectangle the view really covers; 0 here.
	virtual double getOpaqueCoverage() const { return 0.0; }
	// Called on the root view: the sectors under the rectangle are drawn again.
	virtual void invalidateSectors(const CAreaRect& /*rect*/, CObject* /*view*/) {}
	[[nodiscard]] virtual CErrorChain* onVisibilityChanged() { return nullptr; }

	double getDrawOpacity() const { return m_drawOpacity; }
	double getOpacity() const { return m_opacity; }
	// Products of "opacity" and "draw-opacity" along the parent chain.
	double getEffectiveOpacity() const;
	double getEffectiveDrawOpacity() const;

	CViewBasePlacement* parentPlacement() const { return m_parentPlacement; }
	CViewBasePlacement* rootPlacement() const { return m_rootPlacement; }
	CViewArea* viewArea() const { return m_viewArea; }
	std::int32_t zOrder() const { return m_zOrder; }
	bool isScrollable() const { return m_isScrollable; }
	bool isDisabled() const { return m_isDisabled; }
	bool isDynamic() const { return m_isDynamic; }
	bool isDecorative() const { return m_isDecorative; }
	bool isClickThrough() const { return m_isClickThrough; }
	// Set by invalidate, cleared by the renderer once it has prepared the view for a frame.
	bool needsPrepare = true;

	void setDisabled(bool disabled) { m_isDisabled = disabled; }
	void setDynamic(bool dynamic) { m_isDynamic = dynamic; }
	void setDecorative(bool decorative) { m_isDecorative = decorative; }
	void setClickThrough(bool clickThrough) { m_isClickThrough = clickThrough; }
	void setOpacity(double opacity) { m_opacity = opacity; }
	void setDrawOpacity(double opacity) { m_drawOpacity = opacity; }

	[[nodiscard]] virtual CErrorChain* attrAlignmentH(CAttrValue&) { return nullptr; } ZEM_HANDLER_LINE(attrAlignmentH)
	[[nodiscard]] virtual CErrorChain* attrAlignmentV(CAttrValue&) { return nullptr; } ZEM_HANDLER_LINE(attrAlignmentV)
	[[nodiscard]] virtual CErrorChain* attrCompactWidth(CAttrValue&) { return nullptr; } ZEM_HANDLER_LINE(attrCompactWidth)
	[[nodiscard]] virtual CErrorChain* attrCompactHeight(CAttrValue&) { return nullptr; } ZEM_HANDLER_LINE(attrCompactHeight)
	[[nodiscard]] virtual CErrorChain* attrDrawOpacity(CAttrValue& value) { m_drawOpacity = value.getDouble(); return nullptr; } ZEM_HANDLER_LINE(attrDrawOpacity)
	[[nodiscard]] virtual CErrorChain* attrInlineAlignmentH(CAttrValue&) { return nullptr; } ZEM_HANDLER_LINE(attrInlineAlignmentH)
	[[nodiscard]] virtual CErrorChain* attrInlineAlignmentV(CAttrValue&) { return nullptr; } ZEM_HANDLER_LINE(attrInlineAlignmentV)
	[[nodiscard]] virtual CErrorChain* attrInnerBorder(CAttrValue&) { return nullptr; } ZEM_HANDLER_LINE(attrInnerBorder)
	[[nodiscard]] virtual CErrorChain* attrIsDisabled(CAttrValue&) { return nullptr; } ZEM_HANDLER_LINE(attrIsDisabled)
	[[nodiscard]] virtual CErrorChain* attrIsHidden(CAttrValue&) { return nullptr; } ZEM_HANDLER_LINE(attrIsHidden)
	[[nodiscard]] virtual CErrorChain* attrIsInlineVertical(CAttrValue&) { return nullptr; } ZEM_HANDLER_LINE(attrIsInlineVertical)
	[[nodiscard]] virtual CErrorChain* attrIsNewInlineRow(CAttrValue&) { return nullptr; } ZEM_HANDLER_LINE(attrIsNewInlineRow)
	[[nodiscard]] virtual CErrorChain* attrIsVisible(CAttrValue&) { return nullptr; } ZEM_HANDLER_LINE(attrIsVisible)
	[[nodiscard]] virtual CErrorChain* attrMaxWidth(CAttrValue&) { return nullptr; } ZEM_HANDLER_LINE(attrMaxWidth)
	[[nodiscard]] virtual CErrorChain* attrMaxHeight(CAttrValue&) { return nullptr; } ZEM_HANDLER_LINE(attrMaxHeight)
	[[nodiscard]] virtual CErrorChain* attrMinRatioX(CAttrValue&) { return nullptr; } ZEM_HANDLER_LINE(attrMinRatioX)
	[[nodiscard]] virtual CErrorChain* attrMinRatioY(CAttrValue&) { return nullptr; } ZEM_HANDLER_LINE(attrMinRatioY)
	[[nodiscard]] virtual CErrorChain* attrMinWidth(CAttrValue&) { return nullptr; } ZEM_HANDLER_LINE(attrMinWidth)
	[[nodiscard]] virtual CErrorChain* attrMinHeight(CAttrValue&) { return nullptr; } ZEM_HANDLER_LINE(attrMinHeight)
	[[nodiscard]] virtual CErrorChain* attrOffsetX(CAttrValue&) { return nullptr; } ZEM_HANDLER_LINE(attrOffsetX)
	[[nodiscard]] virtual CErrorChain* attrOffsetY(CAttrValue&) { return nullptr; } ZEM_HANDLER_LINE(attrOffsetY)
	[[nodiscard]] virtual CErrorChain* attrOpacity(CAttrValue& value) { m_opacity = value.getDouble(); return nullptr; } ZEM_HANDLER_LINE(attrOpacity)
	[[nodiscard]] virtual CErrorChain* attrOpaqueBorder(CAttrValue&) { return nullptr; } ZEM_HANDLER_LINE(attrOpaqueBorder)
	[[nodiscard]] virtual CErrorChain* attrOuterBorder(CAttrValue&) { return nullptr; } ZEM_HANDLER_LINE(attrOuterBorder)
	[[nodiscard]] virtual CErrorChain* attrPlacement(CAttrValue&) { return nullptr; } ZEM_HANDLER_LINE(attrPlacement)
	[[nodiscard]] virtual CErrorChain* attrRatioX(CAttrValue&) { return nullptr; } ZEM_HANDLER_LINE(attrRatioX)
	[[nodiscard]] virtual CErrorChain* attrRatioY(CAttrValue&) { return nullptr; } ZEM_HANDLER_LINE(attrRatioY)
	[[nodiscard]] virtual CErrorChain* attrScrollerWidth(CAttrValue&) { return nullptr; } ZEM_HANDLER_LINE(attrScrollerWidth)
	[[nodiscard]] virtual CErrorChain* attrScrollerHeight(CAttrValue&) { return nullptr; } ZEM_HANDLER_LINE(attrScrollerHeight)
	[[nodiscard]] virtual CErrorChain* attrSpread(CAttrValue&) { return nullptr; } ZEM_HANDLER_LINE(attrSpread)
	[[nodiscard]] virtual CErrorChain* attrWidth(CAttrValue&) { return nullptr; } ZEM_HANDLER_LINE(attrWidth)
	[[nodiscard]] virtual CErrorChain* attrHeight(CAttrValue&) { return nullptr; } ZEM_HANDLER_LINE(attrHeight)

protected:
	// Detaches the area from the tree before the object goes.
	void deleteViewArea();

private:
	double m_drawOpacity = 1.0;
	double m_opacity = 1.0;
	CViewBasePlacement* m_parentPlacement = nullptr;
	CViewBasePlacement* m_rootPlacement = nullptr;
	CViewArea* m_viewArea = nullptr;
	std::int32_t m_zOrder = 0;
	bool m_isScrollable = false;
	bool m_isDisabled = false;
	bool m_isDynamic = false;
	bool m_isDecorative = false;
	bool m_isClickThrough = false;
};

} // namespace zem
