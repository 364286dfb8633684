/*
 * Colours a view row by row from three vertical stops, either writing opaque colours or scaling
 * the pixels already there. init reads the stops, prepareDraw copies the view's top and height,
 * and draw works from those copies on the render threads. Each row becomes a relative height, then
 * one colour or one factor that holds for the whole row.
 */
#include "UI/Controls/CGradientBase.h"

#include "Core/CErrorChain.h"
#include "Core/CNumberRounding.h"
#include "Other/CLinearBitmap.h"
#include "UI/CSector.h"
#include "UI/CViewArea.h"

#include <algorithm>
#include <cmath>

namespace zem {

ZEM_ERROR_SOURCE("UI/Controls/CGradientBase");

namespace {

void splitColorBytes(std::int32_t value, std::uint8_t (&bytes)[3])
{
	// 0x102030 splits into 16, 32 and 48, in red, green, blue order.
	bytes[0] = static_cast<std::uint8_t>((value >> 16) & 0xFF);
	bytes[1] = static_cast<std::uint8_t>((value >> 8) & 0xFF);
	bytes[2] = static_cast<std::uint8_t>(value & 0xFF);
}

} // namespace

CErrorChain* CGradientBase::init()
{
	if (CErrorChain* error = CView::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	isRgbMode = getAttrBool("is-rgb-mode");
	multTop = getAttrDouble("mult-top");
	multCenter = getAttrDouble("mult-center");
	multBottom = getAttrDouble("mult-bottom");
	splitColorBytes(getAttrInt("color-top"), topColor);
	splitColorBytes(getAttrInt("color-center"), centerColor);
	splitColorBytes(getAttrInt("color-bottom"), bottomColor);
	return nullptr;
}

bool CGradientBase::prepareDraw()
{
	const CViewArea* area = viewArea();
	if (area == nullptr)
		return false;
	areaTop = area->totalRect().y;
	areaHeight = area->totalRect().height;
	// Flat panels set the overlay's draw opacity to 0: nothing to draw.
	return getEffectiveDrawOpacity() > 0.0 && areaHeight > 0.0;
}

double CGradientBase::interpolate(double top, double center, double bottom, double t)
{
	// Two straight pieces meet at the centre stop. With stops 0.8, 1.0 and 1.2, t = 0.25 gives u =
	// 0.5 and the value 0.9.
	const double u = 2.0 * t;
	if (t < 0.5)
		return center * u + top * (1.0 - u);
	return bottom * (u - 1.0) + center * (2.0 - u);
}

bool CGradientBase::relativeRow(std::int32_t y, double& t) const
{
	// A flat area would divide by zero: there is no row to colour.
	if (!(areaHeight > 0.0))
		return false;
	t = (y - areaTop) / areaHeight;
	return true;
}

std::int64_t CGradientBase::factorAtRow(std::int32_t y, double a) const
{
	double t = 0.0;
	if (!relativeRow(y, t))
		return kUnitFactor;
	const double m = interpolate(multTop, multCenter, multBottom, t);
	// The opacity weighs the distance from 1: m = 0.9 at a = 0.5 gives 65536 - 3276.8, cut to
	// 62259.
	const double f = static_cast<double>(kUnitFactor) + static_cast<double>(kUnitFactor) * a * (m - 1.0);
	// Multipliers far below 1 would give a negative factor: they darken to black, no further.
	return std::max<std::int64_t>(0, static_cast<std::int64_t>(std::min(f, 1e12)));
}

void CGradientBase::drawRgbRow(std::uint8_t* row, int count, double t) const
{
	std::uint8_t rgb[3];
	for (int c = 0; c < 3; ++c)
	{
		const double value = interpolate(topColor[c], centerColor[c], bottomColor[c], t);
		// Rows at a fractional edge can lie just outside 0 to 1, where the stops extrapolate; the
		// clamp keeps the byte conversion in range.
		rgb[c] = static_cast<std::uint8_t>(std::clamp(roundHalfAway(value), 0.0, 255.0));
	}
	for (int i = 0; i < count; ++i, row += 4)
	{
		row[0] = rgb[0];
		row[1] = rgb[1];
		row[2] = rgb[2];
		row[3] = 255;
	}
}

void CGradientBase::multiplyRow(std::uint8_t* row, int count, std::int64_t factor)
{
	if (factor == kUnitFactor)
		return;
	// One factor for the row: every byte value's product once, then a lookup per channel.
	std::uint8_t products[256];
	// With factor 62259 the byte 200 becomes 189; products above 255 saturate instead of wrapping.
	for (int b = 0; b < 256; ++b)
		products[b] = static_cast<std::uint8_t>(std::min<std::int64_t>(255, (b * factor) >> 16));
	for (int i = 0; i < count; ++i, row += 4)
	{
		row[0] = products[row[0]];
		row[1] = products[row[1]];
		row[2] = products[row[2]];
	}
}

void CGradientBase::draw(CSector& sector)
{
	const double a = getEffectiveDrawOpacity();
	if (!(a > 0.0) || !(areaHeight > 0.0))
		return;
	const CDrawRegion* region = getDrawRegion(1);
	CIntRect clip;
	if (region == nullptr || !clipDrawRegion(*region, sector, clip))
		return;
	for (int y = clip.y; y < clip.y + clip.height; ++y)
	{
		// The clip is in sector pixels. Adding the sector's window row keeps the gradient
		// continuous from one sector to the next.
		const std::int32_t windowRow = y + sector.windowRect.y;
		std::uint8_t* row = sector.target->pixelAt(clip.x, y);
		if (isRgbMode)
		{
			double t = 0.0;
			if (relativeRow(windowRow, t))
				drawRgbRow(row, clip.width, t);
		}
		else
			multiplyRow(row, clip.width, factorAtRow(windowRow, a));
	}
}

} // namespace zem
