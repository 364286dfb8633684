#include "Audio/Processes/CModFilterIIRModule.h"

#include "Audio/CAudioEnv.h"
#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Audio/MIRVO/MIRVOBiquadState.h"
#include "Audio/MIRVO/MIRVOKernelInfo.h"
#include "Audio/MIRVO/MIRVOKernels.h"
#include "Audio/Processes/CModFilterIIR.h"
#include "support/AllocationHook.h"
#include "support/FilterGenSupport.h"
#include "support/FilterResponse.h"
#include "support/LogCapture.h"
#include "support/ModuleChain.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <string>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::CFilterValues;
using zem_test::CModuleChain;

namespace {

constexpr double kRate = 48000.0;

double testSignal(int channel, std::int64_t frame)
{
	return 0.5 * std::sin(0.013 * double(frame) + channel) + 0.3 * std::sin(0.41 * double(frame));
}

// One key-filter band ("index" 0 smooth, "freq" 1, "gain" 2, "bw" 3) between a source and a
// recording sink, with the plug-in's shared tree for its generator array.
class CFilterBand
{
public:
	explicit CFilterBand(const std::string& resource, const char* genArray = "shared::audio.keyfilters",
		const std::string& extra = "")
		: chain(resource,
			  extra + "<audio:modFilterIIR name='kf' gen-array='" + genArray + "' xfade-length='0.015'>"
					  "<audio:param-alloc param-name='index' index='0' is-smooth-update='true'/>"
					  "<audio:param-alloc param-name='freq' index='1'/>"
					  "<audio:param-alloc param-name='gain' index='2'/>"
					  "<audio:param-alloc param-name='bw' index='3'/>"
					  "</audio:modFilterIIR>",
			  {"kf"})
	{
	}
	// Type, frequency (Hz), gain (linear) and bandwidth (octaves).
	void start(double index, double freq, double gain, double bw, std::vector<zem::CAudioChannelFormat> format = {{0, 0, 0}})
	{
		chain.bind(0, 0, index, true);
		chain.bind(0, 1, freq);
		chain.bind(0, 2, gain);
		chain.bind(0, 3, bw);
		chain.connect(kRate, std::move(format), testSignal);
	}
	const CModFilterIIRModule& module(int slot = 0) const
	{
		return *static_cast<const CModFilterIIRModule*>(chain.terminals[0]->slot(slot)->current);
	}

	zem_test::CConverterTree shared;
	CModuleChain chain;
};

// The band's input from frame `from` on through stages designed by `generator` and started
// there, run by their kernels directly.
std::vector<double> reference(const CAudioFilterGen* generator, const CFilterValues& values, int from, int frames)
{
	std::vector<double> signal(static_cast<std::size_t>(frames));
	for (int i = 0; i < frames; ++i)
		signal[static_cast<std::size_t>(i)] = testSignal(0, from + i);
	CBucketTable context;
	const auto withKernels = zem_test::design(generator, values, kRate, &context);
	for (std::int32_t s = 0; s < withKernels->stageCount(); ++s)
	{
		const CAudioFilterStage& stage = *withKernels->stages[s];
		std::vector<double> coefficients(static_cast<std::size_t>(stage.coefficientCount()));
		stage.copyCoefficients(coefficients.data());
		zem_test::CKernelStage run(stage.kernelSet->stateBytes);
		run.call(*stage.kernelSet->initKernel, coefficients, kRate);
		signal = run.process(*stage.kernelSet->processKernel, signal, 512);
	}
	return signal;
}

// The vintage input filter's low band (peaking, 24.9 Hz, +3.6 dB, 5 octaves), in a graph whose
// environment is `env`.
void bindVintageLowBand(CFilterBand& band, CAudioEnv& env)
{
	band.chain.context.env = &env;
	band.chain.bind(0, 0, 1.0, true);
	band.chain.bind(0, 1, 24.9);
	band.chain.bind(0, 2, std::pow(10.0, 3.6 / 20.0));
	band.chain.bind(0, 3, 5.0);
}

// What a band adds below a 1 kHz sine at 48 kHz: the largest mean of `out` less `input` over a
// period, from sample `from` on.
template <typename Input>
double addedBelowTheSine(const std::vector<double>& out, std::size_t from, const Input& input)
{
	double added = 0.0;
	for (std::size_t i = from; i + 48 <= out.size(); ++i)
	{
		double sum = 0.0;
		for (std::size_t j = i; j < i + 48; ++j)
			sum += out[j] - input(std::int64_t(j));
		added = std::max(added, std::fabs(sum / 48.0));
	}
	return added;
}

} // namespace

TEST(CModFilterIIRModule, BandsFilterAsTheirGeneratorsDesign)
{
	zem_test::CConverterTree shared;
	auto* keyFilters = dynamic_cast<CAudioFilterGenArray*>(shared.root->findObject(CString("shared::audio.keyfilters")));
	ASSERT_NE(keyFilters, nullptr);
	for (int index : {0, 1, 6, 9})
	{
		CFilterBand band("test/iir/types" + std::to_string(index) + ".xml");
		band.start(index, 1000.0, 2.0, 2.0);
		for (int i = 0; i < 4; ++i)
			band.chain.runBlock(512);
		// A reset starts the stages afresh.
		band.chain.terminals[0]->reset();
		for (int i = 0; i < 4; ++i)
			band.chain.runBlock(512);
		const std::vector<double>& out = band.chain.sink->channels[0];
		const CFilterValues values({{"freq", 1000.0}, {"gain", 2.0}, {"bw", 2.0}});
		std::vector<double> expected = reference(keyFilters->getGenerator(index), values, 0, 2048);
		const std::vector<double> afterReset = reference(keyFilters->getGenerator(index), values, 2048, 2048);
		expected.insert(expected.end(), afterReset.begin(), afterReset.end());
		ASSERT_EQ(out.size(), expected.size());
		for (std::size_t i = 0; i < out.size(); ++i)
			ASSERT_NEAR(out[i], expected[i], 1e-12) << index << " " << i;
		EXPECT_EQ(band.module().runStages.count(), index == 6 ? 2 : index == 0 ? 0 : 1) << index;
		// The generator's values by allocation order.
		EXPECT_EQ(*band.module().paramNames.findValue(CString("freq")), 0);
		EXPECT_EQ(*band.module().paramNames.findValue(CString("gain")), 1);
		EXPECT_EQ(*band.module().paramNames.findValue(CString("bw")), 2);
		EXPECT_EQ(band.module().paramNames.count(), 3);
	}
}

// A relink at the same rate and design (the channel moved to another group) keeps the stages
// running: the output is the filter of the whole signal, not one started again at the relink.
TEST(CModFilterIIRModule, ARelinkToAnotherGroupKeepsTheStagesRunning)
{
	zem_test::CConverterTree shared;
	auto* keyFilters = dynamic_cast<CAudioFilterGenArray*>(shared.root->findObject(CString("shared::audio.keyfilters")));
	ASSERT_NE(keyFilters, nullptr);
	CFilterBand band("test/iir/relink.xml");
	band.start(1, 1000.0, 2.0, 2.0);
	for (int i = 0; i < 4; ++i)
		band.chain.runBlock(512);
	band.chain.source->setFormat({{0, 1, 0}});
	for (int i = 0; i < 4; ++i)
		band.chain.runBlock(512);
	EXPECT_EQ(band.module().group, 1);
	const std::vector<double>& out = band.chain.sink->channels[0];
	const std::vector<double> expected =
		reference(keyFilters->getGenerator(1), CFilterValues({{"freq", 1000.0}, {"gain", 2.0}, {"bw", 2.0}}), 0, 4096);
	ASSERT_EQ(out.size(), expected.size());
	for (std::size_t i = 0; i < out.size(); ++i)
		ASSERT_NEAR(out[i], expected[i], 1e-12) << i;
}

TEST(CModFilterIIRModule, ChangesGlideOrCrossFade)
{
	CFilterBand band("test/iir/changes.xml");
	band.start(1, 1000.0, 2.0, 2.0);
	band.chain.runBlock(512);
	void* state = band.module().runStages[0].state;
	// A frequency change reaches the running state through the update kernel: a 25 ms glide.
	band.chain.change(0, 1, 2000.0);
	band.chain.runBlock(512);
	ASSERT_EQ(band.module().runStages.count(), 1);
	EXPECT_EQ(band.module().runStages[0].state, state);
	EXPECT_EQ(static_cast<const MIRVOBiquadState*>(state)->n, 1200 - 512);
	// Only a value that really changed regenerates.
	band.chain.runBlock(512);
	band.chain.runBlock(512);
	ASSERT_EQ(static_cast<const MIRVOBiquadState*>(state)->n, 0);
	band.chain.change(0, 1, 2000.0);
	band.chain.runBlock(512);
	EXPECT_EQ(static_cast<const MIRVOBiquadState*>(state)->n, 0);
	// A type change cross-fades to a new module whose stages start from their init kernel.
	band.chain.change(0, 0, 6.0);
	band.chain.runBlock(512);
	const auto& slot = *band.chain.terminals[0]->slot(0);
	ASSERT_TRUE(slot.isFading);
	const auto& fresh = *static_cast<const CModFilterIIRModule*>(slot.current);
	EXPECT_EQ(fresh.runStages.count(), 2);
	EXPECT_EQ(std::string(fresh.runStages[0].kernels.processKernel->name), "MIRVO_fltbiqlp");
	EXPECT_EQ(static_cast<const CModFilterIIRModule*>(slot.old)->runStages.count(), 1);
}

// A one-pole band moved above half the rate keeps its filter; moving back glides it.
TEST(CModFilterIIRModule, ADesignThatFailsKeepsTheRunningFilter)
{
	CFilterBand band("test/iir/keep.xml");
	band.start(9, 1000.0, 1.0, 1.0);
	band.chain.runBlock(512);
	band.chain.change(0, 1, 30000.0);
	band.chain.runBlock(512);
	EXPECT_EQ(band.module().runStages.count(), 1);
	EXPECT_EQ(band.module().chain.stageCount(), 1);
	band.chain.change(0, 1, 3000.0);
	band.chain.runBlock(100);
	EXPECT_EQ(band.module().runStages.count(), 1);
	EXPECT_EQ(band.module().values[0], 3000.0);
}

// A design with fewer stages than are running drops the rest, and a stage of another kind
// starts afresh instead of reading a state of the wrong layout.
TEST(CModFilterIIRModule, FewerOrOtherStagesReplaceTheRunningOnes)
{
	CFilterBand band("test/iir/fewer.xml", "^arr",
		"<audio:fltgen-lphp1 name='lp1'/><audio:fltgen-rbj name='lp2' type='0'/>"
		"<audio:fltgen-serial name='pair'><audio:fltgen-serial-item fltgen='^^lp1' adjust='4'/>"
		"<audio:fltgen-serial-item fltgen='^^lp2'/></audio:fltgen-serial>"
		"<audio:fltgen-array name='arr'><audio:fltgen-array-item index='0' fltgen='^^pair'/></audio:fltgen-array>");
	band.start(0, 1000.0, 1.0, 1.0);
	band.chain.runBlock(256);
	ASSERT_EQ(band.module().runStages.count(), 2);
	EXPECT_EQ(std::string(band.module().runStages[0].kernels.processKernel->name), "MIRVO_fltlp1");
	// 4 × 8 kHz lies above half the rate: only the biquad is designed.
	band.chain.change(0, 1, 8000.0);
	band.chain.runBlock(256);
	ASSERT_EQ(band.module().runStages.count(), 1);
	EXPECT_EQ(std::string(band.module().runStages[0].kernels.processKernel->name), "MIRVO_fltbiqlp");
	for (double v : band.chain.sink->channels[0])
		ASSERT_TRUE(std::isfinite(v));
}

TEST(CModFilterIIRModule, MissingArrayPassesThrough)
{
	zem_test::CLogCapture log;
	CFilterBand band("test/iir/missing.xml", "nope");
	band.start(1, 1000.0, 2.0, 2.0);
	band.chain.runBlock(64);
	ASSERT_GE(log.lines.size(), 1u);
	EXPECT_EQ(log.lines.back(), "The 'gen-array' 'nope' not found. // plugin.kf");
	for (int i = 0; i < 64; ++i)
		ASSERT_EQ(band.chain.sink->channels[0][static_cast<std::size_t>(i)], testSignal(0, i));
}

// The vintage input's low band (+3.6 dB at 24.9 Hz over 5 octaves) in a terminal that rejoins a
// graph whose stream has played, as when its path is switched in: a -3 dBFS 1 kHz sine plays on
// through the join, or, as behind a new oversampling chain, leaves a gap of the input latency's
// silence first. Started from rest at the sine's step, the band would ring at its low corners (an
// offset a triode stage behind it turns into a swell); it eases in instead: what it adds below
// the sine stays under 0.2 % of the sine, and from 20 ms on the output is the steady filtered sine.
// The ease takes nothing from the heap.
TEST(CModFilterIIRModule, AFilterJoiningAPlayingStreamEasesInWithoutRinging)
{
	struct Case
	{
		const char* name;
		std::int32_t gap;
	};
	constexpr std::int64_t kJoin = 512 * 64;
	constexpr double kAmplitude = 0.70794578438413791;
	for (const Case& c : {Case{"into the signal", 0}, Case{"after a gap", 500}})
	{
		SCOPED_TRACE(c.name);
		const auto sine = [&](std::int64_t frame) {
			// The chain's silence, but for the faint leading ripples of a linear-phase chain's filters.
			const double level = frame >= kJoin && frame < kJoin + c.gap ? 1e-5 : 1.0;
			return level * kAmplitude * std::sin(2.0 * std::numbers::pi * 1000.0 * double(frame) / kRate);
		};
		CAudioEnv env;
		// The band that rejoins, and one that played all along (never reset, no gap).
		CFilterBand joined("test/iir/joined.xml", "shared::audio.fltarray.std");
		CFilterBand steady("test/iir/steady.xml", "shared::audio.fltarray.std");
		for (CFilterBand* band : {&joined, &steady})
			bindVintageLowBand(*band, env);
		joined.chain.connect(kRate, {{0, 0, c.gap}}, [&](int, std::int64_t frame) { return sine(frame); });
		steady.chain.connect(kRate, {{0, 0, c.gap}},
			[](int, std::int64_t frame) { return kAmplitude * std::sin(2.0 * std::numbers::pi * 1000.0 * double(frame) / kRate); });
		for (std::int64_t frame = 0; frame < kJoin; frame += 512)
		{
			joined.chain.runBlock(512);
			steady.chain.runBlock(512);
			env.hasPlayedSinceStart = true;
		}
		joined.chain.terminals[0]->reset();
		for (int block = 0; block < 12; ++block)
		{
			joined.chain.runBlock(512);
			steady.chain.runBlock(512);
		}
		const std::vector<double>& out = joined.chain.sink->channels[0];
		const std::vector<double>& reference = steady.chain.sink->channels[0];
		ASSERT_EQ(out.size(), reference.size());
		EXPECT_LT(addedBelowTheSine(out, std::size_t(kJoin), sine), 2e-3 * kAmplitude);
		double farthest = 0.0;
		for (std::size_t i = std::size_t(kJoin + c.gap) + 960; i < out.size(); ++i)
			farthest = std::max(farthest, std::fabs(out[i] - reference[i]));
		EXPECT_LT(farthest, 1e-4 * kAmplitude);
		// Joining again, with the pools grown by the first join, calls the heap no more than
		// playing on does.
		joined.chain.sink->isRecording = false;
		joined.chain.terminals[0]->reset();
		zem_test::CAllocationScope scope;
		for (int block = 0; block < 4; ++block)
			joined.chain.runBlock(512);
		const zem_test::CAllocationCounts counts = scope.counts();
		if (zem_test::allocationHookActive())
		{
			EXPECT_EQ(counts.heapCalls, 0u);
			EXPECT_EQ(counts.mutexWaits, 0u);
		}
	}
}

// A band that filters a playing sine at 96 kHz and is relinked to 48 kHz (an oversampling change
// around it) is designed anew for the new rate; it eases in instead of ringing from rest: what it
// adds below the sine stays under 0.2 % of the sine, and from 20 ms on the output is that of a
// band that played at 48 kHz all along.
TEST(CModFilterIIRModule, AFilterRelinkedToAnotherRateEasesInWithoutRinging)
{
	constexpr double kAmplitude = 0.70794578438413791;
	constexpr std::int64_t kBefore = 512 * 64;
	// The relinked band's source plays 2 kBefore samples at 96 kHz, then goes on at 48 kHz.
	const auto relinkedSine = [](int, std::int64_t frame) {
		const double seconds = frame < 2 * kBefore ? double(frame) / (2.0 * kRate) : double(frame - kBefore) / kRate;
		return kAmplitude * std::sin(2.0 * std::numbers::pi * 1000.0 * seconds);
	};
	const auto sine = [](int, std::int64_t frame) {
		return kAmplitude * std::sin(2.0 * std::numbers::pi * 1000.0 * double(frame) / kRate);
	};
	CAudioEnv env;
	CFilterBand relinked("test/iir/relinked.xml", "shared::audio.fltarray.std");
	CFilterBand steady("test/iir/steady48.xml", "shared::audio.fltarray.std");
	for (CFilterBand* band : {&relinked, &steady})
		bindVintageLowBand(*band, env);
	relinked.chain.connect(2.0 * kRate, {{0, 0, 0}}, relinkedSine);
	steady.chain.connect(kRate, {{0, 0, 0}}, sine);
	for (std::int64_t frame = 0; frame < kBefore; frame += 512)
	{
		relinked.chain.runBlock(512);
		relinked.chain.runBlock(512);
		steady.chain.runBlock(512);
		env.hasPlayedSinceStart = true;
	}
	relinked.chain.source->outputSampleRate = kRate;
	relinked.chain.source->setFormat({{0, 0, 0}});
	relinked.chain.sink->channels[0].clear();
	steady.chain.sink->channels[0].clear();
	for (int block = 0; block < 12; ++block)
	{
		relinked.chain.runBlock(512);
		steady.chain.runBlock(512);
	}
	ASSERT_EQ(relinked.module().sampleRate, kRate);
	const std::vector<double>& out = relinked.chain.sink->channels[0];
	const std::vector<double>& reference = steady.chain.sink->channels[0];
	ASSERT_EQ(out.size(), reference.size());
	EXPECT_LT(addedBelowTheSine(out, 0, [&](std::int64_t frame) { return sine(0, frame + kBefore); }), 2e-3 * kAmplitude);
	double farthest = 0.0;
	for (std::size_t i = 960; i < out.size(); ++i)
		farthest = std::max(farthest, std::fabs(out[i] - reference[i]));
	EXPECT_LT(farthest, 1e-4 * kAmplitude);
}

// A filter of an oversampling chain (built aside) joins with the chain, whose up-sampler fades
// the input in itself: reset while the stream plays, it starts from rest at once, as its stages'
// kernels run from the reset on.
TEST(CModFilterIIRModule, AFilterOfAnOversamplingChainJoinsFromRest)
{
	zem_test::CConverterTree shared;
	auto* keyFilters = dynamic_cast<CAudioFilterGenArray*>(shared.root->findObject(CString("shared::audio.keyfilters")));
	ASSERT_NE(keyFilters, nullptr);
	CAudioEnv env;
	CFilterBand band("test/iir/aside.xml");
	band.chain.context.env = &env;
	band.chain.context.isBuiltAside = true;
	band.start(1, 1000.0, 2.0, 2.0);
	for (int i = 0; i < 4; ++i)
	{
		band.chain.runBlock(512);
		env.hasPlayedSinceStart = true;
	}
	band.chain.terminals[0]->reset();
	for (int i = 0; i < 4; ++i)
		band.chain.runBlock(512);
	const std::vector<double>& out = band.chain.sink->channels[0];
	const std::vector<double> expected =
		reference(keyFilters->getGenerator(1), CFilterValues({{"freq", 1000.0}, {"gain", 2.0}, {"bw", 2.0}}), 2048, 2048);
	ASSERT_EQ(out.size(), 4096u);
	for (std::size_t i = 0; i < expected.size(); ++i)
		ASSERT_NEAR(out[2048 + i], expected[i], 1e-12) << i;
}

// After warm-up, a band swept every block with its type switched every 100 blocks makes no
// system-heap call and waits on no lock.
TEST(CModFilterIIRModule, SweptBandMakesNoHeapCallWhileProcessing)
{
	CFilterBand band("test/iir/realtime.xml");
	band.start(1, 1000.0, 2.0, 2.0, {{0, 0, 0}, {1, 0, 0}});
	band.chain.sink->isRecording = false;
	auto blockAt = [&band](int block) {
		band.chain.change(0, 1, 200.0 + 37.0 * (block % 300));
		if (block % 100 == 0)
			band.chain.change(0, 0, 1 + (block / 100) % 10);
		band.chain.runBlock(512);
	};
	for (int block = 0; block < 1100; ++block)
		blockAt(block);
	zem_test::CAllocationScope scope;
	for (int block = 0; block < 2000; ++block)
		blockAt(block);
	const zem_test::CAllocationCounts counts = scope.counts();
	if (!zem_test::allocationHookActive())
		GTEST_SKIP() << "no allocation hook in this build";
	EXPECT_EQ(counts.heapCalls, 0u);
	EXPECT_EQ(counts.mutexWaits, 0u);
}

} // namespace
} // namespace ZEM_UNITY_ID
