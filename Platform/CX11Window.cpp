#include "Platform/CX11Window.h"

#include "Core/CErrorChain.h"
#include "Core/CZemMemAllocator.h"
#include "Core/CAttrMap.h"
#include "Platform/CMainLoop.h"
#include "Platform/CPresentView.h"
#include "Platform/CX11Display.h"
#include "Platform/CX11DropTarget.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <cstring>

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

bool hasWindowManagerState(Display* display, Window window)
{
	Atom type = None;
	int format = 0;
	unsigned long count = 0, after = 0;
	unsigned char* data = nullptr;
	const bool found = XGetWindowProperty(display, window, XInternAtom(display, "WM_STATE", False), 0, 0, False,
						   AnyPropertyType, &type, &format, &count, &after, &data) == Success && type != None;
	if (data != nullptr)
		XFree(data);
	return found;
}

// The top-level window that holds the window: the nearest ancestor (or itself) that a window
// manager manages (it carries WM_STATE; the manager's own frame around it does not), else the
// ancestor just below the root. Bounded, as a tree could be deeper than any host makes it.
Window topLevelOf(Display* display, Window window)
{
	for (int depth = 0; depth < 64 && window != 0; ++depth)
	{
		if (hasWindowManagerState(display, window))
			return window;
		Window root = 0, parent = 0, *children = nullptr;
		unsigned int count = 0;
		if (XQueryTree(display, window, &root, &parent, &children, &count) == 0)
			return 0;
		if (children != nullptr)
			XFree(children);
		if (parent == root || parent == 0)
			return window;
		window = parent;
	}
	return 0;
}

// Whether a window manager runs: it alone may redirect the root's children's requests.
bool isWindowManaged(Display* display)
{
	XWindowAttributes root;
	return XGetWindowAttributes(display, DefaultRootWindow(display), &root) != 0
		&& (root.all_event_masks & SubstructureRedirectMask) != 0;
}

const char* windowType(const CNativeWindowRole& role)
{
	if (role.isPopup)
		return "_NET_WM_WINDOW_TYPE_POPUP_MENU";
	if (role.isHelper)
		return "_NET_WM_WINDOW_TYPE_UTILITY";
	return role.isDialog ? "_NET_WM_WINDOW_TYPE_DIALOG" : "_NET_WM_WINDOW_TYPE_NORMAL";
}

void setAtomProperty(Display* display, Window window, const char* property, const Atom* atoms, int count)
{
	XChangeProperty(display, window, XInternAtom(display, property, False), XA_ATOM, 32, PropModeReplace,
		reinterpret_cast<const unsigned char*>(atoms), count);
}

// Tells the window manager what the window is for.
void describeTopLevel(
	Display* display, Window window, const CNativeWindowFrame& frame, const CNativeWindowRole& role, unsigned long ownerWindow)
{
	// Placed where we say, at the size we say: the position is the program's (a manager places
	// a window without one by its own rule, the screen's corner or wherever it fits), and it is
	// the window's own origin, whatever frame the manager puts around it.
	XSizeHints* sizeHints = XAllocSizeHints();
	if (sizeHints != nullptr)
	{
		sizeHints->flags = USPosition | USSize | PPosition | PSize | PWinGravity;
		sizeHints->x = frame.x;
		sizeHints->y = frame.y;
		sizeHints->width = std::max(frame.width, 1);
		sizeHints->height = std::max(frame.height, 1);
		sizeHints->win_gravity = StaticGravity;
		XSetWMNormalHints(display, window, sizeHints);
		XFree(sizeHints);
	}
	XWMHints* hints = XAllocWMHints();
	if (hints != nullptr)
	{
		// Menus and the windows that only take clicks leave the keyboard with the host (a
		// field that is edited takes it explicitly); helpers and windows that block their
		// owner take it as the window manager gives it.
		hints->flags = InputHint;
		hints->input = role.isPopup || (role.isDialog && !role.isModal) ? False : True;
		XSetWMHints(display, window, hints);
		XFree(hints);
	}
	const bool isOwned = role.isPopup || role.isHelper || role.isDialog;
	const Atom type = XInternAtom(display, windowType(role), False);
	setAtomProperty(display, window, "_NET_WM_WINDOW_TYPE", &type, 1);
	if (role.isModal)
	{
		const Atom states[2] = {XInternAtom(display, "_NET_WM_STATE_MODAL", False), XInternAtom(display, "_NET_WM_STATE_ABOVE", False)};
		setAtomProperty(display, window, "_NET_WM_STATE", states, 2);
	}
	if (isOwned)
	{
		// Undecorated, as the editor draws its own frame (Motif hints: decorations flag, none).
		const long motifHints[5] = {2, 0, 0, 0, 0};
		const Atom motif = XInternAtom(display, "_MOTIF_WM_HINTS", False);
		XChangeProperty(display, window, motif, motif, 32, PropModeReplace, reinterpret_cast<const unsigned char*>(motifHints), 5);
		if (const Window owner = ownerWindow != 0 ? topLevelOf(display, ownerWindow) : 0)
			XSetTransientForHint(display, window, owner);
	}
	// The window manager asks before it closes a window, rather than cutting the connection
	// that every editor window of the process shares.
	Atom deleteWindow = XInternAtom(display, "WM_DELETE_WINDOW", False);
	XSetWMProtocols(display, window, &deleteWindow, 1);
}

} // namespace

CX11Window::~CX11Window()
{
	// A loop that is no longer the main one went first, and its queue with it.
	if (m_paintLoop != nullptr && m_paintLoop == CMainLoop::main())
		m_paintLoop->cancelPosted(this);
	if (m_connection == nullptr)
		return;
	m_connection->removeWindow(this);
	Display* display = m_connection->display();
	if (m_window != 0 && !m_connection->isLost())
	{
		// A window closed during an edit leaves the key focus where it found it.
		returnKeyFocus();
		zemDelete(m_present);
		m_present = nullptr;
		XDestroyWindow(display, m_window);
		XFlush(display);
	}
	zemDelete(m_present);
	zemDelete(m_dropTarget);
	m_connection->release();
}

CErrorChain* CX11Window::open(const char* displayName, unsigned long parentWindow, const CNativeWindowFrame& frame,
	const CNativeWindowRole& role, unsigned long ownerWindow)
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
	// Popups are placed and stacked by us alone: the window manager never moves or decorates
	// them, nor gives them the keyboard.
	attributes.override_redirect = parentWindow == 0 && role.isPopup ? True : False;
	const Window window = XCreateWindow(display, parent, frame.x, frame.y, static_cast<unsigned>(std::max(frame.width, 1)),
		static_cast<unsigned>(std::max(frame.height, 1)), 0, CopyFromParent, InputOutput, CopyFromParent,
		CWBackPixmap | CWEventMask | CWOverrideRedirect, &attributes);
	if (parentWindow != 0)
	{
		const long embedInfo[2] = {kXEmbedVersion, kXEmbedMapped};
		const Atom embedAtom = XInternAtom(display, "_XEMBED_INFO", False);
		XChangeProperty(display, window, embedAtom, embedAtom, 32, PropModeReplace,
			reinterpret_cast<const unsigned char*>(embedInfo), 2);
	}
	else
		describeTopLevel(display, window, frame, role, ownerWindow);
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
	m_family = connection->familyOf(ownerWindow != 0 ? ownerWindow : window);
	m_frame = frame;
	// A window manager takes the window in and places it after the map: until it shows where
	// we asked, its placement is checked on each event the manager's work brings.
	m_isPlacing = parentWindow == 0 && attributes.override_redirect == False && isWindowManaged(display);
	m_present = zemNew<CPresentView>(display, window);
	XWindowAttributes mapped;
	m_isMapped = XGetWindowAttributes(display, window, &mapped) != 0 && mapped.map_state != IsUnmapped;
	connection->addWindow(this);
	return nullptr;
}

void CX11Window::setTitle(const char* title)
{
	if (m_window == 0 || m_parent != 0 || m_connection->isLost() || title == nullptr)
		return;
	Display* display = m_connection->display();
	XStoreName(display, m_window, title);
	XChangeProperty(display, m_window, XInternAtom(display, "_NET_WM_NAME", False), XInternAtom(display, "UTF8_STRING", False),
		8, PropModeReplace, reinterpret_cast<const unsigned char*>(title), static_cast<int>(std::strlen(title)));
	XFlush(display);
}

void CX11Window::enableFileDrops()
{
	if (m_dropTarget != nullptr || m_window == 0 || m_connection->isLost())
		return;
	m_dropTarget = zemNew<CX11DropTarget>(m_connection->display(), m_window);
	XFlush(m_connection->display());
}

bool CX11Window::handleDrop(const XEvent& event)
{
	if (m_dropTarget == nullptr)
		return false;
	bool isHandled = false, dropped = false;
	CStringList paths;
	int x = 0, y = 0;
	CErrorChain::logAndRelease(m_dropTarget->handleEvent(event, isHandled, dropped, paths, x, y));
	if (dropped)
		raiseDropFiles(paths, x, y);
	return isHandled;
}

void CX11Window::setFrame(const CNativeWindowFrame& frame)
{
	const CNativeWindowFrame old = m_frame;
	m_frame = frame;
	if (m_window == 0 || m_connection->isLost())
		return;
	askHostForSize(old, frame);
	XMoveResizeWindow(m_connection->display(), m_window, frame.x, frame.y, static_cast<unsigned>(std::max(frame.width, 1)),
		static_cast<unsigned>(std::max(frame.height, 1)));
	XFlush(m_connection->display());
}

bool CX11Window::screenRect(CNativeWindowFrame& rect) const
{
	if (m_window == 0 || m_connection->isLost())
		return false;
	// While the window manager takes the window in, the server shows its frame's first place
	// (the screen's corner) before the manager moves it: the window is where it was asked.
	if (m_isPlacing)
	{
		rect = m_frame;
		return true;
	}
	return windowScreenRect(m_window, rect);
}

bool CX11Window::topLevelRect(CNativeWindowFrame& rect) const
{
	if (m_window == 0 || m_connection->isLost())
		return false;
	if (m_isPlacing)
		return screenRect(rect);
	const Window topLevel = topLevelOf(m_connection->display(), m_window);
	return windowScreenRect(topLevel != 0 ? topLevel : m_window, rect);
}

bool CX11Window::windowScreenRect(unsigned long window, CNativeWindowFrame& rect) const
{
	Display* display = m_connection->display();
	Window root = 0, child = 0;
	int x = 0, y = 0;
	unsigned int width = 0, height = 0, border = 0, depth = 0;
	if (XGetGeometry(display, window, &root, &x, &y, &width, &height, &border, &depth) == 0)
		return false;
	if (!XTranslateCoordinates(display, window, root, 0, 0, &x, &y, &child))
		return false;
	rect = {x, y, static_cast<int>(width), static_cast<int>(height)};
	return true;
}

void CX11Window::minimize()
{
	if (m_window == 0 || m_parent != 0 || m_connection->isLost())
		return;
	Display* display = m_connection->display();
	XIconifyWindow(display, m_window, DefaultScreen(display));
	XFlush(display);
}

void CX11Window::bringToFront()
{
	if (m_window == 0 || m_connection->isLost())
		return;
	XMapRaised(m_connection->display(), m_window);
	XFlush(m_connection->display());
}

void CX11Window::orderOut()
{
	if (m_window == 0 || m_connection->isLost())
		return;
	XUnmapWindow(m_connection->display(), m_window);
	XFlush(m_connection->display());
}

void CX11Window::invalidate(int x, int y, int width, int height)
{
	if (m_window == 0 || m_connection->isLost())
		return;
	addPending(x, y, width, height);
	schedulePaint();
}

void CX11Window::addPending(int x, int y, int width, int height)
{
	m_pending.add(x, y, width, height);
}

void CX11Window::schedulePaint()
{
	if (m_paintLoop != nullptr)
		return;
	CMainLoop* loop = CMainLoop::main();
	if (loop == nullptr)
		return; // the connection's next pass paints it
	if (CErrorChain* error = loop->post(&CX11Window::onScheduledPaint, this, 0))
	{
		CErrorChain::logAndRelease(error);
		return;
	}
	m_paintLoop = loop;
}

CErrorChain* CX11Window::onScheduledPaint(void* context, std::uint64_t)
{
	auto* window = static_cast<CX11Window*>(context);
	window->m_paintLoop = nullptr;
	window->paintPending();
	return nullptr;
}

void CX11Window::paintPending()
{
	if (!m_isMapped || m_window == 0 || m_pending.isEmpty())
		return;
	CAttrMap params;
	params.findOrInsertCStr("x")->value.setDouble(m_pending.left);
	params.findOrInsertCStr("y")->value.setDouble(m_pending.top);
	params.findOrInsertCStr("width")->value.setDouble(m_pending.width());
	params.findOrInsertCStr("height")->value.setDouble(m_pending.height());
	// Requests made while painting gather for the next paint.
	m_pending.clear();
	raise("paint", &params);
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
	if (m_window == 0 || m_connection->isLost())
		return;
	Display* display = m_connection->display();
	if (!m_hasTakenFocus)
	{
		Window focus = 0;
		int revert = 0;
		XGetInputFocus(display, &focus, &revert);
		// None and PointerRoot name no window to return to.
		m_focusBefore = focus != m_window && focus > PointerRoot ? focus : 0;
		m_hasTakenFocus = true;
	}
	XSetInputFocus(display, m_window, RevertToParent, CurrentTime);
	XFlush(display);
}

void CX11Window::releaseKeyFocus()
{
	const bool owned = ownsKeys();
	CNativeWindow::releaseKeyFocus();
	if (owned)
		selectInput(false);
	returnKeyFocus();
}

void CX11Window::returnKeyFocus()
{
	if (!m_hasTakenFocus)
		return;
	m_hasTakenFocus = false;
	if (m_window == 0 || m_connection->isLost())
		return;
	Display* display = m_connection->display();
	Window focus = 0;
	int revert = 0;
	XGetInputFocus(display, &focus, &revert);
	// The user gave the focus to another window meanwhile: it stays there.
	if (focus != m_window)
		return;
	if (const Window target = focusReturnTarget())
	{
		XSetInputFocus(display, target, RevertToParent, CurrentTime);
		XFlush(display);
	}
}

unsigned long CX11Window::focusReturnTarget() const
{
	Display* display = m_connection->display();
	XWindowAttributes attributes;
	// A window that went away or was unmapped meanwhile cannot take the focus.
	if (m_focusBefore != 0 && XGetWindowAttributes(display, m_focusBefore, &attributes) != 0
		&& attributes.map_state == IsViewable)
		return m_focusBefore;
	// Otherwise the host's top-level window, so that its shortcuts work at once.
	const Window topLevel = topLevelOf(display, m_parent != 0 ? m_parent : m_window);
	return topLevel != m_window ? topLevel : 0;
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
	case ClientMessage:
		if (event.xclient.format == 32
			&& static_cast<Atom>(event.xclient.data.l[0]) == XInternAtom(m_connection->display(), "WM_DELETE_WINDOW", False))
		{
			raiseCloseOnce();
			return;
		}
		handleDrop(event);
		return;
	case SelectionNotify: handleDrop(event); return;
	case Expose:
		addPending(event.xexpose.x, event.xexpose.y, event.xexpose.width, event.xexpose.height);
		return;
	case MapNotify:
		if (event.xmap.window == m_window)
		{
			m_isMapped = true;
			checkPlacement();
		}
		return;
	case ReparentNotify:
		if (event.xreparent.window == m_window)
			checkPlacement();
		return;
	case UnmapNotify:
		if (event.xunmap.window == m_window)
			m_isMapped = false;
		return;
	case ConfigureNotify:
		// The size the window really has (a window manager or the host may differ from ours).
		if (event.xconfigure.window == m_window)
		{
			m_frame.width = event.xconfigure.width;
			m_frame.height = event.xconfigure.height;
			checkPlacement();
		}
		return;
	default: translate(event); return;
	}
}

void CX11Window::checkPlacement()
{
	if (!m_isPlacing || !m_isMapped || m_window == 0 || m_connection->isLost())
		return;
	Display* display = m_connection->display();
	// The manager marks the window once it took it in; its place before that is not final.
	if (!hasWindowManagerState(display, m_window))
		return;
	CNativeWindowFrame rect;
	if (!windowScreenRect(m_window, rect))
		return;
	const bool isWhereAsked = rect.x == m_frame.x && rect.y == m_frame.y;
	if (!isWhereAsked && m_placementMoves < kMaxPlacementMoves)
	{
		// Placed by the manager's own rule: moved back where the editor put it. The manager
		// answers the move with another event, which checks again.
		++m_placementMoves;
		XMoveWindow(display, m_window, m_frame.x, m_frame.y);
		XFlush(display);
		return;
	}
	// Done: where asked, or where a manager that refuses the move keeps it. Either way the
	// renderer keeps it inside the screen, now that the server knows its place.
	m_isPlacing = false;
	raise("constrain-window", nullptr);
}

void CX11Window::handleOutsideClick()
{
	if (m_window != 0)
		raise("deactivate-window", nullptr);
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
	zemDelete(m_dropTarget);
	m_dropTarget = nullptr;
	m_window = 0;
}

} // namespace zem
