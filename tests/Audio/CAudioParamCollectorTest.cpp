/*
 * Checks the collector that owns the parameters: claiming by name prefix, remaps, host edits, the
 * queue of changes for the audio thread and the link to application data. Most tests follow one
 * path: a write changes a parameter's current values and queues a record, takePendingChanges
 * detaches the queue, applyPendingChanges brings it into the process values, and the taker frees
 * the list. The env's processing flag decides whether neighbouring records merge. A write from the
 * audio thread that would have to wait is parked instead and lands with replayDeferredValues,
 * unless a newer one got there first.
 */
#include "Audio/CAudioParamCollector.h"

#include "Audio/CAudioExtParamHostBridge.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioThread.h"
#include "support/AllocationHook.h"
#include "support/TempFolder.h"
#include "Core/CAppData.h"
#include "Core/CAppDataListener.h"
#include "Core/CAppDataStrings.h"
#include "Core/CTypeCode.h"
#include "Core/CUpdateListener.h"
#include "Platform/CMainLoop.h"
#include "support/LogCapture.h"
#include "support/ParamCollectorFixture.h"
#include "support/ThreadTest.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using Values = std::vector<double>;
using zem_test::realBlock;

namespace {

// Adds nothing to the fixture; it only gives these tests a suite name of their own.
class CAudioParamCollectorTest : public zem_test::CParamCollectorFixture
{
};

// A registry of a fixed prefix that claims what it is offered and records it.
class CRecordingRegistry : public CAudioParamRegistry
{
public:
	// The list of offers belongs to the test and is shared by its registries, so that the order
	// between them can be seen.
	CRecordingRegistry(const char* prefix, bool enumerated, std::vector<std::string>* offers)
		: m_prefix(prefix), m_enumerated(enumerated), m_offers(offers)
	{
	}
	CString getHierarchyPrefix() const override { return m_prefix; }
	bool isEnumerated() const override { return m_enumerated; }
	// Since each offer is claimed, it depends on isEnumerated alone whether the registries behind
	// this one are asked too.
	bool claimParam(CAudioParam* param) override
	{
		m_offers->push_back(std::string(m_prefix.c_str()) + " " + zem_test::text(param->getName()));
		return true;
	}
	// Goes into the same list as the offers, which shows that presets are applied after the
	// claiming is done.
	void applyDefaultPreset() override { m_offers->push_back(std::string(m_prefix.c_str()) + " default"); }

private:
	CString m_prefix;
	bool m_enumerated;
	std::vector<std::string>* m_offers;
};

// Records the order of delivered edits and, on index 1, queues another one from inside the
// delivery.
class CRecordingBridge : public CAudioExtParamHostBridge
{
public:
	explicit CRecordingBridge(CAudioParamCollector* collector) : m_collector(collector) {}
	void performHostEdit(std::int32_t index, double) override
	{
		edits.push_back(index);
		// An edit queued during the delivery follows in the same call.
		if (index == 1)
			m_collector->queueNotification(this, 2, 0.5);
	}
	std::vector<std::int32_t> edits;

private:
	CAudioParamCollector* m_collector;
};

} // namespace

TEST_F(CAudioParamCollectorTest, ClaimsByPrefixMostSpecificFirst)
{
	std::vector<std::string> offers;
	// The broad prefix is added first, so the order of the offers below cannot come from the order
	// of adding.
	CRecordingRegistry main("plugin.modMain.", false, &offers);
	CRecordingRegistry io("plugin.modMain.io-params.", false, &offers);
	collector->addRegistry(&main);
	collector->addRegistry(&io);
	// A parameter is made at its first request and found again at the second; before claiming is
	// enabled it is offered to nobody.
	CAudioParam* first = collector->getParam(CString("plugin.modMain.io-params.sidechain"));
	EXPECT_EQ(collector->getParam(CString("plugin.modMain.io-params.sidechain")), first);
	EXPECT_TRUE(offers.empty());
	// The second call must change nothing: the list below holds each offer and each preset once.
	collector->enableClaiming();
	collector->enableClaiming();
	// The longer prefix is asked first. Its claim does not stop the search, because neither
	// registry is enumerated, so the shorter one gets the parameter as well.
	EXPECT_EQ(offers, (std::vector<std::string>{"plugin.modMain.io-params. plugin.modMain.io-params.sidechain",
						  "plugin.modMain. plugin.modMain.io-params.sidechain", "plugin.modMain.io-params. default",
						  "plugin.modMain. default"}));
	EXPECT_EQ(zem_test::takeFirstLine(main.setAttr(CString("full-name"), CString("plugin.main-registry"), true)), "");
	EXPECT_EQ(zem_test::takeFirstLine(io.setAttr(CString("full-name"), CString("plugin.io-registry"), true)), "");
	EXPECT_EQ(collector->findRegistry(CString("plugin.main-registry")), &main);
	EXPECT_EQ(collector->findRegistry(CString("plugin.none")), nullptr);

	// An enumerated registry that claims keeps the parameter from the others.
	offers.clear();
	// "plugin." is the shortest prefix, yet this registry is asked first and its claim ends the
	// search. Claiming is already on, so the new parameter is offered as soon as it is made.
	CRecordingRegistry enumerated("plugin.", true, &offers);
	collector->addRegistry(&enumerated);
	collector->getParam(CString("plugin.modMain.gain"));
	EXPECT_EQ(offers, (std::vector<std::string>{"plugin. plugin.modMain.gain"}));
	// The registries are locals, so they have to leave the collector before they are destroyed.
	collector->removeRegistry(&enumerated);
	collector->removeRegistry(&io);
	collector->removeRegistry(&main);
}

TEST_F(CAudioParamCollectorTest, FollowsRemapsWithoutCycles)
{
	EXPECT_TRUE(collector->addRemap(CString("a"), CString("b")));
	EXPECT_TRUE(collector->addRemap(CString("b"), CString("c")));
	// Both steps are followed, from a over b to c.
	EXPECT_EQ(collector->getRemappedParam(CString("a")), collector->getParam(CString("c")));
	EXPECT_TRUE(collector->isRemapped(CString("a")));
	EXPECT_FALSE(collector->isRemapped(CString("c")));
	zem_test::CLogCapture log;
	// This would close the ring a, b, c, a, and the next line a ring of one. Each is refused with
	// one log line, since following such a ring would never end.
	EXPECT_FALSE(collector->addRemap(CString("c"), CString("a")));
	EXPECT_FALSE(collector->addRemap(CString("d"), CString("d")));
	EXPECT_EQ(log.lines.size(), 2u);
	// The refused remap left no trace: c still leads to itself.
	EXPECT_EQ(collector->getRemappedParam(CString("c")), collector->getParam(CString("c")));
	collector->releaseRemap(CString("a"));
	EXPECT_FALSE(collector->isRemapped(CString("a")));
}

TEST_F(CAudioParamCollectorTest, MergesPendingChangesOnlyWhileInactive)
{
	CAudioParam* p = realParam("plugin.p", "0");
	// The first write covers elements 0 to 3 and the later one starts at 2, so elements 2 and 3
	// are written twice and the result has six.
	const Values first = {1, 2, 3, 4};
	const Values later = {20, 30, 40, 50};
	struct Case
	{
		bool processing;
		int records;
	};
	// While inactive the two writes become one record, while processing they stay two. The process
	// values must come out the same either way.
	for (const Case& c : {Case{false, 1}, Case{true, 2}})
	{
		env->isProcessing = c.processing;
		p->setValues(realBlock(1, 0, first), nullptr, {});
		p->setValues(realBlock(1, 2, later), nullptr, {});
		CAudioParamChangeList* pending = collector->takePendingChanges();
		ASSERT_NE(pending, nullptr);
		EXPECT_EQ(pending->count(), c.records);
		if (!c.processing)
		{
			EXPECT_EQ(pending->head->block.elementOffset, 0);
			EXPECT_EQ(Values(pending->head->block.values, pending->head->block.values + 6), (Values{1, 2, 20, 30, 40, 50}));
		}
		// Records are applied in the order of writing; the other way round, elements 2 and 3 would
		// end as 3 and 4.
		collector->applyPendingChanges(pending);
		// Applying does not free the list, that is left to whoever took it.
		freeParamChangeList(pending);
		EXPECT_EQ(groupOf(p->processValues, 1), (Values{1, 2, 20, 30, 40, 50}));
	}
	env->isProcessing = false;
	const Values one = {1};
	p->setValues(realBlock(1, 0, one), nullptr, {});
	// A write to all groups stands between two writes to group 1. Merging the third into the first
	// would move it ahead of this one, so three records remain.
	p->setValues(realBlock(ALL_GROUPS, 0, one), nullptr, {});
	p->setValues(realBlock(1, 0, one), nullptr, {});
	EXPECT_EQ(pendingCount(), 3);
}

// A host that keeps processing on but stops calling process: the queue stops growing at its
// bound, keeping the latest value per parameter and group, and the audio thread then sees them.
TEST_F(CAudioParamCollectorTest, PendingChangesStopGrowingAtTheirBound)
{
	// The wide ranges leave room for the loop counter, upwards for p and downwards for q, so that
	// each write has its own value.
	CAudioParam* p = realParam("plugin.p", "0", "0", "100000");
	CAudioParam* q = realParam("plugin.q", "0", "-100000", "0");
	env->isProcessing = true;
	// Each round writes twice, so six times the bound is offered to the queue.
	const int writes = 3 * CAudioParamCollector::kPendingBound;
	for (int i = 0; i < writes; ++i)
	{
		// The groups alternate, which together with q makes three series whose latest values must
		// be kept apart.
		p->setValue(i % 2, nullptr, nullptr, i);
		q->setValue(0, nullptr, nullptr, -i);
	}
	CAudioParamChangeList* pending = collector->takePendingChanges();
	ASSERT_NE(pending, nullptr);
	EXPECT_LE(pending->count(), CAudioParamCollector::kPendingBound + 1);
	collector->applyPendingChanges(pending);
	freeParamChangeList(pending);
	// This relies on an even bound, where the last index is odd and belongs to group 1. With 6
	// writes group 0 would end at 4, group 1 at 5 and q at -5.
	EXPECT_EQ(groupOf(p->processValues, 0), (Values{double(writes - 2)}));
	EXPECT_EQ(groupOf(p->processValues, 1), (Values{double(writes - 1)}));
	EXPECT_EQ(groupOf(q->processValues, 0), (Values{double(-(writes - 1))}));
	// Below the bound every change is still its own record.
	p->setValue(0, nullptr, nullptr, 1);
	p->setValue(0, nullptr, nullptr, 2);
	EXPECT_EQ(pendingCount(), 2);
	env->isProcessing = false;
}

TEST_F(CAudioParamCollectorTest, MergeRulesOfChangeRecords)
{
	CAudioParam* p = realParam("plugin.p", "0");
	struct Case
	{
		const char* name;
		std::int32_t offset1;
		Values values1;
		bool replacing1;
		std::int32_t offset2;
		Values values2;
		bool replacing2;
		bool merges;
		// The expected result, read only where the records merge; the other rows leave it empty.
		std::int32_t offset;
		Values values;
	};
	// "after" and "before" tell where the second block starts relative to the first. Blocks that
	// touch or overlap merge and the newer values win: {1, 2, 3} at 0 with {9, 9} at 2 gives {1,
	// 2, 9, 9}. With {1} at 0 and {9} at 2, element 1 would be unknown, so they stay apart. A
	// replacing block also ends the values at its own last element, so {1, 2, 3, 4} with {9} at 1
	// becomes {1, 9}.
	const Case cases[] = {
		{"after, overlapping", 0, {1, 2, 3}, false, 2, {9, 9}, false, true, 0, {1, 2, 9, 9}},
		{"after, with a gap", 0, {1}, false, 2, {9}, false, false, 0, {}},
		{"after, replacing shorter", 0, {1, 2, 3, 4}, false, 1, {9}, true, true, 0, {1, 9}},
		{"before, replacing", 3, {1, 2}, false, 1, {9}, true, true, 1, {9}},
		{"before, extending", 2, {1, 2, 3}, false, 1, {8, 9}, false, true, 1, {8, 9, 2, 3}},
		{"before, covering", 2, {1}, false, 0, {7, 8, 9}, false, true, 0, {7, 8, 9}},
		{"before, with a gap", 4, {1}, false, 0, {7}, false, false, 0, {}},
	};
	for (const Case& c : cases)
	{
		// Names the row in a failure, as all rows share the same checks.
		SCOPED_TRACE(c.name);
		CAudioParamValueBlock b1 = realBlock(0, c.offset1, c.values1, c.replacing1);
		p->currentValues.setBlockFormat(b1);
		CAudioParamChange* change = CAudioParamChange::create(p, b1);
		CAudioParamValueBlock b2 = realBlock(0, c.offset2, c.values2, c.replacing2);
		p->currentValues.setBlockFormat(b2);
		EXPECT_EQ(change->merge(b2), c.merges);
		if (c.merges)
		{
			EXPECT_EQ(change->block.elementOffset, c.offset);
			EXPECT_EQ(Values(change->block.values, change->block.values + change->block.elementCount), c.values);
		}
		CAudioParamChange::destroy(change);
	}
}

TEST_F(CAudioParamCollectorTest, DeliversHostEditsAtTheOutermostEnd)
{
	CRecordingBridge bridge(collector);
	// Three levels are opened, so the first two ends must deliver nothing. The third delivers edit
	// 1, and edit 2, queued by the bridge meanwhile, follows before the call returns.
	collector->beginUpdate();
	collector->beginUpdate();
	collector->beginUpdate();
	collector->queueNotification(&bridge, 1, 0.25);
	collector->endUpdate(CAudioParamCollector::kEndUpdate);
	collector->endUpdate(CAudioParamCollector::kEndUpdate);
	EXPECT_TRUE(bridge.edits.empty());
	collector->endUpdate(CAudioParamCollector::kEndUpdate);
	EXPECT_EQ(bridge.edits, (std::vector<std::int32_t>{1, 2}));
	EXPECT_EQ(collector->updateLevel(), 0);

	// An open registry update holds them.
	bridge.edits.clear();
	// This level needs its own kind of end: the inner pair closes with kEndUpdate, yet the edit
	// waits until kEndRegistryUpdate.
	collector->beginRegistryUpdate();
	collector->beginUpdate();
	collector->queueNotification(&bridge, 3, 1.0);
	collector->endUpdate(CAudioParamCollector::kEndUpdate);
	EXPECT_TRUE(bridge.edits.empty());
	collector->endUpdate(CAudioParamCollector::kEndRegistryUpdate);
	EXPECT_EQ(bridge.edits, (std::vector<std::int32_t>{3}));
}

ZEM_THREAD_TEST_F(CAudioParamCollectorTest, AudioThreadWritesNeitherAllocateNorWait)
{
	if (!zem_test::allocationHookActive())
		GTEST_SKIP() << "sanitizer builds keep their own allocator";
	CAudioParam* p = realParam("plugin.p", "0.5");
	env->isProcessing = true;
	// Does what a processing block does with the queue: take it, apply it, free it.
	auto handOver = [&] {
		CAudioParamChangeList* list = collector->takePendingChanges();
		collector->applyPendingChanges(list);
		freeParamChangeList(list);
	};
	// 10,000 automation writes and 1,000 hand-overs, after a warm-up that fills the pools.
	auto automate = [&](double last) {
		zem_test::CAllocationCounts counts;
		// Each run uses a new thread, which has to mark itself as the audio thread before it
		// writes.
		std::thread audio([&] {
			CAudioThread::mark(true);
			for (int i = 0; i < 100; ++i)
				p->setValue(0, nullptr, nullptr, 0.25);
			handOver();
			zem_test::CAllocationScope scope;
			for (int i = 1; i <= 10000; ++i)
			{
				// Only the very last write carries the expected value, so finding it shows that
				// the end of the series got through. 10000 is a multiple of 10, so that write is
				// handed over too.
				p->setValue(0, nullptr, nullptr, i == 10000 ? last : i * 0.001);
				if (i % 10 == 0)
					handOver();
			}
			counts = scope.counts();
		});
		// The counts are filled in by the thread and may be read only after the join.
		audio.join();
		return counts;
	};
	zem_test::CAllocationCounts free = automate(0.75);
	EXPECT_EQ(free.heapCalls, 0u);
	EXPECT_EQ(free.mutexWaits, 0u);
	EXPECT_EQ(groupOf(p->processValues, 0), (Values{0.75}));

	// With the parameter's mutex held elsewhere the writes wait for the main thread instead.
	p->mutex.lock();
	// The mutex stays locked until the thread has been joined, so a write that waited for it would
	// hang the test here.
	zem_test::CAllocationCounts held = automate(0.5);
	p->mutex.unlock();
	EXPECT_EQ(held.heapCalls, 0u);
	EXPECT_EQ(held.mutexWaits, 0u);
	// None of the 10,100 writes of this run has landed. The replay then brings in the last one,
	// 0.5.
	EXPECT_EQ(groupOf(p->currentValues, 0), (Values{0.75}));
	collector->replayDeferredValues();
	EXPECT_EQ(groupOf(p->currentValues, 0), (Values{0.5}));
}

namespace {

// Runs a function inside the change notification of its parameter.
class CInsideNotification : public CUpdateListener
{
public:
	explicit CInsideNotification(std::function<void()> action) : m_action(std::move(action)) {}
	// Runs within the write that caused the notification, so the collector is still busy with it
	// during the action.
	void onUpdate(const CUpdateInfo*) override { m_action(); }

private:
	std::function<void()> m_action;
};

// Returns when the write has either landed or been parked. It is also called from inside a
// notification, where a write that waited for the main thread would never let the join return.
void writeOnAudioThread(CAudioParam* param, double value)
{
	std::thread audio([&] {
		CAudioThread::mark(true);
		param->setValue(0, nullptr, nullptr, value);
	});
	audio.join();
}

} // namespace

// An automation value parked while the main thread is inside a change notification, then a newer
// one written directly: the replay on the main loop never brings the older one back.
TEST_F(CAudioParamCollectorTest, AParkedValueNeverLandsAfterANewerDirectOne)
{
	CAudioParam* threshold = realParam("plugin.threshold", "0", "-60", "0");
	CAudioParam* other = realParam("plugin.other", "0");
	// The threshold is written while the main thread is still notifying about the other parameter,
	// which is what gets the -30 parked.
	CInsideNotification inside([&] { writeOnAudioThread(threshold, -30.0); });
	inside.setNotifier(collector, other);
	other->setValue(0, nullptr, nullptr, 1.0);
	inside.setNotifier(nullptr);
	EXPECT_EQ(groupOf(threshold->currentValues, 0), (Values{0.0})) << "parked";
	// Nothing is being notified now, so this value lands at once and makes the parked -30 the
	// older one.
	writeOnAudioThread(threshold, -10.0);
	EXPECT_EQ(groupOf(threshold->currentValues, 0), (Values{-10.0}));
	// The replay has to drop the -30; applying it would undo the -10.
	collector->replayDeferredValues();
	EXPECT_EQ(groupOf(threshold->currentValues, 0), (Values{-10.0}));
	// A parked value with nothing newer is still replayed.
	inside.setNotifier(collector, other);
	// 2.0 differs from the 1.0 set before, so this is a change again and triggers the action.
	other->setValue(0, nullptr, nullptr, 2.0);
	inside.setNotifier(nullptr);
	collector->replayDeferredValues();
	EXPECT_EQ(groupOf(threshold->currentValues, 0), (Values{-30.0}));
}

namespace {

// Counts the writes of one application-data item.
class CItemWrites : public CAppDataListener<CItemWrites>
{
public:
	CItemWrites(CAppData* store, const CString& key) : CAppDataListener<CItemWrites>(this) { attach(store, key); }
	// Detaching here, while the object is still whole, keeps a late notification from reaching a
	// destroyed listener.
	~CItemWrites() override { detach(); }
	void onUpdate(const CUpdateInfo*) override { ++count; }
	int count = 0;
};

} // namespace

TEST_F(CAudioParamCollectorTest, GlobalParametersFollowApplicationData)
{
	// The preferences are kept in a temporary folder, away from the user's own.
	zem_test::TempFolder folder;
	CAppData::createScopes(CString("Tembrix"), CString("Audio Plug-Ins"), CString("Kesp Compressor"));
	for (CAppData* scope : {CAppData::getGlobalScope(), CAppData::getGroupScope(), CAppData::getLocalScope()})
		scope->setBaseFolders(CString(), folder.string("prefs/"));
	CMainLoop loop;
	ASSERT_EQ(loop.init(), nullptr);
	// Shared values travel over the main loop, so it is in place before any parameter is tied to
	// the store.
	CMainLoop::setMain(&loop);
	auto turn = [&] {
		// Pumps until nothing is left to do. The limit of 8 keeps a value that bounces between the
		// two collectors from hanging the test.
		for (int i = 0; i < 8 && loop.pump(0) > 0; ++i)
		{
		}
	};
	CAppData* store = CAppData::getLocalScope();
	{
		const CAudioParamInfo* names = define({{"element-size", "1"}, {"data-type", "string"},
			{"converter", "shared::audio.paramcvt.text"}, {"def-values", "Dark"}});
		const CAudioParamInfo* times = define({{"element-size", "1"}, {"converter", "shared::audio.paramcvt.time"},
			{"min-values", "1"}, {"max-values", "1000"}, {"def-values", "20"}});
		const CAudioParamInfo* bytes = define({{"element-size", "1"}, {"data-type", "raw"},
			{"converter", "shared::audio.paramcvt.text"}, {"def-values", ""}});
		// Plays a second instance with the same parameter names, linked to the first only through
		// the store. The test owns it and deletes it below.
		CAudioParamCollector* second = zemNew<CAudioParamCollector>();
		second->setEnv(env);
		for (CAudioParamCollector* c : {collector, second})
		{
			// The three parameters cover text, number and raw data. Each gets its definition
			// before it is tied to the store.
			c->getParam(CString("plugin.mode-name"))->setInfo(names, nullptr, {nullptr, nullptr, true});
			c->getParam(CString("plugin.meter-rmstime"))->setInfo(times, nullptr, {nullptr, nullptr, true});
			c->getParam(CString("plugin.palette"))->setInfo(bytes, nullptr, {nullptr, nullptr, true});
			c->addSharedParam(CString("plugin.mode-name"), store, CString("scheme-name"));
			c->addSharedParam(CString("plugin.meter-rmstime"), store, CString("integration-time"));
			c->addSharedParam(CString("plugin.palette"), store, CString("uicolor-palette"));
		}
		turn();
		CAudioParam* firstName = collector->getParam(CString("plugin.mode-name"));
		CAudioParam* secondName = second->getParam(CString("plugin.mode-name"));
		// Tying a parameter to an item that was never written leaves its default in place.
		EXPECT_EQ(zem_test::text(secondName->getString(0, 0)), "Dark");

		// Attached after the first turn, so it counts only what follows; it detaches at the end of
		// this block, before the scopes are destroyed.
		CItemWrites writes(store, CString("scheme-name"));
		firstName->setString(0, 0, CString("Light"), nullptr, nullptr, {});
		turn();
		EXPECT_EQ(zem_test::text(secondName->getString(0, 0)), "Light");
		// One write: the second collector takes the value over without storing it again, which
		// would make the count 2.
		EXPECT_EQ(writes.count, 1);

		CAudioParam* firstTime = collector->getParam(CString("plugin.meter-rmstime"));
		CAudioParam* secondTime = second->getParam(CString("plugin.meter-rmstime"));
		firstTime->setValue(0, nullptr, nullptr, 0.15);
		turn();
		// The store holds the converted text, not the value: 0.15 becomes "150" and is turned back
		// into 0.15 in the second collector.
		EXPECT_EQ(zem_test::text(loadAppDataString(*store, CString("integration-time"), CString())), "150");
		EXPECT_DOUBLE_EQ(secondTime->currentValues.getGroupValues(0)[0], 0.15);
		// This text is no number. The parameter keeps 0.15 and falls back neither to zero nor to
		// its default.
		saveAppDataString(*store, CString("integration-time"), CString("abc"), nullptr);
		turn();
		EXPECT_DOUBLE_EQ(secondTime->currentValues.getGroupValues(0)[0], 0.15);

		CAudioParam* palette = second->getParam(CString("plugin.palette"));
		CBuffer<std::uint8_t> colours;
		colours.resize(3);
		colours[0] = 1;
		colours[1] = 2;
		colours[2] = 3;
		collector->getParam(CString("plugin.palette"))->setRaw(0, 0, colours, nullptr, nullptr, {});
		turn();
		auto paletteSize = [&] {
			// For raw data the group's number is an index into the data set, so the bytes are
			// looked up through it.
			return palette->currentValues.dataSet.getRaw(static_cast<std::int32_t>(palette->currentValues.getGroupValues(0)[0])).size();
		};
		EXPECT_EQ(paletteSize(), 3);
		// Writes an empty item past both collectors; the palette must keep its 3 bytes.
		store->writeData(CString("uicolor-palette"), CBuffer<std::uint8_t>(), nullptr, typeCode("adat"));
		turn();
		EXPECT_EQ(paletteSize(), 3);
		// Goes before the scopes do, because its parameters are tied to the store.
		zemDelete(second);
	}
	// The loop is a local, so it must stop being the main one before it is destroyed.
	CMainLoop::setMain(nullptr);
	CAppData::destroyScopes();
}

} // namespace
} // namespace ZEM_UNITY_ID
