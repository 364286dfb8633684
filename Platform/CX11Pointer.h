#pragma once

#include "Platform/CPointerRect.h"

struct _XDisplay;

namespace zem {

class CX11Display;

// What the system reports of the pointer: its position on the screen in points and the
// buttons and modifier keys held.
struct CPointerState
{
	double x = 0.0;
	double y = 0.0;
	bool isShift = false;
	// Control, the editor's control modifier on this system.
	bool isCtrl = false;
	bool isAlt = false;
	bool isButtonL = false;
	bool isButtonR = false;
};

// The pointer on an X11 display: query, warp, counted hiding and the monitor under a point.
// Without a display (headless) queries fail and everything else does nothing. Main thread,
// on the connection whose events the window reads, so that warp serials compare with the
// serials of its motion events.
class CX11Pointer
{
public:
	CX11Pointer() = default;
	~CX11Pointer();
	CX11Pointer(const CX11Pointer&) = delete;
	CX11Pointer& operator=(const CX11Pointer&) = delete;

	// Opens a connection of its own (null: DISPLAY). False when no server answers.
	bool open(const char* displayName);
	// Uses the window's connection, which stays the caller's.
	void attach(_XDisplay* display);
	// Shares the connection of the editor's X windows, one use per window: the first use
	// attaches to it and holds a reference on it, so that warps are requested on the
	// connection whose motion events the windows read; the last use ending closes. A use of
	// another connection while one is held is refused (false).
	bool useConnection(CX11Display* connection);
	void endConnectionUse();
	int connectionUses() const { return m_connectionUses; }
	// Shows a pointer still hidden by this layer, then drops the connection.
	void close();
	bool isConnected() const { return m_display != nullptr; }
	_XDisplay* display() const { return m_display; }
	// The window whose pointer hiding applies (its subwindows too); 0: the root window.
	void setCursorWindow(unsigned long window) { m_cursorWindow = window; }

	// Position in root coordinates with the three modifiers and two buttons. False without a
	// display or when the pointer is on another screen; the state is then left as it was.
	bool query(CPointerState& state) const;
	// Moves the pointer to (x, y) and reads back where it really is: a server may refuse or
	// clamp the warp. False without a display (actual position = the request).
	bool warp(double x, double y, double& actualX, double& actualY);
	// Whether an event with that serial was generated before the last warp: its position
	// predates the jump, and taken as movement it would count the jump's whole distance.
	bool isBeforeLastWarp(unsigned long serial) const;
	// Counted: the pointer is hidden from the first hide until as many shows followed.
	// A show without a hide does nothing and returns false.
	void hide();
	bool show();
	int hideCount() const { return m_hideCount; }
	// The bounds of the monitor holding the point; the whole screen when the server reports
	// no monitors there. False without a display.
	bool monitorBounds(double x, double y, CPointerRect& bounds) const;

private:
	unsigned long cursorWindow() const;
	// A display that is there and whose server was not lost.
	bool isUsable() const;

	_XDisplay* m_display = nullptr;
	CX11Display* m_connection = nullptr;
	int m_connectionUses = 0;
	bool m_ownsDisplay = false;
	bool m_hasFixes = false;
	bool m_hasWarped = false;
	unsigned long m_warpSerial = 0;
	unsigned long m_cursorWindow = 0;
	unsigned long m_hiddenWindow = 0;
	int m_hideCount = 0;
};

} // namespace zem
