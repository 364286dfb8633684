#pragma once

#include "Core/CString.h"
#include "Core/CTreeMap.h"

#include <cstdint>

namespace zem {

class CAttrMap;
class CErrorChain;
class CStringList;

// What a popup list or a button remembers of one item between fetches.
struct CDynListItemState
{
	// The number the item stands for (a preset index, a group, an enum value); -1 until known.
	std::int32_t value = -1;
	// Shown dimmed and skipped by buttons stepping through the list.
	std::uint8_t isUnavailable = 0;
};

// A hierarchical list of texts that popup lists, buttons with item lists and control arrays read
// their entries from. Lists are named by an int32 id: -1 is the root, whose child list 0 is the
// first list; items may open child lists (submenus). A list fills an item-state cache (value and
// availability per item) while it hands out its texts, so that a reader can map between items and
// the numbers they stand for without fetching the texts again. Main thread only.
class CDynList
{
public:
	CDynList() = default;
	virtual ~CDynList();
	CDynList(const CDynList&) = delete;
	CDynList& operator=(const CDynList&) = delete;

	// The index of the item marked as current in popup lists; -1: none.
	virtual std::int32_t getSelectedItem(std::int32_t listId);
	// The parameters sent when the item is chosen; none unless a list adds them.
	[[nodiscard]] virtual CErrorChain* getItemParams(std::int32_t listId, std::int32_t itemIndex, CAttrMap& params);
	// The id of the item's child list, -1 when it has none. The root's child is list 0.
	virtual std::int32_t getChildList(std::int32_t listId, std::int32_t itemIndex);
	// Appends the list's item texts and fills the item states of that list as it goes.
	virtual void getItems(std::int32_t listId, CStringList& items) = 0;
	// Fills the item states of the list by fetching its items.
	virtual void updateItemStates(std::int32_t listId);

	// The item's text, fetched with the text mode given (empty when out of range).
	CString getItemText(std::int32_t listId, std::int32_t itemIndex, std::uint8_t mode);
	// The item's value (the list's states built first when not cached); -1 for an absent item.
	std::int32_t getItemValue(std::int32_t listId, std::int32_t itemIndex);
	// The first item, in index order, whose value is the one given; -1 when none.
	std::int32_t findItemByValue(std::int32_t listId, std::int32_t value);
	// False for an absent item.
	bool isItemUnavailable(std::int32_t listId, std::int32_t itemIndex);

	// The state of an item, created when absent.
	CDynListItemState& itemState(std::int32_t listId, std::int32_t itemIndex);
	// Frees one list's states: a reader does so before it fetches that list again.
	void clearItemStates(std::int32_t listId);
	void clearAllItemStates() { itemStates.clear(); }
	bool hasItemStates(std::int32_t listId) const { return itemStates.contains(listId); }

	// Set just before getItems: 1 asks for the short texts shown on a control (control arrays
	// fetching value texts), 0 for the full texts of a popup list or a text view. A list may
	// ignore it.
	std::uint8_t textMode = 0;

private:
	// The list's states, built when the list is not cached; null when the list stays empty.
	const CTreeMap<std::int32_t, CDynListItemState>* cachedStates(std::int32_t listId);

	CTreeMap<std::int32_t, CTreeMap<std::int32_t, CDynListItemState>> itemStates;
};

} // namespace zem
