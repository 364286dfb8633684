#pragma once

#include "Audio/CAudioParamChange.h"

namespace zem {

// An owning, ordered list of change records. No lock: the collector guards its pending list
// with the environment's state lock; callers' own lists belong to them.
struct CAudioParamChangeList
{
	CAudioParamChangeList() = default;
	~CAudioParamChangeList() { clear(); }
	CAudioParamChangeList(const CAudioParamChangeList&) = delete;
	CAudioParamChangeList& operator=(const CAudioParamChangeList&) = delete;

	bool isEmpty() const { return head == nullptr; }
	int count() const { return length; }
	void add(CAudioParamChange* change);
	// Moves all of source's records to the end of this list.
	void append(CAudioParamChangeList& source);
	// Folds the block into the last record of its parameter and group, unless an all-groups
	// record of the parameter follows it or the block is one itself.
	bool tryMerge(CAudioParam* param, const CAudioParamValueBlock& block);
	// Moves source's records in, each merged into this list where it can be.
	void mergeList(CAudioParamChangeList& source);
	void clear();

	CAudioParamChange* head = nullptr;
	CAudioParamChange* tail = nullptr;
	// Records in the list, kept by the functions above.
	int length = 0;
};

// Deletes the list with every record; the pointer becomes null.
void freeParamChangeList(CAudioParamChangeList*& list);

} // namespace zem
