#include "Core/CClipboard.h"

#include "Core/CBuffer.h"
#include "Platform/CPlatformClipboard.h"

#include <string>

namespace zem {

void getClipboardText(CString& text)
{
	std::string utf8 = CPlatformClipboard::shared().getText();
	// The decoder ends the text at a zero character, as a C string would.
	text.assignUTF8(utf8.c_str());
}

void setClipboardText(const CString& text)
{
	CBuffer<std::uint8_t> utf8;
	text.toUTF8(utf8);
	std::size_t length = utf8.size() > 0 ? static_cast<std::size_t>(utf8.size() - 1) : 0;
	CPlatformClipboard::shared().setText(std::string(reinterpret_cast<const char*>(utf8.data()), length));
}

} // namespace zem
