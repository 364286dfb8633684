#pragma once

#include "Core/CString.h"

namespace zem {

// The system clipboard's text, exchanged as UTF-8. Called on the main thread; neither call
// blocks for longer than a short timeout, and failures leave the text empty.
void getClipboardText(CString& text);
void setClipboardText(const CString& text);

} // namespace zem
