// The compressor's graph as "SharedData.xml" defines it, in a real instance driven block by block.
#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioThread.h"
#include "Audio/CAudioVizCollector.h"
#include "Audio/CAudioVizEntry.h"
#include "Audio/CAudioVizQueue.h"
#include "Audio/Processes/CModStagePreparer.h"
#include "Audio/Processes/CModTriode2Module.h"
#include "Audio/Processes/CModTriode2Preparer.h"
#include "Core/CStringList.h"
#include "Core/CWriteSeqBuffer.h"
#include "support/AllocationHook.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/CTypeCode.h"
#include "support/CompressorInstance.h"
#include "support/LogCapture.h"
#include "support/TempFolder.h"
#include "tools/kesp-render/CDrumPattern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <cstring>
#include <cmath>
#include <fstream>
#include <functional>
#include <iterator>
#include <numbers>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::CCompressorInstance;
using zem_test::CCompressorRig;

namespace {

constexpr double kRate = 48000.0;

// ±0.5 at 100 Hz.
double square(int, std::int64_t frame)
{
	return (frame / 240) % 2 == 0 ? 0.5 : -0.5;
}

// 1 kHz at -6 dBFS.
double sine(int, std::int64_t frame)
{
	return std::pow(10.0, -6.0 / 20.0) * std::sin(2.0 * std::numbers::pi * 1000.0 * double(frame) / kRate);
}

double peakOfLast(const std::vector<double>& samples, std::size_t count)
{
	double peak = 0.0;
	for (std::size_t i = samples.size() - std::min(count, samples.size()); i < samples.size(); ++i)
		peak = std::max(peak, std::fabs(samples[i]));
	return peak;
}

double dB(double x)
{
	return 20.0 * std::log10(x);
}

// Compressor settings in internal units (seconds, reciprocal ratio) for every group.
struct CSettings
{
	double threshold = -15.0;
	double ratio = 1.0 / 1.75;
	double attack = 0.020;
};

void apply(CCompressorInstance& c, const CSettings& s)
{
	c.set("modKespCompressor.threshold", s.threshold);
	c.set("modKespCompressor.ratio", s.ratio);
	c.set("modKespCompressor.attack", s.attack);
}

} // namespace

// Stereo at 48 kHz, default routing, 1X, after one second: the settled output peak of a square
// and the envelope's gain on a sine, against the model of detector, curve, envelope and make-up.
TEST(CSharedDataGraph, EndToEndLevels)
{
	struct CCase
	{
		const char* name;
		CCompressorInstance::Signal signal;
		CSettings settings;
		double makeUp;
		double peak;
		double envelopeGainDB;
	};
	const CCase cases[] = {
		{"square, defaults", square, {}, 1.119726, 0.359473, 0.0},
		{"square, -20 dB 4:1 attack 50 ms", square, {-20.0, 0.25, 0.050}, 1.0, 0.149535, 0.0},
		{"square, -20 dB 4:1 attack 20 ms", square, {-20.0, 0.25, 0.020}, 1.268468, 0.189680, 0.0},
		{"sine, -20 dB 4:1 attack 20 ms", sine, {-20.0, 0.25, 0.020}, 1.268468, 0.0, -9.350},
		{"sine, defaults", sine, {}, 1.119726, 0.0, -3.236},
	};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.name);
		CCompressorRig rig;
		ASSERT_EQ(rig.error, "");
		CCompressorInstance& instance = *rig.instance;
		apply(instance, c.settings);
		instance.start(kRate, 2);
		instance.runSeconds(c.signal, 1.0);
		const double makeUp = instance.value("modKespCompressor.compgain");
		EXPECT_NEAR(makeUp, c.makeUp, 1e-5 * c.makeUp);
		for (const std::vector<double>& channel : instance.out)
		{
			ASSERT_EQ(channel.size(), 48000u);
			const double peak = peakOfLast(channel, 4800);
			if (c.peak > 0.0)
				EXPECT_NEAR(peak, c.peak, 1e-5 * c.peak);
			else
				EXPECT_NEAR(dB(peak / (std::pow(10.0, -6.0 / 20.0) * makeUp)), c.envelopeGainDB, 0.05);
		}
	}
}

// The valve stage starts from the first entry of the authored list, so vintage compression works
// from the first block: the square comes out lower than with a threshold of 0 dB, and finite.
TEST(CSharedDataGraph, VintageCompressesWithTheFirstValveStage)
{
	double peaks[2] = {};
	for (const double threshold : {-15.0, 0.0})
	{
		CCompressorRig rig;
		ASSERT_EQ(rig.error, "");
		CCompressorInstance& instance = *rig.instance;
		EXPECT_GT(instance.value("modKespCompressor.korrenta-params.count"), 0.0);
		instance.set("modKespCompressor.vintcomp", 1.0);
		instance.set("modKespCompressor.threshold", threshold);
		// Rendered as a host renders offline: the valve's rest state is found in place before the
		// first block needs it. In real time a worker finds it while the valve passes its input,
		// and this loop runs far faster than real time, so it would never wait for the worker.
		instance.setOffline(true);
		instance.start(kRate, 2);
		instance.runSeconds(square, 1.0);
		for (const std::vector<double>& channel : instance.out)
			for (const double v : channel)
				ASSERT_TRUE(std::isfinite(v));
		peaks[threshold == 0.0 ? 1 : 0] = peakOfLast(instance.out[0], 4800);
	}
	EXPECT_LT(peaks[0], peaks[1] * 0.9);
}

namespace {

// The last `count` samples of two runs agree to `tolerance` (0: bit for bit).
void expectSame(const std::vector<double>& got, const std::vector<double>& expected, std::size_t from, double tolerance)
{
	ASSERT_EQ(got.size(), expected.size());
	for (std::size_t i = from; i < got.size(); ++i)
	{
		if (tolerance == 0.0)
			ASSERT_EQ(got[i], expected[i]) << i;
		else
			ASSERT_NEAR(got[i], expected[i], tolerance) << i;
	}
}

std::vector<double> inputOf(const CCompressorInstance::Signal& signal, int channel, std::size_t frames)
{
	std::vector<double> samples(frames);
	for (std::size_t i = 0; i < frames; ++i)
		samples[i] = signal(channel, static_cast<std::int64_t>(i));
	return samples;
}

// A programme in and out of compression.
double programme(int channel, std::int64_t frame)
{
	return (channel == 0 ? 0.5 : 0.3) * std::sin(0.031 * double(frame)) + 0.2 * square(channel, frame);
}

// Two seconds of vintage compression rendered offline, with a threshold change and a change of
// the valve stage's grid bias on the way; `beforeBounce` runs first, in real time.
std::vector<std::vector<double>> bounceVintage(const std::function<void(CCompressorInstance&)>& beforeBounce)
{
	CCompressorRig rig;
	EXPECT_EQ(rig.error, "");
	CCompressorInstance& instance = *rig.instance;
	instance.set("modKespCompressor.vintcomp", 1.0);
	instance.set("modKespCompressor.threshold", -20.0);
	if (beforeBounce)
	{
		instance.start(kRate, 2);
		instance.activate();
		beforeBounce(instance);
		// The host's set-up for the bounce.
		instance.deactivate();
		instance.setOffline(true);
		instance.activate();
	}
	else
	{
		instance.setOffline(true);
		instance.start(kRate, 2);
	}
	instance.out.assign(2, {});
	for (int block = 0; block < 188; ++block)
	{
		if (block == 40)
			instance.set("modKespCompressor.threshold", -30.0);
		if (block == 90)
			instance.set("modKespCompressor.korrenta-params.gbias", 2.0);
		instance.run(programme, 512);
	}
	return instance.out;
}

} // namespace

// Offline the valve stage's rest states are found in place: two fresh instances give the same
// bits, and a bounce gives the same bits whether or not the worker had finished the search of a
// valve setting changed just before it (the replacement starts the bounce either way).
TEST(CSharedDataGraph, VintageBouncesGiveTheSameBitsEveryRun)
{
	const std::vector<std::vector<double>> fresh = bounceVintage({});
	ASSERT_EQ(fresh.size(), 2u);
	ASSERT_EQ(fresh[0].size(), 188u * 512u);
	const std::vector<std::vector<double>> again = bounceVintage({});
	for (std::size_t c = 0; c < 2; ++c)
		expectSame(again[c], fresh[c], 0, 0.0);
	// Real-time playing, then a bias change in the last block before the bounce: once with the
	// worker's result taken in real time, once still searched when the bounce sets up.
	const auto playing = [](bool waitForWorker) {
		return [waitForWorker](CCompressorInstance& instance) {
			// The same count of blocks either way.
			for (int block = waitForWorker ? 1 : 0; block < 21; ++block)
				instance.run(programme, 512);
			instance.set("modKespCompressor.korrenta-params.gbias", -3.0);
			instance.run(programme, 512);
			if (waitForWorker)
			{
				ASSERT_TRUE(CModTriode2Preparer::waitIdle(10.0));
				instance.run(programme, 512);
			}
		};
	};
	const std::vector<std::vector<double>> taken = bounceVintage(playing(true));
	const std::vector<std::vector<double>> searching = bounceVintage(playing(false));
	for (std::size_t c = 0; c < 2; ++c)
		expectSame(searching[c], taken[c], 0, 0.0);
}

namespace {

// Vintage and feedback on, offline at 48 kHz: `seconds` of `signal` at the settings (threshold in
// dB, ratio as n:1, attack and release in ms, oversampling as its index: 1 for 1X, 2 for 2X), the
// threshold moved to `raisedTo` at sample `raiseAt` (none when negative).
struct CLoopRun
{
	double peakDb = 0.0;
	bool isFinite = true;
	std::int64_t boundSamples = 0;
	std::int64_t heldSamples = 0;
};

CLoopRun runVintageFeedback(const CCompressorInstance::Signal& signal, double seconds, double threshold, double ratio,
	double attack, double release, double oversampling, std::int64_t raiseAt = -1, double raisedTo = 0.0)
{
	CCompressorRig rig;
	EXPECT_EQ(rig.error, "");
	CCompressorInstance& instance = *rig.instance;
	instance.set("modKespCompressor.vintcomp", 1.0);
	instance.set("modKespCompressor.feedback", 1.0);
	instance.set("modKespCompressor.threshold", threshold);
	instance.set("modKespCompressor.ratio", 1.0 / ratio);
	instance.set("modKespCompressor.attack", attack / 1000.0);
	instance.set("modKespCompressor.release", release / 1000.0);
	instance.set("oversampling", oversampling);
	instance.setOffline(true);
	instance.start(kRate, 2);
	const std::int64_t boundBefore = CModTriode2Module::loopBoundSamples();
	const std::int64_t heldBefore = CModTriode2Module::heldStateSamples();
	const auto total = static_cast<std::int64_t>(seconds * kRate);
	for (std::int64_t frame = 0; frame < total;)
	{
		std::int64_t frames = std::min<std::int64_t>(512, total - frame);
		if (frame < raiseAt && frame + frames > raiseAt)
			frames = raiseAt - frame;
		if (frame == raiseAt)
			instance.set("modKespCompressor.threshold", raisedTo);
		instance.run(signal, static_cast<std::int32_t>(frames));
		frame += frames;
	}
	CLoopRun run;
	double peak = 0.0;
	for (const std::vector<double>& channel : instance.out)
		for (const double v : channel)
		{
			run.isFinite = run.isFinite && std::isfinite(v);
			peak = std::max(peak, std::fabs(v));
		}
	run.peakDb = 20.0 * std::log10(peak);
	run.boundSamples = CModTriode2Module::loopBoundSamples() - boundBefore;
	run.heldSamples = CModTriode2Module::heldStateSamples() - heldBefore;
	return run;
}

// 1 kHz at -3 dBFS.
double loudSine(int, std::int64_t frame)
{
	return std::pow(10.0, -3.0 / 20.0) * std::sin(2.0 * std::numbers::pi * 1000.0 * double(frame) / kRate);
}

} // namespace

// A feedback loop overshoots when its release is much faster than its attack; with vintage on, a
// gain above 1 let the triode stage's level loop run up to the supply (some +58 dBFS within 60 ms).
// The envelope's gain stops at 1, so at a threshold raised at 1.5001 s under a 300 ms attack the
// -3 dBFS sine stays under 0 dBFS, the stage's loop never reaches its bound and no state of the
// stage ever has to be held within its bounds.
TEST(CSharedDataGraph, VintageWithFeedbackStaysBoundedAtAThresholdRaise)
{
	struct CCase
	{
		double ratio, release, oversampling, raisedTo;
	};
	for (const CCase& c : {CCase{20.0, 1.0, 1.0, -20.0}, CCase{20.0, 10.0, 1.0, -20.0}, CCase{20.0, 1.0, 2.0, -20.0},
			 CCase{4.0, 1.0, 2.0, -6.0}})
	{
		SCOPED_TRACE(std::to_string(c.ratio) + ":1, release " + std::to_string(c.release) + " ms, oversampling index "
			+ std::to_string(c.oversampling) + ", to " + std::to_string(c.raisedTo) + " dB");
		const CLoopRun run = runVintageFeedback(loudSine, 2.0, -40.0, c.ratio, 300.0, c.release, c.oversampling, 72005, c.raisedTo);
		EXPECT_TRUE(run.isFinite);
		EXPECT_LT(run.peakDb, 0.0);
		EXPECT_EQ(run.heldSamples, 0);
		EXPECT_EQ(run.boundSamples, 0);
	}
}

// The demo drums under feedback at 20 ms / 1 ms, the setting whose gain overshoots most on them:
// the loop never reaches its bound in such use, so the stage sounds as it always did.
TEST(CSharedDataGraph, VintageWithFeedbackOnDrumsNeverReachesTheLoopBound)
{
	const std::vector<std::vector<double>> drums = zem::render::CDrumPattern::render(kRate, 4.0);
	const auto signal = [&drums](int channel, std::int64_t frame) {
		return drums[static_cast<std::size_t>(channel)][static_cast<std::size_t>(frame)];
	};
	const CLoopRun run = runVintageFeedback(signal, 4.0, -40.0, 20.0, 20.0, 1.0, 2.0);
	EXPECT_TRUE(run.isFinite);
	EXPECT_EQ(run.boundSamples, 0);
	EXPECT_EQ(run.heldSamples, 0);
}

namespace {

// What a render of the drums through a valve stage shows: the loudest sample while the drums play
// and from 50 ms after they stop, the exact-zero samples while they play (the stage's output is
// never exactly 0 then) and the samples at which a stage's state was held or its level loop bound.
struct CDrumsRender
{
	double loudest = 0.0;
	double loudestAfter = 0.0;
	std::int64_t zeros = 0;
	std::int64_t heldSamples = 0;
	std::int64_t boundSamples = 0;
	bool isFinite = true;
};

// The first hits of the demo drums (a kick under hats) scaled by `drive`, then silence; `setUp`
// picks the settings. Offline at 48 kHz.
constexpr double kDrumsSeconds = 0.3;
constexpr double kSilenceSeconds = 0.1;

// The demo drums' first kDrumsSeconds, at the level of the whole demo.
std::vector<std::vector<double>> demoDrumsStart()
{
	std::vector<std::vector<double>> drums = zem::render::CDrumPattern::render();
	for (std::vector<double>& channel : drums)
		channel.resize(static_cast<std::size_t>(kDrumsSeconds * kRate));
	return drums;
}

CDrumsRender renderDrumsThenSilence(const std::vector<std::vector<double>>& drums, double drive,
	const std::function<void(CCompressorInstance&)>& setUp)
{
	CCompressorRig rig;
	EXPECT_EQ(rig.error, "");
	CCompressorInstance& instance = *rig.instance;
	setUp(instance);
	instance.setOffline(true);
	instance.start(kRate, 2);
	const std::int64_t heldBefore = CModTriode2Module::heldStateSamples();
	const std::int64_t boundBefore = CModTriode2Module::loopBoundSamples();
	const auto played = static_cast<std::int64_t>(drums[0].size());
	const auto signal = [&](int channel, std::int64_t frame) {
		return frame < played ? drive * drums[static_cast<std::size_t>(channel)][static_cast<std::size_t>(frame)] : 0.0;
	};
	instance.runSeconds(signal, kDrumsSeconds + kSilenceSeconds);
	CDrumsRender r;
	const auto settled = played + static_cast<std::int64_t>(0.05 * kRate);
	for (const std::vector<double>& channel : instance.out)
		for (std::size_t i = 0; i < channel.size(); ++i)
		{
			const double v = std::fabs(channel[i]);
			const auto at = static_cast<std::int64_t>(i);
			r.isFinite = r.isFinite && std::isfinite(v);
			if (at < played)
			{
				r.loudest = std::max(r.loudest, v);
				r.zeros += v == 0.0 ? 1 : 0;
			}
			else if (at >= settled)
				r.loudestAfter = std::max(r.loudestAfter, v);
		}
	r.heldSamples = CModTriode2Module::heldStateSamples() - heldBefore;
	r.boundSamples = CModTriode2Module::loopBoundSamples() - boundBefore;
	return r;
}

double toDb(double level)
{
	return 20.0 * std::log10(level);
}

} // namespace

// Every delivered valve-stage preset at default settings, with the output gain up to +18 dB, on
// the demo drums peaking at 0 and +6 dBFS, and under "De-Esser" (whose peaks the compressor leaves
// through) with +12 and +18 dB: no stage is driven to its hold, no sample is exactly 0, the
// loudest sample stays within 12 dB of the same settings without vintage and at +24 dBFS at most,
// and from 50 ms after the drums stop the output is only what the stages still carry of them (a
// latched stage stays loud whatever comes in). Chained stages hand their signal on turned over, so
// each cuts off the peaks the one before expanded; turned upright, each expanded the same peaks
// again, stages ran past their unstable rest points and the presets reached +58 dBFS, some 40 dB
// over the output without vintage. Under "De-Esser" the output gain drove the stages to their
// supply until the grid's conduction bounded the drive (+58 dBFS, 35 dB over).
TEST(CSharedDataGraph, EveryValvePresetOnLoudDrumsStaysNearTheLevelWithoutVintage)
{
	const std::vector<std::vector<double>> drums = demoDrumsStart();
	int presetCount = 0;
	std::int32_t deEsser = -1;
	{
		CCompressorRig rig;
		ASSERT_EQ(rig.error, "");
		const auto* registry = dynamic_cast<const CAudioParamRegistry*>(
			rig.instance->getInstanceRoot()->findObject(CString("plugin.param-registry-korrenta")));
		ASSERT_NE(registry, nullptr);
		ASSERT_NE(registry->getEnumBank(), nullptr);
		presetCount = registry->getEnumBank()->presets.count();
		CStringList names;
		std::int32_t current = 0;
		rig.instance->masterRegistry()->getPresetNames(true, names, current);
		for (std::int32_t i = 0; i < names.count(); ++i)
		{
			// Stored as "bank id:name".
			const std::string name(names[i]->toNarrow().c_str());
			if (name.size() >= 9 && name.compare(name.size() - 9, 9, ":De-Esser") == 0)
				deEsser = i;
		}
	}
	ASSERT_GE(presetCount, 8);
	ASSERT_GE(deEsser, 0);
	struct Case
	{
		std::int32_t program; // -1: the default settings
		double peakDb;
		double outGainDb;
		// How far below the loudest sample the output is from 50 ms after the drums.
		double afterBelowDb;
	};
	std::vector<Case> cases;
	for (const double peakDb : {0.0, 6.0})
		for (const double outGainDb : {0.0, 6.0, 12.0, 18.0})
			cases.push_back({-1, peakDb, outGainDb, 18.0});
	// "De-Esser" leaves the drums' peaks through uncompressed: the output gain drives the stages
	// into grid conduction, which shifts the stages' intersection states: 50 ms after the drums
	// that shift is still some 14 dB under the loudest sample, dying away at their corners of 4 to
	// 8 Hz.
	for (const double outGainDb : {12.0, 18.0})
		cases.push_back({deEsser, 6.0, outGainDb, 12.0});
	for (const Case& c : cases)
	{
		const double drive = std::pow(10.0, (c.peakDb - zem::render::CDrumPattern::kPeakDb) / 20.0);
		const double outGain = std::pow(10.0, c.outGainDb / 20.0);
		const auto settings = [&c, outGain](CCompressorInstance& instance) {
			if (c.program >= 0)
				instance.masterRegistry()->activateFactoryPreset(c.program);
			instance.set("modKespCompressor.outgain", outGain);
		};
		const CDrumsRender plain = renderDrumsThenSilence(drums, drive, [&](CCompressorInstance& instance) {
			settings(instance);
			instance.set("modKespCompressor.vintcomp", 0.0);
		});
		for (int preset = 0; preset < presetCount; ++preset)
		{
			SCOPED_TRACE("program " + std::to_string(c.program) + ", valve preset " + std::to_string(preset)
				+ ", output gain " + std::to_string(c.outGainDb) + " dB, drums at " + std::to_string(c.peakDb) + " dBFS");
			const CDrumsRender vintage = renderDrumsThenSilence(drums, drive, [&](CCompressorInstance& instance) {
				settings(instance);
				instance.set("modKespCompressor.korrenta", preset);
				instance.set("modKespCompressor.vintcomp", 1.0);
			});
			ASSERT_TRUE(vintage.isFinite);
			EXPECT_EQ(vintage.zeros, 0);
			EXPECT_EQ(vintage.heldSamples, 0);
			EXPECT_LE(toDb(vintage.loudest), toDb(plain.loudest) + 12.0);
			EXPECT_LE(toDb(vintage.loudest), 24.0);
			// A latched stage stays at its loud state whatever comes in.
			EXPECT_LE(toDb(vintage.loudestAfter), toDb(vintage.loudest) - c.afterBelowDb);
		}
	}
}

// Every factory program as stored on the drums peaking at 0 and +6 dBFS: a program with vintage
// on never holds a stage's state nor bounds its level loop.
TEST(CSharedDataGraph, FactoryProgramsNeverHoldTheValveStage)
{
	const std::vector<std::vector<double>> drums = demoDrumsStart();
	CStringList names;
	{
		CCompressorRig rig;
		ASSERT_EQ(rig.error, "");
		std::int32_t current = 0;
		rig.instance->masterRegistry()->getPresetNames(true, names, current);
	}
	int vintagePrograms = 0;
	for (std::int32_t program = 0; program < names.count(); ++program)
		for (const double peakDb : {0.0, 6.0})
		{
			SCOPED_TRACE(std::string(names[program]->toNarrow().c_str()) + " at " + std::to_string(peakDb) + " dBFS");
			bool isVintage = false;
			const double drive = std::pow(10.0, (peakDb - zem::render::CDrumPattern::kPeakDb) / 20.0);
			const CDrumsRender r = renderDrumsThenSilence(drums, drive, [&](CCompressorInstance& c) {
				c.masterRegistry()->activateFactoryPreset(program);
				isVintage = c.value("modKespCompressor.vintcomp") > 0.5;
			});
			vintagePrograms += isVintage && peakDb == 0.0 ? 1 : 0;
			EXPECT_TRUE(r.isFinite);
			EXPECT_EQ(r.heldSamples, 0);
			EXPECT_EQ(r.boundSamples, 0);
		}
	EXPECT_GE(vintagePrograms, 1);
}

// Default routing: host channels 0 and 1 become the internal channels of group 0, whose count the
// input router publishes; the other groups are empty.
TEST(CSharedDataGraph, DefaultRoutingCountsTwoChannelsInGroupZero)
{
	CCompressorRig rig;
	ASSERT_EQ(rig.error, "");
	CCompressorInstance& instance = *rig.instance;
	instance.start(kRate, 2);
	instance.runSeconds(square, 0.05);
	instance.getCollector()->replayDeferredValues();
	EXPECT_EQ(instance.value("channel-counts", 0), 2.0);
	EXPECT_EQ(instance.value("channel-counts", 1), 0.0);
}

// With the dry mix at 100 % the processed path is out of the result: the input comes back bit
// for bit.
TEST(CSharedDataGraph, FullDryMixGivesTheInputBack)
{
	CCompressorRig rig;
	ASSERT_EQ(rig.error, "");
	CCompressorInstance& instance = *rig.instance;
	instance.set("modKespCompressor.drymix", 1.0);
	instance.start(kRate, 2);
	instance.runSeconds(square, 0.5);
	for (int c = 0; c < 2; ++c)
		expectSame(instance.out[std::size_t(c)], inputOf(square, c, 24000), 0, 0.0);
}

// A mid/side pair on L/R: the compressor works on mid and side and the decoder restores left and
// right. A square on the left only makes mid = side = half of it, so the left output is twice
// what the plain stereo compressor makes of that half on both channels.
TEST(CSharedDataGraph, MidSidePairIsCompressedAndDecoded)
{
	const auto leftOnly = [](int channel, std::int64_t frame) { return channel == 0 ? square(0, frame) : 0.0; };
	const auto halfOnBoth = [](int, std::int64_t frame) { return 0.5 * square(0, frame); };
	std::vector<std::vector<double>> paired;
	{
		CCompressorRig rig;
		ASSERT_EQ(rig.error, "");
		CCompressorInstance& instance = *rig.instance;
		instance.setElement("io-params.ms-pairs", 0, 1.0);
		instance.setElement("io-params.ms-pairs", 1, 1.0);
		instance.start(kRate, 2);
		instance.runSeconds(leftOnly, 0.5);
		paired = instance.out;
	}
	CCompressorRig rig;
	ASSERT_EQ(rig.error, "");
	CCompressorInstance& instance = *rig.instance;
	instance.start(kRate, 2);
	instance.runSeconds(halfOnBoth, 0.5);
	std::vector<double> doubled = instance.out[0];
	for (double& v : doubled)
		v *= 2.0;
	expectSame(paired[0], doubled, 0, 1e-12);
	for (double v : paired[1])
		ASSERT_NEAR(v, 0.0, 1e-12);
	// Compressed, and less than the plain stereo compressor compresses the full square (0.359).
	EXPECT_LT(peakOfLast(paired[0], 4800), 0.49);
	EXPECT_GT(peakOfLast(paired[0], 4800), 0.40);
}

// Key monitoring sends the key signal (after its gain and filter bands) out instead of the
// compressed audio; with the bands off that is the input times the key gain.
TEST(CSharedDataGraph, KeyMonitoringOutputsTheKey)
{
	CCompressorRig rig;
	ASSERT_EQ(rig.error, "");
	CCompressorInstance& instance = *rig.instance;
	instance.start(kRate, 2);
	const double keyGain = std::pow(10.0, 6.0 / 20.0);
	instance.set("modKespCompressor.keygain", keyGain);
	instance.set("modKespCompressor.keymon", 1.0);
	instance.runSeconds(sine, 0.25);
	for (int c = 0; c < 2; ++c)
	{
		std::vector<double> expected = inputOf(sine, c, 12000);
		for (double& v : expected)
			v *= keyGain;
		// The key gain fades in over 15 ms.
		expectSame(instance.out[std::size_t(c)], expected, 2400, 1e-12);
	}
}

// The host's "2Thresh" is the threshold of channel group 1: with four channels in two groups only
// the second pair changes.
TEST(CSharedDataGraph, SecondGroupThresholdChangesOnlyGroupOne)
{
	const auto fourChannels = [](int channel, std::int64_t frame) { return (0.2 + 0.1 * channel) * square(0, frame); };
	std::vector<std::vector<double>> outputs[2];
	for (int run = 0; run < 2; ++run)
	{
		CCompressorRig rig;
		ASSERT_EQ(rig.error, "");
		CCompressorInstance& instance = *rig.instance;
		for (int c = 0; c < 4; ++c)
		{
			instance.setElement("io-params.in-routing", c, c + 1);
			instance.setElement("io-params.out-routing", c, c + 1);
		}
		if (run == 1)
		{
			CAudioExtParamList* list = instance.getExtParamList();
			for (int i = 0; i < list->count(); ++i)
				if (list->at(i)->getExtName().equals("2Thresh"))
					list->at(i)->setNormalizedValue((-30.0 + 54.0) / 54.0);
			EXPECT_NEAR(instance.value("modKespCompressor.threshold", 1), -30.0, 1e-9);
			EXPECT_NEAR(instance.value("modKespCompressor.threshold", 0), -15.0, 1e-9);
		}
		instance.start(kRate, 4);
		instance.runSeconds(fourChannels, 0.5);
		outputs[run] = instance.out;
	}
	for (int c = 0; c < 2; ++c)
		expectSame(outputs[1][std::size_t(c)], outputs[0][std::size_t(c)], 0, 0.0);
	for (int c = 2; c < 4; ++c)
		EXPECT_LT(peakOfLast(outputs[1][std::size_t(c)], 4800), 0.95 * peakOfLast(outputs[0][std::size_t(c)], 4800)) << c;
}

// "Bypass" fades to the routed input over 15 ms, then passes it bit for bit.
TEST(CSharedDataGraph, BypassFadesToTheInput)
{
	CCompressorRig rig;
	ASSERT_EQ(rig.error, "");
	CCompressorInstance& instance = *rig.instance;
	instance.start(kRate, 2);
	instance.runSeconds(square, 0.5);
	const std::size_t switched = instance.out[0].size();
	instance.set("bypass-enable", 1.0);
	instance.runSeconds(square, 0.25);
	const std::vector<double>& left = instance.out[0];
	const std::vector<double> input = inputOf(square, 0, left.size());
	EXPECT_NEAR(std::fabs(left[switched]), 0.35947, 1e-3);
	// Half way through the fade the level is between the compressed one and the input's.
	const double middle = std::fabs(left[switched + 360]);
	EXPECT_GT(middle, 0.37);
	EXPECT_LT(middle, 0.49);
	expectSame(left, input, switched + 721, 0.0);
}

// The leveler links the channels of a group by their maximum: a quiet right channel gets the
// gain the loud left one asks for.
TEST(CSharedDataGraph, LinkedStereoSharesTheLouderChannelsGain)
{
	const auto loudLeft = [](int channel, std::int64_t frame) { return (channel == 0 ? 1.0 : 0.02) * square(0, frame); };
	CCompressorRig rig;
	ASSERT_EQ(rig.error, "");
	CCompressorInstance& instance = *rig.instance;
	instance.start(kRate, 2);
	instance.runSeconds(loudLeft, 0.5);
	const std::vector<double>& left = instance.out[0];
	const std::vector<double>& right = instance.out[1];
	for (std::size_t i = 0; i < left.size(); ++i)
		ASSERT_NEAR(right[i] / 0.02, left[i], 1e-12) << i;
	EXPECT_LT(peakOfLast(right, 4800), 0.02 * 0.8);
}

// Oversampling through the whole graph, the compressor taken out by the dry mix: with
// linear-phase filters the latency uniformer pads every factor to 584 samples, which the output
// reports; the IIR half-bands report none and put the impulse within a few samples.
TEST(CSharedDataGraph, OversampledImpulseKeepsOneLatency)
{
	const auto impulse = [](int, std::int64_t frame) { return frame == 100 ? 1.0 : 0.0; };
	struct CCase
	{
		double factor;
		bool isLinearPhase;
		std::int32_t latency;
	};
	for (const CCase& c : {CCase{1, true, 584}, CCase{2, true, 584}, CCase{3, true, 584}, CCase{4, true, 584}, CCase{2, false, 0},
			 CCase{4, false, 0}})
	{
		SCOPED_TRACE(std::to_string(c.factor) + (c.isLinearPhase ? " linear phase" : " IIR"));
		CCompressorRig rig;
		ASSERT_EQ(rig.error, "");
		CCompressorInstance& instance = *rig.instance;
		instance.set("modKespCompressor.drymix", 1.0);
		instance.set("oversampling", c.factor);
		instance.set("lp-oversampling-enable", c.isLinearPhase ? 1.0 : 0.0);
		instance.start(kRate, 2);
		instance.runSeconds(impulse, 0.05);
		EXPECT_EQ(instance.getEnv()->latency, c.latency);
		for (const std::vector<double>& channel : instance.out)
		{
			std::size_t peakAt = 0;
			for (std::size_t i = 0; i < channel.size(); ++i)
				if (std::fabs(channel[i]) > std::fabs(channel[peakAt]))
					peakAt = i;
			if (c.isLinearPhase)
			{
				EXPECT_EQ(peakAt, 100u + std::size_t(c.latency));
				EXPECT_NEAR(channel[peakAt], 1.0, 0.02);
			}
			else
			{
				EXPECT_GE(peakAt, 100u);
				EXPECT_LE(peakAt, 110u);
			}
		}
	}
}

namespace {

// The running chain of a resampler ("modUpsampler", "modDownsampler"): its stage count (-1 when
// it never ran) and filter choice.
CModStageChain::CKey liveKey(const CCompressorInstance& instance, const char* resampler)
{
	const CModStagePreparer::CSlot* slot =
		instance.getStagePreparer()->findSlot(CString("plugin.modMain.") + resampler);
	return slot != nullptr ? CModStageChain::CKey::unpack(slot->liveKey.load()) : CModStageChain::CKey{-1, -1};
}

std::int32_t liveStages(const CCompressorInstance& instance, const char* resampler)
{
	return liveKey(instance, resampler).stages;
}

} // namespace

// The engine's oversampling changes reach the resamplers as chains its main thread built: the
// host mode that offline rendering chooses for "Auto" when processing is set up (both chains
// change in the flush that switches processing on), and the user's choices by the main thread's
// periodic task (the chains change in the block after it ran).
TEST(CSharedDataGraph, OversamplingChangesArePreparedOnTheMainThread)
{
	CCompressorRig rig;
	ASSERT_EQ(rig.error, "");
	CCompressorInstance& instance = *rig.instance;
	instance.set("oversampling", 2.0);
	instance.start(kRate, 2);
	CModStagePreparer& preparer = *instance.getStagePreparer();
	EXPECT_EQ(liveStages(instance, "modUpsampler"), 2);
	EXPECT_EQ(liveStages(instance, "modDownsampler"), 2);

	// "Auto" offline at 48 kHz: one level above the default offline level 1, so host mode 2: 4X.
	// As the adapter's processing set-up does it: the chains are built when processing is
	// switched on again, and its flush takes them in.
	instance.set("oversampling", 0.0);
	const std::int32_t builtBefore = preparer.builtChainCount();
	instance.deactivate();
	instance.setOffline(true);
	EXPECT_EQ(preparer.builtChainCount() - builtBefore, 0);
	instance.activate();
	EXPECT_EQ(preparer.builtChainCount() - builtBefore, 2);
	EXPECT_EQ(liveStages(instance, "modUpsampler"), 4);
	EXPECT_EQ(liveStages(instance, "modDownsampler"), 4);
	instance.runSeconds(sine, 0.02);
	EXPECT_EQ(liveStages(instance, "modUpsampler"), 4);
	EXPECT_EQ(liveStages(instance, "modDownsampler"), 4);

	instance.set("oversampling", 4.0);
	instance.run(sine, 512);
	EXPECT_EQ(liveStages(instance, "modUpsampler"), 4);
	instance.runMainThreadTasks();
	EXPECT_EQ(preparer.builtChainCount() - builtBefore, 4);
	instance.runSeconds(sine, 0.05);
	EXPECT_EQ(liveStages(instance, "modUpsampler"), 6);
	EXPECT_EQ(liveStages(instance, "modDownsampler"), 6);
	// The signal still comes through at the host rate, with the IIR half-bands' zero latency.
	EXPECT_EQ(instance.getEnv()->latency, 0);
	EXPECT_GT(peakOfLast(instance.out[0], 512), 0.3);

	// Linear-phase filters: the chains with the FIR choice, and the uniformed latency.
	instance.set("lp-oversampling-enable", 1.0);
	instance.run(sine, 512);
	instance.runMainThreadTasks();
	EXPECT_EQ(preparer.builtChainCount() - builtBefore, 6);
	instance.runSeconds(sine, 0.05);
	for (const char* resampler : {"modUpsampler", "modDownsampler"})
	{
		EXPECT_EQ(liveKey(instance, resampler).stages, 6) << resampler;
		EXPECT_EQ(liveKey(instance, resampler).filterIndex, 1) << resampler;
	}
	EXPECT_EQ(instance.getEnv()->latency, 584);
	EXPECT_GT(peakOfLast(instance.out[0], 512), 0.3);
}

namespace {

// One render of `in` with linear-phase oversampling at the level `from` (1 to 4: 1X to 8X),
// switched to `to` at the block that starts at or after frame `at` (never when at is 0).
// Realtime, the main thread builds the chains between blocks as its periodic task does;
// offline, the block builds them itself.
std::vector<std::vector<double>> renderSwitched(
	const std::vector<std::vector<double>>& in, double rate, std::int32_t block, bool offline, double from, double to, std::size_t at)
{
	CCompressorRig rig;
	EXPECT_EQ(rig.error, "");
	CCompressorInstance& instance = *rig.instance;
	instance.set("oversampling", from);
	instance.set("lp-oversampling-enable", 1.0);
	instance.setOffline(offline);
	instance.start(rate, 2);
	bool isSwitched = at == 0;
	for (std::size_t frame = 0; frame + std::size_t(block) <= in[0].size(); frame += std::size_t(block))
	{
		if (!isSwitched && frame >= at)
		{
			instance.set("oversampling", to);
			isSwitched = true;
		}
		instance.runFrom(in, frame, block);
		if (!offline)
			instance.runMainThreadTasks();
	}
	return instance.out;
}

double peakFrom(const std::vector<std::vector<double>>& channels, std::size_t first)
{
	double peak = 0.0;
	for (const std::vector<double>& channel : channels)
		for (std::size_t i = first; i < channel.size(); ++i)
			peak = std::max(peak, std::fabs(channel[i]));
	return peak;
}

} // namespace

// Linear-phase oversampling switched while the demo drums play (the switch on a hit): from the
// switch on, the output is no louder than the steady renders of the same input at the levels
// before and after, in both directions, at every rate and block size, realtime and offline.
// The new chain's filters must not start in a steady state of twice (at 8X: eight times) the
// signal, and the latency uniformer must not lose what it delays; no chain build logs a
// parameter the filters do not allocate.
TEST(CSharedDataGraph, LinearPhaseOversamplingSwitchesAreNoLouderThanTheSteadyOutput)
{
	struct CCase
	{
		double from;
		double to;
		double rate;
		std::int32_t block;
		bool offline;
	};
	std::vector<CCase> cases;
	for (double from = 1.0; from <= 4.0; ++from)
		for (double to = 1.0; to <= 4.0; ++to)
			if (from != to)
				cases.push_back(CCase{from, to, 48000.0, 512, false});
	for (const CCase& c : {CCase{1, 4, 44100.0, 64, false}, CCase{4, 1, 96000.0, 1024, false}, CCase{2, 3, 48000.0, 32, true},
			 CCase{3, 2, 44100.0, 128, true}, CCase{1, 3, 96000.0, 256, true}, CCase{4, 2, 48000.0, 1024, true}})
		cases.push_back(c);
	zem_test::CLogCapture log;
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(testing::Message() << "level " << c.from << " to " << c.to << ", " << c.rate << " Hz, block " << c.block
											<< (c.offline ? ", offline" : ", realtime"));
		// 0.5 s of the demo around its hit at 2 s, which comes 0.2 s in.
		const std::vector<std::vector<double>> demo = render::CDrumPattern::render(c.rate, 2.3);
		std::vector<std::vector<double>> in;
		const auto first = static_cast<std::ptrdiff_t>(1.8 * c.rate);
		for (const std::vector<double>& channel : demo)
			in.emplace_back(channel.begin() + first, channel.end());
		const auto at = static_cast<std::size_t>(0.2 * c.rate);
		const std::size_t switchFrame = (at + std::size_t(c.block) - 1) / std::size_t(c.block) * std::size_t(c.block);
		const double before = peakFrom(renderSwitched(in, c.rate, c.block, c.offline, c.from, c.from, 0), switchFrame);
		const double after = peakFrom(renderSwitched(in, c.rate, c.block, c.offline, c.to, c.to, 0), switchFrame);
		const double switched = peakFrom(renderSwitched(in, c.rate, c.block, c.offline, c.from, c.to, at), switchFrame);
		EXPECT_GT(before, 0.1);
		EXPECT_LT(dB(switched), dB(std::max(before, after)) + 1.0) << before << " " << after << " " << switched;
	}
	for (const std::string& line : log.lines)
		EXPECT_EQ(line.find("regModuleParam error"), std::string::npos) << line;
}

namespace {

// The display streams of the graph, by the names their processes publish under.
const char* const kStreams[] = {"plugin.modMain.modKespCompressor.modMeterIn", "plugin.modMain.modKespCompressor.modGRMeter",
	"plugin.modMain.modKespCompressor.modSpectrum", "plugin.modMain.modMeterOut", "plugin.modMain.modMeterIODiff"};

// The editor's side of one round: what it would ask for, written out and thrown away; the
// byte count of the reply.
std::size_t drainViz(CAudioVizCollector& collector)
{
	CWriteSeqBuffer reply;
	EXPECT_EQ(zem_test::takeFirstLine(collector.writeVizData(reply, 30.0)), "");
	CBuffer<std::uint8_t> bytes;
	reply.takeData(bytes);
	return bytes.size();
}

} // namespace

// Ten seconds at 48 kHz with every display listened to, host automation of the threshold on the
// audio thread, and vintage and key-filter changes from the main thread: after one round through
// the same changes the audio side calls the system heap not once and never waits on a mutex.
TEST(CSharedDataGraph, TenSecondsOfChangesCallNoHeapOnTheAudioSide)
{
	CCompressorRig rig;
	ASSERT_EQ(rig.error, "");
	CCompressorInstance& instance = *rig.instance;
	instance.start(kRate, 2);
	instance.isRecording = false;
	CAudioVizCollector& viz = *instance.vizCollector();
	for (const char* stream : kStreams)
		viz.addVizListener(viz.acquireVizEntry(CString(stream)));
	CAudioExtParam* hostThreshold = nullptr;
	CAudioExtParamList* list = instance.getExtParamList();
	for (int i = 0; i < list->count(); ++i)
		if (list->at(i)->getExtName().equals("1Thresh"))
			hostThreshold = list->at(i);
	ASSERT_NE(hostThreshold, nullptr);
	const CCompressorInstance::Signal signal = [](int channel, std::int64_t frame) {
		return (channel == 0 ? 0.5 : 0.3) * std::sin(0.031 * double(frame)) + 0.2 * square(channel, frame);
	};
	const double modes[] = {1.0, 4.0, 5.0, 0.0};
	std::size_t largestReply = 0;
	const auto round = [&](std::int32_t blocks, zem_test::CAllocationCounts& audio) {
		for (std::int32_t b = 0; b < blocks; ++b)
		{
			if (b % 47 == 0)
				instance.set("modKespCompressor.vintcomp", (b / 47) % 2 == 0 ? 1.0 : 0.0);
			if (b % 61 == 0)
			{
				instance.setElement("modKespCompressor.eq-params.mode", 0, modes[(b / 61) % 4]);
				instance.setElement("modKespCompressor.eq-params.freq", 0, 200.0 + 10.0 * (b % 7));
			}
			if (b % 5 == 0)
				largestReply = std::max(largestReply, drainViz(viz));
			CAudioThread::mark(true);
			{
				zem_test::CAllocationScope scope;
				hostThreshold->setNormalizedValue(0.3 + 0.4 * double(b % 100) / 100.0);
				instance.run(signal, 512);
				audio.heapCalls += scope.counts().heapCalls;
				audio.mutexWaits += scope.counts().mutexWaits;
			}
			CAudioThread::mark(false);
			instance.getCollector()->replayDeferredValues();
		}
	};
	zem_test::CAllocationCounts warmUp;
	round(200, warmUp);
	zem_test::CAllocationCounts counted;
	round(static_cast<std::int32_t>(10.0 * kRate / 512.0) + 1, counted);
	if (zem_test::allocationHookActive())
	{
		EXPECT_EQ(counted.heapCalls, 0u);
		EXPECT_EQ(counted.mutexWaits, 0u);
	}
	// The displays were running: their packets reached the editor's side.
	EXPECT_GT(largestReply, 200u);
	EXPECT_EQ(viz.droppedPacketCount(), 0);
}

// The steady state of the chains the benchmarks time, displays listened to or not, at 1X and at
// 8X with linear phase (the convolvers and the spectrum transform in their plans' arrays): the
// audio thread takes nothing from the system heap and waits on no lock.
TEST(CSharedDataGraph, EveryTimedChainCallsNoHeapOnTheAudioSide)
{
	if (!zem_test::allocationHookActive())
		GTEST_SKIP() << "no allocation hook in this build";
	struct CCase
	{
		double oversampling;
		double linearPhase;
		bool displays;
	};
	for (const CCase& c : {CCase{1.0, 0.0, false}, CCase{1.0, 0.0, true}, CCase{4.0, 1.0, false}, CCase{4.0, 1.0, true}})
	{
		SCOPED_TRACE(testing::Message() << "oversampling " << c.oversampling << ", displays " << c.displays);
		CCompressorRig rig;
		ASSERT_EQ(rig.error, "");
		CCompressorInstance& instance = *rig.instance;
		instance.set("oversampling", c.oversampling);
		instance.set("lp-oversampling-enable", c.linearPhase);
		instance.start(kRate, 2);
		instance.isRecording = false;
		CAudioVizCollector& viz = *instance.vizCollector();
		if (c.displays)
			for (const char* stream : kStreams)
				viz.addVizListener(viz.acquireVizEntry(CString(stream)));
		const CCompressorInstance::Signal signal = [](int channel, std::int64_t frame) {
			return (channel == 0 ? 0.5 : 0.3) * std::sin(0.031 * double(frame)) + 0.2 * square(channel, frame);
		};
		zem_test::CAllocationCounts counted;
		for (std::int32_t b = 0; b < 300; ++b)
		{
			if (b % 5 == 0)
				drainViz(viz);
			CAudioThread::mark(true);
			{
				zem_test::CAllocationScope scope;
				instance.run(signal, 512);
				if (b >= 100)
				{
					counted.heapCalls += scope.counts().heapCalls;
					counted.mutexWaits += scope.counts().mutexWaits;
				}
			}
			CAudioThread::mark(false);
		}
		EXPECT_EQ(counted.heapCalls, 0u);
		EXPECT_EQ(counted.mutexWaits, 0u);
		EXPECT_EQ(viz.droppedPacketCount(), 0);
	}
}

// A palette change (a raw record of the palette's own size, one beyond the pooled sizes, and a
// write of all groups) and 2,000 automation writes with their hand-overs: the audio thread
// neither allocates nor frees through the system heap; the records the palette replaced are
// freed by the main thread's task.
TEST(CSharedDataGraph, APaletteChangeAndAutomationCallNoHeapOnTheAudioSide)
{
	if (!zem_test::allocationHookActive())
		GTEST_SKIP() << "sanitizer builds keep their own allocator";
	const struct
	{
		std::int32_t group;
		std::int32_t size;
	} cases[] = {{0, 5068}, {0, 6000}, {ALL_GROUPS, 5068}};
	for (const auto& [group, size] : cases)
	{
		SCOPED_TRACE(::testing::Message() << "group " << group << ", " << size << " bytes");
		CCompressorRig rig;
		ASSERT_EQ(rig.error, "");
		CCompressorInstance& instance = *rig.instance;
		instance.start(kRate, 2);
		instance.isRecording = false;
		CAudioParam* palette = instance.param("uicolor-params.palette");
		const CAudioParamApplyContext immediate{nullptr, nullptr, true};
		ASSERT_TRUE(palette->ensureInfo(instance.masterRegistry()->getRemaps(), nullptr, immediate));
		CAudioExtParam* hostThreshold = instance.getExtParamList()->at(3);
		ASSERT_TRUE(hostThreshold->getExtName().equals("1Thresh"));
		const auto changePalette = [&](std::uint8_t fill) {
			CBuffer<std::uint8_t> record;
			record.resize(size);
			std::memset(record.data(), fill, static_cast<std::size_t>(size));
			palette->setRaw(group, 0, record, nullptr, nullptr, CAudioParamApplyContext{});
		};
		const auto automate = [&](int writes, zem_test::CAllocationCounts& audio) {
			for (int i = 0; i < writes; ++i)
			{
				CAudioThread::mark(true);
				{
					zem_test::CAllocationScope scope;
					hostThreshold->setNormalizedValue(0.3 + 0.4 * double(i % 100) / 100.0);
					if (i % 10 == 9)
						instance.run(sine, 64);
					audio.heapCalls += scope.counts().heapCalls;
					audio.mutexWaits += scope.counts().mutexWaits;
				}
				CAudioThread::mark(false);
				if (i % 500 == 499)
					instance.getCollector()->replayDeferredValues();
			}
		};
		zem_test::CAllocationCounts warmUp;
		changePalette(1);
		automate(200, warmUp);
		zem_test::CAllocationCounts counted;
		changePalette(2);
		automate(2000, counted);
		EXPECT_EQ(counted.heapCalls, 0u);
		EXPECT_EQ(counted.mutexWaits, 0u);
		const CAudioParamStorage& processed = palette->processValues;
		const double* item = processed.getElement(0, 0);
		ASSERT_NE(item, nullptr);
		const CBuffer<std::uint8_t>& bytes = processed.dataSet.getRaw(static_cast<std::int32_t>(*item));
		ASSERT_EQ(bytes.size(), size);
		EXPECT_EQ(bytes.data()[size - 1], 2);
	}
}

// Every parameter the graph binds is defined: a clean start, with the displays listened to and
// processing, logs no "not defined" line.
TEST(CSharedDataGraph, ACleanStartBindsOnlyDefinedParameters)
{
	zem_test::CLogCapture log;
	CCompressorRig rig;
	ASSERT_EQ(rig.error, "");
	CCompressorInstance& instance = *rig.instance;
	instance.start(kRate, 2);
	CAudioVizCollector& viz = *instance.vizCollector();
	for (const char* stream : kStreams)
		viz.addVizListener(viz.acquireVizEntry(CString(stream)));
	instance.runSeconds(sine, 0.1);
	for (const std::string& line : log.lines)
		EXPECT_EQ(line.find("is not defined"), std::string::npos) << line;
}

// A damaged or foreign "triode-presets" item in the settings folder reads as a missing one: the
// shared definitions load, an instance starts with the 8 embedded valve stages, and the log
// names the file once.
TEST(CSharedDataGraph, ADamagedValveStageListReadsAsTheEmbeddedOne)
{
	CWriteSeqBuffer foreign;
	CBuffer<std::uint8_t> text;
	text.resize(4);
	std::memcpy(text.data(), "Oops", 4);
	ASSERT_EQ(foreign.writeCompressedData(text, typeCode("dstr")), nullptr);
	CBuffer<std::uint8_t> foreignBytes;
	foreign.takeData(foreignBytes);
	const std::string cases[] = {std::string(16, '\x5a'),
		std::string(reinterpret_cast<const char*>(foreignBytes.data()), static_cast<std::size_t>(foreignBytes.size()))};
	for (const std::string& stored : cases)
	{
		zem_test::TempFolder folder;
		std::filesystem::create_directories(folder.file("prefs/Tembrix/Audio Plug-Ins/Kesp Compressor"));
		folder.write("prefs/Tembrix/Audio Plug-Ins/Kesp Compressor/triode-presets", stored);
		CAppData::createScopes(CString("Tembrix"), CString("Audio Plug-Ins"), CString("Kesp Compressor"));
		for (CAppData* scope : {CAppData::getGlobalScope(), CAppData::getGroupScope(), CAppData::getLocalScope()})
			scope->setBaseFolders(CString(), folder.string("prefs/"));
		const bool ownsApplication = theApplication == nullptr;
		if (ownsApplication)
			theApplication = zemNew<CApplication>();
		zem_test::CLogCapture log;
		{
			zem_test::CSharedDataScope shared;
			EXPECT_EQ(shared.error, nullptr);
			const auto* triode = dynamic_cast<const CAudioParamDef*>(
				CObject::sharedObject()->findObject(CString("audio.modMain.modKespCompressor.korrenta-params.triode")));
			ASSERT_NE(triode, nullptr);
			EXPECT_EQ(triode->getInfo().stateNames.count(), 8);
			CCompressorInstance instance;
			EXPECT_EQ(instance.initError, "");
			instance.connectInterface();
			const auto* registry =
				dynamic_cast<const CAudioParamRegistry*>(instance.getInstanceRoot()->findObject(CString("plugin.param-registry-triode")));
			ASSERT_NE(registry, nullptr);
			ASSERT_NE(registry->getEnumBank(), nullptr);
			EXPECT_EQ(registry->getEnumBank()->presets.count(), 8);
		}
		int mentions = 0;
		for (const std::string& line : log.lines)
			mentions += line.find("triode-presets") != std::string::npos ? 1 : 0;
		EXPECT_EQ(mentions, 1);
		if (ownsApplication)
		{
			zemDelete(theApplication);
			theApplication = nullptr;
		}
		CAppData::destroyScopes();
	}
}

// Each display (key meter, gain-reduction meter, key spectrum, output meter, output/input meter)
// is in the graph only while an editor listens to it: its packets reach the editor's side then,
// and nothing does before.
TEST(CSharedDataGraph, EachDisplayRunsWhileListenedTo)
{
	for (const char* stream : kStreams)
	{
		SCOPED_TRACE(stream);
		CCompressorRig rig;
		ASSERT_EQ(rig.error, "");
		CCompressorInstance& instance = *rig.instance;
		instance.start(kRate, 2);
		CAudioVizCollector& viz = *instance.vizCollector();
		CAudioVizEntry* entry = viz.acquireVizEntry(CString(stream));
		instance.runSeconds(sine, 0.25);
		const std::size_t unheard = drainViz(viz);
		viz.addVizListener(entry);
		instance.runSeconds(sine, 0.25);
		EXPECT_GT(drainViz(viz), unheard + 100);
	}
}

// The engine's own block processing runs the graph as the tests drive it: the defaults' square
// settles on the same peak, stereo at 48 kHz in host blocks of 480 double samples.
TEST(CSharedDataGraph, TheEngineProcessesTheGraph)
{
	CCompressorRig rig;
	ASSERT_EQ(rig.error, "");
	CCompressorInstance& engine = *rig.instance;
	engine.setSampleRate(kRate);
	for (const CAudioWrapper::Bus bus : {CAudioWrapper::kMainInputBus, CAudioWrapper::kSidechainBus, CAudioWrapper::kOutputBus})
		engine.setBusFormat(bus, true, false);
	engine.setChannelCounts(2, 0, 2);
	engine.activate();
	constexpr std::int32_t kFrames = 480;
	std::vector<double> in[2] = {std::vector<double>(kFrames), std::vector<double>(kFrames)};
	std::vector<double> out[2] = {std::vector<double>(kFrames), std::vector<double>(kFrames)};
	void* inputs[2] = {in[0].data(), in[1].data()};
	void* outputs[2] = {out[0].data(), out[1].data()};
	std::vector<double> left;
	for (std::int64_t frame = 0; frame < 48000; frame += kFrames)
	{
		for (int c = 0; c < 2; ++c)
			for (std::int32_t i = 0; i < kFrames; ++i)
				in[c][std::size_t(i)] = square(c, frame + i);
		engine.processBlock(inputs, outputs, kFrames);
		left.insert(left.end(), out[0].begin(), out[0].end());
		for (std::int32_t i = 0; i < kFrames; ++i)
			ASSERT_NEAR(out[1][std::size_t(i)], out[0][std::size_t(i)], 1e-9);
	}
	engine.deactivate();
	EXPECT_NEAR(peakOfLast(left, 4800), 0.359473, 1e-5);
}

// The external key: each channel's key comes from the side-chain source its "sidechain" element
// names. The default sources are the channels themselves, so the result equals the internal
// key's; a source no channel carries gives a key of low-level noise, which leaves the audio
// uncompressed (only the make-up gain applies).
TEST(CSharedDataGraph, ExternalKeyFollowsTheSideChainSource)
{
	struct CCase
	{
		const char* name;
		double source;
		double peak;
	};
	for (const CCase& c : {CCase{"own channel", -1.0, 0.359473}, CCase{"absent channel", 5.0, 0.5 * 1.119726}})
	{
		SCOPED_TRACE(c.name);
		CCompressorRig rig;
		ASSERT_EQ(rig.error, "");
		CCompressorInstance& instance = *rig.instance;
		instance.set("modKespCompressor.keysrc", 1.0);
		if (c.source >= 0.0)
			for (int e = 0; e < 2; ++e)
				instance.setElement("io-params.sidechain", e, c.source);
		instance.start(kRate, 2);
		instance.runSeconds(square, 1.0);
		for (const std::vector<double>& channel : instance.out)
			EXPECT_NEAR(peakOfLast(channel, 4800), c.peak, 1e-5 * c.peak);
	}
}

// The key source over the host's side-chain bus (stereo main input, stereo side-chain, placed by
// the automatic routing): with "Ext" the detector hears the side-chain channels, so a loud key
// ducks a quiet input by what threshold and ratio give for the key's level, and a quiet key
// leaves a loud input alone; with "Int" the key changes nothing and the input keys itself. Key
// gain scales what the detector hears either way. Steady squares (peak = RMS), threshold -30 dB,
// 4:1, no knee: the reduction is 0.75 dB for each dB of key above the threshold.
TEST(CSharedDataGraph, TheKeySourceAndKeyGainChooseAndScaleWhatTheDetectorHears)
{
	struct CLevels
	{
		const char* name;
		double mainDb;
		double keyDb;
	};
	const CLevels levels[] = {{"loud key, quiet input", -40.0, -10.0}, {"quiet key, loud input", -10.0, -50.0}};
	constexpr double kThreshold = -30.0;
	constexpr double kSlope = 0.75;
	for (const CLevels& level : levels)
		for (const double keySource : {0.0, 1.0})
			for (const double keyGainDb : {-24.0, 0.0, 24.0})
			{
				SCOPED_TRACE(std::string(level.name) + (keySource > 0.0 ? ", Ext, " : ", Int, ") + std::to_string(keyGainDb) + " dB");
				CCompressorRig rig;
				ASSERT_EQ(rig.error, "");
				CCompressorInstance& instance = *rig.instance;
				instance.set("modKespCompressor.threshold", kThreshold);
				instance.set("modKespCompressor.ratio", 0.25);
				instance.set("modKespCompressor.knee", 0.0);
				instance.set("modKespCompressor.attack", 0.001);
				instance.set("modKespCompressor.release", 0.050);
				instance.set("modKespCompressor.keysrc", keySource);
				instance.set("modKespCompressor.keygain", std::pow(10.0, keyGainDb / 20.0));
				instance.start(kRate, 2, 2);
				const double mainPeak = std::pow(10.0, level.mainDb / 20.0);
				const double keyPeak = std::pow(10.0, level.keyDb / 20.0);
				// Channels 0 and 1 are the main input, 2 and 3 the side-chain.
				instance.runSeconds([&](int c, std::int64_t frame) { return (c < 2 ? mainPeak : keyPeak) * 2.0 * square(c, frame); }, 0.3);
				const double heard = (keySource > 0.0 ? level.keyDb : level.mainDb) + keyGainDb;
				const double expected = -std::max(0.0, heard - kThreshold) * kSlope;
				const double makeUp = dB(instance.value("modKespCompressor.compgain"));
				for (int c = 0; c < 2; ++c)
				{
					const std::vector<double>& channel = instance.out[std::size_t(c)];
					ASSERT_FALSE(channel.empty());
					EXPECT_NEAR(dB(peakOfLast(channel, 2400) / mainPeak) - makeUp, expected, 0.5) << "channel " << c;
				}
			}
}

// The key filter's band count is stored with the bands. A state kept before it was (band 0
// peaking at 1 kHz, bands 1 and 2 set but never run) restores one band whatever count the
// instance had, and sounds exactly as the same state with a stored count of 1; its other bands
// would be heard with a higher count.
namespace {

const std::string kEq = "modKespCompressor.eq-params.";

std::vector<std::uint8_t> stateBefore()
{
	std::ifstream file(ZEM_TEST_SOURCE_ROOT "/tests/data/state/key-filter-before-band-count.aprs", std::ios::binary);
	return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
}

// A 100 Hz square under a 1 kHz sine, so the key filter's bands shape what is compressed.
double keyTestSignal(int c, std::int64_t frame)
{
	return 0.5 * square(c, frame) + sine(c, frame);
}

std::string loadState(CCompressorInstance& instance, const std::vector<std::uint8_t>& bytes)
{
	return zem_test::takeFirstLine(instance.loadState(bytes.data(), std::int32_t(bytes.size()), true, false));
}

std::vector<std::uint8_t> saveState(CCompressorInstance& instance)
{
	CBuffer<std::uint8_t> bytes;
	EXPECT_EQ(zem_test::takeFirstLine(instance.saveState(bytes, true, false)), "");
	return std::vector<std::uint8_t>(bytes.data(), bytes.data() + bytes.size());
}

// Left channel of half a second after the state is restored on a running instance.
std::vector<double> renderWithState(const std::vector<std::uint8_t>& state, double countBefore = -1.0,
	double countAfter = -1.0)
{
	CCompressorRig rig;
	EXPECT_EQ(rig.error, "");
	CCompressorInstance& instance = *rig.instance;
	if (countBefore >= 0.0)
		instance.set(kEq + "band-count", countBefore);
	instance.start(kRate, 2);
	EXPECT_EQ(loadState(instance, state), "");
	if (countAfter >= 0.0)
		instance.set(kEq + "band-count", countAfter);
	instance.runSeconds(keyTestSignal, 0.5);
	return instance.out[0];
}

} // namespace

// The key filter runs five bands in every instance; the count is no part of a state. A state kept
// when it was (band 0 peaking at 1 kHz, bands 1 and 2 high-passes) loads with the five bands, and
// a count the host set is not saved: states saved with 3 and with 5 bands are the same bytes.
TEST(CSharedDataGraph, TheKeyFilterRunsFiveBandsWhateverAStateHolds)
{
	const std::vector<std::uint8_t> before = stateBefore();
	ASSERT_FALSE(before.empty());
	std::vector<std::uint8_t> savedWithThree;
	{
		CCompressorRig rig;
		ASSERT_EQ(rig.error, "");
		EXPECT_EQ(rig.instance->value(kEq + "band-count"), 5.0);
		rig.instance->set(kEq + "band-count", 3.0);
		savedWithThree = saveState(*rig.instance);
		ASSERT_EQ(loadState(*rig.instance, before), "");
		EXPECT_EQ(rig.instance->value(kEq + "mode", 0, 1), 5.0) << "the bands come back as stored";
	}
	{
		CCompressorRig rig;
		ASSERT_EQ(rig.error, "");
		EXPECT_EQ(saveState(*rig.instance), savedWithThree);
		ASSERT_EQ(loadState(*rig.instance, before), "");
		EXPECT_EQ(rig.instance->value(kEq + "band-count"), 5.0) << "a stored count is passed over";
	}
	EXPECT_NE(renderWithState(before), renderWithState(before, -1.0, 1.0)) << "bands 1 and 2 are heard";
}

// All 32 levels run and their bands are stored: band 31 alone sounds as band 0 alone (the levels
// between read their defaults, "Off"), and a state holding 32 bands restores all of them.
TEST(CSharedDataGraph, ThirtyTwoKeyFilterBandsRunAndAreStored)
{
	const auto render = [](int count, int band, std::vector<std::uint8_t>* saved) {
		CCompressorRig rig;
		EXPECT_EQ(rig.error, "");
		CCompressorInstance& instance = *rig.instance;
		instance.set(kEq + "band-count", count);
		instance.setElement(kEq + "mode", band, 1.0);
		instance.setElement(kEq + "freq", band, 1000.0);
		instance.setElement(kEq + "gain", band, std::pow(10.0, 12.0 / 20.0));
		instance.setElement(kEq + "bw", band, 1.0);
		if (saved != nullptr)
			*saved = saveState(instance);
		instance.start(kRate, 2);
		instance.runSeconds(keyTestSignal, 0.5);
		return instance.out[0];
	};
	std::vector<std::uint8_t> state;
	const std::vector<double> deepest = render(32, 31, &state);
	const std::vector<double> first = render(1, 0, nullptr);
	ASSERT_EQ(deepest.size(), first.size());
	for (std::size_t i = 0; i < first.size(); ++i)
		ASSERT_NEAR(deepest[i], first[i], 1e-12) << i;
	EXPECT_NE(first, render(1, 1, nullptr)) << "band 1 uncounted: no peak";

	CCompressorRig rig;
	ASSERT_EQ(rig.error, "");
	ASSERT_EQ(loadState(*rig.instance, state), "");
	EXPECT_EQ(rig.instance->value(kEq + "band-count"), 5.0) << "the count is the instance's own";
	EXPECT_EQ(rig.instance->value(kEq + "mode", 0, 31), 1.0);
	EXPECT_EQ(rig.instance->value(kEq + "freq", 0, 31), 1000.0);
	EXPECT_EQ(rig.instance->value(kEq + "mode", 0, 30), 0.0);
}

// Every value a registry stores names its parameter for the undo history ("<name> change"):
// a parameter without a visual name would give a step labelled " change".
TEST(CSharedDataGraph, EveryStoredParameterHasAVisualName)
{
	CCompressorRig rig;
	ASSERT_EQ(rig.error, "");
	rig.instance->start(kRate, 2);
	for (const char* name : {"plugin.param-registry", "plugin.param-registry-io", "plugin.param-registry-uicolor",
			 "plugin.param-registry-eq", "plugin.param-registry-triode", "plugin.param-registry-korrenta"})
	{
		auto* registry = dynamic_cast<CAudioParamRegistry*>(rig.instance->getInstanceRoot()->findObject(CString(name)));
		ASSERT_NE(nullptr, registry) << name;
		CAudioPreset stored;
		registry->storeValues(&stored, -1);
		EXPECT_FALSE(stored.values.isEmpty()) << name;
		for (const auto& value : stored.values)
		{
			const CAudioParam* param = registry->findParam(value.key);
			ASSERT_NE(nullptr, param) << name << " " << value.key.toNarrow().c_str();
			EXPECT_FALSE(param->getInfo()->visualName.isEmpty()) << name << " " << value.key.toNarrow().c_str();
		}
	}
}

// With the key spectrum's transforms on the frames' worker (as in a host), every display
// listened to, at 1X and 8X: the audio side takes nothing from the system heap and waits on no
// lock, and the spectrum's packets, filled by the worker, reach its stream.
TEST(CSharedDataGraph, TheSpectrumWorkerKeepsTheAudioSideFreeOfHeapAndLocks)
{
	for (const double oversampling : {1.0, 4.0})
	{
		SCOPED_TRACE(oversampling);
		CCompressorRig rig;
		ASSERT_EQ(rig.error, "");
		CCompressorInstance& instance = *rig.instance;
		instance.set("oversampling", oversampling);
		instance.start(kRate, 2);
		instance.isRecording = false;
		instance.getEnv()->analysesOffThread.store(true);
		CAudioVizCollector& viz = *instance.vizCollector();
		for (const char* stream : kStreams)
			viz.addVizListener(viz.acquireVizEntry(CString(stream)));
		const CCompressorInstance::Signal signal = [](int channel, std::int64_t frame) {
			return (channel == 0 ? 0.5 : 0.3) * std::sin(0.031 * double(frame)) + 0.2 * square(channel, frame);
		};
		const auto round = [&](std::int32_t blocks, zem_test::CAllocationCounts& audio) {
			for (std::int32_t b = 0; b < blocks; ++b)
			{
				if (b % 5 == 0)
					drainViz(viz);
				CAudioThread::mark(true);
				{
					zem_test::CAllocationScope scope;
					instance.run(signal, 512);
					audio.heapCalls += scope.counts().heapCalls;
					audio.mutexWaits += scope.counts().mutexWaits;
				}
				CAudioThread::mark(false);
			}
		};
		zem_test::CAllocationCounts warmUp;
		round(200, warmUp);
		zem_test::CAllocationCounts counted;
		round(static_cast<std::int32_t>(2.0 * kRate / 512.0), counted);
		if (zem_test::allocationHookActive())
		{
			EXPECT_EQ(counted.heapCalls, 0u);
			EXPECT_EQ(counted.mutexWaits, 0u);
		}
		drainViz(viz);
		CAudioVizEntry* spectrum = viz.acquireVizEntry(CString("plugin.modMain.modKespCompressor.modSpectrum"));
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		while (spectrum->queue->pendingCount() == 0 && std::chrono::steady_clock::now() < deadline)
			instance.run(signal, 512);
		EXPECT_GT(spectrum->queue->pendingCount(), 0);
	}
}

} // namespace
} // namespace ZEM_UNITY_ID
