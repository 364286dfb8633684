#pragma once

#include "Other/CLinearBitmap.h"

#include <cstdint>

typedef struct _XDisplay Display;
typedef struct _XGC* GC;

namespace zem {

// Where drawing contexts present their pixels: an X11 window, or for tests and headless runs
// a window-sized bitmap in memory. Window pixels, origin at the top left. Main thread.
class CPresentView
{
public:
	// Headless: a cleared screen of width × height pixels.
	CPresentView(int width, int height);
	// An existing window on an open display; neither is owned. A visual whose colour masks
	// are not bytes of a 32-bit pixel cannot be presented to (isUsable false).
	CPresentView(Display* display, unsigned long window);
	~CPresentView();
	CPresentView(const CPresentView&) = delete;
	CPresentView& operator=(const CPresentView&) = delete;

	bool isHeadless() const { return m_display == nullptr; }
	bool isUsable() const { return isHeadless() || m_gc != nullptr; }
	// Height of the view's bounds, in pixels.
	int boundsHeight() const;

	// Headless screen.
	CLinearBitmap screen;

	Display* display() const { return m_display; }
	unsigned long window() const { return m_window; }
	// The window's Visual.
	void* visual() const { return m_visual; }
	int depth() const { return m_depth; }
	GC gc() const { return m_gc; }
	// The server wants blue in the low byte: bytes 0 and 2 are exchanged while presenting.
	bool swapsRedBlue() const { return m_swapRedBlue; }
	// The server shares memory with us (a local display with MIT-SHM).
	bool sharesMemory() const { return m_sharesMemory; }

private:
	Display* m_display = nullptr;
	unsigned long m_window = 0;
	void* m_visual = nullptr;
	int m_depth = 0;
	GC m_gc = nullptr;
	bool m_swapRedBlue = false;
	bool m_sharesMemory = false;
};

} // namespace zem
