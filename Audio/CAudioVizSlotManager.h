#pragma once

#include "Audio/CAudioVizSlot.h"
#include "Core/CTreeMap.h"

#include <cstdint>
#include <mutex>

namespace zem {

class CErrorChain;
class COutputStream;

// The 48 export slots that every instance of the process shares, so that one instance's editor can
// show another instance's meters. Instance numbers and the manager itself are handed out under one
// process-wide mutex; the first exporting collector makes the manager, unload deletes it.
class CAudioVizSlotManager
{
public:
	static constexpr std::int32_t kSlotCount = 48;
	using CLabelMap = CTreeMap<std::int32_t, CString>;

	CAudioVizSlotManager() = default;
	~CAudioVizSlotManager() = default;
	CAudioVizSlotManager(const CAudioVizSlotManager&) = delete;
	CAudioVizSlotManager& operator=(const CAudioVizSlotManager&) = delete;

	// The process's manager, made on first use, and a new instance number (1, 2, ...).
	static CAudioVizSlotManager* join(std::int32_t* instanceId);

	static bool isSlotIndex(std::int32_t index) { return index >= 0 && index < kSlotCount; }
	// Null for an index outside the table.
	CAudioVizSlot* slotAt(std::int32_t index) { return isSlotIndex(index) ? &slots[index] : nullptr; }

	// The slot when it was free (it is the instance's now); null when it has an owner, even this
	// instance (a slot serves one group).
	CAudioVizSlot* claimSlot(std::int32_t index, std::int32_t instanceId);
	// Only the owner releases: the slot becomes free, its items go, and the owner's name leaves.
	void releaseSlot(std::int32_t index, std::int32_t instanceId);
	void addSlotListener(std::int32_t index, const CString& name);
	void removeSlotListener(std::int32_t index, const CString& name);
	// Makes the instance's names exactly those of labels (slot index to label).
	void setSlotNames(const CLabelMap& labels, std::int32_t instanceId);
	// The "export-slot-names" body: count, then per named slot its index and shown label.
	[[nodiscard]] CErrorChain* writeSlotNames(COutputStream& stream);
	std::int32_t getGeneration();

	std::recursive_mutex mutex;
	// Grows when a slot was released or a shown name may have changed.
	std::int32_t generation = 0;
	CAudioVizSlot slots[kSlotCount];
	std::int32_t instanceCounter = 0;

private:
	void changeListener(std::int32_t index, const CString& name, std::int32_t delta);
	// Index of the instance's first name in the slot, -1 when none.
	static std::int32_t findName(const CAudioVizSlot& slot, std::int32_t instanceId);
};

} // namespace zem
