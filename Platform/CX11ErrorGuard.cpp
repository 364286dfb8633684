#include "Platform/CX11ErrorGuard.h"

#include <X11/Xlib.h>

#include <atomic>
#include <mutex>

namespace zem {

namespace {

constexpr int kMaxConnections = 16;

struct CWatchedDisplay
{
	std::atomic<Display*> display{nullptr};
	std::atomic<bool> isLost{false};
};

CWatchedDisplay gWatched[kMaxConnections];
XErrorHandler gPreviousErrorHandler = nullptr;
XIOErrorHandler gPreviousIOErrorHandler = nullptr;
std::once_flag gErrorHandlerOnce;

CWatchedDisplay* findWatched(Display* display)
{
	for (auto& slot : gWatched)
		if (slot.display.load(std::memory_order_acquire) == display)
			return &slot;
	return nullptr;
}

int onXError(Display* display, XErrorEvent* error)
{
	if (findWatched(display) != nullptr)
		return 0;
	return gPreviousErrorHandler != nullptr ? gPreviousErrorHandler(display, error) : 0;
}

// Xlib's default reports the loss and ends the process; for ours, the loss is only marked.
int onXIOError(Display* display)
{
	if (CWatchedDisplay* slot = findWatched(display))
	{
		slot->isLost.store(true, std::memory_order_release);
		return 0;
	}
	return gPreviousIOErrorHandler != nullptr ? gPreviousIOErrorHandler(display) : 0;
}

// Xlib calls this after the I/O error handler instead of exit(): the connection is marked
// lost and the calling Xlib function returns.
void onLostServer(Display* display, void*)
{
	if (CWatchedDisplay* slot = findWatched(display))
		slot->isLost.store(true, std::memory_order_release);
}

} // namespace

void watchX11Display(Display* display)
{
	std::call_once(gErrorHandlerOnce, [] {
		gPreviousErrorHandler = XSetErrorHandler(onXError);
		gPreviousIOErrorHandler = XSetIOErrorHandler(onXIOError);
	});
	XSetIOErrorExitHandler(display, &onLostServer, nullptr);
	for (auto& slot : gWatched)
	{
		Display* expected = nullptr;
		if (slot.display.compare_exchange_strong(expected, display))
		{
			slot.isLost.store(false, std::memory_order_release);
			return;
		}
	}
}

void unwatchX11Display(Display* display)
{
	for (auto& slot : gWatched)
	{
		Display* expected = display;
		if (slot.display.compare_exchange_strong(expected, nullptr))
			return;
	}
}

bool isX11DisplayLost(Display* display)
{
	CWatchedDisplay* slot = findWatched(display);
	return slot != nullptr && slot->isLost.load(std::memory_order_acquire);
}

} // namespace zem
