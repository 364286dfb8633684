#include "Platform/CPlatformClipboard.h"

#include "Platform/CX11Clipboard.h"

#include <cstdlib>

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

void CPlatformClipboard::setMode(EMode mode)
{
	std::lock_guard lock(mMutex);
	mMode = mode;
	mX11.reset();
	mTriedDisplay = false;
	mWasConnected = false;
}

CPlatformClipboard::EMode CPlatformClipboard::mode()
{
	std::lock_guard lock(mMutex);
	return mMode;
}

CX11Clipboard* CPlatformClipboard::display()
{
	if (mMode != EMode::Auto)
		return nullptr;
	// The display the editor's windows open on: the one DISPLAY names at the time of use. A
	// connection to another one, or one that worked and was lost (its server went away), is
	// replaced; one that never came up is not retried, so that a host without a display never
	// waits again.
	const char* environment = std::getenv("DISPLAY");
	const std::string name = environment != nullptr ? environment : "";
	const bool isLost = mX11 != nullptr && mWasConnected && !mX11->isConnected();
	if (mTriedDisplay && (isLost || name != mDisplayName))
	{
		mX11.reset();
		mTriedDisplay = false;
		mWasConnected = false;
	}
	// Opened on first use, not at load: a host that never copies or pastes never connects.
	if (!mTriedDisplay)
	{
		mTriedDisplay = true;
		mDisplayName = name;
		mX11 = std::make_unique<CX11Clipboard>(nullptr);
	}
	const bool isConnected = mX11 != nullptr && mX11->isConnected();
	mWasConnected = mWasConnected || isConnected;
	return isConnected ? mX11.get() : nullptr;
}

void CPlatformClipboard::setText(const std::string& utf8)
{
	std::lock_guard lock(mMutex);
	CX11Clipboard* x11 = display();
	if (x11 != nullptr && x11->setText(utf8))
		return;
	// The server may have gone during the call: a new connection gets one more try.
	if (x11 != nullptr && (x11 = display()) != nullptr && x11->setText(utf8))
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
