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

	[[nodiscard]] virtual CErrorChain* attrAlignmentH(CAttrValue& /*value*/) { return nullptr; } ZEM_HANDLER_LINE(attrAlignmentH)
	[[nodiscard]] virtual CErrorChain* attrAlignmentV(CAttrValue& /*value*/) { return nullptr; } ZEM_HANDLER_LINE(attrAlignmentV)
	[[nodiscard]] virtual CErrorChain* attrCompactWidth(CAttrValue& /*value*/) { return nullptr; } ZEM_HANDLER_LINE(attrCompactWidth)
	[[nodiscard]] virtual CErrorChain* attrCompactHeight(CAttrValue& /*value*/) { return nullptr; } ZEM_HANDLER_LINE(attrCompactHeight)
	[[nodiscard]] virtual CErrorChain* attrDrawOpacity(CAttrValue& value) { m_drawOpacity = value.getDouble(); return nullptr; } ZEM_HANDLER_LINE(attrDrawOpacity)
	[[nodiscard]] virtual CErrorChain* attrInlineAlignmentH(CAttrValue& /*value*/) { return nullptr; } ZEM_HANDLER_LINE(attrInlineAlignmentH)
	[[nodiscard]] virtual CErrorChain* attrInlineAlignmentV(CAttrValue& /*value*/) { return nullptr; } ZEM_HANDLER_LINE(attrInlineAlignmentV)
	[[nodiscard]] virtual CErrorChain* attrInnerBorder(CAttrValue& /*value*/) { return nullptr; } ZEM_HANDLER_LINE(attrInnerBorder)
	[[nodiscard]] virtual CErrorChain* attrIsDisabled(CAttrValue& /*value*/) { return nullptr; } ZEM_HANDLER_LINE(attrIsDisabled)
	[[nodiscard]] virtual CErrorChain* attrIsHidden(CAttrValue& /*value*/) { return nullptr; } ZEM_HANDLER_LINE(attrIsHidden)
	[[nodiscard]] virtual CErrorChain* attrIsInlineVertical(CAttrValue& /*value*/) { return nullptr; } ZEM_HANDLER_LINE(attrIsInlineVertical)
	[[nodiscard]] virtual CErrorChain* attrIsNewInlineRow(CAttrValue& /*value*/) { return nullptr; } ZEM_HANDLER_LINE(attrIsNewInlineRow)
	[[nodiscard]] virtual CErrorChain* attrIsVisible(CAttrValue& /*value*/) { return nullptr; } ZEM_HANDLER_LINE(attrIsVisible)
	[[nodiscard]] virtual CErrorChain* attrMaxWidth(CAttrValue& /*value*/) { return nullptr; } ZEM_HANDLER_LINE(attrMaxWidth)
	[[nodiscard]] virtual CErrorChain* attrMaxHeight(CAttrValue& /*value*/) { return nullptr; } ZEM_HANDLER_LINE(attrMaxHeight)
	[[nodiscard]] virtual CErrorChain* attrMinRatioX(CAttrValue& /*value*/) { return nullptr; } ZEM_HANDLER_LINE(attrMinRatioX)
	[[nodiscard]] virtual CErrorChain* attrMinRatioY(CAttrValue& /*value*/) { return nullptr; } ZEM_HANDLER_LINE(attrMinRatioY)
	[[nodiscard]] virtual CErrorChain* attrMinWidth(CAttrValue& /*value*/) { return nullptr; } ZEM_HANDLER_LINE(attrMinWidth)
	[[nodiscard]] virtual CErrorChain* attrMinHeight(CAttrValue& /*value*/) { return nullptr; } ZEM_HANDLER_LINE(attrMinHeight)
	[[nodiscard]] virtual CErrorChain* attrOffsetX(CAttrValue& /*value*/) { return nullptr; } ZEM_HANDLER_LINE(attrOffsetX)
	[[nodiscard]] virtual CErrorChain* attrOffsetY(CAttrValue& /*value*/) { return nullptr; } ZEM_HANDLER_LINE(attrOffsetY)
	[[nodiscard]] virtual CErrorChain* attrOpacity(CAttrValue& value) { m_opacity = value.getDouble(); return nullptr; } ZEM_HANDLER_LINE(attrOpacity)
	[[nodiscard]] virtual CErrorChain* attrOpaqueBorder(CAttrValue& /*value*/) { return nullptr; } ZEM_HANDLER_LINE(attrOpaqueBorder)
	[[nodiscard]] virtual CErrorChain* attrOuterBorder(CAttrValue& /*value*/) { return nullptr; } ZEM_HANDLER_LINE(attrOuterBorder)
	[[nodiscard]] virtual CErrorChain* attrPlacement(CAttrValue& /*value*/) { return nullptr; } ZEM_HANDLER_LINE(attrPlacement)
	[[nodiscard]] virtual CErrorChain* attrRatioX(CAttrValue& /*value*/) { return nullptr; } ZEM_HANDLER_LINE(attrRatioX)
	[[nodiscard]] virtual CErrorChain* attrRatioY(CAttrValue& /*value*/) { return nullptr; } ZEM_HANDLER_LINE(attrRatioY)
	[[nodiscard]] virtual CErrorChain* attrScrollerWidth(CAttrValue& /*value*/) { return nullptr; } ZEM_HANDLER_LINE(attrScrollerWidth)
	[[nodiscard]] virtual CErrorChain* attrScrollerHeight(CAttrValue& /*value*/) { return nullptr; } ZEM_HANDLER_LINE(attrScrollerHeight)
	[[nodiscard]] virtual CErrorChain* attrSpread(CAttrValue& /*value*/) { return nullptr; } ZEM_HANDLER_LINE(attrSpread)
	[[nodiscard]] virtual CErrorChain* attrWidth(CAttrValue& /*value*/) { return nullptr; } ZEM_HANDLER_LINE(attrWidth)
	[[nodiscard]] virtual CErrorChain* attrHeight(CAttrValue& /*value*/) { return nullptr; } ZEM_HANDLER_LINE(attrHeight)

private:
	double m_drawOpacity = 1.0;
	double m_opacity = 1.0;
};

} // namespace zem
