// The level meter's frame: a steady frame (prepare pass and draw of a lit meter) at scale 1,
// the rebuild of its strips at scale 2, and the compressor's audio while three meters draw at
// 60 frames a second on another thread.
#include "Audio/CAudioVizCollector.h"
#include "Core/CWriteSeqBuffer.h"
#include "UI/Controls/CLevelMeter.h"
#include "support/CompressorInstance.h"
#include "support/LevelMeterWindow.h"

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <ctime>
#include <thread>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

// The editor's meter: 146 points of 4-point lamps, two channels in 14 points.
zem_test::CMeterSpec editorMeter()
{
	zem_test::CMeterSpec spec;
	spec.length = 146;
	return spec;
}

// One meter's steady frame, nothing to rebuild (goal: prepareDraw and draw under 0.1 ms).
void BM_LevelMeterSteadyFrame(benchmark::State& state)
{
	zem_test::CMeterWindow window(editorMeter());
	if (!window.error.empty())
	{
		state.SkipWithError(window.error.c_str());
		return;
	}
	window.listener()->setChannelCount(2);
	window.feed(0.5, 0.1, 0);
	window.feed(0.25, 0.1, 1);
	window.frame();
	for (auto _ : state)
		benchmark::DoNotOptimize(window.frame());
	state.counters["items"] = window.meter->getDrawItemCount();
}
BENCHMARK(BM_LevelMeterSteadyFrame)->Unit(benchmark::kMicrosecond)->UseRealTime();

// The zone colours and both strips rendered again at scale 2, as a palette change does (goal:
// under 2 ms).
void BM_LevelMeterStripRebuildScale2(benchmark::State& state)
{
	zem_test::CMeterWindow window(editorMeter(), 2.0);
	if (!window.error.empty())
	{
		state.SkipWithError(window.error.c_str());
		return;
	}
	window.listener()->setChannelCount(2);
	window.feed(0.5, 0.1, 0);
	window.frame();
	for (auto _ : state)
		benchmark::DoNotOptimize(window.meter->updateZoneColors());
	state.counters["lamps"] = window.meter->getLampCount();
}
BENCHMARK(BM_LevelMeterStripRebuildScale2)->Unit(benchmark::kMicrosecond)->UseRealTime();

double audioThreadNanoseconds()
{
	timespec now{};
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
	return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}

// The compressor graph with its displays listened to (as BM_CompressorGraph/os:1/displays:1),
// while a thread of its own feeds and draws three meters 60 times a second: "ns/frame" of the
// audio thread is to stay within 5 % of that benchmark's figure.
void BM_CompressorWithMetersDrawing(benchmark::State& state)
{
	zem_test::CCompressorRig rig;
	if (!rig.error.empty())
	{
		state.SkipWithError(rig.error.c_str());
		return;
	}
	zem_test::CCompressorInstance& instance = *rig.instance;
	instance.start(48000.0, 2);
	instance.isRecording = false;
	CAudioVizCollector& viz = *instance.vizCollector();
	for (const char* stream : {"plugin.modMain.modKespCompressor.modMeterIn", "plugin.modMain.modKespCompressor.modGRMeter",
			 "plugin.modMain.modKespCompressor.modSpectrum", "plugin.modMain.modMeterOut", "plugin.modMain.modMeterIODiff"})
		viz.addVizListener(viz.acquireVizEntry(CString(stream)));
	std::atomic<bool> stop{false};
	std::atomic<int> frames{0};
	std::thread ui([&] {
		std::vector<std::unique_ptr<zem_test::CMeterWindow>> meters;
		for (int i = 0; i < 3; ++i)
		{
			meters.push_back(std::make_unique<zem_test::CMeterWindow>(editorMeter()));
			meters.back()->listener()->setChannelCount(2);
		}
		auto next = std::chrono::steady_clock::now();
		double time = 0.0;
		while (!stop.load())
		{
			time += 1.0 / 60.0;
			for (auto& meter : meters)
			{
				meter->feed(0.25 + 0.2 * std::sin(time), time, 0);
				meter->frame();
			}
			frames.fetch_add(1);
			next += std::chrono::microseconds(16667);
			std::this_thread::sleep_until(next);
		}
	});
	constexpr std::int32_t kBlock = 512;
	constexpr std::size_t kCycle = 93;
	std::vector<std::vector<double>> input(2, std::vector<double>(kCycle * kBlock));
	for (std::size_t c = 0; c < 2; ++c)
		for (std::size_t i = 0; i < input[c].size(); ++i)
			input[c][i] = (c == 0 ? 0.5 : 0.4) * std::sin(0.0131 * double(i)) + 0.1 * std::sin(0.31 * double(i));
	std::size_t block = 0;
	double audioTime = 0.0;
	for (auto _ : state)
	{
		const double start = audioThreadNanoseconds();
		for (int b = 0; b < 8; ++b)
			instance.runFrom(input, (block++ % kCycle) * kBlock, kBlock);
		audioTime += audioThreadNanoseconds() - start;
		state.PauseTiming();
		CWriteSeqBuffer reply;
		CErrorChain::release(viz.writeVizData(reply, 30.0));
		state.ResumeTiming();
	}
	stop.store(true);
	ui.join();
	state.counters["ns/frame"] = audioTime / (double(state.iterations()) * kBlock * 8);
	state.counters["meter frames"] = frames.load();
}
BENCHMARK(BM_CompressorWithMetersDrawing)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace ZEM_UNITY_ID
