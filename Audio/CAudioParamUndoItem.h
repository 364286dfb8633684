#pragma once

#include "Audio/CAudioParamUndoRow.h"
#include "Core/CArray.h"
#include "Core/CTreeMap.h"

namespace zem {

class CAudioParam;

// What an undo step recorded of one parameter: a row per group, in the order first recorded,
// and the host edit gestures begun under the step (key: group in the low 8 bits, element above).
struct CAudioParamUndoItem
{
	CAudioParamUndoItem() = default;
	~CAudioParamUndoItem()
	{
		for (CAudioParamUndoRow* row : rows)
			zemDelete(row);
	}
	CAudioParamUndoItem(const CAudioParamUndoItem&) = delete;
	CAudioParamUndoItem& operator=(const CAudioParamUndoItem&) = delete;

	CAudioParamUndoRow* findRow(std::int32_t group) const
	{
		for (CAudioParamUndoRow* row : rows)
			if (row->group == group)
				return row;
		return nullptr;
	}

	CArray<CAudioParamUndoRow*> rows;
	CTreeMap<std::int32_t, CAudioParam*> gestures;
};

} // namespace zem
