#include "Audio/CAudioProcessTerminalBase.h"

#include "Audio/CAudioBufferCache.h"
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioProcessContext.h"
#include "Audio/CAudioProcessDefBase.h"
#include "support/AllocationHook.h"
#include "support/LogCapture.h"
#include "support/ParamCollectorFixture.h"
#include "support/ProcessGraphSupport.h"
#include "support/ProcessRig.h"
#include "support/XmlTreeLoading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <numbers>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::CRecordingSink;
using zem_test::CSignalSource;

namespace {

// What every test module did, shared by the modules of one test.
struct CModuleLog
{
	int registrations = 0;
	int inits = 0;
	std::vector<int> updatesByGroup = std::vector<int>(4, 0);
	// The gain a module takes at its next update.
	double nextGain = 1.0;
	bool registerUnknown = false;
	// Fresh modules serve another group on their first output.
	bool moveGroupOnInit = false;
	// Polls after an update that a module answers "not prepared yet".
	int pollsUntilPrepared = 0;
	int polls = 0;
};
CModuleLog* g_log = nullptr;

// Multiplies each input by the gain it read at its last update.
class CGainModule : public CAudioModule
{
public:
	void regModuleParams() override
	{
		++g_log->registrations;
		setParamFlag(0, &gainChanged);
		CAudioProcessTerminalBase::regModuleParam(static_cast<CAudioProcessTerminalBase*>(owner), 0, &gainStorage);
		if (g_log->registerUnknown)
			CAudioProcessTerminalBase::regModuleParam(static_cast<CAudioProcessTerminalBase*>(owner), 7, &unknownStorage);
	}
	void init() override
	{
		++g_log->inits;
		if (g_log->moveGroupOnInit && outputCount > 0)
			outputs[0].group = 3;
	}
	void updateParams() override
	{
		++g_log->updatesByGroup[static_cast<std::size_t>(group)];
		if (gainChanged != 0)
			gain = g_log->nextGain;
		pollsLeft = g_log->pollsUntilPrepared;
	}
	bool pollPrepared() override
	{
		++g_log->polls;
		if (pollsLeft == 0)
			return true;
		--pollsLeft;
		return false;
	}
	void process() override
	{
		for (std::int32_t i = 0; i < outputCount; ++i)
		{
			auto* out = static_cast<double*>(bufferCache->acquire(static_cast<std::size_t>(frames) * sizeof(double)));
			const double* in = inputs[i]->buffer;
			for (std::int32_t k = 0; k < frames; ++k)
				out[k] = in != nullptr ? in[k] * gain : 0.0;
			outputs[i].buffer = out;
		}
	}

	std::uint8_t gainChanged = 0;
	const CAudioParamStorage* gainStorage = nullptr;
	const CAudioParamStorage* unknownStorage = nullptr;
	double gain = 0.0;
	int pollsLeft = 0;
};

using CGainTerminal = CAudioProcessTerminal<CGainModule>;

CAudioChannelFormat channel(int key, int group = 0)
{
	return CAudioChannelFormat{key, group, 0};
}

class CAudioProcessTerminalTest : public zem_test::CParamCollectorFixture
{
protected:
	void SetUp() override
	{
		CParamCollectorFixture::SetUp();
		g_log = &log;
	}
	void TearDown() override
	{
		g_log = nullptr;
		CParamCollectorFixture::TearDown();
	}

	// A definition with allocation 0 ("gain"), its attributes and the allocation's.
	CAudioProcessDefBase* definition(const std::string& attrs, const std::string& allocAttrs = "")
	{
		std::string error;
		CObject* root = zem_test::loadTree("test/terminal/def" + std::to_string(++made) + ".xml",
			"<core:object><audio:process-def name='t' " + attrs + "><audio:param-alloc param-name='gain' index='0' "
				+ allocAttrs + "/></audio:process-def></core:object>",
			error);
		EXPECT_EQ(error, "");
		return root != nullptr ? dynamic_cast<CAudioProcessDefBase*>(root->findObject(CString("t"))) : nullptr;
	}
	// A terminal fed by a source with the given channels, into a recording sink.
	CGainTerminal& build(CAudioProcessDefBase* def, std::vector<CAudioChannelFormat> format)
	{
		terminal = std::make_unique<CGainTerminal>();
		terminal->bufferCache = &cache;
		terminal->context = &context;
		terminal->fullName = &name;
		terminal->definition = def;
		EXPECT_EQ(terminal->init(), nullptr);
		source = std::make_unique<CSignalSource>(&cache, std::move(format), 44100.0,
			[](int c, std::int64_t frame) { return 1.0 + c + 0.001 * double(frame % 1000); });
		source->connectOutput(terminal.get(), 0, 0);
		sink = std::make_unique<CRecordingSink>(&cache);
		terminal->connectOutput(sink.get(), 0, 0);
		framesRun = 0;
		return *terminal;
	}
	void runBlock(std::int32_t frames)
	{
		source->run(frames);
		framesRun += frames;
		terminal->process();
		if (sink)
			sink->process();
	}
	// A change of allocation 0 in the given groups, seen by the next block.
	void change(std::uint32_t mask, std::int32_t frames = 64)
	{
		terminal->paramTable[0].mask = mask;
		terminal->updatePending = 1;
		runBlock(frames);
		terminal->paramTable[0].mask = 0;
	}
	int totalUpdates() const
	{
		int n = 0;
		for (int u : log.updatesByGroup)
			n += u;
		return n;
	}

	CModuleLog log;
	int made = 0;
	std::int64_t framesRun = 0;
	CAudioBufferCache cache;
	CAudioProcessContext context{nullptr, nullptr, nullptr};
	CString name{"plugin.t"};
	std::unique_ptr<CSignalSource> source;
	std::unique_ptr<CGainTerminal> terminal;
	std::unique_ptr<CRecordingSink> sink;
};

} // namespace

TEST_F(CAudioProcessTerminalTest, FadeLengthFollowsTheDefinition)
{
	context.env = env;
	context.collector = collector;
	struct Case
	{
		const char* attrs;
		int samples;
	};
	for (const Case& c : {Case{"", 4}, Case{"xfade-length='0.015'", 662}, Case{"xfade-length='0'", 4}})
	{
		SCOPED_TRACE(c.attrs);
		build(definition(c.attrs), {channel(0)});
		runBlock(64);
		EXPECT_EQ(terminal->fadeLength, c.samples);
	}
}

TEST_F(CAudioProcessTerminalTest, ModulesPerChannelOrForTheWholePort)
{
	context.env = env;
	context.collector = collector;
	build(definition("is-terminal-whole='true'"), {channel(0), channel(1)});
	runBlock(64);
	ASSERT_EQ(terminal->slotCount(), 1);
	const CAudioModule* whole = terminal->slot(0)->current;
	EXPECT_EQ(whole->inputCount, 2);
	EXPECT_EQ(whole->outputCount, 2);
	EXPECT_EQ(whole->channelKey, -1);
	EXPECT_EQ(terminal->outputChannelCount, 2);

	build(definition(""), {channel(0, 0), channel(1, 1)});
	runBlock(64);
	ASSERT_EQ(terminal->slotCount(), 2);
	for (int s = 0; s < 2; ++s)
	{
		EXPECT_EQ(terminal->slot(s)->current->group, s);
		EXPECT_EQ(terminal->slot(s)->current->channelKey, s);
		EXPECT_EQ(terminal->slot(s)->current->inputCount, 1);
	}
	// Output = input × gain 1 after the first update.
	ASSERT_EQ(sink->channels.size(), 2u);
	EXPECT_DOUBLE_EQ(sink->channels[1][5], 2.005);
}

TEST_F(CAudioProcessTerminalTest, ARemovedChannelsModuleIsReused)
{
	build(definition(""), {channel(0), channel(1)});
	runBlock(64);
	EXPECT_EQ(log.inits, 2);
	EXPECT_EQ(log.registrations, 2);
	const CAudioModule* second = terminal->slot(1)->current;
	source->setFormat({channel(0)});
	runBlock(64);
	EXPECT_EQ(terminal->slotCount(), 1);
	EXPECT_EQ(terminal->retiredCount(), 1);
	source->setFormat({channel(0), channel(1)});
	runBlock(64);
	ASSERT_EQ(terminal->slotCount(), 2);
	EXPECT_EQ(terminal->slot(1)->current, second);
	EXPECT_EQ(log.inits, 3);
	EXPECT_EQ(log.registrations, 2);
}

TEST_F(CAudioProcessTerminalTest, PlainChangesUpdateTheirGroupsModules)
{
	CAudioParamStorage formatted;
	formatted.isFormatSet = true;
	struct Case
	{
		const char* allocAttrs;
		std::vector<int> updated;
	};
	for (const Case& c : {Case{"", {0, 1}}, Case{"use-all-groups='true'", {1, 1}}})
	{
		SCOPED_TRACE(c.allocAttrs);
		build(definition("", c.allocAttrs), {channel(0, 0), channel(1, 1)});
		runBlock(64);
		terminal->paramTable[0].storage = &formatted;
		log.updatesByGroup.assign(4, 0);
		change(1u << 1);
		EXPECT_EQ(log.updatesByGroup[0], c.updated[0]);
		EXPECT_EQ(log.updatesByGroup[1], c.updated[1]);
		EXPECT_EQ(terminal->retiredCount(), 0);
	}
}

// The output of the source's ramp (1 + 0.001 * frame, wrapping every 1000 frames) from frame
// `start` on: a 15 ms raised-cosine fade at 44.1 kHz from gain 1 to gain 3, then gain 3.
void expectFadeToThreeTimes(const std::vector<double>& out, std::int64_t start)
{
	for (int k = 0; k < 700; ++k)
	{
		const double in = 1.0 + 0.001 * double((start + k) % 1000);
		const double e = k < 662 ? 0.5 * std::cos(k * std::numbers::pi / 662) : -0.5;
		ASSERT_NEAR(out[static_cast<std::size_t>(k)], (e + 0.5) * in + (0.5 - e) * 3.0 * in, 1e-9) << k;
	}
}

// A smooth change blends old and fresh module along a raised cosine, then the fresh one alone.
TEST_F(CAudioProcessTerminalTest, SmoothChangesCrossfade)
{
	build(definition("xfade-length='0.015'", "is-smooth-update='true'"), {channel(0)});
	runBlock(64);
	const CAudioModule* first = terminal->slot(0)->current;
	sink->channels.clear();
	log.nextGain = 3.0;
	change(1u, 512);
	const CAudioModule* fresh = terminal->slot(0)->current;
	EXPECT_NE(fresh, first);
	EXPECT_EQ(terminal->slot(0)->old, first);
	for (int b = 0; b < 3; ++b)
		runBlock(512);
	std::vector<double> out = sink->channels[0];
	ASSERT_EQ(out.size(), 4u * 512u);
	const std::int64_t start = 64;
	expectFadeToThreeTimes(out, start);
	// The timer has fired: the old module is retired and only the fresh one runs.
	EXPECT_FALSE(terminal->slot(0)->isFading);
	EXPECT_EQ(terminal->slot(0)->old, nullptr);
	EXPECT_EQ(terminal->retiredCount(), 1);
	EXPECT_EQ(terminal->moduleRunList.count(), 1);
}

// A smooth change that comes with a relink (a new rate, in the block the change arrives) fades as
// it would without the relink, along the new rate's raised cosine; a relink without a change
// keeps the module and its values, and fades nothing.
TEST_F(CAudioProcessTerminalTest, ASmoothChangeWithARelinkCrossfades)
{
	build(definition("xfade-length='0.015'", "is-smooth-update='true'"), {channel(0)});
	runBlock(64);
	const CAudioModule* first = terminal->slot(0)->current;
	source->outputSampleRate = 88200.0;
	source->setFormat({channel(0)});
	runBlock(64);
	EXPECT_EQ(terminal->slot(0)->current, first);
	EXPECT_FALSE(terminal->slot(0)->isFading);
	source->outputSampleRate = 44100.0;
	source->setFormat({channel(0)});
	sink->channels.clear();
	log.nextGain = 3.0;
	const std::int64_t start = framesRun;
	change(1u, 512);
	EXPECT_EQ(terminal->slot(0)->old, first);
	for (int b = 0; b < 3; ++b)
		runBlock(512);
	const std::vector<double>& out = sink->channels[0];
	ASSERT_EQ(out.size(), 4u * 512u);
	expectFadeToThreeTimes(out, start);
	EXPECT_FALSE(terminal->slot(0)->isFading);
	EXPECT_EQ(terminal->moduleRunList.count(), 1);
}

// A fade that runs when a relink comes (a new rate) goes on where it was and keeps its length in
// time: at twice the rate the rest of it takes twice the samples. Counted on at the old rate's
// step, it ran in half the time (four times as fast at 4X: a make-up gain heard 1.5 dB over its
// course at 96 kHz).
TEST_F(CAudioProcessTerminalTest, AFadeRunningAtARelinkGoesOn)
{
	build(definition("xfade-length='0.015'", "is-smooth-update='true'"), {channel(0)});
	runBlock(64);
	sink->channels.clear();
	log.nextGain = 3.0;
	const std::int64_t start = framesRun;
	change(1u, 256);
	ASSERT_TRUE(terminal->slot(0)->isFading);
	source->outputSampleRate = 88200.0;
	source->setFormat({channel(0)});
	for (int b = 0; b < 6; ++b)
		runBlock(256);
	const std::vector<double>& out = sink->channels[0];
	ASSERT_EQ(out.size(), 7u * 256u);
	// 662 samples of fade at 44.1 kHz, 256 of them before the relink; the other 406 take 812.
	const double atRelink = 256.0 * std::numbers::pi / 662.0;
	for (int k = 0; k < 1200; ++k)
	{
		const double in = 1.0 + 0.001 * double((start + k) % 1000);
		const double phase = k < 256 ? k * std::numbers::pi / 662.0 : atRelink + (k - 256) * std::numbers::pi / 1323.0;
		const double e = k < 256 + 812 ? 0.5 * std::cos(phase) : -0.5;
		ASSERT_NEAR(out[static_cast<std::size_t>(k)], (e + 0.5) * in + (0.5 - e) * 3.0 * in, 1e-9) << k;
	}
	EXPECT_FALSE(terminal->slot(0)->isFading);
	EXPECT_EQ(terminal->moduleRunList.count(), 1);
}

// A change during a fade waits for it, then fades again towards the newest values.
TEST_F(CAudioProcessTerminalTest, AChangeDuringAFadeRefadesAfterIt)
{
	build(definition("xfade-length='0.015'", "is-smooth-update='true'"), {channel(0)});
	runBlock(64);
	log.nextGain = 2.0;
	change(1u);
	const CAudioModule* second = terminal->slot(0)->current;
	log.nextGain = 5.0;
	change(1u);
	EXPECT_EQ(terminal->slot(0)->current, second);
	EXPECT_TRUE(terminal->slot(0)->isRefadeRequested);
	for (int b = 0; b < 12 && terminal->slot(0)->current == second; ++b)
		runBlock(64);
	ASSERT_NE(terminal->slot(0)->current, second);
	EXPECT_EQ(terminal->slot(0)->old, second);
	EXPECT_DOUBLE_EQ(static_cast<const CGainModule*>(terminal->slot(0)->current)->gain, 5.0);
	for (int b = 0; b < 14; ++b)
		runBlock(64);
	EXPECT_FALSE(terminal->slot(0)->isFading);
	EXPECT_DOUBLE_EQ(sink->channels[0].back(), 5.0 * (1.0 + 0.001 * double((framesRun - 1) % 1000)));
}

// A change that waits for a running fade is not lost when a reset ends that fade (a host that
// stops processing while automation plays): the sound after the reset plays the newest values
// from its first sample, and the reset takes the replacement from the spares, from no heap.
TEST_F(CAudioProcessTerminalTest, AResetPlaysAChangeThatWaitedForAFade)
{
	build(definition("xfade-length='0.015'", "is-smooth-update='true'"), {channel(0)});
	runBlock(64);
	log.nextGain = 2.0;
	change(1u);
	log.nextGain = 5.0;
	change(1u);
	ASSERT_TRUE(terminal->slot(0)->isRefadeRequested);
	zem_test::CAllocationCounts counts;
	{
		zem_test::CAllocationScope scope;
		terminal->reset();
		counts = scope.counts();
	}
	EXPECT_EQ(counts.heapCalls, 0u);
	EXPECT_FALSE(terminal->slot(0)->isRefadeRequested);
	EXPECT_FALSE(terminal->slot(0)->isFading);
	EXPECT_EQ(terminal->moduleRunList.count(), 1);
	EXPECT_FALSE(terminal->hasPendingTimers());
	sink->channels.clear();
	for (int b = 0; b < 14; ++b)
		runBlock(64);
	EXPECT_DOUBLE_EQ(sink->channels[0].front(), 5.0 * (1.0 + 0.001 * double((framesRun - 14 * 64) % 1000)));
	EXPECT_DOUBLE_EQ(sink->channels[0].back(), 5.0 * (1.0 + 0.001 * double((framesRun - 1) % 1000)));
}

// A replacement that is not prepared yet leaves the running module alone; the terminal looks
// again each block and fades once it is. A newer change replaces the waiting module.
TEST_F(CAudioProcessTerminalTest, AReplacementFadesInOnceItIsPrepared)
{
	build(definition("xfade-length='0.015'", "is-smooth-update='true'"), {channel(0)});
	runBlock(64);
	const CAudioModule* first = terminal->slot(0)->current;
	log.pollsUntilPrepared = 3;
	log.nextGain = 2.0;
	change(1u);
	ASSERT_NE(terminal->slot(0)->pending, nullptr);
	log.nextGain = 4.0;
	change(1u);
	const CAudioModule* newest = terminal->slot(0)->pending;
	ASSERT_NE(newest, nullptr);
	EXPECT_EQ(static_cast<const CGainModule*>(newest)->gain, 4.0);
	const int pollsBefore = log.polls;
	sink->channels.clear();
	runBlock(64);
	runBlock(64);
	EXPECT_EQ(terminal->slot(0)->current, first);
	EXPECT_EQ(sink->channels[0].back(), 1.0 + 0.001 * double((framesRun - 1) % 1000));
	runBlock(64);
	EXPECT_EQ(log.polls - pollsBefore, 3);
	EXPECT_EQ(terminal->slot(0)->current, newest);
	EXPECT_EQ(terminal->slot(0)->pending, nullptr);
	EXPECT_TRUE(terminal->slot(0)->isFading);
	for (int b = 0; b < 14; ++b)
		runBlock(64);
	EXPECT_FALSE(terminal->slot(0)->isFading);
	EXPECT_EQ(terminal->moduleRunList.count(), 1);
	EXPECT_DOUBLE_EQ(sink->channels[0].back(), 4.0 * (1.0 + 0.001 * double((framesRun - 1) % 1000)));
}

// A reset starts the sound afresh with the newest settings whether or not their replacement was
// prepared in time: a waiting replacement takes over at once, without a fade, and finishes its
// preparation itself, so what follows a reset does not depend on how fast a worker was.
TEST_F(CAudioProcessTerminalTest, AResetHandsOverToTheWaitingReplacement)
{
	build(definition("xfade-length='0.015'", "is-smooth-update='true'"), {channel(0)});
	runBlock(64);
	log.pollsUntilPrepared = 3;
	log.nextGain = 4.0;
	change(1u);
	const CAudioModule* newest = terminal->slot(0)->pending;
	ASSERT_NE(newest, nullptr);
	terminal->reset();
	EXPECT_EQ(terminal->slot(0)->current, newest);
	EXPECT_EQ(terminal->slot(0)->pending, nullptr);
	EXPECT_EQ(terminal->slot(0)->old, nullptr);
	EXPECT_FALSE(terminal->slot(0)->isFading);
	EXPECT_EQ(terminal->moduleRunList.count(), 1);
	sink->channels.clear();
	runBlock(64);
	EXPECT_DOUBLE_EQ(sink->channels[0].front(), 4.0 * (1.0 + 0.001 * double((framesRun - 64) % 1000)));
	EXPECT_DOUBLE_EQ(sink->channels[0].back(), 4.0 * (1.0 + 0.001 * double((framesRun - 1) % 1000)));
}

TEST_F(CAudioProcessTerminalTest, OutputsGoToEveryRoute)
{
	build(definition(""), {channel(0)});
	CRecordingSink second(&cache);
	terminal->connectOutput(&second, 0, 0);
	runBlock(64);
	second.process();
	ASSERT_EQ(second.channels.size(), 1u);
	EXPECT_EQ(second.channels[0], sink->channels[0]);

	// Without routes the buffers return to the cache at the block's end.
	terminal->disconnectOutput(&second, 0, 0);
	terminal->disconnectOutput(sink.get(), 0, 0);
	sink.reset();
	cache.reserve(64 * sizeof(double), 8);
	runBlock(64);
	zem_test::CAllocationScope scope;
	for (int i = 0; i < 100; ++i)
		runBlock(64);
	EXPECT_EQ(scope.counts().heapCalls, 0u);
}

TEST_F(CAudioProcessTerminalTest, UnknownIndexIsLoggedAndLeavesTheSlotUnset)
{
	log.registerUnknown = true;
	build(definition(""), {channel(0)});
	zem_test::CLogCapture capture;
	runBlock(64);
	ASSERT_EQ(capture.lines.size(), 1u);
	EXPECT_EQ(capture.lines[0], "regModuleParam error 7 // plugin.t");
	const auto* module = static_cast<const CGainModule*>(terminal->slot(0)->current);
	EXPECT_EQ(module->unknownStorage, nullptr);
	EXPECT_NE(module->gainStorage, nullptr);
}

TEST_F(CAudioProcessTerminalTest, FindPortInputsMatchesKeyThenGroup)
{
	build(definition(""), {channel(0, 0), channel(1, 1)});
	CSignalSource side(&cache, {channel(0, 1), channel(2, 1)}, 44100.0, [](int, std::int64_t) { return 0.0; });
	side.connectOutput(terminal.get(), 1, 0);
	runBlock(16);
	CAudioProcessPort* port1 = terminal->findInputPort(1);
	ASSERT_NE(port1, nullptr);
	const CAudioModule* module = terminal->slot(1)->current;
	CAudioChannelSource* found[2] = {};
	CAudioProcessTerminalBase::findPortInputs(terminal.get(), found, module->inputs, 1, 1);
	// Key 1 is missing from port 1: the last channel of group 1.
	EXPECT_EQ(found[0], port1->slots[1]);
	CAudioProcessTerminalBase::findPortInputs(terminal.get(), found, module->inputs, 1, 5);
	EXPECT_EQ(found[0], nullptr);
	CAudioChannelSource* requested[2] = {port1->slots[0], terminal->slot(0)->current->inputs[0]};
	CAudioProcessTerminalBase::findPortInputs(terminal.get(), found, requested, 2, 1);
	EXPECT_EQ(found[0], port1->slots[0]);
	EXPECT_EQ(found[1], nullptr);
}

// A fresh module whose outputs differ from the old one's replaces it at once.
TEST_F(CAudioProcessTerminalTest, ADifferentOutputLayoutSwitchesWithoutFade)
{
	build(definition("xfade-length='0.015'", "is-smooth-update='true'"), {channel(0)});
	runBlock(64);
	const CAudioModule* first = terminal->slot(0)->current;
	log.moveGroupOnInit = true;
	log.nextGain = 2.0;
	change(1u);
	EXPECT_NE(terminal->slot(0)->current, first);
	EXPECT_FALSE(terminal->slot(0)->isFading);
	EXPECT_EQ(terminal->slot(0)->old, nullptr);
	EXPECT_EQ(terminal->retiredCount(), 1);
	EXPECT_EQ(terminal->moduleRunList.count(), 1);
	EXPECT_DOUBLE_EQ(sink->channels[0].back(), 2.0 * (1.0 + 0.001 * double((framesRun - 1) % 1000)));
}

// Once modules and timers exist, cross-fading and plain blocks make no heap call or lock wait.
TEST_F(CAudioProcessTerminalTest, CrossfadesNeitherAllocateNorLock)
{
	build(definition("xfade-length='0.015'", "is-smooth-update='true'"), {channel(0, 0), channel(1, 1)});
	sink->isRecording = false;
	cache.reserve(256 * sizeof(double), 32);
	auto cycle = [&] {
		change(3u, 256);
		for (int b = 0; b < 6; ++b)
			runBlock(256);
	};
	runBlock(256);
	for (int i = 0; i < 3; ++i)
		cycle();
	zem_test::CAllocationScope scope;
	for (int i = 0; i < 200; ++i)
		cycle();
	EXPECT_EQ(scope.counts().heapCalls, 0u);
	EXPECT_EQ(scope.counts().mutexWaits, 0u);
	EXPECT_EQ(terminal->slotCount(), 2);
}

// A reset ends every fade: the old module is retired and its timer forgotten. The sound then
// starts afresh: a change that comes with the first block after the reset is heard from its first
// sample, as the running module takes it without a fade; a change after that block fades again,
// into the spare the reset left.
TEST_F(CAudioProcessTerminalTest, ResetEndsRunningFades)
{
	build(definition("xfade-length='0.015'", "is-smooth-update='true'"), {channel(0)});
	runBlock(64);
	change(1u);
	ASSERT_TRUE(terminal->slot(0)->isFading);
	terminal->reset();
	EXPECT_FALSE(terminal->slot(0)->isFading);
	EXPECT_EQ(terminal->slot(0)->old, nullptr);
	EXPECT_EQ(terminal->retiredCount(), 1);
	EXPECT_EQ(terminal->moduleRunList.count(), 1);
	EXPECT_FALSE(terminal->hasPendingTimers());
	EXPECT_EQ(terminal->updatePending, 0);
	const CAudioModule* running = terminal->slot(0)->current;
	log.nextGain = 4.0;
	sink->channels.clear();
	change(1u);
	EXPECT_FALSE(terminal->slot(0)->isFading);
	EXPECT_EQ(terminal->slot(0)->current, running);
	EXPECT_DOUBLE_EQ(sink->channels[0].front(), 4.0 * (1.0 + 0.001 * double((framesRun - 64) % 1000)));
	log.nextGain = 5.0;
	change(1u);
	EXPECT_TRUE(terminal->slot(0)->isFading);
	EXPECT_NE(terminal->slot(0)->current, running);
	EXPECT_EQ(terminal->retiredCount(), 0);
}

// With the environment the engine gives it, a reset after blocks played (a host's stop and start
// of processing inside a running stream) starts the sound afresh as every reset does: the fade
// ends, and a change with the next block is heard from its first sample, taken by the module
// that plays on, each time the stream starts again.
TEST_F(CAudioProcessTerminalTest, EveryResetOfARunningStreamStartsTheSoundAfresh)
{
	context.env = env;
	build(definition("xfade-length='0.015'", "is-smooth-update='true'"), {channel(0)});
	for (int round = 0; round < 2; ++round)
	{
		SCOPED_TRACE(round);
		runBlock(64);
		change(1u);
		ASSERT_TRUE(terminal->slot(0)->isFading);
		terminal->reset();
		EXPECT_FALSE(terminal->slot(0)->isFading);
		EXPECT_FALSE(terminal->hasPendingTimers());
		const CAudioModule* running = terminal->slot(0)->current;
		const double gain = 4.0 + round;
		log.nextGain = gain;
		sink->channels.clear();
		change(1u);
		EXPECT_FALSE(terminal->slot(0)->isFading);
		EXPECT_EQ(terminal->slot(0)->current, running);
		EXPECT_DOUBLE_EQ(sink->channels[0].front(), gain * (1.0 + 0.001 * double((framesRun - 64) % 1000)));
	}
}

// A module taken back into a slot (its channel dropped by the layout and brought back) starts as a
// new one would, whatever it held: after a loud stereo block played in real time (the stage's
// rest state searched off the audio thread), a mono block and a reset, the stereo blocks that
// follow (prepared in place) sound in every channel as on a fresh terminal.
TEST(CAudioProcessTerminalBase, AModuleThatJoinsASlotAgainStartsAsANewOne)
{
	struct CCase
	{
		const char* name;
		const char* definition;
		// Values by allocation key (none: the module's unbound values).
		std::vector<double> keys;
	};
	const CCase cases[] = {
		{"envelope", "<audio:modAlphaEnv name='p'/>", {}},
		{"rms", "<audio:modRMS name='p'/>", {}},
		{"triode", "<audio:modTriode2 name='p'/>", {1.0, 1.0, 400.0, -5.0, 1000.0, 1.0, 21000.0, 5.0, 0.25118864315095796}},
		{"uniformer", "<audio:modLatencyUniformer name='p' latencies='768000=584'/>", {}},
	};
	constexpr std::int32_t kBlock = 256;
	constexpr int kBlocks = 8;
	const auto quiet = [](int channel, std::int64_t frame) { return 0.2 * std::sin(0.07 * double(frame) + channel); };
	static int made = 0;
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.name);
		const auto connect = [&c](zem_test::CProcessRig& rig, zem_test::CSignalSource::Signal signal) {
			for (std::size_t key = 0; key < c.keys.size(); ++key)
				rig.bindKey(static_cast<std::int32_t>(key), rig.values({c.keys[key]}));
			rig.addSource(0, {{0, 0, 0}, {1, 0, 0}}, std::move(signal));
			rig.connect();
		};
		zem_test::CProcessRig fresh("test/terminal/join" + std::to_string(++made) + ".xml", c.definition);
		fresh.env.preparesInPlace.store(true);
		connect(fresh, quiet);
		for (int b = 0; b < kBlocks; ++b)
			fresh.runBlock(kBlock);

		zem_test::CProcessRig returning("test/terminal/join" + std::to_string(++made) + ".xml", c.definition);
		std::int64_t quietFrom = -1;
		connect(returning, [&](int channel, std::int64_t frame) {
			return quietFrom < 0 ? 30.0 * std::sin(0.05 * double(frame) + channel) : quiet(channel, frame - quietFrom);
		});
		zem_test::CSignalSource& source = *returning.sources.back();
		returning.runBlock(kBlock);
		source.setFormat({{0, 0, 0}});
		returning.runBlock(kBlock);
		returning.process->reset();
		returning.env.preparesInPlace.store(true);
		quietFrom = 2 * kBlock;
		source.setFormat({{0, 0, 0}, {1, 0, 0}});
		returning.sink->channels.clear();
		for (int b = 0; b < kBlocks; ++b)
			returning.runBlock(kBlock);

		for (int key = 0; key < 2; ++key)
		{
			const std::vector<double>* expected = fresh.channel(key);
			const std::vector<double>* got = returning.channel(key);
			ASSERT_NE(expected, nullptr);
			ASSERT_NE(got, nullptr);
			ASSERT_EQ(got->size(), expected->size());
			std::size_t wrong = 0;
			std::size_t first = got->size();
			double largest = 0.0;
			for (std::size_t i = 0; i < got->size(); ++i)
			{
				const double difference = std::fabs((*got)[i] - (*expected)[i]);
				if (!(difference <= 1e-9) && wrong++ == 0)
					first = i;
				largest = std::max(largest, difference);
			}
			EXPECT_EQ(wrong, 0u) << "channel " << key << " from sample " << first << ", largest difference " << largest;
		}
	}
}

} // namespace
} // namespace ZEM_UNITY_ID
