/*
 * Plays a native window without a display. Invalidated areas gather in m_dirty until
 * paintInvalidated turns them into one Expose event, which takes the same translate path as
 * injected events.
 */
#include "Platform/CHeadlessWindow.h"

#include "Core/CAttrMap.h"

#include <X11/Xlib.h>

#include <algorithm>
#include <atomic>

namespace zem {

namespace {

// Ids that no X server hands out (X ids have the top three bits clear).
unsigned long nextHeadlessId()
{
	// Atomic, so windows created on different threads still get distinct ids; the first is
	// 0xE0000001.
	static std::atomic<unsigned long> lastId{0xE0000000ul};
	return ++lastId;
}

} // namespace

// The bitmap is at least 1 by 1, while m_frame keeps the size as given.
CHeadlessWindow::CHeadlessWindow(const CNativeWindowFrame& frame, unsigned long parentWindow)
	: m_frame(frame), m_parent(parentWindow), m_id(nextHeadlessId()),
	  m_present(std::max(frame.width, 1), std::max(frame.height, 1))
{
}

CHeadlessWindow::~CHeadlessWindow() = default;

void CHeadlessWindow::setFrame(const CNativeWindowFrame& frame)
{
	const CNativeWindowFrame old = m_frame;
	m_frame = frame;
	++setFrameCount;
	askHostForSize(old, frame);
}

bool CHeadlessWindow::screenRect(CNativeWindowFrame& rect) const
{
	rect = m_frame;
	if (m_parent != 0)
	{
		rect.x += parentX;
		rect.y += parentY;
	}
	return true;
}

void CHeadlessWindow::invalidate(int x, int y, int width, int height)
{
	m_dirty.add(x, y, width, height);
}

bool CHeadlessWindow::paintInvalidated()
{
	if (m_dirty.isEmpty())
		return false;
	XEvent expose{};
	expose.xexpose.type = Expose;
	expose.xexpose.x = m_dirty.left;
	expose.xexpose.y = m_dirty.top;
	expose.xexpose.width = m_dirty.width();
	expose.xexpose.height = m_dirty.height();
	// Cleared before the event goes out, so an area invalidated by the paint handler stays for the
	// next call.
	m_dirty.clear();
	translate(expose);
	return true;
}

void CHeadlessWindow::inject(const XEvent& event)
{
	translate(event);
}

void CHeadlessWindow::injectDrop(const CStringList& paths, int x, int y)
{
	if (m_acceptsDrops)
		raiseDropFiles(paths, x, y);
}

void CHeadlessWindow::injectKey(unsigned long keysym, unsigned int state)
{
	translateKey(keysym, state);
}

} // namespace zem
