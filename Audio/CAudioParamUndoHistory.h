#pragma once

#include "Audio/CAudioParamUndoData.h"
#include "Core/CPtrList.h"

#include <cstdint>

namespace zem {

// The steps of one undo history, oldest first, and how many of them are applied; the steps from
// position on form the redo tail.
struct CAudioParamUndoHistory
{
	CPtrList<CAudioParamUndoData> entries;
	std::int32_t position = 0;
};

} // namespace zem
