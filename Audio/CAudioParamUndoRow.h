#pragma once

#include "Audio/CAudioParamData.h"
#include "Core/CBuffer.h"

#include <cstdint>

namespace zem {

// One group of one parameter in an undo step: its elements before the step and after it, with
// the items they index.
struct CAudioParamUndoRow
{
	std::int32_t group = 0;
	std::int32_t elementSize = 1;
	std::int32_t dataType = 0;
	bool isSingleGroup = false;
	bool isSingleElement = false;
	std::int32_t beforeCount = 0;
	std::int32_t afterCount = 0;
	CBuffer<double> beforeValues;
	CBuffer<double> afterValues;
	CAudioParamData dataSet;
};

} // namespace zem
