#include "UI/Controls/CControlSurfaceEvents.h"

#include "Core/CAttrValue.h"
#include "Core/CErrorChain.h"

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
