/*
 * Checks how visualisation slots are claimed, named, filled and listened to. An integer owner id
 * claims a slot, supplies labels for slot indices and gives both up on release. The tests read
 * results back through the written slot names, the item queues and a generation counter that steps
 * when the shown names change. Items age out by the time passed to the slot, and listener requests
 * add up per name.
 */
#include "Audio/CAudioVizDataMeter.h"
#include "Audio/CAudioVizSlotManager.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/CZemMemAllocator.h"
#include "support/ErrorText.h"
#include "support/VizCollectorFixture.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

namespace {

std::map<int, std::string> namesOf(CAudioVizSlotManager& manager)
{
	return zem_test::readSlotNames([&](COutputStream& out) { return manager.writeSlotNames(out); });
}

CAudioVizSlotManager::CLabelMap labelsOf(std::map<int, const char*> labels)
{
	CAudioVizSlotManager::CLabelMap map;
	for (const auto& [index, label] : labels)
		map.findOrInsert(index)->value = CString(label);
	return map;
}

// Walks the linked list under the slot's mutex. Missing queues and an unknown name both count as
// 0.
int itemCount(CAudioVizSlot& slot, const char* name)
{
	std::lock_guard guard(slot.mutex);
	auto* node = slot.queues != nullptr ? slot.queues->find(CString(name)) : nullptr;
	int count = 0;
	for (CAudioVizSlotItem* item = node != nullptr ? node->value.head : nullptr; item != nullptr; item = item->next)
		++count;
	return count;
}

} // namespace

TEST(CAudioVizSlotManager, OnlyTheOwnerHoldsAndReleasesASlot)
{
	CAudioVizSlotManager manager;
	CAudioVizSlot* slot = manager.claimSlot(5, 1);
	ASSERT_EQ(slot, &manager.slots[5]);
	EXPECT_EQ(manager.claimSlot(5, 2), nullptr);
	manager.setSlotNames(labelsOf({{5, "one"}}), 1);
	slot->pushItem(CString("s"), zemNew<CAudioVizDataMeter>(), 1, 0.0);
	// Taken after the name is set, so the refused release below is the only thing that could move
	// it.
	const std::int32_t generation = manager.getGeneration();

	manager.releaseSlot(5, 2);
	EXPECT_EQ(slot->owner, 1);
	EXPECT_EQ(itemCount(*slot, "s"), 1);
	EXPECT_EQ(namesOf(manager), (std::map<int, std::string>{{5, "one"}}));
	EXPECT_EQ(manager.getGeneration(), generation);

	manager.releaseSlot(5, 1);
	EXPECT_EQ(slot->owner, -1);
	EXPECT_EQ(itemCount(*slot, "s"), 0);
	EXPECT_TRUE(namesOf(manager).empty());
	EXPECT_EQ(manager.claimSlot(5, 2), slot);

	for (std::int32_t outside : {-1, 48, 1000})
		EXPECT_EQ(manager.claimSlot(outside, 1), nullptr);
}

TEST(CAudioVizSlotManager, TheFirstNameIsShownAndTheNextTakesOver)
{
	CAudioVizSlotManager manager;
	EXPECT_TRUE(namesOf(manager).empty());
	manager.setSlotNames(labelsOf({{3, "A"}}), 1);
	manager.setSlotNames(labelsOf({{3, "B"}, {7, "B7"}}), 2);
	EXPECT_EQ(namesOf(manager), (std::map<int, std::string>{{3, "A"}, {7, "B7"}}));

	std::int32_t generation = manager.getGeneration();
	// Sending the same labels again shows nothing new, so the generation must stand still.
	manager.setSlotNames(labelsOf({{3, "B"}, {7, "B7"}}), 2);
	EXPECT_EQ(manager.getGeneration(), generation);

	// A release by a non-owner is ignored, so owner 1 must claim slot 3 before its release can
	// drop "A".
	ASSERT_NE(manager.claimSlot(3, 1), nullptr);
	manager.releaseSlot(3, 1);
	EXPECT_EQ(manager.getGeneration(), generation + 1);
	EXPECT_EQ(namesOf(manager), (std::map<int, std::string>{{3, "B"}, {7, "B7"}}));

	// An empty map withdraws both of owner 2's names in one generation step, the second since the
	// value was read.
	manager.setSlotNames(CAudioVizSlotManager::CLabelMap(), 2);
	EXPECT_TRUE(namesOf(manager).empty());
	EXPECT_EQ(manager.getGeneration(), generation + 2);
}

TEST(CAudioVizSlotManager, ItemsExpireAfterThreeQuartersOfASecond)
{
	CAudioVizSlotManager manager;
	CAudioVizSlot* slot = manager.claimSlot(0, 1);
	slot->pushItem(CString("s"), zemNew<CAudioVizDataMeter>(), 1, 1.0);
	slot->pushItem(CString("s"), zemNew<CAudioVizDataMeter>(), 1, 1.25);
	// The first item is exactly 0.75 old here (1.75 - 1.0) and stays: the limit itself does not
	// expire.
	slot->expireItems(1.75);
	EXPECT_EQ(itemCount(*slot, "s"), 2);
	slot->expireItems(1.7500001);
	EXPECT_EQ(itemCount(*slot, "s"), 1);
	slot->expireItems(10.0);
	EXPECT_EQ(itemCount(*slot, "s"), 0);
}

TEST(CAudioVizSlotManager, ListenerChangesCancelOut)
{
	CAudioVizSlotManager manager;
	manager.addSlotListener(4, CString("s"));
	manager.removeSlotListener(4, CString("s"));
	manager.addSlotListener(4, CString("t"));
	manager.addSlotListener(4, CString("t"));
	// Index 48 is out of range, so slot 4's count for "t" must stay at 2.
	manager.addSlotListener(48, CString("t"));
	ASSERT_NE(manager.slots[4].listenerChanges, nullptr);
	// One add and one remove sum to 0, which drops the entry instead of keeping a zero.
	EXPECT_FALSE(manager.slots[4].listenerChanges->contains(CString("s")));
	EXPECT_EQ(*manager.slots[4].listenerChanges->findValue(CString("t")), 2);
}

} // namespace
} // namespace ZEM_UNITY_ID
