#pragma once

#include <memory>
#include <mutex>
#include <string>

namespace zem {

class CX11Clipboard;

// Clipboard text as UTF-8: the X11 CLIPBOARD selection when a display can be opened,
// else a clipboard private to this process.
class CPlatformClipboard
{
public:
	enum class EMode
	{
		Auto,     // X11 when a display is there (connected on first use)
		InProcess // never talks to a display
	};

	explicit CPlatformClipboard(EMode mode);
	~CPlatformClipboard();

	CPlatformClipboard(const CPlatformClipboard&) = delete;
	CPlatformClipboard& operator=(const CPlatformClipboard&) = delete;

	// The process-wide clipboard (Auto mode).
	static CPlatformClipboard& shared();

	// Changes the mode; a display connection is dropped when the mode leaves Auto. Test
	// programs keep the shared clipboard in their own process (see tests/support).
	void setMode(EMode mode);
	EMode mode();

	void setText(const std::string& utf8);
	// Empty when there is no text.
	std::string getText();

private:
	CX11Clipboard* display();

	std::mutex mMutex;
	EMode mMode;
	bool mTriedDisplay = false;
	bool mWasConnected = false;
	std::string mDisplayName;
	std::unique_ptr<CX11Clipboard> mX11;
	std::string mLocalText;
};

} // namespace zem
