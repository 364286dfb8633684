#pragma once

#include "Core/CObject.h"

#include <cstdint>

namespace zem {

class CControlSurfaceLayer : public CObject
{
public:
	// The code of the first character of "base-point-num".
	char32_t getBasePointNum() const { return m_basePointNum; }
	// Set when init registers the layer with its control surface.
	std::int32_t getLayerIndex() const { return m_layerIndex; }

	// Keeps the first character only; an empty value changes nothing.
	[[nodiscard]] virtual CErrorChain* attrBasePointNum(CAttrValue& value)
	{
		const CString& text = value.getString();
		if (!text.isEmpty())
			m_basePointNum = text.charAt(0);
		return nullptr;
	}
	[[nodiscard]] virtual CErrorChain* attrColor(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrColorSwatch(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrFreeformDrawingDistanceThreshold(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrFreeformDrawingPointCount(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrIsBalanced(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrIsDragSegments(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrIsEditable(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrIsFixedX(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrIsFixedY(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrIsHidden(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrIsSorted(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrIsVertical(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrLinkedLayer(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrKind(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrMinDistance(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrMinMaxX(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrMinMaxY(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrMinMaxYAlt(CAttrValue& /*value*/) { return nullptr; }

private:
	char32_t m_basePointNum = U'1';
	std::int32_t m_layerIndex = -1;
};

} // namespace zem
