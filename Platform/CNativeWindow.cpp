/*
 * Implements what native windows share: the list of live ones, keyboard ownership and the way to
 * the sink. Input goes through the translator, other events straight to raise, and both are
 * dropped while no sink is set. Constructor and destructor maintain the live list, which lets
 * closeEmbeddedIn notice windows deleted while it runs.
 */
#include "Platform/CNativeWindow.h"

#include "Core/CArray.h"
#include "Core/CAttrMap.h"
#include "Core/CStringList.h"
#include "Platform/CKeyOwner.h"
#include "Platform/CNativeHostFrame.h"
#include "Platform/CNativeEventSink.h"

namespace zem {

namespace {

// Main thread only, as the windows themselves.
CArray<CNativeWindow*>& liveWindows()
{
	static CArray<CNativeWindow*> windows;
	return windows;
}

// Compares addresses only, so it may be asked about a window already deleted.
bool isLive(const CNativeWindow* window)
{
	for (const CNativeWindow* live : liveWindows())
		if (live == window)
			return true;
	return false;
}

} // namespace

CNativeWindow::CNativeWindow()
{
	liveWindows().add(this);
}

CNativeWindow::~CNativeWindow()
{
	CKeyOwner::release(this);
	CArray<CNativeWindow*>& windows = liveWindows();
	for (int i = 0; i < windows.count(); ++i)
		if (windows[i] == this)
		{
			windows.removeAt(i);
			break;
		}
}

int CNativeWindow::liveCount()
{
	return liveWindows().count();
}

void CNativeWindow::closeEmbeddedIn(unsigned long parentWindow)
{
	if (parentWindow == 0)
		return;
	// A close handler deletes its window (and may delete others): walk a copy.
	const CArray<CNativeWindow*> windows = liveWindows();
	// isLive has to be tested first: it keeps parentWindow from being called on a window that an
	// earlier handler deleted.
	for (CNativeWindow* window : windows)
		if (isLive(window) && window->parentWindow() == parentWindow)
			window->raiseCloseOnce();
}

void CNativeWindow::takeKeyFocus()
{
	CKeyOwner::set(this);
}

void CNativeWindow::releaseKeyFocus()
{
	CKeyOwner::release(this);
}

bool CNativeWindow::ownsKeys() const
{
	return CKeyOwner::get() == this;
}

void CNativeWindow::raise(const char* name, CAttrMap* params)
{
	if (m_sink != nullptr)
		m_sink->runNativeEvent(name, params);
}

void CNativeWindow::raiseCloseOnce()
{
	if (!m_needsCloseEvent || m_isCloseRaised)
		return;
	// Set before raising: the handler may delete this window, so no member may be touched
	// afterwards, and a nested call raises nothing.
	m_isCloseRaised = true;
	raise("close-window", nullptr);
}

void CNativeWindow::translate(const union _XEvent& event)
{
	if (m_sink != nullptr)
		m_translator.translate(event, *m_sink);
}

void CNativeWindow::raiseDropFiles(const CStringList& paths, int x, int y)
{
	// Lives only for this call, so the sink must not keep the pointer.
	CAttrMap params;
	for (int i = 0; i < paths.count(); ++i)
		params.findOrInsert(CString::fromInt(i))->value.setFromString(*paths[i]);
	params.findOrInsertCStr("count")->value.setInt(paths.count());
	params.findOrInsertCStr("x")->value.setDouble(x);
	params.findOrInsertCStr("y")->value.setDouble(y);
	raise("drop-files", &params);
}

// A mere move asks nothing of the host; only a changed width or height does.
void CNativeWindow::askHostForSize(const CNativeWindowFrame& old, const CNativeWindowFrame& frame) const
{
	if (parentWindow() == 0 || (old.width == frame.width && old.height == frame.height))
		return;
	if (CNativeHostFrame* host = CNativeHostFrame::find(parentWindow()))
		host->resizeView(frame.width, frame.height);
}

void CNativeWindow::translateKey(unsigned long keysym, unsigned int state)
{
	if (m_sink != nullptr)
		m_translator.translateKey(keysym, state, ownsKeys(), *m_sink);
}

} // namespace zem
