#pragma once

#include "Core/CString.h"

#include <cstdint>

namespace zem {

// A name under which an instance offers its data in an export slot.
struct CAudioVizSlotName
{
	std::int32_t instanceId = 0;
	CString label;
};

} // namespace zem
