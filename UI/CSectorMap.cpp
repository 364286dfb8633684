/*
 * Divides a window into a grid of equal sectors, records in each the views that overlap it by
 * z-order, and collects what has to be drawn again. setupViewSurface() comes first: until it has
 * built a grid, sectorRange() finds no sectors and the update methods change none. Updates turn a
 * rectangle into a range of sectors and then edit their layers, backdrops and dirty marks.
 * findViewAt() reads the same layers from the top down. The map owns its sectors, stored at column
 * + row * columns.
 */
#include "UI/CSectorMap.h"

#include "Core/CErrorChain.h"
#include "Core/CNumberRounding.h"
#include "Core/CZemMemAllocator.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"

#include <cmath>

namespace zem {

namespace {

constexpr std::int32_t kSectorLong = 240;
constexpr std::int32_t kSectorShort = 144;

// For n >= 0 and g > 0. With g = 15, 144 becomes 158 / 15 * 15 = 150, while 240 is already a
// multiple and stays.
std::int32_t roundUpTo(std::int32_t n, std::int32_t g)
{
	return (n + g - 1) / g * g;
}

// Needs count > 0. The value is clamped while still 64 bits wide, so the narrowing cast cannot
// change it.
std::int32_t clampIndex(std::int64_t v, std::int32_t count)
{
	return v < 0 ? 0 : (v >= count ? count - 1 : static_cast<std::int32_t>(v));
}

// Pixel edges as 64-bit integers: absurd coordinates must not overflow a 32-bit conversion.
std::int64_t toPixel(double v)
{
	// 2^30 also fits 32 bits with room to spare, which setupViewSurface() relies on when it
	// narrows the result and adds a sector size. The cast drops fractions, so callers floor, ceil
	// or round first.
	constexpr double kLimit = 1073741824.0;
	return static_cast<std::int64_t>(v < -kLimit ? -kLimit : (v > kLimit ? kLimit : v));
}

} // namespace

CSectorMap::~CSectorMap()
{
	destroyViewSurface();
}

// The smallest step tried, of 1, 10 or 100 unscaled units, that is a whole number of pixels at the
// scale rounded to hundredths. Scale 2 gives 2, 1.5 gives 150 / 10 = 15 and 1.25 gives 125.
// Unusable scales count as 1, and the result is at least 1, as roundUpTo() divides by it.
std::int32_t CSectorMap::granularityOf(double scale)
{
	if (!std::isfinite(scale) || scale <= 0.0 || scale > 1000.0)
		scale = 1.0;
	const auto s = static_cast<std::int32_t>(roundHalfAway(100.0 * scale));
	if (s <= 0)
		return 1;
	if (s % 100 == 0)
		return s / 100;
	if (s % 10 == 0)
		return s / 10;
	return s;
}

void CSectorMap::addRect(CAreaRect& d, const CAreaRect& r)
{
	if (r.isEmpty())
		return;
	// An empty d is replaced, not joined: its position means nothing and would stretch the union
	// towards it.
	if (d.isEmpty())
	{
		d = r;
		return;
	}
	// The far edges are taken before d.x and d.y move. Joining x 10, width 20 with x 5, width 10
	// gives right = 30, x = 5 and width = 25.
	const double right = std::fmax(d.x + d.width, r.x + r.width);
	const double bottom = std::fmax(d.y + d.height, r.y + r.height);
	d.x = std::fmin(d.x, r.x);
	d.y = std::fmin(d.y, r.y);
	d.width = right - d.x;
	d.height = bottom - d.y;
}

CSectorMap::CRange CSectorMap::sectorRange(const CAreaRect& rect) const
{
	CRange range;
	if (rect.isEmpty() || columns <= 0 || rows <= 0 || !std::isfinite(rect.x) || !std::isfinite(rect.y))
		return range;
	// Truncating division, as the grid has always done: small negative coordinates land in 0.
	range.firstColumn = clampIndex(toPixel(std::floor(rect.x)) / sectorWidth, columns);
	// The last index is inclusive, hence the - 1: at sector width 240 a rectangle from 0 to 240
	// stays in column 0, while one from 239.5 to 240.5 reaches column 1. Rectangles outside the
	// grid are clamped to its edge sectors, so loops over the range can index without further
	// checks.
	range.lastColumn = clampIndex((toPixel(std::ceil(rect.x + rect.width)) - 1) / sectorWidth, columns);
	range.firstRow = clampIndex(toPixel(std::floor(rect.y)) / sectorHeight, rows);
	range.lastRow = clampIndex((toPixel(std::ceil(rect.y + rect.height)) - 1) / sectorHeight, rows);
	return range;
}

CSector* CSectorMap::makeSector()
{
	auto* sector = zemNew<CSector>();
	sector->dc = zemNew<CLinearBitmapDC>();
	// A failed resize is logged and the sector is still returned. Its position, bounds and layers
	// are left for rebuildGrid() to fill in.
	CErrorChain::logAndRelease(sector->dc->resize(sectorWidth, sectorHeight, false));
	sector->nominalWidth = sectorWidth;
	sector->nominalHeight = sectorHeight;
	return sector;
}

void CSectorMap::destroySector(CSector* sector)
{
	if (sector == nullptr)
		return;
	zemDelete(sector->dc);
	zemDelete(sector);
}

void CSectorMap::setupViewSurface(CView* rootView, double width, double height, double newScale)
{
	if (!std::isfinite(newScale) || newScale <= 0.0)
		newScale = 1.0;
	scale = newScale;
	const std::int32_t g = granularityOf(newScale);
	// The sector's long side follows the window's long side.
	const bool tall = height > width;
	const std::int32_t newSectorWidth = roundUpTo(tall ? kSectorShort : kSectorLong, g);
	const std::int32_t newSectorHeight = roundUpTo(tall ? kSectorLong : kSectorShort, g);
	const auto w = static_cast<std::int32_t>(toPixel(roundHalfAway(std::isfinite(width) ? width : 0.0)));
	const auto h = static_cast<std::int32_t>(toPixel(roundHalfAway(std::isfinite(height) ? height : 0.0)));
	// Rounded up, so the last column may be partial: 1000 pixels at sector width 240 make 5
	// columns, the last 40 wide. An empty window has no columns or rows.
	const std::int32_t newColumns = w > 0 ? (w + newSectorWidth - 1) / newSectorWidth : 0;
	const std::int32_t newRows = h > 0 ? (h + newSectorHeight - 1) / newSectorHeight : 0;
	windowRect = {0, 0, roundUpTo(w > 0 ? w : 0, g), roundUpTo(h > 0 ? h : 0, g)};
	granularity = g;

	const bool sameSize = newSectorWidth == sectorWidth && newSectorHeight == sectorHeight;
	// While the grid keeps its shape, the sectors and their layers stay. Just the last column and
	// row can change size, for example from 40 to 140 when the width grows from 1000 to 1100.
	if (sameSize && newColumns == columns && newRows == rows && columns > 0 && rows > 0)
	{
		adaptLastLine(true, w - (columns - 1) * sectorWidth);
		adaptLastLine(false, h - (rows - 1) * sectorHeight);
		// The first sector speaks for the others, since scale and granularity are set on all of
		// them together.
		CLinearBitmapDC* first = sectors[0]->dc;
		if (first->scale != scale || first->granularity != granularity)
			for (CSector* sector : sectors)
			{
				sector->dc->scale = scale;
				sector->dc->granularity = granularity;
			}
		return;
	}
	// Bitmaps of another size cannot be reused, so rebuildGrid() then starts with no old sectors.
	if (!sameSize)
	{
		for (CSector* sector : sectors)
			destroySector(sector);
		sectors.clear();
		columns = rows = 0;
	}
	sectorWidth = newSectorWidth;
	sectorHeight = newSectorHeight;
	columns = newColumns;
	rows = newRows;
	rebuildGrid(rootView, w, h, width, height);
}

void CSectorMap::rebuildGrid(CView* rootView, std::int32_t w, std::int32_t h, double width, double height)
{
	// Sectors of the same size keep their place (c, r) while it is still in the grid.
	CArray<CSector*> old = sectors;
	dirtyRect = {0, 0, width, height};
	dirtySectors.clear();
	sectors.setCount(columns * rows);
	// The previous sectors, indexed by their own column and row.
	for (std::int32_t i = 0; i < columns * rows; ++i)
		sectors[i] = nullptr;
	// Placed by column and row because the index shifts with the column count: the first sector of
	// row 1 is at 5 in a five-column grid and at 6 in a six-column one. Each old sector is either
	// kept or destroyed here, so none is lost.
	for (CSector* sector : old)
	{
		if (sector->column < columns && sector->row < rows)
			sectors[sector->column + sector->row * columns] = sector;
		else
			destroySector(sector);
	}
	for (std::int32_t r = 0; r < rows; ++r)
		for (std::int32_t c = 0; c < columns; ++c)
		{
			CSector*& sector = sectors[c + r * columns];
			if (sector == nullptr)
				sector = makeSector();
			sector->column = c;
			sector->row = r;
			// bounds is cut at the window's edge, but windowRect below keeps the full sector size.
			// In the 1000-pixel example column 4 has a bounds width of 40 and a windowRect from
			// 960, 240 wide.
			sector->bounds = {0, 0, c == columns - 1 ? w - c * sectorWidth : sectorWidth,
				r == rows - 1 ? h - r * sectorHeight : sectorHeight};
			sector->windowRect = {c * sectorWidth, r * sectorHeight, sectorWidth, sectorHeight};
			sector->dc->scale = scale;
			sector->dc->granularity = granularity;
			sector->dc->placement = sector->windowRect;
			sector->dropBackdrop();
			sector->layers.clear();
			if (rootView != nullptr)
				registerViewTree(*sector, rootView);
			markDirty(*sector);
		}
	sectorGrid.setCount(columns * rows);
	for (std::uint8_t& cell : sectorGrid)
		cell = 0;
}

void CSectorMap::adaptLastLine(bool column, std::int32_t size)
{
	const std::int32_t count = column ? rows : columns;
	CSector* const first = column ? sectors[columns - 1] : sectors[(rows - 1) * columns];
	// Sectors in one line share this size, so testing the first is enough. The grid must not be
	// empty.
	if ((column ? first->bounds.width : first->bounds.height) == size)
		return;
	for (std::int32_t i = 0; i < count; ++i)
	{
		CSector& sector = column ? *sectors[columns - 1 + i * columns] : *sectors[i + (rows - 1) * columns];
		(column ? sector.bounds.width : sector.bounds.height) = size;
		sector.dropBackdrop();
		if (sector.bounds.width > 0 && sector.bounds.height > 0)
			addRect(dirtyRect, {double(sector.windowRect.x), double(sector.windowRect.y), double(sector.bounds.width),
								   double(sector.bounds.height)});
		markDirty(sector);
	}
}

// Can be followed by setupViewSurface(): with zero columns it cannot take the path that keeps the
// grid, and builds a new one.
void CSectorMap::destroyViewSurface()
{
	for (CSector* sector : sectors)
		destroySector(sector);
	sectors.clear();
	columns = rows = 0;
	dirtySectors.clear();
	dirtyRect = {};
	sectorGrid.clear();
}

// A view is added before its children, so at equal z-order the children come later in the layer
// and are hit first. Children are visited even when the parent is not in this sector, as each view
// is tested by its own clip.
void CSectorMap::registerViewTree(CSector& sector, CView* view)
{
	const CViewArea* area = view->viewArea();
	if (area != nullptr && area->effectiveVisible() && !area->clipRect().isEmpty() &&
		sectorRange(area->clipRect()).contains(sector.column, sector.row))
		appendToLayer(sector, view, false);
	for (int i = 0; i < view->getChildCount(); ++i)
	{
		auto* child = dynamic_cast<CView*>(view->getChild(i));
		if (child != nullptr && child->parentPlacement() != nullptr)
			registerViewTree(sector, child);
	}
}

void CSectorMap::appendToLayer(CSector& sector, CView* view, bool unlessPresent)
{
	CArray<CView*>& layer = sector.layers.findOrInsert(view->zOrder())->value;
	if (unlessPresent)
		for (CView* present : layer)
			if (present == view)
				return;
	layer.add(view);
}

// Looks only in the layer of the current z-order, so the view must still have the one it was added
// with. True means that the layer exists, even if the view was not in it. An emptied layer stays
// in the map.
bool CSectorMap::removeFromLayer(CSector& sector, CView* view)
{
	CArray<CView*>* layer = sector.layers.findValue(view->zOrder());
	if (layer == nullptr)
		return false;
	for (int i = 0; i < layer->count(); ++i)
		if ((*layer)[i] == view)
		{
			layer->removeAt(i);
			break;
		}
	return true;
}

// Marks sectors without extending any dirty rectangle, unlike invalidateArea(). A null view leaves
// the backdrops alone.
void CSectorMap::invalidateView(const CAreaRect& rect, const CView* view)
{
	const CRange range = sectorRange(rect);
	for (std::int32_t r = range.firstRow; r <= range.lastRow; ++r)
		for (std::int32_t c = range.firstColumn; c <= range.lastColumn; ++c)
		{
			CSector& sector = *sectors[c + r * columns];
			if (view != nullptr && sector.isCached(view))
				sector.dropBackdrop();
			markDirty(sector);
		}
}

void CSectorMap::invalidateArea(const CAreaRect& rect, const CView* view)
{
	addRect(dirtyRect, rect);
	const CRange range = sectorRange(rect);
	for (std::int32_t r = range.firstRow; r <= range.lastRow; ++r)
		for (std::int32_t c = range.firstColumn; c <= range.lastColumn; ++c)
		{
			CSector& sector = *sectors[c + r * columns];
			// A dynamic view leaves the backdrop in place; a static one that is cached in it makes
			// it stale.
			if (view != nullptr && !view->isDynamic() && sector.isCached(view))
				sector.dropBackdrop();
			addRect(sector.dirtyRect, rect);
			markDirty(sector);
		}
}

// rect must cover the sectors the view was registered in, or entries for it remain in the others.
void CSectorMap::removeView(CView* view, const CAreaRect& rect)
{
	addRect(dirtyRect, rect);
	const CRange range = sectorRange(rect);
	for (std::int32_t r = range.firstRow; r <= range.lastRow; ++r)
		for (std::int32_t c = range.firstColumn; c <= range.lastColumn; ++c)
		{
			CSector& sector = *sectors[c + r * columns];
			if (!sector.layers.contains(view->zOrder()))
				continue;
			if (!view->isDynamic() && sector.isCached(view))
				sector.dropBackdrop();
			else
				addRect(sector.dirtyRect, rect);
			markDirty(sector);
			removeFromLayer(sector, view);
		}
}

void CSectorMap::moveView(CView* view, const CAreaRect& oldRect, const CAreaRect& newRect)
{
	addRect(dirtyRect, oldRect);
	addRect(dirtyRect, newRect);
	const CRange from = sectorRange(oldRect);
	const CRange to = sectorRange(newRect);
	if (!to.isEmpty())
		for (std::int32_t r = to.firstRow; r <= to.lastRow; ++r)
			for (std::int32_t c = to.firstColumn; c <= to.lastColumn; ++c)
			{
				// Sectors in both ranges keep their entry and its place in the layer. At sector
				// width 240, a move from 200-260 to 250-310 goes from columns 0 and 1 to column 1:
				// nothing is added, and the loop below removes the view from column 0.
				if (from.contains(c, r))
					continue;
				CSector& sector = *sectors[c + r * columns];
				addRect(sector.dirtyRect, newRect);
				appendToLayer(sector, view, true);
				markDirty(sector);
			}
	for (std::int32_t r = from.firstRow; r <= from.lastRow; ++r)
		for (std::int32_t c = from.firstColumn; c <= from.lastColumn; ++c)
		{
			CSector& sector = *sectors[c + r * columns];
			addRect(sector.dirtyRect, oldRect);
			markDirty(sector);
			if (to.contains(c, r) || !sector.layers.contains(view->zOrder()))
				continue;
			if (!view->isDynamic() && sector.isCached(view))
				sector.dropBackdrop();
			removeFromLayer(sector, view);
		}
}

// The search starts with the view itself, so its own hint wins over those of its ancestors.
CView* CSectorMap::hintedAncestor(CView* view)
{
	for (CView* v = view; v != nullptr; v = v->getParentView())
		if (!v->getAttrString("hint").isEmpty())
			return v;
	return nullptr;
}

CView* CSectorMap::findViewAt(bool hintMode, bool skipClickThrough, double x, double y) const
{
	if (!std::isfinite(x) || !std::isfinite(y) || columns <= 0)
		return nullptr;
	// Floor, as registration does: rounding would look a point at 239.5 up in the next sector.
	const std::int64_t px = toPixel(std::floor(x));
	const std::int64_t py = toPixel(std::floor(y));
	// Tested before the division, which truncates and would put pixel -1 in column 0.
	if (px < 0 || py < 0)
		return nullptr;
	CSector* sector = sectorAt(static_cast<std::int32_t>(px / sectorWidth), static_cast<std::int32_t>(py / sectorHeight));
	if (sector == nullptr || sector->layers.isEmpty())
		return nullptr;
	// Highest z-order first and, within a layer, the last added first, so the first view that
	// passes is the topmost.
	for (auto* layer = sector->layers.last(); layer != nullptr; layer = CTreeMap<std::int32_t, CArray<CView*>>::previous(layer))
		for (int i = layer->value.count() - 1; i >= 0; --i)
		{
			CView* view = layer->value[i];
			const CViewArea* area = view->viewArea();
			if (area == nullptr || !area->effectiveVisible() || view->getOpacity() == 0.0)
				continue;
			// Decorative views are passed over, except in hint mode when they carry a hint of
			// their own.
			if (view->isDecorative() && !(hintMode && !view->getAttrString("hint").isEmpty()))
				continue;
			if (skipClickThrough && view->isClickThrough())
				continue;
			const CAreaRect& clip = area->clipRect();
			// The right and bottom edges are exclusive, so a point on the border of two adjoining
			// views hits just one.
			if (x < clip.x || y < clip.y || x >= clip.x + clip.width || y >= clip.y + clip.height)
				continue;
			if (!hintMode)
				return view;
			// In hint mode a view without a hint on itself or an ancestor does not end the search;
			// the views below it get their turn.
			if (CView* hinted = hintedAncestor(view))
				return hinted;
		}
	return nullptr;
}

} // namespace zem
