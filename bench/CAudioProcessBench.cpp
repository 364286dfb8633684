#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioProcess.h"
#include "Audio/CAudioProcessDefBase.h"
#include "KespCompressor/CCreatorTables.h"
#include "ProcessGraphBench.h"
#include "support/GraphTestProcesses.h"
#include "support/ResourceBlobs.h"
#include "tools/zemxmlc/CXmlCompiler.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_bench::CBenchSink;
using zem_bench::CBenchSource;

namespace {

constexpr int kNodes = 20;

// Source → container "plugin.c" of 20 pass-through terminals chained in document order →
// sink. The tenth child is taken out by bypass state 1, whose value the benchmark sets directly.
struct CContainerGraph
{
	CContainerGraph() : source(&cache, 2, 0), sink(&cache)
	{
		if (CClassRegistry::findCreator(CString("core:object")) == nullptr)
			CCreatorTables::registerAll();
		zem_test::registerGraphTestTags();
		std::string xml = "<core:object><audio:process-def name='c' is-auto-links='true'>";
		for (int i = 0; i < kNodes; ++i)
			xml += "<test:pass name='n" + std::to_string(i) + "' bypass-state-id='" + (i == kNodes / 2 ? "1" : "-1") + "'/>";
		xml += "<audio:process-bypass-state id='1' param='off' value='1'/></audio:process-def></core:object>";
		std::vector<std::uint8_t> compiled;
		std::string error;
		tools::CXmlCompiler().compile(xml, compiled, error);
		zem_test::registerBlob("bench/container.xml", compiled);
		root = zemNew<CObject>();
		root->initRoot();
		CErrorChain::logAndRelease(root->loadXMLData(CString("bench/container.xml"), true));
		const auto* def = dynamic_cast<const CAudioProcessDefBase*>(root->findObject(CString("c")));
		CAudioProcessBase* slot = nullptr;
		CErrorChain::logAndRelease(CAudioProcessDefBase::instantiate(def, slot, &name, nullptr, 0, 0, &cache, false, false));
		container = static_cast<CAudioProcess*>(slot);
		bypass.reset(1, 0, false, false);
		container->bypassStates[0]->values = &bypass;
		setBypass(0.0);
		source.connectOutput(container, 0, 0);
		container->connectOutput(&sink, 0, 0);
	}
	~CContainerGraph()
	{
		zemDelete(container);
		root->release();
	}
	void setBypass(double value)
	{
		CAudioParamValueBlock block;
		block.elementCount = 1;
		block.values = &value;
		bypass.setValues(block);
		container->bypassStates[0]->changeMask = 1;
		container->updatePending = 1;
	}
	void block(std::int32_t frames)
	{
		source.run(frames);
		container->process();
		sink.process();
	}

	CString name{"plugin.c"};
	CAudioBufferCache cache;
	CBenchSource source;
	CBenchSink sink;
	CObject* root = nullptr;
	CAudioProcess* container = nullptr;
	CAudioParamStorage bypass;
};

// Items are nodes: items per second gives the time per node.
void BM_ContainerStereoBlock(benchmark::State& state)
{
	const auto frames = static_cast<std::int32_t>(state.range(0));
	CContainerGraph graph;
	for (int i = 0; i < 4; ++i)
		graph.block(frames);
	for (auto _ : state)
		graph.block(frames);
	state.SetItemsProcessed(state.iterations() * kNodes);
}
BENCHMARK(BM_ContainerStereoBlock)->Arg(64)->Arg(512);

// Each block switches the tenth child out or back in: a rebuild of the edges, one node parked
// or returned (reset and relinked) and the block. "worst_ns" is the slowest such block (on a
// shared machine mostly a preemption), "p999_ns" the 99.9th percentile.
void BM_ContainerBypassToggle(benchmark::State& state)
{
	CContainerGraph graph;
	for (int i = 0; i < 4; ++i)
	{
		graph.setBypass(i % 2 == 0 ? 1.0 : 0.0);
		graph.block(64);
	}
	std::vector<double> took;
	took.reserve(1 << 22);
	bool isOut = false;
	for (auto _ : state)
	{
		isOut = !isOut;
		graph.setBypass(isOut ? 1.0 : 0.0);
		const auto start = std::chrono::steady_clock::now();
		graph.block(64);
		const std::chrono::duration<double, std::nano> elapsed = std::chrono::steady_clock::now() - start;
		if (took.size() < took.capacity())
			took.push_back(elapsed.count());
	}
	std::sort(took.begin(), took.end());
	if (!took.empty())
	{
		state.counters["worst_ns"] = took.back();
		state.counters["p999_ns"] = took[took.size() * 999 / 1000];
	}
}
BENCHMARK(BM_ContainerBypassToggle);

} // namespace

} // namespace
} // namespace ZEM_UNITY_ID
