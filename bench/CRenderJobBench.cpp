// kesp-render's speed on the demo file: the whole render (reading, the plug-in's processing in
// blocks of 512, writing) through a bundle. The "realtime" counter is the real-time factor.
#include "tools/kesp-render/CDrumPattern.h"
#include "tools/kesp-render/CRenderJob.h"

#include "Core/CErrorChain.h"
#include "Core/CString.h"
#include "Other/CWaveFile.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <unistd.h>

namespace ZEM_UNITY_ID {
namespace {

namespace {

using namespace zem::render;

// The demo file, written once per process into a temporary folder.
const std::string& demoFile()
{
	static const std::string path = [] {
		const std::string folder = std::filesystem::temp_directory_path().string() + "/kesp_render_bench_" + std::to_string(getpid());
		std::filesystem::create_directories(folder);
		const auto samples = CDrumPattern::render();
		zem::CWaveFile file;
		setOutputFormat(file, COutputSampleFormat::kFloat, CDrumPattern::kChannels, CDrumPattern::kSampleRate);
		const double* channels[] = {samples[0].data(), samples[1].data()};
		zem::CErrorChain* error = file.create(zem::CString((folder + "/demo.wav").c_str()));
		if (error == nullptr)
			error = file.writeSamples(channels, static_cast<int>(samples[0].size()));
		if (error == nullptr)
			error = file.finishFile();
		zem::CErrorChain::release(error);
		return folder + "/demo.wav";
	}();
	return path;
}

void renderDemo(benchmark::State& state, const char* bundle, std::vector<std::string> flags)
{
	const std::string output = demoFile() + ".out.wav";
	flags.insert(flags.end(), {"--force", "-q", demoFile(), output});
	CRenderOptions options;
	std::string error;
	if (!options.parse(flags, error))
	{
		state.SkipWithError(error.c_str());
		return;
	}
	double audioSeconds = 0.0;
	for (auto _ : state)
	{
		CPluginInstance plugin;
		if (!plugin.open(bundle, "", error))
		{
			state.SkipWithError(error.c_str());
			return;
		}
		CRenderJob job(options);
		CRenderReport report;
		if (job.run(plugin, report, error) != 0)
		{
			state.SkipWithError(error.c_str());
			return;
		}
		audioSeconds = static_cast<double>(report.processedFrames) / report.sampleRate;
	}
	state.counters["realtime"] = benchmark::Counter(audioSeconds, benchmark::Counter::kIsIterationInvariantRate);
	std::filesystem::remove(output);
}

#ifdef ZEM_VST3_STANDIN_BUNDLE
// The host's own cost: a plug-in that only applies a gain.
void BM_RenderDemoStandIn(benchmark::State& state)
{
	renderDemo(state, ZEM_VST3_STANDIN_BUNDLE, {"--param", "Gain=-6"});
}
BENCHMARK(BM_RenderDemoStandIn)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

// The product with the demo's settings, at 1X and 8X oversampling.
void BM_RenderDemo1X(benchmark::State& state)
{
	renderDemo(state, ZEM_VST3_BUNDLE, {"--param", "1Thresh=-30", "--param", "1Ratio=8:1", "--param", "Oversmp=1X"});
}
BENCHMARK(BM_RenderDemo1X)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderDemo8X(benchmark::State& state)
{
	renderDemo(state, ZEM_VST3_BUNDLE, {"--param", "1Thresh=-30", "--param", "1Ratio=8:1", "--param", "Oversmp=8X"});
}
BENCHMARK(BM_RenderDemo8X)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

} // namespace
} // namespace ZEM_UNITY_ID
