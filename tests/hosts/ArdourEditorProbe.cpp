// Looks at a host's window on an X server from the outside, for the real-host editor test:
//   find WIDTH HEIGHT TITLE SECONDS  waits for an embedded window (one with XEmbed information)
//                                   of that size under a top-level window whose name holds
//                                   TITLE; prints "EDITOR id HOST id TOP id"
//   named TITLE SECONDS              waits for a top-level window whose name is TITLE; prints its id
//   (a top-level window: a child of the root, or under a window manager the client window inside
//   the manager's frame, the one that carries WM_STATE)
//   wm SECONDS                       waits until a window manager has taken the screen
//   toplevels                        prints each viewable top-level window, one a line:
//                                   "WINDOW id x y width height override=0|1 managed=0|1
//                                   type=NAME transient=id input=0|1 name=NAME" (type "-" when
//                                   it has none; managed: inside a window manager's frame)
//   above WINDOW OTHER               succeeds when the window is stacked above the other one
//                                   (the order of the root's children that hold them)
//   shot WINDOW FILE.png             writes what the window shows ("root": the whole screen)
//   compare EDITOR TOP REFERENCE.png  compares the editor's area as the top-level window shows
//                                   it with a picture of the editor, region by region (the
//                                   picture scaled to the area); prints "COMPARE ..." and
//                                   fails when the area is one colour or too few regions agree;
//                                   exit 3 when the picture cannot be read
//   hover WINDOW ROW SECONDS         moves the pointer along the row of the window, left to right
//                                   edge (XTest), and says whether its pixels changed within the
//                                   time: "HOVER changed|unchanged"
//   hover-at WINDOW X Y SECONDS      moves the pointer to (X, Y) of the window and leaves it there
//                                   (XTest); says whether its pixels changed within the time:
//                                   "HOVER changed|unchanged"
//   changes EDITOR TOP X Y W H SECONDS  says whether that rectangle of the editor's area (as the
//                                   top-level window shows it) changed within the time:
//                                   "CHANGES changed|unchanged"
//   close WINDOW                     asks the window to close as a window manager would
//   gone WINDOW SECONDS              waits until the window no longer exists
//   hidden WINDOW SECONDS            waits until the window is no longer viewable
//   control-key WINDOW KEY           gives the window the keyboard and types Control+KEY (XTest)
//   key WINDOW KEY                   the same without Control
//   drag WINDOW X Y DY               presses the first button at (X, Y) of the window, moves the
//                                   pointer DY pixels down (up when negative) one pixel at a time
//                                   with relative motion, as a mouse reports it, and releases
//                                   (XTest); prints "DRAG done"
//   pixel WINDOW X Y                 prints the colour of a pixel of the window: "PIXEL r g b"
//   click WINDOW X Y                 clicks the first button at (X, Y) of the window (XTest)
//   keys KEY...                      types the keys into whatever window holds the keyboard, as a
//                                   keyboard would (XTest, no focus set)
//   focus WINDOW inside|outside SECONDS  waits until the keyboard's focus is in the window (or
//                                   one of its descendants), or anywhere else
// Exit 0 when done, 1 on a timeout or failure, 2 on bad arguments.
#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <png.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

bool gFailed = false;

int onError(Display*, XErrorEvent*)
{
	gFailed = true;
	return 0;
}

std::vector<Window> childrenOf(Display* display, Window window)
{
	Window root = 0, parent = 0, *list = nullptr;
	unsigned int count = 0;
	std::vector<Window> found;
	if (XQueryTree(display, window, &root, &parent, &list, &count) != 0 && list != nullptr)
		found.assign(list, list + count);
	if (list != nullptr)
		XFree(list);
	return found;
}

Window parentOf(Display* display, Window window)
{
	Window root = 0, parent = 0, *list = nullptr;
	unsigned int count = 0;
	if (XQueryTree(display, window, &root, &parent, &list, &count) == 0)
		return 0;
	if (list != nullptr)
		XFree(list);
	return parent == root ? 0 : parent;
}

std::string nameOf(Display* display, Window window)
{
	char* name = nullptr;
	std::string text;
	if (XFetchName(display, window, &name) != 0 && name != nullptr)
	{
		text = name;
		XFree(name);
	}
	return text;
}

bool hasEmbedInfo(Display* display, Window window)
{
	Atom type = 0;
	int format = 0;
	unsigned long count = 0, after = 0;
	unsigned char* data = nullptr;
	const Atom info = XInternAtom(display, "_XEMBED_INFO", False);
	const bool found = XGetWindowProperty(display, window, info, 0, 2, False, AnyPropertyType, &type, &format, &count,
						   &after, &data) == Success && type != None;
	if (data != nullptr)
		XFree(data);
	return found;
}

bool hasWmState(Display* display, Window window)
{
	Atom type = 0;
	int format = 0;
	unsigned long count = 0, after = 0;
	unsigned char* data = nullptr;
	const bool found = XGetWindowProperty(display, window, XInternAtom(display, "WM_STATE", False), 0, 0, False,
						   AnyPropertyType, &type, &format, &count, &after, &data) == Success && type != None;
	if (data != nullptr)
		XFree(data);
	return found;
}

// The top-level windows: the root's children, and for a window manager's frame the client in it.
std::vector<Window> topLevels(Display* display)
{
	std::vector<Window> found;
	const std::function<Window(Window, int)> clientIn = [&](Window window, int depth) -> Window {
		if (hasWmState(display, window))
			return window;
		if (depth > 3)
			return 0;
		for (Window child : childrenOf(display, window))
			if (const Window client = clientIn(child, depth + 1))
				return client;
		return 0;
	};
	for (Window child : childrenOf(display, DefaultRootWindow(display)))
	{
		const Window client = clientIn(child, 0);
		found.push_back(client != 0 ? client : child);
	}
	return found;
}

// The root's child that holds the window (the window itself, or a window manager's frame).
Window outermostOf(Display* display, Window window)
{
	for (int depth = 0; depth < 64; ++depth)
	{
		const Window parent = parentOf(display, window);
		if (parent == 0)
			return window;
		window = parent;
	}
	return window;
}

std::string atomName(Display* display, long atom)
{
	if (atom == 0)
		return "-";
	char* name = XGetAtomName(display, static_cast<Atom>(atom));
	std::string text = name != nullptr ? name : "-";
	if (name != nullptr)
		XFree(name);
	return text;
}

long firstLong(Display* display, Window window, const char* property)
{
	Atom type = 0;
	int format = 0;
	unsigned long count = 0, after = 0;
	unsigned char* data = nullptr;
	long value = 0;
	if (XGetWindowProperty(display, window, XInternAtom(display, property, False), 0, 1, False, AnyPropertyType, &type,
			&format, &count, &after, &data) == Success && data != nullptr && format == 32 && count > 0)
		value = reinterpret_cast<long*>(data)[0];
	if (data != nullptr)
		XFree(data);
	return value;
}

int listTopLevels(Display* display)
{
	for (Window window : topLevels(display))
	{
		XWindowAttributes attributes{};
		if (XGetWindowAttributes(display, window, &attributes) == 0 || attributes.map_state != IsViewable)
			continue;
		Window child = 0, owner = 0;
		int x = 0, y = 0;
		XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child);
		XGetTransientForHint(display, window, &owner);
		XWMHints* hints = XGetWMHints(display, window);
		const bool input = hints == nullptr || (hints->flags & InputHint) == 0 || hints->input != 0;
		if (hints != nullptr)
			XFree(hints);
		std::string name = nameOf(display, window);
		std::replace(name.begin(), name.end(), ' ', '_');
		std::printf("WINDOW %lu %d %d %d %d override=%d managed=%d type=%s transient=%lu input=%d name=%s\n", window, x, y,
			attributes.width, attributes.height, attributes.override_redirect ? 1 : 0, outermostOf(display, window) != window ? 1 : 0,
			atomName(display, firstLong(display, window, "_NET_WM_WINDOW_TYPE")).c_str(), owner, input ? 1 : 0,
			name.empty() ? "-" : name.c_str());
	}
	return 0;
}

int isAbove(Display* display, Window window, Window other)
{
	const std::vector<Window> order = childrenOf(display, DefaultRootWindow(display));
	const auto at = [&](Window w) { return std::find(order.begin(), order.end(), outermostOf(display, w)) - order.begin(); };
	return at(window) > at(other) ? 0 : 1;
}

bool sizeIs(Display* display, Window window, int width, int height)
{
	XWindowAttributes attributes{};
	return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.width == width
		&& attributes.height == height && attributes.map_state == IsViewable;
}

// Depth-first below the window; the top-level one is the root's child the search came through.
bool findEmbedded(Display* display, Window window, Window top, int width, int height, const std::string& title, Window found[3])
{
	for (Window child : childrenOf(display, window))
	{
		// Under a window manager the top-level window is the client inside its frame.
		const Window childTop = top == 0 || (!hasWmState(display, top) && hasWmState(display, child)) ? child : top;
		if (top != 0 && hasEmbedInfo(display, child) && sizeIs(display, child, width, height)
			&& nameOf(display, childTop).find(title) != std::string::npos)
		{
			found[0] = child;
			found[1] = parentOf(display, child);
			found[2] = childTop;
			return true;
		}
		if (findEmbedded(display, child, childTop, width, height, title, found))
			return true;
	}
	return false;
}

bool waitUntil(double seconds, const std::function<bool()>& done)
{
	const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
	while (!done())
	{
		if (Clock::now() > deadline)
			return false;
		std::this_thread::sleep_for(std::chrono::milliseconds(100));
	}
	return true;
}

// The window's pixels as 8-bit RGB rows; empty when it cannot be read.
std::vector<unsigned char> pixelsOf(Display* display, Window window, int& width, int& height)
{
	XWindowAttributes attributes{};
	std::vector<unsigned char> rgb;
	if (XGetWindowAttributes(display, window, &attributes) == 0)
		return rgb;
	width = attributes.width;
	height = attributes.height;
	XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
	if (image == nullptr)
		return rgb;
	rgb.reserve(static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * 3);
	for (int y = 0; y < height; ++y)
		for (int x = 0; x < width; ++x)
		{
			const unsigned long pixel = XGetPixel(image, x, y);
			rgb.push_back(static_cast<unsigned char>((pixel & image->red_mask) >> 16));
			rgb.push_back(static_cast<unsigned char>((pixel & image->green_mask) >> 8));
			rgb.push_back(static_cast<unsigned char>(pixel & image->blue_mask));
		}
	XDestroyImage(image);
	return rgb;
}

bool writePng(const char* path, const std::vector<unsigned char>& rgb, int width, int height)
{
	std::FILE* file = std::fopen(path, "wb");
	if (file == nullptr)
		return false;
	png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
	png_infop info = png != nullptr ? png_create_info_struct(png) : nullptr;
	bool ok = png != nullptr && info != nullptr;
	if (ok && setjmp(png_jmpbuf(png)) == 0)
	{
		png_init_io(png, file);
		png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), 8, PNG_COLOR_TYPE_RGB,
			PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
		png_write_info(png, info);
		for (int y = 0; y < height; ++y)
			png_write_row(png, const_cast<unsigned char*>(rgb.data() + static_cast<std::size_t>(y) * width * 3));
		png_write_end(png, nullptr);
	}
	else
		ok = false;
	png_destroy_write_struct(&png, &info);
	return std::fclose(file) == 0 && ok;
}

// 8-bit RGB rows; empty when the file is missing or no PNG (or still being written).
std::vector<unsigned char> readPng(const char* path, int& width, int& height)
{
	png_image image{};
	image.version = PNG_IMAGE_VERSION;
	std::vector<unsigned char> rgb;
	if (png_image_begin_read_from_file(&image, path) == 0)
		return rgb;
	image.format = PNG_FORMAT_RGB;
	rgb.resize(PNG_IMAGE_SIZE(image));
	if (png_image_finish_read(&image, nullptr, rgb.data(), 0, nullptr) == 0)
	{
		png_image_free(&image);
		rgb.clear();
		return rgb;
	}
	width = static_cast<int>(image.width);
	height = static_cast<int>(image.height);
	return rgb;
}

struct CPicture
{
	std::vector<unsigned char> rgb;
	int width = 0;
	int height = 0;
	const unsigned char* at(int x, int y) const { return rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3; }
};

// The mean colour of the part of the picture that a region of a gridColumns × gridRows grid
// covers: the same region of two pictures of one layout at different scales.
void meanOfRegion(const CPicture& picture, int column, int row, int gridColumns, int gridRows, double mean[3])
{
	const int x0 = column * picture.width / gridColumns, x1 = (column + 1) * picture.width / gridColumns;
	const int y0 = row * picture.height / gridRows, y1 = (row + 1) * picture.height / gridRows;
	double sum[3] = {0, 0, 0};
	for (int y = y0; y < y1; ++y)
		for (int x = x0; x < x1; ++x)
			for (int c = 0; c < 3; ++c)
				sum[c] += picture.at(x, y)[c];
	const double count = std::max(1, (x1 - x0) * (y1 - y0));
	for (int c = 0; c < 3; ++c)
		mean[c] = sum[c] / count;
}

bool isOneColour(const CPicture& picture)
{
	for (std::size_t i = 3; i < picture.rgb.size(); i += 3)
		if (!std::equal(picture.rgb.begin(), picture.rgb.begin() + 3, picture.rgb.begin() + static_cast<std::ptrdiff_t>(i)))
			return false;
	return true;
}

// The editor's area cut out of what the top-level window shows: what the user sees there,
// whatever the host draws over or around it.
bool editorArea(Display* display, Window editor, Window top, CPicture& area)
{
	XWindowAttributes attributes{};
	Window child = 0;
	int x = 0, y = 0;
	if (XGetWindowAttributes(display, editor, &attributes) == 0 || !XTranslateCoordinates(display, editor, top, 0, 0, &x, &y, &child))
		return false;
	CPicture shown;
	shown.rgb = pixelsOf(display, top, shown.width, shown.height);
	if (shown.rgb.empty() || x < 0 || y < 0 || x + attributes.width > shown.width || y + attributes.height > shown.height)
		return false;
	area.width = attributes.width;
	area.height = attributes.height;
	area.rgb.clear();
	for (int row = 0; row < area.height; ++row)
		area.rgb.insert(area.rgb.end(), shown.at(x, y + row), shown.at(x + area.width, y + row));
	return true;
}

// Regions about 25 points wide and high at the editor's size: panels and places span several,
// a few pixels of scaling or a changing meter move only the means of a few.
int compare(Display* display, Window editor, Window top, const char* referencePath)
{
	constexpr int kColumns = 24, kRows = 12;
	// Largest difference of a channel's mean in a region that still counts as the same, and
	// the share of regions that must agree.
	constexpr double kTolerance = 24.0, kShareAgreeing = 0.9;
	CPicture reference;
	reference.rgb = readPng(referencePath, reference.width, reference.height);
	if (reference.rgb.empty())
	{
		std::printf("COMPARE the picture %s cannot be read\n", referencePath);
		return 3;
	}
	CPicture area;
	if (!editorArea(display, editor, top, area))
		return 1;
	if (isOneColour(area))
	{
		std::printf("COMPARE one colour #%02x%02x%02x\n", area.rgb[0], area.rgb[1], area.rgb[2]);
		return 1;
	}
	int agreeing = 0;
	std::string differing;
	for (int row = 0; row < kRows; ++row)
		for (int column = 0; column < kColumns; ++column)
		{
			double expected[3], found[3];
			meanOfRegion(reference, column, row, kColumns, kRows, expected);
			meanOfRegion(area, column, row, kColumns, kRows, found);
			double difference = 0.0;
			for (int c = 0; c < 3; ++c)
				difference = std::max(difference, std::abs(expected[c] - found[c]));
			if (difference <= kTolerance)
				++agreeing;
			else
				differing += " (" + std::to_string(column) + "," + std::to_string(row) + ")";
		}
	const int regions = kColumns * kRows;
	std::printf("COMPARE %d of %d regions agree%s%s\n", agreeing, regions, differing.empty() ? "" : "; differing:", differing.c_str());
	return agreeing >= kShareAgreeing * regions ? 0 : 1;
}

bool exists(Display* display, Window window)
{
	gFailed = false;
	XWindowAttributes attributes{};
	const bool found = XGetWindowAttributes(display, window, &attributes) != 0;
	XSync(display, False);
	return found && !gFailed;
}

int find(Display* display, char** argv)
{
	const int width = std::atoi(argv[0]);
	const int height = std::atoi(argv[1]);
	const std::string title = argv[2];
	Window found[3] = {0, 0, 0};
	if (!waitUntil(std::atof(argv[3]), [&] { return findEmbedded(display, DefaultRootWindow(display), 0, width, height, title, found); }))
		return 1;
	std::printf("EDITOR %lu HOST %lu TOP %lu\n", found[0], found[1], found[2]);
	return 0;
}

// The pixels of a rectangle of the editor's area as the host's window shows it; empty when it
// cannot be read or lies outside.
std::vector<unsigned char> editorRect(Display* display, Window editor, Window top, int x, int y, int width, int height)
{
	std::vector<unsigned char> rgb;
	CPicture area;
	if (!editorArea(display, editor, top, area) || x < 0 || y < 0 || x + width > area.width || y + height > area.height)
		return rgb;
	for (int row = y; row < y + height; ++row)
		rgb.insert(rgb.end(), area.at(x, row), area.at(x + width, row));
	return rgb;
}

// Whether a rectangle of the editor's area (a meter) changes within seconds: the audio the host
// runs moves it.
int changes(Display* display, Window editor, Window top, char** argv)
{
	const int x = std::atoi(argv[0]), y = std::atoi(argv[1]), width = std::atoi(argv[2]), height = std::atoi(argv[3]);
	const std::vector<unsigned char> before = editorRect(display, editor, top, x, y, width, height);
	if (before.empty())
		return 1;
	const bool changed = waitUntil(std::atof(argv[4]), [&] {
		const std::vector<unsigned char> now = editorRect(display, editor, top, x, y, width, height);
		return !now.empty() && now != before;
	});
	std::printf("CHANGES %s\n", changed ? "changed" : "unchanged");
	return 0;
}

int hover(Display* display, Window window, int row, double seconds)
{
	int width = 0, height = 0;
	const std::vector<unsigned char> before = pixelsOf(display, window, width, height);
	if (before.empty())
		return 1;
	Window child = 0;
	int x = 0, y = 0;
	if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), 0, 0, &x, &y, &child))
		return 1;
	// Across the window in small steps, as a hand would move.
	for (int step = 0; step <= 20; ++step)
	{
		XTestFakeMotionEvent(display, -1, x + (width - 1) * step / 20, y + row, CurrentTime);
		XSync(display, False);
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	const bool changed = waitUntil(seconds, [&] {
		int w = 0, h = 0;
		return pixelsOf(display, window, w, h) != before;
	});
	std::printf("HOVER %s\n", changed ? "changed" : "unchanged");
	return 0;
}

int hoverAt(Display* display, Window window, int x, int y, double seconds)
{
	int width = 0, height = 0;
	const std::vector<unsigned char> before = pixelsOf(display, window, width, height);
	Window child = 0;
	int rootX = 0, rootY = 0;
	if (before.empty() || !XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child))
		return 1;
	XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
	XSync(display, False);
	const bool changed = waitUntil(seconds, [&] {
		int w = 0, h = 0;
		return pixelsOf(display, window, w, h) != before;
	});
	std::printf("HOVER %s\n", changed ? "changed" : "unchanged");
	return 0;
}

int closeWindow(Display* display, Window window)
{
	XEvent event{};
	event.xclient.type = ClientMessage;
	event.xclient.window = window;
	event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
	event.xclient.format = 32;
	event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
	event.xclient.data.l[1] = CurrentTime;
	XSendEvent(display, window, False, NoEventMask, &event);
	XSync(display, False);
	return gFailed ? 1 : 0;
}

bool isViewable(Display* display, Window window)
{
	gFailed = false;
	XWindowAttributes attributes{};
	const bool found = XGetWindowAttributes(display, window, &attributes) != 0;
	XSync(display, False);
	return found && !gFailed && attributes.map_state == IsViewable;
}

int typeKey(Display* display, Window window, const char* key, bool withControl)
{
	const KeyCode control = XKeysymToKeycode(display, XK_Control_L);
	const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(key));
	if (control == 0 || code == 0)
		return 2;
	XSetInputFocus(display, window, RevertToParent, CurrentTime);
	XSync(display, False);
	if (withControl)
		XTestFakeKeyEvent(display, control, True, CurrentTime);
	XTestFakeKeyEvent(display, code, True, CurrentTime);
	XTestFakeKeyEvent(display, code, False, CurrentTime);
	if (withControl)
		XTestFakeKeyEvent(display, control, False, CurrentTime);
	XSync(display, False);
	return gFailed ? 1 : 0;
}

// Moves the pointer to (x, y) of the window and presses the first button there (XTest).
bool pressAt(Display* display, Window window, int x, int y)
{
	Window child = 0;
	int rootX = 0, rootY = 0;
	if (!XTranslateCoordinates(display, window, DefaultRootWindow(display), x, y, &rootX, &rootY, &child))
		return false;
	XTestFakeMotionEvent(display, -1, rootX, rootY, CurrentTime);
	XSync(display, False);
	std::this_thread::sleep_for(std::chrono::milliseconds(100));
	XTestFakeButtonEvent(display, 1, True, CurrentTime);
	XSync(display, False);
	return true;
}

int click(Display* display, Window window, int x, int y)
{
	if (!pressAt(display, window, x, y))
		return 1;
	std::this_thread::sleep_for(std::chrono::milliseconds(50));
	XTestFakeButtonEvent(display, 1, False, CurrentTime);
	XSync(display, False);
	return gFailed ? 1 : 0;
}

int typeKeys(Display* display, char** keys, int count)
{
	for (int i = 0; i < count; ++i)
	{
		const KeyCode code = XKeysymToKeycode(display, XStringToKeysym(keys[i]));
		if (code == 0)
			return 2;
		XTestFakeKeyEvent(display, code, True, CurrentTime);
		XTestFakeKeyEvent(display, code, False, CurrentTime);
		XSync(display, False);
		std::this_thread::sleep_for(std::chrono::milliseconds(20));
	}
	return gFailed ? 1 : 0;
}

// Whether the keyboard's focus is the window or one of its descendants.
bool focusIsIn(Display* display, Window window)
{
	Window focus = 0;
	int revert = 0;
	XGetInputFocus(display, &focus, &revert);
	const Window root = DefaultRootWindow(display);
	while (focus != None && focus != PointerRoot && focus != root)
	{
		if (focus == window)
			return true;
		Window rootReturn = 0, parent = 0;
		Window* children = nullptr;
		unsigned int childCount = 0;
		if (!XQueryTree(display, focus, &rootReturn, &parent, &children, &childCount))
			return false;
		if (children != nullptr)
			XFree(children);
		focus = parent;
	}
	return false;
}

int drag(Display* display, Window window, int x, int y, int dy)
{
	if (!pressAt(display, window, x, y))
		return 1;
	std::this_thread::sleep_for(std::chrono::milliseconds(100));
	// Relative steps: an editor that hides and re-centres the pointer during a drag sees the
	// same travel as from a real mouse.
	const int step = dy < 0 ? -1 : 1;
	for (int i = 0; i < std::abs(dy); ++i)
	{
		XTestFakeRelativeMotionEvent(display, 0, step, CurrentTime);
		XSync(display, False);
		std::this_thread::sleep_for(std::chrono::milliseconds(10));
	}
	std::this_thread::sleep_for(std::chrono::milliseconds(100));
	XTestFakeButtonEvent(display, 1, False, CurrentTime);
	XSync(display, False);
	std::printf("DRAG done\n");
	return gFailed ? 1 : 0;
}

int pixel(Display* display, Window window, int x, int y)
{
	int width = 0, height = 0;
	const std::vector<unsigned char> rgb = pixelsOf(display, window, width, height);
	if (rgb.empty() || x < 0 || y < 0 || x >= width || y >= height)
		return 1;
	const unsigned char* p = rgb.data() + (static_cast<std::size_t>(y) * width + x) * 3;
	std::printf("PIXEL %d %d %d\n", p[0], p[1], p[2]);
	return 0;
}

} // namespace

int main(int argc, char** argv)
{
	if (argc < 2)
		return 2;
	Display* display = XOpenDisplay(nullptr);
	if (display == nullptr)
		return 1;
	XSetErrorHandler(onError);
	const std::string command = argv[1];
	int status = 2;
	if (command == "find" && argc == 6)
		status = find(display, argv + 2);
	else if (command == "named" && argc == 4)
	{
		Window found = 0;
		status = waitUntil(std::atof(argv[3]), [&] {
			for (Window child : topLevels(display))
				if (nameOf(display, child) == argv[2])
					found = child;
			return found != 0;
		}) ? 0 : 1;
		if (status == 0)
			std::printf("%lu\n", found);
	}
	else if (command == "wm" && argc == 3)
		status = waitUntil(std::atof(argv[2]), [&] { return firstLong(display, DefaultRootWindow(display), "_NET_SUPPORTING_WM_CHECK") != 0; })
			? 0
			: 1;
	else if (command == "toplevels" && argc == 2)
		status = listTopLevels(display);
	else if (command == "above" && argc == 4)
		status = isAbove(display, std::strtoul(argv[2], nullptr, 0), std::strtoul(argv[3], nullptr, 0));
	else if (command == "shot" && argc == 4)
	{
		int width = 0, height = 0;
		const Window window = std::string(argv[2]) == "root" ? DefaultRootWindow(display) : std::strtoul(argv[2], nullptr, 0);
		const std::vector<unsigned char> rgb = pixelsOf(display, window, width, height);
		status = !rgb.empty() && writePng(argv[3], rgb, width, height) ? 0 : 1;
	}
	else if (command == "compare" && argc == 5)
		status = compare(display, std::strtoul(argv[2], nullptr, 0), std::strtoul(argv[3], nullptr, 0), argv[4]);
	else if (command == "changes" && argc == 9)
		status = changes(display, std::strtoul(argv[2], nullptr, 0), std::strtoul(argv[3], nullptr, 0), argv + 4);
	else if (command == "hover" && argc == 5)
		status = hover(display, std::strtoul(argv[2], nullptr, 0), std::atoi(argv[3]), std::atof(argv[4]));
	else if (command == "hover-at" && argc == 6)
		status = hoverAt(display, std::strtoul(argv[2], nullptr, 0), std::atoi(argv[3]), std::atoi(argv[4]), std::atof(argv[5]));
	else if (command == "close" && argc == 3)
		status = closeWindow(display, std::strtoul(argv[2], nullptr, 0));
	else if (command == "hidden" && argc == 4)
	{
		const Window window = std::strtoul(argv[2], nullptr, 0);
		status = waitUntil(std::atof(argv[3]), [&] { return !isViewable(display, window); }) ? 0 : 1;
	}
	else if (command == "drag" && argc == 6)
		status = drag(display, std::strtoul(argv[2], nullptr, 0), std::atoi(argv[3]), std::atoi(argv[4]), std::atoi(argv[5]));
	else if (command == "pixel" && argc == 5)
		status = pixel(display, std::strtoul(argv[2], nullptr, 0), std::atoi(argv[3]), std::atoi(argv[4]));
	else if (command == "control-key" && argc == 4)
		status = typeKey(display, std::strtoul(argv[2], nullptr, 0), argv[3], true);
	else if (command == "key" && argc == 4)
		status = typeKey(display, std::strtoul(argv[2], nullptr, 0), argv[3], false);
	else if (command == "click" && argc == 5)
		status = click(display, std::strtoul(argv[2], nullptr, 0), std::atoi(argv[3]), std::atoi(argv[4]));
	else if (command == "keys")
		status = typeKeys(display, argv + 2, argc - 2);
	else if (command == "focus" && argc == 5)
	{
		const Window window = std::strtoul(argv[2], nullptr, 0);
		const bool inside = std::string(argv[3]) == "inside";
		status = waitUntil(std::atof(argv[4]), [&] { return focusIsIn(display, window) == inside; }) ? 0 : 1;
	}
	else if (command == "gone" && argc == 4)
	{
		const Window window = std::strtoul(argv[2], nullptr, 0);
		status = waitUntil(std::atof(argv[3]), [&] { return !exists(display, window); }) ? 0 : 1;
	}
	XCloseDisplay(display);
	return status;
}
