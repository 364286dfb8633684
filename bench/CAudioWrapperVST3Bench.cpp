// What the VST3 adapter adds to a host block: reading the parameter queues into events and
// handing the block on (the stand-in engine does little besides applying the events).
#include "Audio/VST/CAudioWrapperVST3.h"
#include "CStandInEngine.h"
#include "CStrictHost.h"

#include <benchmark/benchmark.h>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using namespace zem::vst;

namespace {

void BM_VST3Process(benchmark::State& state)
{
	const int pointsPerQueue = static_cast<int>(state.range(0));
	const CVSTEngineFactory previous = vstEngineFactory();
	setVSTEngineFactory(&zem_test::CStandInEngine::create);
	FUnknown* unknown = CAudioWrapperVST3::create();
	auto* wrapper = static_cast<CAudioWrapperVST3*>(static_cast<CVSTComponentPart*>(static_cast<IComponent*>(unknown)));
	auto* component = static_cast<IComponent*>(static_cast<CVSTComponentPart*>(wrapper));
	auto* processor = static_cast<IAudioProcessor*>(wrapper);
	component->initialize(nullptr);
	ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
	processor->setupProcessing(setup);
	processor->setProcessing(1);
	auto* changes = new zem_test::vst3host::CParameterChanges();
	if (pointsPerQueue > 0)
		for (ParamID id = 0; id < 3; ++id)
		{
			std::vector<std::pair<int32, double>> points;
			for (int i = 0; i < pointsPerQueue; ++i)
				points.emplace_back(i * 512 / pointsPerQueue, (i % 7) / 7.0);
			changes->addQueue(id, points);
		}
	zem_test::vst3host::CProcessBuffers buffers(2, 0, 2, 512, false);
	buffers.data().inputParameterChanges = changes;
	for (auto _ : state)
		benchmark::DoNotOptimize(processor->process(buffers.data()));
	changes->release();
	component->terminate();
	unknown->release();
	setVSTEngineFactory(previous);
}

} // namespace

// 512-sample stereo blocks; 0, 1, 32 and 100 points in each of three queues.
BENCHMARK(BM_VST3Process)->Arg(0)->Arg(1)->Arg(32)->Arg(100);

} // namespace
} // namespace ZEM_UNITY_ID
