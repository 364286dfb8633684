// Scaled copies of raw layers: the resampler alone, a whole copy (resample and encode), and
// the first open of an editor's worth of image sets and fonts.
#include "Core/CBuffer.h"
#include "Core/CErrorChain.h"
#include "Core/CPersistentThread.h"
#include "Core/CResourceReader.h"
#include "Core/CString.h"
#include "Core/CWorkerThread.h"
#include "Core/CWorkerThreadPool.h"
#include "Core/CZemMemAllocator.h"
#include "Other/CFont.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "Other/CImageResampler.h"
#include "Other/CImageSet.h"
#include "KespCompressor/CStaticInit.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

namespace {

// Builds one interleaved test picture: the last byte of a pixel is a soft-edged disc, the bytes
// before it a diagonal gradient. With one byte per pixel the gradient loop has nothing to do and
// the disc alone is stored.
std::vector<std::uint8_t> patternPixels(int width, int height, int bytesPerPixel)
{
	std::vector<std::uint8_t> pixels(static_cast<std::size_t>(width * height * bytesPerPixel));
	for (int y = 0; y < height; ++y)
		for (int x = 0; x < width; ++x)
		{
			// The distance is measured in half widths on both axes, so on a 14 × 26 glyph the disc
			// spans the width and the rows near the top and bottom stay at 0.
			const double d = std::hypot(x - width / 2.0, y - height / 2.0) / (width / 2.0);
			std::uint8_t* p = pixels.data() + (y * width + x) * bytesPerPixel;
			// Larger sums wrap in the cast: x = 100, y = 0, c = 0 gives 300, stored as 44.
			for (int c = 0; c < bytesPerPixel - 1; ++c)
				p[c] = static_cast<std::uint8_t>(x * 3 + y * 5 + c * 40);
			// The disc falls from 255 to 0 between 0.9 and 1.0 of its radius: d = 0.95 gives about
			// 127. The two outer tests keep the ramp's value within a byte before the cast.
			p[bytesPerPixel - 1] = static_cast<std::uint8_t>(d < 0.9 ? 255 : (d > 1.0 ? 0 : (1.0 - d) * 2550));
		}
	return pixels;
}

// 512 × 512 four channels, 2.0 -> 1.0 (goal 20 ms).
void BM_Resize512FourChannelsToHalf(benchmark::State& state)
{
	const std::vector<std::uint8_t> source = patternPixels(512, 512, 4);
	std::vector<std::uint8_t> target(256 * 256 * 4);
	// The resampler and its parameters are set up once, so the loop times resize() alone.
	zem::CImageResampler resampler;
	zem::CImageResamplerParams params;
	params.ratioX = params.ratioY = -2.0;
	params.startX = params.startY = 0.5;
	for (auto _ : state)
	{
		resampler.resize(source.data(), 512, 512, target.data(), 256, 256, 4, &params);
		benchmark::DoNotOptimize(target.data());
	}
}
BENCHMARK(BM_Resize512FourChannelsToHalf)->Unit(benchmark::kMillisecond);

// The same through a new layer each time: resampling, level and encoding.
void BM_ScaledCopy512FourChannels(benchmark::State& state)
{
	const std::vector<std::uint8_t> source = patternPixels(512, 512, 4);
	for (auto _ : state)
	{
		zem::CImageLayer layer;
		layer.init(0, 2.0, 512, 512, 0, 0, 0, 0, 0, 0.0, 4, -1, source.data(), 32);
		// The layer is handed the address of these pixels, so source has to outlive it; being
		// declared outside the loop, it does.
		layer.externalPixels = source.data();
		benchmark::DoNotOptimize(layer.getScaledLayer(1.0));
	}
}
BENCHMARK(BM_ScaledCopy512FourChannels)->Unit(benchmark::kMillisecond);

zem::CImage* rawImage(int width, int height, int bytesPerPixel, double advance = 0.0)
{
	const std::vector<std::uint8_t> pixels = patternPixels(width, height, bytesPerPixel);
	auto* layer = zem::zemNew<zem::CImageLayer>();
	layer->init(0, 2.0, width, height, 0, 0, 0, 0, 0, advance, bytesPerPixel, 128, nullptr, 8);
	// init() was given no source here, so the pixels are copied into the layer's own buffer; the
	// local vector is gone once the function returns.
	layer->pixels.reset(static_cast<int>(pixels.size()));
	std::copy(pixels.begin(), pixels.end(), layer->pixels.data());
	auto* image = zem::zemNew<zem::CImage>();
	image->layers.add(layer);
	return image;
}

std::vector<std::uint8_t> bytesOf(zem::CDataSet& set)
{
	zem::CBuffer<std::uint8_t> buffer;
	zem::CErrorChain::logAndRelease(set.saveToMemory(buffer));
	return std::vector<std::uint8_t>(buffer.data(), buffer.data() + buffer.size());
}

// Files of the size of the editor's: 9 fonts of 190 glyphs, 27 sets from a 248-frame knob strip
// to a few frames and backgrounds.
struct CEditorFiles
{
	// Glyphs take indices 32 to 221 and widths 14 to 22, one byte per pixel. The first set has 248
	// frames of 64 × 64; the other 26 have nine images each, 48 to 80 wide, with four channels for
	// s = 9 and 18 and two otherwise. That makes 1,710 glyphs and 482 set images.
	CEditorFiles()
	{
		for (int f = 0; f < 9; ++f)
		{
			zem::CFont font;
			for (int g = 0; g < 190; ++g)
				font.setImage(32 + g, rawImage(14 + g % 9, 26, 1, 16.0));
			font.fontHeight = 10.5;
			fonts.push_back(bytesOf(font));
		}
		for (int s = 0; s < 27; ++s)
		{
			zem::CImageSet set;
			const int count = s == 0 ? 248 : 9;
			set.ranges[zem::CString("")] = {0, count - 1};
			for (int i = 0; i < count; ++i)
				set.setImage(i, s == 0 ? rawImage(64, 64, 2) : rawImage(48 + 8 * (s % 5), 40, s % 9 == 0 ? 4 : 2));
			sets.push_back(bytesOf(set));
		}
	}

	std::vector<std::vector<std::uint8_t>> fonts;
	std::vector<std::vector<std::uint8_t>> sets;
};

// The static is built on the first call and kept until the process ends, so the benchmarks that
// load through loadAll() work from the same bytes.
const CEditorFiles& editorFiles()
{
	static const CEditorFiles files;
	return files;
}

// Takes ownership of set before loading it, so it is freed with the list whatever the load
// returns. A load error is logged and released, and the set stays in the list.
void loadInto(std::vector<std::unique_ptr<zem::CImageSet>>& loaded, zem::CImageSet* set, const std::vector<std::uint8_t>& bytes)
{
	loaded.emplace_back(set);
	zem::CBuffer<std::uint8_t> buffer;
	buffer.reset(static_cast<int>(bytes.size()));
	std::copy(bytes.begin(), bytes.end(), buffer.data());
	zem::CErrorChain::logAndRelease(set->loadFromMemory(buffer));
}

void loadAll(std::vector<std::unique_ptr<zem::CImageSet>>& loaded)
{
	const CEditorFiles& files = editorFiles();
	for (const auto& bytes : files.fonts)
		loadInto(loaded, new zem::CFont, bytes);
	for (const auto& bytes : files.sets)
		loadInto(loaded, new zem::CImageSet, bytes);
}

// Loading all 9 fonts and 27 sets (goal 100 ms).
void BM_LoadEditorFontsAndSets(benchmark::State& state)
{
	// Called ahead of the loop so that building and saving the synthetic files stays out of the
	// timing.
	editorFiles();
	for (auto _ : state)
	{
		// The list is destroyed at the end of each iteration, so the figure covers freeing the
		// sets as well as loading them.
		std::vector<std::unique_ptr<zem::CImageSet>> loaded;
		loadAll(loaded);
		benchmark::DoNotOptimize(loaded.data());
	}
}
BENCHMARK(BM_LoadEditorFontsAndSets)->Unit(benchmark::kMillisecond);

// Asks every layer of its share of the images for the display scale.
class CCopyShare : public zem::CWorkerThread
{
public:
	// The list is held by reference: it must outlive the thread and stay unchanged while run()
	// walks it.
	CCopyShare(std::vector<zem::CImageLayer*>& layers, int first, int step, double scale)
		: layers(layers), first(first), step(step), scale(scale)
	{
	}

	zem::CErrorChain* run() override
	{
		// With a step of 2, one worker takes layers 0, 2, 4 and the other 1, 3, 5, so no list
		// entry is visited twice and both get a mix of glyphs and frames. The step must be above
		// 0, or the loop would not advance.
		for (std::size_t i = static_cast<std::size_t>(first); i < layers.size(); i += static_cast<std::size_t>(step))
			benchmark::DoNotOptimize(layers[i]->getScaledLayer(scale));
		return nullptr;
	}

	std::vector<zem::CImageLayer*>& layers;
	int first;
	int step;
	double scale;
};

// First open: copies of every layer for a display scale, on 2 workers.
void firstOpenCopies(benchmark::State& state, void (*load)(std::vector<std::unique_ptr<zem::CImageSet>>&))
{
	// The argument is the scale in tenths, as benchmark arguments are integers: 15 means 1.5.
	const double scale = static_cast<double>(state.range(0)) / 10.0;
	for (auto _ : state)
	{
		// The sets are loaded anew with the clock stopped, so each iteration asks layers that have
		// not been asked for a copy before.
		state.PauseTiming();
		std::vector<std::unique_ptr<zem::CImageSet>> loaded;
		load(loaded);
		std::vector<zem::CImageLayer*> layers;
		for (const auto& set : loaded)
			for (const zem::CImage* image : set->images)
				if (image != nullptr)
					for (zem::CImageLayer* layer : image->layers)
						layers.push_back(layer);
		state.ResumeTiming();
		zem::CWorkerThreadPool pool;
		for (int w = 0; w < 2; ++w)
			zem::CErrorChain::logAndRelease(pool.addThread(zem::zemNew<CCopyShare>(layers, w, 2, scale)));
		for (int w = 0; w < pool.threadCount(); ++w)
			pool.thread(w)->startJob();
		// The wait has to come before loaded.clear(), because the workers use layers that belong
		// to those sets. Creating, starting and releasing the threads is part of the measured
		// time.
		zem::CErrorChain::logAndRelease(pool.waitAll(false));
		pool.releaseThreads();
		state.PauseTiming();
		// Freed with the clock stopped, unlike in the load benchmarks.
		loaded.clear();
		state.ResumeTiming();
	}
}

void BM_FirstOpenCopiesOnTwoWorkers(benchmark::State& state)
{
	firstOpenCopies(state, &loadAll);
}
BENCHMARK(BM_FirstOpenCopiesOnTwoWorkers)->Arg(10)->Arg(15)->Arg(20)->Unit(benchmark::kMillisecond);

// The editor's own 9 fonts and 27 image sets, from the embedded table.
void loadEmbedded(std::vector<std::unique_ptr<zem::CImageSet>>& loaded)
{
	static const char* const fonts[] = {"base", "base_b", "small", "compact", "compact-small", "micro", "micro-sm",
		"micro-sm2", "title"};
	static const char* const sets[] = {"button", "buttonab", "checkbox", "colorpicker", "csurface", "csurfacebg2",
		"csurfacebg2b", "editbox", "framedecor", "framex1", "framex2", "groupcaption", "instancename", "knob3", "knob4",
		"knoblabels", "multichange", "popup", "popup2", "ruler", "scroller", "shadow", "shadowhard", "shadowknob",
		"statusbar", "texture", "tembrix"};
	// Runs on each call, so BM_LoadEmbeddedFontsAndSets times it along with the loading.
	zem::CResourceReader::registerResources(zem::CStaticInit::applicationSetup().resources);
	for (const char* name : fonts)
	{
		loaded.emplace_back(new zem::CFont);
		const std::string path = std::string("../../../Gfx/Fonts/") + name + ".fnt";
		zem::CErrorChain::logAndRelease(loaded.back()->load(zem::CString(path.c_str())));
	}
	for (const char* name : sets)
	{
		loaded.emplace_back(new zem::CImageSet);
		const std::string path = std::string("../../../Gfx/Imagesets/") + name + ".is";
		zem::CErrorChain::logAndRelease(loaded.back()->load(zem::CString(path.c_str())));
	}
}

// Loading the embedded fonts and sets (goal 100 ms).
void BM_LoadEmbeddedFontsAndSets(benchmark::State& state)
{
	for (auto _ : state)
	{
		std::vector<std::unique_ptr<zem::CImageSet>> loaded;
		loadEmbedded(loaded);
		benchmark::DoNotOptimize(loaded.data());
	}
}
BENCHMARK(BM_LoadEmbeddedFontsAndSets)->Unit(benchmark::kMillisecond);

void BM_FirstOpenEmbeddedCopiesOnTwoWorkers(benchmark::State& state)
{
	firstOpenCopies(state, &loadEmbedded);
}
BENCHMARK(BM_FirstOpenEmbeddedCopiesOnTwoWorkers)->Arg(10)->Arg(15)->Arg(20)->Unit(benchmark::kMillisecond);

} // namespace

} // namespace
} // namespace ZEM_UNITY_ID
