#pragma once

#include "Platform/CPixelArea.h"
#include "Platform/CNativeWindow.h"

typedef union _XEvent XEvent;

namespace zem {

class CErrorChain;
class CMainLoop;
class CPresentView;
class CX11Display;
class CX11DropTarget;

// An editor window on the X server: a child window of the host's window (embedded, with
// XEmbed information) or a top-level window of its own. Events come through the shared
// connection (CX11Display::processPending). Main thread.
class CX11Window : public CNativeWindow
{
public:
	CX11Window() = default;
	// Destroys the X window (no "close-window": the owner is the one going) and releases the
	// connection.
	~CX11Window() override;

	// parentWindow 0: a top-level window at the frame's position on the screen, of that role,
	// kept with the top-level window that holds ownerWindow (0: none); otherwise a child of
	// the parent at the frame's position inside it. The parent is only named to the server,
	// never read: the server refuses an id that is no window.
	[[nodiscard]] CErrorChain* open(const char* displayName, unsigned long parentWindow, const CNativeWindowFrame& frame,
		const CNativeWindowRole& role = {}, unsigned long ownerWindow = 0);
	bool isOpen() const { return m_window != 0; }
	// The name window managers, pagers and other programs know a window of its own by (UTF-8).
	void setTitle(const char* title);

	bool isHeadless() const override { return false; }
	unsigned long windowId() const override { return m_window; }
	unsigned long parentWindow() const override { return m_parent; }
	CPresentView* presentView() override { return m_present; }
	CNativeWindowFrame frame() const override { return m_frame; }
	void setFrame(const CNativeWindowFrame& frame) override;
	// From the server: the window's origin in root coordinates and its size; the frame asked
	// for while a window manager is still placing the window.
	bool screenRect(CNativeWindowFrame& rect) const override;
	// The same for the top-level window that holds it (the one with WM_STATE when managed).
	bool topLevelRect(CNativeWindowFrame& rect) const override;
	void minimize() override;
	// XMapRaised.
	void bringToFront() override;
	// XUnmapWindow.
	void orderOut() override;
	void invalidate(int x, int y, int width, int height) override;
	// The server's key focus comes to this window while a field of it is edited; the window
	// that had it before (the host's) gets it back when the edit ends.
	void takeKeyFocus() override;
	void releaseKeyFocus() override;
	void enableFileDrops() override;
	bool acceptsFileDrops() const override { return m_dropTarget != nullptr; }

	CX11Display* connection() const { return m_connection; }
	// Whether the server has the window mapped: a window that is not is never painted.
	bool isMapped() const { return m_isMapped; }

	// Exposures and our own redraw requests gather into one pending rectangle; a single
	// "paint" of it follows on the main loop (or at the end of the connection's next pass),
	// so that requests and exposures of one pass merge into one paint.
	// From the connection, after each pass: raises that paint when the window is mapped.
	void paintPending();

	// From the connection: an event of this window.
	void handleEvent(const XEvent& event);
	// The editor's windows this one belongs to, named by the id of their head: the window
	// that has no owner among ours (the editor's main window), which its dialogs and popups
	// and the windows opened from them name. Two editors of one process are two families.
	unsigned long family() const { return m_family; }
	// From the connection: a click landed outside the editor's windows (also in another
	// editor of the process); raises "deactivate-window".
	void handleOutsideClick();
	// From the connection: the server is gone; the window is dead and says so once.
	void handleServerLoss();

private:
	void selectInput(bool withKeys);
	// Under a window manager, after the map: moves the window back to the position asked
	// when the manager placed it elsewhere, a bounded number of times; once it is where it
	// stays, raises "constrain-window".
	void checkPlacement();
	// Gives the server's key focus back when this window still has it.
	void returnKeyFocus();
	unsigned long focusReturnTarget() const;
	// The X window's origin in root coordinates and its size, from the server.
	bool windowScreenRect(unsigned long window, CNativeWindowFrame& rect) const;
	void forgetWindow();
	bool handleDrop(const XEvent& event);
	void addPending(int x, int y, int width, int height);
	void schedulePaint();
	static CErrorChain* onScheduledPaint(void* context, std::uint64_t);

	CX11Display* m_connection = nullptr;
	unsigned long m_window = 0;
	unsigned long m_parent = 0;
	unsigned long m_family = 0;
	CNativeWindowFrame m_frame;
	CPresentView* m_present = nullptr;
	CX11DropTarget* m_dropTarget = nullptr;
	// The area to paint (window points), empty when right <= left.
	CPixelArea m_pending;
	// The loop a paint was posted to, until it ran (cancelled when the window goes first).
	CMainLoop* m_paintLoop = nullptr;
	bool m_isMapped = false;
	// The window manager has not yet shown the window where it was asked.
	bool m_isPlacing = false;
	int m_placementMoves = 0;
	static constexpr int kMaxPlacementMoves = 3;
	// The server's key focus was taken by this window and not yet given back.
	bool m_hasTakenFocus = false;
	// The window that had the key focus before this one took it (0: none, or only the root).
	unsigned long m_focusBefore = 0;
};

} // namespace zem
