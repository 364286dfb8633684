#pragma once

#include "Core/CString.h"

#include <cstdint>

namespace zem {

class CAppData;
class CErrorChain;

// Texts kept in application data as "dstr" items: a u32 byte count and the UTF-8 bytes. A text
// that cannot be encoded is not stored; nothing is reported.
void saveAppDataString(CAppData& store, const CString& key, const CString& text, const void* sender);
// The stored text; the default without an item, the empty text when the item holds no string.
CString loadAppDataString(CAppData& store, const CString& key, const CString& defaultText);
// As loadAppDataString, but an item that holds no string is an error that says why (text then
// empty); the default without an item.
[[nodiscard]] CErrorChain* readAppDataString(CAppData& store, const CString& key, const CString& defaultText, CString& text);
// The text of a stored item's bytes, bounds-checked; on failure text is empty.
[[nodiscard]] CErrorChain* decodeAppDataString(const std::uint8_t* bytes, std::int32_t size, CString& text);

} // namespace zem
