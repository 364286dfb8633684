#pragma once

#include <cstdint>

namespace zem {

class CUIParam;

// One value change of a UI parameter bound to a named slot, as a handler receives it. An element
// count of 0 means that everything may have changed (a full update; first element 0); otherwise
// the parameter elements first .. first + count - 1 changed, as the change message carried them.
struct CUIParamUpdateInfo
{
	std::int32_t firstElement = 0;
	std::int32_t elementCount = 0;
	CUIParam* uiParam = nullptr;
	std::int32_t slotIndex = -1;
};

} // namespace zem
