#include "UI/Controls/CControlSurfaceEvents.h"

#include "Core/CAttrValue.h"
#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "UI/CUIParam.h"
#include "UI/CValueList.h"

ZEM_ERROR_SOURCE("UI/Controls/CControlSurfaceEvents");

namespace zem {

CErrorChain* CControlSurfaceEvents::attrColorizedBandsEnable(CAttrValue& value)
{
	const bool enabled = value.getBool();
	if (enabled == isColorizedBands)
		return nullptr;
	isColorizedBands = enabled;
	invalidate();
	return ZEM_PASS_UP_OBJ(raiseEvent(CString("colorized-bands-enable-changed"), false), getFullName());
}

CErrorChain* CControlSurfaceEvents::attrIsBandHidingEnabled(CAttrValue& value)
{
	isBandHiding = value.getBool();
	return nullptr;
}

CErrorChain* CControlSurfaceEvents::attrIsCrosshairShown(CAttrValue& value)
{
	isCrosshairShown = value.getBool();
	invalidate();
	return nullptr;
}

CErrorChain* CControlSurfaceEvents::attrIsGluedMode(CAttrValue& value)
{
	isGlued = value.getBool();
	requestLayoutUpdate();
	return nullptr;
}

CErrorChain* CControlSurfaceEvents::attrIsSliderMode(CAttrValue& value)
{
	isSlider = value.getBool();
	requestLayoutUpdate();
	return nullptr;
}

CErrorChain* CControlSurfaceEvents::attrUIStyleShadowHidden(CAttrValue& value)
{
	isShadowHidden = value.getBool();
	invalidate();
	return nullptr;
}

CErrorChain* CControlSurfaceEvents::attrUpdateFPS(CAttrValue& value)
{
	updateFPS = value.getDouble();
	return nullptr;
}

CErrorChain* CControlSurfaceEvents::onDynamicPaletteUpdated()
{
	invalidate();
	return nullptr;
}

// A range of an axis moved: the points are placed anew from their parameters.
CErrorChain* CControlSurfaceEvents::onMinMaxUpdate(CAttrMap&)
{
	for (std::int32_t i = 0; i < getLayerCount(); ++i)
		refreshLayer(i);
	return nullptr;
}

CErrorChain* CControlSurfaceEvents::onUpdateExportedReadouts()
{
	isReadoutUpdatePosted = false;
	return ZEM_PASS_UP_OBJ(updateReadouts(), getFullName());
}

// ---- Band modes, readouts and the unhold timer ----

CErrorChain* CControlSurfaceEvents::onUnholdTimer()
{
	return ZEM_PASS_UP_OBJ(stopUnholdTimer(), getFullName());
}

CErrorChain* CControlSurfaceEvents::onPopupResult(CAttrMap& params)
{
	if (CErrorChain* error = CControlSurfaceBase::onPopupResult(params))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	CAttrValue* index = params.findValueCStr("index");
	if (index == nullptr || selection == nullptr)
		return nullptr;
	const std::int32_t chosen = index->getInt();
	// A copy: a removal changes the selection.
	const CArray<CPointRef> selected = selection->getPoints();
	for (const CPointRef& ref : selected)
	{
		const CLayerData* layer = getLayer(ref.layer);
		CValueList* list = layer != nullptr && getPoint(ref) != nullptr ? dynamic_cast<CValueList*>(findObject(layer->filterModeValueList)) : nullptr;
		if (list == nullptr)
			continue;
		const std::int32_t k = chosen - list->getLeadingCount();
		if (k == (isSimpleXYMode ? -1 : -2))
			return ZEM_PASS_UP_OBJ(removePoints(ref, false, -1, true), getFullName());
		CUIParam* mode = layer->param(kParamFilterMode);
		if (k < 0 || mode == nullptr)
			continue;
		undoGroup.addUIParam(mode);
		mode->setValue(ref.point, -1, CUIParamValues(static_cast<double>(k)));
		undoGroup.commit(CString("Filter type change"));
	}
	return nullptr;
}

// Simple-xy curves have no band to step through.
CErrorChain* CControlSurfaceEvents::onSelNext()
{
	if (isSimpleXYParamMode() || selection == nullptr)
		return nullptr;
	return ZEM_PASS_UP_OBJ(selection->selectNeighbour(1), getFullName());
}

CErrorChain* CControlSurfaceEvents::onSelPrev()
{
	if (isSimpleXYParamMode() || selection == nullptr)
		return nullptr;
	return ZEM_PASS_UP_OBJ(selection->selectNeighbour(-1), getFullName());
}

} // namespace zem
