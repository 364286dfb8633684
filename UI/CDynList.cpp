/*
 * Answers look-ups about list items from a cache of item states, and gives default answers for
 * lists without a selection, parameters or submenus. On a miss cachedStates runs updateItemStates,
 * which calls the derived getItems for the states it writes through itemState and drops the texts.
 * Nothing here notices changed contents, so the owner has to clear the cache before the next
 * look-up.
 */
#include "UI/CDynList.h"

#include "Core/CAttrMap.h"
#include "Core/CStringList.h"

namespace zem {

CDynList::~CDynList() = default;

std::int32_t CDynList::getSelectedItem(std::int32_t /*listId*/)
{
	return -1;
}

CErrorChain* CDynList::getItemParams(std::int32_t /*listId*/, std::int32_t /*itemIndex*/, CAttrMap& params)
{
	params.clear();
	return nullptr;
}

std::int32_t CDynList::getChildList(std::int32_t listId, std::int32_t /*itemIndex*/)
{
	return listId == -1 ? 0 : -1;
}

void CDynList::updateItemStates(std::int32_t listId)
{
	CStringList scratch;
	getItems(listId, scratch);
	// An empty list is cached too: it is not fetched again on every look-up.
	itemStates.findOrInsert(listId);
}

CString CDynList::getItemText(std::int32_t listId, std::int32_t itemIndex, std::uint8_t mode)
{
	// The mode stays set after the call, so a later cache fill runs with it too.
	textMode = mode;
	CStringList items;
	getItems(listId, items);
	if (itemIndex < 0 || itemIndex >= items.count())
		return CString();
	return *items[itemIndex];
}

const CTreeMap<std::int32_t, CDynListItemState>* CDynList::cachedStates(std::int32_t listId)
{
	if (!itemStates.contains(listId))
		updateItemStates(listId);
	return itemStates.findValue(listId);
}

std::int32_t CDynList::getItemValue(std::int32_t listId, std::int32_t itemIndex)
{
	const auto* states = cachedStates(listId);
	const CDynListItemState* state = states != nullptr ? states->findValue(itemIndex) : nullptr;
	return state != nullptr ? state->value : -1;
}

std::int32_t CDynList::findItemByValue(std::int32_t listId, std::int32_t value)
{
	const auto* states = cachedStates(listId);
	if (states == nullptr)
		return -1;
	// An item whose value was never set holds -1, so a search for -1 can return a real index.
	for (const auto& entry : *states)
		if (entry.value.value == value)
			return entry.key;
	return -1;
}

bool CDynList::isItemUnavailable(std::int32_t listId, std::int32_t itemIndex)
{
	const auto* states = cachedStates(listId);
	const CDynListItemState* state = states != nullptr ? states->findValue(itemIndex) : nullptr;
	return state != nullptr && state->isUnavailable != 0;
}

CDynListItemState& CDynList::itemState(std::int32_t listId, std::int32_t itemIndex)
{
	// An existing entry comes back as it stands: a flag set by an earlier fetch lasts until the
	// list is cleared.
	return itemStates[listId][itemIndex];
}

void CDynList::clearItemStates(std::int32_t listId)
{
	itemStates.erase(listId);
}

} // namespace zem
