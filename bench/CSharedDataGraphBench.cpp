// The whole compressor graph of "SharedData.xml" in a real instance: stereo at 48 kHz in blocks
// of 512 of a -20 dBFS RMS programme, per stereo frame, with the displays off and listened to, at each oversampling factor,
// and with the vintage path; each block alternates with a gain-only reference chain on the same
// block, and the graph's cost is also given as a ratio to it, a figure that holds on any machine.
#include "Audio/CAudioVizCollector.h"
#include "Audio/Processes/CModAlphaCompModule.h"
#include "Audio/Processes/CModAlphaEnvModule.h"
#include "Audio/Processes/CModGainModule.h"
#include "Audio/Processes/CModLevelerModule.h"
#include "Audio/Processes/CModMeterModule.h"
#include "Audio/Processes/CModMixModule.h"
#include "Audio/Processes/CModMultModule.h"
#include "Audio/Processes/CModRMSModule.h"
#include "Audio/Processes/CMeterLane.h"
#include "Audio/Processes/CModSpectrumFrame.h"
#include "Audio/Processes/CModSpectrumModule.h"
#include "Audio/Processes/CModTriode2Module.h"
#include "CReferenceChain.h"
#include "Core/CWriteSeqBuffer.h"
#include "support/CompressorInstance.h"
#include "support/ModuleHarness.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <ctime>
#include <functional>
#include <memory>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

namespace {

using zem_bench::clockReadingCost;
using zem_bench::CReferenceChain;
using zem_bench::kBlock;
using zem_bench::kRate;
using zem_bench::threadNanoseconds;

const char* const kStreams[] = {"plugin.modMain.modKespCompressor.modMeterIn", "plugin.modMain.modKespCompressor.modGRMeter",
	"plugin.modMain.modKespCompressor.modSpectrum", "plugin.modMain.modMeterOut", "plugin.modMain.modMeterIODiff"};

// The editor also listens to the key spectrum's second stream (its analysis off by default).
const char* const kEditorOnlyStream = "plugin.modMain.modKespCompressor.modSpectrum-sec";

// Arguments: oversampling (1 = 1X … 4 = 8X), displays listened to, linear phase, vintage.
// Counters per stereo frame: "ns/frame" the graph, "ref ns/frame" the reference chain, "x ref"
// their ratio (thread CPU time of each, group by group, less what reading the clock costs). The
// time column holds both.
void BM_CompressorGraph(benchmark::State& state)
{
	zem_test::CCompressorRig rig;
	if (!rig.error.empty())
	{
		state.SkipWithError(rig.error.c_str());
		return;
	}
	zem_test::CCompressorInstance& instance = *rig.instance;
	instance.set("oversampling", double(state.range(0)));
	instance.set("lp-oversampling-enable", double(state.range(2)));
	instance.set("modKespCompressor.vintcomp", double(state.range(3)));
	instance.start(kRate, 2);
	instance.isRecording = false;
	// As in a host: the key spectrum's transforms on the frames' worker (the rig turns it off).
	instance.getEnv()->analysesOffThread.store(true);
	CAudioVizCollector& viz = *instance.vizCollector();
	if (state.range(1) != 0)
		for (const char* stream : kStreams)
			viz.addVizListener(viz.acquireVizEntry(CString(stream)));
	if (state.range(1) == 2)
		viz.addVizListener(viz.acquireVizEntry(CString(kEditorOnlyStream)));
	// A second of input, made before the clock runs: each channel a programme of -20 dBFS RMS.
	constexpr std::size_t kCycle = zem_bench::kProgrammeBlocks;
	const std::vector<std::vector<double>> input = zem_bench::makeProgramme();
	// The displays' packets go to the editor's side now and then, as its frame timer asks.
	const auto drain = [&] {
		CWriteSeqBuffer reply;
		CErrorChain::release(viz.writeVizData(reply, 30.0));
	};
	// Each iteration: eight blocks through the graph, the same eight through the reference chain,
	// then the packets of those blocks go to the editor's side (as its frame timer asks, about
	// every third block at 30 frames a second; eight keeps the queue's load the same).
	constexpr std::size_t kGroup = 8;
	std::size_t block = 0;
	CReferenceChain reference;
	double graphTime = 0.0;
	double referenceTime = 0.0;
	const auto group = [&] {
		const std::size_t first = block;
		const double start = threadNanoseconds();
		for (std::size_t b = 0; b < kGroup; ++b)
			instance.runFrom(input, (block++ % kCycle) * kBlock, kBlock);
		const double middle = threadNanoseconds();
		for (std::size_t b = first; b < block; ++b)
			reference.run(input, (b % kCycle) * kBlock, kBlock);
		const double end = threadNanoseconds();
		graphTime += middle - start;
		referenceTime += end - middle;
	};
	for (int g = 0; g < 25; ++g)
	{
		group();
		drain();
	}
	const double readingCost = clockReadingCost();
	graphTime = 0.0;
	referenceTime = 0.0;
	const double workerStart = CModSpectrumFrame::workerCpuSeconds();
	const std::int64_t droppedStart = CModSpectrumFrame::droppedHops();
	const std::int64_t meterDropStart = CMeterLane::droppedSamples();
	for (auto _ : state)
	{
		group();
		state.PauseTiming();
		drain();
		state.ResumeTiming();
	}
	graphTime -= double(state.iterations()) * readingCost;
	referenceTime -= double(state.iterations()) * readingCost;
	const double frames = double(state.iterations()) * kBlock * kGroup;
	state.SetItemsProcessed(state.iterations() * std::int64_t(kBlock * kGroup));
	state.counters["ns/frame"] = graphTime / frames;
	state.counters["ref ns/frame"] = referenceTime / frames;
	state.counters["x ref"] = referenceTime > 0.0 ? graphTime / referenceTime : 0.0;
	// The spectrum's worker thread: its CPU time per stereo frame (not in "ns/frame"), and the
	// hops dropped because it fell behind (the benchmark runs far faster than real time).
	state.counters["worker ns/frame"] = (CModSpectrumFrame::workerCpuSeconds() - workerStart) * 1e9 / frames;
	state.counters["dropped hops"] = double(CModSpectrumFrame::droppedHops() - droppedStart);
	// The level meters' statistics run on the same worker: samples of theirs it dropped per frame.
	state.counters["meter drops/frame"] = double(CMeterLane::droppedSamples() - meterDropStart) / frames;
}
BENCHMARK(BM_CompressorGraph)
	->ArgNames({"os", "displays", "lp", "vintage"})
	->ArgsProduct({{1, 2, 3, 4}, {0, 1}, {0, 1}, {0}})
	->Args({1, 0, 0, 1})
	->Args({4, 0, 0, 1})
	->Unit(benchmark::kMicrosecond);
// Displays 2: the streams as the open editor listens to them, the five above and the second one.
BENCHMARK(BM_CompressorGraph)
	->ArgNames({"os", "displays", "lp", "vintage"})
	->ArgsProduct({{1, 4}, {2}, {0}, {0}})
	->Unit(benchmark::kMicrosecond);

using CStereoSignal = std::array<std::vector<double>, 2>;
template <typename TModule>
using CHarnessPair = std::array<std::unique_ptr<zem_test::CModuleHarness<TModule>>, 2>;

// A block of the displays' modules on both channels at the graph's default settings, nobody
// listening (packets are not filled): 6 level meter (2 ms, release 750 ms, hold 1 s), 7 gain
// reduction meter on the gain signal (bias over 2 s), 8 output/input meter (3 s, the same signal
// on both inputs), 9 spectrum (2048 points, Hann, 50 % overlap, 1 s average).
std::function<void()> displayBlock(std::int64_t which, const CStereoSignal& audio, const CStereoSignal& gain)
{
	using zem_test::CModuleHarness;
	if (which == 9)
	{
		auto spectra = std::make_shared<CHarnessPair<CModSpectrumModule>>();
		for (auto& h : *spectra)
		{
			h = std::make_unique<CModuleHarness<CModSpectrumModule>>(kRate);
			h->set(CModSpectrumModule::kKeyBlockSize, 5.0);
			h->set(CModSpectrumModule::kKeyOverlap, 0.5);
			h->set(CModSpectrumModule::kKeyAvgTime, 1.0);
			h->update(true);
		}
		return [spectra, &audio] {
			for (std::size_t c = 0; c < 2; ++c)
				(*spectra)[c]->runBlock(audio[c].data(), kBlock);
		};
	}
	auto meters = std::make_shared<CHarnessPair<CModMeterModule>>();
	for (auto& h : *meters)
	{
		h = std::make_unique<CModuleHarness<CModMeterModule>>(kRate);
		h->module.isCompression = which == 7;
		h->module.isDiff = which == 8;
		h->module.init();
		h->set(CModMeterModule::kKeyPeakTime, 1.0);
		h->set(CModMeterModule::kKeyRmsTime, which == 8 ? 3.0 : 0.002);
		h->set(CModMeterModule::kKeyRelease, 0.75);
		h->set(CModMeterModule::kKeyBiasTime, 2.0);
		h->set(CModMeterModule::kKeyUseBias, which == 8 ? 0.0 : 1.0);
		h->update(true);
	}
	const CStereoSignal& in = which == 7 ? gain : audio;
	return [meters, &in] {
		for (std::size_t c = 0; c < 2; ++c)
			(*meters)[c]->runBlock(in[c].data(), kBlock);
	};
}

// The modules of the default chain one by one, each on both channels of a stereo block at the
// graph's default settings and on the kind of signal it sees there, in ns per stereo frame:
// 0 RMS detector (two poles at 8 kHz), 1 leveler (loudest channel, fully linked), 2 gain
// computer (-15 dB, 1.75:1, knee 6), 3 envelope (inverse, 20 ms / 150 ms), 4 multiply, result
// gain and dry mix, 5 triode stage with the gain input (vintage path). The key filter's five
// bands: BM_KeyFilterFiveBands (per channel); meters and spectrum: BM_CompressorGraph with the
// displays listened to less without; resamplers: the resampler benchmarks.
void BM_CompressorGraphModule(benchmark::State& state)
{
	using zem_test::CModuleHarness;
	std::array<std::vector<double>, 2> audio;
	std::array<std::vector<double>, 2> level;
	std::array<std::vector<double>, 2> gain;
	for (std::size_t c = 0; c < 2; ++c)
		for (std::int32_t i = 0; i < kBlock; ++i)
		{
			const double x = (c == 0 ? 0.5 : 0.4) * std::sin(0.0131 * i) + 0.1 * std::sin(0.31 * i);
			audio[c].push_back(x);
			level[c].push_back(0.3 + 0.1 * std::sin(0.002 * i + double(c)));
			gain[c].push_back(0.6 + 0.2 * std::sin(0.001 * i + double(c)));
		}
	// One block of a single-input harness on each channel's signal.
	const auto runPair = [](auto& harnesses, const std::array<std::vector<double>, 2>& in) {
		for (std::size_t c = 0; c < 2; ++c)
		{
			auto& h = *harnesses[c];
			h.runBlock(in[c].data(), kBlock);
			benchmark::DoNotOptimize(h.module.outputs[0].buffer[kBlock - 1]);
			CAudioBufferCache::release(h.module.outputs[0].buffer);
			h.module.outputs[0].buffer = nullptr;
		}
	};
	std::function<void()> block;
	std::array<std::unique_ptr<CModuleHarness<CModRMSModule>>, 2> rms;
	std::array<std::unique_ptr<CModuleHarness<CModAlphaCompModule>>, 2> comp;
	std::array<std::unique_ptr<CModuleHarness<CModAlphaEnvModule>>, 2> env;
	std::array<std::unique_ptr<CModuleHarness<CModMultModule, 0>>, 2> mult;
	std::array<std::unique_ptr<CModuleHarness<CModGainModule>>, 2> makeup;
	std::array<std::unique_ptr<CModuleHarness<CModMixModule>>, 2> mix;
	std::array<std::unique_ptr<CModuleHarness<CModTriode2Module>>, 2> triode;
	std::array<CAudioChannelSource, 2> second;
	CAudioBufferCache cache;
	CAudioParamStorage levelerValues[CModLevelerModule::kKeyCount];
	std::array<CAudioChannelSource, 2> levelerInputs;
	CAudioChannelSource* levelerSlots[2] = {&levelerInputs[0], &levelerInputs[1]};
	CModLevelerModule leveler;
	for (std::size_t c = 0; c < 2; ++c)
	{
		second[c].buffer = gain[c].data();
		rms[c] = std::make_unique<CModuleHarness<CModRMSModule>>(kRate);
		rms[c]->set(CModRMSModule::kKeyFreq, 8000.0);
		rms[c]->set(CModRMSModule::kKeyType, 1.0);
		rms[c]->update(true);
		comp[c] = std::make_unique<CModuleHarness<CModAlphaCompModule>>(kRate);
		comp[c]->set(CModAlphaCompModule::kKeyThreshold, -15.0);
		comp[c]->set(CModAlphaCompModule::kKeyRatio, 1.0 / 1.75);
		comp[c]->set(CModAlphaCompModule::kKeyKnee, 6.0);
		comp[c]->update(true);
		env[c] = std::make_unique<CModuleHarness<CModAlphaEnvModule>>(kRate);
		env[c]->set(CModAlphaEnvModule::kKeyAttack, 0.02);
		env[c]->set(CModAlphaEnvModule::kKeyRelease, 0.15);
		env[c]->set(CModAlphaEnvModule::kKeyInverse, 1.0);
		env[c]->set(CModAlphaEnvModule::kKeyMinRate, 0.2);
		env[c]->update(true);
		mult[c] = std::make_unique<CModuleHarness<CModMultModule, 0>>(kRate);
		mult[c]->module.second = &second[c];
		makeup[c] = std::make_unique<CModuleHarness<CModGainModule>>(kRate);
		makeup[c]->set(CModGainModule::kKeyGain, 1.119726);
		makeup[c]->update(true);
		mix[c] = std::make_unique<CModuleHarness<CModMixModule>>(kRate);
		mix[c]->module.second = &second[c];
		mix[c]->set(CModMixModule::kKeyMix, 0.0);
		mix[c]->update(true);
		triode[c] = std::make_unique<CModuleHarness<CModTriode2Module>>(kRate);
		const double triodeDefaults[CModTriode2Module::kKeyCount] = {1.0, 1.0, 400.0, -5.0, 1000.0, 1.0, 21000.0,
			5.0, 0.25118864315095796};
		for (std::int32_t key = 0; key < CModTriode2Module::kKeyCount; ++key)
			triode[c]->set(key, triodeDefaults[key]);
		triode[c]->update(true);
		triode[c]->module.secondInput = &second[c];
		levelerInputs[c].key = std::int32_t(c);
	}
	const double levelerSettings[CModLevelerModule::kKeyCount] = {0, 0, 1, 0, 0};
	leveler.bufferCache = &cache;
	leveler.channelKey = -1;
	leveler.inputs = levelerSlots;
	leveler.inputCount = 2;
	leveler.outputCount = 2;
	leveler.frames = kBlock;
	for (std::int32_t key = 0; key < CModLevelerModule::kKeyCount; ++key)
	{
		levelerValues[key].reset(1, kParamDataReal, true, true);
		levelerValues[key].setDefaultElements(&levelerSettings[key], 1, nullptr);
		leveler.params[key] = CAudioModule::CParamSlot{&levelerValues[key], 1};
	}
	leveler.init();
	leveler.isFirstUpdate = true;
	leveler.updateParams();
	switch (state.range(0))
	{
	case 0:
		block = [&] { runPair(rms, audio); };
		break;
	case 1:
		block = [&] {
			for (std::size_t c = 0; c < 2; ++c)
			{
				auto* buffer = static_cast<double*>(cache.acquire(kBlock * sizeof(double)));
				std::copy(level[c].begin(), level[c].end(), buffer);
				levelerInputs[c].buffer = buffer;
			}
			leveler.process();
			for (std::int32_t i = 0; i < leveler.outputCount; ++i)
			{
				benchmark::DoNotOptimize(leveler.outputs[i].buffer[kBlock - 1]);
				CAudioBufferCache::release(leveler.outputs[i].buffer);
			}
			for (CAudioChannelSource& source : levelerInputs)
				CAudioBufferCache::release(source.buffer);
		};
		break;
	case 2:
		block = [&] { runPair(comp, level); };
		break;
	case 3:
		block = [&] { runPair(env, gain); };
		break;
	case 4:
		block = [&] {
			runPair(mult, audio);
			runPair(makeup, audio);
			runPair(mix, audio);
		};
		break;
	default:
		block = [&] { runPair(triode, audio); };
		break;
	case 6:
	case 7:
	case 8:
	case 9:
		block = displayBlock(state.range(0), audio, gain);
		break;
	}
	for (int b = 0; b < 8; ++b)
		block();
	for (auto _ : state)
		block();
	for (auto& t : triode)
		t->module.secondInput = nullptr;
	state.SetItemsProcessed(state.iterations() * kBlock);
	state.counters["ns/frame"] =
		benchmark::Counter(double(state.iterations()) * kBlock, benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CompressorGraphModule)->ArgName("module")->DenseRange(0, 5)->DenseRange(6, 9);

} // namespace

} // namespace
} // namespace ZEM_UNITY_ID
