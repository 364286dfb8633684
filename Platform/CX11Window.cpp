#include "Platform/CX11Window.h"

#include "Core/CErrorChain.h"
#include "Core/CZemMemAllocator.h"
#include "Platform/CPresentView.h"
#include "Platform/CX11Display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>

namespace zem {

ZEM_ERROR_SOURCE("Platform/CX11Window");

namespace {

constexpr long kBaseEvents = ExposureMask | ButtonPressMask | ButtonReleaseMask | PointerMotionMask | LeaveWindowMask
	| StructureNotifyMask;
// XEmbed: protocol version 0, the client wants to be mapped.
constexpr long kXEmbedVersion = 0;
constexpr long kXEmbedMapped = 1;

bool windowExists(Display* display, Window window)
{
	XWindowAttributes attributes;
	return XGetWindowAttributes(display, window, &attributes) != 0;
}

} // namespace

CX11Window::~CX11Window()
{
	if (m_connection == nullptr)
		return;
	m_connection->removeWindow(this);
	Display* display = m_connection->display();
	if (m_window != 0 && !m_connection->isLost())
	{
		zemDelete(m_present);
		m_present = nullptr;
		XDestroyWindow(display, m_window);
		XFlush(display);
	}
	zemDelete(m_present);
	m_connection->release();
}

CErrorChain* CX11Window::open(const char* displayName, unsigned long parentWindow, const CNativeWindowFrame& frame)
{
	if (m_connection != nullptr)
		return ZEM_ERROR(nullptr, "@zemstr_CX11Window_open_AlreadyOpen The window is open already.");
	CX11Display* connection = CX11Display::acquire(displayName);
	if (connection == nullptr)
		return ZEM_ERROR(nullptr, "@zemstr_CX11Window_open_NoDisplay Unable to connect to the X server.");
	Display* display = connection->display();
	const Window parent = parentWindow != 0 ? parentWindow : DefaultRootWindow(display);
	if (parentWindow != 0 && !windowExists(display, parent))
	{
		connection->release();
		return ZEM_ERROR(nullptr, "@zemstr_CX11Window_open_NoParent The parent window does not exist.");
	}

	XSetWindowAttributes attributes{};
	attributes.background_pixmap = None; // the editor paints every pixel itself
	attributes.event_mask = kBaseEvents;
	const Window window = XCreateWindow(display, parent, frame.x, frame.y, static_cast<unsigned>(std::max(frame.width, 1)),
		static_cast<unsigned>(std::max(frame.height, 1)), 0, CopyFromParent, InputOutput, CopyFromParent,
		CWBackPixmap | CWEventMask, &attributes);
	const long embedInfo[2] = {kXEmbedVersion, kXEmbedMapped};
	const Atom embedAtom = XInternAtom(display, "_XEMBED_INFO", False);
	XChangeProperty(display, window, embedAtom, embedAtom, 32, PropModeReplace,
		reinterpret_cast<const unsigned char*>(embedInfo), 2);
	XMapWindow(display, window);
	XSync(display, False);
	if (connection->isLost() || !windowExists(display, window))
	{
		connection->release();
		return ZEM_ERROR(nullptr, "@zemstr_CX11Window_open_CreateFailed Unable to create the window.");
	}

	m_connection = connection;
	m_window = window;
	m_parent = parentWindow;
	m_frame = frame;
	m_present = zemNew<CPresentView>(display, window);
	connection->addWindow(this);
	return nullptr;
}

void CX11Window::setFrame(const CNativeWindowFrame& frame)
{
	m_frame = frame;
	if (m_window == 0 || m_connection->isLost())
		return;
	XMoveResizeWindow(m_connection->display(), m_window, frame.x, frame.y, static_cast<unsigned>(std::max(frame.width, 1)),
		static_cast<unsigned>(std::max(frame.height, 1)));
	XFlush(m_connection->display());
}

void CX11Window::invalidate(int x, int y, int width, int height)
{
	if (m_window == 0 || m_connection->isLost() || width <= 0 || height <= 0)
		return;
	XClearArea(m_connection->display(), m_window, x, y, static_cast<unsigned>(width), static_cast<unsigned>(height), True);
	XFlush(m_connection->display());
}

void CX11Window::selectInput(bool withKeys)
{
	if (m_window == 0 || m_connection->isLost())
		return;
	XSelectInput(m_connection->display(), m_window, kBaseEvents | (withKeys ? KeyPressMask : 0));
}

void CX11Window::takeKeyFocus()
{
	CNativeWindow::takeKeyFocus();
	selectInput(true);
	if (m_window != 0 && !m_connection->isLost())
	{
		XSetInputFocus(m_connection->display(), m_window, RevertToParent, CurrentTime);
		XFlush(m_connection->display());
	}
}

void CX11Window::releaseKeyFocus()
{
	const bool owned = ownsKeys();
	CNativeWindow::releaseKeyFocus();
	if (owned)
		selectInput(false);
}

void CX11Window::handleEvent(const XEvent& event)
{
	switch (event.type)
	{
	case KeyPress:
	{
		// The character is looked up without Control: Ctrl+A types 'a', not a control code.
		XKeyEvent key = event.xkey;
		key.state &= ~static_cast<unsigned>(ControlMask);
		KeySym keysym = NoSymbol;
		char text[16];
		XLookupString(&key, text, sizeof text, &keysym, nullptr);
		translateKey(keysym, event.xkey.state);
		return;
	}
	case DestroyNotify:
		if (event.xdestroywindow.window != m_window)
			return;
		forgetWindow();
		raiseCloseOnce();
		return;
	default: translate(event); return;
	}
}

void CX11Window::handleServerLoss()
{
	forgetWindow();
	raiseCloseOnce();
}

void CX11Window::forgetWindow()
{
	// The window is gone (or unreachable): nothing may be sent for it any more.
	m_connection->removeWindow(this);
	zemDelete(m_present);
	m_present = nullptr;
	m_window = 0;
}

} // namespace zem
