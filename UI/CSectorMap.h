#pragma once

#include "Core/CArray.h"
#include "Core/CTreeMap.h"
#include "Core/CUnfairLock.h"
#include "Other/CIntRect.h"
#include "UI/CAreaRect.h"
#include "UI/CSector.h"

#include <cstdint>

namespace zem {

class CView;

// A window cut into sectors of 240 × 144 pixels (144 × 240 when taller than wide), each with
// its own drawing context, its views by z-order and its dirty rectangle. Rectangles are window
// pixels in doubles, empty below 1e-5. Owned by the root view; every operation runs on the main
// thread, and nothing changes the grid or the layers while a frame is drawn.
class CSectorMap
{
public:
	// Inclusive column and row range; empty as 0 … -1.
	struct CRange
	{
		std::int32_t firstColumn = 0;
		std::int32_t lastColumn = -1;
		std::int32_t firstRow = 0;
		std::int32_t lastRow = -1;

		bool isEmpty() const { return lastColumn < firstColumn || lastRow < firstRow; }
		bool contains(std::int32_t column, std::int32_t row) const
		{
			return column >= firstColumn && column <= lastColumn && row >= firstRow && row <= lastRow;
		}
	};

	CSectorMap() = default;
	~CSectorMap();
	CSectorMap(const CSectorMap&) = delete;
	CSectorMap& operator=(const CSectorMap&) = delete;

	// Pixel step of a display scale: s = round(100 × scale); s / 100, else s / 10, else s.
	// A scale that is not finite or not positive counts as 1.
	static std::int32_t granularityOf(double scale);
	// Key of the dirty-sector set: row << 16 | column.
	static std::int32_t sectorKey(std::int32_t column, std::int32_t row) { return row << 16 | column; }
	// d becomes the smallest rectangle holding d and r; an empty r changes nothing.
	static void addRect(CAreaRect& d, const CAreaRect& r);

	// Builds or adapts the grid for a window of width × height pixels at the scale.
	void setupViewSurface(CView* rootView, double width, double height, double scale);
	// Releases every sector and all storage.
	void destroyViewSurface();

	void invalidateView(const CAreaRect& rect, const CView* view);
	void invalidateArea(const CAreaRect& rect, const CView* view);
	void removeView(CView* view, const CAreaRect& rect);
	void moveView(CView* view, const CAreaRect& oldRect, const CAreaRect& newRect);
	// Hit test in window pixels; see the rules in the source.
	CView* findViewAt(bool hintMode, bool skipClickThrough, double x, double y) const;
	CRange sectorRange(const CAreaRect& rect) const;
	// The view and its visible descendants in one sector.
	void registerViewTree(CSector& sector, CView* view);

	CSector* sectorAt(std::int32_t column, std::int32_t row) const
	{
		return column >= 0 && column < columns && row >= 0 && row < rows ? sectors[column + row * columns] : nullptr;
	}
	CSector* sectorOfKey(std::int32_t key) const { return sectorAt(key & 0xFFFF, key >> 16); }
	// The renderer takes the dirty rectangle and set at each paint.
	void clearDirty()
	{
		dirtyRect = {};
		dirtySectors.clear();
	}

	double scale = 1.0;
	std::int32_t sectorWidth = 256;
	std::int32_t sectorHeight = 128;
	std::int32_t columns = 0;
	std::int32_t rows = 0;
	std::int32_t granularity = 1;
	CIntRect windowRect;
	CArray<CSector*> sectors;
	CAreaRect dirtyRect;
	CTreeMap<std::int32_t, std::uint8_t> dirtySectors;
	CArray<std::uint8_t> sectorGrid;
	// The sectors of the paint being drawn, taken from the end under the job lock.
	CArray<CSector*> renderQueue;
	CUnfairLock jobLock;
	// Pixels and view draws collected for the paint being drawn.
	std::int64_t paintArea = 0;
	std::int32_t paintDraws = 0;

private:
	void markDirty(const CSector& sector) { dirtySectors[sectorKey(sector.column, sector.row)] = 1; }
	// The last column's width or the last row's height follows a resize within the grid.
	void adaptLastLine(bool column, std::int32_t size);
	void rebuildGrid(CView* rootView, std::int32_t w, std::int32_t h, double width, double height);
	CSector* makeSector();
	static void destroySector(CSector* sector);
	static void appendToLayer(CSector& sector, CView* view, bool unlessPresent);
	static bool removeFromLayer(CSector& sector, CView* view);
	static CView* hintedAncestor(CView* view);
};

} // namespace zem
