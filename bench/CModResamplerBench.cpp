#include "Audio/CAudioBufferCache.h"
#include "Audio/CAudioProcessContext.h"
#include "Audio/CAudioProcessDefBase.h"
#include "Audio/CBucketTable.h"
#include "Core/CErrorChain.h"
#include "Core/CObject.h"
#include "Core/CResourceReader.h"
#include "Core/CZemMemAllocator.h"
#include "KespCompressor/CCreatorTables.h"
#include "KespCompressor/CStaticInit.h"

#include "ProcessGraphBench.h"
#include "SampleRate.h"

#include "SharedTreeBench.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

namespace {

constexpr std::int32_t kBlock = 512;

using bench::sharedTree;

// A stereo source, stages built from the plug-in's shared definitions in series, a sink; a
// filter followed by a decimator is told so, as the resamplers do.
class CChain
{
public:
	CChain(double sourceRate, const std::vector<std::string>& paths)
	{
		for (const std::string& path : paths)
			add(path);
		for (std::size_t i = 0; i + 1 < processes.size(); ++i)
			if (paths[i + 1] == kDecimator)
				processes[i]->isOutputDecimated = true;
		source.outputSampleRate = sourceRate;
		CAudioProcessBase* previous = &source;
		for (CAudioProcessBase* process : processes)
		{
			previous->connectOutput(process, 0, 0);
			previous = process;
		}
		previous->connectOutput(&sink, 0, 0);
	}
	~CChain()
	{
		for (auto it = processes.rbegin(); it != processes.rend(); ++it)
		{
			(*it)->detach();
			zemDelete(*it);
		}
	}
	void block(std::int32_t frames)
	{
		source.run(frames);
		for (CAudioProcessBase* process : processes)
			process->process();
		sink.process();
	}

	static constexpr const char* kInterpolator = "shared::audio.modUpsamplerInterpolator";
	static constexpr const char* kDecimator = "shared::audio.modDownsamplerDecimator";

private:
	void add(const std::string& path)
	{
		auto* definition = dynamic_cast<const CAudioProcessDefBase*>(sharedTree()->findObject(CString(path.c_str())));
		names.push_back(zemNew<CString>(CString("bench.stage") + CString::fromInt(std::int32_t(processes.size()))));
		CAudioProcessBase* process = nullptr;
		if (definition != nullptr)
			CErrorChain::logAndRelease(CAudioProcessDefBase::instantiate(
				definition, process, names.back(), &context, 0, 0, &cache, false, false));
		if (process != nullptr)
			processes.push_back(process);
	}

public:
	CBucketTable table;
	CAudioBufferCache cache;
	CAudioProcessContext context{nullptr, &table, nullptr};
	zem_bench::CBenchSource source{&cache, 2, 0};
	zem_bench::CBenchSink sink{&cache};
	std::vector<CString*> names;
	std::vector<CAudioProcessBase*> processes;
};

// The filter switch of octave `octave` (1 at twice the base rate) with its IIR half-band
// ("flt1") or linear-phase FIR ("flt2") child.
std::string filterOf(bool isUp, int octave, const char* filter)
{
	const char* switchName = octave > 1 ? "modResamplerFilterSoft"
		: isUp                         ? "modUpsamplerFilterSteep"
									   : "modDownsamplerFilterSteep";
	return std::string("shared::audio.") + switchName + "." + filter;
}

// Octave `octave` of one direction: interpolator and filter, or filter and decimator.
std::vector<std::string> octaveStages(bool isUp, int octave, const char* filter)
{
	if (isUp)
		return {CChain::kInterpolator, filterOf(true, octave, filter)};
	return {filterOf(false, octave, filter), CChain::kDecimator};
}

// Runs `chain` on blocks of kBlock << inputOctave frames, counting kBlock frames at 48 kHz
// each time round.
void runBlocks(benchmark::State& state, CChain& chain, int inputOctave)
{
	const std::int32_t frames = kBlock << inputOctave;
	for (int i = 0; i < 20; ++i)
		chain.block(frames);
	for (auto _ : state)
		chain.block(frames);
	zem_bench::countSamples(state, kBlock);
	state.counters["stages"] = double(chain.processes.size());
}

// The up and the down chain of range(0) octaves in series, as the resamplers build them.
void runChain(benchmark::State& state, const char* filter)
{
	const int octaves = static_cast<int>(state.range(0));
	std::vector<std::string> paths;
	for (int i = 1; i <= octaves; ++i)
		for (const std::string& path : octaveStages(true, i, filter))
			paths.push_back(path);
	for (int i = octaves; i >= 1; --i)
		for (const std::string& path : octaveStages(false, i, filter))
			paths.push_back(path);
	CChain chain(48000.0, paths);
	runBlocks(state, chain, 0);
}

// Per stereo frame at 48 kHz: the up and the down chain together (2X, 4X, 8X), IIR half-bands.
void BM_OversamplingIIR(benchmark::State& state)
{
	runChain(state, "flt1");
}
BENCHMARK(BM_OversamplingIIR)->Arg(1)->Arg(2)->Arg(3);

// The same with the linear-phase FIRs.
void BM_OversamplingLinearPhase(benchmark::State& state)
{
	runChain(state, "flt2");
}
BENCHMARK(BM_OversamplingLinearPhase)->Arg(1)->Arg(2)->Arg(3);

// One octave alone: range(0) 1 up, 0 down; range(1) the octave (1: between the base rate and
// twice it). Per stereo frame at 48 kHz, so that the stages of a chain add up to its figure.
void runStage(benchmark::State& state, const char* filter)
{
	const bool isUp = state.range(0) != 0;
	const int octave = static_cast<int>(state.range(1));
	const int inputOctave = isUp ? octave - 1 : octave;
	CChain chain(48000.0 * double(1 << inputOctave), octaveStages(isUp, octave, filter));
	runBlocks(state, chain, inputOctave);
}

void BM_OversamplingStageIIR(benchmark::State& state)
{
	runStage(state, "flt1");
}
BENCHMARK(BM_OversamplingStageIIR)->ArgNames({"up", "octave"})->ArgsProduct({{1, 0}, {1, 2, 3}});

void BM_OversamplingStageLinearPhase(benchmark::State& state)
{
	runStage(state, "flt2");
}
BENCHMARK(BM_OversamplingStageLinearPhase)->ArgNames({"up", "octave"})->ArgsProduct({{1, 0}, {1, 2, 3}});

} // namespace

} // namespace
} // namespace ZEM_UNITY_ID
