/*
 * Paints either a plain colour fill or a border put together from image pieces around an optional
 * centre. The pieces sit in a grid of columns and rows, with an extra column for the second half
 * of a top edge that a caption splits. Area and caption changes only set a flag; the next
 * prepareDraw then recomputes the draw regions, aligns the images to them, and resolves colours
 * and images. Drawing relies on those stored results and measures nothing itself.
 */
#include "UI/Controls/CFrame.h"

#include "Core/CErrorChain.h"
#include "Core/CNumberRounding.h"
#include "Other/CColor.h"
#include "UI/CColorSlotTable.h"
#include "UI/CViewArea.h"

#include <algorithm>
#include <cmath>

namespace zem {

ZEM_ERROR_SOURCE("UI/Controls/CFrame");

namespace {

// Below this a frame or a piece counts as empty.
constexpr double kMinPieceExtent = 0.1;
// Space on each side of a caption in the top edge, unscaled pixels.
constexpr double kCaptionGapMargin = 5.0;
// A fill at least this opaque hides what lies under the frame.
constexpr double kOpaqueThreshold = 0.99;

} // namespace

CFrame::~CFrame()
{
	// init bound this target to the frame itself, so it is dropped while the frame's fields still
	// exist.
	captionTarget.reset();
}

CErrorChain* CFrame::init()
{
	if (CErrorChain* error = CView::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	captionTarget.bind(this, CString(), CString(), this, CString("path-caption"));
	captionTarget.listenEvent(CString("title-changed"), CString("caption-changed"));
	// "false" is never stored: a frame names each part it draws.
	hasBorders = getAttrBool("has-borders");
	hasCenter = getAttrBool("has-center");
	hasCornersOnly = getAttrBool("has-corners-only");
	isFixedFrame = getAttrBool("is-fixed-frame");
	isIgnoreColorOpacity = getAttrBool("is-ignore-color-opacity");
	isTexturedBackground = getAttrBool("is-textured-background");
	texturedBackgroundOffsetX = getAttrInt("textured-background-offset-x");
	// Regions are allocated once, here, and only for a bordered frame; each later layout moves
	// these same regions.
	if (isBordered())
		for (auto& column : pieceRegions)
			for (std::int32_t& region : column)
				region = addDrawRegion();
	applySecondLayerColor();
	return nullptr;
}

// Empties slot 0 and puts the name, prefixed with a slash, in slot 1. Without a name or a slot
// table the slots stay as they are.
void CFrame::applySecondLayerColor()
{
	const CString& name = getAttrString("second-layer-color");
	if (name.isEmpty() || colorSlots == nullptr)
		return;
	colorSlots->setSlotName(0, CString());
	colorSlots->setSlotName(1, "/" + name);
}

CErrorChain* CFrame::handleViewAreaUpdate(const CAreaRect& total, const CAreaRect& clip)
{
	if (CErrorChain* error = CView::handleViewAreaUpdate(total, clip))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// Only marks the layout stale, so several moves before the next prepareDraw cost one layout.
	needsLayout = true;
	return nullptr;
}

CErrorChain* CFrame::onCaptionChanged()
{
	needsLayout = true;
	invalidate();
	return nullptr;
}

// Corners-only mode leaves columns 0 and 2 of rows 0 and 2. Column 3 exists in the top row alone,
// and the centre cell is an image only with a textured background; otherwise it is left to the
// colour fill.
bool CFrame::isPieceDrawn(int column, int row) const
{
	if (hasCornersOnly && (row == 1 || column == 1 || column == 3))
		return false;
	if (column == 3 && row != 0)
		return false;
	return !(column == 1 && row == 1 && !isTexturedBackground);
}

double CFrame::pieceExtent(std::int32_t first, std::int32_t second, bool width) const
{
	double w1 = 0.0, h1 = 0.0, w2 = 0.0, h2 = 0.0;
	getImageSize(first, true, true, w1, h1);
	getImageSize(second, true, true, w2, h2);
	return width ? std::max(w1, w2) : std::max(h1, h2);
}

void CFrame::computeBorderLayout()
{
	// Cleared first, so that each early return below leaves a bordered frame undrawn.
	isLaidOut = false;
	++layoutCount;
	const CViewArea* area = viewArea();
	if (area == nullptr)
		return;
	const CAreaRect& total = area->totalRect();
	const CAreaRect& clip = area->clipRect();
	const CAreaRect& frame = isFixedFrame ? clip : total;
	const double width = frame.width;
	const double height = frame.height;
	if (width < kMinPieceExtent || height < kMinPieceExtent)
		return;
	double left = pieceExtent(6, 4, true);
	double right = pieceExtent(5, 7, true);
	double top = pieceExtent(6, 7, false);
	double bottom = pieceExtent(5, 4, false);
	// Corners that do not fit share the shortage equally.
	if (left + right > width)
	{
		// With width 30 and corners of 20 and 20 the excess is 5, so both become 15 and the middle
		// column gets 0, which counts as empty below.
		const double excess = (left + right - width) * 0.5;
		left -= excess;
		right -= excess;
	}
	if (top + bottom > height)
	{
		const double excess = (top + bottom - height) * 0.5;
		top -= excess;
		bottom -= excess;
	}
	const double widths[3] = {left, width - left - right, right};
	const double heights[3] = {top, height - top - bottom, bottom};
	const double xs[3] = {0.0, left, width - right};
	const double ys[3] = {0.0, top, height - bottom};
	// A fixed frame is measured on the clip but placed relative to the total rectangle: total.x 10
	// and clip.x 25 shift every piece by 15.
	const double shiftX = isFixedFrame ? clip.x - total.x : 0.0;
	const double shiftY = isFixedFrame ? clip.y - total.y : 0.0;
	for (int c = 0; c < 3; ++c)
		for (int r = 0; r < 3; ++r)
		{
			const bool isEmpty = !(widths[c] > kMinPieceExtent && heights[r] > kMinPieceExtent);
			// The top left corner alone decides whether the frame counts as laid out.
			if (c == 0 && r == 0 && !isEmpty)
				isLaidOut = true;
			const double x = isEmpty ? 0.0 : xs[c] + shiftX;
			const double y = isEmpty ? 0.0 : ys[r] + shiftY;
			const double w = isEmpty ? 0.0 : widths[c];
			const double h = isEmpty ? 0.0 : heights[r];
			if (c == 1 && r == 0)
				placeTopEdge(x, y, w, h);
			else
				setDrawRegion(pieceRegions[c][r], x, y, w, h);
		}
}

void CFrame::placeTopEdge(double x, double y, double w, double h)
{
	CView* caption = captionTarget.get();
	if (caption == nullptr || caption->getAttrString("title").isEmpty() || caption->viewArea() == nullptr)
	{
		setDrawRegion(pieceRegions[1][0], x, y, w, h);
		clearDrawRegion(pieceRegions[3][0]);
		return;
	}
	// The gap is the caption's width and a margin on each side, centred on the top edge.
	const double captionWidth = caption->viewArea()->totalRect().width;
	const double margin = kCaptionGapMargin * visualScale();
	// For w 200, a caption of 60 and scale 1, each part is 100 - 30 - 5 = 65; the second starts at
	// x + 135 and ends at x + 200.
	const double part = w * 0.5 - captionWidth * 0.5 - margin;
	setDrawRegion(pieceRegions[1][0], x, y, part, h);
	setDrawRegion(pieceRegions[3][0], x + part + captionWidth + 2.0 * margin, y, part, h);
}

// Must follow computeBorderLayout, because the images are aligned to the regions it has just set.
void CFrame::alignBorderImages()
{
	const std::int32_t offset = static_cast<std::int32_t>(roundHalfAway(texturedBackgroundOffsetX * visualScale()));
	for (int c = 0; c < kColumns; ++c)
		for (int r = 0; r < kRows; ++r)
		{
			if (!isPieceDrawn(c, r))
				continue;
			std::int32_t x = 0;
			std::int32_t y = 0;
			getAlignedImageCoords(kPieceImage[c][r], true, c == 2 ? 1 : -1, r == 2 ? 1 : -1, pieceRegions[c][r], x, y);
			if (c == 1 || c == 3)
				x += offset;
			pieceX[c][r] = x;
			pieceY[c][r] = y;
		}
}

void CFrame::resolveFill()
{
	std::int32_t level = 0;
	fillColor = getImageColor(kFillImage, true, level);
	// Clamped before the cast, since a negative level would wrap to a huge unsigned value: -5
	// gives 0 and 300 gives 255.
	fillShade = static_cast<std::uint32_t>(std::clamp(level, 0, 255));
	isOpaque = fillColor != nullptr && fillColor->opacity > kOpaqueThreshold;
}

bool CFrame::prepareDraw()
{
	isOpaque = false;
	if (!isBordered())
	{
		resolveFill();
		return fillColor != nullptr;
	}
	if (needsLayout)
	{
		needsLayout = false;
		computeBorderLayout();
		alignBorderImages();
	}
	if (!isLaidOut)
		return true;
	// Forgets the colour of the previous pass, so draw fills the centre only if it is resolved
	// again here.
	fillColor = nullptr;
	if (hasCenter && !isTexturedBackground)
		resolveFill();
	for (int c = 0; c < kColumns; ++c)
		for (int r = 0; r < kRows; ++r)
			if (kPieceImage[c][r] >= 0 && (c != 1 || r != 1 || isTexturedBackground))
				prepareImage(pieceImages[c][r], kPieceImage[c][r], true, isIgnoreColorOpacity, bandColor, 1.0);
	return true;
}

void CFrame::draw(CSector& sector)
{
	if (!isBordered())
	{
		if (fillColor != nullptr)
			fillRegion(sector, 1, *fillColor, fillShade);
		return;
	}
	if (!isLaidOut)
		return;
	// The fill goes down before the pieces, so border images paint over it where they overlap.
	if (fillColor != nullptr)
		fillRegion(sector, pieceRegions[1][1], *fillColor, fillShade);
	for (int c = 0; c < kColumns; ++c)
		for (int r = 0; r < kRows; ++r)
			if (isPieceDrawn(c, r))
				drawImage(sector, pieceImages[c][r], pieceX[c][r], pieceY[c][r], pieceRegions[c][r], c == 1 || c == 3, r == 1);
}

} // namespace zem
