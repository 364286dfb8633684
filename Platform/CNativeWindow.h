#pragma once

#include "Platform/CX11InputTranslator.h"

namespace zem {

class CAttrMap;
class CNativeEventSink;
class CPresentView;
class CStringList;

// Position and size of a native window in screen points (relative to the parent window for
// an embedded one), origin at the top left.
struct CNativeWindowFrame
{
	int x = 0;
	int y = 0;
	int width = 0;
	int height = 0;
};

// What a free-standing window is for: the window system places and stacks it accordingly.
struct CNativeWindowRole
{
	// A menu or list, and every level cascading from it: placed and stacked by the editor alone
	// (the window manager never sees it), never takes the keyboard from its owner.
	bool isPopup = false;
	// A helper window (the on-screen keyboard): a tool window of its owner, no decoration.
	bool isHelper = false;
	// Blocks its owner: kept above it.
	bool isModal = false;
	// A window of its own opened from another editor window (preset manager, settings, messages):
	// managed by the window manager as a dialog of the window it came from, so that it stacks
	// above that one and the windows it opens in turn stack above it; no decoration.
	bool isDialog = false;
};

// The surface and input source of one editor window: an X11 window, standalone or embedded
// into a window of the host, or a headless window in memory whose events tests inject. Every
// input and paint event reaches the sink as the window renderer's event. Main thread.
class CNativeWindow
{
public:
	CNativeWindow();
	// Gives the keyboard back when it held it.
	virtual ~CNativeWindow();
	CNativeWindow(const CNativeWindow&) = delete;
	CNativeWindow& operator=(const CNativeWindow&) = delete;

	// Null: events are dropped (before the renderer is attached, or after it let go).
	void setSink(CNativeEventSink* sink) { m_sink = sink; }
	CNativeEventSink* sink() const { return m_sink; }
	// The renderer closes the window itself: the window's going raises no "close-window".
	void setDontNeedDestroyWindow() { m_needsCloseEvent = false; }

	virtual bool isHeadless() const = 0;
	// The X window id (a made-up one when headless).
	virtual unsigned long windowId() const = 0;
	// The host's window it is embedded into; 0 for a free-standing window.
	virtual unsigned long parentWindow() const = 0;
	virtual CPresentView* presentView() = 0;
	// As last given or reported by the window system.
	virtual CNativeWindowFrame frame() const = 0;
	// Moves and sizes the window; an embedded window asks its host for the new size too.
	virtual void setFrame(const CNativeWindowFrame& frame) = 0;
	// Where the window's content is on the screen (screen points); false when that cannot be
	// known (the window is gone).
	virtual bool screenRect(CNativeWindowFrame& rect) const = 0;
	// Where the top-level window that holds this one is on the screen (screen points): the
	// host's window (as its window manager manages it) for an embedded window, the window itself
	// otherwise; false when that cannot be known. By default the window's own rectangle.
	virtual bool topLevelRect(CNativeWindowFrame& rect) const { return screenRect(rect); }
	// Iconifies a window of its own; an embedded one stays.
	virtual void minimize() {}
	// Shows the window above its siblings.
	virtual void bringToFront() {}
	// Hides the window (it stays until it is destroyed).
	virtual void orderOut() {}
	// Asks for a "paint" of that rectangle (window points).
	virtual void invalidate(int x, int y, int width, int height) = 0;

	// Typed keys come to this window from now on (it selects them and takes the focus).
	virtual void takeKeyFocus();
	// Keys go back to the host, if this window had them.
	virtual void releaseKeyFocus();
	bool ownsKeys() const;

	// Whether "close-window" was raised already.
	bool isCloseRaised() const { return m_isCloseRaised; }

	// Files dropped on the window from now on raise "drop-files".
	virtual void enableFileDrops() {}
	virtual bool acceptsFileDrops() const { return false; }

	// The host let go of its window (the editor view was removed): every window embedded into
	// it hears "close-window", once, unless its renderer closes it itself.
	static void closeEmbeddedIn(unsigned long parentWindow);
	// Native windows alive in this process.
	static int liveCount();

protected:
	void raise(const char* name, CAttrMap* params);
	// The window went away under us (the host destroyed it, the server was lost): the
	// renderer hears "close-window", once, unless it closes the window itself.
	void raiseCloseOnce();
	void translate(const union _XEvent& event);
	void translateKey(unsigned long keysym, unsigned int state);
	// "drop-files" with "count", the paths as "0", "1"..., and the pointer's "x", "y".
	void raiseDropFiles(const CStringList& paths, int x, int y);
	// An embedded window's new size goes to the host (when it changed).
	void askHostForSize(const CNativeWindowFrame& old, const CNativeWindowFrame& frame) const;

private:
	CNativeEventSink* m_sink = nullptr;
	CX11InputTranslator m_translator;
	bool m_needsCloseEvent = true;
	bool m_isCloseRaised = false;
};

} // namespace zem
