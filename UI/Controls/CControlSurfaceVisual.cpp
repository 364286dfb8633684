/*
 * Turns the layers' points into a picture in two stages. A view area update sets the plot
 * rectangle, and rebuildPointViews then derives the point views, slider tracks, segments and
 * labels from the layers. Before painting, prepareDraw settles pending changes and fills a
 * reusable display list from those records, back to front, and draw only replays that list into a
 * sector. Gesture state reaches the picture through drawInputs, which showGestureState copies from
 * the gesture members. Point views carry positions relative to the view and rounded window pixels
 * that include the view's origin, so the two must not be mixed.
 */
#include "UI/Controls/CControlSurfaceVisual.h"

#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "Core/CNumberRounding.h"
#include "Other/CBrush.h"
#include "Other/CColor.h"
#include "UI/CColorSlotTable.h"
#include "UI/CColorSwatch.h"
#include "UI/CDynamicPalette.h"
#include "UI/CSector.h"
#include "UI/CViewArea.h"
#include "UI/CUIParam.h"
#include "UI/Controls/CRuler.h"

#include <algorithm>
#include <cmath>

ZEM_ERROR_SOURCE("UI/Controls/CControlSurfaceVisual");

namespace zem {

namespace {

// Relative tolerance, about the spacing of doubles near 1.
constexpr double kSurfaceEpsilon = 2.2204461e-16;
// Image indices of the surface's image set.
constexpr std::int32_t kSurfaceImageOutline = 10;
constexpr std::int32_t kSurfaceImageOutlineCurrent = 20;
constexpr std::int32_t kSurfaceImageBandHiding = 300;
constexpr std::int32_t kSurfaceImageEndPoint = 400;
constexpr std::int32_t kSurfaceImageRubberH = 50;
constexpr std::int32_t kSurfaceImageRubberV = 60;
constexpr std::int32_t kSurfaceImageSliderVertical = 100;
constexpr std::int32_t kSurfaceImageSliderHorizontal = 200;
// Colour slots of the surface.
constexpr int kSurfaceSlotSelectBG = 0;
constexpr int kSurfaceSlotSegment = 2;
constexpr int kSurfaceSlotSegmentUnderlay = 3;
constexpr int kSurfaceSlotCrosshair = 4;
constexpr int kSurfaceSlotAnchorLine = 5;
constexpr int kSurfaceSlotBandModifier = 6;

// The tolerance grows with the operands, so only differences of rounding size pass: around 100 it
// is about 4e-14. Two zeros are equal, but zero and a tiny non-zero value are not.
bool surfaceEqualWithin(double a, double b)
{
	return std::fabs(a - b) <= kSurfaceEpsilon * (std::fabs(a) + std::fabs(b));
}

// Snapped to 1/128 pixel first, so that a centre a rounding error off a half pixel does not
// flip between neighbours.
std::int32_t surfaceWindowPixel(double origin, double position)
{
	// A position of 10.4999 becomes 1343.99 in 1/128 steps, rounds to 1344 and comes back as 10.5,
	// so it lands on the same pixel as an exact 10.5.
	return roundToInt32(origin + roundHalfAway(position * 128.0) / 128.0);
}

} // namespace

// ---- Plot area and point views ----

CErrorChain* CControlSurfaceVisual::handleViewAreaUpdate(const CAreaRect& total, const CAreaRect& clip)
{
	// The order matters: the plot rectangle places the point views, and the rebuild yields the
	// slider count and rectangles that the hairlines are fitted to.
	if (CErrorChain* error = CControlSurfaceEvents::handleViewAreaUpdate(total, clip))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	updatePlotArea();
	if (CErrorChain* error = rebuildPointViews())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(updateHairlines(), getFullName());
}

double CControlSurfaceVisual::viewOriginX() const
{
	// Offset from view to window pixels, 0 without a view area. The cast is there because viewArea
	// is not a const method.
	const CViewArea* area = const_cast<CControlSurfaceVisual*>(this)->viewArea();
	return area != nullptr ? area->totalRect().x : 0.0;
}

double CControlSurfaceVisual::viewOriginY() const
{
	const CViewArea* area = const_cast<CControlSurfaceVisual*>(this)->viewArea();
	return area != nullptr ? area->totalRect().y : 0.0;
}

void CControlSurfaceVisual::updatePlotArea()
{
	// Finds the margins that the knobs need and takes them off the view on both sides. One
	// vertical slider with a 20 by 30 knob in a 200 by 100 view needs only the margin along its
	// travel: plotY is 15 and the plot 200 by 70. With a second point in that layer the horizontal
	// margin counts too, so plotX becomes 10 and the width 180. Outside slider mode the plot is
	// the whole view.
	const CViewArea* area = viewArea();
	const double viewWidth = area != nullptr ? area->totalRect().width : 0.0;
	const double viewHeight = area != nullptr ? area->totalRect().height : 0.0;
	double mx = 0.0;
	double my = 0.0;
	bool useX = false;
	bool useY = false;
	// Slider knobs must fit inside the view at the ends of their travel.
	for (std::int32_t i = 0; isSlider && i < layers.count(); ++i)
	{
		const CLayerData& layer = *layers[i];
		// Several points in a layer spread across the direction of travel, so the outermost knobs
		// need room on that axis as well.
		if (layer.pointCount >= 2)
			(layer.vertical ? useX : useY) = true;
		double w = 0.0;
		double h = 0.0;
		getImageSize(layer.vertical ? kSurfaceImageSliderVertical : kSurfaceImageSliderHorizontal, true, true, w, h);
		for (std::int32_t p = 0; p < layer.pointCount; ++p)
		{
			if (layer.vertical && h / 2.0 > my)
				useY = true;
			if (!layer.vertical && w / 2.0 > mx)
				useX = true;
			mx = std::max(mx, w / 2.0);
			my = std::max(my, h / 2.0);
		}
	}
	// The half sizes are gathered for both axes above; an axis that nothing asked for gives its
	// margin back here.
	if (!useX)
		mx = 0.0;
	if (!useY)
		my = 0.0;
	const double x = mx;
	const double y = my;
	// The floor keeps the plot size above zero when the margins use up the view or there is no
	// view area.
	const double width = std::max(viewWidth - 2.0 * mx, 0.001);
	const double height = std::max(viewHeight - 2.0 * my, 0.001);
	// An unchanged rectangle ends here, so the rulers are not asked for another layout at each
	// view area update.
	if (surfaceEqualWithin(x, plotX) && surfaceEqualWithin(y, plotY) && surfaceEqualWithin(width, plotWidth) && surfaceEqualWithin(height, plotHeight))
		return;
	plotX = x;
	plotY = y;
	plotWidth = width;
	plotHeight = height;
	updateRulerRanges();
}

void CControlSurfaceVisual::updateRulerRanges()
{
	for (CTarget<CRuler*>* target : rulers)
	{
		// An entry that is null or whose ruler does not exist at the moment is passed over;
		// updateHairlines calls this again after its rulers change.
		CRuler* ruler = target != nullptr ? target->get() : nullptr;
		if (ruler == nullptr)
			continue;
		// A ruler beside the view (left or right) rules its vertical axis; read from its placement,
		// as the ruler may not have laid itself out yet. The maximum sits at the top of a vertical
		// and at the right of a horizontal axis.
		const CViewArea* area = ruler->viewArea();
		// A ruler without a view area counts as one on the left, so it gets the vertical range.
		const int placement = area != nullptr ? area->placement() : CViewArea::PlacementLeft;
		if (placement == CViewArea::PlacementLeft || placement == CViewArea::PlacementRight)
		{
			// With plotY 15 and a plot height of 70 the maximum lies at pixel 15 and the other end
			// at 84, the last pixel inside the plot.
			ruler->scale.maxPos = plotY;
			ruler->scale.farPos = plotY + plotHeight - 1.0;
		}
		else
		{
			ruler->scale.maxPos = plotX + plotWidth - 1.0;
			ruler->scale.farPos = plotX;
		}
		ruler->isPositionedByOwner = true;
		ruler->requestLayout();
	}
}

CColorSwatch* CControlSurfaceVisual::layerSwatch(CLayerData& layer)
{
	// A layer's own swatch wins over the surface's. The result can be null, which
	// rebuildPointViews reports as an error.
	if (CColorSwatch* own = layer.colorSwatch.get())
		return own;
	return colorSwatch.get();
}

CErrorChain* CControlSurfaceVisual::rebuildPointViews()
{
	++pointViewRebuilds;
	// Kept so that the event below is raised only when the number of sliders really changed.
	const std::int32_t previousSliders = sliderCount;
	sliderCount = 0;
	pointViews.clear();
	segments.clear();
	CErrorChain* refused = nullptr;
	// Layers run from last to first. The markers are later added in the order of this list, so
	// layer 0 is painted last and lies on top.
	for (std::int32_t layerIndex = layers.count() - 1; layerIndex >= 0; --layerIndex)
	{
		CLayerData& layer = *layers[layerIndex];
		CColorSwatch* swatch = layerSwatch(layer);
		// Checked before visibility, so even a hidden layer without a swatch fails the rebuild.
		// The refusal gathered so far is still owned here and has to be released before leaving.
		if (swatch == nullptr)
		{
			CErrorChain::release(refused);
			return ZEM_ERROR_OBJ(nullptr, getFullName(),
				"@zemstr_CControlSurfaceVisual_rebuildPointViews_NoColorSwatch Unable to locate color swatch");
		}
		if (!layer.visible || layer.order.isEmpty())
			continue;
		for (std::int32_t k = 0; k < layer.order.count(); ++k)
			addPointView(layerIndex, layer, *swatch, k, refused);
	}
	// The first sliders stay usable: the refusal is logged once, not made a layout failure.
	if (refused != nullptr && !isSliderLimitLogged)
		CErrorChain::logAndRelease(refused);
	else
		CErrorChain::release(refused);
	isSliderLimitLogged = isSliderLimitLogged || refused != nullptr;
	// Labels are matched to point views by position in the list, so the list must be complete
	// first.
	if (CErrorChain* error = updateLabels())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (sliderCount != previousSliders)
		if (CErrorChain* error = raiseEvent(CString("slider-count-changed"), false))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	postUpdateExportedReadouts();
	return nullptr;
}

void CControlSurfaceVisual::addPointView(
	std::int32_t layerIndex, CLayerData& layer, CColorSwatch& swatch, std::int32_t orderIndex, CErrorChain*& refused)
{
	// orderIndex is the place in the layer's drawing order, index the point itself. Neighbours and
	// end points go by the first, references and data by the second.
	const std::int32_t index = layer.order[orderIndex];
	const CPointData& p = *getPointData(layer, index);
	const double scale = pixelScale();
	const bool isAnchor = p.kind == kKindAnchor;
	// Outside slider mode the image follows the kind in steps of ten: 0 for a plain point, 30 for
	// an anchor. The outline and variant offsets used while drawing build on these bases.
	const std::int32_t image = isSlider ? (layer.vertical ? kSurfaceImageSliderVertical : kSurfaceImageSliderHorizontal) : p.kind * 10;
	double w = 0.0;
	double h = 0.0;
	getImageSize(image, true, true, w, h);
	isLastViewVertical = layer.vertical;
	if (!isSlider)
	{
		// From here w and h describe the hit area, not the image. A 20 pixel point image gives 17
		// pixels, and an anchor of that size 11.9 after its further factor. A slider knob is
		// narrowed only across its direction of travel.
		w *= 0.85;
		h *= 0.85;
	}
	else
		(layer.vertical ? w : h) *= 0.65;
	if (isAnchor)
	{
		w *= 0.7;
		h *= 0.7;
	}
	// When glued, the point is shown at its curve value instead of its own y, and the range test
	// below follows the same choice.
	const bool glued = isGluedReposition;
	const double u = glued ? p.curveValue : p.y;
	const double rawU = glued ? p.curveValue : p.rawY;
	CPointView& view = *pointViews.add();
	view = CPointView{};
	// Tested on the unclamped values, since the clamped ones would always pass. The small slack
	// keeps a point on the border in range despite rounding. A point outside is drawn at the edge
	// with half the opacity.
	view.isInRange = p.rawX > -0.00001 && p.rawX < 1.00001 && rawU > -0.00001 && rawU < 1.00001;
	if (isSimpleXYMode)
	{
		// First and last by drawing order, not by point index; a single point is both.
		view.isEndPoint = orderIndex == 0 || orderIndex == layer.order.count() - 1;
		if (view.isEndPoint)
		{
			w *= 1.3;
			h *= 1.3;
		}
	}
	// Pixels grow downwards while values grow upwards, hence the flip in y. With plotY 10 and a
	// plot height of 200, a value of 0.25 lands at 160. In x the last pixel column stands for 1,
	// hence the width less one.
	view.x = clampPosition(p.x) * (plotWidth - 1.0) + plotX;
	view.y = (1.0 - clampPosition(u)) * plotHeight + plotY;
	view.isAnchor = isAnchor;
	// An anchor fixed in y has no height of its own to show, so it sits a constant 15 scaled
	// pixels above the lower plot edge.
	if (isAnchor && p.fixedY)
		view.y = plotY + plotHeight - 15.0 * scale;
	view.colorName = swatch.colorNames.findValue(p.color);
	const CPointRef ref{layerIndex, index};
	// Filter type 0 replaces the point's colour with entry 0 of the swatch, and isBandOff later
	// keeps the position-based tint away from the marker.
	if (layer.param(kParamFilterMode) != nullptr && getPointFilterType(ref) == 0)
	{
		view.colorName = swatch.colorNames.findValue(0);
		view.isBandOff = true;
	}
	view.windowX = surfaceWindowPixel(viewOriginX(), view.x);
	view.windowY = surfaceWindowPixel(viewOriginY(), view.y);
	view.image = image;
	view.layer = layerIndex;
	view.point = index;
	// The hit rectangle is centred on the unrounded position, not on the window pixel the image is
	// drawn at.
	view.hitX = view.x - w / 2.0;
	view.hitY = view.y - h / 2.0;
	view.hitWidth = w;
	view.hitHeight = h;
	if (isSlider && layer.editable)
	{
		// Only editable layers get tracks. Past the limit the point keeps its view but has no
		// track, and just the first refusal is created, so the caller has one error to release.
		if (sliderCount < kMaxSliders)
			addSliderTrack(view, layer, layerIndex, index);
		else if (refused == nullptr)
			refused = ZEM_ERROR_OBJ(nullptr, getFullName(),
				"@zemstr_CControlSurfaceVisual_rebuildPointViews_TooManySliders More than 30 sliders.");
	}
	// Each point links to its successor in drawing order and the last to none, so n points give up
	// to n - 1 segments.
	if (layer.dragSegments && orderIndex + 1 < layer.order.count())
		addSegment(layerIndex, layer, index, layer.order[orderIndex + 1]);
}

void CControlSurfaceVisual::addSliderTrack(const CPointView& view, const CLayerData& layer, std::int32_t layerIndex, std::int32_t point)
{
	// Takes the next free entry without checking the bound; the caller has compared sliderCount
	// with kMaxSliders.
	const std::int32_t i = sliderCount++;
	CSliderTrack& track = sliderTracks[i];
	track.image = layer.vertical ? kSurfaceImageSliderVertical : kSurfaceImageSliderHorizontal;
	sliderPoints[i] = CPointRef{layerIndex, point};
	sliderKnobX[i] = view.windowX;
	sliderKnobY[i] = view.windowY;
	double wp = 0.0, hp = 0.0, we = 0.0, he = 0.0;
	getImageSize(track.image + 2, true, true, wp, hp);
	getImageSize(track.image + 4, true, true, we, he);
	const double ox = viewOriginX();
	const double oy = viewOriginY();
	const CViewArea* area = viewArea();
	const double viewWidth = area != nullptr ? area->totalRect().width : 0.0;
	const double viewHeight = area != nullptr ? area->totalRect().height : 0.0;
	double* rect = sliderRects[i];
	double region[4];
	if (layer.vertical)
	{
		rect[0] = view.x - wp / 2.0;
		rect[1] = plotY;
		// Rounding the half width gives an even whole number, so the strip has a whole number of
		// pixels on either side: 15 becomes 16. The hairlines take their width from this value.
		rect[2] = 2.0 * roundHalfAway(wp / 2.0);
		rect[3] = plotHeight;
		track.nearX = track.farX = view.windowX;
		// The near end is the bottom of a vertical track and the right end of a horizontal one;
		// the far end is opposite.
		track.nearY = roundToInt32(oy + plotY + plotHeight);
		track.farY = roundToInt32(oy + plotY);
		region[0] = 0.0;
		// The middle piece is confined to the space between the end pieces. With a plot height of
		// 100, a far piece of 10 and a near piece of 14, the region starts 5 below the plot's top
		// and is 88 high, ending 7 above the bottom.
		region[1] = plotY + hp / 2.0;
		region[2] = viewWidth;
		region[3] = plotHeight - (hp + he) / 2.0;
	}
	else
	{
		rect[0] = plotX;
		rect[1] = view.y - hp / 2.0;
		rect[2] = plotWidth;
		rect[3] = 2.0 * roundHalfAway(hp / 2.0);
		track.nearX = roundToInt32(ox + plotX + plotWidth);
		track.farX = roundToInt32(ox + plotX);
		track.nearY = track.farY = view.windowY;
		region[0] = plotX + wp / 2.0;
		region[1] = 0.0;
		region[2] = plotWidth - (wp + we) / 2.0;
		region[3] = viewHeight;
	}
	// The region is requested once and kept with the track entry, so later rebuilds only move it.
	if (track.region == 0)
		track.region = addDrawRegion();
	setDrawRegion(track.region, region[0], region[1], region[2], region[3]);
}

void CControlSurfaceVisual::addSegment(std::int32_t layerIndex, const CLayerData& layer, std::int32_t point, std::int32_t next)
{
	// Checked against both counts, as the record list may be longer than pointCount and the order
	// could name a point beyond either.
	if (next < 0 || next >= layer.pointCount || next >= layer.points.count())
		return;
	const CPointData& a = *layer.points[point];
	const CPointData& b = *layer.points[next];
	const double bx = viewOriginX() + plotX;
	const double by = viewOriginY() + plotY;
	CSegment& segment = *segments.add();
	segment = CSegment{};
	segment.start = CPointRef{layerIndex, point};
	segment.end = CPointRef{layerIndex, next};
	// The ends stay fractional, unlike the markers' window pixels, and already include the view's
	// origin.
	segment.x[0] = clampPosition(a.x) * (plotWidth - 1.0) + bx;
	segment.y[0] = (1.0 - clampPosition(a.y)) * plotHeight + by;
	segment.x[1] = clampPosition(b.x) * (plotWidth - 1.0) + bx;
	segment.y[1] = (1.0 - clampPosition(b.y)) * plotHeight + by;
	if (colorSlots != nullptr)
	{
		// The slots are refreshed before a colour is taken from them. Without a slot table the
		// colour stays null and addCrosshairAndSegments fills it in once there is one.
		colorSlots->update();
		segment.colour = colorSlots->getSlotColor(layer.editable ? kSurfaceSlotSegment : kSurfaceSlotSegmentUnderlay);
	}
}

CErrorChain* CControlSurfaceVisual::updateLabels()
{
	// Zero or less turns the labels off altogether, so no label children are created.
	if (maxPointNumberShown <= 0)
		return nullptr;
	// Labels are only ever added here. When the points become fewer, the surplus is hidden below
	// and reused later: five labels for three views leave the last two hidden.
	while (labelViews.count() < pointViews.count())
	{
		CObject* child = nullptr;
		if (CErrorChain* error = createChild(child, getAttrString("point-num-tag"), CString("point-num"), false))
			return ZEM_PASS_UP_OBJ(error, getFullName());
		CTarget<CView*>& target = *labelViews.addNew();
		target.bind(this, child->getFullName(), CString(), nullptr, CString());
		target.setRequired(true);
	}
	for (std::int32_t k = 0; k < labelViews.count(); ++k)
	{
		CView* label = labelViews[k]->get();
		if (label == nullptr)
			continue;
		if (k < pointViews.count())
		{
			if (CErrorChain* error = placeLabel(*label, pointViews[k]))
				return ZEM_PASS_UP_OBJ(error, getFullName());
		}
		else if (CErrorChain* error = label->setAttrInt(CString("is-hidden"), 1, true))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	return nullptr;
}

CErrorChain* CControlSurfaceVisual::placeLabel(CView& label, const CPointView& view)
{
	// A point without label text hides its label, so a stale number from an earlier point cannot
	// stay visible.
	const CString text = getPointLabel(view.ref());
	if (text.isEmpty())
		return label.setAttrInt(CString("is-hidden"), 1, true);
	if (CErrorChain* error = label.setAttr(CString("title"), text, true))
		return error;
	if (CErrorChain* error = label.setAttrInt(CString("is-hidden"), 0, true))
		return error;
	if (CViewArea* area = label.viewArea())
	{
		// Borders count from the view's edge, so the origin is taken off again. Starting from the
		// rounded window pixel keeps the label in step with the marker image.
		area->setOuterBorderLeft(view.windowX - viewOriginX());
		area->setOuterBorderTop(view.windowY - viewOriginY());
	}
	return nullptr;
}

CErrorChain* CControlSurfaceVisual::updateHairlines()
{
	// Without a template named there is nothing to show the hairlines with.
	if (!isSlider || getAttrString("hairlines-tag").isEmpty())
		return nullptr;
	// Compared before the two loops, which make the counts equal.
	const bool changed = hairlineViews.count() != sliderCount;
	while (hairlineViews.count() < sliderCount)
	{
		CAttrMap attrs;
		attrs.findOrInsertCStr("min-max")->value.setFromString(getAttrString("min-max"));
		attrs.findOrInsertCStr("ruler-stepping")->value.setFromString(getAttrString("ruler-stepping"));
		// The slider rectangle is in scaled pixels; dividing by the pixel scale turns its width
		// back into the unscaled units of the attribute.
		attrs.findOrInsertCStr("width")->value.setDouble(sliderRects[hairlineViews.count()][2] / pixelScale());
		CObject* child = nullptr;
		if (CErrorChain* error = createChild(child, getAttrString("hairlines-tag"), CString("hairlines"), false, &attrs))
			return ZEM_PASS_UP_OBJ(error, getFullName());
		const CString name = child->getFullName();
		CTarget<CView*>& target = *hairlineViews.addNew();
		target.bind(this, name, CString(), nullptr, CString());
		target.setRequired(true);
		// The template's two rulers join the surface's list, so updateRulerRanges aligns them with
		// the plot like any other ruler.
		rulers.addNew()->bind(this, name + CString(".ruler1"), CString(), nullptr, CString());
		rulers.addNew()->bind(this, name + CString(".ruler2"), CString(), nullptr, CString());
	}
	while (hairlineViews.count() > sliderCount)
	{
		CTarget<CView*>& last = *hairlineViews[hairlineViews.count() - 1];
		CView* view = last.get();
		// The name is taken before the view is released, because its rulers are found by their
		// path.
		const CString name = view != nullptr ? view->getFullName() : CString();
		// Runs backwards so that a removal does not shift entries still to be examined.
		for (std::int32_t r = rulers.count() - 1; r >= 0; --r)
		{
			const CString path = rulers[r]->getPath();
			if (!name.isEmpty() && (path == name + CString(".ruler1") || path == name + CString(".ruler2")))
				rulers.removeAt(r);
		}
		if (view != nullptr)
			view->releaseBridged();
		hairlineViews.removeAt(hairlineViews.count() - 1);
	}
	if (changed)
		updateRulerRanges();
	// Centres each hairline view on its knob. A knob at window pixel 120, with an origin of 20 and
	// a width of 16, gives a left border of 92.
	for (std::int32_t i = 0; i < sliderCount; ++i)
		if (CView* view = hairlineViews[i]->get())
			if (CViewArea* area = view->viewArea())
				area->setOuterBorderLeft(sliderKnobX[i] - viewOriginX() - sliderRects[i][2] / 2.0);
	return nullptr;
}

// In slider mode a moved, hovered or (de)selected point repaints only its own slider.
void CControlSurfaceVisual::invalidateChangedPoints()
{
	if (!isSlider)
	{
		requestLayoutUpdate();
		return;
	}
	// With a different number of views the old states no longer correspond to them, so they are
	// taken afresh and everything is laid out again.
	if (pointViewStates.count() != pointViews.count())
	{
		pointViewStates.clear();
		for (const CPointView& view : pointViews)
		{
			CPointViewState& state = *pointViewStates.add();
			state = CPointViewState{};
			state.layer = view.layer;
			state.point = view.point;
			state.hovered = isHovered(view.ref());
			state.selected = isSelected(view.ref());
			if (const CPointData* p = getPoint(view.ref()))
			{
				state.x = p->x;
				state.y = p->y;
			}
		}
		requestLayoutUpdate();
		return;
	}
	for (CPointViewState& state : pointViewStates)
	{
		const CPointRef ref{state.layer, state.point};
		// A point that no longer exists keeps its stored position and so does not count as moved.
		const CPointData* p = getPoint(ref);
		const double x = p != nullptr ? p->x : state.x;
		const double y = p != nullptr ? p->y : state.y;
		const bool hovered = isHovered(ref);
		const bool selected = isSelected(ref);
		if (surfaceEqualWithin(x, state.x) && surfaceEqualWithin(y, state.y) && hovered == state.hovered && selected == state.selected)
			continue;
		state.x = x;
		state.y = y;
		state.hovered = hovered;
		state.selected = selected;
		// The views are not rebuilt here; settlePendingState does it once before the next drawing,
		// however many points changed.
		isRebuildPending = true;
		if (state.point >= sliderCount)
			continue;
		const double* rect = sliderRects[state.point];
		const CViewArea* area = viewArea();
		const bool vertical = getLayer(state.layer) != nullptr && getLayer(state.layer)->vertical;
		if (area == nullptr)
			continue;
		// The strip spans the whole view along the direction of travel, which covers the knob's
		// old and new place at once.
		if (vertical)
			invalidateRect(rect[0], 0.0, rect[2], area->totalRect().height);
		else
			invalidateRect(0.0, rect[1], area->totalRect().width, rect[3]);
	}
}

CControlSurfaceStructs::CPointRef CControlSurfaceVisual::findSliderAt(double x, double y) const
{
	for (std::int32_t i = 0; isSlider && i < sliderCount; ++i)
	{
		const double* r = sliderRects[i];
		// The right and lower edges are excluded, so two rectangles that touch do not both claim
		// the shared edge. Where rectangles overlap, the lower slider index wins.
		if (x >= r[0] && x < r[0] + r[2] && y >= r[1] && y < r[1] + r[3])
			return sliderPoints[i];
	}
	return CPointRef{};
}

// ---- The display list ----

bool CControlSurfaceVisual::isHovered(const CPointRef& ref) const
{
	// The check for none keeps an empty reference from matching a hoveredPoint that is itself
	// empty.
	if (!ref.isNone() && ref == hoveredPoint)
		return true;
	for (const CPointRef& hovered : hoveredPoints)
		if (hovered == ref)
			return true;
	return false;
}

bool CControlSurfaceVisual::isSelected(const CPointRef& ref) const
{
	return selection != nullptr && selection->contains(ref);
}

bool CControlSurfaceVisual::isCurrent(const CPointRef& ref) const
{
	// There may be no current point, and without the check an empty reference would then count as
	// current.
	return selection != nullptr && !ref.isNone() && selection->getCurrentPoint() == ref;
}

bool CControlSurfaceVisual::isPointHighlighted(const CPointView& view) const
{
	const CPointRef ref = view.ref();
	const CDrawInputs& in = drawInputs;
	// While a selecting rubber band is pulled, the points inside it are highlighted before they
	// are selected, provided their layer is active, shows its points and is editable. The borders
	// count as inside. A zooming band has no such effect.
	const bool inRubberBand = in.isRubberBandActive && !in.isZoomRubberBand && view.x >= in.rubberX &&
		view.x <= in.rubberX + in.rubberWidth && view.y >= in.rubberY && view.y <= in.rubberY + in.rubberHeight;
	if (!inRubberBand)
		return isCurrent(ref) || isSelected(ref);
	const CLayerData* layer = getLayer(view.layer);
	return isCurrent(ref) ||
		(layer != nullptr && !layer->inactive && !layer->hidePoints && (layer->editable || isSelected(ref)));
}

const CColor* CControlSurfaceVisual::namedColor(const CString& name) const
{
	// Null when there is no palette or no name; images and fills both have to cope with that.
	CDynamicPalette* palette = colorSlots != nullptr ? colorSlots->effectivePalette() : nullptr;
	return palette != nullptr && !name.isEmpty() ? palette->findColor(name, 0.0) : nullptr;
}

const CColor* CControlSurfaceVisual::hueColor(CColorRampCache& ramp, double hue)
{
	// The returned pointer refers into the ramp. Display items keep it, so a ramp has to outlive
	// the drawing and must not be shared by two items of different hue.
	const CColor* modifier = colorSlots != nullptr ? colorSlots->getSlotColor(kSurfaceSlotBandModifier) : nullptr;
	updateColorRamp(ramp, CColor::hueToRgb(hue), modifier, true);
	return &ramp.color;
}

CControlSurfaceVisual::CDrawItem& CControlSurfaceVisual::addItem(std::int32_t kind)
{
	// Items are reused from one picture to the next and drawItemCount tells how many are valid, so
	// the list grows but is not shrunk here. What draw reads is reset below, otherwise a reused
	// item would show settings of its former use.
	if (drawItemCount == displayList.count())
		displayList.addNew();
	CDrawItem& item = *displayList[drawItemCount++];
	item.kind = kind;
	item.x = item.y = 0;
	item.region = 1;
	item.tileH = item.tileV = false;
	item.colour = nullptr;
	item.alpha = 255;
	item.image.layerCount = 0;
	item.points.clear();
	item.pixelOp = CPixelOp{};
	item.imageIndex = -1;
	item.opacity = 1.0;
	return item;
}

void CControlSurfaceVisual::addImageItem(
	std::int32_t index, std::int32_t x, std::int32_t y, std::int32_t region, double opacity, const CColor* tint)
{
	CDrawItem& item = addItem(CDrawItem::kImage);
	item.x = x;
	item.y = y;
	item.region = region;
	item.imageIndex = index;
	item.opacity = opacity;
	item.colorName = currentColorName;
	// A tint beats the name. Without one the colour is looked up from currentColorName, so callers
	// have to set that before adding an image.
	item.colour = tint != nullptr ? tint : namedColor(currentColorName);
	prepareImage(item.image, index, true, false, item.colour, opacity);
}

void CControlSurfaceVisual::addFillItem(std::int32_t region, const CColor* colour)
{
	// Callers hand over slot colours unchecked; a missing one or a negative region simply adds
	// nothing.
	if (colour == nullptr || region < 0)
		return;
	CDrawItem& item = addItem(CDrawItem::kFill);
	item.region = region;
	item.colour = colour;
}

void CControlSurfaceVisual::addPolylineItem(
	const CPixelPoint* points, std::int32_t count, const CBrush* brush, const CColor* colour, std::int32_t alpha)
{
	CDrawItem& item = addItem(CDrawItem::kPolyline);
	item.colour = colour;
	item.alpha = alpha;
	// The points are copied because callers pass arrays from their own stack, which are gone when
	// the list is drawn.
	for (std::int32_t i = 0; i < count; ++i)
		item.points.add(points[i]);
	CPixelOp& op = item.pixelOp;
	// Points into the item's own array, so it is taken after the last add, which could have moved
	// the storage. The item must then keep its points until the drawing is over.
	op.points = item.points.items();
	op.count = item.points.count();
	op.colour = colour;
	op.rampIndex = 255;
	op.opacity = 1.0;
	op.brush = brush;
	selectPixelOp(op, false, false, false, true, 0.0, 1.35, 0.85);
}

void CControlSurfaceVisual::settlePendingState()
{
	if (isRebuildPending)
	{
		// Cleared before the rebuild, so a failing rebuild is not repeated at every drawing and a
		// request made during it is not lost. Failures are logged, as the drawing has no way to
		// return them.
		isRebuildPending = false;
		CErrorChain::logAndRelease(rebuildPointViews());
	}
	if (drawInputs.isPopupJustOpened)
	{
		drawInputs.isPopupJustOpened = false;
		isReadoutsDirty = false;
	}
	// Comes before selection is used, so that the pending point is committed on the selection in
	// force after the switch.
	CErrorChain::logAndRelease(switchSelectionSet());
	if (selection != nullptr)
		selection->commitPendingPoint();
}

bool CControlSurfaceVisual::hasAnythingToDraw() const
{
	// In simple XY mode a sweep that holds points suppresses the whole picture, even when there is
	// something to show.
	if (isSimpleXYMode && drawInputs.isSweepHoldingPoints)
		return false;
	return isSlider || drawInputs.isRubberBandActive || !segments.isEmpty() || isSimpleXYMode || !pointViews.isEmpty() ||
		isCrosshairShown;
}

bool CControlSurfaceVisual::prepareDraw()
{
	// Has to come first: the test that follows looks at segments and point views, which a pending
	// rebuild replaces.
	settlePendingState();
	// On false the list is not refilled and still holds the items of the previous picture, so a
	// caller should draw only after true.
	if (!hasAnythingToDraw())
		return false;
	if (colorSlots != nullptr)
		colorSlots->update();
	// Other bands vanish only during a point drag. A rubber band switches this off, as its
	// highlighting depends on seeing all the points.
	const bool hideOthers = isBandHiding && isPointDragRunning && !drawInputs.isRubberBandActive;
	// From here the order of the calls is the stacking order: tracks or lines at the bottom, then
	// markers, the snap marker, outlines and the rubber band on top.
	drawItemCount = 0;
	if (isSlider)
		addSliderItems();
	else
		addCrosshairAndSegments();
	addPointMarkers(hideOthers);
	addSnapMarker();
	if (!isSlider)
	{
		addOutlines(hideOthers);
		addRubberBand();
	}
	return true;
}

void CControlSurfaceVisual::draw(CSector& sector)
{
	// Stops at drawItemCount because entries behind it may be left from a longer list. Nothing is
	// changed here, so the same list can be replayed for several sectors.
	for (std::int32_t i = 0; i < drawItemCount; ++i)
	{
		const CDrawItem& item = *displayList[i];
		if (item.kind == CDrawItem::kImage)
			drawImage(sector, item.image, item.x, item.y, item.region, item.tileH, item.tileV);
		else if (item.kind == CDrawItem::kPolyline)
			applyPixelOp(sector, item.pixelOp);
		else if (item.colour != nullptr)
			fillRegion(sector, item.region, *item.colour, static_cast<unsigned>(item.alpha));
	}
}

void CControlSurfaceVisual::addSliderItems()
{
	currentColorName = CString("CSSliderBarPit");
	for (std::int32_t i = 0; i < sliderCount; ++i)
	{
		const CSliderTrack& track = sliderTracks[i];
		// The two end pieces sit at the track's ends in the general region 1, while the middle
		// piece is limited to the track's own region so that it does not run over them.
		addImageItem(track.image + 2, track.farX, track.farY, 1, 1.0, nullptr);
		addImageItem(track.image + 3, track.farX, track.farY, track.region, 1.0, nullptr);
		addImageItem(track.image + 4, track.nearX, track.nearY, 1, 1.0, nullptr);
	}
}

void CControlSurfaceVisual::addCrosshairAndSegments()
{
	if (isCrosshairShown && !isPanningNow && colorSlots != nullptr)
	{
		addFillItem(drawRegions[0], colorSlots->getSlotColor(kSurfaceSlotCrosshair));
		addFillItem(drawRegions[1], colorSlots->getSlotColor(kSurfaceSlotCrosshair));
	}
	if (!isDrawSegments)
		return;
	const double scale = pixelScale();
	for (std::int32_t i = 0; i < segments.count(); ++i)
	{
		CSegment& segment = segments[i];
		// The fallback is stored in the segment and holds until the next rebuild replaces the
		// segments.
		if (segment.colour == nullptr && colorSlots != nullptr)
			segment.colour = colorSlots->getSlotColor(kSurfaceSlotSegment);
		// Only the hovered segment gets the thicker brush, and not while a gesture has it
		// reversed.
		const double width = i == hoveredSegment && !drawInputs.isSegmentReversed ? brushSizeHoveredSegment : brushSizeSegment;
		// A line without width shows nothing (and a zero brush is costly to stamp).
		if (!(width > 0.0))
			continue;
		const CPixelPoint line[2] = {{segment.x[0], segment.y[0]}, {segment.x[1], segment.y[1]}};
		addPolylineItem(line, 2, getCachedBrush(width * scale), segment.colour, 255);
	}
	const CLayerData* layer = getLayer(currentLayer);
	const CUIParam* xy = layer != nullptr ? layer->param(kParamXY) : nullptr;
	// With no segments, simple XY mode shows a level line at half the plot height instead: at 110
	// for an origin of 0, plotY 10 and a height of 200.
	if (isSimpleXYMode && segments.isEmpty() && xy != nullptr && colorSlots != nullptr && brushSizeHorizonSegment > 0.0)
	{
		const double x = viewOriginX() + plotX;
		const double y = viewOriginY() + plotY + plotHeight / 2.0;
		const CPixelPoint line[2] = {{x, y}, {x + plotWidth, y}};
		addPolylineItem(line, 2, getCachedBrush(brushSizeHorizonSegment * scale), colorSlots->getSlotColor(kSurfaceSlotSegment), 255);
	}
}

bool CControlSurfaceVisual::isSkippedPoint(const CPointView& view, bool skipHidden) const
{
	// The sweep's temporary point gets neither marker nor outline. Markers also skip points of
	// layers that hide them, but outlines pass false, so a highlighted hidden point still shows
	// its outline.
	if (!drawInputs.sweepPoint.isNone() && view.ref() == drawInputs.sweepPoint)
		return true;
	const CLayerData* layer = getLayer(view.layer);
	return layer == nullptr || layer->freeformOn || (skipHidden && layer->hidePoints);
}

void CControlSurfaceVisual::addAnchorLine(std::int32_t viewIndex, const CPointView& view)
{
	// Regions are kept by view index across pictures. New entries are set to 0, the sign for not
	// requested yet, and a region is asked for only when an anchor first appears at that index.
	if (anchorRegions.count() <= viewIndex)
	{
		const std::int32_t from = anchorRegions.count();
		anchorRegions.setCount(viewIndex + 1);
		for (std::int32_t i = from; i <= viewIndex; ++i)
			anchorRegions[i] = 0;
	}
	if (anchorRegions[viewIndex] == 0)
		anchorRegions[viewIndex] = addDrawRegion();
	const CViewArea* area = viewArea();
	setDrawRegion(anchorRegions[viewIndex], view.x, 0.0, 1.0, area != nullptr ? area->totalRect().height : 0.0);
	addFillItem(anchorRegions[viewIndex], colorSlots != nullptr ? colorSlots->getSlotColor(kSurfaceSlotAnchorLine) : nullptr);
}

void CControlSurfaceVisual::addPointMarkers(bool hideOthers)
{
	const CViewArea* area = viewArea();
	const double viewWidth = area != nullptr ? area->totalRect().width : 0.0;
	const bool colourised = isColorizedBands && viewWidth > 0.0;
	// One ramp per view, sized before the loop, because the items added below keep pointers to the
	// colours inside the ramps.
	if (colourised)
		pointRamps.resize(pointViews.count());
	for (std::int32_t i = 0; i < pointViews.count(); ++i)
	{
		const CPointView& view = pointViews[i];
		if (isSkippedPoint(view, true) || (hideOthers && !isPointHighlighted(view)))
			continue;
		if (view.isAnchor)
			addAnchorLine(i, view);
		const CLayerData& layer = *getLayer(view.layer);
		// While drawing in simple XY mode, all points of an editable, active layer that shows its
		// points look hovered, wherever the pointer is.
		const bool hovered = isHovered(view.ref()) ||
			(drawInputs.isSimpleXYDrawing && layer.editable && !layer.inactive && !layer.hidePoints);
		currentColorName = view.colorName != nullptr ? *view.colorName : CString();
		// The hover colour is a palette entry of its own, found by suffix: "CSPoint" turns into
		// "CSPoint_Hover".
		if (hovered)
			currentColorName += CString("_Hover");
		std::int32_t image = view.image;
		// A selected slider uses the next image, 101 for a vertical one, and gets no shadow; the
		// others get a shadow, 105, added first so that it lies beneath the knob. Otherwise only
		// plain points change image: 0 becomes 300 when highlighted with band hiding on, or 400 as
		// an end point, while an anchor keeps 30.
		if (isSlider)
		{
			if (isSelected(view.ref()))
				image += 1;
			else if (!isShadowHidden)
			{
				// addImageItem reads the shared colour name, so the knob's own name is put back
				// after the shadow.
				const CString own = currentColorName;
				currentColorName = CString("Shadow");
				addImageItem(image + 5, view.windowX, view.windowY, 1, 1.0, nullptr);
				currentColorName = own;
			}
		}
		else if (isBandHiding && isPointHighlighted(view))
			image += image < 10 ? kSurfaceImageBandHiding : 0;
		else if (view.isEndPoint)
			image += image < 10 ? kSurfaceImageEndPoint : 0;
		// The factors multiply: a point that is out of range in an inactive layer is drawn at
		// 0.125.
		double opacity = layer.inactive ? 0.25 : 1.0;
		if (!view.isInRange && !isSlider)
			opacity *= 0.5;
		const CColor* tint = nullptr;
		// The hue follows the horizontal place in the view: window pixel 320 with an origin of 20
		// and a width of 600 gives 0.5. Bands switched off keep their swatch colour.
		if (colourised && !view.isBandOff)
			tint = hueColor(*pointRamps[i], (view.windowX - viewOriginX()) / viewWidth);
		addImageItem(image, view.windowX, view.windowY, 1, opacity, tint);
	}
}

void CControlSurfaceVisual::addSnapMarker()
{
	const CDrawInputs& in = drawInputs;
	// Each test holds for any coordinate other than zero, so a snap position of (0, 0) stands for
	// none.
	const bool isSet = std::fabs(snapX) > kSurfaceEpsilon * std::fabs(snapX) || std::fabs(snapY) > kSurfaceEpsilon * std::fabs(snapY);
	// During a point drag the marker is hidden, unless the drag is still waiting to add a band.
	if (!isSnapAddBand || !isSet || (in.isDraggingPoints && !in.isAddOnDragPending))
		return;
	currentColorName = CString("CSPoint");
	const CViewArea* area = viewArea();
	const double viewWidth = area != nullptr ? area->totalRect().width : 0.0;
	const CColor* tint = isColorizedBands && viewWidth > 0.0 ? hueColor(snapRamp, snapX) : nullptr;
	// Uses the same mapping as the point views, so the half transparent preview sits where a point
	// with these coordinates would be drawn.
	addImageItem(0, roundToInt32(viewOriginX() + snapX * (plotWidth - 1.0) + plotX),
		roundToInt32(viewOriginY() + (1.0 - snapY) * plotHeight + plotY), 1, 0.5, tint);
}

void CControlSurfaceVisual::addOutlines(bool hideOthers)
{
	currentColorName = CString("CSSelectLine");
	if (hideOthers)
		return;
	for (const CPointView& view : pointViews)
	{
		if (isSkippedPoint(view, false) || !isPointHighlighted(view))
			continue;
		// A selected point gets its outline ten above its image at half opacity. The current one
		// is fully opaque: a plain point uses 20, and an anchor goes from 30 to 40 and then to 70.
		std::int32_t image = view.image + kSurfaceImageOutline;
		double opacity = 0.5;
		if (isCurrent(view.ref()))
		{
			image = view.image < 10 ? view.image + kSurfaceImageOutlineCurrent : view.image + kSurfaceImageOutline;
			if (image >= 40 && image <= 49)
				image += 30;
			opacity = 1.0;
		}
		// Only outlines of plain points have variants for band hiding and end points: a selected
		// point under band hiding uses 310, the current end point 420. Anchor outlines lie outside
		// the range and stay as they are.
		const bool outlineOfPoint = image >= 10 && image <= 29;
		if (isBandHiding)
			image += outlineOfPoint ? kSurfaceImageBandHiding : 0;
		else if (view.isEndPoint)
			image += outlineOfPoint ? kSurfaceImageEndPoint : 0;
		addImageItem(image, view.windowX, view.windowY, 1, opacity, nullptr);
	}
}

void CControlSurfaceVisual::addRubberBand()
{
	const CDrawInputs& in = drawInputs;
	if (!in.isRubberBandActive || colorSlots == nullptr)
		return;
	const std::int32_t region = drawRegions[2];
	addFillItem(region, colorSlots->getSlotColor(kSurfaceSlotSelectBG));
	for (int edge = 0; edge < 4; ++edge)
	{
		// Edges 0 and 1 are the horizontal ones, 2 and 3 the vertical ones, and each is tiled
		// along its length, clipped to the band's region.
		const bool horizontal = edge < 2;
		addImageItem(horizontal ? kSurfaceImageRubberH : kSurfaceImageRubberV, in.edgeX[edge], in.edgeY[edge], region, 1.0, nullptr);
		// addImageItem returns nothing, so the item it has just added is fetched as the last valid
		// one to switch the tiling on.
		CDrawItem& item = *displayList[drawItemCount - 1];
		item.tileH = horizontal;
		item.tileV = !horizontal;
	}
}

// ---- The pointer gestures' state in the picture ----

void CControlSurfaceVisual::showGestureState()
{
	// The list builders read these copies, so a change to the rubber band or drag members shows in
	// the picture only after this has run and prepareDraw has built a new list.
	CDrawInputs& in = drawInputs;
	in.isRubberBandActive = isRubberBand;
	in.isZoomRubberBand = isZoomRubberBand;
	in.isSimpleXYDrawing = isSimpleXYDrawing;
	in.isDraggingPoints = isDraggingPoints;
	in.isAddOnDragPending = isAddOnDragPending;
	in.isSegmentReversed = isSegmentReversed;
	in.rubberX = rubberBandX;
	in.rubberY = rubberBandY;
	in.rubberWidth = rubberBandWidth;
	in.rubberHeight = rubberBandHeight;
	for (int edge = 0; edge < 4; ++edge)
	{
		in.edgeX[edge] = rubberEdgeX[edge];
		in.edgeY[edge] = rubberEdgeY[edge];
	}
}

} // namespace zem
