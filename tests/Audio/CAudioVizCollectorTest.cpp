/*
 * Tests a collector that queues packets for named streams and writes them out on request. Listener
 * changes wait until the next block step, which also turns a stream's enable parameter on or off;
 * publishing hands a packet to the collector, and a request empties the queues into an output. The
 * pool's outstanding count serves throughout as proof of where packets are: it rises while they
 * are queued and must return to 0 once they are written, dropped or cleared. The last test runs
 * publishing and requesting on two threads.
 */
#include "Audio/CAudioVizCollector.h"
#include "Audio/CAudioVizDataMeter.h"
#include "Audio/CAudioVizDataPool.h"
#include "Audio/CAudioVizQueue.h"
#include "support/StreamTestSupport.h"
#include "support/VizCollectorFixture.h"
#include "support/ThreadTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::CVizBody;
using zem_test::enableValue;
using zem_test::meterFrom;

namespace {

class CAudioVizCollectorTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		instance = tree.makeInstance("inst");
		viz = instance.viz;
		// Large enough for the 1025 packets of the full-queue test to be out at once; with fewer,
		// the pool could run dry before the queue overflows.
		pool = CAudioVizDataPool::create(1100, zem_test::makeMeterPacket, nullptr);
		entry = viz->acquireVizEntry(CString("inst.modMeter"));
	}
	void TearDown() override
	{
		// Clearing comes before the check, so packets a test left queued do not count as lost;
		// whatever is still outstanding then was never given back.
		viz->clearVizData();
		EXPECT_EQ(pool->outstanding(), 0);
		pool->detach();
	}

	// A positive delta adds that many listeners and a negative one removes them; only one of the
	// loops runs. With -2 the second loop runs for i = 0 and i = -1.
	void listen(CAudioVizEntry* stream, int delta)
	{
		for (int i = 0; i < delta; ++i)
			viz->addVizListener(stream);
		for (int i = 0; i > delta; --i)
			viz->removeVizListener(stream);
	}

	zem_test::CVizTree tree;
	zem_test::CVizInstance instance;
	CAudioVizCollector* viz = nullptr;
	CAudioVizDataPool* pool = nullptr;
	CAudioVizEntry* entry = nullptr;
};

} // namespace

TEST_F(CAudioVizCollectorTest, AnEmptyRequestIsTheTimeAndTheEnd)
{
	viz->runBlockStep(2.5);
	CVizBody body;
	zem_test::requestVizData(viz, body, 60.0);
	// An answer without stream records has this size, which other tests here use to recognise an
	// empty one.
	EXPECT_EQ(body.size, 12u);
	EXPECT_EQ(body.time, 2.5);
	EXPECT_TRUE(body.records.empty());
	// The requested rate is in effect from the next block on.
	EXPECT_EQ(instance.env->frameRate.load(), 30.0);
	viz->runBlockStep(3.0);
	EXPECT_EQ(instance.env->frameRate.load(), 60.0);
}

TEST_F(CAudioVizCollectorTest, EntriesAreMadeOnceWithTheirEnableParameter)
{
	// Asking for a known name must give the same entry, because callers keep the raw pointer.
	EXPECT_EQ(viz->acquireVizEntry(CString("inst.modMeter")), entry);
	ASSERT_NE(entry->enableParam, nullptr);
	EXPECT_EQ(zem_test::text(entry->enableParam->getName()), "inst.modMeter-enable");
	ASSERT_NE(entry->enableParam->getInfo(), nullptr);
	EXPECT_EQ(enableValue(entry), 0.0);
	EXPECT_EQ(zem_test::text(*entry->name), "inst.modMeter");
}

TEST_F(CAudioVizCollectorTest, ListenersSwitchTheStreamInTheNextBlock)
{
	// A listener added and removed before a block changes nothing.
	listen(entry, 1);
	listen(entry, -1);
	viz->processVizBlock(false);
	EXPECT_EQ(entry->listenerCount, 0);
	EXPECT_EQ(enableValue(entry), 0.0);

	listen(entry, 1);
	// Adding a listener alone switches nothing; the parameter follows in the block step below.
	EXPECT_EQ(enableValue(entry), 0.0);
	viz->processVizBlock(false);
	EXPECT_EQ(entry->listenerCount, 1);
	EXPECT_EQ(enableValue(entry), 1.0);

	// A second listener, so that the two removals further down bring the count from 2 to exactly
	// 0.
	listen(entry, 1);
	viz->processVizBlock(false);
	viz->publishVizData(entry, meterFrom(pool, 0.5));
	EXPECT_EQ(pool->outstanding(), 1);

	// The last one leaves: off, and what was queued goes.
	listen(entry, -2);
	viz->processVizBlock(false);
	EXPECT_EQ(entry->listenerCount, 0);
	EXPECT_EQ(enableValue(entry), 0.0);
	EXPECT_EQ(pool->outstanding(), 0);

	// More removals than additions: the count stays at 0 and nothing is switched.
	zem_test::setGroupValue(entry->enableParam, 0, 1.0);
	// The enable value was set to 1 by hand just before. A switch-off caused by the surplus
	// removals would reset it to 0, so finding 1 afterwards shows that a count already at 0
	// triggers nothing.
	listen(entry, -3);
	viz->processVizBlock(false);
	EXPECT_EQ(entry->listenerCount, 0);
	EXPECT_EQ(enableValue(entry), 1.0);
}

TEST_F(CAudioVizCollectorTest, APacketNobodyListensToGoesBackAtOnce)
{
	// The collector owns the packet from this call on, even when no one listens, so the caller
	// must not free it.
	viz->publishVizData(entry, meterFrom(pool, 0.5));
	EXPECT_EQ(pool->outstanding(), 0);
	CVizBody body;
	zem_test::requestVizData(viz, body);
	EXPECT_TRUE(body.records.empty());
}

TEST_F(CAudioVizCollectorTest, ARequestWritesEachStreamOldestFirstAndOnce)
{
	CAudioVizEntry* other = viz->acquireVizEntry(CString("inst.modOther"));
	listen(entry, 1);
	listen(other, 1);
	viz->runBlockStep(1.0);
	// The two streams are published interleaved as 0.1, 0.7, 0.2. The answer groups them by
	// stream, so the first record holds 0.1 and 0.2 in that order.
	viz->publishVizData(entry, meterFrom(pool, 0.1));
	viz->publishVizData(other, meterFrom(pool, 0.7));
	viz->publishVizData(entry, meterFrom(pool, 0.2));

	CVizBody body;
	zem_test::requestVizData(viz, body);
	ASSERT_EQ(body.records.size(), 2u);
	const zem_test::CVizRecord* record = body.find("inst.modMeter");
	ASSERT_NE(record, nullptr);
	ASSERT_EQ(record->packets.size(), 2u);
	EXPECT_EQ(static_cast<CAudioVizDataMeter*>(record->packets[0])->level, 0.1);
	EXPECT_EQ(static_cast<CAudioVizDataMeter*>(record->packets[1])->level, 0.2);
	// Slot -1 marks a packet that did not come through an export slot.
	EXPECT_EQ(record->packets[1]->slot, -1);
	EXPECT_NE(body.find("inst.modOther"), nullptr);
	EXPECT_EQ(pool->outstanding(), 0);

	CVizBody again;
	zem_test::requestVizData(viz, again);
	EXPECT_EQ(again.size, 12u);
}

TEST_F(CAudioVizCollectorTest, AFullQueueDropsTheOldest)
{
	listen(entry, 1);
	viz->processVizBlock(false);
	// The queue holds 1024 packets. The last publish pushes out the packet with level 0, which
	// leaves levels 1 to 1024.
	for (int i = 0; i < 1025; ++i)
		viz->publishVizData(entry, meterFrom(pool, i));
	EXPECT_EQ(pool->outstanding(), 1024);
	EXPECT_EQ(viz->droppedPacketCount(), 1);
	CVizBody body;
	zem_test::requestVizData(viz, body);
	ASSERT_EQ(body.records.size(), 1u);
	const std::vector<CAudioVizData*>& packets = body.records[0].packets;
	ASSERT_EQ(packets.size(), 1024u);
	EXPECT_EQ(static_cast<CAudioVizDataMeter*>(packets.front())->level, 1.0);
	EXPECT_EQ(static_cast<CAudioVizDataMeter*>(packets.back())->level, 1024.0);
}

TEST_F(CAudioVizCollectorTest, AFailedWriteReturnsTheErrorAndReleasesThePackets)
{
	listen(entry, 1);
	viz->processVizBlock(false);
	viz->publishVizData(entry, meterFrom(pool, 0.5));
	zem::test::CRecordingOutput out;
	out.failFromCall = 1;
	const std::string error = zem_test::takeText(viz->writeVizData(out, 30.0), true);
	// The text must carry the cause, the source file that passed it on and the name of the
	// collector object.
	EXPECT_NE(error.find("Write refused."), std::string::npos);
	EXPECT_NE(error.find("Audio/CAudioVizCollector"), std::string::npos);
	EXPECT_NE(error.find("inst.viz-collector"), std::string::npos);
	EXPECT_EQ(pool->outstanding(), 0);
}

TEST_F(CAudioVizCollectorTest, ClearingDropsEveryQueuedPacket)
{
	listen(entry, 1);
	viz->processVizBlock(false);
	for (int i = 0; i < 5; ++i)
		viz->publishVizData(entry, meterFrom(pool, i));
	// The five packets return to the pool right here, without a block step or a request in
	// between.
	viz->clearVizData();
	EXPECT_EQ(pool->outstanding(), 0);
	CVizBody body;
	zem_test::requestVizData(viz, body);
	EXPECT_TRUE(body.records.empty());
}

TEST(CAudioVizCollector, InitNeedsItsEnvironmentAndParameterCollector)
{
	zem_test::CVizTree tree;
	CObject* root = nullptr;
	ASSERT_EQ(zem_test::takeFirstLine(tree.tree.root->createChild(root, CString("core:object"), CString("bare"), false)), "");
	CAudioVizCollector* viz = nullptr;
	// Both references name objects that do not exist, so creating the collector has to fail with
	// an error instead of giving a half-connected object.
	CAttrMap attrs = zem_test::attrMapOf({{"env", "^nothing"}, {"param-collector", "^nothing"}});
	const std::string error = zem_test::takeText(
		root->createChild(viz, CString("audio:viz-collector"), CString("viz-collector"), false, nullptr, &attrs), true);
	EXPECT_NE(error.find("refers to a non-existent object"), std::string::npos);
	EXPECT_NE(error.find("Audio/CAudioVizCollector"), std::string::npos);
}

// The audio thread publishes and switches listeners while another thread requests: every packet
// reaches exactly one owner and comes back to the pool (run under ThreadSanitizer).
ZEM_THREAD_TEST(CAudioVizCollector, ConcurrentPublishAndRequest)
{
	zem_test::CVizTree tree;
	zem_test::CVizInstance instance = tree.makeInstance("inst");
	CAudioVizCollector* viz = instance.viz;
	// Far fewer packets than a queue can hold, so the publisher runs out of packets before the
	// queue overflows and has to wait for the requester to return some.
	CAudioVizDataPool* pool = CAudioVizDataPool::create(64, zem_test::makeMeterPacket, nullptr);
	CAudioVizEntry* entry = viz->acquireVizEntry(CString("inst.modMeter"));
	std::atomic<bool> stop{false};
	std::atomic<int> received{0};
	std::thread requester([&] {
		// The stream is listened to half of the time, switching on and off again and again.
		for (int round = 0; !stop.load(); ++round)
		{
			// Listeners are added in rounds 0, 100, 200 and removed in rounds 50, 150, 250, so at
			// most one is registered at a time.
			if (round % 100 == 0)
				viz->addVizListener(entry);
			else if (round % 100 == 50)
				viz->removeVizListener(entry);
			CWriteSeqBuffer out;
			CErrorChain::release(viz->writeVizData(out, 30.0));
			// More than the 12 bytes of an empty answer means that at least one stream record was
			// written.
			if (out.getSize() > 12)
				received.fetch_add(1);
		}
	});
	int published = 0;
	// The loop wants both 20000 published packets and 10 answers with data; the deadline ends it
	// if a slow machine or a stall keeps either from being reached.
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
	while ((published < 20000 || received.load() < 10) && std::chrono::steady_clock::now() < deadline)
	{
		viz->runBlockStep(published / 48000.0);
		// Null means the pool is empty for now; the publisher then yields and tries again without
		// counting a packet.
		if (CAudioVizData* packet = meterFrom(pool, published))
		{
			viz->publishVizData(entry, packet);
			++published;
		}
		else
			std::this_thread::yield();
	}
	stop.store(true);
	// Once the thread is joined, nothing else uses the collector, so the clearing and the
	// outstanding count below are exact.
	requester.join();
	viz->clearVizData();
	EXPECT_GE(received.load(), 10);
	EXPECT_EQ(pool->outstanding(), 0);
	pool->detach();
}

} // namespace
} // namespace ZEM_UNITY_ID
