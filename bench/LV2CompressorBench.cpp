// Our whole default chain beside the fastest open compressor for Linux, x42-comp (LV2, "x42-comp -
// Dynamic Compressor Stereo", Debian's x42-plugins), in one process on the same programme: stereo
// at 48 kHz in blocks of 512 of -20 dBFS RMS, flush-to-zero and denormals-are-zero, thread CPU
// time. Groups of blocks alternate between x42-comp, our chain (a real instance with the displays
// off, as BM_CompressorGraph runs it; the default is 1X) and the gain-only reference chain, so
// that every ratio holds on any machine. Where the plug-in is not installed the benchmark skips; ZEM_X42_COMP_BUNDLE names
// another bundle folder.
#include "Audio/CAudioVizCollector.h"
#include "Audio/CDenormalModeGuard.h"
#include "CLV2Plugin.h"
#include "CReferenceChain.h"
#include "Core/CWriteSeqBuffer.h"
#include "support/CompressorInstance.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem_bench::kBlock;
using zem_bench::kProgrammeBlocks;
using zem_bench::kRate;
using zem_bench::threadNanoseconds;
using CProgramme = std::vector<std::vector<double>>;
// Sums of squares of what went in and what came out.
using CEnergies = std::array<double, 2>;

constexpr const char* kX42Uri = "http://gareus.org/oss/lv2/darc#stereo";
// The ports of the bundle's description ("darc.ttl"): controls 0–9 (enable, hold, input gain,
// threshold, ratio, attack, release, and three outputs: gain min, gain max, level), then audio.
enum : std::uint32_t
{
	kX42Enable = 0,
	kX42Threshold = 3,
	kX42Ratio = 4,
	kX42Attack = 5,
	kX42Release = 6,
	kX42Controls = 10,
	kX42InLeft = 10,
	kX42OutLeft = 11,
	kX42InRight = 12,
	kX42OutRight = 13,
};

std::string x42Bundle()
{
	const char* bundle = std::getenv("ZEM_X42_COMP_BUNDLE");
	return bundle != nullptr && *bundle != '\0' ? bundle : "/usr/lib/lv2/darc.lv2";
}

// x42-comp set as close to our default preset as its controls go:
// - threshold: ours (-15 dB by default), the same number. x42-comp's level reads a sine at its
//   peak (RMS + 3 dB); its knee is fixed and wide (its gain starts to fall some 15 dB below the
//   threshold), ours is 6 dB.
// - ratio: 1.75:1. Its control is the slope above the threshold in dB/dB (1 = limiter), so
//   1 - 1/1.75.
// - attack 20 ms, release 150 ms: ours.
// - make-up: automatic in both. Ours follows the settings (+0.98 dB by default); x42-comp's
//   restores unity at -10 dB (ratio × (-10 - threshold): +2.1 dB) and has no control. Input gain 0,
//   hold off, enabled.
// - detector: RMS in both, one gain for both channels in both.
std::array<float, kX42Controls> x42Controls(double threshold)
{
	std::array<float, kX42Controls> controls{};
	controls[kX42Enable] = 1.0f;
	controls[kX42Threshold] = float(threshold);
	controls[kX42Ratio] = float(1.0 - 1.0 / 1.75);
	controls[kX42Attack] = 0.02f;
	controls[kX42Release] = 0.15f;
	return controls;
}

std::vector<std::vector<float>> toFloat(const CProgramme& programme)
{
	std::vector<std::vector<float>> samples;
	for (const std::vector<double>& channel : programme)
		samples.emplace_back(channel.begin(), channel.end());
	return samples;
}

double energy(const double* samples, std::size_t count)
{
	double sum = 0.0;
	for (std::size_t i = 0; i < count; ++i)
		sum += samples[i] * samples[i];
	return sum;
}

double gainDb(const CEnergies& energies)
{
	return 10.0 * std::log10(energies[1] / energies[0]);
}

// One block of x42-comp from the programme's block `block`, its energies added when asked.
void runX42(zem_bench::CLV2Plugin& x42, std::vector<std::vector<float>>& input, std::array<std::vector<float>, 2>& output,
	std::size_t block, CEnergies* energies)
{
	const std::size_t offset = (block % kProgrammeBlocks) * kBlock;
	x42.connect(kX42InLeft, input[0].data() + offset);
	x42.connect(kX42InRight, input[1].data() + offset);
	x42.run(kBlock);
	benchmark::DoNotOptimize(output[0].data());
	benchmark::DoNotOptimize(output[1].data());
	if (energies == nullptr)
		return;
	for (std::size_t c = 0; c < 2; ++c)
		for (std::int32_t i = 0; i < kBlock; ++i)
		{
			(*energies)[0] += double(input[c][offset + std::size_t(i)]) * input[c][offset + std::size_t(i)];
			(*energies)[1] += double(output[c][std::size_t(i)]) * output[c][std::size_t(i)];
		}
}

// One block of our chain from the programme's block `block`, its energies added when asked.
void runOurs(zem_test::CCompressorInstance& instance, const CProgramme& input, std::size_t block, CEnergies* energies)
{
	const std::size_t offset = (block % kProgrammeBlocks) * kBlock;
	instance.isRecording = energies != nullptr;
	instance.runFrom(input, offset, kBlock);
	if (energies == nullptr)
		return;
	for (std::size_t c = 0; c < 2; ++c)
	{
		(*energies)[0] += energy(input[c].data() + offset, kBlock);
		(*energies)[1] += energy(instance.out[c].data(), kBlock);
		instance.out[c].clear();
	}
}

// How far each compresses the programme: its gain on the programme (after a second to settle)
// less its gain on the same programme 40 dB down, well below the threshold, where only its
// make-up acts. A plug-in that passed the programme through would show 0 dB.
template <typename Run>
double compressionDb(const Run& run, const CProgramme& programme, const CProgramme& quiet)
{
	CEnergies loud{};
	CEnergies soft{};
	for (std::size_t b = 0; b < 2 * kProgrammeBlocks; ++b)
		run(quiet, b, b >= kProgrammeBlocks ? &soft : nullptr);
	for (std::size_t b = 0; b < 2 * kProgrammeBlocks; ++b)
		run(programme, b, b >= kProgrammeBlocks ? &loud : nullptr);
	return gainDb(loud) - gainDb(soft);
}

// Arguments: the threshold in dB of both compressors (-15 is our default; at -30 both compress the
// programme harder), our oversampling (1 = 1X … 4 = 8X) and linear phase. Counters per stereo frame: "ours", "x42", "ref" ns/frame, their ratios
// "ours x x42", "x42 x ref", "ours x ref" (thread CPU time of each, group by group, less what
// reading the clock costs), and how many dB each takes off the programme ("... GR dB"). At 8X the
// other two run on caches that our groups have emptied and read slow (x42-comp and the reference
// by 10–20 %): there, divide our ns/frame by those of the 1X rows of the same run instead.
void BM_CompressorBesideX42(benchmark::State& state)
{
	const double threshold = double(state.range(0));
	const std::string bundle = x42Bundle();
	if (!std::filesystem::exists(bundle + "/darc.so"))
	{
		state.SkipWithError(("x42-comp is not installed (no " + bundle + "/darc.so; Debian: x42-plugins, or set ZEM_X42_COMP_BUNDLE)").c_str());
		return;
	}
	zem::CDenormalModeGuard denormalMode;
	zem_bench::CLV2Plugin x42(bundle, "darc.so", kX42Uri, kRate);
	zem_test::CCompressorRig rig;
	const std::string& error = x42.error.empty() ? rig.error : x42.error;
	if (!error.empty())
	{
		state.SkipWithError(error.c_str());
		return;
	}
	std::array<float, kX42Controls> controls = x42Controls(threshold);
	for (std::uint32_t port = 0; port < kX42Controls; ++port)
		x42.connect(port, &controls[port]);
	std::array<std::vector<float>, 2> x42Output{std::vector<float>(kBlock), std::vector<float>(kBlock)};
	x42.connect(kX42OutLeft, x42Output[0].data());
	x42.connect(kX42OutRight, x42Output[1].data());
	x42.activate();
	zem_test::CCompressorInstance& instance = *rig.instance;
	instance.set("oversampling", double(state.range(1)));
	instance.set("lp-oversampling-enable", double(state.range(2)));
	instance.set("modKespCompressor.vintcomp", 0.0);
	instance.set("modKespCompressor.threshold", threshold);
	instance.start(kRate, 2);
	// As in a host (and BM_CompressorGraph): analyses on the frames' worker; with the displays off
	// none runs.
	instance.getEnv()->analysesOffThread.store(true);
	const CProgramme input = zem_bench::makeProgramme();
	const CProgramme quiet = zem_bench::makeProgramme(0.01);
	std::vector<std::vector<float>> x42Input = toFloat(input);
	std::vector<std::vector<float>> x42Quiet = toFloat(quiet);
	state.counters["x42 GR dB"] = -compressionDb(
		[&](const CProgramme& programme, std::size_t b, CEnergies* energies) {
			runX42(x42, &programme == &input ? x42Input : x42Quiet, x42Output, b, energies);
		},
		input, quiet);
	state.counters["ours GR dB"] = -compressionDb(
		[&](const CProgramme& programme, std::size_t b, CEnergies* energies) { runOurs(instance, programme, b, energies); },
		input, quiet);
	instance.isRecording = false;
	zem::CAudioVizCollector& viz = *instance.vizCollector();
	const auto drain = [&] {
		zem::CWriteSeqBuffer reply;
		zem::CErrorChain::release(viz.writeVizData(reply, 30.0));
	};
	// Each iteration: eight blocks through each of the three, the one to start turning round, so
	// that none always runs on what another left in the caches.
	constexpr std::size_t kGroup = 8;
	std::size_t block = 0;
	std::size_t turn = 0;
	zem_bench::CReferenceChain reference;
	std::array<double, 3> times{};
	const auto group = [&] {
		for (std::size_t k = 0; k < 3; ++k)
		{
			const std::size_t which = (turn + k) % 3;
			const double start = threadNanoseconds();
			for (std::size_t b = block; b < block + kGroup; ++b)
				if (which == 0)
					runX42(x42, x42Input, x42Output, b, nullptr);
				else if (which == 1)
					runOurs(instance, input, b, nullptr);
				else
					reference.run(input, (b % kProgrammeBlocks) * kBlock, kBlock);
			times[which] += threadNanoseconds() - start;
		}
		block += kGroup;
		++turn;
	};
	for (int g = 0; g < 25; ++g)
	{
		group();
		drain();
	}
	const double readingCost = zem_bench::clockReadingCost();
	times = {};
	for (auto _ : state)
	{
		group();
		state.PauseTiming();
		drain();
		state.ResumeTiming();
	}
	const double frames = double(state.iterations()) * kBlock * kGroup;
	for (double& time : times)
		time = (time - double(state.iterations()) * readingCost) / frames;
	state.SetItemsProcessed(state.iterations() * std::int64_t(kBlock * kGroup));
	state.counters["x42 ns/frame"] = times[0];
	state.counters["ours ns/frame"] = times[1];
	state.counters["ref ns/frame"] = times[2];
	state.counters["ours x x42"] = times[1] / times[0];
	state.counters["x42 x ref"] = times[0] / times[2];
	state.counters["ours x ref"] = times[1] / times[2];
}
BENCHMARK(BM_CompressorBesideX42)
	->ArgNames({"threshold", "os", "lp"})
	->Args({-15, 1, 0})
	->Args({-30, 1, 0})
	->Args({-15, 4, 1})
	->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace ZEM_UNITY_ID
