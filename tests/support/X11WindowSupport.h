#pragma once

// Helpers of the tests of our X11 windows: pumping the editor's connection until something
// happened, and reading the children of a host's window.
#include "Platform/CX11Display.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <vector>

#include <poll.h>

namespace zem_test {

// Dispatches the connection's events until done, waiting on its descriptor between passes.
// Server work takes seconds at most, even on a loaded machine: false after 10 s.
inline bool pumpUntil(zem::CX11Display& connection, const std::function<bool()>& done)
{
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	for (;;)
	{
		XFlush(connection.display());
		connection.processPending();
		if (done())
			return true;
		const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
		if (left.count() <= 0)
			return false;
		pollfd input{connection.descriptor(), POLLIN, 0};
		poll(&input, 1, static_cast<int>(std::min<long>(left.count(), 50)));
	}
}

// The children of a window, after the server handled everything sent before.
inline std::vector<Window> childWindows(Display* display, Window parent)
{
	Window root = 0, parentOfParent = 0, *list = nullptr;
	unsigned int count = 0;
	std::vector<Window> found;
	XSync(display, False);
	if (XQueryTree(display, parent, &root, &parentOfParent, &list, &count) != 0 && list != nullptr)
		found.assign(list, list + count);
	if (list != nullptr)
		XFree(list);
	return found;
}

} // namespace zem_test
