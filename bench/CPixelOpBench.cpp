// Curve operations on one 240 × 144 sector of a response graph.
#include "Core/CErrorChain.h"
#include "Other/CBrush.h"
#include "Other/CColor.h"
#include "Other/CLinearBitmap.h"
#include "Other/CPixelOp.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

namespace {

constexpr int kSectorWidth = 240;
constexpr int kSectorHeight = 144;

// A 1,200-column response curve of a window; the sector shows columns 480 to 719.
struct CGraphSector
{
	explicit CGraphSector(int points = 1200)
	{
		zem::CErrorChain::release(bitmap.resize(kSectorWidth, kSectorHeight, true));
		colour.buildRamp(90, 200, 255, 0.5, 1.0, 0.0);
		// One point per column. 72 is half the sector's height and the sines add at most 58 either
		// way, so the curve stays between 14 and 130, inside the 144 rows.
		for (int i = 0; i < points; ++i)
			curve.push_back({static_cast<double>(i), 72.0 + 50.0 * std::sin(i * 0.021) + 8.0 * std::sin(i * 0.37)});
		// op borrows curve's storage and colour's address, so curve must not grow after this and
		// the sector must stay where it was built.
		op.points = curve.data();
		op.count = points;
		op.colour = &colour;
		op.opacity = 0.9;
		op.brush = zem::getCachedBrush(2.5);
		op.gradientHeight = kSectorHeight;
		op.gradientEdge = 0.1;
		op.gradientPeak = 0.6;
		op.gradientSplit = 1.0;
	}
	// The offset of -480 puts point 480 on column 0 and point 719 on column 239. The rectangle
	// covers the whole bitmap.
	void run(zem::PixelOpFunction function) { function(bitmap, op, -480, 0, {0, 0, kSectorWidth, kSectorHeight}); }

	zem::CLinearBitmap bitmap;
	zem::CColor colour;
	std::vector<zem::CPixelPoint> curve;
	zem::CPixelOp op;
};

} // namespace

static void BM_StrokeBrushCurve(benchmark::State& state)
{
	CGraphSector sector;
	for (auto _ : state)
	{
		sector.run(zem::strokeBrushCurve);
		// Makes the compiler treat the pixels as read, so the drawing is kept. The bitmap is not
		// cleared between rounds, so each stroke lands on the one before.
		benchmark::ClobberMemory();
	}
}
BENCHMARK(BM_StrokeBrushCurve);

static void BM_StrokeThinCurve(benchmark::State& state)
{
	CGraphSector sector;
	for (auto _ : state)
	{
		sector.run(zem::strokeThinCurve);
		benchmark::ClobberMemory();
	}
}
BENCHMARK(BM_StrokeThinCurve);

static void BM_FillCurveGradient(benchmark::State& state)
{
	CGraphSector sector;
	for (auto _ : state)
	{
		sector.run(zem::fillCurveGradient);
		benchmark::ClobberMemory();
	}
}
BENCHMARK(BM_FillCurveGradient);

static void BM_CachedBrushHit(benchmark::State& state)
{
	(void)zem::getCachedBrush(3.0);
	// The call ahead of the loop has already requested this size, so the loop times repeat
	// requests and not the first one.
	for (auto _ : state)
		benchmark::DoNotOptimize(zem::getCachedBrush(3.0));
}
BENCHMARK(BM_CachedBrushHit);

} // namespace
} // namespace ZEM_UNITY_ID
