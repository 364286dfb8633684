#pragma once

#include "Core/CArray.h"
#include "Platform/CPointerRect.h"

struct _XDisplay;

namespace zem {

// One screen of the display in screen points (top-left origin): its whole frame and the part
// windows may use (without panels and docks).
struct CNativeScreen
{
	CPointerRect frame;
	CPointerRect visible;
};

// The screens editor windows are placed on: with an X connection the XRandR monitors (the
// primary one first), each cut to the desktop's work area; without one (headless runs and
// tests) a scripted list, by default one screen of 1440 × 900. Main thread.
class CNativeScreens
{
public:
	// The screens of the editor's connection when one is open, else the scripted ones.
	static void list(CArray<CNativeScreen>& screens);
	// The screens of that display; an empty list when it reports none.
	static void listOf(_XDisplay* display, CArray<CNativeScreen>& screens);
	// The visible frame of the first screen whose frame holds the point; false when none does.
	static bool monitorAt(double x, double y, CPointerRect& visible);
	// The main (first) screen's visible frame; all zero when there is none.
	static CPointerRect mainScreen();
	// The visible frame of the screen that shows most of the rectangle (the main screen when it
	// lies on none).
	static CPointerRect screenOf(const CPointerRect& window);

	// The list served without a display; an empty list restores the default.
	static void setHeadless(const CArray<CNativeScreen>& screens);
};

} // namespace zem
