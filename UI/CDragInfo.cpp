/*
 * Turns pointer movement into steps and positions, kept in records, for one drag of a view. start
 * takes the reference point and listens to the pointer; update measures the movement since lastX
 * and lastY, scales it and passes it through applySteps; stop shows a hidden cursor again. After
 * the cursor is moved by code, lastX and lastY must be read again, or the jump would count as
 * dragging. Limits and extra records are set after start, which clears both. Between calls at
 * least one record exists, so records[0] is used without a check.
 */
#include "UI/CDragInfo.h"

#include "Core/CErrorChain.h"
#include "Core/CZemMemAllocator.h"
#include "UI/CHIDInfo.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "UI/CViewScale.h"
#include "UI/CWindowRenderer.h"

#include <algorithm>
#include <cmath>

namespace zem {

ZEM_ERROR_SOURCE("UI/CDragInfo");

CDragInfo::CDragInfo()
{
	addDragRecord();
}

CDragInfo::~CDragInfo()
{
	// stop comes first because it still asks globalSettings for the tablet mode.
	stop();
	globalSettings.reset();
	freeDragRecords();
}

CDragRecord* CDragInfo::addDragRecord()
{
	CDragRecord* created = zemNew<CDragRecord>();
	records.add(created);
	return created;
}

void CDragInfo::freeDragRecords()
{
	for (CDragRecord* r : records)
		zemDelete(r);
	records.clear();
}

// Also frees the records handed out by addDragRecord, so pointers to them must not be used after
// start or stop.
void CDragInfo::resetRecords()
{
	freeDragRecords();
	addDragRecord();
}

void CDragInfo::clearLimits()
{
	hasMinX = hasMinY = hasMaxX = hasMaxY = false;
	minX = minY = maxX = maxY = 0.0;
}

bool CDragInfo::isTabletMode()
{
	CGlobalSettings* settings = globalSettings.get();
	return settings != nullptr && settings->getTabletMode();
}

double CDragInfo::precisionFactor()
{
	CGlobalSettings* settings = globalSettings.get();
	return settings != nullptr ? settings->getShiftKeyPrecision() : 1.0;
}

void CDragInfo::getPointerPosition(double& x, double& y) const
{
	x = y = 0.0;
	const CHIDInfo* pointer = view != nullptr ? view->getHIDInfo() : nullptr;
	if (pointer == nullptr)
		return;
	double originX = 0.0, originY = 0.0;
	view->getWindowOrigin(originX, originY);
	// The result is relative to the window and scaled: event x 150, window origin 100 and backing
	// scale 2 give 100.
	const double backing = view->getRootView()->viewArea()->viewScale()->backingScale;
	x = (pointer->eventX - originX) * backing;
	y = (pointer->eventY - originY) * backing;
}

void CDragInfo::start(CView* dragged, CDragInfo* parentDrag, int activeAxis, bool hide, bool restore)
{
	clearLimits();
	view = dragged;
	stepScale = 1.0;
	limitSteps = lockX = lockY = cursorHidden = false;
	restoreOnStop = restore;
	axis = static_cast<std::uint8_t>(activeAxis);
	parent = parentDrag;
	hideCursor = hide;
	resetRecords();
	if (view != nullptr)
	{
		globalSettings.bind(view, CString("ui.global-settings"), emptyString, nullptr, emptyString);
		globalSettings.setRequired(true);
	}
	if (parent != nullptr)
	{
		startX = parent->startX;
		startY = parent->startY;
	}
	else
		getPointerPosition(startX, startY);
	if (CHIDInfo* pointer = view != nullptr ? view->getHIDInfo() : nullptr)
		pointer->addListener(this);
	lastX = startX;
	lastY = startY;
	isDragging = true;
}

void CDragInfo::applySteps(CDragRecord& r) const
{
	r.sumX += r.stepX;
	r.sumY += r.stepY;
	r.rawX += r.stepX;
	r.rawY += r.stepY;
	// Example with maxX 100: at 95 a step of 10 raises sumX to 105 and is cut to 5, so posX is
	// 100; a step of -3 then leaves sumX at 102 and moves nothing.
	if (limitSteps)
	{
		// Against the running sum: once it passed a limit, movement back first travels the
		// overshoot before the position moves again.
		if (hasMaxX && r.sumX > maxX)
			r.stepX = std::max(0.0, maxX - r.posX);
		if (hasMinX && r.sumX < minX)
			r.stepX = std::min(0.0, minX - r.posX);
		if (hasMaxY && r.sumY > maxY)
			r.stepY = std::max(0.0, maxY - r.posY);
		if (hasMinY && r.sumY < minY)
			r.stepY = std::min(0.0, minY - r.posY);
	}
	if (lockX)
	{
		r.stepX = 0.0;
		r.posX = r.lockPosX;
		r.rawX = r.lockRawX;
	}
	if (lockY)
	{
		r.stepY = 0.0;
		r.posY = r.lockPosY;
		r.rawY = r.lockRawY;
	}
	r.posX += r.stepX;
	r.posY += r.stepY;
	// Here the position itself is clamped, so movement back takes effect at once: with maxX 80, 78
	// plus 5 gives 80, and a step of -1 then gives 79.
	if (!limitSteps)
	{
		if (hasMinX)
			r.posX = std::max(r.posX, minX);
		if (hasMaxX)
			r.posX = std::min(r.posX, maxX);
		if (hasMinY)
			r.posY = std::max(r.posY, minY);
		if (hasMaxY)
			r.posY = std::min(r.posY, maxY);
	}
}

void CDragInfo::update(bool usePrecision, bool useWindowScale)
{
	if (!isDragging)
		return;
	if (parent != nullptr)
	{
		// The step is copied as the parent's own update left it, so the parent must be updated
		// first; otherwise the child repeats the previous step.
		records[0]->stepX = parent->records[0]->stepX;
		records[0]->stepY = parent->records[0]->stepY;
		lastX = parent->lastX;
		lastY = parent->lastY;
	}
	else
	{
		double c = usePrecision ? precisionFactor() : 1.0;
		if (useWindowScale && view != nullptr)
			c *= view->getWindowScale();
		double x = 0.0, y = 0.0;
		getPointerPosition(x, y);
		for (CDragRecord* r : records)
		{
			r->stepX = (x - lastX) * c * r->factorX;
			r->stepY = (y - lastY) * c * r->factorY;
		}
		lastX = x;
		lastY = y;
	}
	for (CDragRecord* r : records)
		applySteps(*r);
	if (view != nullptr && !isTabletMode())
		hideOnce();
}

void CDragInfo::hideOnce()
{
	if (hideCursor && !cursorHidden)
	{
		view->showCursor(false);
		cursorHidden = true;
	}
}

void CDragInfo::moveToStart()
{
	hideOnce();
	view->moveMouseCursor(startX, startY);
}

void CDragInfo::restoreCursorPosition()
{
	if (isDragging && view != nullptr && !isTabletMode())
		moveToStart();
}

void CDragInfo::wrapMouseCursor()
{
	if (!isDragging || view == nullptr || isTabletMode())
		return;
	CWindowRenderer* renderer = view->getWindowRenderer();
	if (renderer == nullptr)
		return;
	CErrorChain::logAndRelease(ZEM_PASS_UP(renderer->runEvent(CString("wrap-around-mouse-cursor"))));
	// The event may have moved the cursor; reading the position again keeps that jump out of the
	// next step.
	getPointerPosition(lastX, lastY);
}

void CDragInfo::moveCursorToRectCenter(const CAreaRect& rect)
{
	if (view == nullptr || isTabletMode())
		return;
	view->moveMouseCursorInView(rect.x + rect.width / 2, rect.y + rect.height / 2);
	getPointerPosition(startX, startY);
}

void CDragInfo::stop()
{
	if (!isDragging)
		return;
	if (CHIDInfo* pointer = view != nullptr ? view->getHIDInfo() : nullptr)
		pointer->removeListener(this);
	parent = nullptr;
	resetRecords();
	// The cursor goes back before it is shown again, so a hidden one reappears at the start point.
	if (restoreOnStop && view != nullptr && !isTabletMode())
		moveToStart();
	if (cursorHidden)
	{
		view->showCursor(true);
		cursorHidden = false;
	}
	isDragging = false;
}

void CDragInfo::onCursorWarped()
{
	getPointerPosition(lastX, lastY);
}

double CDragInfo::getDistanceFromStart() const
{
	if (view == nullptr)
		return 0.0;
	double x = 0.0, y = 0.0;
	getPointerPosition(x, y);
	return std::hypot(startX - x, startY - y);
}

void CDragInfo::setLimits(double min, double max)
{
	limitSteps = true;
	clearLimits();
	if (axis == 0)
	{
		hasMinX = hasMaxX = true;
		minX = min;
		maxX = max;
	}
	else
	{
		hasMinY = hasMaxY = true;
		minY = min;
		maxY = max;
	}
}

double CDragInfo::clampAtCurrent()
{
	// A position of 12 becomes the maximum and one of -12 the minimum, with the other side left
	// open; 0 counts as a minimum.
	const double v = axis == 0 ? records[0]->posX : records[0]->posY;
	limitSteps = false;
	clearLimits();
	const bool isMax = v > 0.0;
	if (axis == 0)
	{
		(isMax ? hasMaxX : hasMinX) = true;
		(isMax ? maxX : minX) = v;
	}
	else
	{
		(isMax ? hasMaxY : hasMinY) = true;
		(isMax ? maxY : minY) = v;
	}
	return v;
}

void CDragInfo::setLimitsFromRects(const CAreaRect& area, const CAreaRect& item)
{
	limitSteps = false;
	// The limits are offsets at which the item has just left the area: area x 0 and width 100 with
	// item x 20 and width 10 give -30 to 80, which puts the item's right edge at 0 or its left
	// edge at 100.
	minX = area.x - item.x - item.width;
	minY = area.y - item.y - item.height;
	maxX = area.x + area.width - item.x;
	maxY = area.y + area.height - item.y;
	hasMinX = hasMinY = hasMaxX = hasMaxY = true;
}

} // namespace zem
