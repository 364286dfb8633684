/*
 * Gathers at construction what presenting to an X11 window needs: visual, depth, channel order,
 * shared memory support and a graphics context. The context is made last, so a window that cannot
 * be queried or has unsuitable colour masks leaves it null and the view unusable. The headless
 * form only sizes a bitmap in memory.
 */
#include "Platform/CPresentView.h"

#include "Core/CErrorChain.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XShm.h>

namespace zem {

CPresentView::CPresentView(int width, int height)
{
	CErrorChain::logAndRelease(screen.resize(width, height, true));
}

CPresentView::CPresentView(Display* display, unsigned long window) : m_display(display), m_window(window)
{
	XWindowAttributes attributes;
	if (display == nullptr || !XGetWindowAttributes(display, window, &attributes))
		return;
	m_visual = attributes.visual;
	m_depth = attributes.depth;
	const unsigned long red = attributes.visual->red_mask;
	const unsigned long green = attributes.visual->green_mask;
	const unsigned long blue = attributes.visual->blue_mask;
	if (green != 0xFF00 || !((red == 0xFF && blue == 0xFF0000) || (red == 0xFF0000 && blue == 0xFF)))
		return;
	m_swapRedBlue = red == 0xFF0000;
	m_sharesMemory = XShmQueryExtension(display);
	m_gc = XCreateGC(display, window, 0, nullptr);
}

CPresentView::~CPresentView()
{
	if (m_gc != nullptr)
		XFreeGC(m_display, m_gc);
}

int CPresentView::boundsHeight() const
{
	if (isHeadless())
		return screen.height;
	// Asked of the server on each call, as the window may have been resized since construction.
	XWindowAttributes attributes;
	if (!XGetWindowAttributes(m_display, m_window, &attributes))
		return 0;
	return attributes.height;
}

} // namespace zem
