#pragma once

#include "Platform/CPixelArea.h"
#include "Platform/CNativeWindow.h"
#include "Platform/CPointerRect.h"
#include "Platform/CPresentView.h"
#include "Platform/CX11Pointer.h"

namespace zem {

// A native window in memory for tests and runs without a display: it presents into a bitmap
// of its size, its pointer and screen are whatever the test scripts, and its input is X-shaped
// events injected from code, translated exactly as a real window's. Main thread.
class CHeadlessWindow : public CNativeWindow
{
public:
	// parentWindow: the id of the window it is embedded into (0: standalone).
	CHeadlessWindow(const CNativeWindowFrame& frame, unsigned long parentWindow = 0);
	~CHeadlessWindow() override;

	bool isHeadless() const override { return true; }
	unsigned long windowId() const override { return m_id; }
	unsigned long parentWindow() const override { return m_parent; }
	CPresentView* presentView() override { return &m_present; }
	CNativeWindowFrame frame() const override { return m_frame; }
	// The screen bitmap keeps its size: it is the pixel buffer of the first frame.
	void setFrame(const CNativeWindowFrame& frame) override;
	// The frame, moved by the parent's origin when embedded.
	bool screenRect(CNativeWindowFrame& rect) const override;
	void minimize() override { ++minimizeCount; }
	void bringToFront() override
	{
		isShown = true;
		++bringToFrontCount;
	}
	void orderOut() override { isShown = false; }
	void invalidate(int x, int y, int width, int height) override;

	// Injected input: buttons, motion, leaving, exposure (window field ignored).
	void inject(const union _XEvent& event);
	// A key press as a real window reads it: the keysym without Control, and the state.
	void injectKey(unsigned long keysym, unsigned int state);
	// Raises one "paint" for the area invalidated since the last call; false when none was.
	bool paintInvalidated();
	// The host destroyed the window (or the display went away).
	void destroyByHost() { raiseCloseOnce(); }
	void enableFileDrops() override { m_acceptsDrops = true; }
	bool acceptsFileDrops() const override { return m_acceptsDrops; }
	// Files dropped at the root point (x, y); nothing when drops are not enabled.
	void injectDrop(const CStringList& paths, int x, int y);
	// Windows the renderer opened without a display: each one's role and owner as asked.
	CNativeWindowRole role;
	unsigned long ownerWindow = 0;
	// Scripted: where the host's window is on the screen (embedded windows).
	int parentX = 0;
	int parentY = 0;
	int setFrameCount = 0;
	int minimizeCount = 0;
	int bringToFrontCount = 0;
	// Mapped: from the start until it is ordered out.
	bool isShown = true;

	// Scripted: the screen, and the pointer as a query would report it.
	CPointerRect screen{0.0, 0.0, 1440.0, 900.0};
	CPointerState pointer;

private:
	CNativeWindowFrame m_frame;
	unsigned long m_parent;
	unsigned long m_id;
	CPresentView m_present;
	CPixelArea m_dirty;
	bool m_acceptsDrops = false;
};

} // namespace zem
