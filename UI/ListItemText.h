#pragma once

#include "Core/CString.h"

namespace zem {

// The separator item of value lists.
inline constexpr const char* kListSeparatorItem = "[IMG=is.button#HR:Action]";
// Items starting with this cannot be chosen.
inline constexpr const char* kListUnavailableMark = "[N/A]";

// Neither the separator nor an item marked unavailable.
bool isRegularListItem(const CString& text);
// markOff false: a regular item gets the unavailable mark in front, anything else is returned
// unchanged. markOff true: a regular item is returned unchanged, anything else loses its first
// five characters.
CString prefixItemText(const CString& text, bool markOff);

} // namespace zem
