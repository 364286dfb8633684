#pragma once

// Small views for tests and benchmarks that paint through CView's drawing operations.
#include "Other/CBrush.h"
#include "Other/CPixelOp.h"
#include "UI/CColorSlotTable.h"
#include "UI/CPreparedImage.h"
#include "UI/CSector.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "support/ViewTree.h"

#include <atomic>
#include <cmath>
#include <vector>

namespace zem_test {

// Fills its region 1 with entry 255 of its colour in the state being drawn.
class CTestFillView : public zem::CView
{
public:
	double getOpaqueCoverage() const override { return coverage; }
	void draw(zem::CSector& sector) override
	{
		++draws;
		if (const zem::CColor* colour = getColorSlots()->getColor(0, sector.colorState))
			fillRegion(sector, 1, *colour, 255);
	}

	double coverage = 0.0;
	std::atomic<int> draws{0};
};

// Draws image imageIndex of its image set at its top-left corner, tiled when asked.
class CTestImageView : public zem::CView
{
public:
	bool prepareDraw() override
	{
		prepareImage(m_image, imageIndex, true, false, nullptr, 1.0);
		return m_image.layerCount > 0;
	}
	void draw(zem::CSector& sector) override
	{
		const zem::CIntRect& at = getDrawRegion(1)->setRect;
		drawImage(sector, m_image, at.x, at.y, 1, tile, tile);
	}

	int imageIndex = 0;
	bool tile = false;

private:
	zem::CPreparedImage m_image;
};

// A nine-piece frame from images first … first + 8 of its range (corners, edges, centre, left
// to right and top to bottom): corners at the corners, edges and centre tiled in their regions.
class CTestFrameView : public zem::CView
{
public:
	bool prepareDraw() override
	{
		if (m_pieceRegion[0] == 0)
			for (int& region : m_pieceRegion)
				region = addDrawRegion();
		double w = 0.0, h = 0.0;
		if (getImageSize(kPieceImages[0], true, true, w, h) == nullptr)
			return false;
		const zem::CAreaRect& r = viewArea()->totalRect();
		const double xs[3] = {0.0, w, r.width - w};
		const double ws[3] = {w, r.width - 2 * w, w};
		const double ys[3] = {0.0, h, r.height - h};
		const double hs[3] = {h, r.height - 2 * h, h};
		for (int i = 0; i < 9; ++i)
		{
			setDrawRegion(m_pieceRegion[i], xs[i % 3], ys[i / 3], ws[i % 3], hs[i / 3]);
			prepareImage(m_pieces[i], kPieceImages[i], true, false, nullptr, 1.0);
		}
		return true;
	}
	void draw(zem::CSector& sector) override
	{
		for (int i = 0; i < 9; ++i)
		{
			const zem::CIntRect& at = getDrawRegion(m_pieceRegion[i])->setRect;
			drawImage(sector, m_pieces[i], at.x, at.y, m_pieceRegion[i], i % 3 == 1 || i == 4, i / 3 == 1);
		}
	}

private:
	// The image of each piece in reading order, as frame image sets number them.
	static constexpr int kPieceImages[9] = {6, 3, 7, 1, 8, 2, 4, 0, 5};
	int m_pieceRegion[9] = {};
	zem::CPreparedImage m_pieces[9];
};

// A sine curve over the view: a gradient fill below it and a brush stroke along it.
class CTestCurveView : public zem::CView
{
public:
	bool prepareDraw() override
	{
		const zem::CAreaRect& r = viewArea()->totalRect();
		const int n = static_cast<int>(r.width);
		m_points.resize(n > 0 ? n : 0);
		for (int i = 0; i < n; ++i)
			m_points[i] = {std::floor(r.x) + i, r.y + r.height * (0.5 - 0.35 * std::sin(i * 6.283185307179586 / n))};
		if (m_brush.diameter != 3.0 * viewArea()->pixelScale())
			m_brush.build(4, 3.0 * viewArea()->pixelScale());
		const zem::CColor* colour = getColor(0);
		for (zem::CPixelOp* op : {&m_fill, &m_stroke})
		{
			*op = zem::CPixelOp{};
			op->points = m_points.data();
			op->count = n;
			op->colour = colour;
			op->brush = &m_brush;
		}
		m_fill.opacity = 0.6;
		selectPixelOp(m_fill, true, true, true, true, 0.2, 1.0, 0.5);
		selectPixelOp(m_stroke, false, false, false, false, 0, 0, 0);
		return n > 1;
	}
	void draw(zem::CSector& sector) override
	{
		applyPixelOp(sector, m_fill);
		applyPixelOp(sector, m_stroke);
	}

private:
	std::vector<zem::CPixelPoint> m_points;
	zem::CBrush m_brush;
	zem::CPixelOp m_fill;
	zem::CPixelOp m_stroke;
};

inline void registerTestViews()
{
	registerViewTreeTags();
	registerViewTag<CTestFillView>("test:fill-view");
	registerViewTag<CTestImageView>("test:image-view");
	registerViewTag<CTestCurveView>("test:curve-view");
	registerViewTag<CTestFrameView>("test:frame-view");
}

} // namespace zem_test
