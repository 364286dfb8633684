/*
 * Copies the window's "title-message" attribute to the clipboard when asked.
 */
#include "UI/Controls/CWinErrorMessage.h"

#include "Core/CClipboard.h"

namespace zem {

CErrorChain* CWinErrorMessage::onCopyToClipboard()
{
	setClipboardText(getAttrString("title-message"));
	return nullptr;
}

} // namespace zem
