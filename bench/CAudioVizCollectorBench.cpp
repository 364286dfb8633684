/*
 * Times both ends of a visualisation stream: publishing packets to the collector, and writing
 * queued packets into a request body, each with small meter packets and large spectrum packets.
 * CVizBench builds what both need, from the shared object tree down to a packet pool and one
 * listened stream. Its publish() moves packets from the pool to the stream, and each loop then
 * clears or writes them before the next batch. The timer is paused for whichever half is not being
 * measured.
 */
#include "Audio/CAudioEnv.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioVizCollector.h"
#include "Audio/CAudioVizData.h"
#include "Audio/CAudioVizDataMeter.h"
#include "Audio/CAudioVizDataPool.h"
#include "Audio/CAudioVizDataSpectrum.h"
#include "Audio/CAudioVizQueue.h"
#include "Core/CAttrMap.h"
#include "Core/CClassRegistry.h"
#include "Core/CErrorChain.h"
#include "Core/CObject.h"
#include "Core/CResourceReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "KespCompressor/CCreatorTables.h"
#include "KespCompressor/CStaticInit.h"

#include <benchmark/benchmark.h>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

namespace {

// The bins of a 2048-sample block, from zero up to half the sample rate: 2048 / 2 + 1 = 1025.
constexpr int kSpectrumBins = 1025;

// Passed to the pool as its packet factory. The unused argument belongs to the callback's
// signature; the pool is created with a null pointer for it.
CAudioVizData* makeMeter(void*)
{
	return zemNew<CAudioVizDataMeter>();
}

CAudioVizData* makeSpectrum(void*)
{
	auto* spectrum = zemNew<CAudioVizDataSpectrum>();
	spectrum->values.resize(kSpectrumBins);
	// Bin i holds 1 / (1 + i), so the values fall from 1 through 0.5 and 0.333 and differ from bin
	// to bin.
	for (int i = 0; i < kSpectrumBins; ++i)
		spectrum->values[i] = 1.0 / (1 + i);
	spectrum->blockSize = 2048;
	return spectrum;
}

// The shared tree and one instance's environment, parameters and collector, with one listened
// stream whose packets come from a pool of the benchmark's kind.
struct CVizBench
{
	explicit CVizBench(bool spectrum)
	{
		// Several benchmarks build this object in one process, so the creators are registered only
		// when they are not there yet.
		if (CClassRegistry::findCreator(CString("audio:viz-collector")) == nullptr)
			CCreatorTables::registerAll();
		CResourceReader::registerResources(CStaticInit::applicationSetup().resources);
		// Kept so that the destructor can put the earlier shared object back.
		previous = CObject::sharedObject();
		root = zemNew<CObject>();
		root->initRoot();
		CObject::setSharedObject(root);
		CErrorChain::logAndRelease(root->loadXMLData(CString("SharedData.xml"), true));
		CObject* instance = nullptr;
		CErrorChain::logAndRelease(root->createChild(instance, CString("core:object"), CString("inst"), false));
		// The order of the next three children matters: the parameter collector refers to the
		// environment by "^audio-env", and the visualisation collector refers to both, so each
		// must exist before it is named.
		CAttrMap none;
		CErrorChain::logAndRelease(instance->createChild(env, CString("audio:audio-env"), CString("audio-env"), false, nullptr, &none));
		CAttrMap paramAttrs;
		paramAttrs.findOrInsertCStr("env")->value.setFromString(CString("^audio-env"));
		CErrorChain::logAndRelease(
			instance->createChild(params, CString("audio:param-collector"), CString("param-collector"), false, nullptr, &paramAttrs));
		CAttrMap vizAttrs;
		vizAttrs.findOrInsertCStr("env")->value.setFromString(CString("^audio-env"));
		vizAttrs.findOrInsertCStr("param-collector")->value.setFromString(CString("^param-collector"));
		CErrorChain::logAndRelease(
			instance->createChild(viz, CString("audio:viz-collector"), CString("viz-collector"), false, nullptr, &vizAttrs));
		pool = CAudioVizDataPool::create(CAudioVizQueue::kCapacity, spectrum ? makeSpectrum : makeMeter, nullptr);
		// The stream gets its listener, and one block is processed, before anything is published,
		// so that the packets go to a stream that is already listened to.
		entry = viz->acquireVizEntry(CString("inst.modMeter"));
		viz->addVizListener(entry);
		viz->processVizBlock(false);
	}
	// Queued packets are cleared before the pool they came from is detached, and the shared object
	// is switched back before the tree it pointed to is released.
	~CVizBench()
	{
		viz->clearVizData();
		pool->detach();
		CObject::setSharedObject(previous);
		root->release();
	}

	// Packet times run from 0 to count - 1 and start again at 0 with each batch.
	void publish(int count)
	{
		for (int i = 0; i < count; ++i)
		{
			CAudioVizData* packet = pool->take();
			packet->time = i;
			viz->publishVizData(entry, packet);
		}
	}

	CObject* previous = nullptr;
	CObject* root = nullptr;
	CAudioEnv* env = nullptr;
	CAudioParamCollector* params = nullptr;
	CAudioVizCollector* viz = nullptr;
	CAudioVizDataPool* pool = nullptr;
	CAudioVizEntry* entry = nullptr;
};

// Audio side: taking a packet from the module's pool and publishing it to a listened stream.
void publishSide(benchmark::State& state, bool spectrum)
{
	CVizBench bench(spectrum);
	// Pausing and resuming the timer has a cost of its own; 256 packets per pause keep its share
	// small.
	constexpr int kBatch = 256;
	for (auto _ : state)
	{
		bench.publish(kBatch);
		state.PauseTiming();
		// Each batch therefore starts with no packets left from the last one.
		bench.viz->clearVizData();
		state.ResumeTiming();
	}
	state.SetItemsProcessed(state.iterations() * kBatch);
}

// Request side: one "viz-data" body carrying the packets queued since the last request.
void requestSide(benchmark::State& state, bool spectrum)
{
	CVizBench bench(spectrum);
	const int packets = static_cast<int>(state.range(0));
	CWriteSeqBuffer out;
	for (auto _ : state)
	{
		state.PauseTiming();
		bench.publish(packets);
		// Emptied while the timer is paused, so every body is written from the start of the buffer
		// and none grows from the last.
		out.reset();
		state.ResumeTiming();
		// An error is released without being logged, which keeps log output out of the timed part.
		CErrorChain::release(bench.viz->writeVizData(out, 30.0));
		benchmark::DoNotOptimize(out.getSize());
	}
	// Counted per packet, so runs with different arguments compare directly and show how the fixed
	// cost of a body spreads over its packets.
	state.SetItemsProcessed(state.iterations() * packets);
}

void BM_VizPublishMeter(benchmark::State& state)
{
	publishSide(state, false);
}
void BM_VizPublishSpectrum(benchmark::State& state)
{
	publishSide(state, true);
}
void BM_VizRequestMeter(benchmark::State& state)
{
	requestSide(state, false);
}
void BM_VizRequestSpectrum(benchmark::State& state)
{
	requestSide(state, true);
}

} // namespace

BENCHMARK(BM_VizPublishMeter);
BENCHMARK(BM_VizPublishSpectrum);
BENCHMARK(BM_VizRequestMeter)->Arg(1)->Arg(8)->Arg(64);
// Eight spectrum packets already put 8 * 1025 = 8200 bin values into one body.
BENCHMARK(BM_VizRequestSpectrum)->Arg(1)->Arg(8);

} // namespace
} // namespace ZEM_UNITY_ID
