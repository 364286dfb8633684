// The surface's point drags: where a drag starts from, how far the selection may go, how one
// pointer movement becomes new point positions, and the bandwidth and dynamics drags. A drag
// never writes parameters: it moves the points and queues them; the update timer and the
// release write them.
#include "UI/Controls/CControlSurfaceEvents.h"

#include "Core/CErrorChain.h"
#include "UI/CHIDInfo.h"
#include "UI/CUIParam.h"
#include "UI/CViewArea.h"
#include "UI/CViewScale.h"

#include <algorithm>
#include <cmath>

// Converts pointer movement into normalized positions, bandwidths and dynamics for the selected
// points. beginPointDrag notes what was grabbed and stores the selection's starting positions;
// dragPoints then works out new positions from those starts plus the total movement, so rounding
// does not build up from move to move. Vertical movement either shifts the points or scales them
// about 0.5, measured on a reference chosen at the start. Value drags follow the same pattern with
// a drag and a start list of their own. Starts are matched to the selection by index, so both must
// keep the same order while a drag lasts.
ZEM_ERROR_SOURCE("UI/Controls/CControlSurfaceEvents");

namespace zem {

namespace {

constexpr double kDragRelativeRounding = 2.2204461e-16;

// Locks or frees one axis of every record; a new lock holds the position reached so far, or
// the start when asked.
void setPointDragAxisLock(CDragInfo& drag, bool isX, bool isLocked, bool isToStart)
{
	bool& lock = isX ? drag.lockX : drag.lockY;
	// updateAxisLocks runs on each move of a drag, so an unchanged state has to return here:
	// otherwise a held key would capture a new lock position every time and the axis would creep
	// along with the pointer.
	if (lock == isLocked)
		return;
	lock = isLocked;
	if (!isLocked)
		return;
	for (CDragRecord* r : drag.records)
	{
		if (isX)
		{
			r->lockPosX = isToStart ? 0.0 : r->posX;
			r->lockRawX = isToStart ? 0.0 : r->rawX;
		}
		else
		{
			r->lockPosY = isToStart ? 0.0 : r->posY;
			r->lockRawY = isToStart ? 0.0 : r->rawY;
		}
	}
}

} // namespace

// The selection must be final before this call, because the limits, starting positions and scale
// reference are taken from it. fromX and fromY differ from x and y when the drag begins later than
// the press, as in addOnDrag.
CErrorChain* CControlSurfaceEvents::beginPointDrag(const CPointRef& point, double x, double y, double fromX, double fromY)
{
	// The drag counts from the press: the pointer is read as if it were still there.
	CHIDInfo* pointer = getHIDInfo();
	const double inverse = getRootView() != nullptr ? getRootView()->viewArea()->viewScale()->inverseBackingScale : 1.0;
	const double eventX = pointer != nullptr ? pointer->eventX : 0.0;
	const double eventY = pointer != nullptr ? pointer->eventY : 0.0;
	if (pointer != nullptr)
	{
		// The factor brings the view distance to the scale of the event coordinates: with a press
		// at 100, a pointer now at 104 and a factor of 0.5, eventX goes back by 2.
		pointer->eventX -= (x - fromX) * inverse;
		pointer->eventY -= (y - fromY) * inverse;
	}
	const CLayerData* layer = getLayer(currentLayer);
	pointDrag.start(this, nullptr, layer != nullptr && layer->vertical ? 1 : 0, true, false);
	if (pointer != nullptr)
	{
		pointer->eventX = eventX;
		pointer->eventY = eventY;
	}
	isPointDragFirstMoveDone = false;
	isSegmentReversed = false;

	grabbedPoint = sweep.isRunning() ? sweep.sweepPoint : point;
	grabbedSegment = -1;
	grabFraction = 0.0;
	if (grabbedPoint.isNone())
		grabbedPoint = viewPointAt(x, y);
	if (grabbedPoint.isNone() && !sweep.isRunning())
	{
		grabbedSegment = findSegmentAt(true, x, y);
		double onX = 0.0;
		double onY = 0.0;
		if (grabbedSegment >= 0)
			grabFraction = projectOnSegment(segments[grabbedSegment], onX, onY, x, y);
	}
	prepareDragLimits(point.isNone() && !sweep.isRunning());
	chooseScaleReference();
	hoveredPoints = selection->getPoints();
	// A rubber band also starts pointDrag, but it must not count as a point drag: stopPointDrag,
	// finishGesture and updateAxisLocks test this flag before they touch the grabbed point or the
	// extra locks.
	isPointDragRunning = !isRubberBand;
	return nullptr;
}

// With two or more selected points the group scales about the middle line, measured on the
// point farthest from it; the sign says whether the pointer's way down shrinks or grows it.
void CControlSurfaceEvents::chooseScaleReference()
{
	scaleReference = CPointRef{};
	const CArray<CPointRef>& selected = selection->getPoints();
	if (!isScaleMultiplePoints || isSimpleXYMode || selected.count() < 2)
		return;
	// Lies below any real distance, so a point exactly on the middle line can still become the
	// reference; on a tie the earlier one stays. Starts of 0.9 and 0.3 have distances 0.4 and 0.2,
	// so 0.9 is chosen.
	double farthest = -1.0;
	double referenceY = 0.5;
	for (std::int32_t i = 0; i < selected.count() && i < startPositions.count(); ++i)
		if (getPoint(selected[i]) != nullptr && std::abs(startPositions[i].y - 0.5) > farthest)
		{
			farthest = std::abs(startPositions[i].y - 0.5);
			scaleReference = selected[i];
			referenceY = startPositions[i].y;
		}
	const bool isReferenceLow = referenceY < 0.5;
	const CPointRef& pending = selection->getPendingPoint();
	const CPointRef& key = pending.layer != -1 && pending.point != -1 ? pending : selection->getCurrentPoint();
	bool isKeyLow = false;
	for (std::int32_t i = 0; i < selected.count() && i < startPositions.count(); ++i)
		if (selected[i] == key)
		{
			const double k = startPositions[i].y;
			isKeyLow = std::abs(k - 0.5) <= (std::abs(k) + 0.5) * kDragRelativeRounding ? isReferenceLow : k < 0.5;
			break;
		}
	// With the reference at 0.9 and the key point at 0.3 the sign is -1: pulling the key point
	// down takes it away from the middle, so the group has to grow.
	scaleSign = isKeyLow == isReferenceLow ? 1.0 : -1.0;
}

void CControlSurfaceEvents::prepareDragLimits(bool useGrabOffset)
{
	grabOffsetX = grabOffsetY = 0.0;
	double grabX = 0.0;
	double grabY = 0.0;
	if (useGrabOffset && getFocusPosition(grabX, grabY))
	{
		grabOffsetX = pressX - grabX;
		grabOffsetY = pressY - grabY;
	}
	for (CLayerData* layer : layers)
		for (CPointData* p : layer->points)
			p->dragRecord = 0;
	startPositions.clear();
	double left = 1.0;
	double right = 0.0;
	double top = 1.0;
	double bottom = 0.0;
	for (const CPointRef& ref : selection->getPoints())
	{
		// An entry is added even when the reference has no point, which keeps startPositions at
		// the same index as the selection for dragPoint and the scaling code.
		CStartPosition* start = startPositions.add();
		CPointData* p = getPoint(ref);
		if (p == nullptr)
			continue;
		start->x = std::clamp(p->x, 0.0, 1.0);
		start->y = isGluedReposition ? p->rawY : clampPosition(p->y);
		pointDrag.addDragRecord();
		p->dragRecord = pointDrag.recordCount() - 1;
		left = std::min(left, start->x);
		right = std::max(right, start->x);
		top = std::min(top, 1.0 - start->y);
		bottom = std::max(bottom, 1.0 - start->y);
	}
	// The box round the starting positions, with y turned to grow downwards: points at (0.2, 0.9)
	// and (0.5, 0.3) on a 400 by 200 plot at the origin give x 80, y 20, width 120 and height 120.
	const CAreaRect inner{left * plotWidth + plotX, top * plotHeight + plotY, (right - left) * plotWidth, (bottom - top) * plotHeight};
	CAreaRect outer{plotX, plotY, plotWidth, plotHeight};
	const CLayerData* layer = getLayer(currentLayer);
	CUIParam* yParam = layer != nullptr ? layer->param(kParamY) : nullptr;
	CMinMax* range = layer != nullptr && yParam != nullptr ? const_cast<CLayerData*>(layer)->minMaxY.get() : nullptr;
	// A display range of zero length would divide by zero below, so the plot itself remains the
	// limit in that case.
	if (isGluedReposition && range != nullptr && range->maxValue != range->minValue)
	{
		const double span = range->maxValue - range->minValue;
		const double a = (yParam->convertNormToDisplayValue(0, 0.0) - range->minValue) / span;
		const double b = (yParam->convertNormToDisplayValue(0, 1.0) - range->minValue) / span;
		outer.y = a * plotHeight;
		outer.height = (b - a) * plotHeight;
	}
	pointDrag.setLimitsFromRects(outer, inner);
}

// Returns whether the group scales at all, with the factor in scale. A reference on the middle
// line leaves the factor at 1, as there is no distance to scale from, and the points then hold
// their starting heights.
bool CControlSurfaceEvents::groupScaleFactor(double dragScale, double& scale) const
{
	scale = 1.0;
	if (!isScaleMultiplePoints || isSimpleXYMode || selection->getPoints().count() < 2)
		return false;
	const CArray<CPointRef>& selected = selection->getPoints();
	for (std::int32_t i = 0; i < selected.count() && i < startPositions.count(); ++i)
		if (selected[i] == scaleReference && getPoint(scaleReference) != nullptr)
		{
			const double h = startPositions[i].y - 0.5;
			// With the reference at 0.9, h is 0.4; 20 units down on a plot 200 high, at a drag
			// scale of 1, take off 0.1, so scale is 0.75 and a point at 0.3 moves to 0.35. With
			// sign -1 scale would be 1.25.
			if (std::abs(h) > std::abs(h) * kDragRelativeRounding && h != 0.0)
				scale = (h - pointDrag.records[0]->sumY * dragScale / plotHeight * scaleSign) / h;
		}
	return true;
}

// The first real movement switches Off bands on and puts the grabbed layer's parameters into
// the gesture's undo step.
CErrorChain* CControlSurfaceEvents::firstMovement()
{
	// Set before the bands are switched, so an error in one of them does not make the next move
	// switch them again.
	isPointDragFirstMoveDone = true;
	selectedCopy = selection->getPoints();
	for (std::int32_t i = 0; i < selectedCopy.count(); ++i)
	{
		const CPointRef ref = selectedCopy[i];
		CPointData* p = getPoint(ref);
		if (p == nullptr)
			continue;
		bool isGluedOn = false;
		if (CErrorChain* error = toggleBandMode(ref, true, i == selectedCopy.count() - 1, isGluedOn))
			return ZEM_PASS_UP_OBJ(error, getFullName());
		if (!isGluedOn)
			continue;
		if (CUIParam* yParam = getLayer(ref.layer)->param(kParamY))
		{
			undoGroup.addUIParam(yParam);
			yParam->setNormValue(ref.point, -1, CUIParamValues(0.5));
		}
		p->y = p->rawY = 0.5;
		// The starts were taken before this height became 0.5; without new ones dragPoint would
		// carry on from the old height.
		prepareDragLimits(true);
		markPointMoved(ref);
	}
	const std::int32_t grabbedLayer = grabbedSegment >= 0 && grabbedSegment < segments.count() ? segments[grabbedSegment].start.layer
																							   : grabbedPoint.layer;
	const CLayerData* layer = getLayer(grabbedLayer);
	if (layer == nullptr)
		return nullptr;
	gestureParams.clear();
	for (EParamRole role : {kParamXY, kParamX, kParamY, kParamBandwidth, kParamDynamics})
		if (CUIParam* uiParam = layer->param(role))
		{
			gestureParams.add(uiParam);
			undoGroup.addUIParam(uiParam);
		}
	return nullptr;
}

// The order counts: update() reads the pointer, firstMovement may then renew the starting
// positions, and the shift or scale factor that works on them is computed after both.
CErrorChain* CControlSurfaceEvents::dragPoints(bool isMirrorLinked, bool isPrecision)
{
	if (plotWidth < 1.0 || plotHeight < 1.0)
		return nullptr;
	const CArray<CPointRef>& selected = selection->getPoints();
	const bool isGluedDrag = isGluedReposition && getPoint(selection->getCurrentPoint()) != nullptr;
	if (isGluedDrag)
		for (const CPointRef& ref : selected)
			if (const CPointData* p = getPoint(ref); p != nullptr && p->dragRecord < pointDrag.recordCount())
			{
				pointDrag.record(p->dragRecord)->factorX = p->weight;
				pointDrag.record(p->dragRecord)->factorY = 1.0;
			}
	pointDrag.update(isPrecision, false);
	// Less than one unit from the start still passes for a click, so no point moves and no band is
	// switched on.
	if (pointDrag.getDistanceFromStart() < 1.0)
		return nullptr;
	pointDrag.wrapMouseCursor();
	if (!isPointDragFirstMoveDone && (!grabbedPoint.isNone() || grabbedSegment >= 0))
		if (CErrorChain* error = firstMovement())
			return ZEM_PASS_UP_OBJ(error, getFullName());

	const double dragScale = pointDrag.stepScale;
	CVerticalMove move;
	// posY grows downwards while heights grow upwards, so dragPoint subtracts dy: 30 units on a
	// plot 200 high make 0.15, and a start of 0.6 becomes 0.45.
	move.dy = dragScale * pointDrag.records[0]->posY / plotHeight;
	move.isScaling = groupScaleFactor(dragScale, move.scale);
	bool isSegmentCommit = false;
	for (std::int32_t i = 0; i < selected.count(); ++i)
	{
		const CPointRef ref = selected[i];
		if (getPoint(ref) == nullptr)
			continue;
		isSegmentCommit = isSegmentCommit || getLayer(ref.layer)->dragSegments;
		dragPoint(i, ref, move, isGluedDrag);
		if (isMirrorLinked)
			mirrorOnLinkedLayer(ref);
	}
	for (std::int32_t layerIndex = 0; layerIndex < layers.count(); ++layerIndex)
		if (isLayerQueued(layerIndex))
			updatePointOrder(layerIndex);
	updateScrollOffsets();
	if (isSimpleXYMode && isSegmentCommit)
		return ZEM_PASS_UP_OBJ(commitPendingMoves(), getFullName());
	return nullptr;
}

bool CControlSurfaceEvents::isLayerQueued(std::int32_t layerIndex) const
{
	for (int whole : wholeLayers)
		if (whole == layerIndex)
			return true;
	for (const CPointRef& queued : queuedPoints)
		if (queued.layer == layerIndex)
			return true;
	return false;
}

// Slider mode with ctrl: the same point of the linked layer moves the opposite way.
void CControlSurfaceEvents::mirrorOnLinkedLayer(const CPointRef& ref)
{
	const CPointData* p = getPoint(ref);
	const std::int32_t linked = findLayerByName(getLayer(ref.layer)->linkedLayer);
	CPendingMove* move = nullptr;
	for (CPendingMove& pending : pendingMoves)
		if (pending.layer == linked && pending.point == ref.point)
			move = &pending;
	if (move == nullptr)
	{
		move = pendingMoves.add();
		*move = CPendingMove{0.0, 0.0, false, false, linked, ref.point};
	}
	move->moveX = move->moveX || !p->fixedX;
	move->moveY = move->moveY || !p->fixedY;
	// dx adds up over several moves, so it takes this move's step and not the total that dragPoint
	// uses: a step of 4 on a plot 400 wide takes off 0.01.
	move->dx -= pointDrag.records[0]->stepX * pointDrag.stepScale / plotWidth;
	move->dy -= pointDrag.records[0]->stepY * pointDrag.stepScale / plotHeight;
}

// The limits on x apply in turn and a later one wins over an earlier: the curve's ends, the
// neighbours, the plot, then the parameter's own range. Neighbours are read where they are now, so
// one moved earlier in the same pass already counts at its new place.
void CControlSurfaceEvents::dragPoint(std::int32_t i, const CPointRef& ref, const CVerticalMove& move, bool isGluedDrag)
{
	CLayerData& layer = *getLayer(ref.layer);
	CPointData& p = *getPoint(ref);
	const bool hasStart = i < startPositions.count();
	const bool isEnd = isSimpleXYMode && ref.layer != sweep.layer && (ref.point == 0 || ref.point == layer.pointCount - 1);
	const CPointData* before = ref.point > 0 ? getPoint(CPointRef{ref.layer, ref.point - 1}) : nullptr;
	const CPointData* after = ref.point + 1 < layer.pointCount ? getPoint(CPointRef{ref.layer, ref.point + 1}) : nullptr;
	if (!p.fixedX && !isEnd)
	{
		const CDragRecord& axis = *pointDrag.record(isGluedDrag && p.dragRecord < pointDrag.recordCount() ? p.dragRecord : 0);
		// A glued point reads its own record, which carries its weight; the others share record 0.
		// A start of 0.3 moved 40 units on a plot 400 wide gives 0.4.
		double x = hasStart ? startPositions[i].x + pointDrag.stepScale * axis.posX / plotWidth : p.x;
		if (isSimpleXYMode && !sweep.isRunning() && layer.pointCount > 0)
		{
			const double first = getPointData(layer, 0)->x;
			const double last = getPointData(layer, layer.pointCount - 1)->x;
			x = std::min(std::max(x, first + 0.001), last - 0.001);
		}
		if (!layer.vertical && layer.minDistance > 0.0)
		{
			// With a minimum distance of 0.02 and the neighbour at 0.40, an x of 0.41 becomes
			// 0.42. If there is too little room between both neighbours, the one after decides.
			if (before != nullptr)
				x = std::max(x, before->x + layer.minDistance);
			if (after != nullptr)
				x = std::min(x, after->x - layer.minDistance);
		}
		x = std::clamp(x, 0.0, 1.0);
		const double lo = normToPosition(0, ref.layer, 0.0);
		const double hi = normToPosition(0, ref.layer, 1.0);
		x = x < lo ? lo : std::min(hi, x);
		p.x = p.rawX = x;
		markPointMoved(ref);
	}
	if (!p.fixedY)
	{
		double y = p.y;
		if (hasStart)
			y = move.isScaling ? (startPositions[i].y - 0.5) * move.scale + 0.5 : startPositions[i].y - move.dy;
		if (layer.vertical && layer.minDistance > 0.0)
		{
			if (before != nullptr)
				y = std::max(y, before->y + layer.minDistance);
			if (after != nullptr)
				y = std::min(y, after->y - layer.minDistance);
		}
		// Glued repositioning skips these limits, so its heights may leave the plot.
		if (!isGluedReposition)
		{
			y = clampPosition(y);
			const double lo = normToPosition(1, ref.layer, 0.0);
			const double hi = normToPosition(1, ref.layer, 1.0);
			y = y < lo ? lo : std::min(hi, y);
		}
		p.y = p.rawY = y;
		markPointMoved(ref);
	}
}

// ---- Bandwidth and dynamics drags ----

CErrorChain* CControlSurfaceEvents::stepBandwidthDrag(bool isPrecision)
{
	return ZEM_PASS_UP_OBJ(stepValueDrag(bandwidthDrag, &CPointData::bandwidth, isPrecision), getFullName());
}

CErrorChain* CControlSurfaceEvents::stepDynamicsDrag(bool isPrecision)
{
	return ZEM_PASS_UP_OBJ(stepValueDrag(dynamicsDrag, &CPointData::dynamics, isPrecision), getFullName());
}

CErrorChain* CControlSurfaceEvents::startValueDrag(CValueDrag& valueDrag, double CPointData::*field)
{
	valueDrag.isActive = true;
	valueDrag.drag.start(this, nullptr, 0, true, false);
	valueDrag.starts.clear();
	for (const CPointRef& ref : selection->getPoints())
		if (const CPointData* p = getPoint(ref))
			valueDrag.starts.add(p->*field);
	return nullptr;
}

CErrorChain* CControlSurfaceEvents::stepValueDrag(CValueDrag& valueDrag, double CPointData::*field, bool isPrecision)
{
	if (!valueDrag.isActive)
		if (CErrorChain* error = startValueDrag(valueDrag, field))
			return error;
	valueDrag.drag.update(isPrecision, true);
	valueDrag.drag.wrapMouseCursor();
	// Moving across the whole plot width covers the full range from 0 to 1. The lower bound on the
	// width avoids a division by zero.
	const double d = valueDrag.drag.stepScale * valueDrag.drag.records[0]->posX / std::max(plotWidth, 0.001);
	std::int32_t i = 0;
	for (const CPointRef& ref : selection->getPoints())
	{
		CPointData* p = getPoint(ref);
		if (p == nullptr)
			continue;
		// i counts the points that exist, just as startValueDrag filled the list. A start of 0.9
		// with d at 0.2 gives 1.1, which is stored as 1.0.
		const double value = (i < valueDrag.starts.count() ? valueDrag.starts[i] : p->*field) + d;
		++i;
		// Held at the end: moving further out changes nothing, moving back acts at once.
		if (value < -0.0001 || value > 1.0001)
			valueDrag.drag.clampAtCurrent();
		p->*field = std::clamp(value, 0.0, 1.0);
		markPointMoved(ref);
	}
	return nullptr;
}

void CControlSurfaceEvents::stopValueDrag(CValueDrag& valueDrag)
{
	if (!valueDrag.isActive)
		return;
	valueDrag.isActive = false;
	valueDrag.drag.stop();
	pointDrag.restoreCursorPosition();
}

void CControlSurfaceEvents::stopBandwidthDrag()
{
	stopValueDrag(bandwidthDrag);
}

void CControlSurfaceEvents::stopDynamicsDrag()
{
	stopValueDrag(dynamicsDrag);
}

void CControlSurfaceEvents::stopPointDrag()
{
	gestureParams.clear();
	pointDrag.stop();
	// The lines above run regardless, because a rubber band has started pointDrag without setting
	// this flag and still needs it stopped.
	if (!isPointDragRunning)
		return;
	isPointDragRunning = false;
	grabbedPoint = CPointRef{};
	grabbedSegment = -1;
}

void CControlSurfaceEvents::lockPointDragHorizontally()
{
	setPointDragAxisLock(pointDrag, true, true, false);
}

void CControlSurfaceEvents::updateAxisLocks(bool isCtrl, bool isAlt)
{
	if (isSlider || sweep.isRunning() || !pointDrag.isDragging)
		return;
	setPointDragAxisLock(pointDrag, true, isCtrl && !isAlt, false);
	setPointDragAxisLock(pointDrag, false, isCtrl && isAlt, false);
	if (!isPointDragRunning)
		return;
	// A dragged segment moves vertically until ctrl frees it. The ctrl lock above has just set
	// this axis the other way round, so this call must come second; it locks at the start, leaving
	// no sideways shift behind.
	if (grabbedSegment >= 0)
		setPointDragAxisLock(pointDrag, true, !isCtrl, true);
	else if (isSimpleXYMode && isPointDragFirstMoveDone && selection->getPoints().count() > 1)
	{
		const CLayerData* layer = getLayer(selection->getPoints()[0].layer);
		std::int32_t views = 0;
		for (const CPointView& view : pointViews)
			views += layer != nullptr && view.layer == selection->getPoints()[0].layer ? 1 : 0;
		// A group on a curve with more than two visible points moves sideways, with its heights
		// held at the start, until ctrl is pressed.
		if (views > 2)
			setPointDragAxisLock(pointDrag, false, !isCtrl, true);
	}
}

} // namespace zem
