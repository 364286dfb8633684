/*
 * Blends the pixels under the view toward one colour, with a weight looked up by squared distance
 * from a centre. An area update marks the geometry dirty; prepareDraw then resolves centre and
 * radius, rebuilds the falloff table if its peak weight changed, and leaves the index scale and
 * target colour in members. draw only reads those members, so prepareDraw must have returned true
 * first. Indexing by squared distance spares a square root and an exponential per pixel.
 */
#include "UI/Controls/CSpotlightBase.h"

#include "Core/CErrorChain.h"
#include "Other/CColor.h"
#include "Other/CLinearBitmap.h"
#include "UI/CColorSlotTable.h"
#include "UI/CDynamicPalette.h"
#include "UI/CSector.h"
#include "UI/CViewArea.h"
#include "UI/ColorArithmetic.h"

#include <algorithm>
#include <cmath>

namespace zem {

ZEM_ERROR_SOURCE("UI/Controls/CSpotlightBase");

namespace {

// The falloff's rational approximation of e^(-x) over x = 0.07 i.
constexpr double kFalloffStep = 0.07;
constexpr double kFalloffA = 11.768513091756;
constexpr double kFalloffB = 0.7445819484211781;
constexpr double kFalloffC = 5.82967906616499;
constexpr double kFalloffTail = 0.0017196962734455372;
// The bell reaches x = (1.5 distance / radius)^2: about a tenth of the peak at the radius.
constexpr double kRadiusSpread = 1.5;
constexpr int kLastIndex = CSpotlightBase::kTableEntries - 2;

} // namespace

CErrorChain* CSpotlightBase::init()
{
	if (CErrorChain* error = CView::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	centerX = 0.5;
	centerY = 0.5;
	isGeometryDirty = true;
	radius = 0.0;
	// A drawing scale is at least 0, so this value makes the first prepareDraw build the table.
	tableScale = -1.0;
	brightness = getAttrDouble("brightness");
	lookUpColor();
	useWindowSizeCenter = getAttrBool("use-window-size-center");
	return nullptr;
}

void CSpotlightBase::lookUpColor()
{
	CDynamicPalette* palette = colorSlots != nullptr ? colorSlots->effectivePalette() : nullptr;
	color = palette != nullptr ? palette->findColor(getAttrString("color"), 0.0) : nullptr;
}

CErrorChain* CSpotlightBase::handleViewAreaUpdate(const CAreaRect& total, const CAreaRect& clip)
{
	if (CErrorChain* error = CView::handleViewAreaUpdate(total, clip))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	isGeometryDirty = true;
	return nullptr;
}

double CSpotlightBase::readLength(const char* name, double reference) const
{
	// With a reference of 800, "50%" gives 400; a plain "20" at a visual scale of 2 gives 40 and
	// ignores the reference.
	const CString& text = getAttrString(name);
	if (!text.isEmpty() && text.charAt(text.length() - 1) == U'%')
		return text.substring(0, text.length() - 1).toDouble() * 0.01 * reference;
	return text.toDouble() * visualScale();
}

void CSpotlightBase::updateGeometry()
{
	// Without an area the dirty flag stays set, so the next prepareDraw tries again.
	const CViewArea* area = viewArea();
	if (area == nullptr)
		return;
	isGeometryDirty = false;
	const CAreaRect& own = area->totalRect();
	const CView* root = getRootView();
	const CAreaRect* window = root != nullptr && root->viewArea() != nullptr ? &root->viewArea()->totalRect() : nullptr;
	const bool byWindow = useWindowSizeCenter && window != nullptr;
	// The centre is relative to the view's corner even when its percentage is of the window. With
	// a window 1000 wide, a view at x 200, "center-x" 50% and "offset-x" -100%, it is 500 - 200 =
	// 300, the middle of the window.
	centerX = readLength("center-x", byWindow ? window->width : own.width) + readLength("offset-x", own.x);
	centerY = readLength("center-y", byWindow ? window->height : own.height) + readLength("offset-y", own.y);
	radius = readLength("radius", std::max(own.width, own.height));
	viewX = own.x;
	viewY = own.y;
}

void CSpotlightBase::buildTable(double scale)
{
	for (int i = 0; i < kTableEntries; ++i)
	{
		const double x = kFalloffStep * i;
		falloff[i] = (kFalloffA - x) * scale / (kFalloffB * i + kFalloffA + x * x * (x * x + kFalloffC));
	}
	// The tail must be in place before the slopes are taken, since slope[99] leads to it.
	falloff[kTableEntries - 1] = scale * kFalloffTail;
	for (int i = 0; i < kTableEntries - 1; ++i)
		slope[i] = falloff[i + 1] - falloff[i];
	slope[kTableEntries - 1] = 0.0;
	tableScale = scale;
	++tableBuildCount;
}

bool CSpotlightBase::prepareDraw()
{
	if (isGeometryDirty)
		updateGeometry();
	// No colour, or a light of no size: nothing to draw (the distance scale would be infinite).
	if (color == nullptr || !(radius > 0.0))
		return false;
	// Above a full weight the blend would overshoot the target and wrap the bytes.
	const double scale =
		std::clamp(color->opacity * kFullWeight * brightness * getEffectiveDrawOpacity(), 0.0, kFullWeight);
	// Only the peak weight shapes the table; a new radius or centre leaves it alone and acts
	// through indexScale and the origin.
	if (!nearlyEqual(scale, tableScale))
		buildTable(scale);
	if (!(scale > 0.0))
		return false;
	const double spread = kRadiusSpread / radius;
	// For a radius of 100, spread is 0.015 and indexScale about 0.00321: a pixel at the radius has
	// index 32.1, and the table ends about 176 pixels out.
	indexScale = spread * spread / kFalloffStep;
	if (color->ramp != nullptr)
	{
		const std::uint8_t* full = color->ramp + 4 * (CColor::kRampEntries - 1);
		std::copy(full, full + 3, target);
	}
	else
		std::fill(target, target + 3, std::uint8_t{255});
	return true;
}

std::int32_t CSpotlightBase::weightAt(double v) const
{
	// Beyond the table the weight is its last entry, whose slope is 0; a capped index also
	// keeps the conversion to int defined for far pixels.
	const double capped = v < kLastIndex + 1.0 ? v : kLastIndex + 1.0;
	const int i = static_cast<int>(capped);
	return static_cast<std::int32_t>(falloff[i] + slope[i] * (capped - i));
}

void CSpotlightBase::draw(CSector& sector)
{
	const CDrawRegion* region = getDrawRegion(1);
	CIntRect clip;
	if (region == nullptr || !clipDrawRegion(*region, sector, clip))
		return;
	// Added to a sector column, this gives the distance from the centre: sector at 256, view at
	// 200 and centre 100 make -44, so column 44 lies on the centre.
	const double originX = sector.windowRect.x - viewX - centerX;
	const double originY = sector.windowRect.y - viewY - centerY;
	const int red = target[0], green = target[1], blue = target[2];
	for (int y = clip.y; y < clip.y + clip.height; ++y)
	{
		const double dy = y + originY;
		const double dy2 = dy * dy;
		std::uint8_t* pixel = sector.target->pixelAt(clip.x, y);
		for (int x = clip.x; x < clip.x + clip.width; ++x, pixel += 4)
		{
			const double dx = x + originX;
			const std::int32_t w = weightAt(indexScale * (dx * dx + dy2));
			pixel[0] = blendChannel(pixel[0], red, w);
			pixel[1] = blendChannel(pixel[1], green, w);
			pixel[2] = blendChannel(pixel[2], blue, w);
		}
	}
}

} // namespace zem
