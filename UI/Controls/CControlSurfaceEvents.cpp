#include "UI/Controls/CControlSurfaceEvents.h"

#include "Core/CAttrValue.h"
#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "Core/CLogWriter.h"
#include "UI/CUIParam.h"
#include "UI/CValueList.h"
#include "UI/CViewArea.h"
#include "UI/EventParams.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

ZEM_ERROR_SOURCE("UI/Controls/CControlSurfaceEvents");

namespace zem {

CErrorChain* CControlSurfaceEvents::attrColorizedBandsEnable(CAttrValue& value)
{
	// Simple-xy curves have no bands to colour.
	const bool enabled = isSimpleXYMode ? false : value.getBool();
	if (enabled == isColorizedBands)
		return nullptr;
	isColorizedBands = enabled;
	if (!isSimpleXYMode)
		postUpdateExportedReadouts();
	invalidate();
	if (getInitState() < 3)
		return nullptr;
	return ZEM_PASS_UP_OBJ(raiseEvent(CString("colorized-bands-enable-changed"), false), getFullName());
}

CErrorChain* CControlSurfaceEvents::attrIsBandHidingEnabled(CAttrValue& value)
{
	isBandHiding = value.getBool();
	invalidate();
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
	if (!isGlued)
		isGluedReposition = false;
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

// A positive rate makes (or retunes) the child "update-timer"; none removes it.
CErrorChain* CControlSurfaceEvents::attrUpdateFPS(CAttrValue& value)
{
	updateFPS = value.getDouble();
	const std::int32_t fps = value.getInt();
	CObject* timer = updateTimer.get();
	if (fps <= 0)
	{
		if (timer != nullptr)
		{
			hookUpdateTimer(false);
			timer->release();
		}
		updateTimer.reset();
		return nullptr;
	}
	if (timer != nullptr)
		return ZEM_PASS_UP_OBJ(timer->setAttrInt(CString("fps"), fps, true), getFullName());
	CAttrMap attrs;
	attrs.findOrInsertCStr("fps")->value.setInt(fps);
	if (CErrorChain* error = createChild(timer, getAttrString("timer-tag"), CString("update-timer"), false, &attrs))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	updateTimer.bind(this, timer->getFullName(), CString(), nullptr, CString());
	updateTimer.setRequired(true);
	if (isDraggingPoints)
		hookUpdateTimer(true);
	return nullptr;
}

CErrorChain* CControlSurfaceEvents::onDynamicPaletteUpdated()
{
	postUpdateExportedReadouts();
	invalidate();
	return nullptr;
}

// A range of an axis moved: the layers placed on it are read anew from their parameters.
CErrorChain* CControlSurfaceEvents::onMinMaxUpdate(CAttrMap& params)
{
	CAttrValue* sender = params.findValueCStr("sender");
	const CString path = sender != nullptr ? sender->getString() : CString();
	CTarget<CMinMax*> changed;
	changed.bind(this, path, CString(), nullptr, CString());
	if (changed.get() == nullptr)
	{
		const CString& name = getFullName();
		char line[kLogLineMax + 1];
		if (name.isEmpty())
			std::snprintf(line, sizeof line, "Unable to find min/max object: %s", path.toNarrow().c_str());
		else
			std::snprintf(line, sizeof line, "Unable to find min/max object: %s // %s", path.toNarrow().c_str(), name.toNarrow().c_str());
		writeLog(line, true);
		return nullptr;
	}
	for (std::int32_t i = 0; i < getLayerCount(); ++i)
	{
		CLayerData& layer = *getLayer(i);
		const bool isX = isSameMinMaxTarget(layer.minMaxX, changed);
		const bool isY = isSameMinMaxTarget(layer.minMaxY, changed);
		CUIParam* reread[3] = {(isX || isY) ? layer.param(kParamXY) : nullptr, isX ? layer.param(kParamX) : nullptr,
			isY ? layer.param(kParamY) : nullptr};
		for (CUIParam* uiParam : reread)
			if (uiParam != nullptr)
				if (CErrorChain* error = onLayerParamChange(i, uiParam, 0, 0))
					return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	return nullptr;
}

bool CControlSurfaceEvents::isSameMinMaxTarget(const CTarget<CMinMax*>& a, const CTarget<CMinMax*>& b)
{
	return a.isBoundAlike(b);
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

namespace zem {

// ---- Commands ----

CErrorChain* CControlSurfaceEvents::onReset(CAttrMap& params)
{
	CAudioInterfaceClient* client = interfaceClient.get();
	if (client == nullptr)
		return nullptr;
	CAttrValue* title = params.findValueCStr("title");
	const CString titleText = title != nullptr ? title->getString() : CString();
	const CString name = titleText.isEmpty()
		? CString("Control surface reset")
		: titleText + CString(" (") + client->getGroupName(eventIntParam(params, "group", 0)) + CString(") reset");
	const std::int32_t undoId = client->createUndoData(name, false, -1);
	for (CLayerData* layer : layers)
		if (layer->editable && !layer->inactive)
			resetPointParams(*layer, -1, undoId);
	client->submitUndoData(undoId, name);
	return nullptr;
}

CErrorChain* CControlSurfaceEvents::onCopyGroup(CAttrMap& params)
{
	const std::int32_t target = eventIntParam(params, "text", 0) - 1;
	for (CLayerData* layer : layers)
	{
		if (!layer->editable || layer->inactive)
			continue;
		for (EParamRole role : {kParamCount, kParamXY, kParamX, kParamY, kParamBandwidth, kParamDynamics, kParamFilterMode,
				 kParamPrevFilterMode})
			if (CUIParam* uiParam = layer->param(role))
			{
				uiParam->copyToGroup(target);
				break;
			}
	}
	return nullptr;
}

// ---- Timers ----

CErrorChain* CControlSurfaceEvents::onUpdateTimer()
{
	return ZEM_PASS_UP_OBJ(commitPendingMoves(), getFullName());
}

// While a gesture runs the update timer's ticks write what moved.
void CControlSurfaceEvents::hookUpdateTimer(bool isHooked)
{
	if (!hookedTimerName.isEmpty())
	{
		unlistenObject(hookedTimerName, CString("tick"));
		hookedTimerName = CString();
	}
	CObject* timer = isHooked ? updateTimer.get() : nullptr;
	if (timer == nullptr)
		return;
	hookedTimerName = timer->getFullName();
	listenObject(hookedTimerName, CString("tick"), CString("update-timer"));
}

CErrorChain* CControlSurfaceEvents::onFreqNotifyTimer()
{
	if (CObject* popup = freqNotifyPopup.get())
		popup->releaseBridged();
	freqNotifyPopup.reset();
	return nullptr;
}

CErrorChain* CControlSurfaceEvents::onAutoScrollTimer()
{
	const CAreaRect& size = viewArea()->totalRect();
	if (isSlider || bandwidthDrag.isActive || dynamicsDrag.isActive || isSimpleXYDrawing || size.width < 0.1 ||
		size.height < 0.1)
		return nullptr;
	if (isRubberBand)
	{
		double x = 0.0;
		double y = 0.0;
		getMousePos(x, y, false, true);
		updateScrollOffsets();
		scrollIntoView(true, x / size.width, 1.0 - y / size.height);
		if (CErrorChain* error = stepAutoScroll())
			return ZEM_PASS_UP_OBJ(error, getFullName());
		CErrorChain* error = updateRubberBand(x, y);
		showGestureState();
		return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	if (!isScrollToSelection)
		return nullptr;
	bool isFirst = true;
	for (const CPointRef& ref : selection->getPoints())
		if (const CPointData* p = getPoint(ref))
		{
			scrollIntoView(isFirst, p->x, p->y);
			isFirst = false;
		}
	if (const CPointData* current = getPoint(selection->getCurrentPoint()))
		scrollIntoView(isFirst, current->x, current->y);
	return ZEM_PASS_UP_OBJ(stepAutoScroll(), getFullName());
}

// The scroller view of an axis: its offset and visible ratio (0 and 1 when it does not
// scroll) and its size in pixels; false when it does not resolve.
bool CControlSurfaceEvents::axisScroll(bool isX, CView*& view, double& offset, double& ratio, double& size)
{
	view = isX ? scrollerBaseViewX.get() : scrollerBaseViewY.get();
	if (view == nullptr)
		return false;
	const bool scrolls = view->isScrollable();
	offset = scrolls ? view->getAttrDouble(isX ? "offset-x" : "offset-y") : 0.0;
	ratio = scrolls ? view->getAttrDouble(isX ? "ratio-x" : "ratio-y") : 1.0;
	const CAreaRect& rect = view->viewArea()->totalRect();
	size = isX ? rect.width : rect.height;
	return true;
}

void CControlSurfaceEvents::updateScrollOffsets()
{
	if (getInitState() < 4)
		return;
	for (bool isX : {true, false})
	{
		CView* view = nullptr;
		double offset = 0.0;
		double ratio = 1.0;
		double size = 0.0;
		(isX ? scrollTargetX : scrollTargetY) = axisScroll(isX, view, offset, ratio, size) ? offset : 0.0;
	}
	isScrollToSelection = true;
}

void CControlSurfaceEvents::scrollIntoView(bool isFirst, double x, double y)
{
	constexpr double kInside = 20.0;
	for (bool isX : {true, false})
	{
		CView* view = nullptr;
		double offset = 0.0;
		double r = 1.0;
		double s = 0.0;
		if (!axisScroll(isX, view, offset, r, s) || s < 0.1)
			continue;
		double& target = isX ? scrollTargetX : scrollTargetY;
		const double d = isFirst ? offset : target;
		const double g = (isX ? x : 1.0 - y) * s;
		if (g > (d + r) * s - kInside)
			target = d + (g + kInside - r * s - d * s) / s;
		else if (g < d * s + kInside)
			target = d + (g - kInside - d * s) / s;
		else
			continue;
		target = std::min(std::max(target, 0.0), 1.0 - r);
	}
}

CErrorChain* CControlSurfaceEvents::stepAutoScroll()
{
	bool isMoved = false;
	for (bool isX : {true, false})
	{
		CView* view = nullptr;
		double offset = 0.0;
		double r = 1.0;
		double s = 0.0;
		if (!axisScroll(isX, view, offset, r, s))
			continue;
		double n = 0.85 * offset + 0.15 * (isX ? scrollTargetX : scrollTargetY);
		if (n + r > 1.0)
			n = 1.0 - r;
		const char* name = isX ? "offset-x" : "offset-y";
		const double current = view->getAttrDouble(name);
		if (std::abs(n - current) <= (std::abs(n) + std::abs(current)) * 2.2204461e-16)
			continue;
		if (CErrorChain* error = view->setAttrDouble(CString(name), n, true))
			return ZEM_PASS_UP_OBJ(error, getFullName());
		isMoved = true;
	}
	if (!isMoved)
		isScrollToSelection = false;
	return nullptr;
}

} // namespace zem
