#include "Audio/CAudioProcessContext.h"
#include "Audio/CAudioProcessDefBase.h"
#include "Audio/CBucketTable.h"
#include "Audio/Processes/CModStageChain.h"
#include "Core/CErrorChain.h"
#include "Core/CObject.h"
#include "Core/CResourceReader.h"
#include "Core/CZemMemAllocator.h"
#include "KespCompressor/CCreatorTables.h"
#include "KespCompressor/CStaticInit.h"

#include "SharedTreeBench.h"

#include <benchmark/benchmark.h>

#include <atomic>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

namespace {

using bench::sharedTree;

// What one change of mode costs the main thread: the up- and the down-sampling chain of
// `octaves` octaves built and primed (silent blocks of every buffer size class run through
// them) for a stereo input at 48 kHz, then destroyed.
void prepareChains(benchmark::State& state, std::int32_t filterIndex)
{
	const auto find = [](const char* path) {
		return dynamic_cast<const CAudioProcessDefBase*>(sharedTree()->findObject(CString(path)));
	};
	CBucketTable table;
	CAudioProcessContext context{nullptr, &table, nullptr};
	const CModStageChain::CKey key{2 * static_cast<std::int32_t>(state.range(0)), filterIndex};
	std::atomic<std::int32_t> counter{0};
	for (auto _ : state)
		for (const bool isUpsampler : {true, false})
		{
			CModStageChain::CRecipe recipe;
			recipe.isUpsampler = isUpsampler;
			recipe.stageDef = find(isUpsampler ? "shared::audio.modUpsamplerInterpolator" : "shared::audio.modDownsamplerDecimator");
			recipe.upFilterDef = find("shared::audio.modUpsamplerFilterSteep");
			recipe.downFilterDef = find("shared::audio.modDownsamplerFilterSteep");
			recipe.softFilterDef = find("shared::audio.modResamplerFilterSoft");
			recipe.context = &context;
			recipe.name = CString(isUpsampler ? "bench.up" : "bench.down");
			CModStageChain::CFormat format;
			format.channelCount = 2;
			format.keys[1] = 1;
			format.sampleRate = isUpsampler ? 48000.0 : 48000.0 * double(1 << state.range(0));
			CModStageChain* chain = CModStageChain::build(recipe, key, counter);
			chain->prime(format);
			zemDelete(chain);
		}
}

// Milliseconds per change of mode, IIR half-bands.
void BM_OversamplingPrepareIIR(benchmark::State& state)
{
	prepareChains(state, 0);
}
BENCHMARK(BM_OversamplingPrepareIIR)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

// The same with the linear-phase FIRs.
void BM_OversamplingPrepareLinearPhase(benchmark::State& state)
{
	prepareChains(state, 1);
}
BENCHMARK(BM_OversamplingPrepareLinearPhase)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMillisecond);

} // namespace

} // namespace
} // namespace ZEM_UNITY_ID
