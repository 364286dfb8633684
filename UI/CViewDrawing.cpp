// The drawing side of CView: draw regions, area updates, sector registration, the render entry
// and the gradient animation.
#include "Core/CAttrValue.h"
#include "Core/CErrorChain.h"
#include "Core/CNumberRounding.h"
#include "Core/CZemMemAllocator.h"
#include "UI/CColorSlotTable.h"
#include "UI/CSectorMap.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace zem {

ZEM_ERROR_SOURCE("UI/CView");

namespace {

// 2 to the power 30: an edge held within this range converts to int32 without overflow.
constexpr double kCoordinateLimit = 1073741824.0;

// An edge snapped to 1/128 pixel, then to the pixel.
std::int32_t snapEdge(double v)
{
	// A NaN would pass through the clamp, and converting it to an integer is undefined, so it
	// counts as 0.
	if (std::isnan(v))
		v = 0.0;
	v = std::clamp(v, -kCoordinateLimit, kCoordinateLimit);
	// The first rounding absorbs small arithmetic errors just below a half: 2.498 becomes 320/128
	// = 2.5 and then 3, where rounding once would give 2.
	return static_cast<std::int32_t>(roundHalfAway(roundHalfAway(v * 128.0) / 128.0));
}

bool rectDiffers(double a, double b)
{
	// The tolerance grows with the values. Two zeros compare as equal, and a NaN on either side
	// also counts as no difference.
	return std::fabs(a - b) > (std::fabs(a) + std::fabs(b)) * 2.2204461e-16;
}

bool rectDiffers(const CAreaRect& a, const CAreaRect& b)
{
	return rectDiffers(a.x, b.x) || rectDiffers(a.y, b.y) || rectDiffers(a.width, b.width) || rectDiffers(a.height, b.height);
}

} // namespace

CIntRect CView::integerRect(double x, double y, double width, double height)
{
	// Snaps the two edges, not the width, so rectangles that touch still touch afterwards: x = 0.4
	// with width 1.2 gives left 0, right 2 and width 2, though 1.2 alone would round to 1.
	const std::int32_t left = snapEdge(x);
	const std::int32_t top = snapEdge(y);
	return {left, top, snapEdge(x + width) - left, snapEdge(y + height) - top};
}

CIntRect CView::clipRect(const CIntRect& rect, const CIntRect& clip)
{
	// 64-bit sums, since an origin plus a size near the int32 limits would overflow.
	const std::int64_t x0 = std::max<std::int64_t>(rect.x, clip.x);
	const std::int64_t y0 = std::max<std::int64_t>(rect.y, clip.y);
	const std::int64_t x1 = std::min<std::int64_t>(std::int64_t{rect.x} + rect.width, std::int64_t{clip.x} + clip.width);
	const std::int64_t y1 = std::min<std::int64_t>(std::int64_t{rect.y} + rect.height, std::int64_t{clip.y} + clip.height);
	if (x1 <= x0 || y1 <= y0)
		return {rect.x, rect.y, 0, 0};
	return {static_cast<std::int32_t>(x0), static_cast<std::int32_t>(y0), static_cast<std::int32_t>(x1 - x0),
		static_cast<std::int32_t>(y1 - y0)};
}

bool CView::clipDrawRegion(const CDrawRegion& region, const CSector& sector, CIntRect& output)
{
	// Regions are kept in window coordinates while the sector's clip counts from the sector's own
	// corner, so the region is shifted before the two are intersected.
	CIntRect local = region.rect;
	local.x -= sector.windowRect.x;
	local.y -= sector.windowRect.y;
	output = clipRect(local, sector.clip);
	return !output.isEmpty();
}

std::int32_t CView::addDrawRegion()
{
	auto* region = zemNew<CDrawRegion>();
	// The first region added gets no parent and becomes the parent of the later ones;
	// setDrawRegion clips against it without a null test.
	region->parent = drawRegions.isEmpty() ? nullptr : drawRegions[0];
	drawRegions.add(region);
	return drawRegions.count() - 1;
}

void CView::setDrawRegion(int index, double x, double y, double width, double height)
{
	// Regions 0 and 1 belong to handleViewAreaUpdate, which fills them with the view's clip and
	// total rectangles; callers set those from 2 up.
	if (index < 2 || index >= drawRegions.count() || viewArea() == nullptr)
		return;
	const CAreaRect& total = viewArea()->totalRect();
	// The offset and the view's origin are snapped separately, so the region's size does not
	// depend on where the view lies. An offset of 0.4 in a view at 0.4 lands on 0, not on 1.
	CIntRect rect = integerRect(x, y, width, height);
	rect.x += snapEdge(total.x);
	rect.y += snapEdge(total.y);
	CDrawRegion& region = *drawRegions[index];
	region.setRect = rect;
	region.rect = clipRect(rect, region.parent->rect);
}

void CView::clearDrawRegion(int index)
{
	if (index < 2 || index >= drawRegions.count())
		return;
	drawRegions[index]->setRect = {};
	drawRegions[index]->rect = {};
}

void CView::updateOpaqueRect(const CAreaRect& total, const CAreaRect& clip)
{
	CDrawRegion& region = *drawRegions[1];
	// Cleared first, so that each early return below leaves the region without an opaque
	// rectangle.
	region.hasOpaqueRect = false;
	if (!viewArea()->hasOpaqueBorder())
		return;
	CAreaRect o = total;
	viewArea()->getOpaqueRect(o.x, o.y, o.width, o.height);
	if (o.width < 1e-5 || o.height < 1e-5)
		return;
	const double x0 = std::max(o.x, clip.x);
	const double y0 = std::max(o.y, clip.y);
	const double w = std::min(o.x + o.width, clip.x + clip.width) - x0;
	const double h = std::min(o.y + o.height, clip.y + clip.height) - y0;
	// Written as a negated comparison so that a NaN size is rejected too.
	if (!(w >= 1e-5) || !(h >= 1e-5))
		return;
	region.hasOpaqueRect = true;
	region.opaqueRect = {snapEdge(std::floor(x0)), snapEdge(std::floor(y0)), snapEdge(std::ceil(w)), snapEdge(std::ceil(h))};
}

CErrorChain* CView::handleViewAreaUpdate(const CAreaRect& total, const CAreaRect& clip)
{
	if (CErrorChain* error = CViewAreaUpdateHandler::handleViewAreaUpdate(total, clip))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	CDrawRegion& region0 = *drawRegions[0];
	CDrawRegion& region1 = *drawRegions[1];
	region0.setRect = region0.rect = integerRect(clip);
	region1.setRect = integerRect(total);
	region1.rect = clipRect(region1.setRect, region0.rect);
	updateOpaqueRect(total, clip);
	for (int i = 2; i < drawRegions.count(); ++i)
		drawRegions[i]->rect = clipRect(drawRegions[i]->setRect, region0.rect);
	// The sector map is given the old rectangle along with the new one, so this has to run before
	// lastClipRect is overwritten.
	if (rootView != nullptr && rootView->sectorMap != nullptr)
		rootView->sectorMap->moveView(this, lastClipRect, clip);
	const bool changed = rectDiffers(clip, lastClipRect) || rectDiffers(total, lastTotalRect);
	lastClipRect = clip;
	lastTotalRect = total;
	if (rootView == this)
		if (CWindowRenderer* renderer = getWindowRenderer())
			if (CErrorChain* error = renderer->runEvent(CString("update-window-bounds")))
				return ZEM_PASS_UP_OBJ(error, getFullName());
	if (changed && isViewAreaUpdateRequested)
		if (CErrorChain* error = raiseEvent(CString("view-area-update"), false))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	if (!isScrollable())
		return nullptr;
	if (isAutoRatioX)
		if (CErrorChain* error = updateAutoRatio(true))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	if (isAutoRatioY)
		if (CErrorChain* error = updateAutoRatio(false))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(notifyUpdateScroller(), getFullName());
}

CErrorChain* CView::updateAutoRatio(bool horizontal)
{
	const CViewArea& area = *viewArea();
	const double content = area.value(horizontal ? CViewArea::CompactWidth : CViewArea::CompactHeight);
	const double visible = horizontal ? area.clipRect().width : area.clipRect().height;
	// Content under one pixel counts as fully visible, which also keeps a zero out of the
	// division.
	double ratio = content < 1.0 ? 1.0 : visible / content;
	ratio = std::clamp(ratio, 0.0, 1.0);
	if (ratio > 0.99)
		ratio = 1.0;
	if (CErrorChain* error = setAttrDouble(CString(horizontal ? "ratio-x" : "ratio-y"), ratio, true))
		return error;
	const CString offsetName(horizontal ? "offset-x" : "offset-y");
	// The offset may reach 1 - ratio at most: with ratio 0.25 an offset of 0.9 is pulled back to
	// 0.75.
	if (getAttrDouble(offsetName.c_str()) > 1.0 - ratio)
		return setAttrDouble(offsetName, 1.0 - ratio, true);
	return nullptr;
}

void CView::invalidateSectors(const CAreaRect& rect, CObject* view)
{
	if (sectorMap != nullptr)
		sectorMap->invalidateView(rect, dynamic_cast<CView*>(view));
}

CErrorChain* CView::onVisibilityChanged()
{
	return ZEM_PASS_UP_OBJ(updateLayout(), getFullName());
}

void CView::prepareColorStates()
{
	// A shared table is not switched from here; drawState then takes whatever state is current in
	// it.
	if (isColorShared || colorSlots == nullptr)
		return;
	const CViewStateRecord* record = stateRecord();
	if (record != nullptr && record->isMorphRunning)
	{
		// Both ends of a cross-fade are selected ahead of drawing, because drawState only looks
		// states up by name. The view's own state follows last, so it is the one left selected for
		// the update.
		colorSlots->selectState(record->fromColorState);
		colorSlots->selectState(record->toColorState);
	}
	colorSlots->selectState(record != nullptr ? record->colorState : emptyString);
	colorSlots->update();
}

void CView::drawState(CSector& sector, const CString& rangeName, const CString& colorState)
{
	sector.rangeName = rangeName;
	if (!isColorShared && colorSlots != nullptr)
	{
		const std::int32_t state = colorSlots->findState(colorState);
		sector.colorState = state >= 0 ? state : colorSlots->currentState;
	}
	else
		sector.colorState = colorSlots != nullptr ? colorSlots->currentState : 0;
	draw(sector);
}

void CView::renderView(CSector& sector)
{
	const double opacity = getEffectiveOpacity();
	CLinearBitmap* outer = sector.target;
	const CIntRect clip = sector.clip;
	// From 0.99 up the view draws straight onto the target. Below that it draws on a copy of what
	// lies beneath, and the copy is blended back at the view's opacity at the end.
	if (opacity < 0.99)
	{
		sector.opacityLayer.copyFrom(*outer, clip);
		sector.target = &sector.opacityLayer;
	}
	CLinearBitmap* base = sector.target;
	const CViewStateRecord* record = stateRecord();
	if (record != nullptr && record->isMorphRunning)
	{
		const double f = record->morphPhase;
		sector.morphFromLayer.copyFrom(*base, clip);
		sector.target = &sector.morphFromLayer;
		if (1.0 - f > 0.01)
		{
			drawState(sector, record->fromRangeName, record->fromColorState);
			base->blendRect(sector.morphFromLayer, clip, 1.0 - f);
		}
		// Copied only after the first blend, so the entered appearance is drawn over the mix that
		// already holds the one left.
		sector.morphToLayer.copyFrom(*base, clip);
		sector.target = &sector.morphToLayer;
		if (f > 0.01)
		{
			drawState(sector, record->toRangeName, record->toColorState);
			base->blendRect(sector.morphToLayer, clip, f);
		}
	}
	else
		drawState(sector, record != nullptr ? record->rangeName : emptyString,
			record != nullptr ? record->colorState : emptyString);
	// Put back before leaving, or whatever draws with this sector next would land in a scratch
	// layer.
	sector.target = outer;
	if (debugArea)
		drawDebugRegion(sector, 1);
	if (opacity < 0.99)
		outer->blendRect(sector.opacityLayer, clip, opacity);
}

void CView::drawDebugRegion(CSector& sector, int region) const
{
	const CDrawRegion* record = getDrawRegion(region);
	CIntRect rect;
	if (record == nullptr || !clipDrawRegion(*record, sector, rect))
		return;
	sector.target->xorRect(rect, 255, 255, 255, 64);
}

CErrorChain* CView::attrIsGradientAnimated(CAttrValue& value)
{
	bool ok = false;
	bool animated = value.getBool(&ok);
	if (!ok)
	{
		if (!isGradientAnimated)
			return nullptr;
		animated = false;
	}
	if (animated == isGradientAnimated)
		return nullptr;
	isGradientAnimated = animated;
	if (animated)
	{
		// The frame listener is added here but removed in onGradientTimer, which first resets the
		// phase to 0 on the next frame after switching off.
		gradientStartTime = getCurrentTime();
		listenRenderEvent(CString("gradient-timer"));
	}
	for (int i = 0; i < getChildCount(); ++i)
		if (auto* child = dynamic_cast<CView*>(getChild(i)))
			if (CErrorChain* error = child->setAttrInt(CString("is-gradient-animated"), animated ? 1 : 0, true))
				return ZEM_PASS_UP_OBJ(error, getFullName());
	return nullptr;
}

CErrorChain* CView::onGradientTimer()
{
	if (colorSlots == nullptr)
		return nullptr;
	if (isGradientAnimated)
	{
		const double t = getCurrentTime() - gradientStartTime;
		// The sine starts at its lowest point, so the phase is 0 at t = 0, reaches 1 after about
		// 0.49 seconds and is back at 0 after about 0.99.
		const double phase = 0.5 + 0.5 * std::sin(t * (20.0 / std::numbers::pi) - std::numbers::pi / 2.0);
		colorSlots->setGradientPhase(phase);
	}
	else
	{
		colorSlots->setGradientPhase(0.0);
		if (CWindowRenderer* renderer = getWindowRenderer())
			unlistenObject(renderer->getFullName(), CString("render"));
	}
	invalidate();
	return nullptr;
}

} // namespace zem
