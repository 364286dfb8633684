// Adding bands, the filter-type popup, band modes and resets of the curve surface.
#include "UI/Controls/CControlSurfaceBase.h"

#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "Core/CNumberRounding.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"
#include "UI/CValueList.h"

#include <algorithm>
#include <cmath>

// Adds bands to the curve surface, opens the filter-type popup, turns bands off and on, and resets
// their parameters. A pointer position becomes a fraction of the plot, then a normalised value or
// a frequency, and the frequency picks the filter type or the snapped width. New values go to the
// bound UI parameters, so an add refreshes the layer before the point views are rebuilt. Adds and
// mode changes register their parameters with the shared undoGroup before writing them. A null
// error chain means no failure, which includes a request that was refused.
ZEM_ERROR_SOURCE("UI/Controls/CControlSurfaceBase");

namespace zem {

namespace {

// Both limits are in octaves, since snapBandwidth measures the gap between two frequencies as a
// base-2 logarithm. The lower one keeps a band dropped almost on top of another from getting a
// width near zero.
constexpr double kSnapMinWidth = 0.25;
constexpr double kSnapMaxWidth = 2.5;
// A fraction of the plot width: with end points at 0 and 1, a new point is accepted from 0.001 to
// 0.999.
constexpr double kSimpleXYEndGap = 0.001;

void setParamText(CAttrMap& params, const char* name, const CString& text)
{
	params.findOrInsertCStr(name)->value.setFromString(text);
}

} // namespace

// ---- Automatic types and snapped widths ----

bool CControlSurfaceBase::frequencyAt(const CLayerData& layer, std::int32_t layerIndex, double px, double& frequency) const
{
	// Simple XY mode keeps both coordinates in one parameter, so the lookup role changes. In
	// either case x is value index 0 of the bridge.
	CUIParam* x = layer.param(isSimpleXYMode ? kParamXY : kParamX);
	CParamBridge* bridge = x != nullptr ? x->getBridge() : nullptr;
	// On failure the output is left untouched, so callers must test the result before using the
	// frequency.
	if (bridge == nullptr)
		return false;
	frequency = bridge->convertNormToValue(0, positionToNorm(0, layerIndex, px));
	return true;
}

// Both bounds inclusive: a frequency on a boundary takes the earlier row.
std::int32_t CControlSurfaceBase::autoFilterTypeOf(double frequency) const
{
	// Rounding first keeps a fraction from falling between rows with neighbouring whole bounds:
	// with rows ending at 99 and starting at 100, 99.6 becomes 100 and takes the second.
	const std::int32_t f = roundToInt32(frequency);
	for (const CBandAutoType& row : bandAutoTypes)
		if (row.lowX <= f && f <= row.highX)
			return row.filterType;
	// A frequency that no row covers gives 0, the type toggleBandMode treats as off.
	return 0;
}

// Takes px as a fraction of the plot width. A missing layer or bridge also gives 0, so the result
// does not tell a failure from an uncovered frequency.
std::int32_t CControlSurfaceBase::getAutoFilterType(std::int32_t layerIndex, double px) const
{
	const CLayerData* layer = getLayer(layerIndex);
	double frequency = 0.0;
	if (layer == nullptr || !frequencyAt(*layer, layerIndex, px, frequency))
		return 0;
	return autoFilterTypeOf(frequency);
}

// The width is the distance in octaves to the nearest band that is on. A band added at 1000 Hz
// beside one at 2000 Hz gets 1.0; a neighbour at 1100 Hz (about 0.14) is raised to 0.25, and one
// at 8000 Hz (3.0) is cut to 2.5.
double CControlSurfaceBase::snapBandwidth(std::int32_t layerIndex, double px, double defaultWidth) const
{
	CLayerData* layer = getLayer(layerIndex);
	if (layer == nullptr || layer->param(kParamX) == nullptr)
		return defaultWidth;
	double f = 0.0;
	// Frequencies below 1 are turned away here and for the neighbour, which keeps the division and
	// the logarithm finite.
	if (!frequencyAt(*layer, layerIndex, px, f) || f < 1.0)
		return defaultWidth;
	const CPointData* nearest = nullptr;
	double best = 1e10;
	for (std::int32_t i = 0; i < layer->pointCount; ++i)
	{
		const CPointData* point = getPointData(*layer, i);
		const double distance = std::fabs(px - point->x);
		// Bands of type 0 do not count as neighbours. Nearness is judged by plot position, and on
		// a tie the lower index stays.
		if (point->filterType != 0 && distance < best)
		{
			best = distance;
			nearest = point;
		}
	}
	double c = 0.0;
	if (nearest == nullptr || !frequencyAt(*layer, layerIndex, nearest->x, c) || c < 1.0)
		return defaultWidth;
	return std::clamp(std::fabs(std::log(c / f)) / std::log(2.0), kSnapMinWidth, kSnapMaxWidth);
}

// ---- Adding ----

CErrorChain* CControlSurfaceBase::addPoint(std::int32_t layerIndex, bool isTemporary, std::int32_t group, double x, double y)
{
	// Cleared first, so a refused or failed add does not leave the reference of an earlier one
	// behind.
	addedPoint = CPointRef{};
	CLayerData* layer = getLayer(layerIndex);
	if (layer == nullptr || (layer->param(kParamCount) == nullptr && !isSimpleXYMode))
		return nullptr;
	clearHoverAndSelection();
	if (isSimpleXYMode && isSimpleXYPending)
	{
		// The layer is listed once at most, and the pending moves are committed before the new
		// point goes in.
		if (std::find(wholeLayers.begin(), wholeLayers.end(), layerIndex) == wholeLayers.end())
			wholeLayers.add(layerIndex);
		if (CErrorChain* error = commitPendingMoves())
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	// Window y grows downwards while plot values grow upwards, hence the flip: with plotY 10 and
	// plotHeight 200, y = 60 gives 1 - 50/200 = 0.75.
	const double px = (x - plotX) / plotWidth;
	const double py = 1.0 - (y - plotY) / plotHeight;
	std::int32_t index = -1;
	if (isSimpleXYMode && !isTemporary)
	{
		if (CErrorChain* error = addSimpleXYPoint(layerIndex, group, px, py, index))
			return ZEM_PASS_UP_OBJ(error, getFullName());
		// A refused position leaves the index at -1; the add ends here without an error and
		// without rebuilding the views.
		if (index < 0)
			return nullptr;
	}
	else
	{
		CUIParam* counter = layer->param(kParamCount);
		if (counter == nullptr)
			return nullptr;
		// The old count is the index of the new element: with 3 bands, element 3 is written and
		// the count becomes 4.
		index = roundToInt32(counter->getValue(0, group)[0]);
		bool isSnapped = false;
		writeNewBand(*layer, layerIndex, isTemporary, group, index, px, py, isSnapped);
		// writeNewBand registers nothing for a temporary band, so there is no step to commit for
		// it.
		if (!isTemporary)
			undoGroup.commit(CString("Control point add"));
		// Outside a step of their own: these belong to the add.
		if (CUIParam* bandwidth = layer->param(kParamBandwidth); bandwidth != nullptr && !isSnapped && !isTemporary)
			bandwidth->resetValue(index, false, false, group);
		// Dynamics is reset for temporary bands too. The width above is spared when temporary or
		// snapped, because a reset would overwrite the value just chosen for it.
		if (CUIParam* dynamics = layer->param(kParamDynamics))
			dynamics->resetValue(index, false, false, group);
		refreshLayer(layerIndex);
	}
	// The selection follows its parameter: the new band becomes the selected one.
	if (!isSimpleXYMode && selection != nullptr)
		selection->publishToParams(CPointRef{layerIndex, index});
	if (CErrorChain* error = rebuildPointViews())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// Set only once everything before it has succeeded.
	addedPoint = CPointRef{layerIndex, index};
	return nullptr;
}

// Every bound parameter's element n; the count last, so that the band is whole when it counts.
void CControlSurfaceBase::writeNewBand(CLayerData& layer, std::int32_t layerIndex, bool isTemporary, std::int32_t group,
	std::int32_t n, double px, double py, bool& isSnapped)
{
	// Becomes true only when the width came from snapBandwidth, which tells addPoint not to reset
	// it. Roles without a rule of their own below take the parameter's default.
	isSnapped = false;
	const bool hasX = layer.param(kParamX) != nullptr;
	for (EParamRole role : {kParamX, kParamY, kParamBandwidth, kParamDynamics, kParamFilterMode, kParamPrevFilterMode, kParamCount})
	{
		CUIParam* uiParam = layer.param(role);
		if (uiParam == nullptr)
			continue;
		if (!isTemporary)
			undoGroup.addUIParam(uiParam);
		if (role == kParamCount)
			uiParam->setValue(0, group, CUIParamValues(uiParam->getValue(0, group)[0] + 1.0));
		else if (role == kParamX)
			uiParam->setNormValue(n, group, CUIParamValues(positionToNorm(0, layerIndex, px)));
		else if (role == kParamY)
			uiParam->setNormValue(n, group, CUIParamValues(positionToNorm(1, layerIndex, py)));
		else if (role == kParamFilterMode && hasX)
		{
			// A sweep type of -1 means the sweep names none, so a temporary band then gets the
			// automatic type like a lasting one.
			const bool isSweepType = isTemporary && sweep.filterType != -1;
			const std::int32_t type = isSweepType ? sweep.filterType : getAutoFilterType(layerIndex, px);
			uiParam->setValue(n, group, CUIParamValues(static_cast<double>(type)));
		}
		else if (role == kParamBandwidth && isTemporary)
			uiParam->setValue(n, group, CUIParamValues(sweep.bandwidth));
		else if (role == kParamBandwidth && isSnapAddBand)
		{
			// The fallback is the upper limit, so a band with no active neighbour starts 2.5
			// octaves wide.
			isSnapped = true;
			uiParam->setValue(n, group, CUIParamValues(snapBandwidth(layerIndex, px, kSnapMaxWidth)));
		}
		else
			uiParam->setNormValue(n, group, CUIParamValues(uiParam->getDefNormValue(n)));
	}
}

// The refused positions (on or beyond an end point) add nothing and are no failure.
CErrorChain* CControlSurfaceBase::addSimpleXYPoint(
	std::int32_t layerIndex, std::int32_t group, double px, double py, std::int32_t& index)
{
	index = -1;
	// The layer must exist; addPoint has checked that before calling.
	CLayerData& layer = *getLayer(layerIndex);
	CUIParam* xy = layer.param(kParamXY);
	// Gives 4 for five points, and 0 instead of -1 for an empty layer.
	const std::int32_t last = std::max(1, layer.pointCount) - 1;
	const CPointData& first = *getPointData(layer, 0);
	const CPointData& end = *getPointData(layer, last);
	if (xy == nullptr || px < first.x + kSimpleXYEndGap || px > end.x - kSimpleXYEndGap)
		return nullptr;
	std::int32_t count = 0;
	std::int32_t maximum = 0;
	if (CErrorChain* error = getPointCount(layerIndex, count, maximum, group))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// Starting from the layer's default point fills the fields other than the position.
	CPointData made = layer.defaultPoint;
	made.rawX = made.x = px;
	made.rawY = made.y = py;
	// Held as normalised values across the sort and the refresh, then mapped back to a position
	// with the conversion as it stands afterwards.
	const double vx = positionToNorm(0, layerIndex, px);
	const double vy = positionToNorm(1, layerIndex, py);
	undoGroup.addUIParam(xy);
	if (CErrorChain* error = sortSimpleXYPoints(layerIndex, true, group, &made))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	refreshLayer(layerIndex);
	const double tx = clampPosition(normToPosition(0, layerIndex, vx));
	const double ty = clampPosition(normToPosition(1, layerIndex, vy));
	// The sort reports no index, so the point closest to the target is taken as the new one. With
	// no points at all the index stays -1.
	double best = 1e10;
	for (std::int32_t i = 0; i < layer.pointCount; ++i)
	{
		const CPointData* point = getPointData(layer, i);
		const double distance = std::hypot(point->x - tx, point->y - ty);
		if (distance < best)
		{
			best = distance;
			index = i;
		}
	}
	return nullptr;
}

// ---- Filter-type popup and band modes ----

CErrorChain* CControlSurfaceBase::openFilterTypePopup(double x, double y)
{
	if (getAttrBool("is-slider-mode") || isSimpleXYMode)
		return nullptr;
	const std::int32_t hit = findPointViewAt(true, false, false, x, y, 1e10);
	if (hit < 0)
		return nullptr;
	const CPointRef ref{pointViews[hit].layer, pointViews[hit].point};
	const CLayerData* layer = getLayer(ref.layer);
	if (layer == nullptr || layer->filterModeValueList.isEmpty())
		return nullptr;
	if (selection != nullptr)
	{
		// Selecting afresh at the pointer matters for the popup: its current entry is only marked
		// when exactly one point is selected.
		selection->clear();
		if (CErrorChain* error = selection->selectAt(false, true, false, x, y))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	// Set before the event runs, and kept until takePopupOpen collects it.
	isPopupOpen = true;
	CAttrMap params;
	buildFilterTypePopupParams(*layer, x, y, params);
	return ZEM_PASS_UP_OBJ(runEvent(CString("popup-toggle"), params), getFullName());
}

void CControlSurfaceBase::buildFilterTypePopupParams(const CLayerData& layer, double x, double y, CAttrMap& params) const
{
	const double scale = pixelScale();
	setParamText(params, "popup-tag", getAttrString("popup-list-tag"));
	params.findOrInsertCStr("is-manual-coords")->value.setBool(true);
	params.findOrInsertCStr("is-popup-toggle-always-create")->value.setBool(true);
	// Surface coordinates become absolute and are then freed of the pixel scale: origin 100, x =
	// 50 and scale 2 give 75.
	params.findOrInsertCStr("shift-x")->value.setDouble((lastTotalRect.x + x) / scale);
	params.findOrInsertCStr("shift-y")->value.setDouble((lastTotalRect.y + y) / scale);
	setParamText(params, "popup-inner-border", CString("LR6"));
	setParamText(params, "popup-text-source", layer.filterModeValueList);
	// The popup list answers the object named here: the choice comes back to this surface.
	setParamText(params, "original-opener", getFullName());
	// The list's own leading entries ("---", manual items) come before the types.
	const CValueList* list = dynamic_cast<CValueList*>(findObject(layer.filterModeValueList));
	CUIParam* mode = layer.param(kParamFilterMode);
	if (selection != nullptr && selection->getPoints().count() == 1 && list != nullptr && mode != nullptr)
	{
		const CPointRef& selected = selection->getPoints()[0];
		const std::int32_t type = roundToInt32(mode->getValue(selected.point)[0]);
		// With two leading entries, type 3 is item 5 of the list.
		params.findOrInsertCStr("selected-item")->value.setInt(list->getLeadingCount() + type);
	}
}

// Turning a band off stores its type in the previous-mode parameter and writes 0; turning it on
// brings that type back. Type 3 becomes mode 0 with 3 remembered, and the next toggle restores 3.
// A layer lacking either parameter is left alone.
CErrorChain* CControlSurfaceBase::toggleBandMode(const CPointRef& ref, bool onlyTurnOn, bool doCommit, bool& isRepositioned)
{
	isRepositioned = false;
	const CLayerData* layer = getLayer(ref.layer);
	CUIParam* mode = layer != nullptr ? layer->param(kParamFilterMode) : nullptr;
	CUIParam* previous = layer != nullptr ? layer->param(kParamPrevFilterMode) : nullptr;
	if (mode == nullptr || previous == nullptr || ref.point < 0)
		return nullptr;
	double type = mode->getValue(ref.point)[0];
	const double remembered = previous->getValue(ref.point)[0];
	undoGroup.addUIParam(mode);
	if (roundToInt32(type) != 0)
	{
		if (onlyTurnOn)
			return nullptr;
		undoGroup.addUIParam(previous);
		previous->setValue(ref.point, -1, CUIParamValues(type));
		mode->setValue(ref.point, -1, CUIParamValues(0.0));
	}
	else
	{
		if (roundToInt32(remembered) != 0)
		{
			type = remembered;
			isRepositioned = isGluedReposition;
		}
		else
		{
			// With nothing remembered, the type follows from where the band sits; a missing point
			// counts as the left edge.
			const CPointData* point = getPoint(ref);
			type = getAutoFilterType(ref.layer, point != nullptr ? clampPosition(point->x) : 0.0);
		}
		mode->setValue(ref.point, -1, CUIParamValues(type));
		// Forced, so that the band is accepted as current without a test of its filter type.
		if (CErrorChain* error = updateCurrentGraphPoint(true))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	// Without doCommit the registered parameters stay in undoGroup, and closing the step is left
	// to the caller.
	if (doCommit)
		undoGroup.commit(CString("Filter type change"));
	CAttrMap params;
	params.findOrInsertCStr("index")->value.setInt(ref.point);
	return ZEM_PASS_UP_OBJ(raiseEventParams(CString("band-mode-changed"), params, false), getFullName());
}

// ---- Resets ----

void CControlSurfaceBase::resetBandAt(bool withLinked, double x, double y)
{
	if (!getAttrBool("is-slider-mode"))
		return;
	const std::int32_t hit = findPointViewAt(true, false, false, x, y, 1e10);
	const CPointRef ref = hit >= 0 ? CPointRef{pointViews[hit].layer, pointViews[hit].point} : CPointRef{};
	if (const CLayerData* layer = getLayer(ref.layer); layer != nullptr && getPoint(ref) != nullptr)
	{
		resetPointParams(*layer, ref.point, -1);
		// The linked layer's band of the same index is reset as well, provided it exists: index 4
		// needs at least five points there.
		const std::int32_t linked = withLinked ? findLayerByName(layer->linkedLayer) : -1;
		if (const CLayerData* other = getLayer(linked); other != nullptr && ref.point < other->pointCount)
			resetPointParams(*other, ref.point, -1);
	}
	// This part also runs when nothing was hit.
	hoveredPoints.clear();
	hoveredPoint = CPointRef{};
	postUpdateExportedReadouts();
	invalidate();
}

void CControlSurfaceBase::resetPointParams(const CLayerData& layer, std::int32_t element, std::int32_t undoStep)
{
	// An undoStep of -1 asks for a step of its own; another value is passed on as the step to
	// join. An element of -1 stands for the whole layer.
	const bool isOwnStep = undoStep == -1;
	const auto reset = [&](EParamRole role, std::int32_t index, bool isFirstElement) {
		CUIParam* uiParam = layer.param(role);
		if (uiParam == nullptr)
			return;
		// Every element at once is the bridge's reset of element -1.
		if (index == -1 && uiParam->getBridge() != nullptr && uiParam->checkActivity())
			uiParam->getBridge()->resetValue(uiParam->getGroup(), -1, undoStep, isOwnStep, isFirstElement);
		else if (index >= 0)
			uiParam->resetValue(index, isOwnStep, isFirstElement, -1, undoStep);
	};
	if (element == -1)
		reset(kParamFreeformDrawing, 0, false);
	for (EParamRole role : {kParamXY, kParamX, kParamY, kParamBandwidth, kParamDynamics, kParamFilterMode, kParamPrevFilterMode})
		reset(role, element, false);
	// The count is reset only with the whole layer, since resetting one band must not change how
	// many there are.
	if (element == -1)
		reset(kParamCount, -1, false);
}

// Unlike resetBandAt, this works outside slider mode and leaves the linked layer and the hover
// state alone.
void CControlSurfaceBase::resetPoint(const CPointRef& ref)
{
	if (const CLayerData* layer = getLayer(ref.layer); layer != nullptr && getPoint(ref) != nullptr)
		resetPointParams(*layer, ref.point, -1);
}

// Reading clears the flag, so a second call gives false until a popup is opened again.
bool CControlSurfaceBase::takePopupOpen()
{
	const bool wasOpen = isPopupOpen;
	isPopupOpen = false;
	return wasOpen;
}

} // namespace zem
