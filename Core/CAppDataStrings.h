#pragma once

#include "Core/CString.h"

namespace zem {

class CAppData;

// Texts kept in application data as "dstr" items: a u32 byte count and the UTF-8 bytes. A text
// that cannot be encoded is not stored; nothing is reported.
void saveAppDataString(CAppData& store, const CString& key, const CString& text, const void* sender);
// The stored text; the default without an item, the empty text when the item holds no string.
CString loadAppDataString(CAppData& store, const CString& key, const CString& defaultText);

} // namespace zem
