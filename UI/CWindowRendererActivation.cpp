// Showing a window once its content exists, tracking and closing popup windows, minimising,
// and closing and tearing down windows. Main thread.
#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "Core/CZemMemAllocator.h"
#include "Platform/CNativeScreens.h"
#include "Platform/CNativeWindow.h"
#include "UI/CView.h"
#include "UI/CWindowRenderer.h"

namespace zem {

ZEM_ERROR_SOURCE("UI/CWindowRenderer");

namespace {

CObject* objectNamedBy(const CObject& from, CAttrMap& params, const char* name)
{
	CAttrValue* value = params.findValueCStr(name);
	const CString path = value != nullptr ? value->getString() : CString();
	return path.isEmpty() ? nullptr : from.findObject(path);
}

} // namespace

// ---- showing

CErrorChain* CWindowRenderer::onContentReady()
{
	if (CErrorChain* error = openWindow())
		return ZEM_PASS_UP(error);
	if (!isEmbedded && nativeWindow != nullptr)
		nativeWindow->bringToFront();
	if (CErrorChain* error = constrainWindow())
		return ZEM_PASS_UP(error);
	CWindowSharedData* shared = sharedData.get();
	if (shared == nullptr)
		return nullptr;
	CAttrMap move;
	move.findOrInsertCStr("x")->value.setDouble(shared->hidInfo.pointerX);
	move.findOrInsertCStr("y")->value.setDouble(shared->hidInfo.pointerY);
	// Not the user's move: a window's position is stored only once the pointer really moved.
	const bool hadPointerMoved = hasPointerMoved;
	CErrorChain* error = onMouseMove(move);
	hasPointerMoved = hadPointerMoved;
	return ZEM_PASS_UP(error);
}

CErrorChain* CWindowRenderer::onMinimizeWindow()
{
	if (!isEmbedded && nativeWindow != nullptr)
		nativeWindow->minimize();
	return nullptr;
}

// ---- popups

CErrorChain* CWindowRenderer::onDeactivateWindow()
{
	CWindowSharedData* shared = sharedData.get();
	if (shared == nullptr || shared->getPopupWindow() != this)
		return nullptr;
	return ZEM_PASS_UP(setAttrInt(CString("popup-deactivated"), 1, true));
}

CErrorChain* CWindowRenderer::onActivateWindow()
{
	CWindowSharedData* shared = sharedData.get();
	CWindowRenderer* popup = shared != nullptr ? shared->getPopupWindow() : nullptr;
	CView* popupRoot = shared != nullptr ? shared->getPopupRootView() : nullptr;
	if (popup == nullptr || popupRoot == nullptr || rootView == nullptr || !isObjectSameOrInside(rootView, popupRoot))
		return nullptr;
	return ZEM_PASS_UP(popup->setAttrInt(CString("popup-deactivated"), 0, true));
}

CErrorChain* CWindowRenderer::onDeactivateTimer()
{
	if (!getAttrBool("popup-deactivated"))
		return nullptr;
	return ZEM_PASS_UP_OBJ(runEvent(CString("close-window")), getFullName());
}

CErrorChain* CWindowRenderer::onPopupChanged(CAttrMap& params)
{
	CWindowSharedData* shared = sharedData.get();
	if (shared == nullptr)
		return nullptr;
	CObject* opener = objectNamedBy(*this, params, "opener");
	CObject* popupRoot = objectNamedBy(*this, params, "popup");
	CWindowRenderer* popup = nullptr;
	if (popupRoot != nullptr)
	{
		const CString& window = popupRoot->getAttrString("window");
		popup = window.isEmpty() ? nullptr : dynamic_cast<CWindowRenderer*>(popupRoot->findObject(window));
	}
	shared->setPopup(opener, popup);
	return nullptr;
}

CErrorChain* CWindowRenderer::onPopupClose()
{
	CWindowSharedData* shared = sharedData.get();
	CWindowRenderer* popup = shared != nullptr ? shared->getPopupWindow() : nullptr;
	if (popup == nullptr)
		return nullptr;
	return ZEM_PASS_UP_OBJ(popup->runEvent(CString("close-window")), getFullName());
}

CErrorChain* CWindowRenderer::onPopupPositionTimer()
{
	// A window closed already waits for its release: its opener's moves are no news.
	if (!isCreated || rootView == nullptr)
		return nullptr;
	CWindowSharedData* shared = sharedData.get();
	CObject* opener = nullptr;
	if (isPopupWindow)
		opener = watchedPopupOpener(shared);
	else if (isHelperWindow)
		opener = rootView->getParent();
	auto* openerView = dynamic_cast<CView*>(opener);
	CWindowRenderer* openerWindow = openerView != nullptr ? openerView->getWindowRenderer() : nullptr;
	CNativeWindowFrame frame;
	if (openerWindow == nullptr || !openerWindow->isCreated || openerWindow->nativeWindow == nullptr
		|| !openerWindow->nativeWindow->screenRect(frame))
		return nullptr;
	const double x = frame.x;
	const double y = frame.y;
	CNativeWindowFrame topLevel;
	if (!openerWindow->nativeWindow->topLevelRect(topLevel))
		topLevel = frame;
	if (openerAnchor[0] == 0.0 && openerAnchor[1] == 0.0)
	{
		openerAnchor[0] = x;
		openerAnchor[1] = y;
		openerAnchorSize[0] = topLevel.width;
		openerAnchorSize[1] = topLevel.height;
	}
	if (x == openerAnchor[0] && y == openerAnchor[1])
		return nullptr;
	// The window that holds the opener took another size as it moved: the editor changed its
	// scale and the host (or its window manager, keeping the grown window on the screen)
	// placed it anew. The window goes along with its opener and stays open, as it does for a
	// scale that needs no new place.
	if (topLevel.width != openerAnchorSize[0] || topLevel.height != openerAnchorSize[1])
		return ZEM_PASS_UP_OBJ(followOpener(x - openerAnchor[0], y - openerAnchor[1], topLevel), getFullName());
	// The opener's window moved: a popup left behind would float away from it.
	if (isHelperWindow)
		if (CErrorChain* error = openerWindow->runEvent(CString("focus-lost")))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(runEvent(CString("close-window")), getFullName());
}

CErrorChain* CWindowRenderer::followOpener(double dx, double dy, const CNativeWindowFrame& openerTopLevel)
{
	openerAnchor[0] += dx;
	openerAnchor[1] += dy;
	openerAnchorSize[0] = openerTopLevel.width;
	openerAnchorSize[1] = openerTopLevel.height;
	CNativeWindowFrame own;
	if (nativeWindow == nullptr || !nativeWindow->screenRect(own))
		return nullptr;
	// The size the window has now (the server may still report the one before a scale change).
	double width = 0.0, height = 0.0;
	getRootPointSize(width, height);
	CPointerRect moved{own.x + dx, own.y + dy, width, height};
	if (width >= 1.0 && height >= 1.0)
		keepInsideScreen(CNativeScreens::screenOf(moved), moved);
	return ZEM_PASS_UP(setPosition(moved.x, moved.y, true));
}

CObject* CWindowRenderer::watchedPopupOpener(CWindowSharedData* shared) const
{
	if (shared == nullptr)
		return nullptr;
	if (shared->getPopupWindow() == this)
		return shared->getPopupOpener();
	// A popup that opened a popup of its own is no longer the one of record; the opener of
	// record then sits in this very window, which never moves away from itself.
	const CString& opener = rootView->getAttrString("opener");
	return opener.isEmpty() ? nullptr : findObject(opener);
}

// ---- closing

CErrorChain* CWindowRenderer::onCloseApp()
{
	CWindowSharedData* shared = sharedData.get();
	CWindowRenderer* main = shared != nullptr ? shared->getMainWindow() : nullptr;
	// Inside a host the editor is no application of its own: the host closes it.
	if (main == nullptr || main->isEmbedded || main->getRootView() == nullptr)
		return nullptr;
	return ZEM_PASS_UP_OBJ(main->getRootView()->runEvent(CString("close-window")), getFullName());
}

CErrorChain* CWindowRenderer::onCloseWindow()
{
	CWindowSharedData* shared = sharedData.get();
	if (shared == nullptr)
		return nullptr;
	return ZEM_PASS_UP_OBJ(shared->closeWindow(this), getFullName());
}

CErrorChain* CWindowRenderer::onPerformCloseWindow()
{
	if (isCreated && !isEmbedded && nativeWindow != nullptr)
		nativeWindow->orderOut();
	// From now on the modal loop passes over this window.
	isClosePending = true;
	CWindowSharedData* shared = sharedData.get();
	// Inside the modal loop's dispatch the native event being handled may still need the
	// window: the shared data runs the close once the dispatch has ended (a close posted
	// again would come back within the same pass and spin).
	m_isCloseDeferred = shared != nullptr && shared->isInDispatch();
	if (m_isCloseDeferred)
		return nullptr;
	// Only the popup of record: a popup that another one replaced meanwhile must not end the
	// newer one's record nor tell its opener that it closed.
	CWindowRenderer* recorded = shared != nullptr ? shared->getPopupWindow() : nullptr;
	if (isPopupWindow && recorded == this)
		if (CObject* opener = shared->getPopupOpener())
			if (CErrorChain* error = opener->runEvent(CString("popup-closed")))
				return ZEM_PASS_UP_OBJ(error, getFullName());
	// The popup this one was opened from is the popup of record again: a click outside it
	// closes it as before. The same when the popup of record goes with this window.
	const bool endsRecord = recorded == this ? isPopupWindow
											 : recorded != nullptr && rootView != nullptr &&
			isObjectSameOrInside(recorded->getRootView(), rootView);
	if (endsRecord)
	{
		CWindowRenderer* parent = getOpenPopupOwner();
		CView* parentRoot = parent != nullptr ? parent->getRootView() : nullptr;
		const CString opener = parentRoot != nullptr ? parentRoot->getAttrString("opener") : CString();
		shared->setPopup(opener.isEmpty() ? nullptr : findObject(opener), parentRoot != nullptr ? parent : nullptr);
	}
	destroyWindow(true);
	if (rootView != nullptr)
		rootView->releaseBridged();
	return nullptr;
}

CErrorChain* CWindowRenderer::runPendingClose()
{
	if (!m_isCloseDeferred)
		return nullptr;
	m_isCloseDeferred = false;
	return ZEM_PASS_UP(runEvent(CString("perform-close-window")));
}

void CWindowRenderer::destroyWindow(bool unbindTimers)
{
	if (!isCreated && nativeWindow == nullptr)
		return;
	// Looked up without the required check: when detaching, the shared data may be gone first.
	auto* shared = dynamic_cast<CWindowSharedData*>(findObject(CString("ui.window-shared-data")));
	if (shared != nullptr)
		shared->showCursorForced();
	if (unbindTimers && isCreated)
		bindTimers(false);
	if (nativeWindow != nullptr)
	{
		// An X window of the editor held a use of the system pointer's connection.
		if (shared != nullptr && !nativeWindow->isHeadless())
			shared->endSystemPointerUse();
		nativeWindow->setSink(nullptr);
		nativeWindow->setDontNeedDestroyWindow();
		// Going, the window gives the typed keys back when it held them.
		zemDelete(nativeWindow);
		nativeWindow = nullptr;
	}
	isCreated = false;
	isEmbedded = false;
	isFramePending = false;
	paintCount = 0;
}

} // namespace zem
