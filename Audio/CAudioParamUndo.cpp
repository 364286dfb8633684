/*
 * Keeps an ordered list of parameter change steps and a position in it, where the position is the
 * number of steps currently applied. Entries below the position can be undone and entries from it
 * onwards redone, so position 0 means nothing is applied. New steps enter at the position, moves
 * replay stored steps through the collector, and whole histories can be swapped or cloned through
 * caller-owned slots. The history object is created by the first stored step, so a null history
 * counts as an empty one.
 */
#include "Audio/CAudioParamUndo.h"

#include "Core/CErrorChain.h"

namespace zem {

ZEM_ERROR_SOURCE("Audio/CAudioParamUndo");

CAudioParamUndo::~CAudioParamUndo()
{
	zemDelete(m_history);
}

CErrorChain* CAudioParamUndo::init()
{
	if (CErrorChain* error = CObject::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	const std::int32_t count = getAttrInt("undo-count-max");
	// The capacity is never below 4: a value of 3 gives 4, while 5 stays 5.
	m_countMax = count >= 5 ? count : 4;
	return nullptr;
}

void CAudioParamUndo::addEntry(CAudioParamUndoData* step)
{
	if (step == nullptr)
		return;
	std::lock_guard guard(m_mutex);
	if (step->rowCount() == 0)
	{
		zemDelete(step);
		return;
	}
	if (m_history == nullptr)
		m_history = zemNew<CAudioParamUndoHistory>();
	CAudioParamUndoHistory& history = *m_history;
	if (history.position > 0 && step->isMergeable)
	{
		CAudioParamUndoData* previous = history.entries[history.position - 1];
		if (previous->isMergeable && previous->mergeKey == step->mergeKey && previous->mergeAfter(*step))
		{
			zemDelete(step);
			return;
		}
	}
	// With 4 entries and position 2, entries 2 and 3 go, since they can't be redone after a new
	// step.
	history.entries.resize(history.position);
	if (history.entries.count() >= m_countMax)
	{
		while (history.entries.count() >= m_countMax && history.entries.count() > 0)
			history.entries.removeAt(0);
		// One ahead of the count until the step is added below: at capacity 4, eviction leaves 3
		// entries and position 4.
		history.position = history.entries.count() + 1;
	}
	else
	{
		++history.position;
	}
	history.entries.addOwned(step);
	onUndoHistoryChanged();
}

void CAudioParamUndo::getHistory(CStringList& labels, std::int32_t& position)
{
	std::lock_guard guard(m_mutex);
	labels.clear();
	// This label takes index 0, so position indexes directly into the list.
	labels.add("Undo history start");
	position = 0;
	if (m_history == nullptr)
		return;
	for (const CAudioParamUndoData* step : m_history->entries)
		labels.add(step->label);
	position = m_history->position;
}

void CAudioParamUndo::setPosition(std::int32_t target, bool notify)
{
	std::lock_guard guard(m_mutex);
	if (m_history == nullptr || m_collector == nullptr || target < 0 || target > m_history->entries.count()
		|| target == m_history->position)
		return;
	CAudioParamUndoHistory& history = *m_history;
	// Entry i leads from position i to i + 1. Going from 1 to 3 redoes entries 1 and 2; going back
	// undoes 2, then 1, which is why the undo loop decrements first.
	while (history.position < target)
	{
		history.entries[history.position]->applyAfter(*m_collector);
		++history.position;
	}
	while (history.position > target)
	{
		--history.position;
		history.entries[history.position]->applyBefore(*m_collector);
	}
	if (notify)
		onUndoHistoryChanged();
}

void CAudioParamUndo::exchangeHistory(CAudioParamUndoHistory** parkSlot, CAudioParamUndoHistory** takeSlot)
{
	std::lock_guard guard(m_mutex);
	// The slots must be distinct, because the parked history is deleted before the other slot is
	// read.
	zemDelete(*parkSlot);
	*parkSlot = m_history;
	m_history = *takeSlot;
	*takeSlot = nullptr;
	onUndoHistoryChanged();
}

void CAudioParamUndo::copyHistory(CAudioParamUndoHistory** slot)
{
	std::lock_guard guard(m_mutex);
	// Emptied before the null check, so the slot holds no stale history when there is nothing to
	// copy.
	zemDelete(*slot);
	*slot = nullptr;
	if (m_history == nullptr)
		return;
	auto* copy = zemNew<CAudioParamUndoHistory>();
	for (const CAudioParamUndoData* step : m_history->entries)
		copy->entries.addOwned(step->clone());
	copy->position = m_history->position;
	*slot = copy;
}

void CAudioParamUndo::clearHistory()
{
	std::lock_guard guard(m_mutex);
	zemDelete(m_history);
	m_history = nullptr;
	onUndoHistoryChanged();
}

} // namespace zem
