#include "Platform/CX11Display.h"

#include "Core/CLogWriter.h"
#include "Core/CZemMemAllocator.h"
#include "Platform/CMainLoop.h"
#include "Platform/CX11ErrorGuard.h"
#include "Platform/CX11Window.h"

#include <X11/Xlib.h>
#include <X11/extensions/XInput2.h>

#include <cstdlib>
#include <cstring>

namespace zem {

namespace {

// The name a connection is asked for, with DISPLAY standing in for none.
const char* effectiveName(const char* displayName)
{
	if (displayName != nullptr)
		return displayName;
	const char* fromEnvironment = std::getenv("DISPLAY");
	return fromEnvironment != nullptr ? fromEnvironment : "";
}

// Buttons 4 to 7 are the wheel's steps, no clicks.
bool isWheelButton(int button)
{
	return button >= 4 && button <= 7;
}

} // namespace

CX11Display* CX11Display::acquire(const char* displayName)
{
	const char* name = effectiveName(displayName);
	if (s_current != nullptr)
	{
		if (std::strncmp(s_current->m_name, name, sizeof s_current->m_name) != 0)
			return nullptr;
		++s_current->m_references;
		return s_current;
	}
	Display* display = XOpenDisplay(displayName);
	if (display == nullptr)
		return nullptr;
	s_current = zemNew<CX11Display>(display, name);
	return s_current;
}

CX11Display::CX11Display(Display* display, const char* name)
	: m_display(display), m_descriptor(ConnectionNumber(display))
{
	std::strncpy(m_name, name, sizeof m_name - 1);
	m_name[sizeof m_name - 1] = '\0';
	watchX11Display(display);
	watchOutsideClicks();
	// Events are read where the editor's other work runs: the main loop, or the host's loop
	// that watches the main loop's descriptors.
	if (CMainLoop* loop = CMainLoop::main())
		loop->watchDescriptor(m_descriptor, &CX11Display::onReadable, this, true);
}

void CX11Display::watchOutsideClicks()
{
	// Raw presses reach every client that asks, whoever else selects or grabs the presses
	// (the window manager does, the host's windows do): the only way to hear a click on the
	// bare desktop or on a window of another program, the host's own among them.
	int event = 0, error = 0;
	if (!XQueryExtension(m_display, "XInputExtension", &m_inputOpcode, &event, &error))
		return;
	int major = 2, minor = 0;
	if (XIQueryVersion(m_display, &major, &minor) != Success)
	{
		m_inputOpcode = -1;
		return;
	}
	unsigned char mask[XIMaskLen(XI_LASTEVENT)] = {};
	XISetMask(mask, XI_RawButtonPress);
	XIEventMask events{XIAllMasterDevices, static_cast<int>(sizeof mask), mask};
	XISelectEvents(m_display, DefaultRootWindow(m_display), &events, 1);
}

bool CX11Display::handleInputEvent(XEvent& event)
{
	if (event.type != GenericEvent || event.xcookie.extension != m_inputOpcode)
		return false;
	if (!XGetEventData(m_display, &event.xcookie))
		return true;
	if (event.xcookie.evtype == XI_RawButtonPress)
	{
		const auto* raw = static_cast<const XIRawEvent*>(event.xcookie.data);
		if (!isWheelButton(raw->detail))
		{
			m_outsideClickTime = raw->time;
			m_isOutsideClickPending = true;
		}
	}
	XFreeEventData(m_display, &event.xcookie);
	return true;
}

void CX11Display::notePress(const XEvent& event)
{
	// The press reached a window of ours: no click outside the editor.
	if (event.type == ButtonPress && event.xbutton.time == m_outsideClickTime)
		m_isOutsideClickPending = false;
}

void CX11Display::raiseOutsideClick()
{
	m_isOutsideClickPending = false;
	// A press the window manager holds back before it lets it through (to raise the window
	// first) reaches a window of ours after the raw press: the pointer tells where it went.
	if (isPointerOverOwnWindow())
		return;
	// A handler may close and delete windows: walk a copy and skip those gone meanwhile.
	CArray<CX11Window*> windows = m_windows;
	for (CX11Window* window : windows)
		if (isRegistered(window))
			window->handleOutsideClick();
}

void CX11Display::raiseOutsideClickOfOtherFamilies(const XEvent& event, unsigned long family)
{
	if (event.type != ButtonPress || isWheelButton(static_cast<int>(event.xbutton.button)))
		return;
	// A handler may close and delete windows: walk a copy and skip those gone meanwhile.
	CArray<CX11Window*> windows = m_windows;
	for (CX11Window* window : windows)
		if (isRegistered(window) && window->family() != family)
			window->handleOutsideClick();
}

bool CX11Display::isPointerOverOwnWindow() const
{
	// Down from the root through the windows that hold the pointer: the window manager's frame,
	// the host's window, then an editor window embedded in it. Bounded, as a tree could be
	// deeper than any host makes it.
	Window window = DefaultRootWindow(m_display);
	for (int depth = 0; depth < kMaxWindowDepth; ++depth)
	{
		Window root = 0, child = 0;
		int rootX = 0, rootY = 0, x = 0, y = 0;
		unsigned int state = 0;
		// False: the pointer is on another screen. None: no child of the window holds it.
		if (!XQueryPointer(m_display, window, &root, &child, &rootX, &rootY, &x, &y, &state) || child == None)
			return false;
		if (isOwnWindow(child))
			return true;
		window = child;
	}
	return false;
}

bool CX11Display::isOwnWindow(unsigned long id) const
{
	for (const CX11Window* window : m_windows)
		if (window->windowId() == id)
			return true;
	return false;
}

CErrorChain* CX11Display::onReadable(void* context, std::uint64_t)
{
	static_cast<CX11Display*>(context)->processPending();
	return nullptr;
}

CX11Display::~CX11Display()
{
	if (CMainLoop* loop = CMainLoop::main())
		loop->unwatchDescriptor(m_descriptor);
	// A lost connection still owns its memory: closing it only frees that.
	XCloseDisplay(m_display);
	unwatchX11Display(m_display);
}

void CX11Display::release()
{
	if (--m_references > 0)
		return;
	if (s_current == this)
		s_current = nullptr;
	zemDelete(this);
}

bool CX11Display::isLost() const
{
	return isX11DisplayLost(m_display);
}

void CX11Display::addWindow(CX11Window* window)
{
	m_windows.add(window);
}

void CX11Display::removeWindow(CX11Window* window)
{
	for (int i = 0; i < m_windows.count(); ++i)
		if (m_windows[i] == window)
		{
			m_windows.removeAt(i);
			return;
		}
}

unsigned long CX11Display::familyOf(unsigned long id) const
{
	for (const CX11Window* window : m_windows)
		if (window->windowId() == id)
			return window->family();
	return id;
}

bool CX11Display::isRegistered(const CX11Window* window) const
{
	for (const CX11Window* registered : m_windows)
		if (registered == window)
			return true;
	return false;
}

int CX11Display::processPending()
{
	// A window that closes on its event may take the last reference: the connection stays
	// until the pass is over.
	++m_references;
	int dispatched = dispatchQueued();
	// A raw press comes before the press a window of ours gets for it: once the server has
	// sent all it had, a press no window of ours got landed elsewhere.
	if (m_isOutsideClickPending && !isLost())
	{
		XSync(m_display, False);
		dispatched += dispatchQueued();
		if (m_isOutsideClickPending && !isLost())
			raiseOutsideClick();
	}
	if (isLost())
		closeAllWindows();
	else
		paintWindows();
	release();
	return dispatched;
}

int CX11Display::dispatchQueued()
{
	int dispatched = 0;
	while (!isLost() && XPending(m_display) > 0)
	{
		XEvent event;
		XNextEvent(m_display, &event);
		++dispatched;
		if (handleInputEvent(event))
			continue;
		for (CX11Window* window : m_windows)
			if (window->windowId() == event.xany.window)
			{
				notePress(event);
				// The handler may close the window: its family is known before.
				const unsigned long family = window->family();
				window->handleEvent(event);
				raiseOutsideClickOfOtherFamilies(event, family);
				break;
			}
	}
	return dispatched;
}

void CX11Display::paintWindows()
{
	// A paint may close windows (a window that went is not skipped past) or open new ones.
	for (int i = 0; i < m_windows.count();)
	{
		CX11Window* window = m_windows[i];
		window->paintPending();
		if (i < m_windows.count() && m_windows[i] == window)
			++i;
	}
}

void CX11Display::closeAllWindows()
{
	if (m_isLossHandled)
		return;
	m_isLossHandled = true;
	writeLog("The X server connection was lost; the editor's windows close.");
	// A handler may close and delete windows: walk a copy and skip those gone meanwhile.
	CArray<CX11Window*> windows = m_windows;
	for (CX11Window* window : windows)
		if (isRegistered(window))
			window->handleServerLoss();
}

} // namespace zem
