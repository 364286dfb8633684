#pragma once

#include "Core/CArray.h"

#include <cstdint>

struct _XDisplay;
typedef union _XEvent XEvent;

namespace zem {

class CErrorChain;
class CX11Window;

// The process's one connection to the X server for editor windows, shared by every window of
// every editor and counted: the first acquire opens it, the last release closes it. Its
// request errors are swallowed and the loss of the server is survived (the windows hear
// "close-window"). Main thread only.
class CX11Display
{
public:
	// The open connection (null name: DISPLAY). Null when no server answers, or when the
	// connection is open to another display than the name asks for.
	static CX11Display* acquire(const char* displayName);
	// Another holder of this open connection; it releases it like an acquired one.
	void addReference() { ++m_references; }
	void release();
	// The connection in use, or null.
	static CX11Display* current() { return s_current; }

	_XDisplay* display() const { return m_display; }
	// Readable when events arrived: the main loop (or the host's) watches it.
	int descriptor() const { return m_descriptor; }
	bool isLost() const;
	int referenceCount() const { return m_references; }

	// Windows receive the events addressed to them.
	void addWindow(CX11Window* window);
	void removeWindow(CX11Window* window);
	// The family of our window with that id (CX11Window::family); the id itself when it names
	// no window of ours.
	unsigned long familyOf(unsigned long id) const;
	// Reads and dispatches every queued event (a round trip may have queued some behind a
	// descriptor that stays silent). After the server was lost, every window is told once.
	// Then every mapped window paints what was exposed or invalidated. Returns how many events
	// were dispatched.
	int processPending();

	// Through acquire and release only.
	CX11Display(_XDisplay* display, const char* name);
	~CX11Display();
	CX11Display(const CX11Display&) = delete;
	CX11Display& operator=(const CX11Display&) = delete;

private:
	// Every window hears of a click outside the editor's windows (on the bare desktop, or on
	// any window of another program: the host's main window, its window around the editor, a
	// window manager's title bar) as a "deactivate-window": a popup that closes on outside
	// clicks closes.
	void watchOutsideClicks();
	// Reads and dispatches the events queued now; how many.
	int dispatchQueued();
	// Whether the event was the input extension's (handled then): a raw press is a click
	// outside until a window of ours hears the same press.
	bool handleInputEvent(XEvent& event);
	void notePress(const XEvent& event);
	// A press that reached a window of ours is, for every other editor of the process, a click
	// outside its windows: their popups close as on a click on the desktop.
	void raiseOutsideClickOfOtherFamilies(const XEvent& event, unsigned long family);
	// When no window of ours holds the pointer.
	void raiseOutsideClick();
	// Whether the pointer is over a window of ours, or a window inside one.
	bool isPointerOverOwnWindow() const;
	bool isOwnWindow(unsigned long id) const;
	void closeAllWindows();
	void paintWindows();
	static CErrorChain* onReadable(void* context, std::uint64_t fd);
	bool isRegistered(const CX11Window* window) const;

	static inline CX11Display* s_current = nullptr;
	static constexpr int kMaxWindowDepth = 64;

	_XDisplay* m_display;
	int m_descriptor;
	int m_references = 1;
	char m_name[64];
	bool m_isLossHandled = false;
	// The input extension's major opcode; -1 without it.
	int m_inputOpcode = -1;
	// The server time of the last raw press no window of ours has heard yet.
	unsigned long m_outsideClickTime = 0;
	bool m_isOutsideClickPending = false;
	CArray<CX11Window*> m_windows;
};

} // namespace zem
