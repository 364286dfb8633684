#pragma once

#include <X11/Xlib.h>

#include <chrono>

#include <poll.h>

namespace zem_test {

// Takes the next event of the type for the window from the connection, sleeping in poll on
// the connection's descriptor between checks. False when none came until the deadline.
inline bool waitForEvent(Display* display, Window window, int type, XEvent& event,
	std::chrono::steady_clock::time_point deadline)
{
	for (;;)
	{
		if (XCheckTypedWindowEvent(display, window, type, &event))
			return true;
		const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
		if (left.count() <= 0)
			return false;
		pollfd connection{ConnectionNumber(display), POLLIN, 0};
		poll(&connection, 1, static_cast<int>(left.count()));
	}
}

} // namespace zem_test
