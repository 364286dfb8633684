// Palette lookups, colour-slot resolution, computing every colour, and the cache's round trip,
// on a palette of 150 colours.
#include "Core/CMemoryReader.h"
#include "UI/CColorSlotTable.h"
#include "UI/CDynamicColor.h"
#include "UI/CDynamicPalette.h"
#include "support/PaletteColors.h"
#include "support/ViewTree.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

namespace {

constexpr int kColours = 150;

struct CBenchPalette
{
	CBenchPalette()
	{
		root = zem_test::loadViewTree("bench/palette.xml", "", error);
		palette = root != nullptr ? zem_test::paletteOf(root) : nullptr;
		for (int i = 0; palette != nullptr && i < kColours; ++i)
		{
			char name[32];
			std::snprintf(name, sizeof name, "Colour%03d", i);
			names.emplace_back(name);
			zem_test::setPaletteColor(*palette, name, (i * 37) & 0xFF, (i * 91) & 0xFF, (i * 13) & 0xFF);
		}
	}
	~CBenchPalette()
	{
		if (root != nullptr)
			root->release();
	}
	CBenchPalette(const CBenchPalette&) = delete;
	CBenchPalette& operator=(const CBenchPalette&) = delete;

	zem_test::CSharedObjectScope shared;
	zem::CObject* root = nullptr;
	zem::CDynamicPalette* palette = nullptr;
	std::vector<std::string> names;
	std::string error;
};

// One lookup of a name the palette holds, and of a hover name.
void BM_PaletteFindColor(benchmark::State& state)
{
	CBenchPalette bench;
	if (bench.palette == nullptr)
	{
		state.SkipWithError(bench.error.c_str());
		return;
	}
	std::vector<zem::CString> names;
	for (const std::string& name : bench.names)
		names.emplace_back((state.range(0) == 0 ? name : name + "_Hover").c_str());
	std::size_t i = 0;
	for (auto _ : state)
	{
		benchmark::DoNotOptimize(bench.palette->findColor(names[i], 0.5));
		i = i + 1 == names.size() ? 0 : i + 1;
	}
}
BENCHMARK(BM_PaletteFindColor)->Arg(0)->Arg(1);

// A root table of 6 slots in 2 states resolved again, as after a palette update.
void BM_ColorSlotTableUpdate(benchmark::State& state)
{
	CBenchPalette bench;
	if (bench.palette == nullptr)
	{
		state.SkipWithError(bench.error.c_str());
		return;
	}
	zem::CColorSlotTable table("bench");
	table.rootTable = &table;
	table.setPalette(bench.palette);
	table.setBaseColor(zem::CString("Colour00"));
	for (int i = 0; i < 6; ++i)
		table.setSlotName(i, zem::CString(std::to_string(i).c_str()));
	table.selectState(zem::CString("Hover"));
	for (auto _ : state)
	{
		table.isDirty = true;
		table.update();
	}
}
BENCHMARK(BM_ColorSlotTableUpdate);

// Every colour made ready and computed (what opening an editor without its cache costs).
void BM_PaletteComputeColors(benchmark::State& state)
{
	CBenchPalette bench;
	if (bench.palette == nullptr)
	{
		state.SkipWithError(bench.error.c_str());
		return;
	}
	double shift = 0.0;
	for (auto _ : state)
	{
		state.PauseTiming();
		shift = shift > 10.0 ? 0.0 : shift + 0.5;
		for (const auto& entry : bench.palette->getColors())
		{
			entry.value->isReady = false;
			zem::CErrorChain::release(entry.value->setAttrDouble(zem::CString("brightness"), shift, true));
		}
		state.ResumeTiming();
		zem::CErrorChain::release(bench.palette->computeColors());
	}
}
BENCHMARK(BM_PaletteComputeColors)->Unit(benchmark::kMillisecond);

// The cache of 150 records written and read back.
void BM_PaletteCacheRoundTrip(benchmark::State& state)
{
	CBenchPalette bench;
	if (bench.palette == nullptr)
	{
		state.SkipWithError(bench.error.c_str());
		return;
	}
	for (auto _ : state)
	{
		zem::CBuffer<std::uint8_t> bytes;
		zem::CErrorChain::release(bench.palette->writeCache(bytes));
		zem::CMemoryReader reader(bytes.data(), static_cast<std::int32_t>(bytes.size()));
		zem::CErrorChain::release(bench.palette->readCache(reader));
	}
}
BENCHMARK(BM_PaletteCacheRoundTrip)->Unit(benchmark::kMicrosecond);

} // namespace

} // namespace
} // namespace ZEM_UNITY_ID
