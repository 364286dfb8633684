#pragma once

#include "Platform/CPlatformClipboard.h"

namespace zem_test {

// Puts the process-wide clipboard on the X display while it lives (test programs keep it in the
// process, see InProcessClipboard.cpp), for a test of what reaches the server.
class CSharedClipboardOnDisplay
{
public:
	CSharedClipboardOnDisplay() : m_kept(zem::CPlatformClipboard::shared().mode())
	{
		zem::CPlatformClipboard::shared().setMode(zem::CPlatformClipboard::EMode::Auto);
	}
	~CSharedClipboardOnDisplay() { zem::CPlatformClipboard::shared().setMode(m_kept); }
	CSharedClipboardOnDisplay(const CSharedClipboardOnDisplay&) = delete;
	CSharedClipboardOnDisplay& operator=(const CSharedClipboardOnDisplay&) = delete;

private:
	zem::CPlatformClipboard::EMode m_kept;
};

} // namespace zem_test
