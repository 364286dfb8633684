#include "Audio/CAudioVizCollector.h"
#include "Audio/CAudioVizDataMeter.h"
#include "Audio/CAudioVizDataPool.h"
#include "support/VizCollectorFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::CVizBody;

namespace {

// Three exporting instances: "src" offers its meter in a slot, "one" and "two" listen there.
class CAudioVizCollectorExport : public ::testing::Test
{
protected:
	void SetUp() override
	{
		src = tree.makeInstance("src", "src.slot");
		one = tree.makeInstance("one", "one.slot");
		two = tree.makeInstance("two", "two.slot");
		slotParam = tree.groupNumberParam(src.params, "src.slot");
		tree.groupNumberParam(src.params, "src.opt1");
		tree.groupNumberParam(src.params, "src.opt2");
		groupNames = tree.textParam(src.params, "plugin.modMain.io-params.group-names");
		instanceName = tree.textParam(src.params, "plugin.modMain.instance-name");
		trackName = tree.textParam(src.params, "plugin.modMain.host-track-name");
		pool = CAudioVizDataPool::create(16, zem_test::makeMeterPacket, nullptr);
		meter = src.viz->acquireVizEntry(CString("src.modMeter"));
	}
	void TearDown() override
	{
		src.viz->clearVizData();
		EXPECT_EQ(pool->outstanding(), 0);
		pool->detach();
	}

	// The label the manager shows for a slot, "" when none.
	std::string shownLabel(std::int32_t slot)
	{
		const std::map<int, std::string> names =
			zem_test::readSlotNames([&](COutputStream& out) { return src.viz->writeExportSlotNames(out); });
		const auto found = names.find(slot);
		return found != names.end() ? found->second : "";
	}

	zem_test::CVizTree tree;
	zem_test::CVizInstance src;
	zem_test::CVizInstance one;
	zem_test::CVizInstance two;
	CAudioParam* slotParam = nullptr;
	CAudioParam* groupNames = nullptr;
	CAudioParam* instanceName = nullptr;
	CAudioParam* trackName = nullptr;
	CAudioVizDataPool* pool = nullptr;
	CAudioVizEntry* meter = nullptr;
};

} // namespace

TEST_F(CAudioVizCollectorExport, LabelsNameTheSlotTheInstanceAndTheGroup)
{
	zem_test::setText(groupNames, 0, "Main");
	zem_test::setText(groupNames, 1, "Side");
	zem_test::setText(trackName, 0, "Bass `DI`");
	zem_test::setGroupValue(slotParam, 0, 3.0);
	EXPECT_EQ(shownLabel(2), "3: Bass 'DI' (Main)`opt1=0`opt2=0");

	// A name of its own is used as it is, grave accents and all.
	zem_test::setText(instanceName, 0, "Kick `A`");
	EXPECT_EQ(shownLabel(2), "3: Kick `A` (Main)`opt1=0`opt2=0");

	// Two groups on one slot: the later group names it, the earlier one holds it.
	zem_test::setGroupValue(slotParam, 1, 3.0);
	EXPECT_EQ(shownLabel(2), "3: Kick `A` (Side)`opt1=0`opt2=0");
	src.viz->runBlockStep(0.0);
	EXPECT_TRUE(src.viz->isGroupSlotClaimed(0));
	EXPECT_EQ(src.viz->getGroupSlot(1), 2);
	EXPECT_FALSE(src.viz->isGroupSlotClaimed(1));

	// 0 and values outside the table bind nothing.
	zem_test::setGroupValue(slotParam, 0, 0.0);
	zem_test::setGroupValue(slotParam, 1, 60.0);
	src.viz->runBlockStep(0.0);
	EXPECT_EQ(src.viz->getGroupSlot(0), -1);
	EXPECT_EQ(src.viz->getGroupSlot(1), -1);
	EXPECT_EQ(shownLabel(2), "");
}

TEST_F(CAudioVizCollectorExport, ListeningInstancesTakeEachSlotPacketOnce)
{
	zem_test::setGroupValue(slotParam, 0, 4.0);
	src.viz->runBlockStep(0.0);
	ASSERT_TRUE(src.viz->isGroupSlotClaimed(0));
	one.viz->addExportSlotListener(3, CString("src.modMeter"));
	two.viz->addExportSlotListener(3, CString("src.modMeter"));
	one.viz->addExportSlotListener(99, CString("src.modMeter"));
	// The requests register the listening instances; the owner's block takes the listeners.
	CVizBody first;
	zem_test::requestVizData(one.viz, first);
	CVizBody second;
	zem_test::requestVizData(two.viz, second);
	src.viz->runBlockStep(0.0);
	EXPECT_EQ(meter->listenerCount, 2);
	EXPECT_EQ(meter->exportListenerCount, 2);
	EXPECT_EQ(zem_test::enableValue(meter), 1.0);

	auto* packet = static_cast<CAudioVizDataMeter*>(zem_test::meterFrom(pool, 0.5));
	packet->time = 4.0;
	src.viz->publishVizData(meter, packet);
	// Nobody of "src" itself listens: its own request has nothing.
	CVizBody own;
	zem_test::requestVizData(src.viz, own);
	EXPECT_TRUE(own.records.empty());

	CVizBody taken;
	zem_test::requestVizData(one.viz, taken);
	const zem_test::CVizRecord* record = taken.find("src.modMeter", true);
	ASSERT_NE(record, nullptr);
	EXPECT_EQ(record->packets[0]->slot, 3);
	EXPECT_EQ(record->packets[0]->time, 0.0);
	EXPECT_EQ(static_cast<CAudioVizDataMeter*>(record->packets[0])->level, 0.5);
	EXPECT_EQ(pool->outstanding(), 1);

	CVizBody again;
	zem_test::requestVizData(one.viz, again);
	EXPECT_TRUE(again.records.empty());
	// The second of two expected readers takes the last reference.
	CVizBody last;
	zem_test::requestVizData(two.viz, last);
	EXPECT_NE(last.find("src.modMeter", true), nullptr);
	EXPECT_EQ(pool->outstanding(), 0);

	// The listeners leave: the stream switches off in the owner's next block.
	one.viz->removeExportSlotListener(3, CString("src.modMeter"));
	two.viz->removeExportSlotListener(3, CString("src.modMeter"));
	src.viz->runBlockStep(0.0);
	EXPECT_EQ(meter->listenerCount, 0);
	EXPECT_EQ(zem_test::enableValue(meter), 0.0);
}

TEST_F(CAudioVizCollectorExport, AnInstanceWithoutExportSlotsAnswersNoNames)
{
	zem_test::CVizInstance plain = tree.makeInstance("plain");
	EXPECT_EQ(plain.viz->getSlotManager(), nullptr);
	CWriteSeqBuffer out;
	EXPECT_EQ(plain.viz->writeExportSlotNames(out), nullptr);
	EXPECT_EQ(out.getSize(), 4);
	std::int32_t count = -1;
	out.copyTo(&count);
	EXPECT_EQ(count, 0);
}

} // namespace
} // namespace ZEM_UNITY_ID
