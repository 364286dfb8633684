#pragma once

#include <cstdint>

namespace zem {

class CAudioParamData;

// The group number that stands for every group of a parameter.
inline constexpr std::int32_t ALL_GROUPS = 9999;

// A run of elements of one group (or of all groups) with their values: what one parameter change
// is made of. The writer fills one on its stack; it owns nothing.
struct CAudioParamValueBlock
{
	std::int32_t group = 0;
	std::int32_t elementOffset = 0;
	std::int32_t elementCount = 0;
	// After the write the group holds exactly elementOffset + elementCount elements.
	bool isReplacing = false;
	// The originator of the change, handed on as the sender of notifications; may be null.
	const void* source = nullptr;
	// The element format: accepted only by a storage of the same format.
	std::int32_t elementSize = 1;
	std::int32_t dataType = 0;
	bool isSingleGroup = false;
	bool isSingleElement = false;
	// elementCount × elementSize doubles; item indices into dataSet for strings and raw blocks.
	const double* values = nullptr;
	const CAudioParamData* dataSet = nullptr;
};

} // namespace zem
