/*
 * Reacts to attribute changes, popup results, right button, wheel and extra button input, zoom,
 * pan and timers on a surface of layered points. Drawing and wheel edits change the point data
 * first and mark the point as moved; commitPendingMoves then passes the moves on, at once for the
 * wheel, and on update timer ticks or at the release for right button drawing. Parameter edits
 * join undoGroup, which is committed once the values are written. Zoom, pan and auto scroll work
 * on the offset and ratio attributes of the scroller views, both fractions of the whole axis.
 * Errors come back as a CErrorChain pointer, null on success, and stop the handler that meets
 * them.
 */
#include "UI/Controls/CControlSurfaceEvents.h"

#include "Core/CAttrMap.h"
#include "Core/CAttrValue.h"
#include "Core/CClipboard.h"
#include "Core/CErrorChain.h"
#include "Core/CLogWriter.h"
#include "Core/CNumberRounding.h"
#include "UI/CUIParam.h"
#include "UI/CValueList.h"
#include "UI/CViewArea.h"
#include "UI/EventParams.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

ZEM_ERROR_SOURCE("UI/Controls/CControlSurfaceEvents");

namespace zem {

// In simple-xy mode the result is false whatever the attribute says, so a request for colours
// there can still switch an earlier true state off.
CErrorChain* CControlSurfaceEvents::attrColorizedBandsEnable(CAttrValue& value)
{
	// Simple-xy curves have no bands to colour.
	const bool enabled = isSimpleXYMode ? false : value.getBool();
	// Setting the same state again ends here, so it neither redraws nor raises the event.
	if (enabled == isColorizedBands)
		return nullptr;
	isColorizedBands = enabled;
	if (!isSimpleXYMode)
		postUpdateExportedReadouts();
	invalidate();
	// Below init state 3 the new state is stored and redrawn but not announced to listeners.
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
	// The reposition flag belongs to glued mode and must not outlive it.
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
	// The field keeps the fractional rate, while the timer and the removal test below use the
	// integer reading of the same attribute.
	updateFPS = value.getDouble();
	const std::int32_t fps = value.getInt();
	CObject* timer = updateTimer.get();
	if (fps <= 0)
	{
		if (timer != nullptr)
		{
			// Stop listening before the release, while the timer named in hookedTimerName still
			// exists.
			hookUpdateTimer(false);
			timer->release();
		}
		updateTimer.reset();
		return nullptr;
	}
	// An existing timer is retuned in place, so a hook made for a running gesture stays valid.
	if (timer != nullptr)
		return ZEM_PASS_UP_OBJ(timer->setAttrInt(CString("fps"), fps, true), getFullName());
	CAttrMap attrs;
	attrs.findOrInsertCStr("fps")->value.setInt(fps);
	if (CErrorChain* error = createChild(timer, getAttrString("timer-tag"), CString("update-timer"), false, &attrs))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	updateTimer.bind(this, timer->getFullName(), CString(), nullptr, CString());
	updateTimer.setRequired(true);
	// A drag that began while there was no timer had nothing to hook, so its hook is made up for
	// here.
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
		// An unknown range is logged and not returned as an error, so the caller carries on.
		// snprintf cuts a long path to the buffer and still ends it with a null.
		writeLog(line, true);
		return nullptr;
	}
	for (std::int32_t i = 0; i < getLayerCount(); ++i)
	{
		CLayerData& layer = *getLayer(i);
		const bool isX = isSameMinMaxTarget(layer.minMaxX, changed);
		const bool isY = isSameMinMaxTarget(layer.minMaxY, changed);
		// The combined parameter is read again when either axis matches, the single ones just for
		// their own axis. If the X range moved, kParamXY and kParamX are read and kParamY is left;
		// a range shared by both axes brings in all three. Roles the layer lacks are null and
		// skipped.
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
	// Lowered before the update, so the flag does not stay up when updateReadouts fails.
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
		// The popup index also counts the list's leading entries, which are not filter modes. With
		// 2 leading entries, choice 5 is mode 3, while choices 0 and 1 give -2 and -1.
		const std::int32_t k = chosen - list->getLeadingCount();
		// Removal sits on the last leading entry in simple-xy mode and on the one before it
		// otherwise. The return also ends the loop, so the remaining copied references are not
		// used after points have gone.
		if (k == (isSimpleXYMode ? -1 : -2))
			return ZEM_PASS_UP_OBJ(removePoints(ref, false, -1, true), getFullName());
		CUIParam* mode = layer->param(kParamFilterMode);
		// Other leading entries end up here with a negative k and change nothing.
		if (k < 0 || mode == nullptr)
			continue;
		// The parameter has to join the undo group before its value changes. Each point gets its
		// own commit.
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

// ---- Right button, wheel, extra buttons, zoom and pan ----

namespace {

// Below this many pixels of diagonal a zoom rectangle is taken for a click.
constexpr double kMinZoomDiagonal = 10.0;

} // namespace

// Turns a pixel column back into a value on the current layer's X range. Without a layer or a
// range it gives 1.0.
double CControlSurfaceEvents::frequencyAtPixel(double x)
{
	CLayerData* layer = getLayer(currentLayer);
	CMinMax* range = layer != nullptr ? layer->minMaxX.get() : nullptr;
	if (range == nullptr)
		return 1.0;
	const double m = range->minValue;
	const double M = range->maxValue;
	double f = m;
	// A logarithmic range needs both ends above zero; otherwise f keeps the range's start.
	if (!range->isLog || (m > 0.0 && M > 0.0))
	{
		// The last pixel column maps to 1, hence the width less one; the floor of 1.1 keeps the
		// divisor above zero. With plotX 0 and plotWidth 101, x = 50 gives u = 0.5, which on an
		// unwarped logarithmic range of 20 to 20000 is about 632.
		double u = (x - plotX) / (std::max(1.1, plotWidth) - 1.0);
		const double p = range->effectivePower();
		// The inverse exponent undoes the warp, so it has to be applied before u is spread over
		// the range.
		if (CMinMax::isWarping(p))
			u = std::pow(u, 1.0 / p);
		f = range->isLog ? std::exp(std::log(M / m) * u + std::log(m)) : m + (M - m) * u;
	}
	// Left of a warped range the power has no real value: the range's start is copied.
	return std::isfinite(f) ? f : m;
}

CErrorChain* CControlSurfaceEvents::copyFrequency(double x)
{
	// llround has no defined result outside the 64-bit range, so the value is limited first.
	// 440.126 becomes 44013 hundredths, written with two decimals.
	const double hundredths = std::clamp(frequencyAtPixel(x) * 100.0, -9.0e18, 9.0e18);
	setClipboardText(CString::fromFixed(std::llround(hundredths), 2));
	return ZEM_PASS_UP_OBJ(showFrequencyNotification(), getFullName());
}

// A short-lived view under "freq-notify-parent" tells that the frequency was copied; its own
// timer ends it.
CErrorChain* CControlSurfaceEvents::showFrequencyNotification()
{
	CObject* parent = nullptr;
	if (CErrorChain* error = findObjectChecked(getAttrString("freq-notify-parent"), parent))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// A notification still on screen is taken down first, so repeated copies do not pile up. Its
	// timer binding goes before the popup that holds the timer.
	if (CObject* shown = freqNotifyPopup.get())
	{
		freqNotifyTimer.reset();
		shown->releaseBridged();
		freqNotifyPopup.reset();
	}
	CObject* popup = nullptr;
	if (CErrorChain* error = parent->createChild(popup, getAttrString("freq-notify-tag"), CString("freq-notify"), false))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	freqNotifyPopup.bind(this, popup->getFullName(), CString(), nullptr, CString());
	// The timer is addressed by its path below the popup, so this can be bound only once the popup
	// exists and has a full name.
	freqNotifyTimer.bind(this, popup->getFullName() + CString(".timer"), CString(), nullptr, CString());
	freqNotifyTimer.setRequired(true);
	freqNotifyTimer.listenEvent(CString("tick"), CString("freq-notify-timer"));
	return nullptr;
}

// The choices are tried in a fixed order: copying the frequency takes the whole press, then the
// command runs, then Alt starts panning if zooming is enabled. What is left becomes either
// freehand drawing or the filter type popup.
CErrorChain* CControlSurfaceEvents::onMousePressR(CAttrMap& params)
{
	const double x = eventDoubleParam(params, "x");
	const double y = eventDoubleParam(params, "y");
	if (isCopyFreqToClipboard)
		return ZEM_PASS_UP_OBJ(copyFrequency(x), getFullName());
	if (CErrorChain* error = runCommand(CString("mouse-press-r")))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (eventBoolParam(params, "is-alt") && isZoomingEnabled)
	{
		const CLayerData* layer = getLayer(currentLayer);
		pointDrag.start(this, nullptr, layer != nullptr && layer->vertical ? 1 : 0, true, true);
		// Panning returns before the layer parameters are held, and the matching release leaves
		// through its own branch without calling endRightGesture.
		setPanning(true);
		return nullptr;
	}
	holdLayerParams();
	if (isFreehandAllowed)
	{
		if (CErrorChain* error = startPathDrawing(eventBoolParam(params, "is-ctrl"), x, y))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	else
	{
		// The popup may take the release: the timer lets the held values through all the same.
		if (CErrorChain* error = startUnholdTimer())
			return ZEM_PASS_UP_OBJ(error, getFullName());
		if (CErrorChain* error = openFilterTypePopup(x, y))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	// Drawing and popup both get here; endRightGesture takes the hook off again at the release.
	hookUpdateTimer(true);
	requestLayoutUpdate();
	return nullptr;
}

CErrorChain* CControlSurfaceEvents::onMouseReleaseR(CAttrMap& params)
{
	// In this mode the press did nothing but copy, so there is no gesture to end.
	if (isCopyFreqToClipboard)
		return nullptr;
	if (isPanningNow)
	{
		pointDrag.stop();
		setPanning(false);
		return nullptr;
	}
	if (CErrorChain* error = endRightGesture())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// pathLength still holds the finished gesture's length, since endRightGesture leaves it alone.
	// A shorter path counts as a click.
	const bool isDrawn = isFreehandAllowed && pathLength >= freehandRightButtonDelta;
	const bool isOnSelected = selection != nullptr && selection->isSelectedPointViewAt(eventDoubleParam(params, "x"), eventDoubleParam(params, "y"));
	// A plain right click away from the selected points selects the whole current layer. Slider
	// surfaces and drawn paths keep the selection as it is.
	if (!isOnSelected && !isSlider && !isDrawn)
		selectLayerPoints(currentLayer);
	return ZEM_PASS_UP_OBJ(runCommand(CString("mouse-release-r")), getFullName());
}

CErrorChain* CControlSurfaceEvents::endRightGesture()
{
	// Moves made since the last timer tick are written first, so that they fall inside the undo
	// step committed next.
	if (CErrorChain* error = commitPendingMoves())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	undoGroup.commit(CString("Control point position change"));
	// An empty list lets the next gesture add its own parameter to the undo group.
	gestureParams.clear();
	isSimpleXYDrawing = false;
	requestLayoutUpdate();
	hookUpdateTimer(false);
	if (CErrorChain* error = startUnholdTimer())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	stopBandwidthDrag();
	return nullptr;
}

void CControlSurfaceEvents::selectLayerPoints(std::int32_t layerIndex)
{
	const CLayerData* layer = getLayer(layerIndex);
	if (selection == nullptr || layer == nullptr)
		return;
	// Cleared before the editable test, so a layer that cannot be edited does not leave another
	// layer's points selected.
	selection->clear(false);
	if (!layer->editable)
		return;
	for (const CPointView& view : pointViews)
		if (view.layer == layerIndex)
			selection->add(CPointRef{view.layer, view.point}, true);
	invalidate();
}

// A path drawing gesture from (x, y): no hover while it runs, its first step drawn.
CErrorChain* CControlSurfaceEvents::startPathDrawing(bool reset, double x, double y)
{
	pathLength = 0.0;
	lastPathX = x;
	lastPathY = y;
	hoveredPoints.clear();
	hoveredPoint = CPointRef{};
	hoveredSlider = CPointRef{};
	isReadoutsDirty = true;
	invalidate();
	isSimpleXYDrawing = true;
	gestureParams.clear();
	// Start and end are the same point here, so the step adds no length. A slider surface draws at
	// once; the others wait until the path reaches freehandRightButtonDelta.
	return ZEM_PASS_UP_OBJ(drawAlongPath(reset, x, y), getFullName());
}

CErrorChain* CControlSurfaceEvents::drawAlongPath(bool reset, double x, double y)
{
	const double x0 = lastPathX;
	const double y0 = lastPathY;
	lastPathX = x;
	lastPathY = y;
	pathLength += std::hypot(x - x0, y - y0);
	// The last position and the length have already moved on, so once the threshold is reached
	// just the newest segment is drawn, not the path from the start.
	if (!isSlider && pathLength < freehandRightButtonDelta)
		return nullptr;
	const double xLo = std::min(x0, x);
	const double xHi = std::max(x0, x);
	const double yLo = std::min(y0, y);
	const double yHi = std::max(y0, y);
	for (const CPointView& view : pointViews)
	{
		CLayerData* layer = getLayer(view.layer);
		CPointData* point = getPoint(CPointRef{view.layer, view.point});
		if (layer == nullptr || point == nullptr || !layer->editable || layer->inactive)
			continue;
		// Across the columns: x for a vertical layer, y for the others.
		const bool alongX = layer->vertical;
		const double c = alongX ? view.x : view.y;
		const double v = alongX ? x : y;
		const double u = alongX ? x0 : y0;
		// A point without a neighbour on one side keeps this huge distance, so its column reaches
		// out to the edge and beyond.
		double up = 1e10;
		double down = 1e10;
		for (const CPointView& other : pointViews)
		{
			CLayerData* otherLayer = getLayer(other.layer);
			if (&other == &view || otherLayer == nullptr || !otherLayer->editable || otherLayer->inactive
				|| getPoint(CPointRef{other.layer, other.point}) == nullptr)
				continue;
			// Views at exactly the same coordinate give d = 0 and do not narrow the column; they
			// are all drawn together.
			const double d = (alongX ? other.x : other.y) - c;
			if (d > 0.0)
				up = std::min(up, d);
			else if (d < 0.0)
				down = std::min(down, -d);
		}
		// w is how far along the segment the point is met, and -1 means not met. A fast move from
		// 100 to 200 passes a point at 140 with w = 0.4, so columns the pointer jumped over are
		// still drawn.
		double w = -1.0;
		// The column reaches halfway to each neighbour. For centres 100, 140 and 200 the middle
		// one covers 120 to 170, and a pointer inside it sets the value at the segment's end. The
		// relative test below avoids dividing by a segment with almost no extent.
		if (c - down / 2.0 < v && v < c + up / 2.0)
			w = 1.0;
		else if (alongX ? (c > xLo && c < xHi) : (c > yLo && c < yHi))
			w = std::fabs(v - u) <= std::fabs(v) * 2.2204461e-16 ? 1.0 : std::fabs((c - u) / (v - u));
		if (w <= 0.0)
			continue;
		// A combined parameter is preferred as the carrier; failing that, the one for the axis
		// being drawn.
		const EParamRole carrierRole = layer->param(kParamXY) != nullptr ? kParamXY : (alongX ? kParamY : kParamX);
		CUIParam* carrier = layer->param(carrierRole);
		const CPointRef ref{view.layer, view.point};
		// Drawing over a band that is off switches it on.
		bool isRepositioned = false;
		if (CErrorChain* error = toggleBandMode(ref, true, true, isRepositioned))
			return ZEM_PASS_UP_OBJ(error, getFullName());
		// Pixels grow downwards and Y positions upwards, hence the 1.0 minus. With plotY 0,
		// plotHeight 200, a step from y 50 to 100 and w = 0.5, the pixel is 75 and the position
		// 0.625.
		double position = alongX ? 1.0 - (y0 + w * (y - y0) - plotY) / plotHeight : (x0 + w * (x - x0) - plotX) / plotWidth;
		if (reset && layer->param(kParamY) != nullptr)
			position = layer->param(kParamY)->getDefNormValue(view.point, 0);
		if (alongX)
		{
			// The raw field keeps the unlimited position beside the clamped one.
			point->rawY = position;
			point->y = clampPosition(position);
		}
		else
		{
			point->rawX = position;
			point->x = clampPosition(position);
		}
		markPointMoved(ref);
		// Filling gestureParams stops later steps of the same gesture from adding the carrier
		// again.
		if (gestureParams.isEmpty() && carrier != nullptr)
		{
			undoGroup.addUIParam(carrier);
			gestureParams.add(carrier);
		}
	}
	return nullptr;
}

// ---- Wheel and extra buttons ----

CErrorChain* CControlSurfaceEvents::onMouseWheel(CAttrMap& params)
{
	CGlobalSettings* settings = globalSettings.get();
	// Shift and wheel precision multiply: a delta of 1 with precisions 0.1 and 0.05 gives a step
	// of 0.005. Without settings both factors are 1.
	const double shift = eventBoolParam(params, "is-shift") && settings != nullptr ? settings->getShiftKeyPrecision() : 1.0;
	const double step = eventDoubleParam(params, "delta") * shift * (settings != nullptr ? settings->getMouseWheelPrecision() : 1.0);
	// A sweep's points take the wheel as bands.
	const bool isSweeping = sweep.isRunning();
	if (isSlider || (isSimpleXYMode && !isSweeping))
	{
		// A simple-xy drag already sets the values, so the wheel is ignored until it ends.
		if (isSimpleXYMode && isDraggingPoints)
			return nullptr;
		const CPointRef target = wheelValueTarget(eventDoubleParam(params, "x"));
		if (target.isNone())
			return nullptr;
		if (CErrorChain* error = wheelValue(target, step))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	else if (CErrorChain* error = wheelBandwidth(step, eventBoolParam(params, "is-ctrl") && !isSweeping))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (!hoveredPoint.isNone())
		postUpdateExportedReadouts();
	return nullptr;
}

// Simple-xy mode: the point view nearest the pointer by x alone; slider mode: the hovered slider's
// point.
CControlSurfaceStructs::CPointRef CControlSurfaceEvents::wheelValueTarget(double x) const
{
	// While points are dragged no slider is offered, and wheelValue is not called.
	if (!isSimpleXYMode)
		return isDraggingPoints ? CPointRef{} : hoveredSlider;
	CPointRef nearest;
	double best = 0.0;
	for (const CPointView& view : pointViews)
	{
		const CLayerData* layer = getLayer(view.layer);
		if (layer == nullptr || !layer->editable)
			continue;
		const double d = std::fabs(view.x - x);
		// The first editable view is taken whatever its distance. The strict comparison keeps the
		// earlier view when two are equally near.
		if (nearest.isNone() || d < best)
		{
			nearest = CPointRef{view.layer, view.point};
			best = d;
		}
	}
	return nearest;
}

CErrorChain* CControlSurfaceEvents::wheelValue(const CPointRef& target, double step)
{
	const CLayerData* layer = getLayer(target.layer);
	CPointData* point = getPoint(target);
	if (layer == nullptr || point == nullptr || !layer->editable || layer->inactive || layer->hidePoints)
		return nullptr;
	// During a drag the wheel step joins the drag's undo group, so the group is neither restarted
	// here nor committed below.
	if (!isDraggingPoints)
		undoGroup.restart();
	if (point->fixedX || isSimpleXYMode)
	{
		// The step starts from y and not from rawY, so an earlier overshoot need not be wound back
		// before the point moves again.
		point->rawY = point->y + step;
		point->y = clampPosition(point->rawY);
	}
	else
	{
		point->rawX = point->x + step;
		point->x = clampPosition(point->rawX);
	}
	markPointMoved(target);
	if (CErrorChain* error = commitPendingMoves())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	invalidateChangedPoints();
	if (!isDraggingPoints)
		undoGroup.commit(CString());
	return nullptr;
}

CErrorChain* CControlSurfaceEvents::wheelBandwidth(double step, bool isCtrl)
{
	if (!isDraggingPoints)
		undoGroup.restart();
	CArray<CPointRef> targets;
	// A drag applies the wheel to the whole selection; otherwise just the hovered point is
	// changed.
	if (isDraggingPoints && selection != nullptr)
		targets = selection->getPoints();
	else if (!hoveredPoint.isNone())
		targets.add(hoveredPoint);
	bool isFirst = true;
	for (const CPointRef& ref : targets)
	{
		CPointData* point = getPoint(ref);
		if (point == nullptr)
			continue;
		// Ctrl turns to dynamics just on layers that have that parameter; on the others it still
		// changes the bandwidth. Both stay within 0 to 1, so 0.95 plus 0.1 gives 1.
		if (isCtrl && getLayer(ref.layer)->param(kParamDynamics) != nullptr)
			point->dynamics = std::clamp(point->dynamics + step, 0.0, 1.0);
		else
			point->bandwidth = std::clamp(point->bandwidth + step, 0.0, 1.0);
		markPointMoved(ref);
		if (CErrorChain* error = commitPendingMoves())
			return ZEM_PASS_UP_OBJ(error, getFullName());
		// The band under the wheel becomes the selected one.
		if (isFirst && !isDraggingPoints && selection != nullptr && !(selection->getCurrentPoint() == ref))
		{
			selection->clear(false);
			selection->publishToParams(ref);
		}
		isFirst = false;
	}
	if (!isDraggingPoints)
		undoGroup.commit(CString());
	return nullptr;
}

CErrorChain* CControlSurfaceEvents::onMouseXbuttonRelease(CAttrMap& params)
{
	const CLayerData* layer = getLayer(hoveredPoint.layer);
	if (layer == nullptr || getPoint(hoveredPoint) == nullptr)
		return nullptr;
	CUIParam* type = layer->param(kParamFilterMode);
	CValueList* list = dynamic_cast<CValueList*>(findObject(layer->filterModeValueList));
	if (type == nullptr || list == nullptr)
		return nullptr;
	// The leading entries are not filter modes, so they are left out of the cycle.
	const std::int32_t n = list->getValues().count() - list->getLeadingCount();
	if (n <= 0)
		return nullptr;
	std::int32_t t = roundToInt32(type->getValue(hoveredPoint.point)[0]);
	const std::int32_t which = eventIntParam(params, "xbutton", 0);
	t += which == 1 ? 1 : which == 2 ? -1 : 0;
	// The type wraps at both ends. With 8 modes, button 1 on mode 7 gives 8 and then 0, while
	// button 2 on mode 0 gives -1 and then 7.
	if (t < 0)
		t = n - 1;
	else if (t > n - 1)
		t = 0;
	undoGroup.restart();
	undoGroup.addUIParam(type);
	type->setValue(hoveredPoint.point, -1, CUIParamValues(static_cast<double>(t)));
	undoGroup.commit(CString());
	return nullptr;
}

// ---- Zoom and pan ----

bool CControlSurfaceEvents::scrollState(CView* view, bool horizontal, double& offset, double& ratio, double& minRatio) const
{
	if (view == nullptr)
		return false;
	// A view that does not scroll still counts as success and reports the whole axis visible from
	// its start. False is kept for a missing view, so callers may use the view after true.
	offset = 0.0;
	ratio = 1.0;
	minRatio = 0.0;
	const CViewArea* area = view->viewArea();
	if (area == nullptr || !area->isScrollable())
		return true;
	const char* offsetName = horizontal ? "offset-x" : "offset-y";
	const char* ratioName = horizontal ? "ratio-x" : "ratio-y";
	offset = view->getAttrDouble(offsetName);
	ratio = view->hasAttr(ratioName) ? view->getAttrDouble(ratioName) : 1.0;
	minRatio = horizontal ? area->minRatioX() : area->minRatioY();
	return true;
}

// A move while panning: the visible window follows the pointer's step.
CErrorChain* CControlSurfaceEvents::stepPan(bool isPrecision)
{
	pointDrag.update(isPrecision, false);
	pointDrag.wrapMouseCursor();
	// Without a record there is no step to read, and a plot without size would mean dividing by
	// zero.
	if (pointDrag.recordCount() == 0 || plotWidth <= 0.0 || plotHeight <= 0.0)
		return nullptr;
	// The pointer's step in pixels becomes a fraction of the plot: 50 pixels at scale 1 over a
	// width of 500 moves the window by 0.1.
	const CDragRecord& axis = *pointDrag.record(0);
	return ZEM_PASS_UP_OBJ(
		panView(axis.stepX * pointDrag.stepScale / plotWidth, axis.stepY * pointDrag.stepScale / plotHeight), getFullName());
}

CErrorChain* CControlSurfaceEvents::panView(double dx, double dy)
{
	const struct
	{
		CView* view;
		bool horizontal;
		double step;
	} axes[] = {{scrollerBaseViewX.get(), true, dx}, {scrollerBaseViewYAlt.get(), false, dy}};
	for (const auto& axis : axes)
	{
		double offset = 0.0;
		double ratio = 1.0;
		double minRatio = 0.0;
		if (!scrollState(axis.view, axis.horizontal, offset, ratio, minRatio))
			continue;
		// The window stops at both ends. Offset 0.7 with ratio 0.25 and step 0.1 would end at
		// 1.05, so the offset becomes 0.75. With a ratio of 1 it comes out as 0.
		double moved = std::max(0.0, offset + axis.step);
		if (moved + ratio > 1.0)
			moved = 1.0 - ratio;
		if (CErrorChain* error = axis.view->setAttrDouble(CString(axis.horizontal ? "offset-x" : "offset-y"), moved, true))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	return nullptr;
}

CErrorChain* CControlSurfaceEvents::applyZoomRect(double endX, double endY)
{
	const double ax = clampPosition(zoomAnchorX);
	const double ay = clampPosition(zoomAnchorY);
	const double bx = clampPosition(endX);
	const double by = clampPosition(endY);
	// The corners are fractions, so they are scaled to pixels before measuring. On a 500 by 300
	// plot, 0.01 by 0.02 is 5 by 6 pixels, a diagonal of about 7.8, and nothing is zoomed.
	if (std::hypot((bx - ax) * plotWidth, (by - ay) * plotHeight) < kMinZoomDiagonal)
		return nullptr;
	if (CErrorChain* error = zoomAxis(scrollerBaseViewX.get(), true, ax, bx))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(zoomAxis(scrollerBaseViewYAlt.get(), false, ay, by), getFullName());
}

// A narrow rectangle grows around its centre to the view's minimum ratio.
CErrorChain* CControlSurfaceEvents::zoomAxis(CView* view, bool horizontal, double a, double b)
{
	double offset = 0.0;
	double ratio = 1.0;
	double minRatio = 0.0;
	if (!scrollState(view, horizontal, offset, ratio, minRatio))
		return nullptr;
	double lo = std::min(a, b);
	double r = std::fabs(b - a);
	if (minRatio > r)
	{
		// Half the missing width goes to each side. From 0.50 to 0.52 with a minimum of 0.1, the
		// start becomes 0.46 and the window ends at 0.56, still centred on 0.51.
		lo += (r - minRatio) / 2.0;
		r = minRatio;
	}
	if (CErrorChain* error = view->setAttrDouble(CString(horizontal ? "ratio-x" : "ratio-y"), r, true))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// The offset follows the ratio because its limit depends on it: a window of 0.1 may start at
	// 0.9 at the latest. The inner max keeps the upper bound from falling below the lower one,
	// which std::clamp does not allow.
	return ZEM_PASS_UP_OBJ(view->setAttrDouble(CString(horizontal ? "offset-x" : "offset-y"), std::clamp(lo, 0.0, std::max(0.0, 1.0 - r)), true),
		getFullName());
}

CErrorChain* CControlSurfaceEvents::resetZoom()
{
	const struct
	{
		CView* view;
		const char* offset;
		const char* ratio;
	} axes[] = {{scrollerBaseViewX.get(), "offset-x", "ratio-x"}, {scrollerBaseViewYAlt.get(), "offset-y", "ratio-y"}};
	for (const auto& axis : axes)
	{
		if (axis.view == nullptr)
			continue;
		// Offset 0 fits any ratio, so the window can go to the start before it is widened.
		if (CErrorChain* error = axis.view->setAttrDouble(CString(axis.offset), 0.0, true))
			return ZEM_PASS_UP_OBJ(error, getFullName());
		if (CErrorChain* error = axis.view->setAttrDouble(CString(axis.ratio), 1.0, true))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	// Otherwise the auto scroll timer would go on pulling the offsets towards its old targets.
	isScrollToSelection = false;
	return nullptr;
}

// ---- Freeform drawing events ----

CErrorChain* CControlSurfaceEvents::onToggleFreeformDrawing(CAttrMap&)
{
	const CLayerData* layer = getLayer(currentLayer);
	if (layer == nullptr)
		return nullptr;
	return ZEM_PASS_UP_OBJ(setFreeformDrawing(currentLayer, !layer->freeformOn), getFullName());
}

CErrorChain* CControlSurfaceEvents::onDisableFreeformDrawing()
{
	return ZEM_PASS_UP_OBJ(setFreeformDrawing(currentLayer, false), getFullName());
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
	// The undo data is created before the first parameter is reset and submitted after the last,
	// so one undo step covers all layers. A title "Bands" and a group named "Left" give "Bands
	// (Left) reset".
	const std::int32_t undoId = client->createUndoData(name, false, -1);
	for (CLayerData* layer : layers)
		if (layer->editable && !layer->inactive)
			resetPointParams(*layer, -1, undoId);
	client->submitUndoData(undoId, name);
	return nullptr;
}

CErrorChain* CControlSurfaceEvents::onCopyGroup(CAttrMap& params)
{
	// The event's number counts from one and the target from zero, so 3 means group 2.
	const std::int32_t target = eventIntParam(params, "text", 0) - 1;
	for (CLayerData* layer : layers)
	{
		if (!layer->editable || layer->inactive)
			continue;
		// One copy is made per layer, from the first parameter found in this order; the break ends
		// the search.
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
	// Any earlier hook is dropped first, so hooking twice does not bring each tick twice. The
	// stored name lets this work even when updateTimer no longer resolves.
	if (!hookedTimerName.isEmpty())
	{
		unlistenObject(hookedTimerName, CString("tick"));
		hookedTimerName = CString();
	}
	// Without a timer nothing is hooked, and moves wait for another call of commitPendingMoves,
	// such as the one at the end of a right button gesture.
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
	// The binding is dropped whether or not the popup still existed.
	freqNotifyPopup.reset();
	return nullptr;
}

CErrorChain* CControlSurfaceEvents::onAutoScrollTimer()
{
	const CAreaRect& size = viewArea()->totalRect();
	// Gestures that follow the pointer themselves do not scroll, and the size test keeps the
	// divisions below away from zero.
	if (isSlider || bandwidthDrag.isActive || dynamicsDrag.isActive || isSimpleXYDrawing || size.width < 0.1 ||
		size.height < 0.1)
		return nullptr;
	if (isRubberBand)
	{
		double x = 0.0;
		double y = 0.0;
		getMousePos(x, y, false, true);
		// Sets the targets to the present offsets first, so the axis that needs no scrolling stays
		// where it is.
		updateScrollOffsets();
		scrollIntoView(true, x / size.width, 1.0 - y / size.height);
		if (CErrorChain* error = stepAutoScroll())
			return ZEM_PASS_UP_OBJ(error, getFullName());
		// The error is held back so that showGestureState runs even when the rubber band update
		// fails.
		CErrorChain* error = updateRubberBand(x, y);
		showGestureState();
		return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	if (!isScrollToSelection)
		return nullptr;
	// The first point found is measured against the present offset and the later ones against the
	// target so far, so their corrections add up.
	bool isFirst = true;
	for (const CPointRef& ref : selection->getPoints())
		if (const CPointData* p = getPoint(ref))
		{
			scrollIntoView(isFirst, p->x, p->y);
			isFirst = false;
		}
	// Handled last, so the current point wins when the selected points do not all fit in the
	// window.
	if (const CPointData* current = getPoint(selection->getCurrentPoint()))
		scrollIntoView(isFirst, current->x, current->y);
	return ZEM_PASS_UP_OBJ(stepAutoScroll(), getFullName());
}

// The scroller view of an axis: its offset and visible ratio (0 and 1 when it does not
// scroll) and its size in pixels; false when it does not resolve.
bool CControlSurfaceEvents::axisScroll(bool isX, CView*& view, double& offset, double& ratio, double& size)
{
	// Auto scroll moves scrollerBaseViewY, while panning and zooming move scrollerBaseViewYAlt.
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
	// Keeps the timer stepping until stepAutoScroll finds that neither axis moves any more.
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
		// The point should stay 20 pixels inside the window. With a size of 1000, ratio 0.3,
		// offset 0 and x = 0.5, g is 500 and the limit 280, so the target is 0.22: the window then
		// covers 220 to 520.
		if (g > (d + r) * s - kInside)
			target = d + (g + kInside - r * s - d * s) / s;
		else if (g < d * s + kInside)
			target = d + (g - kInside - d * s) / s;
		else
			continue;
		// Limiting to 1.0 - r comes last, so a fully visible axis with r = 1 gets target 0.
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
		// Each tick covers 15 percent of the remaining way, which slows the movement towards its
		// end. From 0.2 with target 0.4 the next offset is 0.23.
		double n = 0.85 * offset + 0.15 * (isX ? scrollTargetX : scrollTargetY);
		if (n + r > 1.0)
			n = 1.0 - r;
		const char* name = isX ? "offset-x" : "offset-y";
		const double current = view->getAttrDouble(name);
		// The tolerance scales with the values, and two zeros also count as equal. A settled axis
		// is not written again.
		if (std::abs(n - current) <= (std::abs(n) + std::abs(current)) * 2.2204461e-16)
			continue;
		if (CErrorChain* error = view->setAttrDouble(CString(name), n, true))
			return ZEM_PASS_UP_OBJ(error, getFullName());
		isMoved = true;
	}
	// Both axes have settled, so later ticks return early until updateScrollOffsets raises the
	// flag again.
	if (!isMoved)
		isScrollToSelection = false;
	return nullptr;
}

} // namespace zem
