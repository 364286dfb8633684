/*
 * Keeps change records in the order they are to be applied, linked through their next field, with
 * tail and length updated so that adding and appending need no walk. Merging does walk the list,
 * to find the one record a block may be folded into.
 */
#include "Audio/CAudioParamChangeList.h"

namespace zem {

void CAudioParamChangeList::add(CAudioParamChange* change)
{
	change->next = nullptr;
	if (tail != nullptr)
		tail->next = change;
	else
		head = change;
	tail = change;
	++length;
}

void CAudioParamChangeList::append(CAudioParamChangeList& source)
{
	// An empty source would otherwise set tail to null while head still holds records.
	if (source.head == nullptr)
		return;
	if (tail != nullptr)
		tail->next = source.head;
	else
		head = source.head;
	tail = source.tail;
	length += source.length;
	// Ownership has passed on; source's destructor must not destroy these records.
	source.head = nullptr;
	source.tail = nullptr;
	source.length = 0;
}

bool CAudioParamChangeList::tryMerge(CAudioParam* param, const CAudioParamValueBlock& block)
{
	if (block.group == ALL_GROUPS)
		return false;
	CAudioParamChange* candidate = nullptr;
	for (CAudioParamChange* change = head; change != nullptr; change = change->next)
	{
		if (change->param != param)
			continue;
		if (change->block.group == ALL_GROUPS)
			candidate = nullptr; // never merge across an all-groups change
		else if (change->block.group == block.group)
			candidate = change;
	}
	return candidate != nullptr && candidate->merge(block);
}

void CAudioParamChangeList::mergeList(CAudioParamChangeList& source)
{
	// Taken over whole, without merging source's records with each other.
	if (head == nullptr)
	{
		append(source);
		return;
	}
	while (source.head != nullptr)
	{
		CAudioParamChange* change = source.head;
		// Advanced first, because add clears the record's next.
		source.head = change->next;
		--source.length;
		if (tryMerge(change->param, change->block))
			CAudioParamChange::destroy(change);
		else
			add(change);
	}
	source.tail = nullptr;
}

void CAudioParamChangeList::clear()
{
	while (head != nullptr)
	{
		CAudioParamChange* change = head;
		head = change->next;
		CAudioParamChange::destroy(change);
	}
	tail = nullptr;
	length = 0;
}

void freeParamChangeList(CAudioParamChangeList*& list)
{
	zemDelete(list);
	list = nullptr;
}

} // namespace zem
