#pragma once

#include "UI/Controls/CWinDrag.h"

namespace zem {

// The draggable modal window that shows an error text ("title-message") and can put that text
// on the clipboard. The view core opens it from the template "ui:win-error-message". Main
// thread.
class CWinErrorMessage : public CWinDrag
{
public:
	// "copy-to-clipboard": the window's "title-message" as UTF-8 text; never fails.
	[[nodiscard]] virtual CErrorChain* onCopyToClipboard(); ZEM_HANDLER_LINE(onCopyToClipboard)
};

} // namespace zem
