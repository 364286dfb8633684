/*
 * Reads, moves and hides the pointer over one X connection, which is opened here, lent by a caller
 * or shared by counted uses. All three ways run through attach, which first closes whatever was
 * held, so ownership is recorded only after it returns. Queries, warps and cursor requests pass
 * isUsable first, because a lost server leaves m_display set.
 */
#include "Platform/CX11Pointer.h"

#include "Platform/CX11Display.h"
#include "Platform/CX11ErrorGuard.h"

#include <X11/Xlib.h>
#include <X11/extensions/Xfixes.h>
#include <X11/extensions/Xrandr.h>

#include <cmath>

namespace zem {

CX11Pointer::~CX11Pointer()
{
	close();
}

bool CX11Pointer::open(const char* displayName)
{
	close();
	Display* display = XOpenDisplay(displayName);
	if (display == nullptr)
		return false;
	attach(display);
	m_ownsDisplay = true;
	return true;
}

void CX11Pointer::attach(_XDisplay* display)
{
	close();
	m_display = display;
	m_ownsDisplay = false;
	int eventBase = 0, errorBase = 0;
	m_hasFixes = display != nullptr && XFixesQueryExtension(display, &eventBase, &errorBase);
}

bool CX11Pointer::useConnection(CX11Display* connection)
{
	if (connection == nullptr)
		return false;
	if (m_connection != nullptr)
	{
		if (m_connection != connection)
			return false;
		++m_connectionUses;
		return true;
	}
	// attach calls close, which clears the shared connection and its count, so both are set only
	// afterwards.
	attach(connection->display());
	connection->addReference();
	m_connection = connection;
	m_connectionUses = 1;
	return true;
}

void CX11Pointer::endConnectionUse()
{
	// With three uses, the first two calls leave 2 and 1 and the third closes; without a shared
	// connection the count stays untouched.
	if (m_connection != nullptr && --m_connectionUses == 0)
		close();
}

bool CX11Pointer::isUsable() const
{
	return m_display != nullptr && !isX11DisplayLost(m_display);
}

void CX11Pointer::close()
{
	if (m_display == nullptr)
		return;
	// Nested hides sent the server a single request, so one show undoes them whatever the count.
	if (m_hideCount > 0 && m_hasFixes && isUsable())
	{
		XFixesShowCursor(m_display, m_hiddenWindow);
		XFlush(m_display);
	}
	m_hideCount = 0;
	if (m_ownsDisplay)
		XCloseDisplay(m_display);
	if (m_connection != nullptr)
		m_connection->release();
	m_connection = nullptr;
	m_connectionUses = 0;
	m_display = nullptr;
	m_ownsDisplay = false;
	// Serials belong to one connection, so a recorded warp means nothing on the next.
	m_hasWarped = false;
}

unsigned long CX11Pointer::cursorWindow() const
{
	return m_cursorWindow != 0 ? m_cursorWindow : DefaultRootWindow(m_display);
}

bool CX11Pointer::query(CPointerState& state) const
{
	if (!isUsable())
		return false;
	Window root = 0, child = 0;
	int rootX = 0, rootY = 0, windowX = 0, windowY = 0;
	unsigned int mask = 0;
	if (!XQueryPointer(m_display, DefaultRootWindow(m_display), &root, &child, &rootX, &rootY, &windowX, &windowY, &mask))
		return false;
	state.x = rootX;
	state.y = rootY;
	state.isShift = (mask & ShiftMask) != 0;
	state.isCtrl = (mask & ControlMask) != 0;
	state.isAlt = (mask & Mod1Mask) != 0;
	state.isButtonL = (mask & Button1Mask) != 0;
	state.isButtonR = (mask & Button3Mask) != 0;
	return true;
}

bool CX11Pointer::warp(double x, double y, double& actualX, double& actualY)
{
	actualX = x;
	actualY = y;
	if (!isUsable())
		return false;
	// Events generated before the server ran this request carry a lower serial.
	m_warpSerial = NextRequest(m_display);
	m_hasWarped = true;
	XWarpPointer(m_display, None, DefaultRootWindow(m_display), 0, 0, 0, 0, static_cast<int>(std::lround(x)),
		static_cast<int>(std::lround(y)));
	// The query is a round trip, so it sees the warp done, refused or clamped.
	CPointerState state;
	// When this query fails the warp still counts as requested, and the caller gets back the
	// unrounded request.
	if (query(state))
	{
		actualX = state.x;
		actualY = state.y;
	}
	return true;
}

// After a warp with serial 100, an event with 99 gives -1 and is before it; one with 100 gives 0
// and is not.
bool CX11Pointer::isBeforeLastWarp(unsigned long serial) const
{
	// Serials wrap around: compare by the signed distance.
	return m_hasWarped && static_cast<long>(serial - m_warpSerial) < 0;
}

void CX11Pointer::hide()
{
	if (m_display == nullptr)
		return;
	// The count rises even when no request can be sent, so that show still pairs with hide.
	if (m_hideCount++ == 0 && m_hasFixes && isUsable())
	{
		// Remembered because setCursorWindow may change the window before the matching show, which
		// must name the one hidden.
		m_hiddenWindow = cursorWindow();
		XFixesHideCursor(m_display, m_hiddenWindow);
		XFlush(m_display);
	}
}

bool CX11Pointer::show()
{
	if (m_display == nullptr || m_hideCount == 0)
		return false;
	if (--m_hideCount == 0 && m_hasFixes && isUsable())
	{
		XFixesShowCursor(m_display, m_hiddenWindow);
		XFlush(m_display);
	}
	return true;
}

bool CX11Pointer::monitorBounds(double x, double y, CPointerRect& bounds) const
{
	if (!isUsable())
		return false;
	const int screen = DefaultScreen(m_display);
	// The whole screen is the answer unless a monitor below contains the point, so a missing RandR
	// extension still yields true.
	bounds = {0.0, 0.0, double(DisplayWidth(m_display, screen)), double(DisplayHeight(m_display, screen))};
	int eventBase = 0, errorBase = 0;
	if (!XRRQueryExtension(m_display, &eventBase, &errorBase))
		return true;
	int count = 0;
	XRRMonitorInfo* monitors = XRRGetMonitors(m_display, DefaultRootWindow(m_display), True, &count);
	for (int i = 0; i < count; ++i)
	{
		const CPointerRect rect{double(monitors[i].x), double(monitors[i].y), double(monitors[i].width),
			double(monitors[i].height)};
		if (rect.contains(x, y))
		{
			bounds = rect;
			break;
		}
	}
	if (monitors != nullptr)
		XRRFreeMonitors(monitors);
	return true;
}

} // namespace zem
