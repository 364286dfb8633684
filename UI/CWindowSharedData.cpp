/*
 * Keeps the state that a group of windows shares: the window list and its modal blocking, the
 * popup, key focus, hover and hints, cursor hiding, update timers and a pool of image blits.
 * Windows and views are remembered by full name and looked up at each use, because event handlers
 * may release them. Adding or removing a window recomputes the blocking, and a modal window also
 * clears hint and hover. Focus and hover store their new state before they run view events, so a
 * handler that calls back in meets the new state.
 */
#include "UI/CWindowSharedData.h"

#include "Core/CErrorChain.h"
#include "Core/CLogWriter.h"
#include "Core/CProcessValues.h"
#include "Core/CZemMemAllocator.h"
#include "Other/CImageLayer.h"
#include "Platform/CMainLoop.h"
#include "Platform/CNativeWindow.h"
#include "Platform/CX11Pointer.h"
#include "UI/CSectorMap.h"
#include "UI/CUpdateTimer.h"
#include "UI/CUpdateTimerGroup.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "UI/CWindowCloser.h"
#include "UI/CWindowOpener.h"
#include "UI/CWindowRenderer.h"


namespace zem {

ZEM_ERROR_SOURCE("UI/CWindowSharedData");

namespace {

// The view and every layout parent up to its root have their disabled flag clear.
bool isEnabledInTree(const CViewBasePlacement* view)
{
	// A null view would pass as enabled, so callers test for null first.
	for (const CViewBasePlacement* v = view; v != nullptr; v = v->parentPlacement())
		if (v->isDisabled())
			return false;
	return true;
}

CView* parentViewOf(const CView* view)
{
	// A layout parent that isn't a CView gives null, which ends the hover chain and the search for
	// a hint.
	return dynamic_cast<CView*>(view->parentPlacement());
}

const CString& fullNameOf(const CObject* object)
{
	// Null gives the shared empty string, so the setters can store "no object" without a branch.
	return object != nullptr ? object->getFullName() : emptyString;
}

bool isPointInside(const CIntRect& rect, double x, double y)
{
	// Left and top edges belong to the rectangle, right and bottom don't: with x = 100 and width
	// 50, 100 is inside and 150 is outside. Two windows side by side never both claim a point.
	return x >= rect.x && y >= rect.y && x < rect.x + rect.width && y < rect.y + rect.height;
}

// A window opened from inside the popup (an on-screen keyboard of one of its fields, a
// question it asks) lies above the popup on the screen.
bool isWindowAbovePopup(CWindowRenderer* window, CWindowRenderer* popup)
{
	if (window == nullptr || window == popup || window->getAttrBool("is-blocked"))
		return false;
	const CView* root = window->getRootView();
	const CView* popupRoot = popup->getRootView();
	return root != nullptr && popupRoot != nullptr && root->isInside(popupRoot->getFullName());
}

template <typename T>
bool contains(const CArray<T*>& list, const T* item)
{
	for (const T* entry : list)
		if (entry == item)
			return true;
	return false;
}

} // namespace

// Pages are freed as raw memory and no entry's destructor runs, so an entry must not own anything.
// Every blit pointer handed out ends here.
CWindowSharedData::~CWindowSharedData()
{
	for (CEntry* page : m_pages)
		CZemMemAllocator::free(page);
	for (CPrepareGroup* group : m_prepareGroups)
		zemDelete(group);
}

CErrorChain* CWindowSharedData::initChilds()
{
	if (CErrorChain* error = CObject::initChilds())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	m_closer.bind(this, CString(".window-closer"), emptyString, nullptr, emptyString);
	m_closer.setRequired(true);
	m_opener.bind(this, CString(".window-opener"), emptyString, nullptr, emptyString);
	m_opener.setRequired(true);
	updateFrameTime();
	return nullptr;
}

// A timer group can leave by a way other than removeUpdateTimer. Its map entry has to go too, or
// getTimerGroup would return a dead pointer. The map is keyed by period, so the group is searched
// by value.
void CWindowSharedData::removeChild(CObject* child)
{
	for (auto* entry = m_timerGroups.first(); entry != nullptr; entry = m_timerGroups.next(entry))
		if (entry->value == child)
		{
			m_timerGroups.erase(entry);
			break;
		}
	CObject::removeChild(child);
}

void CWindowSharedData::updateFrameTime()
{
	frameTime = secondsSinceStart();
}

CWindowRenderer* CWindowSharedData::findRenderer(const CString& path) const
{
	// The cast also gives null when the name now belongs to an object of another type.
	return path.isEmpty() ? nullptr : dynamic_cast<CWindowRenderer*>(findObject(path));
}

CView* CWindowSharedData::findView(const CString& path) const
{
	return path.isEmpty() ? nullptr : dynamic_cast<CView*>(findObject(path));
}

// Hands out a blit that stays valid until the next recycleImageBlits. When the free list is empty,
// a page of kPoolPage entries is added, and it is kept until the destructor.
CImageBlit* CWindowSharedData::takeImageBlit()
{
	if (m_free == nullptr)
	{
		auto* page = static_cast<CEntry*>(CZemMemAllocator::allocateLarge(sizeof(CEntry) * kPoolPage));
		// Pushed from the last entry to the first, so that entries are handed out in address
		// order.
		for (int i = kPoolPage - 1; i >= 0; --i)
		{
			new (&page[i]) CEntry{CImageBlit{}, m_free};
			m_free = &page[i];
		}
		m_pages.add(page);
	}
	CEntry* entry = m_free;
	m_free = entry->next;
	entry->next = m_taken;
	// The first entry taken stays at the end of the taken list. After taking A, B and C the list
	// is C, B, A with A as tail, so recycling can join the lists in one step.
	if (m_taken == nullptr)
		m_takenTail = entry;
	m_taken = entry;
	++m_takenCount;
	// Entries are reused, so values of the last user are cleared here.
	entry->blit = CImageBlit{};
	return &entry->blit;
}

// Returns all taken blits at once by putting the taken list in front of the free one. Callers must
// not use a blit from before this call, since takeImageBlit may hand it out again.
void CWindowSharedData::recycleImageBlits()
{
	if (m_taken == nullptr)
		return;
	m_takenTail->next = m_free;
	m_free = m_taken;
	m_taken = m_takenTail = nullptr;
	m_takenCount = 0;
}

CErrorChain* CWindowSharedData::openWindow(const CString& ownerName, const CString& windowTag,
	const CString& windowName, CAttrMap& params, const CString& waitForPath, bool showErrors)
{
	// Bound only once the children exist; a lookup before that finds the child directly.
	CWindowOpener* opener = m_opener.getOwner() != nullptr ? m_opener.getChecked()
															: dynamic_cast<CWindowOpener*>(findObject(CString(".window-opener")));
	if (opener == nullptr)
		return ZEM_ERROR_OBJ(nullptr, getFullName(), "@zemstr_CWindowSharedData_openWindow_NoOpener Unable to find window opener.");
	return ZEM_PASS_UP_OBJ(
		opener->queueOpen(ownerName, windowTag, windowName, params, showErrors, waitForPath), getFullName());
}

// Windows

CErrorChain* CWindowSharedData::addWindow(CWindowRenderer* window)
{
	// The order of adding matters: updateBlockedWindows lets the last modal window win, and
	// closeWindow walks the list from its end.
	m_windows.add(window->getFullName());
	return ZEM_PASS_UP_OBJ(updateBlockedWindows(), getFullName());
}

CErrorChain* CWindowSharedData::removeWindow(CWindowRenderer* window)
{
	const CString& name = window->getFullName();
	for (int i = 0; i < m_windows.count(); ++i)
		if (*m_windows[i] == name)
		{
			m_windows.removeAt(i);
			break;
		}
	// The name has to be off the list first: the update looks up every listed window and fails on
	// a missing one, and a modal window that is leaving must no longer block the others.
	if (CErrorChain* error = updateBlockedWindows())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (!name.isEmpty() && m_mainWindowPath == name)
		m_mainWindowPath = CString();
	return nullptr;
}

CWindowRenderer* CWindowSharedData::getWindow(int index) const
{
	// Null stands both for an index out of range and for a listed window that no longer exists, so
	// loops over the list have to test each result.
	return index >= 0 && index < m_windows.count() ? findRenderer(*m_windows[index]) : nullptr;
}

bool CWindowSharedData::isWindowListed(const CString& path) const
{
	for (const CString* entry : m_windows)
		if (*entry == path)
			return true;
	return false;
}

CErrorChain* CWindowSharedData::updateBlockedWindows()
{
	// All names are resolved before any flag is set, so a failed lookup leaves the blocking as it
	// was.
	CArray<CWindowRenderer*> windows;
	for (const CString* entry : m_windows)
	{
		CWindowRenderer* window = nullptr;
		if (CErrorChain* error = findObjectChecked(*entry, window))
			return ZEM_PASS_UP_OBJ(error, getFullName());
		windows.add(window);
	}
	CView* modalRoot = nullptr;
	// With several modal windows the last one in the list decides.
	for (CWindowRenderer* window : windows)
		if (CView* root = window->getRootView(); root != nullptr && root->getAttrBool("is-modal-window"))
			modalRoot = root;
	for (CWindowRenderer* window : windows)
	{
		CView* root = window->getRootView();
		if (root == nullptr)
			continue;
		// The modal window and those inside it stay free. With A, a modal B and C opened inside B,
		// only A is blocked. Without a modal window every flag is cleared.
		const bool isFree = modalRoot == nullptr || root == modalRoot || root->isInside(modalRoot->getFullName());
		if (CErrorChain* error = root->setAttrInt(CString("is-blocked"), isFree ? 0 : 1, true))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	if (modalRoot == nullptr)
		return nullptr;
	// The hovered or hinted view may lie in a window that has just been blocked, so both are
	// dropped.
	if (CErrorChain* error = changeHintView(nullptr, nullptr))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(setHoverView(nullptr), getFullName());
}

void CWindowSharedData::setMainWindow(CWindowRenderer* window)
{
	m_mainWindowPath = fullNameOf(window);
}

CWindowRenderer* CWindowSharedData::getMainWindow() const
{
	return findRenderer(m_mainWindowPath);
}

void CWindowSharedData::setPopup(CObject* opener, CWindowRenderer* popup)
{
	m_popupOpenerPath = fullNameOf(opener);
	m_popupWindowPath = fullNameOf(popup);
}

CObject* CWindowSharedData::getPopupOpener() const
{
	return m_popupOpenerPath.isEmpty() ? nullptr : findObject(m_popupOpenerPath);
}

CWindowRenderer* CWindowSharedData::getPopupWindow() const
{
	return findRenderer(m_popupWindowPath);
}

CView* CWindowSharedData::getPopupRootView() const
{
	CWindowRenderer* popup = getPopupWindow();
	return popup != nullptr ? popup->getRootView() : nullptr;
}

// Queues the window and every listed window inside it, then starts the closer. With A, B inside A
// and a modal C inside B, closing A queues C, B, A, so inner windows go before those that hold
// them if they were added later.
CErrorChain* CWindowSharedData::closeWindow(CWindowRenderer* window)
{
	CWindowCloser* closer = m_closer.getChecked();
	if (closer == nullptr)
		return ZEM_ERROR_OBJ(nullptr, getFullName(), "@zemstr_CWindowSharedData_closeWindow_NoCloser Unable to find window closer.");
	const std::int32_t queueId = closer->createQueue(window->getFullName());
	const CView* closing = window->getRootView();
	// Modal windows first, then the others; each group newest first.
	for (const bool modal : {true, false})
		for (int i = m_windows.count() - 1; i >= 0; --i)
		{
			CWindowRenderer* entry = nullptr;
			if (CErrorChain* error = findObjectChecked(*m_windows[i], entry))
				return ZEM_PASS_UP_OBJ(error, getFullName());
			const CView* root = entry->getRootView();
			if (root == nullptr || closing == nullptr ||
				(root != closing && !root->isInside(closing->getFullName())))
				continue;
			if (root->getAttrBool("is-modal-window") == modal)
				closer->addWindow(queueId, root->getFullName());
		}
	return ZEM_PASS_UP_OBJ(closer->startQueue(queueId), getFullName());
}

// Runs main loop events and tells whether a window remains that has no close pending. With
// maxEvents at zero or below it only answers.
bool CWindowSharedData::runModalLoop(bool wait, int maxEvents)
{
	// A call from inside an event handler must not pump again. It returns true, so the caller goes
	// on waiting.
	if (m_inDispatch)
		return true;
	CMainLoop* loop = CMainLoop::main();
	if (maxEvents > 0 && loop != nullptr)
	{
		// Bounded: a loop that never gets an event would hold the caller forever.
		int ran = 0;
		m_inDispatch = true;
		if (wait)
			ran = loop->pump(kModalWaitNs);
		// If the wait brought nothing, draining is skipped. Otherwise the loop pumps without
		// waiting until nothing runs or maxEvents is reached. The limit is tested between pumps.
		for (int more = ran == 0 && wait ? 0 : 1; more > 0 && ran < maxEvents;)
		{
			more = loop->pump(0);
			ran += more;
		}
		m_inDispatch = false;
		// Closes wait until the dispatch has ended, so that no window is closed beneath its own
		// event handler here.
		runPendingCloses();
	}
	for (int i = 0; i < m_windows.count(); ++i)
		if (CWindowRenderer* window = getWindow(i); window != nullptr && !window->isClosePending)
			return true;
	return false;
}

void CWindowSharedData::runPendingCloses()
{
	// A close may change the list: by name, from a copy.
	const CStringList windows = m_windows;
	// Errors are logged rather than returned, so one failed close doesn't hold up the rest.
	for (const CString* path : windows)
		if (CWindowRenderer* window = findRenderer(*path); window != nullptr && window->isClosePending)
			CErrorChain::logAndRelease(ZEM_PASS_UP_OBJ(window->runPendingClose(), getFullName()));
}

// Focus, hover and hints

CView* CWindowSharedData::getKeyFocusView() const
{
	return findView(m_keyFocusViewPath);
}

// Moves the key focus in a fixed order: native keys released, new path stored, native keys taken,
// then blur on the old view and focus on the new one.
CErrorChain* CWindowSharedData::setKeyFocus(CView* view, bool isTab)
{
	CView* oldView = getKeyFocusView();
	// No field before and none now still gives the keys back, for a focused field that went away.
	if (oldView == view && view != nullptr)
		return nullptr;
	CWindowRenderer* newWindow = view != nullptr ? view->getWindowRenderer() : nullptr;

	// These three answers come from the old paths, so they must be worked out before the paths
	// change. A view that may not take the focus still ends the old one: the path becomes empty,
	// blur runs and no focus event follows.
	const bool granted = view != nullptr && view->getAttrBool("is-focusable") && isEnabledInTree(view);
	const bool isWindowListedStill = !m_keyFocusWindowPath.isEmpty() && isWindowListed(m_keyFocusWindowPath);
	const bool blurDue = isWindowListedStill && oldView != nullptr && isEnabledInTree(oldView);
	// The window that held the focused field gives the keys back, also when that field is
	// gone already: without a focused field the host keeps its keys. A focus that moves
	// within one window keeps them there.
	if (CWindowRenderer* held = isWindowListedStill ? findRenderer(m_keyFocusWindowPath) : nullptr;
		held != nullptr && held->nativeWindow != nullptr && !(granted && held == newWindow))
		held->nativeWindow->releaseKeyFocus();
	m_keyFocusViewPath = granted ? view->getFullName() : CString();
	if (granted && newWindow != nullptr && newWindow->nativeWindow != nullptr)
		newWindow->nativeWindow->takeKeyFocus();
	// Stored even when the focus was refused, so the next call also releases the keys of this
	// window.
	m_keyFocusWindowPath = fullNameOf(newWindow);

	if (blurDue)
		if (CErrorChain* error = oldView->runEvent(CString("blur")))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	if (!granted)
		return nullptr;
	CAttrMap params;
	params.findOrInsertCStr("is-tab")->value.setInt(isTab ? 1 : 0);
	return ZEM_PASS_UP_OBJ(view->runEvent(CString("focus"), params), getFullName());
}

void CWindowSharedData::removeFromChain(CStringList& chain, const CString& name) const
{
	for (int i = 0; i < chain.count(); ++i)
		if (*chain[i] == name)
		{
			chain.removeAt(i);
			return;
		}
}

// The chain holds the names of the view under the pointer and its layout parents, innermost first,
// so entry 0 is the hovered view itself. Comparing the new chain with the old one gives the views
// to tell.
CErrorChain* CWindowSharedData::setHoverView(CView* view)
{
	// Events below may move the pointer's view again: that update runs after this one.
	if (m_isHoverBusy)
	{
		m_isHoverPending = true;
		m_pendingHoverPath = fullNameOf(view);
		return nullptr;
	}
	if (view == nullptr && m_hoverChain.isEmpty())
		return nullptr;
	if (!m_hoverChain.isEmpty() && findView(*m_hoverChain[0]) == view)
		return nullptr;

	m_isHoverBusy = true;
	CView* oldTop = m_hoverChain.isEmpty() ? nullptr : findView(*m_hoverChain[0]);
	CStringList oldChain = m_hoverChain;
	CStringList newChain;
	CArray<CView*> entered;
	// Names found in both chains are struck from oldChain, and what remains there was left. From
	// button, panel, root to label, panel, root, label is entered and button exited. A disabled
	// view joins the chain without an enter event.
	for (CView* v = view; v != nullptr; v = parentViewOf(v))
	{
		const CString& name = v->getFullName();
		newChain.add(name);
		const int before = oldChain.count();
		removeFromChain(oldChain, name);
		if (oldChain.count() == before && isEnabledInTree(v))
			entered.add(v);
	}
	CArray<CView*> exited;
	for (const CString* name : oldChain)
	{
		auto* old = dynamic_cast<CView*>(findObject(*name));
		if (old == nullptr)
			continue;
		// A leftover name may now lead to a view that is in the entered list. The two cancel out
		// and neither event runs.
		bool wasEntered = false;
		for (int i = 0; i < entered.count() && !wasEntered; ++i)
			if (entered[i] == old)
			{
				entered.removeAt(i);
				wasEntered = true;
			}
		if (!wasEntered)
			exited.add(old);
	}
	m_hoverChain = std::move(newChain);

	CErrorChain* error = runHoverEvents(view, oldTop, exited, entered);
	// Cleared before the error is passed up, since a flag left set would turn every later call
	// into a pending one.
	m_isHoverBusy = false;
	if (error != nullptr)
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (!m_isHoverPending)
		return nullptr;
	// Only the last request made during the events is kept, and it is looked up by name as its
	// view may be gone.
	m_isHoverPending = false;
	return ZEM_PASS_UP_OBJ(setHoverView(findView(m_pendingHoverPath)), getFullName());
}

CErrorChain* CWindowSharedData::runHoverEvents(
	CView* view, CView* oldTop, const CArray<CView*>& exited, const CArray<CView*>& entered)
{
	// Both lists run from the innermost view outwards, all exits before the first enter.
	for (CView* v : exited)
		if (CErrorChain* error = v->runEvent(CString("mouse-exit")))
			return ZEM_PASS_UP(error);
	for (CView* v : entered)
		if (CErrorChain* error = v->runEvent(CString("mouse-enter")))
			return ZEM_PASS_UP(error);
	// Names, not the views: a handler above may have released some of them.
	const CStringList chain = m_hoverChain;
	for (const CString* name : chain)
	{
		CView* v = findView(*name);
		if (v != nullptr && v != view)
			if (CErrorChain* error = v->runEvent(CString("mouse-top-exit")))
				return ZEM_PASS_UP(error);
	}
	if (oldTop == view)
		return nullptr;
	if (oldTop != nullptr)
		if (CErrorChain* error = oldTop->runEvent(CString("mouse-exit-top")))
			return ZEM_PASS_UP(error);
	if (view != nullptr)
		return ZEM_PASS_UP(view->runEvent(CString("mouse-enter-top")));
	return nullptr;
}

CView* CWindowSharedData::getHoverView() const
{
	return m_hoverChain.isEmpty() ? nullptr : findView(*m_hoverChain[0]);
}

CWindowRenderer* CWindowSharedData::getHintWindow() const
{
	// The stored window counts only while the hint view still exists.
	return findView(m_hintViewPath) != nullptr ? findRenderer(m_hintWindowPath) : nullptr;
}

CErrorChain* CWindowSharedData::changeHintView(CView* view, CWindowRenderer* window)
{
	if (findView(m_hintViewPath) == view)
		return nullptr;
	m_hintViewPath = fullNameOf(view);
	if (window == nullptr && view != nullptr)
		window = view->getWindowRenderer();
	// With no view to ask, the last hint window is used. That is how a call with two nulls clears
	// the status text.
	if (window == nullptr)
		window = findRenderer(m_hintWindowPath);
	if (window == nullptr)
		return nullptr;
	m_hintWindowPath = window->getFullName();
	return ZEM_PASS_UP_OBJ(setHintView(), getFullName());
}

CErrorChain* CWindowSharedData::setHintView()
{
	CWindowRenderer* window = findRenderer(m_hintWindowPath);
	CView* root = window != nullptr ? window->getRootView() : nullptr;
	if (root == nullptr)
		return nullptr;
	// The attribute is taken as a path below the root view. If it is empty, only the dot remains
	// and the root itself receives the title.
	CString statusPath(".");
	statusPath.append(root->getAttrString("window-status-path"));
	CObject* status = statusPath.length() == 1 ? root : root->findObject(statusPath);
	if (status == nullptr)
		return ZEM_ERROR_OBJ(nullptr, getFullName(),
			"@zemstr_CWindowSharedData_setHintView_NoWinStatus Unable to find window status object.");
	// The nearest view upwards with a hint supplies the text. If none has one, the title is set to
	// an empty text, which removes the last hint.
	CString text;
	for (CView* v = findView(m_hintViewPath); v != nullptr && text.isEmpty(); v = parentViewOf(v))
		text = v->getAttrString("hint");
	return ZEM_PASS_UP_OBJ(status->setAttr(CString("title"), text, true), getFullName());
}

// Picks the window first, then the view in it: a window opened from the popup, the popup itself,
// then fallbackWindow unless it is blocked. A pointer outside the popup therefore still reaches
// the window below.
CView* CWindowSharedData::findViewAtPointer(CWindowRenderer* fallbackWindow, bool hintMode, bool skipClickThrough)
{
	const double px = hidInfo.pointerX;
	const double py = hidInfo.pointerY;
	CWindowRenderer* window = nullptr;
	CIntRect rect;
	if (CWindowRenderer* popup = getPopupWindow())
	{
		// The window that got the event is taken first when it is one opened from inside the
		// popup and the pointer is over it: the popup below must not take its clicks.
		if (isWindowAbovePopup(fallbackWindow, popup))
		{
			rect = fallbackWindow->getWindowRect();
			if (isPointInside(rect, px, py))
				window = fallbackWindow;
		}
		if (window == nullptr)
		{
			rect = popup->getWindowRect();
			if (isPointInside(rect, px, py))
				window = popup;
		}
	}
	if (window == nullptr)
	{
		if (fallbackWindow == nullptr || fallbackWindow->getAttrBool("is-blocked"))
			return nullptr;
		window = fallbackWindow;
		rect = window->getWindowRect();
	}
	CView* root = window->getRootView();
	CSectorMap* map = window->sectorMap;
	if (root == nullptr || map == nullptr)
		return nullptr;
	// Window pixels per point: the views' layout is in window pixels.
	const double scale = window->windowScale();
	// Pointer and window rectangle are in points, borders in window pixels. At scale 2 with the
	// window at x = 100 and a left border of 8, px must exceed 104, and px = 110 is looked up at
	// (110 - 100) * 2 = 20. A pointer on the border finds no view.
	const double inverse = 1.0 / scale;
	const CViewArea* area = root->viewArea();
	const auto border = [area](CViewArea::ENode node) { return area != nullptr ? area->value(node) : 0.0; };
	if (!(px > rect.x + border(CViewArea::InnerBorderLeft) * inverse &&
			py > rect.y + border(CViewArea::InnerBorderTop) * inverse &&
			px < rect.x + rect.width - border(CViewArea::InnerBorderRight) * inverse &&
			py < rect.y + rect.height - border(CViewArea::InnerBorderBottom) * inverse))
		return nullptr;
	return map->findViewAt(hintMode, skipClickThrough, (px - rect.x) * scale, (py - rect.y) * scale);
}

// Cursor

void CWindowSharedData::showCursor(bool show)
{
	// Hides are counted, and the system pointer changes only on the way from 0 to 1 and back:
	// hide, hide, show, show gives 1, 2, 1, 0 with one real hide and one real show.
	CHIDInfo& pointer = hidInfo;
	if (show)
	{
		if (pointer.cursorHideCount <= 0)
			writeLogNamed("ERROR: Number of cursor hide/show calls mismatch", getFullName());
		--pointer.cursorHideCount;
	}
	else
		++pointer.cursorHideCount;
	if (pointer.cursorHideCount == 0 && pointer.isCursorHidden)
	{
		if (pointer.systemPointer != nullptr)
			pointer.systemPointer->show();
		pointer.isCursorHidden = false;
	}
	else if (pointer.cursorHideCount > 0 && !pointer.isCursorHidden)
	{
		if (pointer.systemPointer != nullptr)
			pointer.systemPointer->hide();
		pointer.isCursorHidden = true;
	}
}

void CWindowSharedData::showCursorForced()
{
	CHIDInfo& pointer = hidInfo;
	if (pointer.cursorHideCount <= 0)
		return;
	writeLogNamed("Cursor is hidden in showCursorForced()", getFullName());
	// The pointer layer counts its own hides: give back every one it still holds.
	if (pointer.systemPointer != nullptr)
		while (pointer.systemPointer->show())
		{
		}
	// A show still owed for an earlier hide will find the count at zero and be logged as a
	// mismatch.
	pointer.cursorHideCount = 0;
	pointer.isCursorHidden = false;
}

void CWindowSharedData::useSystemPointer(CX11Display* connection)
{
	if (m_systemPointer.useConnection(connection))
		hidInfo.systemPointer = &m_systemPointer;
}

void CWindowSharedData::endSystemPointerUse()
{
	m_systemPointer.endConnectionUse();
	// The pointer stays available while the layer still has a connection. Afterwards null makes
	// showCursor keep only its count and flag.
	if (!m_systemPointer.isConnected())
		hidInfo.systemPointer = nullptr;
}

// Update timers

CUpdateTimerGroup* CWindowSharedData::getTimerGroup(std::int32_t periodMs) const
{
	CUpdateTimerGroup* const* group = m_timerGroups.findValue(periodMs);
	return group != nullptr ? *group : nullptr;
}

// Timers with the same period share one group, which is created for the first of them.
CErrorChain* CWindowSharedData::addUpdateTimer(CUpdateTimer* timer)
{
	const std::int32_t key = timer->getPeriodMs();
	CUpdateTimerGroup* group = getTimerGroup(key);
	if (group == nullptr)
	{
		CAttrMap attrs;
		attrs.findOrInsertCStr("interval")->value.setInt(key);
		if (CErrorChain* error =
				createChild(group, CString("ui:update-timer-group"), CString("group-timer"), true, &attrs))
		{
			// A failed creation can still leave a group behind, which is released here. The map
			// gets its entry only after success.
			if (group != nullptr)
				group->release();
			return ZEM_PASS_UP_OBJ(error, getFullName());
		}
		m_timerGroups.findOrInsert(key)->value = group;
	}
	group->addTimer(timer);
	return nullptr;
}

void CWindowSharedData::removeUpdateTimer(CUpdateTimer* timer)
{
	// The period is the key, so it must be the same as when the timer was added.
	auto* entry = m_timerGroups.find(timer->getPeriodMs());
	if (entry == nullptr)
		return;
	CUpdateTimerGroup* group = entry->value;
	group->removeTimer(timer);
	if (group->timerCount() > 0)
		return;
	// Erased before the release, so the map never holds a released group and removeChild finds no
	// entry left for it.
	m_timerGroups.erase(entry);
	group->release();
}

} // namespace zem
