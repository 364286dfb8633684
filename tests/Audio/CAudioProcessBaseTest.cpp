#include "Audio/CAudioProcessBase.h"

#include "Audio/CAudioLinkDelay.h"
#include "Audio/CAudioParamAllocDef.h"
#include "Audio/CAudioProcessContext.h"
#include "Audio/CAudioProcessDefBase.h"
#include "support/AllocationHook.h"
#include "support/LogCapture.h"
#include "support/ParamCollectorFixture.h"
#include "support/ProcessGraphSupport.h"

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

CAudioChannelFormat channel(int key, int latency = 0, int group = 0, int output = 0)
{
	return CAudioChannelFormat{output * 16 + key, group, latency};
}

// Channel c of source s carries (s + 1) * 1000 + c * 100 + frame % 97.
CSignalSource::Signal numbered(int source)
{
	return [source](int c, std::int64_t frame) { return (source + 1) * 1000.0 + c * 100.0 + double(frame % 97); };
}

// A node that forwards its port 0 to its routes by reference.
class CPassNode : public CAudioProcessBase
{
public:
	explicit CPassNode(CAudioBufferCache* cache)
	{
		bufferCache = cache;
		hasOwnOutputs = false;
	}
	void process() override
	{
		gatherInputs();
		releaseBuffers();
	}
};

class CAudioProcessBaseTest : public zem_test::CParamCollectorFixture
{
protected:
	CSignalSource& source(std::vector<CAudioChannelFormat> format, CSignalSource::Signal signal, double rate = 44100.0)
	{
		sources.push_back(std::make_unique<CSignalSource>(&cache, std::move(format), rate, std::move(signal)));
		return *sources.back();
	}
	CAudioProcessDefBase* definition(std::initializer_list<std::pair<const char*, const char*>> attrs)
	{
		return tree.create<CAudioProcessDefBase>("audio:process-def", attrs);
	}
	void runBlock(CRecordingSink& sink, std::int32_t frames)
	{
		for (auto& s : sources)
			s->run(frames);
		sink.process();
	}

	CAudioBufferCache cache;
	std::vector<std::unique_ptr<CSignalSource>> sources;
};

} // namespace

TEST_F(CAudioProcessBaseTest, SetFormatCountsOnlyRealChanges)
{
	CRecordingSink sink(&cache);
	CAudioProcessLink* link = sink.addInputLink(0, 0);
	const CAudioChannelFormat stereo[] = {channel(0), channel(1)};
	sink.linkChanges = 0;
	link->setFormat(stereo, 2, 48000.0);
	EXPECT_EQ(sink.linkChanges, 1);
	link->setFormat(stereo, 2, 48000.0);
	EXPECT_EQ(sink.linkChanges, 1);
	const CAudioChannelFormat other[] = {channel(0), channel(1, 5)};
	for (const auto& [entries, count, rate] : {std::tuple{other, 2, 48000.0}, std::tuple{stereo, 1, 48000.0}, std::tuple{stereo, 2, 44100.0}})
	{
		const int before = sink.linkChanges;
		link->setFormat(entries, count, rate);
		EXPECT_EQ(sink.linkChanges, before + 1);
		link->setFormat(stereo, 2, 48000.0);
	}
	EXPECT_EQ(link->channelFor(1)->latency, 0);
	EXPECT_EQ(link->channelFor(16), nullptr);
}

TEST_F(CAudioProcessBaseTest, CombiningRules)
{
	struct Case
	{
		const char* mode;
		int sources;
	};
	for (const Case& c : {Case{"", 2}, Case{"avg", 2}, Case{"max", 2}, Case{"", 5}, Case{"Avg", 3}, Case{"avg", 5}, Case{"max", 6}})
	{
		SCOPED_TRACE(std::string(c.mode) + " " + std::to_string(c.sources));
		sources.clear();
		CRecordingSink sink(&cache);
		sink.definition = definition({{"input-combo-mode", c.mode}});
		for (int s = 0; s < c.sources; ++s)
			source({channel(0)}, numbered(s)).connectOutput(&sink, 0, 0);
		runBlock(sink, 64);
		ASSERT_EQ(sink.port0->channelCount, 1);
		EXPECT_EQ(sink.port0->slots[0], &sink.port0->channels[0]);
		for (int i = 0; i < 64; ++i)
		{
			double sum = 0, max = -1e300;
			for (int s = 0; s < c.sources; ++s)
			{
				sum += numbered(s)(0, i);
				max = std::max(max, numbered(s)(0, i));
			}
			const std::string mode = c.mode;
			const double expected = mode == "avg" ? sum / c.sources : mode == "max" ? max : sum;
			ASSERT_NEAR(sink.channels[0][i], expected, 1e-9) << i;
		}
	}
}

// One source: the slot reads the link channel itself and no buffer is made for the port.
TEST_F(CAudioProcessBaseTest, SingleSourceIsReadInPlace)
{
	CRecordingSink sink(&cache);
	source({channel(0), channel(3)}, numbered(0)).connectOutput(&sink, 0, 0);
	runBlock(sink, 32);
	ASSERT_EQ(sink.port0->channelCount, 2);
	CAudioProcessLink* link = sink.inputLinks[0];
	EXPECT_EQ(sink.port0->slots[0], link->channelFor(0));
	EXPECT_EQ(sink.port0->slots[1], link->channelFor(3));
	EXPECT_EQ(sink.port0->channels[1].key, 3);
	EXPECT_EQ(sink.combineList, nullptr);
	EXPECT_EQ(sink.channels[1][5], numbered(0)(1, 5));
}

TEST_F(CAudioProcessBaseTest, FreshNodeRelinksAndUpdatesWithEveryMask)
{
	CRecordingSink sink(&cache);
	CAudioProcessContext context{env, nullptr, collector};
	sink.context = &context;
	auto* def = tree.create<CAudioProcessDefBase>("audio:process-def", {});
	sink.definition = def;
	auto* alloc = tree.create<CAudioParamAllocDef>("audio:param-alloc", {{"param-name", "gain"}});
	const CAudioParamStorage* unboundValues = nullptr;
	std::uint32_t unboundMask = 7;
	sink.bindParam(*alloc, &unboundValues, &unboundMask);
	EXPECT_EQ(unboundValues, &CAudioParamStorage::emptyStorage());

	realParam("plugin.bound", "0.5");
	const CAudioParamStorage* boundValues = nullptr;
	std::uint32_t boundMask = 7;
	sink.bindParamByName(CString("plugin.bound"), &boundValues, &boundMask, false, false);
	EXPECT_EQ(boundValues, &collector->getParam(CString("plugin.bound"))->processValues);

	std::uint32_t seenUnbound = 0, seenBound = 0;
	struct CWatcher : CRecordingSink
	{
		using CRecordingSink::CRecordingSink;
	};
	source({channel(0)}, numbered(0)).connectOutput(&sink, 0, 0);
	bool fired = false;
	sink.addTimer(0.0, &fired);
	EXPECT_EQ(sink.linkChanges, 2);
	runBlock(sink, 64);
	seenUnbound = unboundMask;
	seenBound = boundMask;
	EXPECT_EQ(sink.updates, 1);
	EXPECT_TRUE(sink.sawRelinked);
	EXPECT_TRUE(fired);
	EXPECT_EQ(sink.updatePending, 0);
	// Masks are cleared after the update that saw them.
	EXPECT_EQ(seenUnbound, 0u);
	EXPECT_EQ(seenBound, 0u);
	runBlock(sink, 64);
	EXPECT_EQ(sink.updates, 1);

	// A pending timer keeps the update running each block until it fires.
	bool later = false;
	sink.addTimer(64 / 44100.0 * 1.5, &later);
	runBlock(sink, 64);
	EXPECT_FALSE(later);
	EXPECT_EQ(sink.updatePending, 1);
	runBlock(sink, 64);
	runBlock(sink, 64);
	EXPECT_TRUE(later);
	EXPECT_EQ(sink.updates, 4);
	EXPECT_FALSE(sink.sawRelinked);
}

TEST_F(CAudioProcessBaseTest, MasksAreAllBitsDuringTheUpdateAfterARelink)
{
	struct CMaskWatcher : CRecordingSink
	{
		using CRecordingSink::CRecordingSink;
		void update() override
		{
			CRecordingSink::update();
			seen = *mask;
		}
		std::uint32_t* mask = nullptr;
		std::uint32_t seen = 0;
	};
	CMaskWatcher sink(&cache);
	CAudioProcessContext context{env, nullptr, collector};
	sink.context = &context;
	auto* def = tree.create<CAudioProcessDefBase>("audio:process-def", {});
	sink.definition = def;
	auto* alloc = tree.create<CAudioParamAllocDef>("audio:param-alloc", {{"param-name", "gain"}});
	const CAudioParamStorage* values = nullptr;
	std::uint32_t mask = 0;
	sink.bindParam(*alloc, &values, &mask);
	sink.mask = &mask;
	source({channel(0)}, numbered(0)).connectOutput(&sink, 0, 0);
	runBlock(sink, 16);
	EXPECT_EQ(sink.seen, ~0u);
	EXPECT_EQ(mask, 0u);
}

// A process built aside (an oversampling chain that another thread primes) takes no marks from
// the changes the audio thread applies, which would write into it while the other thread runs
// it; once its owner lets them go, the next block updates every parameter (what changed meanwhile
// included), and later changes mark it as usual until it holds them again.
TEST_F(CAudioProcessBaseTest, AProcessBuiltAsideHoldsItsMarksUntilLetGo)
{
	struct CMaskWatcher : CRecordingSink
	{
		using CRecordingSink::CRecordingSink;
		void update() override
		{
			CRecordingSink::update();
			seen = *mask;
		}
		std::uint32_t* mask = nullptr;
		std::uint32_t seen = 0;
	};
	CMaskWatcher sink(&cache);
	CAudioProcessContext context{env, nullptr, collector};
	context.isBuiltAside = true;
	sink.context = &context;
	CAudioParam* param = realParam("plugin.bound", "0.5");
	const CAudioParamStorage* values = nullptr;
	std::uint32_t mask = 0;
	sink.bindParamByName(CString("plugin.bound"), &values, &mask, false, false);
	sink.mask = &mask;
	source({channel(0)}, numbered(0)).connectOutput(&sink, 0, 0);
	runBlock(sink, 16);
	ASSERT_EQ(sink.updates, 1);

	const std::vector<double> changed = {0.25};
	param->applyToProcessing(zem_test::realBlock(0, 0, changed, true));
	EXPECT_EQ(sink.updatePending, 0);
	EXPECT_EQ(mask, 0u);
	runBlock(sink, 16);
	EXPECT_EQ(sink.updates, 1);

	sink.holdParamMarks(false);
	runBlock(sink, 16);
	EXPECT_EQ(sink.updates, 2);
	EXPECT_EQ(sink.seen, ~0u);
	param->applyToProcessing(zem_test::realBlock(0, 0, changed, true));
	EXPECT_EQ(sink.updatePending, 1);
	runBlock(sink, 16);
	EXPECT_EQ(sink.updates, 3);
	EXPECT_EQ(sink.seen, 1u);

	sink.holdParamMarks(true);
	param->applyToProcessing(zem_test::realBlock(0, 0, changed, true));
	EXPECT_EQ(sink.updatePending, 0);
	EXPECT_EQ(mask, 0u);
}

TEST_F(CAudioProcessBaseTest, UndefinedNameIsLogged)
{
	CRecordingSink sink(&cache);
	CAudioProcessContext context{env, nullptr, collector};
	sink.context = &context;
	const CAudioParamStorage* values = nullptr;
	std::uint32_t mask = 0;
	zem_test::CLogCapture log;
	sink.bindParamByName(CString("plugin.nobody"), &values, &mask, false, false);
	ASSERT_EQ(log.lines.size(), 1u);
	EXPECT_NE(log.lines[0].find("plugin.nobody"), std::string::npos);
}

TEST_F(CAudioProcessBaseTest, PortsComeAndGoWithTheirLinks)
{
	CRecordingSink sink(&cache);
	CRecordingSink after(&cache);
	CSignalSource& a = source({channel(0)}, numbered(0));
	a.connectOutput(&sink, 0, 0);
	a.connectOutput(&sink, 1, 0);
	runBlock(sink, 8);
	ASSERT_NE(sink.findInputPort(1), nullptr);
	EXPECT_EQ(sink.findInputPort(1)->channelCount, 1);

	// With a pass-through route the emptied port stays, without channels, and re-formats its link.
	sink.addPassThrough(1, &after, 0);
	a.disconnectOutput(&sink, 1, 0);
	runBlock(sink, 8);
	ASSERT_NE(sink.findInputPort(1), nullptr);
	EXPECT_EQ(sink.findInputPort(1)->channelCount, 0);
	EXPECT_EQ(after.inputLinks[0]->channelCount, 0);
	sink.removePassThrough(1, &after, 0);
	EXPECT_TRUE(after.inputLinks.isEmpty());
	runBlock(sink, 8);
	EXPECT_EQ(sink.findInputPort(1), nullptr);
	EXPECT_NE(sink.findInputPort(0), nullptr);
}

TEST_F(CAudioProcessBaseTest, OutputSourcesReplaceThePassThrough)
{
	CPassNode container(&cache);
	CRecordingSink first(&cache);
	CRecordingSink second(&cache);
	container.connectOutput(&first, 0, 0);
	container.connectOutput(&second, 2, 0);
	EXPECT_EQ(container.port0->passThroughs.count(), 2);

	CRecordingSink child(&cache);
	container.addOutputSource(&child);
	EXPECT_EQ(container.port0->passThroughs.count(), 0);
	EXPECT_EQ(child.outputRoutes.count(), 2);
	EXPECT_EQ(first.inputLinks.count(), 1);
	container.removeOutputSource(&child);
	EXPECT_EQ(child.outputRoutes.count(), 0);
	EXPECT_EQ(container.port0->passThroughs.count(), 2);
	EXPECT_EQ(first.inputLinks.count(), 1);
	EXPECT_EQ(second.findInputPort(2)->links.count(), 1);

	container.detach();
	EXPECT_TRUE(first.inputLinks.isEmpty());
	EXPECT_TRUE(second.inputLinks.isEmpty());
	EXPECT_TRUE(container.outputRoutes.isEmpty());
}

TEST_F(CAudioProcessBaseTest, PassThroughHandsBuffersOnByReference)
{
	CPassNode middle(&cache);
	CRecordingSink sink(&cache);
	source({channel(0), channel(1)}, numbered(0)).connectOutput(&middle, 0, 0);
	middle.connectOutput(&sink, 0, 0);
	for (int block = 0; block < 3; ++block)
	{
		sources[0]->run(40);
		middle.process();
		sink.process();
	}
	ASSERT_EQ(sink.channels.size(), 2u);
	for (int i = 0; i < 120; ++i)
		ASSERT_EQ(sink.channels[1][i], numbered(0)(1, i)) << i;
}

TEST_F(CAudioProcessBaseTest, TheEighteenthRouteIsRefused)
{
	CSignalSource& a = source({channel(0)}, numbered(0));
	std::vector<std::unique_ptr<CRecordingSink>> sinks;
	for (int i = 0; i < 18; ++i)
		sinks.push_back(std::make_unique<CRecordingSink>(&cache));
	for (int i = 0; i < 17; ++i)
		a.connectOutput(sinks[i].get(), 0, 0);
	zem_test::CLogCapture log;
	a.connectOutput(sinks[17].get(), 0, 0);
	EXPECT_EQ(a.outputRoutes.count(), 17);
	EXPECT_TRUE(sinks[17]->inputLinks.isEmpty());
	EXPECT_EQ(log.lines.size(), 1u);
	a.disconnectOutput(sinks[3].get(), 0, 0);
	EXPECT_EQ(a.outputLinks[3], sinks[4]->inputLinks[0]);
	EXPECT_EQ(a.outputLinks[16], nullptr);
}

// A source that skips a block leaves nothing behind: the buffers of the block before are not
// released a second time (a twice-listed buffer would be handed out twice).
TEST_F(CAudioProcessBaseTest, ReleasedChannelsAreNotReleasedAgain)
{
	CRecordingSink sink(&cache);
	source({channel(0)}, numbered(0)).connectOutput(&sink, 0, 0);
	source({channel(0)}, numbered(1)).connectOutput(&sink, 0, 0);
	runBlock(sink, 64);
	sink.isRecording = false;
	sink.process();
	void* a = cache.acquire(512);
	void* b = cache.acquire(512);
	EXPECT_NE(a, b);
	CAudioBufferCache::release(a);
	CAudioBufferCache::release(b);
}

// Links at latencies 0 and 64: the first is delayed by 64, the result equals the input delayed
// by exactly the difference, and later changes ramp over 15 ms on a raised cosine.
TEST_F(CAudioProcessBaseTest, LatencyAlignment)
{
	CRecordingSink sink(&cache);
	CSignalSource& early = source({channel(0, 0)}, [](int, std::int64_t f) { return double(f + 1); });
	CSignalSource& late = source({channel(1, 64)}, [](int, std::int64_t f) { return -double(f + 1); });
	early.connectOutput(&sink, 0, 0);
	late.connectOutput(&sink, 0, 0);
	runBlock(sink, 256);
	EXPECT_EQ(sink.inputLatency, 64);
	ASSERT_EQ(sink.delayLines.count(), 1);
	EXPECT_EQ(sink.delayLines[0]->line.tap1.delay, 64);
	EXPECT_EQ(sink.delayLines[0]->channel, sink.inputLinks[0]->channelFor(0));
	EXPECT_TRUE(sink.inputLinks[1]->delays.isEmpty());
	for (int c = 0; c < 2; ++c)
		EXPECT_EQ(sink.port0->channels[c].latency, 64);
	for (int i = 0; i < 256; ++i)
	{
		ASSERT_EQ(sink.channels[0][i], i >= 64 ? double(i - 64 + 1) : 0.0) << i;
		ASSERT_EQ(sink.channels[1][i], -double(i + 1)) << i;
	}

	// 0 -> 32: the line ramps from 64 to 32 samples over 662 samples.
	early.setFormat({channel(0, 32)});
	sink.channels.clear();
	runBlock(sink, 100);
	EXPECT_EQ(sink.delayLines[0]->line.rampLength, 662);
	EXPECT_TRUE(sink.delayLines[0]->line.tap1.isRamping);
	// A further change during the ramp waits for its end.
	early.setFormat({channel(0, 0)});
	for (int b = 0; b < 11; ++b)
		runBlock(sink, 100);
	const std::vector<double>& out = sink.channels[0];
	for (int k = 0; k < 662; ++k)
	{
		const double e = 0.5 * std::cos(k * std::numbers::pi / 662);
		const double n = 256 + k + 1;
		ASSERT_NEAR(out[k], (e + 0.5) * (n - 64) + (0.5 - e) * (n - 32), 1e-6) << k;
	}
	for (int k = 662; k < 1200 && k < 662 + 662; ++k)
	{
		const double e = 0.5 * std::cos((k - 662) * std::numbers::pi / 662);
		const double n = 256 + k + 1;
		ASSERT_NEAR(out[k], (e + 0.5) * (n - 32) + (0.5 - e) * (n - 64), 1e-6) << k;
	}

	// reset mid-ramp keeps the target delay and empties the line.
	early.setFormat({channel(0, 32)});
	runBlock(sink, 100);
	ASSERT_TRUE(sink.delayLines[0]->line.tap1.isRamping);
	sink.reset();
	EXPECT_FALSE(sink.delayLines[0]->line.tap1.isRamping);
	EXPECT_EQ(sink.delayLines[0]->line.tap1.delay, 32);
	sink.channels.clear();
	runBlock(sink, 64);
	for (int i = 0; i < 32; ++i)
		EXPECT_EQ(sink.channels[0][i], 0.0) << i;

	// A new sample rate makes every line anew, with its ramp length.
	CAudioLinkDelay* before = sink.delayLines[0];
	early.outputSampleRate = 48000.0;
	late.outputSampleRate = 48000.0;
	early.updateOutputLinks();
	late.updateOutputLinks();
	runBlock(sink, 64);
	ASSERT_EQ(sink.delayLines.count(), 1);
	EXPECT_EQ(sink.delayLines[0]->line.rampLength, 720);
	(void)before;
}

// A delayed channel that joins another group, or comes in another place of its link, keeps the
// samples its line holds: the output goes on without a gap. A channel key the link did not carry
// before starts from an empty line.
TEST_F(CAudioProcessBaseTest, ADelayedChannelKeepsItsLineAcrossAGroupChange)
{
	struct Case
	{
		const char* label;
		std::vector<CAudioChannelFormat> format;
		// Per output channel of the sink, the first sample after the change that is not the
		// input delayed (-1: none).
		int gapEnds[2];
	};
	const Case cases[] = {
		{"right channel to group 1", {channel(0, 0, 0), channel(1, 0, 1)}, {-1, -1}},
		{"both to group 1", {channel(0, 0, 1), channel(1, 0, 1)}, {-1, -1}},
		{"in the other order", {channel(1, 0, 1), channel(0, 0, 0)}, {-1, -1}},
		{"key 1 leaves, key 2 joins", {channel(0, 0, 0), channel(2, 0, 0)}, {-1, 64}},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.label);
		sources.clear();
		CRecordingSink sink(&cache);
		// The key of each output of the early source; its samples tell the key.
		std::vector<int> keys = {0, 1};
		CSignalSource& early = source({channel(0, 0, 0), channel(1, 0, 0)},
			[&keys](int output, std::int64_t f) { return (keys[std::size_t(output)] + 1) * 1000.0 + double(f + 1); });
		source({channel(3, 64)}, [](int, std::int64_t) { return 0.0; }).connectOutput(&sink, 0, 0);
		early.connectOutput(&sink, 0, 0);
		runBlock(sink, 128);
		early.setFormat(c.format);
		keys = {c.format[0].id, c.format[1].id};
		sink.channels.clear();
		runBlock(sink, 128);
		ASSERT_EQ(sink.delayLines.count(), 2);
		for (int k = 0; k < 2; ++k)
		{
			const int key = keys[std::size_t(k)];
			int slot = 0;
			while (slot < sink.port0->channelCount && sink.port0->channels[slot].key != key)
				++slot;
			ASSERT_LT(slot, sink.port0->channelCount);
			const std::vector<double>& out = sink.channels[std::size_t(slot)];
			for (int i = 0; i < 128; ++i)
			{
				const double delayed = (key + 1) * 1000.0 + double(128 + i - 64 + 1);
				const bool isInGap = i < c.gapEnds[k];
				ASSERT_EQ(out[std::size_t(i)], isInGap ? 0.0 : delayed) << "key " << key << ", sample " << i;
			}
		}
	}
}

TEST_F(CAudioProcessBaseTest, CompInputPrimesWithTheFirstSample)
{
	CRecordingSink sink(&cache);
	sink.definition = definition({{"is-comp-input", "true"}});
	source({channel(0, 0)}, [](int, std::int64_t f) { return 5.0 + double(f); }).connectOutput(&sink, 0, 0);
	source({channel(1, 10)}, [](int, std::int64_t) { return 0.0; }).connectOutput(&sink, 0, 0);
	runBlock(sink, 32);
	for (int i = 0; i < 10; ++i)
		EXPECT_EQ(sink.channels[0][i], 5.0) << i;
	EXPECT_EQ(sink.channels[0][10], 5.0);
	EXPECT_EQ(sink.channels[0][11], 6.0);
}

// A delayed buffer that another link shares is delayed into a new buffer; the other reader
// still sees the undelayed samples.
TEST_F(CAudioProcessBaseTest, SharedBuffersAreNotDelayedInPlace)
{
	CRecordingSink sink(&cache);
	CRecordingSink other(&cache);
	CSignalSource& shared = source({channel(0, 0)}, [](int, std::int64_t f) { return double(f + 1); });
	shared.connectOutput(&sink, 0, 0);
	shared.connectOutput(&other, 0, 0);
	source({channel(1, 8)}, [](int, std::int64_t) { return 0.0; }).connectOutput(&sink, 0, 0);
	runBlock(sink, 16);
	other.process();
	EXPECT_EQ(sink.channels[0][8], 1.0);
	EXPECT_EQ(other.channels[0][0], 1.0);
	EXPECT_EQ(other.channels[0][8], 9.0);
}

// Three nodes with combining, a pass-through and a ramping delay line: a warmed cache serves
// 10,000 blocks without the system heap or a lock.
TEST_F(CAudioProcessBaseTest, ProcessingNeitherAllocatesNorLocks)
{
	CPassNode middle(&cache);
	CRecordingSink sink(&cache);
	sink.isRecording = false;
	CSignalSource& a = source({channel(0, 0), channel(1, 0)}, numbered(0));
	CSignalSource& b = source({channel(0, 40), channel(1, 40)}, numbered(1));
	a.connectOutput(&middle, 0, 0);
	b.connectOutput(&middle, 0, 0);
	middle.connectOutput(&sink, 0, 0);
	cache.reserve(512 * sizeof(double), 16);
	CDSPModDelay::reservePages(&cache, CAudioProcessBase::kDelayPageSize, 8);
	auto block = [&] {
		a.run(512);
		b.run(512);
		middle.process();
		sink.process();
	};
	for (int i = 0; i < 4; ++i)
		block();
	const std::vector<CAudioChannelFormat> formats[] = {{channel(0, 0), channel(1, 0)}, {channel(0, 20), channel(1, 0)}};
	zem_test::CAllocationScope scope;
	for (int i = 0; i < 10000; ++i)
	{
		// A latency change every 2000 blocks keeps a line ramping.
		if (i % 2000 == 1)
			a.setFormat(formats[(i / 2000) % 2]);
		block();
	}
	EXPECT_EQ(scope.counts().heapCalls, 0u);
	EXPECT_EQ(scope.counts().mutexWaits, 0u);
	EXPECT_EQ(middle.delayLines.count(), 2);
}

} // namespace
} // namespace ZEM_UNITY_ID
