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
	static std::atomic<unsigned long> lastId{0xE0000000ul};
	return ++lastId;
}

} // namespace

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
	if (width <= 0 || height <= 0)
		return;
	if (m_dirtyRight <= m_dirtyLeft || m_dirtyBottom <= m_dirtyTop)
	{
		m_dirtyLeft = x;
		m_dirtyTop = y;
		m_dirtyRight = x + width;
		m_dirtyBottom = y + height;
		return;
	}
	m_dirtyLeft = std::min(m_dirtyLeft, x);
	m_dirtyTop = std::min(m_dirtyTop, y);
	m_dirtyRight = std::max(m_dirtyRight, x + width);
	m_dirtyBottom = std::max(m_dirtyBottom, y + height);
}

bool CHeadlessWindow::paintInvalidated()
{
	if (m_dirtyRight <= m_dirtyLeft || m_dirtyBottom <= m_dirtyTop)
		return false;
	XEvent expose{};
	expose.xexpose.type = Expose;
	expose.xexpose.x = m_dirtyLeft;
	expose.xexpose.y = m_dirtyTop;
	expose.xexpose.width = m_dirtyRight - m_dirtyLeft;
	expose.xexpose.height = m_dirtyBottom - m_dirtyTop;
	m_dirtyLeft = m_dirtyTop = m_dirtyRight = m_dirtyBottom = 0;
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
