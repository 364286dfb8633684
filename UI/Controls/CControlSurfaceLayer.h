#pragma once

#include "Core/CClassDescriptor.h"
#include "Core/CObject.h"
#include "UI/CUIParamUpdateHandler.h"
#include "UI/Controls/CControlSurfaceStructs.h"

#include <cstdint>

namespace zem {

class CControlSurface;

// "ui:control-surface-layer": one layer of points on its parent control surface. A binding
// object: it registers with the surface, turns its attributes into the surface's record of the
// layer, hands its "ui:ui-param" children to the record's slots by short name, builds the
// initial points ("point-count" evenly spread, or one per "ui:cs-point" child) and rebuilds
// them when the count parameter changes. Point i is element i of every parameter. Main thread.
class CControlSurfaceLayer : public CObject, public CUIParamUpdateHandler
{
public:
	using CPointData = CControlSurfaceStructs::CPointData;

	CControlSurfaceLayer();
	~CControlSurfaceLayer() override;

	// Finds the parent surface and registers with it.
	[[nodiscard]] CErrorChain* init() override;
	// The first points.
	[[nodiscard]] CErrorChain* initChilds() override;

	void onRegisterUIParam(CUIParam* uiParam) override;
	void onUIParamActivate(CUIParam* uiParam) override;
	void onUIParamDeactivate(CUIParam* uiParam) override;
	// A count change rebuilds the points; every change goes on to the surface.
	[[nodiscard]] CErrorChain* onUIParamChange(CUIParam* uiParam, std::int32_t first, std::int32_t count) override;

	// The first character of a non-empty value labels point 0.
	[[nodiscard]] virtual CErrorChain* attrBasePointNum(CAttrValue& value); ZEM_HANDLER_LINE(attrBasePointNum)
	[[nodiscard]] virtual CErrorChain* attrColor(CAttrValue& value); ZEM_HANDLER_LINE(attrColor)
	[[nodiscard]] virtual CErrorChain* attrColorSwatch(CAttrValue& value); ZEM_HANDLER_LINE(attrColorSwatch)
	[[nodiscard]] virtual CErrorChain* attrFreeformDrawingDistanceThreshold(CAttrValue& value); ZEM_HANDLER_LINE(attrFreeformDrawingDistanceThreshold)
	[[nodiscard]] virtual CErrorChain* attrFreeformDrawingPointCount(CAttrValue& value); ZEM_HANDLER_LINE(attrFreeformDrawingPointCount)
	[[nodiscard]] virtual CErrorChain* attrIsBalanced(CAttrValue& value); ZEM_HANDLER_LINE(attrIsBalanced)
	[[nodiscard]] virtual CErrorChain* attrIsDragSegments(CAttrValue& value); ZEM_HANDLER_LINE(attrIsDragSegments)
	[[nodiscard]] virtual CErrorChain* attrIsEditable(CAttrValue& value); ZEM_HANDLER_LINE(attrIsEditable)
	[[nodiscard]] virtual CErrorChain* attrIsFixedX(CAttrValue& value); ZEM_HANDLER_LINE(attrIsFixedX)
	[[nodiscard]] virtual CErrorChain* attrIsFixedY(CAttrValue& value); ZEM_HANDLER_LINE(attrIsFixedY)
	[[nodiscard]] virtual CErrorChain* attrIsSorted(CAttrValue& value); ZEM_HANDLER_LINE(attrIsSorted)
	[[nodiscard]] virtual CErrorChain* attrIsVertical(CAttrValue& value); ZEM_HANDLER_LINE(attrIsVertical)
	[[nodiscard]] virtual CErrorChain* attrIsHidden(CAttrValue& value); ZEM_HANDLER_LINE(attrIsHidden)
	[[nodiscard]] virtual CErrorChain* attrLinkedLayer(CAttrValue& value); ZEM_HANDLER_LINE(attrLinkedLayer)
	[[nodiscard]] virtual CErrorChain* attrKind(CAttrValue& value); ZEM_HANDLER_LINE(attrKind)
	[[nodiscard]] virtual CErrorChain* attrMinDistance(CAttrValue& value); ZEM_HANDLER_LINE(attrMinDistance)
	[[nodiscard]] virtual CErrorChain* attrMinMaxX(CAttrValue& value); ZEM_HANDLER_LINE(attrMinMaxX)
	[[nodiscard]] virtual CErrorChain* attrMinMaxY(CAttrValue& value); ZEM_HANDLER_LINE(attrMinMaxY)
	[[nodiscard]] virtual CErrorChain* attrMinMaxYAlt(CAttrValue& value); ZEM_HANDLER_LINE(attrMinMaxYAlt)

	// The initial points: "point-count" spread evenly, or one per "ui:cs-point" child.
	[[nodiscard]] CErrorChain* rebuildPoints();

	// The code of the first character of "base-point-num".
	char32_t getBasePointNum() const { return static_cast<char32_t>(defaultPoint.labelBase); }
	// Set when init registers the layer with its control surface.
	std::int32_t getLayerIndex() const { return layerIndex; }
	const CPointData& getDefaultPoint() const { return defaultPoint; }
	CControlSurface* getSurface() const { return surface; }

private:
	CControlSurfaceStructs::CLayerData* record() const;
	// Stores the value in the field; a change rebuilds the points.
	template <typename T>
	[[nodiscard]] CErrorChain* setAndRebuild(T& field, T value);
	// A redraw of the surface after a change of a drawn field.
	void redrawSurface() const;
	[[nodiscard]] CErrorChain* bindMinMax(const char* attr, CTarget<CMinMax*>& target, bool listens);
	void makeCountPoints(CPtrList<CPointData>& points, std::int32_t n, double start, double step) const;
	void makeChildPoints(CPtrList<CPointData>& points, double start, double step) const;

	CPointData defaultPoint;
	bool isBalanced = false;
	bool isVertical = false;
	CControlSurface* surface = nullptr;
	std::int32_t layerIndex = -1;
	CUIParam* countParam = nullptr;
};

} // namespace zem
