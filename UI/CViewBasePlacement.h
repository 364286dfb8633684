#pragma once

#include "Core/CClassDescriptor.h"
#include "Core/CObject.h"

namespace zem {

// The layout part of a view: size, placement, borders, visibility and opacity.
class CViewBasePlacement : public CObject
{
public:
	double getDrawOpacity() const { return m_drawOpacity; }
	double getOpacity() const { return m_opacity; }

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

private:
	double m_drawOpacity = 1.0;
	double m_opacity = 1.0;
};

} // namespace zem
