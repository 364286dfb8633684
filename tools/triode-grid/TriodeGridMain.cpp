// triode-grid: renders the compressor with vintage on over a grid of settings and events in
// process (offline, 48 kHz stereo, blocks of 512, samples as doubles) and prints one line per
// render: its settings, the loudest sample in dBFS, whether every sample was finite, a hash of the
// output samples (two builds render alike where the hashes agree) and how often the triode
// stage's level loop was held at its bound and at how many samples a stage's state was held within
// its bounds (below the cathode's unstable rest point, within the supply).
//
//   triode-grid grid [--shard K/N]       attack x release x ratio x oversampling x feedback x
//                                        phase x event (threshold -40 -> -20 or -6 dB, the input
//                                        20 dB down or up, at 1.5001 s of 3 s)
//   triode-grid programs [--shard K/N]   the factory programs (as stored and with vintage on) on
//                                        a sine, a level-stepped sine and the demo drums, the
//                                        threshold as stored or automated over its range
//   triode-grid drums [--shard K/N]      feedback on the demo drums (as made and 6 dB hotter):
//                                        attack x release x ratio x threshold (-20, -40 dB) x
//                                        oversampling
//   triode-grid valves [--shard K/N]     every valve-stage preset x output gain (0, +6, +12, +15,
//                                        +18 dB) x the demo drums peaking at 0 and +6 dBFS, at
//                                        default settings, with vintage on and off; also counts the
//                                        output's exact-zero samples
//   triode-grid valve-programs [--shard K/N]  the same under every factory program's settings
//
// Built against a tree without the counters (TRIODE_GRID_WITHOUT_COUNTERS) it prints -1 for them:
// such a build renders an earlier version's output to compare hashes with.
#include "support/CompressorInstance.h"
#include "tools/kesp-render/CDrumPattern.h"

#ifndef TRIODE_GRID_WITHOUT_COUNTERS
#include "Audio/Processes/CModTriode2Module.h"
#endif
#include "Audio/CAudioParamRegistry.h"
#include "Core/CStringList.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <numbers>
#include <string>
#include <vector>

namespace {

using zem_test::CCompressorInstance;
using zem_test::CCompressorRig;

constexpr double kRate = 48000.0;
constexpr std::int32_t kBlock = 512;

struct CCounters
{
	std::int64_t bounds = -1;
	std::int64_t held = -1;
};

CCounters counters()
{
#ifdef TRIODE_GRID_WITHOUT_COUNTERS
	return {};
#else
	return {zem::CModTriode2Module::loopBoundSamples(), zem::CModTriode2Module::heldStateSamples()};
#endif
}

double amplitude(double dBFS)
{
	return std::pow(10.0, dBFS / 20.0);
}

// What one render reports.
struct CResult
{
	double peakDb = -999.0;
	bool isFinite = true;
	std::uint64_t hash = 1469598103934665603ull;
	CCounters counted;
};

CResult measure(const CCompressorInstance& instance, const CCounters& before)
{
	CResult r;
	double peak = 0.0;
	for (const std::vector<double>& channel : instance.out)
		for (const double v : channel)
		{
			if (!std::isfinite(v))
				r.isFinite = false;
			else
				peak = std::max(peak, std::fabs(v));
			std::uint8_t bytes[sizeof v];
			std::memcpy(bytes, &v, sizeof v);
			for (const std::uint8_t b : bytes)
				r.hash = (r.hash ^ b) * 1099511628211ull;
		}
	r.peakDb = peak > 0.0 ? 20.0 * std::log10(peak) : -999.0;
	const CCounters after = counters();
	if (before.bounds >= 0)
		r.counted = {after.bounds - before.bounds, after.held - before.held};
	return r;
}

void print(const std::string& name, const CResult& r)
{
	std::printf("%s peak=%.2f finite=%d hash=%016llx bounds=%lld held=%lld\n", name.c_str(), r.peakDb,
		r.isFinite ? 1 : 0, static_cast<unsigned long long>(r.hash), static_cast<long long>(r.counted.bounds),
		static_cast<long long>(r.counted.held));
	std::fflush(stdout);
}

// Renders `seconds` of `signal`; before each block `beforeBlock(frame)` may set values. A block
// is split at `splitAt` so a value set there is in effect from that sample.
CResult render(const std::function<void(CCompressorInstance&)>& setUp, const CCompressorInstance::Signal& signal,
	double seconds, std::int64_t splitAt, const std::function<void(CCompressorInstance&, std::int64_t)>& beforeBlock,
	const std::function<void(const CCompressorInstance&)>& inspect = {})
{
	CCompressorRig rig;
	if (!rig.error.empty())
	{
		std::fprintf(stderr, "triode-grid: %s\n", rig.error.c_str());
		std::exit(1);
	}
	CCompressorInstance& instance = *rig.instance;
	setUp(instance);
	instance.setOffline(true);
	instance.start(kRate, 2);
	const CCounters before = counters();
	const auto total = static_cast<std::int64_t>(seconds * kRate + 0.5);
	for (std::int64_t frame = 0; frame < total;)
	{
		std::int64_t frames = std::min<std::int64_t>(kBlock, total - frame);
		if (frame < splitAt && frame + frames > splitAt)
			frames = splitAt - frame;
		beforeBlock(instance, frame);
		instance.run(signal, static_cast<std::int32_t>(frames));
		frame += frames;
	}
	if (inspect)
		inspect(instance);
	return measure(instance, before);
}

bool inShard(int index, int shard, int shards)
{
	return index % shards == shard;
}

// Per render: attack, release, ratio, oversampling, feedback, phase and event.
int runGrid(int shard, int shards)
{
	const double attacks[] = {0.01, 1.0, 20.0, 100.0, 300.0};
	const double releases[] = {1.0, 10.0, 150.0, 2000.0};
	const double ratios[] = {4.0, 20.0};
	const char* const factors[] = {"1X", "2X", "4X", "8X"};
	const char* const events[] = {"thresh-20", "thresh-6", "input-down", "input-up"};
	constexpr std::int64_t kEventAt = 72005; // 1.5001 s
	int index = 0;
	for (int phase = 0; phase < 2; ++phase)
		for (int factor = 0; factor < 4; ++factor)
			for (const double ratio : ratios)
				for (int feedback = 0; feedback < 2; ++feedback)
					for (const double attack : attacks)
						for (const double release : releases)
							for (int event = 0; event < 4; ++event)
							{
								if (!inShard(index++, shard, shards))
									continue;
								const bool isThreshold = event < 2;
								const double eventThreshold = event == 0 ? -20.0 : -6.0;
								const double from = event == 3 ? amplitude(-23.0) : amplitude(-3.0);
								const double to = event == 2 ? amplitude(-23.0) : event == 3 ? amplitude(-3.0) : from;
								const auto setUp = [&](CCompressorInstance& c) {
									c.set("modKespCompressor.vintcomp", 1.0);
									c.set("modKespCompressor.threshold", -40.0);
									c.set("modKespCompressor.ratio", 1.0 / ratio);
									c.set("modKespCompressor.attack", attack / 1000.0);
									c.set("modKespCompressor.release", release / 1000.0);
									c.set("modKespCompressor.feedback", feedback);
									c.set("oversampling", factor + 1.0);
									c.set("lp-oversampling-enable", phase);
								};
								const auto signal = [&](int, std::int64_t frame) {
									const double a = frame < kEventAt ? from : to;
									return a * std::sin(2.0 * std::numbers::pi * 1000.0 * double(frame) / kRate);
								};
								const auto beforeBlock = [&](CCompressorInstance& c, std::int64_t frame) {
									if (isThreshold && frame == kEventAt)
										c.set("modKespCompressor.threshold", eventThreshold);
								};
								const CResult r = render(setUp, signal, 3.0, kEventAt, beforeBlock);
								char name[160];
								std::snprintf(name, sizeof name, "%s %s %g:1 fb=%d att=%g rel=%g %s", phase != 0 ? "lin" : "min",
									factors[factor], ratio, feedback, attack, release, events[event]);
								print(name, r);
							}
	return 0;
}

// Per render: program, signal, threshold, vintage and phase.
int runPrograms(int shard, int shards)
{
	const std::vector<std::vector<double>> drums = zem::render::CDrumPattern::render();
	const auto sine = [](int, std::int64_t frame) {
		return amplitude(-3.0) * std::sin(2.0 * std::numbers::pi * 1000.0 * double(frame) / kRate);
	};
	// Every second another level: -3, -23, -13, -3, -33, -8, -18, -3 dBFS.
	const auto stepped = [](int, std::int64_t frame) {
		static constexpr double kLevels[] = {-3.0, -23.0, -13.0, -3.0, -33.0, -8.0, -18.0, -3.0};
		const double level = kLevels[std::min<std::int64_t>(frame / std::int64_t(kRate), 7)];
		return amplitude(level) * std::sin(2.0 * std::numbers::pi * 1000.0 * double(frame) / kRate);
	};
	const auto drumSignal = [&drums](int channel, std::int64_t frame) {
		const std::vector<double>& samples = drums[static_cast<std::size_t>(channel)];
		return frame < std::int64_t(samples.size()) ? samples[static_cast<std::size_t>(frame)] : 0.0;
	};
	const std::pair<const char*, CCompressorInstance::Signal> signals[] = {
		{"sine", sine}, {"stepped", stepped}, {"drums", drumSignal}};
	zem::CStringList names;
	{
		CCompressorRig rig;
		std::int32_t current = 0;
		rig.instance->masterRegistry()->getPresetNames(true, names, current);
	}
	int index = 0;
	for (std::int32_t program = 0; program < names.count(); ++program)
		for (const auto& [signalName, signal] : signals)
			for (int automated = 0; automated < 2; ++automated)
				for (int vintage = 0; vintage < 2; ++vintage)
					for (int phase = 0; phase < 2; ++phase)
					{
						if (!inShard(index++, shard, shards))
							continue;
						const auto setUp = [&](CCompressorInstance& c) {
							c.masterRegistry()->activateFactoryPreset(program);
							if (vintage != 0)
								c.set("modKespCompressor.vintcomp", 1.0);
							c.set("lp-oversampling-enable", phase);
						};
						// 0 dB down to -54 dB over 4 s and back, a step per block.
						const auto beforeBlock = [&](CCompressorInstance& c, std::int64_t frame) {
							if (automated == 0)
								return;
							const double t = double(frame) / kRate;
							const double threshold = t < 4.0 ? -54.0 * t / 4.0 : -54.0 * (8.0 - t) / 4.0;
							c.set("modKespCompressor.threshold", std::min(0.0, std::max(-54.0, threshold)));
						};
						const CResult r = render(setUp, signal, 8.0, -1, beforeBlock);
						char name[200];
						std::snprintf(name, sizeof name, "\"%s\" %s thresh=%s vintage=%s %s", names[program]->toNarrow().c_str(),
							signalName, automated != 0 ? "automated" : "stored", vintage != 0 ? "on" : "stored",
							phase != 0 ? "lin" : "min");
						print(name, r);
					}
	return 0;
}

// Per render: attack, release, ratio, oversampling and threshold, feedback on, minimum phase, on
// the demo drums as made (peaks at -3 dBFS) and 6 dB hotter.
int runDrums(int shard, int shards)
{
	const std::vector<std::vector<double>> drums = zem::render::CDrumPattern::render();
	const double attacks[] = {0.01, 1.0, 20.0, 100.0, 300.0};
	const double releases[] = {1.0, 10.0, 150.0, 2000.0};
	const double ratios[] = {4.0, 20.0};
	const char* const factors[] = {"1X", "2X", "4X", "8X"};
	const double thresholds[] = {-20.0, -40.0};
	int index = 0;
	for (const double drive : {0.0, 6.0})
	for (int factor = 0; factor < 4; ++factor)
		for (const double ratio : ratios)
			for (const double threshold : thresholds)
				for (const double attack : attacks)
					for (const double release : releases)
					{
						if (!inShard(index++, shard, shards))
							continue;
						const auto setUp = [&](CCompressorInstance& c) {
							c.set("modKespCompressor.vintcomp", 1.0);
							c.set("modKespCompressor.threshold", threshold);
							c.set("modKespCompressor.ratio", 1.0 / ratio);
							c.set("modKespCompressor.attack", attack / 1000.0);
							c.set("modKespCompressor.release", release / 1000.0);
							c.set("modKespCompressor.feedback", 1.0);
							c.set("oversampling", factor + 1.0);
						};
						const double gain = amplitude(drive);
						const auto drumSignal = [&drums, gain](int channel, std::int64_t frame) {
							const std::vector<double>& samples = drums[static_cast<std::size_t>(channel)];
							return frame < std::int64_t(samples.size()) ? gain * samples[static_cast<std::size_t>(frame)] : 0.0;
						};
						const CResult r = render(setUp, drumSignal, 8.0, -1, [](CCompressorInstance&, std::int64_t) {});
						char name[160];
						std::snprintf(name, sizeof name, "drums%+g %s %g:1 thresh=%g att=%g rel=%g", drive, factors[factor], ratio,
							threshold, attack, release);
						print(name, r);
					}
	return 0;
}

// Per render: valve-stage preset, output gain, drum level and vintage; at the default settings
// (program -1) or at a factory program's.
int runValves(int shard, int shards, int program = -1)
{
	const std::vector<std::vector<double>> drums = zem::render::CDrumPattern::render();
	int index = 0;
	for (int preset = 0; preset < 8; ++preset)
		for (const double outGain : {0.0, 6.0, 12.0, 15.0, 18.0})
			for (const double level : {0.0, 6.0})
				for (int vintage = 1; vintage >= 0; --vintage)
				{
					if (!inShard(index++, shard, shards))
						continue;
					int stages = 0;
					const auto setUp = [&](CCompressorInstance& c) {
						if (program >= 0)
							c.masterRegistry()->activateFactoryPreset(program);
						c.set("modKespCompressor.korrenta", preset);
						c.set("modKespCompressor.vintcomp", vintage);
						c.set("modKespCompressor.outgain", amplitude(outGain));
						stages = static_cast<int>(c.value("modKespCompressor.korrenta-params.count"));
					};
					const double gain = amplitude(level - zem::render::CDrumPattern::kPeakDb);
					const auto drumSignal = [&drums, gain](int channel, std::int64_t frame) {
						const std::vector<double>& samples = drums[static_cast<std::size_t>(channel)];
						return frame < std::int64_t(samples.size()) ? gain * samples[static_cast<std::size_t>(frame)] : 0.0;
					};
					std::int64_t zeros = 0;
					const CResult r = render(setUp, drumSignal, 8.0, -1, [](CCompressorInstance&, std::int64_t) {},
						[&zeros](const CCompressorInstance& c) {
							for (const std::vector<double>& channel : c.out)
								for (const double v : channel)
									zeros += v == 0.0 ? 1 : 0;
						});
					char name[160];
					std::snprintf(name, sizeof name, "valves program=%d preset=%d stages=%d outgain=%+g drums=%+g vintage=%s zeros=%lld",
						program, preset, stages, outGain, level, vintage != 0 ? "on" : "off", static_cast<long long>(zeros));
					print(name, r);
				}
	return 0;
}

// The valve presets under every factory program's settings.
int runValvePrograms(int shard, int shards)
{
	zem::CStringList names;
	{
		CCompressorRig rig;
		std::int32_t current = 0;
		rig.instance->masterRegistry()->getPresetNames(true, names, current);
	}
	// Shards split each program's renders, so every shard sees every program.
	for (std::int32_t program = 0; program < names.count(); ++program)
		runValves(shard, shards, program);
	return 0;
}

} // namespace

int main(int argc, char** argv)
{
	const std::string mode = argc > 1 ? argv[1] : "";
	int shard = 0;
	int shards = 1;
	if (argc > 3 && std::strcmp(argv[2], "--shard") == 0 && std::sscanf(argv[3], "%d/%d", &shard, &shards) != 2)
		shards = 0;
	if (shards < 1 || shard < 0 || shard >= shards || (mode != "grid" && mode != "programs" && mode != "drums" && mode != "valves" && mode != "valve-programs"))
	{
		std::fprintf(stderr, "usage: triode-grid grid|programs|drums|valves|valve-programs [--shard K/N]\n");
		return 2;
	}
	if (mode == "grid")
		return runGrid(shard, shards);
	if (mode == "valves")
		return runValves(shard, shards);
	if (mode == "valve-programs")
		return runValvePrograms(shard, shards);
	return mode == "programs" ? runPrograms(shard, shards) : runDrums(shard, shards);
}
