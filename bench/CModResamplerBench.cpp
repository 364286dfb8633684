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

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

using namespace zem;

namespace {

constexpr std::int32_t kBlock = 512;

// The plug-in's shared tree, loaded once for the benchmarks.
CObject* sharedTree()
{
	static CObject* root = [] {
		CCreatorTables::registerAll();
		CResourceReader::registerResources(CStaticInit::applicationSetup().resources);
		auto* tree = zemNew<CObject>();
		tree->initRoot();
		CObject::setSharedObject(tree);
		CErrorChain::logAndRelease(tree->loadXMLData(CString("SharedData.xml"), true));
		return tree;
	}();
	return root;
}

// The up- and down-sampling chains of `octaves` octaves in series, as the resamplers build
// them, with the IIR half-bands ("flt1") or the linear-phase FIRs ("flt2") of the plug-in's
// filter switches; a stereo source at 48 kHz in front, a sink behind.
class CChain
{
public:
	CChain(int octaves, const char* filter)
	{
		const std::string f = std::string(".") + filter;
		for (int i = 0; i < octaves; ++i)
		{
			add("shared::audio.modUpsamplerInterpolator");
			add((i == 0 ? "shared::audio.modUpsamplerFilterSteep" : "shared::audio.modResamplerFilterSoft") + f);
		}
		for (int i = octaves - 1; i >= 0; --i)
		{
			add((i == 0 ? "shared::audio.modDownsamplerFilterSteep" : "shared::audio.modResamplerFilterSoft") + f);
			add("shared::audio.modDownsamplerDecimator");
		}
		source.outputSampleRate = 48000.0;
		CAudioProcessBase* previous = &source;
		for (CAudioProcessBase* process : processes)
		{
			previous->connectOutput(process, 0, 0);
			previous = process;
		}
		previous->connectOutput(&sink, 0, 0);
		for (int i = 0; i < 20; ++i)
			block();
	}
	~CChain()
	{
		for (auto it = processes.rbegin(); it != processes.rend(); ++it)
		{
			(*it)->detach();
			zemDelete(*it);
		}
	}
	void block()
	{
		source.run(kBlock);
		for (CAudioProcessBase* process : processes)
			process->process();
		sink.process();
	}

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

void runChain(benchmark::State& state, const char* filter)
{
	CChain chain(static_cast<int>(state.range(0)), filter);
	for (auto _ : state)
		chain.block();
	zem_bench::countSamples(state, kBlock);
	state.counters["stages"] = double(chain.processes.size());
}

// Per stereo frame at 48 kHz: the up and the down chain together, IIR half-bands.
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

} // namespace
