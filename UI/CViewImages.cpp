// CView's image, fill, pixel-operation and line drawing.
#include "Core/CLogWriter.h"
#include "Core/CNumberRounding.h"
#include "Other/CColor.h"
#include "Other/CImage.h"
#include "Other/CImageBlit.h"
#include "Other/CImageLayer.h"
#include "Other/CImageSet.h"
#include "Other/CLinearBitmap.h"
#include "Other/CPixelBlend.h"
#include "Other/CPixelOp.h"
#include "UI/CColorSlotTable.h"
#include "UI/CPreparedImage.h"
#include "UI/CSector.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "UI/CViewScale.h"
#include "UI/CWindowSharedData.h"

#include <cmath>
#include <cstdio>

namespace zem {

namespace {

// The first start k·step + anchor at or before edge.
std::int64_t firstTile(std::int64_t anchor, std::int64_t step, std::int64_t edge)
{
	// The step must be positive; drawImage checks that first. With step 4 and edge 21, an anchor
	// of 10 gives 21 - 11 % 4 = 18; with edge 3 it moves back two steps to 2.
	if (anchor <= edge)
		return edge - (edge - anchor) % step;
	return anchor - ((anchor - edge + step - 1) / step) * step;
}

} // namespace

std::int32_t CView::imageRangeStart() const
{
	if (imageSet == nullptr)
		return 0;
	const CViewStateRecord* record = stateRecord();
	// A range set by the active states wins over the view's own attribute.
	const CString& name = record != nullptr && !record->rangeName.isEmpty() ? record->rangeName : getAttrString("image-set-range");
	return name.isEmpty() ? 0 : imageSet->findRange(name);
}

CImageLayer* CView::getImageSize(int index, bool useRange, bool scaled, double& width, double& height) const
{
	width = height = 0.0;
	if (imageSet == nullptr)
		return nullptr;
	// The index counts from the start of the range: with a range starting at 8, index 2 is image
	// 10.
	const CImage* image = imageSet->imageAt(index + (useRange ? imageRangeStart() : 0));
	if (image == nullptr || image->layers.isEmpty() || image->layers[0] == nullptr)
		return nullptr;
	CImageLayer* layer = image->layers[0];
	const double s = scaled && viewArea() != nullptr ? viewArea()->pixelScale() : 1.0;
	// Layer 0 alone sets the image size, truncated to whole pixels: 40 wide with no extra width,
	// invScale 0.5 and pixel scale 1.5 gives 30.
	width = std::trunc((layer->width + layer->extraWidth) * layer->invScale * s);
	height = std::trunc((layer->height + layer->extraHeight) * layer->invScale * s);
	return layer;
}

const CColor* CView::getImageColor(int index, bool useRange, std::int32_t& level)
{
	double width = 0.0, height = 0.0;
	const CImageLayer* layer = getImageSize(index, useRange, false, width, height);
	level = 0;
	if (layer == nullptr)
		return nullptr;
	level = layer->sampleLevel;
	return getColor(layer->colorSlot);
}

void CView::getAlignedImageCoords(int index, bool useRange, int alignH, int alignV, int region, std::int32_t& x,
	std::int32_t& y) const
{
	// Region 0 is the visible clip, so aligning to it is logged, but the calculation still goes
	// on.
	if (region == 0)
	{
		CString line("getAlignedImageCoords CLIP 0");
		if (!getFullName().isEmpty())
		{
			line += " // ";
			line += getFullName();
		}
		writeLog(line.toNarrow().c_str());
	}
	const CDrawRegion* record = getDrawRegion(region);
	double w = 0.0, h = 0.0;
	// x and y stay untouched here, so the caller has to give them a starting value.
	if (record == nullptr || getImageSize(index, useRange, true, w, h) == nullptr)
		return;
	// The unclipped rectangle is used, so an image does not shift when part of its region is
	// hidden.
	const CIntRect& r = record->setRect;
	// 1 aligns to the right, 0 centres and other values keep the left edge. In a region from 10,
	// 101 wide, an image of 40 starts at 71, or centred at 10 + 31 = 41, since 30.5 rounds away
	// from zero.
	x = alignH == 1 ? static_cast<std::int32_t>(r.x + r.width - w)
					: alignH == 0 ? r.x + static_cast<std::int32_t>(roundHalfAway((r.width - w) * 0.5)) : r.x;
	y = alignV == 1 ? static_cast<std::int32_t>(r.y + r.height - h)
					: alignV == 0 ? r.y + static_cast<std::int32_t>(roundHalfAway((r.height - h) * 0.5)) : r.y;
}

const CColor* CView::disabledOr(const CColor* colour, bool isText) const
{
	if (!isDisabledInTree || colorSlots == nullptr)
		return colour;
	const CColor* disabled = isText ? colorSlots->disabledTextColor : colorSlots->disabledColor;
	return disabled != nullptr ? disabled : colour;
}

void CView::prepareImage(CPreparedImage& image, int index, bool useRange, bool opacityIsFinal, const CColor* colour,
	double opacity)
{
	const CImage* source = imageSet != nullptr ? imageSet->imageAt(index + (useRange ? imageRangeStart() : 0)) : nullptr;
	if (source == nullptr)
	{
		image.layerCount = 0;
		return;
	}
	const int count = source->layers.count();
	image.layers.setCount(count);
	image.layerCount = count;
	if (count == 0)
		return;
	// The table is brought up to date before the loop reads slot colours from it.
	if (colorSlots != nullptr)
		colorSlots->update();
	for (int k = 0; k < count; ++k)
	{
		// A missing layer keeps its null entry, so indices still match the source and drawImage
		// skips it.
		image.layers[k] = nullptr;
		CImageLayer* layer = source->layers[k];
		if (layer == nullptr)
			continue;
		const bool given = k == 0 && colour != nullptr;
		const CColor* layerColour = given ? colour : (colorSlots != nullptr ? colorSlots->getSlotColor(layer->colorSlot) : nullptr);
		// A given colour stays on layer 0 even in a disabled tree; the slots turn "Disabled".
		if (!given)
			layerColour = disabledOr(layerColour, false);
		requestEntry(image.layers[k], *layer, layerColour, opacityIsFinal, opacity);
	}
	const CImageLayer* first = source->layers[0];
	const double s = viewArea() != nullptr ? viewArea()->pixelScale() : 1.0;
	// This size is the tiling step in drawImage; without a first layer it is 0 and tiled drawing
	// stops there.
	image.width = first != nullptr ? static_cast<std::int32_t>((first->width + first->extraWidth) * first->invScale * s) : 0;
	image.height = first != nullptr ? static_cast<std::int32_t>((first->height + first->extraHeight) * first->invScale * s) : 0;
}

void CView::requestPreparedImage(CImageBlit*& entry, CImageLayer& layer, const CColor* colour, bool isText,
	bool opacityIsFinal, double opacity)
{
	// Unlike in prepareImage, a colour passed in here also turns to the disabled one.
	requestEntry(entry, layer, disabledOr(colour, isText), opacityIsFinal, opacity);
}

void CView::requestEntry(CImageBlit*& entry, CImageLayer& layer, const CColor* colour, bool opacityIsFinal,
	double opacity)
{
	entry = nullptr;
	CWindowSharedData* sharedData = getSharedData();
	if (sharedData == nullptr)
		return;
	entry = sharedData->takeImageBlit();
	const CColor* used = colour != nullptr ? colour : (colorSlots != nullptr ? colorSlots->fallbackColor() : nullptr);
	if (used == nullptr)
		return;
	// The scale comes from the root view's area, not from this view's.
	const double scale = rootView != nullptr && rootView->viewArea() != nullptr ? rootView->viewArea()->pixelScale() : 1.0;
	sharedData->prepareImageBlit(*entry, layer, *used, opacityIsFinal, opacity * getEffectiveDrawOpacity(), scale);
}

const CDrawRegion* CView::regionClip(const CSector& sector, int region, CIntRect& clip) const
{
	// Region 1 takes the sector's clip as it is, so it may come back empty with a non-null record;
	// drawImage tests for that separately. Other regions return null when nothing of them is
	// visible.
	if (region == 1)
	{
		clip = sector.clip;
		return getDrawRegion(1);
	}
	const CDrawRegion* record = getDrawRegion(region);
	if (record == nullptr || !clipDrawRegion(*record, sector, clip))
		return nullptr;
	return record;
}

void CView::drawImage(CSector& sector, const CPreparedImage& image, std::int32_t x, std::int32_t y, int region,
	bool tileH, bool tileV) const
{
	if (image.layerCount <= 0)
		return;
	CIntRect clip;
	if (regionClip(sector, region, clip) == nullptr || clip.isEmpty())
		return;
	const CIntRect& w = sector.windowRect;
	// A zero step would divide by zero in firstTile and never advance the loops.
	if ((tileH && image.width <= 0) || (tileV && image.height <= 0))
		return;
	// Tiles stay on a grid through x and y, so neighbouring sectors join without a seam: with x =
	// 5, width 20 and a sector at 64, the first tile starts at 45.
	const std::int64_t startX = tileH ? firstTile(x, image.width, w.x) : x;
	const std::int64_t startY = tileV ? firstTile(y, image.height, w.y) : y;
	const std::int64_t endX = tileH ? std::int64_t{w.x} + w.width : startX + 1;
	const std::int64_t endY = tileV ? std::int64_t{w.y} + w.height : startY + 1;
	for (std::int64_t ty = startY; ty < endY; ty += tileV ? image.height : 1)
		for (std::int64_t tx = startX; tx < endX; tx += tileH ? image.width : 1)
			for (int k = 0; k < image.layerCount; ++k)
				if (const CImageBlit* blit = image.layers[k])
					sector.target->blitImage(*blit, static_cast<int>(tx - w.x), static_cast<int>(ty - w.y), clip);
}

void CView::fillRegion(CSector& sector, int region, const CColor& colour, unsigned rampIndex) const
{
	CIntRect clip;
	// For region 1 the clip is already set even if no record exists, so filling goes on.
	if (regionClip(sector, region, clip) == nullptr && region != 1)
		return;
	const CColor* used = isDisabledInTree && colorSlots != nullptr && colorSlots->disabledColor != nullptr
							 ? colorSlots->disabledColor
							 : &colour;
	sector.target->fillRect(clip, *used, rampIndex, getEffectiveDrawOpacity());
}

void CView::selectPixelOp(CPixelOp& op, bool thin, bool curve, bool gradient, bool alpha, double edge, double peak,
	double split) const
{
	if (op.count < 2)
	{
		op.function = noPixelOp;
		return;
	}
	// Multiplied in place, so an operation must pass through here once after it is filled in; a
	// second call would dim it again.
	op.opacity *= getEffectiveDrawOpacity();
	if (!thin)
	{
		op.function = op.brush == nullptr ? noPixelOp : (curve ? strokeBrushCurve : strokeBrushPolyline);
		return;
	}
	if (!curve)
	{
		op.function = strokeThinPolyline;
		return;
	}
	if (!gradient)
	{
		op.function = strokeThinCurve;
		return;
	}
	op.function = fillCurveGradient;
	const CAreaRect total = viewArea() != nullptr ? viewArea()->totalRect() : CAreaRect{};
	op.gradientHeight = total.height;
	op.gradientTop = total.y;
	op.gradientEdge = edge;
	op.gradientPeak = peak;
	op.gradientSplit = split;
	op.gradientIsAlpha = alpha;
}

void CView::applyPixelOp(CSector& sector, const CPixelOp& op) const
{
	// The negative origin turns window coordinates into the sector's own.
	if (op.function != nullptr && !sector.clip.isEmpty())
		op.function(*sector.target, op, -sector.windowRect.x, -sector.windowRect.y, sector.clip);
}

void CView::drawStraightLine(CSector& sector, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
	const CColor& colour, unsigned rampIndex, double opacity) const
{
	// Alpha counts in 1/32768: opacity 0.5 with a colour opacity of 1 gives 16384. Below 129,
	// about 0.4%, the line is dropped. The view's draw opacity is not multiplied in here; the
	// argument is taken as given.
	const int alpha = static_cast<int>(roundHalfAway(opacity * 32768.0 * colour.opacity));
	if (alpha < 129)
		return;
	std::uint32_t word = 0xFFFFFFFFu;
	if (rampIndex <= 255 && colour.ramp != nullptr)
		word = colour.entry(static_cast<int>(rampIndex));
	// Red sits in the lowest byte: 0x00336699 splits into red 0x99, green 0x66 and blue 0x33.
	const auto red = static_cast<std::uint8_t>(word);
	const auto green = static_cast<std::uint8_t>(word >> 8);
	const auto blue = static_cast<std::uint8_t>(word >> 16);
	const CIntRect& clip = sector.clip;
	const std::int64_t ox = sector.windowRect.x;
	const std::int64_t oy = sector.windowRect.y;
	// Equal x values mean a vertical line; anything else is drawn horizontally at y0, and y1 is
	// ignored.
	if (x0 == x1)
	{
		const std::int64_t x = x0 - ox;
		const std::int64_t top = std::max<std::int64_t>(std::min(y0, y1) - oy, clip.y);
		// Both ends are inclusive, hence the - 1: a clip from 0 with height 64 ends at row 63. The
		// ends may come in either order.
		const std::int64_t bottom = std::min<std::int64_t>(std::max(y0, y1) - oy, std::int64_t{clip.y} + clip.height - 1);
		if (x < clip.x || x >= std::int64_t{clip.x} + clip.width || top > bottom)
			return;
		sector.target->drawVLine(static_cast<int>(x), static_cast<int>(top), static_cast<int>(bottom), red, green, blue, alpha);
		return;
	}
	const std::int64_t y = y0 - oy;
	const std::int64_t left = std::max<std::int64_t>(std::min(x0, x1) - ox, clip.x);
	const std::int64_t right = std::min<std::int64_t>(std::max(x0, x1) - ox, std::int64_t{clip.x} + clip.width - 1);
	if (y < clip.y || y >= std::int64_t{clip.y} + clip.height || left > right)
		return;
	sector.target->drawHLine(static_cast<int>(left), static_cast<int>(right), static_cast<int>(y), red, green, blue, alpha);
}

} // namespace zem
