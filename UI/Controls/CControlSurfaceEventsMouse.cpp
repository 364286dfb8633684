// The surface's left button: hover, selecting by click and by rubber band, point drags and the
// value drags a move turns them into, and the release that writes a whole gesture as one undo
// step.
#include "UI/Controls/CControlSurfaceEvents.h"

#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "UI/CHIDInfo.h"
#include "UI/CUIParam.h"
#include "UI/CViewArea.h"
#include "UI/EventParams.h"

#include <algorithm>
#include <cmath>

// Carries a left-button gesture from press to release by means of shared flags. onMousePress
// settles the selection and lets startPressGesture choose between a point drag, a rubber band, a
// sweep or a pending add. onMouseMove passes each movement to the first handler in routeDragMove
// that matches the flags and buttons, and falls back to hover. onMouseRelease finishes clicks and
// rubber bands, then shares finishGesture with onMouseCancel, which clears the flags, writes the
// queued moves and closes the undo step in that order.
ZEM_ERROR_SOURCE("UI/Controls/CControlSurfaceEvents");

namespace zem {

namespace {

// The character code of the left button in a move's "button".
constexpr std::int32_t kSurfaceLeftButton = 76;
constexpr double kRubberBandHitReach = 7.0;

} // namespace

CErrorChain* CControlSurfaceEvents::onMouseEnter()
{
	isMouseOutside = false;
	postUpdateExportedReadouts();
	return nullptr;
}

// Zero in both snapX and snapY means there is no add marker, which startPressGesture tests, so a
// marker must not outlive the pointer's stay on the surface.
CErrorChain* CControlSurfaceEvents::onMouseExit()
{
	hoveredPoints.clear();
	hoveredPoint = CPointRef{};
	isReadoutsDirty = true;
	invalidate();
	snapX = snapY = 0.0;
	hoveredSegment = -1;
	isMouseOutside = true;
	postUpdateExportedReadouts();
	invalidateChangedPoints();
	return nullptr;
}

CErrorChain* CControlSurfaceEvents::onMouseMove(CAttrMap& params)
{
	if (CErrorChain* error = runCommand(CString("mouse-move"), params))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	const bool isPrecision = eventBoolParam(params, "is-shift") ||
		(isSlider && eventIntParam(params, "button", 0) == kSurfaceLeftButton && eventBoolParam(params, "is-button-r"));
	// Panning is the right button's gesture.
	if (isPanningNow)
		return ZEM_PASS_UP_OBJ(stepPan(isPrecision), getFullName());
	// Locks are set before the move is routed, so the step taken below already follows the keys
	// held now.
	updateAxisLocks(eventBoolParam(params, "is-ctrl"), eventBoolParam(params, "is-alt"));
	// Stays true unless routeDragMove gets as far as plain hover, the one branch that clears it.
	bool isPointStateChanged = true;
	if (CErrorChain* error = routeDragMove(params, isPrecision, isPointStateChanged))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (isPointStateChanged && (isDraggingPoints || isSimpleXYDrawing))
		invalidateChangedPoints();
	postUpdateExportedReadouts();
	showGestureState();
	return nullptr;
}

// The first match wins, so the order is part of the behaviour. Dynamics comes before bandwidth
// because left, right and ctrl together can satisfy both tests. A value drag whose buttons or keys
// no longer fit is stopped before another handler takes the move.
CErrorChain* CControlSurfaceEvents::routeDragMove(CAttrMap& params, bool isPrecision, bool& isPointStateChanged)
{
	const bool isL = eventBoolParam(params, "is-button-l");
	const bool isR = eventBoolParam(params, "is-button-r");
	const bool isAlt = eventBoolParam(params, "is-alt");
	const bool isCtrl = eventBoolParam(params, "is-ctrl");
	const bool isShift = eventBoolParam(params, "is-shift");
	const bool isLeftDriven = eventIntParam(params, "button", 0) == kSurfaceLeftButton;
	const double x = eventDoubleParam(params, "x");
	const double y = eventDoubleParam(params, "y");
	const bool isBandEditing = !isSimpleXYMode || sweep.isRunning();
	const bool isBothButtons = isL && isR && isLeftDriven && isBandEditing;
	const bool isAltDrag = isL && isAlt && isLeftDriven && !isR && !isCtrl && isBandEditing;
	const bool isDynamicsCombination = isL && isR && isCtrl && isBandEditing;
	if (bandwidthDrag.isActive && !isBothButtons && !isAltDrag)
		stopBandwidthDrag();
	if (dynamicsDrag.isActive && !isDynamicsCombination)
		stopDynamicsDrag();
	if (isDynamicsCombination && !isSlider && !hoveredPoints.isEmpty())
		return stepDynamicsDrag(isShift);
	if (!isSlider && (isBothButtons || isAltDrag) && !hoveredPoints.isEmpty())
		return stepBandwidthDrag(isShift);
	// A value drag that is still active but could not step keeps the move to itself, so the points
	// do not start moving with it.
	if (bandwidthDrag.isActive || dynamicsDrag.isActive)
		return nullptr;
	// The freehand path is drawn by its own gesture.
	if (isSimpleXYDrawing)
		return drawAlongPath(isCtrl, x, y);
	// A shift of 1 by 1 is a distance of about 1.41 and starts the add. The flag is dropped first,
	// so the add is tried once per press.
	if (isAddOnDragPending && std::hypot(x - pressX, y - pressY) > 1.0)
	{
		isAddOnDragPending = false;
		const CLayerData* layer = getLayer(currentLayer);
		if (layer != nullptr && !layer->hidePoints)
			return addOnDrag(x, y, isSlider && isCtrl, isPrecision);
	}
	// Must come before the point drag, because onMousePress sets isDraggingPoints for a rubber
	// band as well.
	if (isRubberBand)
		return updateRubberBand(x, y);
	if (isDraggingPoints)
		return dragPoints(isSlider && isCtrl, isPrecision);
	isPointStateChanged = false;
	return updateHover(x, y);
}

// The press landed on the curve's add marker: the band is added there and dragged from the press.
CErrorChain* CControlSurfaceEvents::addOnDrag(double x, double y, bool isMirrorLinked, bool isPrecision)
{
	gestureParams.clear();
	// startPressGesture has already begun a drag with nothing selected; it ends here, before the
	// one for the new band begins.
	stopPointDrag();
	const CAreaRect& view = viewArea()->totalRect();
	const double addX = snapX * view.width;
	// snapY grows upwards and view coordinates downwards: 0.75 in a view 200 high gives 50.
	// Outside simple XY mode the band starts at half height.
	const double addY = isSimpleXYMode ? (1.0 - snapY) * view.height : view.height / 2.0;
	if (CErrorChain* error = addBandAt(addX, addY))
		return error;
	snapX = snapY = 0.0;
	// addBandAt also returns without an error when the layer is full, so this is how a missing
	// band shows.
	if (addedPoint.isNone())
		return nullptr;
	selection->clear(true);
	selection->add(addedPoint, true);
	hoveredPoints.clear();
	hoveredPoints.add(addedPoint);
	hoveredPoint = addedPoint;
	// Comes after the new band has become the selection, since beginPointDrag takes its starting
	// positions from there.
	if (CErrorChain* error = beginPointDrag(addedPoint, x, y, pressX, pressY))
		return error;
	return dragPoints(isMirrorLinked, isPrecision);
}

CErrorChain* CControlSurfaceEvents::onMousePress(CAttrMap& params)
{
	if (CErrorChain* error = runCommand(CString("mouse-press"), params))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	const bool isAlt = eventBoolParam(params, "is-alt");
	const bool isCtrl = eventBoolParam(params, "is-ctrl");
	const bool isShift = eventBoolParam(params, "is-shift");
	const double x = eventDoubleParam(params, "x");
	const double y = eventDoubleParam(params, "y");
	pressX = x;
	pressY = y;
	isPressDoubleClick = eventBoolParam(params, "is-double-click");
	isBandSwitchByDoubleClick = false;
	// A double click with alt resets the zoom, which belongs to the zoom gesture.
	if (isAlt && isZoomingEnabled && isPressDoubleClick)
	{
		isZoomRubberBand = false;
		return ZEM_PASS_UP_OBJ(resetZoom(), getFullName());
	}
	const CLayerData* layer = getLayer(currentLayer);
	if (isSimpleXYMode && layer != nullptr && layer->freeformOn && !isCtrl && !isShift)
	{
		if (CErrorChain* error = startPathDrawing(false, x, y))
			return ZEM_PASS_UP_OBJ(error, getFullName());
		hookUpdateTimer(true);
		return nullptr;
	}
	if (isPressDoubleClick)
	{
		bool isHandled = false;
		if (CErrorChain* error = handleDoubleClick(isCtrl, x, y, isHandled))
			return ZEM_PASS_UP_OBJ(error, getFullName());
		if (isHandled)
			return nullptr;
	}
	selection->saveForDrag();
	// Read before the press changes the selection. releaseClick needs it to tell a click that
	// merely drops a selection from one on an already empty surface, which may reset a parameter.
	isSelectionAtPress = !selection->getPoints().isEmpty();
	isRubberBand = false;
	CErrorChain* error = selection->isSelectedPointViewAt(x, y) ? pressOnSelection(isShift, x, y) : pressSelect(isShift, x, y);
	if (error != nullptr)
		return ZEM_PASS_UP_OBJ(error, getFullName());
	holdLayerParams();
	isDraggingPoints = true;
	isShiftAtPress = isShift;
	error = startPressGesture(isCtrl, isAlt, x, y);
	showGestureState();
	return ZEM_PASS_UP_OBJ(error, getFullName());
}

// A press on a selected point: a group stays selected, a lone point is taken anew, shift
// takes the point out.
CErrorChain* CControlSurfaceEvents::pressOnSelection(bool isShift, double x, double y)
{
	if (!isShift && selection->getPoints().count() == 1)
		selection->clear(false);
	return selection->selectAt(isShift, true, true, x, y);
}

// Without shift, a press away from any segment drops the old selection. On a segment a group
// stays, so that it can be dragged as a whole, but a lone point is let go. The snapshot is taken
// before either, for restorePressSnapshot at the release.
CErrorChain* CControlSurfaceEvents::pressSelect(bool isShift, double x, double y)
{
	const std::int32_t found = findPointViewAt(true, false, false, x, y, 1e300);
	if (!isShift)
	{
		selection->savePressSnapshot();
		if (findSegmentAt(true, x, y) < 0)
			selection->clear(found < 0);
		else if (selection->getPoints().count() == 1)
			selection->clear(true);
	}
	const std::int32_t before = selection->getPoints().count();
	if (CErrorChain* error = selection->selectAt(isShift, true, true, x, y))
		return error;
	// An unchanged count means that the shift-press took no point in or out, so it draws a rubber
	// band that extends the selection.
	if (isShift && selection->getPoints().count() == before)
		isRubberBand = true;
	return nullptr;
}

// With nothing selected, the add marker comes first, then a sweep if ctrl asks for one, then the
// rubber band. The rectangle is zeroed for each of them, because releaseClick reads its size even
// if none was drawn.
CErrorChain* CControlSurfaceEvents::startPressGesture(bool isCtrl, bool isAlt, double x, double y)
{
	if (selection->getPoints().isEmpty())
	{
		if (isSnapAddBand && (snapX != 0.0 || snapY != 0.0))
			isAddOnDragPending = true;
		else
		{
			isRubberBand = true;
			// A ctrl-press listens to the key around the pointer instead.
			if (isCtrl && isSweepingEnabled && !isSlider && (!isSimpleXYMode || sweep.filterType != -1))
			{
				isRubberBand = false;
				if (CErrorChain* error = sweep.begin(x, y))
					return error;
			}
		}
	}
	rubberBandX = rubberBandY = rubberBandWidth = rubberBandHeight = 0.0;
	rubberAnchorX = pressX;
	rubberAnchorY = pressY;
	clearDrawRegion(drawRegions[2]);
	// A rubber band with neither area selection nor alt-zoom to serve ends here, before a drag or
	// the update timer is started.
	if (isRubberBand && !isSelectionAreaEnabled && !(isZoomingEnabled && isAlt))
	{
		isRubberBand = false;
		return nullptr;
	}
	if (CErrorChain* error = beginPointDrag(CPointRef{}, x, y, x, y))
		return error;
	isZoomRubberBand = isRubberBand && isAlt && isZoomingEnabled;
	if (isZoomRubberBand)
		setZoomAnchor(x / plotWidth, y / plotHeight);
	hookUpdateTimer(true);
	postUpdateExportedReadouts();
	return nullptr;
}

CErrorChain* CControlSurfaceEvents::handleDoubleClick(bool isCtrl, double x, double y, bool& isHandled)
{
	isHandled = false;
	// Slider mode resets the band under the pointer: a part of the sliders.
	if (isSlider)
		return nullptr;
	if (isCtrl)
	{
		selectedCopy = selection->getPoints();
		for (const CPointRef& ref : selectedCopy)
		{
			const CLayerData* layer = getLayer(ref.layer);
			if (layer == nullptr)
				continue;
			if (isSimpleXYMode)
			{
				if (CErrorChain* error = resetPointY(ref))
					return error;
			}
			else if (CUIParam* yParam = layer->param(kParamY))
			{
				// Through the step the parameter joined, so that the group sees the change.
				undoGroup.addUIParam(yParam);
				yParam->resetValue(ref.point, true, false, -1, -1);
			}
		}
		undoGroup.commit(CString());
		// The step is committed already, so the flag makes the coming release return early and not
		// finish the gesture a second time.
		isResetByDoubleClick = true;
		isHandled = true;
		return nullptr;
	}
	const std::int32_t found = findPointViewAt(true, false, false, x, y, 1e300);
	if (found >= 0)
	{
		const CPointRef ref{pointViews[found].layer, pointViews[found].point};
		if (isSimpleXYMode)
		{
			selectedCopy = selection->getPoints();
			// Sorted from the highest layer and index down, so that removing one point does not
			// shift the indexes of those still to be removed. Layer 1, point 3 counts as 10003 and
			// goes before layer 0, point 9; the key holds for fewer than 10000 points per layer.
			std::sort(selectedCopy.begin(), selectedCopy.end(), [](const CPointRef& a, const CPointRef& b) {
				return a.layer * 10000 + a.point > b.layer * 10000 + b.point;
			});
			for (std::int32_t i = 0; i < selectedCopy.count(); ++i)
				if (CErrorChain* error = removePoints(selectedCopy[i], false, -1, i == selectedCopy.count() - 1))
					return error;
			isHandled = true;
			return nullptr;
		}
		if (getPoint(ref) == nullptr)
			return nullptr;
		const std::int32_t type = getPointFilterType(ref);
		selectedCopy = selection->getPoints();
		for (const CPointRef& selected : selectedCopy)
			if (getPointFilterType(selected) == type)
			{
				bool isRepositioned = false;
				if (CErrorChain* error = toggleBandMode(selected, false, false, isRepositioned))
					return error;
				// finishGesture picks the name of the undo step by this flag.
				isBandSwitchByDoubleClick = true;
			}
		if (isGluedReposition)
		{
			getPoint(ref)->cursorFollowPending = true;
			markPointMoved(ref);
		}
		isHandled = true;
		return nullptr;
	}
	if (!isDblClickAddPoint || layers.isEmpty())
		return nullptr;
	const CLayerData* layer = getLayer(currentLayer);
	if (layer != nullptr && layer->hidePoints)
	{
		isHandled = true;
		return nullptr;
	}
	std::int32_t count = 0;
	std::int32_t maximum = 0;
	if (CErrorChain* error = getPointCount(currentLayer, count, maximum, -1))
		return error;
	isHandled = true;
	if (count >= maximum)
		return nullptr;
	if (CErrorChain* error = addPoint(currentLayer, false, -1, x, isGluedReposition ? getViewHeight() / 2.0 : y))
		return error;
	// If no point was added, the press is reported as unhandled and goes on as an ordinary one.
	isHandled = !addedPoint.isNone();
	return nullptr;
}

CErrorChain* CControlSurfaceEvents::updateRubberBand(double x, double y)
{
	// The extra unit takes in the position under the pointer when it moves right or down: from an
	// anchor at 10, a pointer at 20 gives a width of 11, while one at 5 gives 5.
	rubberCornerX = x > rubberAnchorX ? x + 1.0 : x;
	rubberCornerY = y > rubberAnchorY ? y + 1.0 : y;
	rubberBandX = std::min(rubberAnchorX, rubberCornerX);
	rubberBandY = std::min(rubberAnchorY, rubberCornerY);
	rubberBandWidth = std::abs(rubberCornerX - rubberAnchorX);
	rubberBandHeight = std::abs(rubberCornerY - rubberAnchorY);
	setDrawRegion(drawRegions[2], rubberBandX, rubberBandY, rubberBandWidth, rubberBandHeight);
	constexpr int kEdgeImages[4] = {50, 50, 60, 60};
	constexpr int kEdgeAlignH[4] = {-1, -1, -1, 1};
	constexpr int kEdgeAlignV[4] = {-1, 1, -1, -1};
	for (int edge = 0; edge < 4; ++edge)
		getAlignedImageCoords(kEdgeImages[edge], true, kEdgeAlignH[edge], kEdgeAlignV[edge], drawRegions[2], rubberEdgeX[edge],
			rubberEdgeY[edge]);
	invalidate();
	return nullptr;
}

bool CControlSurfaceEvents::isInRubberBand(double x, double y) const
{
	double left = rubberBandX;
	double top = rubberBandY;
	double width = rubberBandWidth;
	double height = rubberBandHeight;
	// The reach is added when the band has a real area: one from 100 to 150 takes x from 93 up to,
	// but not including, 157. A band of zero width or height is not widened and catches nothing.
	if (width >= 1e-5 && height >= 1e-5)
	{
		left -= kRubberBandHitReach;
		top -= kRubberBandHitReach;
		width += 2.0 * kRubberBandHitReach;
		height += 2.0 * kRubberBandHitReach;
	}
	return left <= x && x < left + width && top <= y && y < top + height;
}

CErrorChain* CControlSurfaceEvents::onMouseRelease(CAttrMap& params)
{
	const double x = eventDoubleParam(params, "x");
	const double y = eventDoubleParam(params, "y");
	const bool isAlt = eventBoolParam(params, "is-alt");
	const bool isShift = eventBoolParam(params, "is-shift");
	isSimpleXYDrawing = false;
	if (isResetByDoubleClick)
	{
		isResetByDoubleClick = false;
		return nullptr;
	}
	// Kept in a variable because finishGesture has to know about the sweep after end() has been
	// called.
	const bool isSweep = sweep.isRunning();
	if (isSweep)
		if (CErrorChain* error = sweep.end())
			return ZEM_PASS_UP_OBJ(error, getFullName());
	if (!isShiftAtPress)
	{
		const CDragRecord& axis = *pointDrag.records[0];
		const double moved = std::hypot(axis.posX, axis.posY) * pointDrag.stepScale;
		// A value drag measures movement in its own drag, so pointDrag may still show almost none;
		// without these two tests a bandwidth drag could pass for a click.
		if (moved < 1.0 && !bandwidthDrag.isActive && !dynamicsDrag.isActive)
			if (CErrorChain* error = releaseClick(isAlt, x, y))
				return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	isSelectionAtPress = false;
	if (isRubberBand && isZoomRubberBand)
	{
		if (CErrorChain* error = applyZoomRect(x / plotWidth, y / plotHeight))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	else if (isRubberBand)
	{
		if (CErrorChain* error = releaseRubberBand())
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	else if (!isRubberBand)
		selection->restorePressSnapshot();
	if (CErrorChain* error = shiftClickAdd(isShift, x, y))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// Counted before slider mode clears the selection, because the name of the undo step depends
	// on it.
	const std::int32_t selectedCount = selection->getPoints().count();
	if (isSlider)
		selection->clear(true);
	CErrorChain* error = finishGesture(selectedCount, isSweep);
	showGestureState();
	if (error != nullptr)
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(runCommand(CString("mouse-release"), params), getFullName());
}

// Skips the click and rubber band handling of a release, but still goes through finishGesture.
// Positions reached before the cancel are therefore written and not taken back.
CErrorChain* CControlSurfaceEvents::onMouseCancel()
{
	if (CErrorChain* error = CControlSurfaceBase::onMouseCancel())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (!isDraggingPoints && !pointDrag.isDragging && !bandwidthDrag.isActive && !dynamicsDrag.isActive)
		return nullptr;
	isSimpleXYDrawing = false;
	isSelectionAtPress = false;
	const bool isSweep = sweep.isRunning();
	if (isSweep)
		if (CErrorChain* error = sweep.end())
			return ZEM_PASS_UP_OBJ(error, getFullName());
	CErrorChain* error = finishGesture(selection->getPoints().count(), isSweep);
	showGestureState();
	return ZEM_PASS_UP_OBJ(error, getFullName());
}

// A press and release without movement: the point under the pointer alone is selected, or
// nothing; a click on empty space also resets the layer's reset parameter.
CErrorChain* CControlSurfaceEvents::releaseClick(bool isAlt, double x, double y)
{
	const CPointRef released = viewPointAt(x, y);
	if (released.isNone() || !selection->contains(released))
		selection->clear(true);
	// In simple XY mode a point added during this gesture keeps the selection it was given.
	if (!(isSimpleXYMode && !addedPoint.isNone()))
		if (CErrorChain* error = selection->selectAt(false, true, false, x, y))
			return error;
	const bool isThinBand = rubberBandWidth < 1e-5 || rubberBandHeight < 1e-5;
	// Each condition rules out a click with another meaning: alt, a double click, one that dropped
	// a selection, a drawn rubber band, or a press on the add marker.
	if (!isAlt && !isPressDoubleClick && !isSelectionAtPress && isThinBand && selection->getPoints().isEmpty() &&
		!layers.isEmpty() && !isAddOnDragPending)
		if (CUIParam* reset = getLayer(currentLayer) != nullptr ? getLayer(currentLayer)->param(kParamReset) : nullptr)
			reset->setValue(0, -1, CUIParamValues(0.0));
	return nullptr;
}

CErrorChain* CControlSurfaceEvents::releaseRubberBand()
{
	for (const CPointView& view : pointViews)
	{
		const CLayerData* layer = getLayer(view.layer);
		if (layer != nullptr && layer->editable && isInRubberBand(view.x, view.y))
			selection->add(CPointRef{view.layer, view.point}, true);
	}
	if (selection->getPoints().count() == 1 && getPoint(selection->getCurrentPoint()) == nullptr)
		selection->publishToParams(selection->getPoints()[0]);
	return nullptr;
}

// With "is-dblclick-add-point" a shift-click on empty space adds a band there.
CErrorChain* CControlSurfaceEvents::shiftClickAdd(bool isShift, double x, double y)
{
	// Less than one unit between press and release tells a shift-click from a shift rubber band,
	// which must not leave a new band behind.
	if (!isDblClickAddPoint || isSlider || !isShift || findPointViewAt(true, false, false, x, y, 1e300) >= 0 ||
		std::hypot(x - pressX, y - pressY) >= 1.0 || layers.isEmpty())
		return nullptr;
	return addBandAt(x, y);
}

CErrorChain* CControlSurfaceEvents::finishGesture(std::int32_t selectedCount, bool isSweep)
{
	// The pointer goes back to the grabbed point, where the hidden drag left it.
	double returnX = 0.0;
	double returnY = 0.0;
	// Has to be worked out before stopPointDrag, which clears both the running flag and the
	// grabbed point.
	const bool isReturned = pointDrag.cursorHidden && isPointDragRunning && getFocusPosition(returnX, returnY);
	if (isReturned)
		moveMouseCursorInView(returnX + grabOffsetX, returnY + grabOffsetY);
	stopPointDrag();
	stopBandwidthDrag();
	stopDynamicsDrag();
	isDraggingPoints = false;
	isShiftAtPress = false;
	isRubberBand = false;
	isSegmentReversed = false;
	isAddOnDragPending = false;
	snapX = snapY = 0.0;
	isZoomRubberBand = false;
	if (CTextView* label = zoomLabel.get())
		if (CErrorChain* error = label->setAttrInt(CString("is-hidden"), 1, true))
			return error;
	// Hover is updated for the place the pointer was returned to, and after the flags are cleared,
	// so it describes the surface at rest.
	if (isReturned)
		if (CErrorChain* error = updateHover(returnX + grabOffsetX, returnY + grabOffsetY))
			return error;
	if (CErrorChain* error = releaseKeyFocus())
		return error;
	// Queued moves are written before the undo step is closed below; in the other order they would
	// fall outside it.
	if (CErrorChain* error = commitPendingMoves())
		return error;
	// A sweep's temporary bands leave no step.
	if (isSweep)
		undoGroup.reset();
	else if (isBandSwitchByDoubleClick)
		undoGroup.commit(CString("Filter type change"));
	else
		undoGroup.commit(CString(selectedCount >= 2 ? "Control points group position change" : "Control point position change"));
	isBandSwitchByDoubleClick = false;
	hookUpdateTimer(false);
	if (CErrorChain* error = startUnholdTimer())
		return error;
	postUpdateExportedReadouts();
	invalidateChangedPoints();
	if (isSimpleXYMode)
		for (std::int32_t i = 0; i < layers.count(); ++i)
			if (CErrorChain* error = sortSimpleXYPoints(i, true, -1, nullptr))
				return error;
	addedPoint = CPointRef{};
	// Brings back the selection that onMousePress saved before the sweep.
	if (isSweep)
		selection->restoreAfterDrag();
	return nullptr;
}

CErrorChain* CControlSurfaceEvents::deinit()
{
	// A gesture cut off by the editor closing must not leave the host's pointer hidden.
	pointDrag.stop();
	bandwidthDrag.drag.stop();
	dynamicsDrag.drag.stop();
	bandwidthDrag.isActive = dynamicsDrag.isActive = false;
	isDraggingPoints = false;
	// The timer is unhooked before the base class is taken down, so no update is left running on a
	// closing surface.
	hookUpdateTimer(false);
	return ZEM_PASS_UP_OBJ(CControlSurfaceBase::deinit(), getFullName());
}

// ---- Helpers ----

CControlSurfaceStructs::CPointRef CControlSurfaceEvents::viewPointAt(double x, double y) const
{
	const std::int32_t found = findPointViewAt(true, false, false, x, y, 1e300);
	return found >= 0 ? CPointRef{pointViews[found].layer, pointViews[found].point} : CPointRef{};
}

// A full layer is not an error: nothing is added, and a caller that needs the band has to look at
// addedPoint.
CErrorChain* CControlSurfaceEvents::addBandAt(double x, double y)
{
	std::int32_t count = 0;
	std::int32_t maximum = 0;
	if (CErrorChain* error = getPointCount(currentLayer, count, maximum, -1))
		return error;
	if (count >= maximum)
		return nullptr;
	return addPoint(currentLayer, false, -1, x, y);
}

double CControlSurfaceEvents::getViewHeight() const
{
	return viewArea() != nullptr ? viewArea()->totalRect().height : 0.0;
}

} // namespace zem
