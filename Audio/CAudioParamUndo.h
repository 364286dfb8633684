#pragma once

#include "Audio/CAudioParamUndoHistory.h"
#include "Core/CObject.h"
#include "Core/CStringList.h"

#include <cstdint>
#include <mutex>

namespace zem {

class CAudioParamCollector;

// The labelled undo history of an instance: steps are pushed (merged, or the redo tail dropped
// and the oldest evicted at capacity) and the position moves by undoing or redoing them through
// the collector. Any thread; every operation holds the recursive history mutex.
class CAudioParamUndo : public CObject
{
public:
	CAudioParamUndo() = default;
	~CAudioParamUndo() override;

	[[nodiscard]] CErrorChain* init() override;

	// Takes the step over: stored, merged into the step before the position, or deleted.
	void addEntry(CAudioParamUndoData* step);
	// "Undo history start", then every step's label, oldest first; position: the current index.
	void getHistory(CStringList& labels, std::int32_t& position);
	// Undoes or redoes to target (0..count); anything else, or the current position, does nothing.
	void setPosition(std::int32_t target, bool notify);
	// Main thread, registry mutex held. The current history (possibly none) replaces whatever
	// *parkSlot held; the history of *takeSlot (possibly none) becomes current and the slot empty.
	void exchangeHistory(CAudioParamUndoHistory** parkSlot, CAudioParamUndoHistory** takeSlot);
	// *slot becomes a deep copy of the current history (or none); the current one is unchanged.
	void copyHistory(CAudioParamUndoHistory** slot);
	// Deletes the current history, leaving none.
	void clearHistory();
	// Called under the history mutex when the list or the position changed. Empty here.
	virtual void onUndoHistoryChanged() {}

	std::int32_t getCountMax() const { return m_countMax; }
	void setCollector(CAudioParamCollector* collector) { m_collector = collector; }

protected:
	std::recursive_mutex m_mutex;
	CAudioParamCollector* m_collector = nullptr;
	std::int32_t m_countMax = 4;
	CAudioParamUndoHistory* m_history = nullptr;
};

} // namespace zem
