#pragma once

#include "Audio/CAudioParamUndoItem.h"
#include "Core/CArray.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"

#include <cstdint>

namespace zem {

class CAudioParamCollector;
class CAudioParamStorage;

// One labelled undo step: per parameter and group, the elements before the step and after it.
// Filled inside parameter changes (under the parameter's lock) by one action at a time.
class CAudioParamUndoData
{
public:
	// The first state recorded for a group in a step is its state before the step.
	void captureBefore(const CString& paramName, std::int32_t group, const CAudioParamStorage& storage, bool isEmpty);
	// The last state recorded is its state after the step; unknown groups and changed formats are ignored.
	void captureAfter(const CString& paramName, std::int32_t group, const CAudioParamStorage& storage, bool isEmpty);
	// When the later step has the same shape, this step takes its after-values.
	bool mergeAfter(const CAudioParamUndoData& later);
	// Writes the before-values (undo) or after-values (redo) back in one hand-over to the audio thread.
	void applyBefore(CAudioParamCollector& collector) const;
	void applyAfter(CAudioParamCollector& collector) const;
	void getGestureMaps(CArray<const CTreeMap<std::int64_t, CAudioParam*>*>& maps) const;
	int rowCount() const;
	// A deep copy: label, merge flag and key, every row with its items, the gestures.
	CAudioParamUndoData* clone() const;

	CString label;
	bool isMergeable = false;
	std::int32_t mergeKey = 0;
	CTreeMap<CString, CAudioParamUndoItem> changes;

private:
	void apply(CAudioParamCollector& collector, bool after) const;
};

} // namespace zem
