#pragma once

// A window manager (openbox) on a test's private X server, as every desktop has one: it
// reparents, decorates, places and stacks the windows it manages, and raises a window a click
// lands on. Its configuration lives in a home of its own (the user's settings never count).
// Waits seconds at most for it to take the screen; isRunning() is false without openbox, or
// when it does not come up, and the test skips.
#include "support/PrivateXServer.h"
#include "support/TempFolder.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace zem_test {

class CWindowManagerOnX
{
public:
	// bottomMargin: points at the screen's bottom kept from windows, as a panel would
	// (the work area the manager announces ends above it).
	explicit CWindowManagerOnX(const std::string& displayName, int bottomMargin = 0)
		: m_display(displayName.empty() ? nullptr : XOpenDisplay(displayName.c_str()))
	{
		if (m_display == nullptr)
			return;
		m_home.write("rc.xml", configuration(bottomMargin));
		const std::string config = m_home.file("rc.xml");
		std::vector<std::string> variables = {"DISPLAY=" + displayName, "HOME=" + m_home.path(),
			"XDG_CONFIG_HOME=" + m_home.path(), "PATH=/usr/bin:/bin"};
		std::vector<char*> env;
		for (std::string& variable : variables)
			env.push_back(variable.data());
		env.push_back(nullptr);
		posix_spawn_file_actions_t actions;
		posix_spawn_file_actions_init(&actions);
		posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
		posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
		const char* argv[] = {"openbox", "--sm-disable", "--config-file", config.c_str(), nullptr};
		if (posix_spawnp(&m_pid, "openbox", &actions, nullptr, const_cast<char**>(argv), env.data()) != 0)
			m_pid = -1;
		posix_spawn_file_actions_destroy(&actions);
		if (m_pid > 0)
			m_isRunning = waitForManager();
	}
	~CWindowManagerOnX()
	{
		if (m_display != nullptr)
			XCloseDisplay(m_display);
		if (m_pid <= 0)
			return;
		stopChildProcess(m_pid);
	}
	CWindowManagerOnX(const CWindowManagerOnX&) = delete;
	CWindowManagerOnX& operator=(const CWindowManagerOnX&) = delete;

	bool isRunning() const { return m_isRunning; }
	// The manager's view of the server: a connection of its own.
	Display* display() const { return m_display; }

	// The managed client windows, bottom-most first (_NET_CLIENT_LIST_STACKING).
	std::vector<Window> stacking() const { return windowList("_NET_CLIENT_LIST_STACKING"); }
	// The window the manager keeps around a client (its frame), or the client when it has none.
	Window frameOf(Window client) const
	{
		Window window = client;
		for (int depth = 0; depth < 64; ++depth)
		{
			Window root = 0, parent = 0, *children = nullptr;
			unsigned int count = 0;
			if (XQueryTree(m_display, window, &root, &parent, &children, &count) == 0)
				return client;
			if (children != nullptr)
				XFree(children);
			if (parent == root || parent == 0)
				return window;
			window = parent;
		}
		return client;
	}
	// Whether the manager took the window in (it reparents every window it manages).
	bool manages(Window client) const { return frameOf(client) != client; }

private:
	static std::string configuration(int bottomMargin)
	{
		return "<?xml version='1.0' encoding='UTF-8'?>\n"
			   "<openbox_config xmlns='http://openbox.org/3.4/rc'>"
			   "<focus><focusNew>yes</focusNew><followMouse>no</followMouse></focus>"
			   "<placement><policy>Smart</policy></placement>"
			   "<desktops><number>1</number></desktops>"
			   "<margins><top>0</top><bottom>"
			+ std::to_string(bottomMargin)
			+ "</bottom><left>0</left><right>0</right></margins>"
			  // A plain click in the client: openbox lets it through to the window once it
			  // focused and raised it (a binding of the whole frame would keep it).
			  "<mouse><context name='Client'><mousebind button='Left' action='Press'><action name='Focus'/>"
			  "<action name='Raise'/></mousebind></context></mouse>"
			  "</openbox_config>\n";
	}
	// The manager has taken the screen once it frames a window of ours. openbox names its check
	// window on the root before its event loop runs, and events it read while starting wait
	// in its queue until more arrive: a property changed on the root (which it watches) wakes
	// it until it took the window in.
	bool waitForManager() const
	{
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
		const Window root = DefaultRootWindow(m_display);
		const Window probe = XCreateSimpleWindow(m_display, root, 0, 0, 1, 1, 0, 0, 0);
		const Atom wake = XInternAtom(m_display, "_ZEM_TEST_WAKE", False);
		XMapWindow(m_display, probe);
		bool isManaging = false;
		while (!isManaging && std::chrono::steady_clock::now() < deadline && waitpid(m_pid, nullptr, WNOHANG) == 0)
		{
			const unsigned char nothing = 0;
			XChangeProperty(m_display, root, wake, XA_CARDINAL, 8, PropModeReplace, &nothing, 1);
			XSync(m_display, False);
			isManaging = manages(probe);
			if (!isManaging)
				poll(nullptr, 0, 20);
		}
		XDestroyWindow(m_display, probe);
		XDeleteProperty(m_display, root, wake);
		XSync(m_display, False);
		return isManaging;
	}
	std::vector<Window> windowList(const char* property) const
	{
		Atom type = None;
		int format = 0;
		unsigned long count = 0, after = 0;
		unsigned char* data = nullptr;
		std::vector<Window> windows;
		XSync(m_display, False);
		if (XGetWindowProperty(m_display, DefaultRootWindow(m_display), XInternAtom(m_display, property, False), 0, 1024,
				False, XA_WINDOW, &type, &format, &count, &after, &data) == Success && data != nullptr && format == 32)
		{
			const auto* ids = reinterpret_cast<const unsigned long*>(data);
			windows.assign(ids, ids + count);
		}
		if (data != nullptr)
			XFree(data);
		return windows;
	}

	Display* m_display = nullptr;
	TempFolder m_home;
	pid_t m_pid = -1;
	bool m_isRunning = false;
};

} // namespace zem_test
