/*
 * Keeps a scroll bar's thumb and the scroll position of another view in step. Position and visible
 * share are held as fractions of the whole, offset and ratio, next to a separate thumbPosition and
 * thumbLength, because a very short thumb is drawn enlarged. Drags, the wheel, paging and the
 * repeat timer end in setOffset or setRatio, which limit the value, write it to the view and the
 * UI parameters, and recompute the pixel geometry. Changes coming from the view pass through the
 * same two methods with notify off, so they are not written back. Drawing and hit tests read what
 * updateGeometry last left.
 */
#include "UI/Controls/CScrollerBar.h"

#include "Core/CAttrMap.h"
#include "Core/CAttrValue.h"
#include "Core/CErrorChain.h"
#include "Core/CNumberRounding.h"
#include "Core/CProcessValues.h"
#include "UI/CColorSlotTable.h"
#include "UI/CHIDInfo.h"
#include "UI/CLayoutGraph.h"
#include "UI/CUIParam.h"
#include "UI/CUpdateTimer.h"
#include "UI/CViewArea.h"
#include "UI/ColorArithmetic.h"
#include "UI/EventParams.h"

#include <algorithm>
#include <cmath>

namespace zem {

ZEM_ERROR_SOURCE("UI/Controls/CScrollerBar");

namespace {

// Image indices within the bar's image-set range.
constexpr int kThumbMiddle = 0;
constexpr int kEndCap = 1;
constexpr int kStartCap = 2;
constexpr int kEndHandle = 3;
constexpr int kStartHandle = 4;
// Part indices for partRects, pressedPart and hoveredPart; they differ from the image indices
// above. The thumb comes first, so partAt prefers it where rectangles overlap.
constexpr int kThumb = 0;
constexpr int kEndPart = 1;
constexpr int kStartPart = 2;
// The thumb is never drawn shorter than this many scaled pixels.
constexpr double kMinThumbPixels = 40.0;
// Repeats per second of a step scroll: every timer tick.
constexpr double kStepRepeatRate = 9999.0;
// Within this time after creation the track follows the ratio without its morph.
constexpr double kSettleSeconds = 1.0;
// A pan drag puts the hidden pointer back on every this many moves.
constexpr int kPanResetMoves = 10;

// Snapped to 1/128 pixel, then to the whole pixel.
double snapToWholePixel(double x)
{
	// The two roundings can differ from a single one: 10.498 becomes 1344 / 128 = 10.5 and then
	// 11, where plain rounding gives 10. Values a hair below a half therefore go up.
	return roundHalfAway(roundHalfAway(128.0 * x) / 128.0);
}

} // namespace

CScrollerBar::~CScrollerBar()
{
	scrollTimer.reset();
	scrolledView.reset();
}

// The repeat times of scrolling are measured on this clock. creationTime comes from getCurrentTime
// instead, so the two must not be compared.
double CScrollerBar::now() const
{
	return clock != nullptr ? clock() : secondsSinceStart();
}

// Gives 0 without an area. Callers that divide by the length first turn away anything below 0.1.
double CScrollerBar::length() const
{
	const CViewArea* area = viewArea();
	if (area == nullptr)
		return 0.0;
	return isVertical ? area->totalRect().height : area->totalRect().width;
}

CErrorChain* CScrollerBar::init()
{
	if (CErrorChain* error = CView::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	isDisabledWhenAbsent = false;
	offsetSlot = registerUIParam(CString(".ui-param-offset"), true);
	ratioSlot = registerUIParam(CString(".ui-param-ratio"), true);
	isResizeable = getAttrBool("is-resizeable");
	isShowRealRange = getAttrBool("is-show-real-range");
	isSnapshotsEnabled = getAttrBool("is-snapshots-enabled");
	isVertical = getAttrBool("is-vertical");
	stepSize = getAttrDouble("scroll-step-size");
	pageSize = getAttrDouble("scroll-frame-size");
	holdTime = getAttrDouble("scroll-hold-time");
	fastRate = getAttrDouble("scroll-fast-fps");
	screensPerSecond = getAttrDouble("scroll-screens-per-second");
	creationTime = getCurrentTime();
	for (std::int32_t& region : regions)
		region = addDrawRegion();
	// The region index doubles as the switch: updateGeometry and draw test it for 0 or above.
	if (isShowRealRange)
		realRangeRegion = addDrawRegion();
	if (colorSlots != nullptr && !isColorShared)
	{
		colorSlots->setSlotName(0, CString());
		colorSlots->setSlotName(1, CString("Edge"));
	}
	CView* parent = getParentView();
	// A resizeable bar shows its track once, here; updateTrackState then leaves such a track
	// alone.
	if (isResizeable && parent != nullptr)
		if (CErrorChain* error = parent->setState(CString("shown"), true))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	if (parent != nullptr)
	{
		scrolledView.bind(parent, CString(), CString("scrolled-view-changed"), this, CString("scrolled-view"));
		const CString& path = parent->getAttrString("scrolled-view");
		if (!path.isEmpty())
			listenObject(parent->resolveFullName(path), CString("update-scroller"), CString("update-scroller"));
	}
	return nullptr;
}

CErrorChain* CScrollerBar::initChilds()
{
	if (CErrorChain* error = CView::initChilds())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	scrollTimer.bind(this, CString(), CString(), nullptr, CString("scroll-timer"));
	scrollTimer.setRequired(true);
	scrollTimer.listenEvent(CString("tick"), CString("scroll-timer"));
	return nullptr;
}

CErrorChain* CScrollerBar::attrScrollStepSize(CAttrValue& value)
{
	bool ok = false;
	const double size = value.getDouble(&ok);
	// An unreadable value becomes 0, which startScroll takes as "no stepping and no paging".
	stepSize = ok ? size : 0.0;
	return nullptr;
}

// ---- The scroll model ----

void CScrollerBar::viewScroll(CView& view, double& viewOffset, double& viewRatio) const
{
	// A view that cannot scroll counts as wholly visible: offset 0, ratio 1.
	viewOffset = 0.0;
	viewRatio = 1.0;
	const CViewArea* area = view.viewArea();
	if (area == nullptr || !area->isScrollable())
		return;
	viewOffset = area->value(isVertical ? CViewArea::OffsetY : CViewArea::OffsetX);
	viewRatio = area->value(isVertical ? CViewArea::RatioY : CViewArea::RatioX);
}

void CScrollerBar::writeUIParam(std::int32_t slot, double value)
{
	if (!hasNamedUIParamSlots() || !isUIParamActive())
		return;
	if (CUIParam* param = getSlotUIParam(slot))
		param->setNormValue(0, -1, CUIParamValues(value));
}

void CScrollerBar::repaint()
{
	invalidate();
	if (CView* view = scrolledView.get())
		view->invalidate();
}

// Moves the visible range to a new start, limited to 0 … 1 - ratio: with a ratio of 0.25, a
// request for 0.9 ends at 0.75. An unchanged result returns early, without writing to the view or
// repainting. Pass moveThumb as false when the caller places the thumb itself, as setRatio does.
CErrorChain* CScrollerBar::setOffset(double value, bool notify, bool moveThumb)
{
	CView* view = scrolledView.get();
	if (view == nullptr)
		return nullptr;
	const double newOffset = value < 0.0 ? 0.0 : std::min(value, 1.0 - ratio);
	if (nearlyEqual(newOffset, offset))
		return nullptr;
	// Taken after limiting, so the thumb moves by what the range really moved. The new offset is
	// stored before the view is told, so a call back into the bar would already find it.
	const double delta = newOffset - offset;
	offset = newOffset;
	if (moveThumb)
	{
		// Example with ratio 0.02 and thumbLength 0.1, both starting at 0: a jump to offset 0.5
		// first moves the thumb to 0.25. The real range then ends at 0.52, beyond the thumb's end
		// at 0.35, so the thumb is pulled on to 0.42.
		if (thumbLength > ratio)
		{
			// An enlarged thumb moves at half speed and keeps the real range inside it.
			thumbPosition += delta / 2.0;
			if (delta < 0.0 && thumbPosition > offset)
				thumbPosition = offset;
			if (delta > 0.0 && offset + ratio > thumbPosition + thumbLength)
				thumbPosition = offset + ratio - thumbLength;
		}
		else
			thumbPosition += delta;
		thumbPosition = std::clamp(thumbPosition, 0.0, std::max(0.0, 1.0 - thumbLength));
	}
	if (notify)
	{
		if (CErrorChain* error = view->setAttrDouble(CString(offsetName()), offset, true))
			return ZEM_PASS_UP_OBJ(error, getFullName());
		writeUIParam(offsetSlot, offset);
	}
	updateGeometry();
	repaint();
	return nullptr;
}

// Changes the visible share. A negative mode moves the end of the range, a positive one its start,
// and 0 resizes about the centre. Each branch also settles where the thumb goes, since a ratio
// below the minimum thumb length makes thumb and range differ.
CErrorChain* CScrollerBar::setRatio(double value, int mode, bool notify)
{
	CView* view = scrolledView.get();
	const double len = length();
	if (view == nullptr || len < 0.1)
		return nullptr;
	const CViewArea* area = view->viewArea();
	const double minRatio = area != nullptr ? (isVertical ? area->minRatioY() : area->minRatioX()) : 0.0;
	const double newRatio = minRatio > value ? minRatio : std::min(value, 1.0);
	if (nearlyEqual(newRatio, ratio))
		return nullptr;
	// Shortest thumb as a fraction of the bar: at a visual scale of 1, 40 pixels on a bar of 400
	// give 0.1. On a bar shorter than the minimum it is 1.
	const double m = std::min(len, kMinThumbPixels * visualScale()) / len;
	const double oldRatio = ratio;
	const double oldOffset = offset;
	const double oldPosition = thumbPosition;
	const double oldLength = thumbLength;
	if (mode < 0)
	{
		// The end moves; it cannot pass 1.
		ratio = offset > 1.0 - newRatio ? 1.0 - offset : newRatio;
		if (ratio > m)
		{
			thumbPosition = offset;
			thumbLength = ratio;
		}
		else
		{
			// The enlarged thumb stays where it is unless the growing range would stick out at its
			// end.
			thumbLength = m;
			if (ratio > oldRatio)
				thumbPosition = std::max(thumbPosition, offset + ratio - m);
		}
	}
	else if (mode > 0)
	{
		// The start moves; it cannot pass 0, and the end stays.
		double d = newRatio - oldRatio;
		if (offset - d < 0.0)
			d = offset;
		// Example: offset 0.1 and ratio 0.2 with 0.5 requested. The start has only 0.1 of room, so
		// the ratio becomes 0.3 and the offset 0, and the end stays at 0.3.
		const double newOffset = offset - d;
		ratio = oldRatio + d;
		if (ratio > m)
		{
			// ratio and the thumb are set before setOffset runs, because setOffset limits by the
			// current ratio. Shrinking from offset 0.8 and ratio 0.2 to ratio 0.1 needs offset
			// 0.9, which the old ratio would cut back to 0.8.
			thumbLength = ratio;
			thumbPosition = newOffset < 0.0 ? 0.0 : std::min(newOffset, 1.0 - ratio);
		}
		else
		{
			thumbLength = m;
			if (ratio > oldRatio && oldPosition > oldOffset && oldPosition + oldLength > ratio + oldOffset)
				thumbPosition = oldOffset;
			else
				thumbPosition = oldPosition + oldLength - m;
		}
		if (CErrorChain* error = setOffset(newOffset, notify, false))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	else
	{
		ratio = newRatio;
		// Half of the change goes to either side: offset 0.4 and ratio 0.2 widened to 0.4 give
		// offset 0.3, and the centre stays at 0.5. A range that would run past the end by more
		// than 0.01 is laid against the end instead.
		const double target = offset > 1.0 - newRatio + 0.01 ? 1.0 - newRatio : offset - (newRatio - oldRatio) / 2.0;
		if (CErrorChain* error = setOffset(target, notify, false))
			return ZEM_PASS_UP_OBJ(error, getFullName());
		if (ratio < m)
		{
			thumbLength = m;
			// Centres the enlarged thumb on the real range: offset 0.5, ratio 0.02 and m = 0.1 put
			// it at 0.46. The clamp keeps it on the bar near the ends.
			thumbPosition = std::clamp(offset + (ratio - m) / 2.0, 0.0, std::max(0.0, 1.0 - m));
		}
		else
		{
			thumbPosition = offset;
			thumbLength = ratio;
		}
	}
	if (notify)
	{
		if (CErrorChain* error = view->setAttrDouble(CString(ratioName()), ratio, true))
			return ZEM_PASS_UP_OBJ(error, getFullName());
		writeUIParam(ratioSlot, ratio);
	}
	if (CErrorChain* error = updateTrackState())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// Needed even after setOffset, which returns early for an unchanged offset and, in mode 0,
	// runs before the thumb has its final place.
	updateGeometry();
	repaint();
	return nullptr;
}

// Hides the track while everything is visible and shows it otherwise. The state is changed only
// when it differs from the wanted one, so repeated ratio changes do not restart the morph.
CErrorChain* CScrollerBar::updateTrackState()
{
	CView* track = getParentView();
	if (isResizeable || track == nullptr)
		return nullptr;
	// Just after the window opened the track takes its size at once, without the morph.
	const bool immediate = getCurrentTime() - creationTime < kSettleSeconds;
	const CString shown("shown");
	if (nearlyEqual(ratio, 1.0))
		return ZEM_PASS_UP_OBJ(track->isStateActive(shown) ? track->unsetState(shown, immediate) : nullptr, getFullName());
	return ZEM_PASS_UP_OBJ(track->isStateActive(shown) ? nullptr : track->setState(shown, immediate), getFullName());
}

CAreaRect CScrollerBar::axisRect(double start, double extent) const
{
	const CViewArea* area = viewArea();
	const double thickness = area == nullptr ? 0.0 : (isVertical ? area->totalRect().width : area->totalRect().height);
	CAreaRect rect;
	if (isVertical)
	{
		rect.y = start;
		rect.height = extent;
		rect.width = thickness;
	}
	else
	{
		rect.x = start;
		rect.width = extent;
		rect.height = thickness;
	}
	return rect;
}

void CScrollerBar::setAxisRegion(
	std::int32_t region, double start, double extent, double acrossStart, double acrossExtent)
{
	if (isVertical)
		setDrawRegion(region, acrossStart, start, acrossExtent, extent);
	else
		setDrawRegion(region, start, acrossStart, extent, acrossExtent);
}

// Converts the fractions into the draw regions and the hit rectangles of the parts. Run it after a
// change to offset, ratio, the thumb or the bar's size; a bar shorter than 0.1 keeps its former
// geometry.
void CScrollerBar::updateGeometry()
{
	const double len = length();
	if (len < 0.1)
		return;
	const double thickness = isVertical ? viewArea()->totalRect().width : viewArea()->totalRect().height;
	const auto alongSize = [&](int image) {
		double w = 0.0, h = 0.0;
		getImageSize(image, true, true, w, h);
		return isVertical ? h : w;
	};
	const double c1 = alongSize(kEndCap);
	const double c2 = alongSize(kStartCap);
	const double h3 = isResizeable ? alongSize(kEndHandle) : 0.0;
	const double h4 = isResizeable ? alongSize(kStartHandle) : 0.0;
	// The part that can be grabbed covers 60 percent of a handle's image: a handle of 10 pixels
	// reacts over the outer 6, and the rest belongs to the thumb.
	const double z3 = roundHalfAway(0.6 * h3);
	const double z4 = roundHalfAway(0.6 * h4);
	const double p = thumbPosition * len;
	const double l = thumbLength * len;
	// Drawn from offset and ratio, not from the thumb's fields, so it shows where the real range
	// lies inside an enlarged thumb.
	if (realRangeRegion >= 0)
		setAxisRegion(realRangeRegion, offset * len, ratio * len, 0.4 * thickness, 0.2 * thickness);
	setAxisRegion(regions[kStartCap], snapToWholePixel(p), c2, 0.0, thickness);
	// The end cap is snapped first, and the middle's length is then measured up to that snapped
	// edge, so the middle follows the cap's rounding.
	const double e = snapToWholePixel(p + l - c1);
	setAxisRegion(regions[kEndCap], e, c1, 0.0, thickness);
	const double s = c2 + roundHalfAway(128.0 * p) / 128.0;
	setAxisRegion(regions[kThumbMiddle], s, roundHalfAway(e - s), 0.0, thickness);
	setAxisRegion(regions[kStartHandle], p, h4, 0.0, thickness);
	setAxisRegion(regions[kEndHandle], p + l - h3, h3, 0.0, thickness);
	if (isResizeable)
	{
		partRects[kStartPart] = axisRect(p, z4);
		partRects[kThumb] = axisRect(p + z4, l - z3 - z4);
		partRects[kEndPart] = axisRect(p + l - z3, z3);
	}
	else
	{
		// Without handles the end parts get no extent, and the half-open test in partAt cannot hit
		// them.
		partRects[kThumb] = axisRect(p, l);
		partRects[kEndPart] = axisRect(p + l, 0.0);
		partRects[kStartPart] = axisRect(p, 0.0);
	}
	for (int i = 0; i < kImageCount; ++i)
	{
		const int atEnd = i == kEndHandle ? 1 : -1;
		getAlignedImageCoords(i, true, isVertical ? 0 : atEnd, isVertical ? atEnd : 0, regions[i], imageX[i], imageY[i]);
	}
}

CErrorChain* CScrollerBar::handleViewAreaUpdate(const CAreaRect& total, const CAreaRect& clip)
{
	if (CErrorChain* error = CView::handleViewAreaUpdate(total, clip))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	updateGeometry();
	return nullptr;
}

// Takes over the view's scroll without writing it back. Starting from offset 0 and ratio 1, a view
// at 0.5 and 0.25 shows why the offset is set twice: the first call is limited to 0, setRatio then
// centres to 0.375, and the second call reaches 0.5.
CErrorChain* CScrollerBar::updateFromScrolledView()
{
	CView* view = scrolledView.get();
	if (view == nullptr)
		return nullptr;
	double viewOffset = 0.0, viewRatio = 1.0;
	viewScroll(*view, viewOffset, viewRatio);
	// The offset before and after the ratio: either may have limited the other.
	if (CErrorChain* error = setOffset(viewOffset, false, true))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (CErrorChain* error = setRatio(viewRatio, 0, false))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (CErrorChain* error = setOffset(viewOffset, false, true))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	updateGeometry();
	return nullptr;
}

CErrorChain* CScrollerBar::onUpdateScroller()
{
	// While a part is held, the drag decides the position; taking over the view's reports would
	// move the thumb under the pointer.
	if (pressedPart >= 0)
		return nullptr;
	return ZEM_PASS_UP_OBJ(updateFromScrolledView(), getFullName());
}

// Whichever of the two parameters changed, both are read and set on the view. The bar then adopts
// what the view reports afterwards, not the parameter values themselves.
CErrorChain* CScrollerBar::onUIParamUpdate(const CUIParamUpdateInfo& info)
{
	if (info.elementCount != 0)
		return nullptr;
	CView* view = scrolledView.get();
	if (view == nullptr)
		return nullptr;
	CUIParam* offsetParam = getSlotUIParam(offsetSlot);
	CUIParam* ratioParam = getSlotUIParam(ratioSlot);
	if (offsetParam == nullptr || ratioParam == nullptr)
		return nullptr;
	const double newOffset = offsetParam->getNormValue(0)[0];
	const double newRatio = ratioParam->getNormValue(0)[0];
	if (CErrorChain* error = view->setAttrDouble(CString(ratioName()), newRatio, true))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (CErrorChain* error = view->setAttrDouble(CString(offsetName()), newOffset, true))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(updateFromScrolledView(), getFullName());
}

CErrorChain* CScrollerBar::onScrolledViewChanged()
{
	// With both parameters present, a newly bound view is given their values before the bar's area
	// is queued for an update.
	if (hasNamedUIParamSlots() && isUIParamActive() && getSlotUIParam(offsetSlot) != nullptr &&
		getSlotUIParam(ratioSlot) != nullptr)
	{
		CUIParamUpdateInfo whole;
		if (CErrorChain* error = onUIParamUpdate(whole))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	if (CViewArea* area = viewArea())
		if (CLayoutGraph* graph = area->graph())
			graph->queueAreaUpdate(area);
	return nullptr;
}

// ---- Drawing ----

bool CScrollerBar::prepareDraw()
{
	const CString none;
	const CString hover("Hover");
	// The colour state has to be selected before the images that use it are prepared: the middle
	// and both caps share the thumb's highlight, while the two handles react separately.
	if (colorSlots != nullptr && !isColorShared)
		colorSlots->selectState(hoveredPart == kThumb ? CString("Hilite") : none);
	for (int i = kThumbMiddle; i <= kStartCap; ++i)
		prepareImage(images[i], i, true, false, nullptr, 1.0);
	if (isResizeable)
	{
		if (colorSlots != nullptr && !isColorShared)
			colorSlots->selectState(hoveredPart == kEndPart ? hover : none);
		prepareImage(images[kEndHandle], kEndHandle, true, false, nullptr, 1.0);
		if (colorSlots != nullptr && !isColorShared)
			colorSlots->selectState(hoveredPart == kStartPart ? hover : none);
		prepareImage(images[kStartHandle], kStartHandle, true, false, nullptr, 1.0);
	}
	// The view's own state again, for the passes that draw by it.
	if (colorSlots != nullptr && !isColorShared)
		colorSlots->selectState(stateRecord() != nullptr ? stateRecord()->colorState : none);
	return true;
}

void CScrollerBar::draw(CSector& sector)
{
	drawImage(sector, images[kThumbMiddle], imageX[kThumbMiddle], imageY[kThumbMiddle], regions[kThumbMiddle],
		!isVertical, isVertical);
	// The caps go over the middle and the handles over both, so this order decides what covers
	// what.
	for (int i = kEndCap; i <= kStartCap; ++i)
		drawImage(sector, images[i], imageX[i], imageY[i], regions[i], false, false);
	if (isResizeable)
		for (int i = kEndHandle; i <= kStartHandle; ++i)
			drawImage(sector, images[i], imageX[i], imageY[i], regions[i], false, false);
	if (realRangeRegion >= 0)
		drawDebugRegion(sector, realRangeRegion);
}

// ---- Input ----

int CScrollerBar::partAt(double x, double y) const
{
	for (int part = 0; part < kPartCount; ++part)
	{
		const CAreaRect& r = partRects[part];
		if (x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height)
			return part;
	}
	return -1;
}

void CScrollerBar::setHover(int part)
{
	if (hoveredPart == part)
		return;
	hoveredPart = part;
	invalidate();
}

// Ends a drag that began by entering the popup with a button held. popupDrag outlasts a release
// and is cleared here, on the next press or when the pointer leaves; until then onMouseMove starts
// no second drag of this kind.
void CScrollerBar::endPopupDrag()
{
	if (!popupDrag)
		return;
	drag.stop();
	pressedPart = -1;
	if (CView* view = scrolledView.get())
		view->invalidate();
	popupDrag = false;
}

CErrorChain* CScrollerBar::pressAt(bool rightButton, bool pan, bool pagingAllowed, double x, double y)
{
	const double len = length();
	for (int part = 0; part < kPartCount; ++part)
	{
		const CAreaRect& r = partRects[part];
		// A pan grabs the thumb wherever the pointer is; a normal press must hit the part.
		const bool hit = pan ? part == kThumb : x >= r.x && y >= r.y && x < r.x + r.width && y < r.y + r.height;
		if (!hit || pressedPart == part)
			continue;
		pressedPart = part;
		// The pointer is hidden when the grabbed part may not follow it one to one: handles,
		// right-button drags, pans and an enlarged thumb. A popup drag keeps it visible.
		hiddenPointerDrag = (part != kThumb || rightButton || pan || thumbLength > ratio) && !popupDrag;
		drag.start(this, nullptr, isVertical ? 1 : 0, hiddenPointerDrag, false);
		// Limits in pixels relative to the start of the drag: offset 0.25 and ratio 0.5 on a bar
		// of 400 pixels allow -100 to 100.
		if (!isResizeable)
			drag.setLimits(-offset * len, (1.0 - ratio) * len - offset * len);
		break;
	}
	// A left press that hit no part pages towards the pointer, whose place on the bar becomes the
	// target at which paging pauses.
	if (pagingAllowed && pressedPart < 0 && !rightButton && len >= 0.1)
	{
		const double pointer = along(x, y);
		const double direction = alongStart(partRects[kThumb]) > pointer ? -1.0 : 1.0;
		return ZEM_PASS_UP_OBJ(startScroll(true, direction, pointer / len), getFullName());
	}
	return nullptr;
}

CErrorChain* CScrollerBar::onMousePress(CAttrMap& params)
{
	if (CErrorChain* error = runCommand(CString("mouse-press"), params))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// Clears what a popup drag left in pressedPart, so that pressAt can grab the same part again.
	// pressed is set even without a scrolled view, since onMouseMove uses it to tell a press on
	// the bar from one made elsewhere.
	endPopupDrag();
	pressed = true;
	if (scrolledView.get() == nullptr)
		return nullptr;
	const bool pan = eventBoolParam(params, "is-pan");
	if (eventBoolParam(params, "is-double-click") && !pan && isSnapshotsEnabled)
		return ZEM_PASS_UP_OBJ(switchSnapshot(), getFullName());
	if (CErrorChain* error = pressAt(false, pan, true, eventDoubleParam(params, "x"), eventDoubleParam(params, "y")))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (pan)
		setHover(kThumb);
	return nullptr;
}

CErrorChain* CScrollerBar::onMousePressR(CAttrMap& params)
{
	if (CErrorChain* error = runCommand(CString("mouse-press-r"), params))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	const bool pan = eventBoolParam(params, "is-pan");
	// The right button does not page: pressAt checks for it even though paging is allowed here.
	if (CErrorChain* error = pressAt(true, pan, true, eventDoubleParam(params, "x"), eventDoubleParam(params, "y")))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (pan)
		setHover(kThumb);
	return nullptr;
}

CErrorChain* CScrollerBar::onMouseMove(CAttrMap& params)
{
	if (CErrorChain* error = runCommand(CString("mouse-move"), params))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	const double len = length();
	if (len < 0.1)
		return nullptr;
	const double x = eventDoubleParam(params, "x");
	const double y = eventDoubleParam(params, "y");
	const bool pan = eventBoolParam(params, "is-pan");
	CAttrValue* buttonValue = params.findValueCStr("button");
	const std::int32_t button = buttonValue != nullptr ? buttonValue->getInt() : 0;
	const CView* root = getRootView();
	if (button == 'L' && root != nullptr && root->getAttrBool("is-popup-window") && !pressed && !popupDrag)
	{
		// A list popup opened by a press elsewhere scrolls when the held pointer enters it.
		popupDrag = true;
		if (CErrorChain* error = pressAt(false, pan, false, x, y))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	if (pressedPart >= 0)
	{
		// The drag must be updated before its record is read below.
		drag.update(eventBoolParam(params, "is-shift"), false);
		if (hiddenPointerDrag)
		{
			const double pointer = along(x, y);
			// The hidden pointer is put back before it can run out of room: on a pan after every
			// tenth move, otherwise once it leaves the bar's length.
			if (pan ? ++panMoveCounter % kPanResetMoves == 0 : pointer < 0.0 || pointer > len)
				drag.restoreCursorPosition();
		}
		const CDragRecord& record = *drag.record(0);
		// Pixels become a fraction of the bar: 8 pixels on a length of 400 are 0.02.
		const double delta = (isVertical ? record.stepY : record.stepX) / len;
		CErrorChain* error = nullptr;
		// The right button on the thumb of a resizeable bar changes the ratio about the centre.
		// The end handle adds the movement to the ratio, whereas the start handle subtracts it,
		// because moving the start forward shortens the range.
		if (pressedPart == kThumb)
			error = isResizeable && button == 'R' ? setRatio(isVertical ? ratio - delta : ratio + delta, 0, true)
												   : setOffset(offset + delta, true, true);
		else if (pressedPart == kEndPart)
			error = setRatio(ratio + delta, -1, true);
		else
			error = setRatio(ratio - delta, 1, true);
		if (error != nullptr)
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	else if (!pan)
		setHover(partAt(x, y));
	if (scrolling)
	{
		const double pointer = along(x, y);
		// While a scroll is running, its direction follows the side of the thumb the pointer is
		// on, and the target follows the pointer.
		repeatStep = std::fabs(repeatStep) * (pointer < alongStart(partRects[kThumb]) ? -1.0 : 1.0);
		pagingTarget = pointer / len;
	}
	return nullptr;
}

CErrorChain* CScrollerBar::onMouseRelease(CAttrMap& params)
{
	if (CErrorChain* error = runCommand(CString("mouse-release"), params))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	pressed = false;
	const CHIDInfo* hid = getHIDInfo();
	// The pointer reappears in the middle of the part that was dragged. This must come before
	// pressedPart is cleared, as that selects the rectangle.
	if (hid != nullptr && hid->isCursorHidden && pressedPart >= 0)
		drag.moveCursorToRectCenter(partRects[pressedPart]);
	pressedPart = -1;
	if (eventBoolParam(params, "is-pan"))
	{
		hoveredPart = -1;
		invalidate();
	}
	drag.stop();
	scrolling = false;
	return nullptr;
}

CErrorChain* CScrollerBar::onMouseReleaseR(CAttrMap& params)
{
	if (CErrorChain* error = runCommand(CString("mouse-release-r"), params))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (pressedPart >= 0)
	{
		if (eventBoolParam(params, "is-pan"))
			setHover(-1);
		else
			drag.moveCursorToRectCenter(partRects[pressedPart]);
	}
	pressedPart = -1;
	drag.stop();
	return nullptr;
}

CErrorChain* CScrollerBar::onMouseExit()
{
	setHover(-1);
	endPopupDrag();
	return nullptr;
}

CErrorChain* CScrollerBar::onMouseWheel(CAttrMap& params)
{
	if (CErrorChain* error = runCommand(CString("mouse-wheel"), params))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// The wheel is ignored during a drag, which would otherwise compete for the same values.
	if (pressedPart >= 0)
		return nullptr;
	setHover(-1);
	const double delta = eventDoubleParam(params, "delta");
	if (isResizeable)
	{
		if (CErrorChain* error = setRatio(ratio + 0.1 * delta, 0, true))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	else if (CView* view = scrolledView.get(); view != nullptr && view->viewArea() != nullptr)
	{
		// Half the visible part per notch, measured along the bar's own axis: a horizontal
		// bar scrolls by the widths.
		const CViewArea* area = view->viewArea();
		const double clip = isVertical ? area->clipRect().height : area->clipRect().width;
		const double total = isVertical ? area->totalRect().height : area->totalRect().width;
		// With 200 of 1000 pixels visible, a delta of 1 lowers the offset by 0.5 × 0.2 = 0.1.
		if (total > 0.0)
			if (CErrorChain* error = setOffset(offset - 0.5 * (clip / total) * delta, true, true))
				return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	// The thumb may have moved under a resting pointer, so the hover is worked out again from the
	// wheel event's coordinates. This also runs the "mouse-move" command.
	return ZEM_PASS_UP_OBJ(onMouseMove(params), getFullName());
}

// ---- Stepping, paging, snapshots ----

CErrorChain* CScrollerBar::startScroll(bool page, double direction, double target)
{
	CUpdateTimer* timer = scrollTimer.get();
	// A step of 0 or below would divide by zero: such a bar neither steps nor pages.
	if (timer == nullptr || stepSize <= 0.0)
		return nullptr;
	const double s = stepSize;
	// When stepping, a repeat covers what the scroll speed yields in one timer period: 10 ms at 3
	// screens per second are 0.03 of a screen, or three steps of 0.01.
	const double perRepeat = page ? pageSize : timer->getPeriodMs() * 0.001 * screensPerSecond;
	const double first = page ? pageSize : s;
	if (CErrorChain* error = setOffset(offset + roundHalfAway(first / s) * s * ratio * direction, true, true))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	repeatStep = s * roundHalfAway(perRepeat / s) * direction * ratio;
	repeatRate = page ? fastRate : kStepRepeatRate;
	// The first repeat waits for the hold time, so a short press moves just once.
	nextRepeatTime = now() + holdTime;
	pagingTarget = target;
	scrolling = true;
	return nullptr;
}

CErrorChain* CScrollerBar::onScrollStart(CAttrMap& params)
{
	// The target of -1 marks a scroll without a pointer position, which onScrollTimer does not
	// pause.
	return ZEM_PASS_UP_OBJ(startScroll(false, eventDoubleParam(params, "delta") > 0.0 ? 1.0 : -1.0, -1.0), getFullName());
}

CErrorChain* CScrollerBar::onScrollStop()
{
	scrolling = false;
	return nullptr;
}

CErrorChain* CScrollerBar::onScrollTimer()
{
	const double t = now();
	if (!scrolling || t <= nextRepeatTime)
		return nullptr;
	// Paging pauses once the visible range holds the pointer.
	if (pagingTarget >= 0.0 && pagingTarget >= offset && pagingTarget <= offset + ratio)
		return nullptr;
	if (CErrorChain* error = setOffset(offset + repeatStep, true, true))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// Counted from this tick and not from the time that was due, so a late tick is not followed by
	// a burst of catching up. A rate of 0 allows a repeat on each later tick.
	nextRepeatTime = t + (repeatRate > 0.0 ? 1.0 / repeatRate : 0.0);
	return nullptr;
}

CErrorChain* CScrollerBar::switchSnapshot()
{
	if (!isSnapshotsEnabled)
		return nullptr;
	CView* view = scrolledView.get();
	if (view == nullptr)
		return nullptr;
	// Stores the present scroll in the current slot, then flips the index and applies the other
	// slot, so repeated calls alternate between two positions.
	viewScroll(*view, snapshots[snapshotIndex][0], snapshots[snapshotIndex][1]);
	snapshotIndex = 1 - snapshotIndex;
	const double* shown = snapshots[snapshotIndex];
	if (CErrorChain* error = view->setAttrDouble(CString(offsetName()), shown[0], true))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (CErrorChain* error = view->setAttrDouble(CString(ratioName()), shown[1], true))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// The bar's own offset and ratio are not set in this method; they follow through the
	// "update-scroller" event that init listens to.
	if (CErrorChain* error = view->notifyUpdateScroller())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	writeUIParam(offsetSlot, shown[0]);
	writeUIParam(ratioSlot, shown[1]);
	hoveredPart = -1;
	invalidate();
	return nullptr;
}

CErrorChain* CScrollerBar::onSwitchSnapshot()
{
	return ZEM_PASS_UP_OBJ(switchSnapshot(), getFullName());
}

CErrorChain* CScrollerBar::onChangeRatioBy(CAttrMap& params)
{
	// Bars with a fixed thumb ignore the request; the others resize about the centre of the
	// visible range.
	if (!isResizeable)
		return nullptr;
	return ZEM_PASS_UP_OBJ(setRatio(ratio + eventDoubleParam(params, "delta"), 0, true), getFullName());
}

} // namespace zem
