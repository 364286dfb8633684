#pragma once

#include "Audio/CAudioParamUndoRow.h"
#include "Core/CArray.h"
#include "Core/CTreeMap.h"

#include <cstdint>

namespace zem {

class CAudioParam;

// What an undo step recorded of one parameter: a row per group, in the order first recorded,
// and the host edit gestures begun under the step (key: the element in the high 32 bits, the
// group in the low 32 bits).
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
	CTreeMap<std::int64_t, CAudioParam*> gestures;
};

} // namespace zem
