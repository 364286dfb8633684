#include "Platform/CPlatformClipboard.h"

#include "Platform/CX11Clipboard.h"

namespace zem {

CPlatformClipboard::CPlatformClipboard(EMode mode) : mMode(mode)
{
}

CPlatformClipboard::~CPlatformClipboard() = default;

CPlatformClipboard& CPlatformClipboard::shared()
{
	static CPlatformClipboard clipboard(EMode::Auto);
	return clipboard;
}

CX11Clipboard* CPlatformClipboard::display()
{
	// Opened on first use, not at load: a host that never copies or pastes never connects.
	if (mMode == EMode::Auto && !mTriedDisplay)
	{
		mTriedDisplay = true;
		mX11 = std::make_unique<CX11Clipboard>(nullptr);
	}
	return mX11 != nullptr && mX11->isConnected() ? mX11.get() : nullptr;
}

void CPlatformClipboard::setText(const std::string& utf8)
{
	std::lock_guard lock(mMutex);
	CX11Clipboard* x11 = display();
	if (x11 != nullptr && x11->setText(utf8))
		return;
	mLocalText = utf8;
}

std::string CPlatformClipboard::getText()
{
	std::lock_guard lock(mMutex);
	std::string text;
	if (CX11Clipboard* x11 = display())
		x11->getText(text);
	else
		text = mLocalText;
	return text;
}

} // namespace zem
