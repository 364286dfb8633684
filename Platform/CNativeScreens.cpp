/*
 * Builds the list of screens from the X display, or from a scripted list without a live
 * connection, and answers placement questions from it. listOf reads the work area once, cuts each
 * monitor to it and moves a primary monitor to the front. monitorAt, mainScreen and screenOf each
 * fetch a new list, so a changed monitor layout shows at the next call. Matching uses the whole
 * frame, while the answer is the visible part.
 */
#include "Platform/CNativeScreens.h"

#include "Platform/CX11Display.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/extensions/Xrandr.h>

#include <algorithm>

namespace zem {

namespace {

CArray<CNativeScreen>& headlessScreens()
{
	static CArray<CNativeScreen> screens;
	return screens;
}

// Rectangles that don't meet give size 0: spans 0 to 100 and 150 to 200 have left 150 and right
// 100, so -50 becomes 0. Unclamped, two negative sides would multiply to a positive area in
// screenOf.
CPointerRect intersection(const CPointerRect& a, const CPointerRect& b)
{
	const double left = std::max(a.x, b.x);
	const double top = std::max(a.y, b.y);
	const double right = std::min(a.x + a.width, b.x + b.width);
	const double bottom = std::min(a.y + a.height, b.y + b.height);
	return {left, top, std::max(right - left, 0.0), std::max(bottom - top, 0.0)};
}

// The work area of the current desktop (_NET_WORKAREA, one x, y, width, height per desktop);
// false when the window manager publishes none.
bool readWorkArea(Display* display, CPointerRect& area)
{
	const Window root = DefaultRootWindow(display);
	long desktop = 0;
	Atom type = None;
	int format = 0;
	unsigned long count = 0, left = 0;
	unsigned char* data = nullptr;
	// Xlib returns format 32 items as an array of C longs, whatever the size of a long, hence the
	// cast. On failure desktop 0 is assumed.
	if (XGetWindowProperty(display, root, XInternAtom(display, "_NET_CURRENT_DESKTOP", False), 0, 1, False, XA_CARDINAL,
			&type, &format, &count, &left, &data) == Success && data != nullptr && format == 32 && count == 1)
		desktop = *reinterpret_cast<long*>(data);
	if (data != nullptr)
		XFree(data);
	// Cleared so that a failing second request cannot lead to freeing the first buffer twice.
	data = nullptr;
	// Bounded: 64 desktops are more than any window manager keeps.
	bool found = false;
	if (XGetWindowProperty(display, root, XInternAtom(display, "_NET_WORKAREA", False), 0, 4 * 64, False, XA_CARDINAL,
			&type, &format, &count, &left, &data) == Success && data != nullptr && format == 32 && count >= 4)
	{
		const auto* values = reinterpret_cast<const long*>(data);
		// Desktop 1 with 8 values needs 1 * 4 + 4 = 8, which fits, so it reads from index 4.
		// Desktop 2 would need 12 and falls back to the first rectangle.
		const unsigned long index = desktop >= 0 && static_cast<unsigned long>(desktop) * 4 + 4 <= count ? static_cast<unsigned long>(desktop) * 4 : 0;
		area = {double(values[index]), double(values[index + 1]), double(values[index + 2]), double(values[index + 3])};
		found = area.width > 0.0 && area.height > 0.0;
	}
	if (data != nullptr)
		XFree(data);
	return found;
}

} // namespace

void CNativeScreens::listOf(Display* display, CArray<CNativeScreen>& screens)
{
	screens.clear();
	const int screen = DefaultScreen(display);
	const CPointerRect whole{0.0, 0.0, double(DisplayWidth(display, screen)), double(DisplayHeight(display, screen))};
	CPointerRect workArea = whole;
	const bool hasWorkArea = readWorkArea(display, workArea);
	int eventBase = 0, errorBase = 0;
	int count = 0;
	// Without the extension count stays 0, the loop is skipped and the whole display becomes the
	// one screen.
	XRRMonitorInfo* monitors = XRRQueryExtension(display, &eventBase, &errorBase)
		? XRRGetMonitors(display, DefaultRootWindow(display), True, &count)
		: nullptr;
	for (int i = 0; i < count; ++i)
	{
		CNativeScreen added;
		added.frame = {double(monitors[i].x), double(monitors[i].y), double(monitors[i].width), double(monitors[i].height)};
		added.visible = hasWorkArea ? intersection(added.frame, workArea) : added.frame;
		// A monitor entirely outside the work area keeps its full frame, as an empty one would
		// leave no room for windows.
		if (added.visible.width <= 0.0 || added.visible.height <= 0.0)
			added.visible = added.frame;
		// Added at the end, then rotated if primary: A, B, P becomes P, A, B, with the others
		// still in order.
		screens.add(added);
		// The primary monitor is the main screen.
		if (monitors[i].primary)
			std::rotate(screens.begin(), screens.end() - 1, screens.end());
	}
	if (monitors != nullptr)
		XRRFreeMonitors(monitors);
	if (screens.count() == 0)
		screens.add(CNativeScreen{whole, hasWorkArea ? intersection(whole, workArea) : whole});
}

void CNativeScreens::list(CArray<CNativeScreen>& screens)
{
	CX11Display* connection = CX11Display::current();
	if (connection != nullptr && !connection->isLost())
	{
		listOf(connection->display(), screens);
		return;
	}
	// A copy, so the default added below never enters the stored list.
	screens = headlessScreens();
	if (screens.count() == 0)
		screens.add(CNativeScreen{{0.0, 0.0, 1440.0, 900.0}, {0.0, 0.0, 1440.0, 900.0}});
}

void CNativeScreens::setHeadless(const CArray<CNativeScreen>& screens)
{
	headlessScreens() = screens;
}

// Where frames overlap, the earlier screen wins. The output is left untouched when the result is
// false.
bool CNativeScreens::monitorAt(double x, double y, CPointerRect& visible)
{
	CArray<CNativeScreen> screens;
	list(screens);
	for (const CNativeScreen& screen : screens)
		if (screen.frame.contains(x, y))
		{
			visible = screen.visible;
			return true;
		}
	return false;
}

CPointerRect CNativeScreens::mainScreen()
{
	CArray<CNativeScreen> screens;
	list(screens);
	return screens.count() > 0 ? screens[0].visible : CPointerRect{};
}

CPointerRect CNativeScreens::screenOf(const CPointerRect& window)
{
	CArray<CNativeScreen> screens;
	list(screens);
	// Starting at 0 with a strict comparison keeps the main screen when nothing overlaps, and the
	// earlier screen on a tie.
	double bestArea = 0.0;
	CPointerRect best = screens.count() > 0 ? screens[0].visible : CPointerRect{};
	for (const CNativeScreen& screen : screens)
	{
		const CPointerRect common = intersection(screen.frame, window);
		if (common.width * common.height > bestArea)
		{
			bestArea = common.width * common.height;
			best = screen.visible;
		}
	}
	return best;
}

} // namespace zem
