#include "Audio/CAudioThread.h"
#include "Audio/Processes/CModTriode2.h"
#include "Audio/Processes/CModTriode2Def.h"
#include "Audio/Processes/CModTriode2Preparer.h"

#include "support/AllocationHook.h"
#include "support/ModuleHarness.h"
#include "support/ProcessRig.h"
#include "support/ThreadTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::CProcessRig;

namespace {

double audio(int channel, std::int64_t frame)
{
	return (channel == 0 ? 0.5 : 0.3) * std::sin(0.13 * double(frame));
}

double gain(int, std::int64_t frame)
{
	return 0.6 + 0.3 * std::sin(0.0007 * double(frame));
}

// The compressor's defaults in internal values, by key.
const double kDefaults[CModTriode2Module::kKeyCount] = {1.0, 1.0, 400.0, -5.0, 1000.0, 1.0, 21000.0, 5.0,
	0.25118864315095796};

// A smooth-updating stereo stage at the defaults, fed audio on port 0 and a gain on port 1;
// `storages` receives the parameter values by key.
void connectStage(CProcessRig& rig, std::vector<CAudioParamStorage*>& storages)
{
	for (std::int32_t key = 0; key < CModTriode2Module::kKeyCount; ++key)
	{
		storages.push_back(rig.values({kDefaults[key]}));
		rig.bindKey(key, storages.back());
	}
	rig.addSource(0, {{0, 0, 0}, {1, 0, 0}}, audio);
	rig.addSource(1, {{0, 0, 0}, {1, 0, 0}}, gain);
	rig.connect();
}

constexpr const char* kStage = "<audio:modTriode2 name='p' is-smooth-update='true' xfade-length='0.015'/>";

// Seconds the worker gets to finish the searches posted so far.
constexpr double kPrepareSeconds = 10.0;

// One block, then the worker finishes what the block posted: results are taken in the next block.
void runPrepared(CProcessRig& rig, std::int32_t frames)
{
	rig.runBlock(frames);
	ASSERT_TRUE(CModTriode2Preparer::waitIdle(kPrepareSeconds));
}

// The rest state a stage searches on its own for these settings.
CModTriode2Module::CRestResult searchedDirectly(const double (&values)[CModTriode2Module::kKeyCount])
{
	zem_test::CModuleHarness<CModTriode2Module> direct(48000.0);
	for (std::int32_t key = 0; key < CModTriode2Module::kKeyCount; ++key)
		direct.set(key, values[key]);
	direct.update(true);
	const CModTriode2Module& m = direct.module;
	return {m.A0, m.B0, m.C0, m.runawayLimit, m.isStable};
}

void expectSameRest(const CModTriode2Module& stage, const CModTriode2Module::CRestResult& expected)
{
	EXPECT_EQ(stage.A0, expected.A0);
	EXPECT_EQ(stage.B0, expected.B0);
	EXPECT_EQ(stage.C0, expected.C0);
	EXPECT_EQ(stage.runawayLimit, expected.runawayLimit);
	EXPECT_EQ(stage.isStable, expected.isStable);
}

} // namespace

// The tag builds a stage per channel; each finds its channel of port 1 as the gain input. The
// rest state is searched off the audio thread: the first block passes the drive on, the stage
// starts from rest in the next one and fades over from the drive within 15 ms; from then on it
// matches the module driven directly from the same sample.
TEST(CModTriode2, StagePerChannelWithTheGainOfPort1)
{
	CProcessRig rig("test/triode/port1.xml", kStage);
	ASSERT_TRUE(CModTriode2Preparer::isRunning());
	std::vector<CAudioParamStorage*> storages;
	connectStage(rig, storages);
	constexpr int kBlock = 256;
	for (int block = 0; block < 12; ++block)
		runPrepared(rig, kBlock);
	auto* terminal = rig.as<CAudioProcessTerminalBase>();
	ASSERT_NE(terminal, nullptr);
	ASSERT_EQ(terminal->slotCount(), 2);
	constexpr int kFade = 720;
	for (int channel = 0; channel < 2; ++channel)
	{
		auto* stage = dynamic_cast<CModTriode2Module*>(terminal->slot(channel)->current);
		ASSERT_NE(stage, nullptr);
		EXPECT_NE(stage->secondInput, nullptr);
		EXPECT_TRUE(stage->hasRestState());
		expectSameRest(*stage, searchedDirectly(kDefaults));

		const std::vector<double>& out = *rig.channel(channel);
		ASSERT_EQ(out.size(), std::size_t(12 * kBlock));
		for (int i = 0; i < kBlock; ++i)
			ASSERT_EQ(out[std::size_t(i)], audio(channel, i) * gain(channel, i)) << i;

		zem_test::CModuleHarness<CModTriode2Module> direct(48000.0);
		for (std::int32_t key = 0; key < CModTriode2Module::kKeyCount; ++key)
			direct.set(key, kDefaults[key]);
		direct.update(true);
		const int count = 11 * kBlock;
		std::vector<double> x(static_cast<std::size_t>(count));
		std::vector<double> g(static_cast<std::size_t>(count));
		for (int i = 0; i < count; ++i)
		{
			x[std::size_t(i)] = audio(channel, kBlock + i);
			g[std::size_t(i)] = gain(channel, kBlock + i);
		}
		CAudioChannelSource second;
		second.buffer = g.data();
		direct.module.secondInput = &second;
		const std::vector<double> expected = direct.run(x, count);
		direct.module.secondInput = nullptr;
		double fadeStart = 0.0;
		for (int i = 0; i < count; ++i)
		{
			const double v = out[std::size_t(kBlock + i)];
			if (i >= kFade)
				ASSERT_EQ(v, expected[std::size_t(i)]) << channel << " " << i;
			else
				fadeStart = std::max(fadeStart, std::fabs(v));
		}
		EXPECT_TRUE(std::isfinite(fadeStart));
	}
}

// A stage that joins a playing stream (its terminal reset after blocks have played) behind a new
// oversampling chain meets the chain's silence first, up to the input latency: its fade and
// warm-up start with the signal, so what follows the gap is what a stage that joined at the
// signal's return gives, sample for sample, and in the gap the drive passes on.
TEST(CModTriode2, AStageJoiningBeforeAGapStartsWithTheSignal)
{
	constexpr int kBlock = 512;
	constexpr std::int64_t kJoin = 8 * kBlock;
	// The chain's silence, but for the faint leading ripples of a linear-phase chain's filters.
	const auto gapped = [](int channel, std::int64_t frame) {
		return (frame >= kJoin && frame < kJoin + kBlock ? 1e-5 : 1.0) * audio(channel, frame);
	};
	std::vector<std::vector<double>> outputs;
	for (const std::int64_t resetAt : {kJoin, kJoin + kBlock})
	{
		CProcessRig rig("test/triode/gap.xml", kStage);
		for (std::int32_t key = 0; key < CModTriode2Module::kKeyCount; ++key)
			rig.bindKey(key, rig.values({kDefaults[key]}));
		rig.addSource(0, {{0, 0, kBlock}, {1, 0, kBlock}}, gapped);
		rig.addSource(1, {{0, 0, kBlock}, {1, 0, kBlock}}, gain);
		rig.connect();
		auto* terminal = rig.as<CAudioProcessTerminalBase>();
		for (std::int64_t frame = 0; frame < kJoin + 4 * kBlock; frame += kBlock)
		{
			if (frame == resetAt)
				terminal->reset();
			runPrepared(rig, kBlock);
			rig.env.hasPlayedSinceStart = true;
		}
		outputs.push_back(*rig.channel(0));
	}
	const std::vector<double>& joined = outputs[0];
	const std::vector<double>& atTheSignal = outputs[1];
	ASSERT_EQ(joined.size(), atTheSignal.size());
	for (std::size_t i = std::size_t(kJoin); i < std::size_t(kJoin + kBlock); ++i)
		ASSERT_EQ(joined[i], gapped(0, std::int64_t(i)) * gain(0, std::int64_t(i))) << i;
	for (std::size_t i = std::size_t(kJoin + kBlock); i < joined.size(); ++i)
		ASSERT_EQ(joined[i], atTheSignal[i]) << i;
}

// A parameter change builds a fresh stage (its own search) and cross-fades to it; neither the
// search nor the fade calls the heap, and the output stays finite.
TEST(CModTriode2, ChangesCrossFadeWithoutHeapCalls)
{
	CProcessRig rig("test/triode/fade.xml", kStage);
	std::vector<CAudioParamStorage*> storages;
	connectStage(rig, storages);
	const double powers[] = {300.0, 500.0};
	const auto run = [&](int blocks) {
		for (int block = 0; block < blocks; ++block)
		{
			if (block % 25 == 0)
			{
				const double power = powers[(block / 25) % 2];
				storages[CModTriode2Module::kKeyPower]->setDefaultElements(&power, 1, nullptr);
				rig.changeKey(CModTriode2Module::kKeyPower);
			}
				runPrepared(rig, 512);
		}
	};
	// The first round lets the pools and the recording grow.
	run(100);
	rig.sink->channels[0].reserve(rig.sink->channels[0].size() + 400 * 512);
	rig.sink->channels[1].reserve(rig.sink->channels[1].size() + 400 * 512);
	{
		zem_test::CAllocationScope scope;
		run(400);
		const std::uint64_t heapCalls = scope.counts().heapCalls;
		if (zem_test::allocationHookActive())
		{
			EXPECT_EQ(heapCalls, 0u);
		}
	}
	// Once the worker is done the last change has been taken over.
	runPrepared(rig, 512);
	for (int block = 0; block < 4; ++block)
		runPrepared(rig, 512);
	auto* terminal = rig.as<CAudioProcessTerminalBase>();
	auto* stage = dynamic_cast<CModTriode2Module*>(terminal->slot(0)->current);
	ASSERT_NE(stage, nullptr);
	EXPECT_EQ(stage->P, 500.0);
	for (int channel = 0; channel < 2; ++channel)
		for (double v : *rig.channel(channel))
			ASSERT_TRUE(std::isfinite(v));
}

// A reset on the audio thread (a parked stage taken back into the graph) while a changed
// setting is still searched: the stage with the newest settings takes over at once, passes its
// drive on until the worker's result comes back and then holds that rest state; no heap call
// and no lock wait on the way.
TEST(CModTriode2, AResetTakesOverTheStageStillSearched)
{
	CProcessRig rig("test/triode/reset.xml", kStage);
	std::vector<CAudioParamStorage*> storages;
	connectStage(rig, storages);
	auto* terminal = rig.as<CAudioProcessTerminalBase>();
	double values[CModTriode2Module::kKeyCount];
	std::copy(std::begin(kDefaults), std::end(kDefaults), values);
	const auto changeAndReset = [&](double power) {
		values[CModTriode2Module::kKeyPower] = power;
		storages[CModTriode2Module::kKeyPower]->setDefaultElements(&values[CModTriode2Module::kKeyPower], 1, nullptr);
		rig.changeKey(CModTriode2Module::kKeyPower);
		rig.runBlock(512);
		ASSERT_NE(terminal->slot(0)->pending, nullptr);
		terminal->reset();
		const auto* taken = dynamic_cast<const CModTriode2Module*>(terminal->slot(0)->current);
		ASSERT_NE(taken, nullptr);
		EXPECT_EQ(taken->P, power);
		EXPECT_EQ(terminal->slot(0)->pending, nullptr);
		rig.runBlock(512);
	};
	for (int block = 0; block < 4; ++block)
		runPrepared(rig, 512);
	// The first round lets the pools grow.
	changeAndReset(300.0);
	for (int block = 0; block < 4; ++block)
		runPrepared(rig, 512);
	for (auto& channel : rig.sink->channels)
		channel.reserve(channel.size() + 8 * 512);
	zem_test::CAllocationCounts counts;
	CAudioThread::mark(true);
	{
		zem_test::CAllocationScope scope;
		changeAndReset(500.0);
		counts = scope.counts();
	}
	CAudioThread::mark(false);
	if (zem_test::allocationHookActive())
	{
		EXPECT_EQ(counts.heapCalls, 0u);
		EXPECT_EQ(counts.mutexWaits, 0u);
	}
	for (int block = 0; block < 4; ++block)
		runPrepared(rig, 512);
	for (int channel = 0; channel < 2; ++channel)
	{
		const CAudioProcessTerminalBase::CModuleSlot& slot = *terminal->slot(channel);
		EXPECT_EQ(slot.pending, nullptr);
		EXPECT_EQ(slot.old, nullptr);
		auto* stage = dynamic_cast<CModTriode2Module*>(slot.current);
		ASSERT_NE(stage, nullptr);
		EXPECT_EQ(stage->P, 500.0);
		expectSameRest(*stage, searchedDirectly(values));
		for (double v : *rig.channel(channel))
			ASSERT_TRUE(std::isfinite(v));
	}
}

// Automation of the stage's settings for seconds on the marked audio thread: the searches all run
// on the preparer's thread, the audio side makes no heap call and never waits for a lock, and
// each replacement holds the very rest state a search of its own settings finds.
ZEM_THREAD_TEST(CModTriode2, SearchesRunConcurrentlyOffTheAudioThread)
{
	CProcessRig rig("test/triode/automation.xml", kStage);
	std::vector<CAudioParamStorage*> storages;
	connectStage(rig, storages);
	double values[CModTriode2Module::kKeyCount];
	std::copy(std::begin(kDefaults), std::end(kDefaults), values);
	// A change every 10 blocks of 512 (about 107 ms), through power, bias and the cathode gain.
	const auto automate = [&](int block) {
		if (block % 10 != 0)
			return;
		const int step = block / 10;
		values[CModTriode2Module::kKeyPower] = 300.0 + 25.0 * (step % 9);
		values[CModTriode2Module::kKeyGridBias] = -5.0 - 0.25 * (step % 5);
		values[CModTriode2Module::kKeyGain1] = 0.8 + 0.05 * (step % 7);
		for (std::int32_t key : {CModTriode2Module::kKeyPower, CModTriode2Module::kKeyGridBias, CModTriode2Module::kKeyGain1})
		{
			storages[std::size_t(key)]->setDefaultElements(&values[key], 1, nullptr);
			rig.changeKey(key);
		}
	};
	// The first round lets the pools, the timers and the recording grow.
	for (int block = 0; block < 200; ++block)
	{
		automate(block);
		runPrepared(rig, 512);
	}
	constexpr int kBlocks = 940; // 10 s at 48 kHz
	for (auto& channel : rig.sink->channels)
		channel.reserve(channel.size() + kBlocks * 512);
	const std::int32_t searchesBefore = CModTriode2Module::audioThreadSearches();
	zem_test::CAllocationCounts counts;
	CAudioThread::mark(true);
	{
		zem_test::CAllocationScope scope;
		for (int block = 0; block < kBlocks; ++block)
		{
			automate(block);
			rig.runBlock(512);
		}
		counts = scope.counts();
	}
	CAudioThread::mark(false);
	EXPECT_EQ(CModTriode2Module::audioThreadSearches(), searchesBefore);
	if (zem_test::allocationHookActive())
	{
		EXPECT_EQ(counts.heapCalls, 0u);
		EXPECT_EQ(counts.mutexWaits, 0u);
	}
	for (int block = 0; block < 4; ++block)
		runPrepared(rig, 512);
	auto* terminal = rig.as<CAudioProcessTerminalBase>();
	for (int channel = 0; channel < 2; ++channel)
	{
		auto* stage = dynamic_cast<CModTriode2Module*>(terminal->slot(channel)->current);
		ASSERT_NE(stage, nullptr);
		EXPECT_EQ(stage->P, values[CModTriode2Module::kKeyPower]);
		expectSameRest(*stage, searchedDirectly(values));
		for (double v : *rig.channel(channel))
			ASSERT_TRUE(std::isfinite(v));
	}
}

} // namespace
} // namespace ZEM_UNITY_ID
