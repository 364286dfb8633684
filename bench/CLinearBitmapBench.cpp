// Raster operations on one 240 × 144 sector, and the present of a whole editor window.
#include "Core/CErrorChain.h"
#include "Other/CColor.h"
#include "Other/CImageBlit.h"
#include "Other/CImageLayer.h"
#include "Other/CLinearBitmap.h"
#include "Other/CLinearBitmapDC.h"
#include "Platform/CPresentView.h"

#include <benchmark/benchmark.h>

#include <X11/Xlib.h>

#include <cstdlib>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

namespace {

constexpr int kSectorWidth = 240;
constexpr int kSectorHeight = 144;

// The target bitmap, a colour and the rectangle that covers the whole bitmap. Each raster
// benchmark makes its own, so no pixels carry over from one to the next.
struct CSector
{
	CSector()
	{
		zem::CErrorChain::release(bitmap.resize(kSectorWidth, kSectorHeight, true));
		colour.buildRamp(200, 120, 40, 0.5, 1.0, 0.0);
	}
	zem::CLinearBitmap bitmap;
	zem::CColor colour;
	const zem::CIntRect all{0, 0, kSectorWidth, kSectorHeight};
};

// Reports a rate per second from the work of one iteration: 240 × 144 = 34,560 pixels for the
// whole-sector benchmarks, but glyphs, not pixels, for BM_BlitGlyphs.
void setPixels(benchmark::State& state, int perIteration)
{
	state.SetItemsProcessed(state.iterations() * perIteration);
}

} // namespace

// Argument 0: opaque (stored); 1: blended at 0.5.
static void BM_FillRect(benchmark::State& state)
{
	CSector sector;
	const double opacity = state.range(0) == 0 ? 1.0 : 0.5;
	for (auto _ : state)
	{
		// The bitmap is not reset between iterations, so at 0.5 each pass blends over the result
		// of the one before.
		sector.bitmap.fillRect(sector.all, sector.colour, 200, opacity);
		benchmark::ClobberMemory();
	}
	setPixels(state, kSectorWidth * kSectorHeight);
}
BENCHMARK(BM_FillRect)->Arg(0)->Arg(1);

static void BM_BlendRect(benchmark::State& state)
{
	CSector sector;
	zem::CLinearBitmap source;
	zem::CErrorChain::release(source.resize(kSectorWidth, kSectorHeight, true));
	// The source is filled once ahead of the loop, which leaves only the blend in the timing.
	source.fillRect(sector.all, sector.colour, 128, 1.0);
	for (auto _ : state)
	{
		sector.bitmap.blendRect(source, sector.all, 0.4);
		benchmark::ClobberMemory();
	}
	setPixels(state, kSectorWidth * kSectorHeight);
}
BENCHMARK(BM_BlendRect);

// A sector-sized four-channel picture: opaque varied pixels with a translucent band.
static void BM_BlitFourChannelTranslucent(benchmark::State& state)
{
	CSector sector;
	std::vector<std::uint8_t> source;
	// The last byte is 128 in columns 0 to 9 of each 60, so four bands, 40 of the 240 columns, are
	// translucent. x stays below 240 and y below 144, so x ^ y fits a byte as well.
	for (int y = 0; y < kSectorHeight; ++y)
		for (int x = 0; x < kSectorWidth; ++x)
			source.insert(source.end(), {std::uint8_t(x), std::uint8_t(y), std::uint8_t(x ^ y),
											std::uint8_t(x % 60 < 10 ? 128 : 255)});
	zem::CImageLayer layer;
	layer.init(0, 1.0, kSectorWidth, kSectorHeight, 0, 0, 0, 0, 0, 0.0, 4, 128, source.data(), 32);
	layer.encodePixels(source.data(), 32);
	zem::CImageBlit blit;
	// Encoding the layer and setting up the blit are done once; the loop times blitImage() alone.
	zem::setupImageBlit(blit, layer, sector.colour, true, 0.6);
	for (auto _ : state)
	{
		sector.bitmap.blitImage(blit, 0, 0, sector.all);
		benchmark::ClobberMemory();
	}
	setPixels(state, kSectorWidth * kSectorHeight);
}
BENCHMARK(BM_BlitFourChannelTranslucent);

// 1,000 antialiased 7 × 11 glyph masks drawn over the sector, opaque.
static void BM_BlitGlyphs(benchmark::State& state)
{
	CSector sector;
	constexpr int kGlyphWidth = 7, kGlyphHeight = 11;
	std::vector<std::uint8_t> coverage;
	for (int y = 0; y < kGlyphHeight; ++y)
		for (int x = 0; x < kGlyphWidth; ++x)
		{
			const int edge = (x == 1 || x == 5) ? 255 : (x == 2 || x == 4) && y % 5 == 0 ? 180 : 0;
			// The mask is two full stems at x = 1 and 5, faint rows of 90 at the top and bottom,
			// and a 180 beside each stem at y = 5, so it mixes empty, partial and full coverage.
			coverage.push_back(static_cast<std::uint8_t>(y == 0 || y == 10 ? (x > 0 && x < 6 ? 90 : 0) : edge));
		}
	zem::CImageLayer glyph;
	glyph.init(0, 1.0, kGlyphWidth, kGlyphHeight, 0, 0, 0, 0, 0, 7.0, 1, 128, coverage.data(), 8);
	glyph.encodePixels(coverage.data(), 8);
	zem::CImageBlit blit;
	zem::setupImageBlit(blit, glyph, sector.colour, false, 1.0);
	for (auto _ : state)
	{
		// x runs from -3 to 232 and y wraps at 144, so some glyphs cross the left or bottom edge
		// and are cut by the clip rectangle. At i = 442, y is 13 * 11 = 143 and one glyph row is
		// left inside.
		for (int i = 0; i < 1000; ++i)
			sector.bitmap.blitImage(blit, (i * 7) % (kSectorWidth - 4) - 3, (i / 34) * 11 % kSectorHeight, sector.all);
		benchmark::ClobberMemory();
	}
	setPixels(state, 1000);
}
BENCHMARK(BM_BlitGlyphs);

// Swap and shared-memory put of a whole 1196 × 592 window; needs an X server.
static void BM_PresentWindow(benchmark::State& state)
{
	constexpr int kWidth = 1196, kHeight = 592;
	// Without DISPLAY no connection is tried, and the benchmark is reported as skipped.
	Display* display = std::getenv("DISPLAY") != nullptr ? XOpenDisplay(nullptr) : nullptr;
	if (display == nullptr)
	{
		state.SkipWithError("no X display");
		return;
	}
	const Window window = XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, kWidth, kHeight, 0, 0, 0);
	XMapWindow(display, window);
	// Waits until the server has handled the window's creation and mapping, so that this work does
	// not fall into the timed loop.
	XSync(display, False);
	{
		// The inner block ends before the window is destroyed and the display closed, since the
		// view was built on both. Within it dc goes first, being declared after the view it is
		// attached to.
		zem::CPresentView view(display, window);
		zem::CLinearBitmapDC dc;
		dc.attach(&view);
		zem::CErrorChain::release(dc.resize(kWidth, kHeight, false));
		dc.placement = {0, 0, kWidth, kHeight};
		zem::CColor colour;
		colour.buildLinearRamp(30, 90, 200);
		dc.fillRect({0, 0, kWidth, kHeight}, colour, 200, 1.0);
		// 1 when the bitmap shares memory with the server, 0 when it does not; times with
		// different values are not comparable.
		state.counters["shared"] = dc.sharesMemory() ? 1 : 0;
		for (auto _ : state)
			dc.blitToView(&view, {0, 0, kWidth, kHeight});
	}
	XDestroyWindow(display, window);
	XCloseDisplay(display);
}
BENCHMARK(BM_PresentWindow)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace ZEM_UNITY_ID
