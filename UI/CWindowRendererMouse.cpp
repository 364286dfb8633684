/*
 * Routes pointer input of a window to views: buttons, moves, wheel, file drops and timed automatic
 * clicks. A handler first updates the shared pointer record and the window's position, then
 * hit-tests, picks a target and runs an event on it with coordinates relative to that view. State
 * that spans events sits in the shared data, since a popup and its opener are separate windows:
 * the held button, the capture in pressedViewPath, the pressed view in cancelViewPath, and the
 * hover, hint and popup. A press writes the two paths; later moves read the capture, and the
 * release reads both and clears them.
 */
#include "UI/CWindowRenderer.h"

#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "UI/CTextView.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"

#include <cstdint>
#include <initializer_list>

namespace zem {

ZEM_ERROR_SOURCE("UI/CWindowRenderer");

namespace {

constexpr std::int32_t kButtonLeft = 76;
constexpr std::int32_t kButtonRight = 82;

// Missing or unconvertible values read as 0 or false.
std::int32_t intParam(CAttrMap& params, const char* name)
{
	CAttrValue* value = params.findValueCStr(name);
	return value != nullptr ? value->getInt() : 0;
}

bool boolParam(CAttrMap& params, const char* name)
{
	CAttrValue* value = params.findValueCStr(name);
	return value != nullptr && value->getBool();
}

double doubleParam(CAttrMap& params, const char* name)
{
	CAttrValue* value = params.findValueCStr(name);
	return value != nullptr ? value->getDouble() : 0.0;
}

// Keeps the stored type and value; a parameter the native event lacks arrives empty.
void copyParam(CAttrMap& from, CAttrMap& to, const char* name)
{
	CAttrValue& target = to.findOrInsertCStr(name)->value;
	if (CAttrValue* source = from.findValueCStr(name))
		target = *source;
	else
		target.setEmpty();
}

void copyParams(CAttrMap& from, CAttrMap& to, std::initializer_list<const char*> names)
{
	for (const char* name : names)
		copyParam(from, to, name);
}

// Views are remembered between events by path and looked up afresh here, so a path that no longer
// leads to a view gives null instead of a stale pointer.
CView* viewAt(const CObject* from, const CString& path)
{
	return path.isEmpty() ? nullptr : dynamic_cast<CView*>(from->findObject(path));
}

// Climbs from the hit view to the nearest one that takes clicks; null when the whole chain lets
// them through.
CView* clickTarget(CView* view)
{
	while (view != nullptr && view->isClickThrough())
		view = view->getParentView();
	return view;
}

bool isRendererBlocked(const CWindowRenderer* window)
{
	return window->getAttrBool("is-blocked");
}

} // namespace

// A view counts as enabled only if none of its ancestors is disabled either. Null is not enabled.
bool isViewEnabled(const CView* view)
{
	for (const CViewBasePlacement* v = view; v != nullptr; v = v->parentPlacement())
		if (v->isDisabled())
			return false;
	return view != nullptr;
}

void CWindowRenderer::viewCoordinates(const CView* view, double& x, double& y)
{
	double windowX = 0.0, windowY = 0.0;
	getActualPosition(windowX, windowY);
	const CWindowSharedData* shared = sharedData.get();
	// Window pixels per point, as the hit test maps the pointer; the visual scale is in the
	// layout already.
	const double scale = windowScale();
	const CAreaRect origin = view->viewArea() != nullptr ? view->viewArea()->totalRect() : CAreaRect{};
	// Takes the pointer relative to the window, scales it, then subtracts the view's origin in the
	// layout. With the pointer at 300, the window at 100, a scale of 2 and an origin of 50, x is
	// (300 - 100) * 2 - 50 = 350.
	x = (shared != nullptr ? shared->hidInfo.pointerX - windowX : 0.0) * scale - origin.x;
	y = (shared != nullptr ? shared->hidInfo.pointerY - windowY : 0.0) * scale - origin.y;
}

CErrorChain* CWindowRenderer::onMouseButton(CAttrMap& params)
{
	CWindowSharedData* shared = sharedData.get();
	if (shared == nullptr)
		return nullptr;
	shared->hidInfo.updateFromEvent(params, false);
	std::int32_t button = intParam(params, "button");
	const bool down = boolParam(params, "is-button-down");
	// The press leaves its flag for the release: when a simulated right press ends with a left
	// release, that release is turned into a right one, so that it matches heldButton below.
	if (down)
		shared->isRightPressSimulated = boolParam(params, "is-right-click-simulated");
	else if (button == kButtonLeft && shared->isRightPressSimulated)
		button = kButtonRight;
	if (CErrorChain* error = updateActualPosition(false))
		return ZEM_PASS_UP(error);

	// One button at a time: a press while another is held and a release of a button that is
	// not held are dropped; the latter, with nothing held, ends a stale capture.
	if (down)
	{
		// A second press of the button already held counts as a new press, as if its release had
		// been missed. With left held, another left press goes through while a right press is
		// dropped.
		if (shared->heldButton == button)
			shared->heldButton = CWindowSharedData::kNoButton;
		if (shared->heldButton != CWindowSharedData::kNoButton)
			return nullptr;
		shared->heldButton = button;
	}
	else if (shared->heldButton == button)
		shared->heldButton = CWindowSharedData::kNoButton;
	else
	{
		if (shared->heldButton == CWindowSharedData::kNoButton)
			shared->pressedViewPath = CString();
		return nullptr;
	}
	return ZEM_PASS_UP(routeButton(*shared, params, button, down));
}

// The hit test may answer with a view of this window or of the open popup, so both layouts must be
// current before the pointer is looked up.
CErrorChain* CWindowRenderer::layOutForHitTest(CWindowSharedData& shared)
{
	for (CWindowRenderer* window : {this, shared.getPopupWindow()})
		if (window != nullptr && window->rootView != nullptr)
			if (CErrorChain* error = window->rootView->updateLayout())
				return ZEM_PASS_UP(error);
	return nullptr;
}

// Brings hover and hint in line with the view under the pointer before a press is routed, for a
// press that no move to that place came before. A running capture skips this, as the captured view
// keeps the hover.
CErrorChain* CWindowRenderer::hoverAtPress(CWindowSharedData& shared)
{
	if (viewAt(this, shared.pressedViewPath) != nullptr)
		return nullptr;
	if (CErrorChain* error = layOutForHitTest(shared))
		return ZEM_PASS_UP(error);
	CView* under = shared.findViewAtPointer(this, false, false);
	while (under != nullptr && under->isDecorative())
		under = under->getParentView();
	if (under == nullptr || under == shared.getHoverView())
		return nullptr;
	CWindowRenderer* window = under->getWindowRenderer();
	if (window == nullptr || isRendererBlocked(window))
		return nullptr;
	if (CErrorChain* error = shared.setHoverView(under))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = shared.changeHintView(shared.findViewAtPointer(this, true, false), nullptr))
		return ZEM_PASS_UP(error);
	// What the views did on the pointer's coming and leaving takes its place before the press
	// is hit-tested.
	return ZEM_PASS_UP(layOutForHitTest(shared));
}

// Settles the target in steps whose order matters: capture, click-through, cancel of the pressed
// view, the popup rules, and last the match between press and release. Only then is the event
// built and run.
CErrorChain* CWindowRenderer::routeButton(CWindowSharedData& shared, CAttrMap& params, std::int32_t button, bool down)
{
	if (down)
		if (CErrorChain* error = hoverAtPress(shared))
			return ZEM_PASS_UP(error);
	// Looked up after hoverAtPress, because the hover events it causes can change what lies under
	// the pointer.
	CView* target = shared.findViewAtPointer(this, false, true);
	CView* captured = viewAt(this, shared.pressedViewPath);
	CView* cancelView = viewAt(this, shared.cancelViewPath);
	CObject* opener = shared.getPopupOpener();
	CView* popupRoot = shared.getPopupRootView();

	// A capture normally takes the event wherever the pointer is. With isInterceptingAllowChilds a
	// view inside the captured one keeps it, a view outside gives way to the captured one, and no
	// hit at all leaves the target null.
	if (captured != nullptr)
	{
		if (captured->isInterceptingAllowChilds)
		{
			if (target != nullptr && !isObjectSameOrInside(target, captured))
				target = captured;
		}
		else
			target = captured;
		// The capture ends before any event of the release runs, so a handler that looks at the
		// shared data finds none.
		if (!down)
			shared.pressedViewPath = CString();
	}
	else
	{
		// A double click on a view that names a screenshot taker is used up here: it sends no
		// mouse-press and records neither a pressed view nor a capture.
		if (down && boolParam(params, "is-double-click"))
			if (CView* shot = shared.findViewAtPointer(this, false, false))
			{
				const CString path = shot->getAttrString("is-screenshot-on-double-click");
				if (CObject* taker = path.isEmpty() ? nullptr : shot->findObject(path))
					return ZEM_PASS_UP(taker->runEvent(CString("take-screenshot")));
			}
		target = clickTarget(target);
		// A press on nothing closes the open popups, but not those that contain this window's own
		// root.
		if (target == nullptr && down && popupRoot != nullptr)
			if (CErrorChain* error = closePopupsOutside(shared, rootView))
				return ZEM_PASS_UP(error);
	}

	const bool insidePopup = popupRoot != nullptr && isObjectSameOrInside(target, popupRoot);
	// The view that took the press hears of a release elsewhere through a cancel event, so it can
	// drop its pressed state. The stored path is cleared afterwards; the local pointer stays in
	// use for the tests below.
	if (!down && cancelView != nullptr)
	{
		// A drop-down's release inside its popup is no cancel: the popup's view takes it.
		const bool dropDownRelease = cancelView == opener && insidePopup;
		if (target != cancelView && !dropDownRelease && isViewEnabled(cancelView))
			if (CErrorChain* error =
					cancelView->runEvent(CString(button == kButtonLeft ? "mouse-cancel" : "mouse-cancel-r")))
				return ZEM_PASS_UP(error);
		shared.cancelViewPath = CString();
	}
	// Releasing on the opener while its popup is open sends the opener no mouse-release, unless it
	// has switched the drop-down behaviour off.
	if (!down && popupRoot != nullptr && opener != nullptr && target == opener &&
		!opener->getAttrBool("is-drop-down-behavior-disabled"))
		return nullptr;
	if (target == nullptr)
		return nullptr;
	if (!down && popupRoot == nullptr && cancelView != nullptr && target != cancelView &&
		isObjectSameOrInside(target, cancelView))
	{
		// The release of a press goes to the pressed view, not to its child in the same window.
		if (target->getRootView() != nullptr && cancelView->getRootView() != nullptr &&
			target->getRootView()->getAttrString("window") == cancelView->getRootView()->getAttrString("window"))
			target = cancelView;
	}
	// The same press that closes the popups still goes on to its target.
	if (down && popupRoot != nullptr && opener != nullptr && !insidePopup)
		if (CErrorChain* error = closePopupsOutside(shared, target))
			return ZEM_PASS_UP(error);
	// A release reaches only the view that was pressed, with one exception: press on a popup's
	// opener or inside it, drag into the popup and let go there, and the view in the popup gets
	// the release.
	if (!down && target != cancelView &&
		!(popupRoot != nullptr && opener != nullptr && cancelView != nullptr && isObjectSameOrInside(cancelView, opener) &&
			insidePopup))
		return nullptr;

	CWindowRenderer* window = target->getWindowRenderer();
	if (window == nullptr || isRendererBlocked(window))
		return nullptr;
	CAttrMap event;
	double x = 0.0, y = 0.0;
	// The target may lie in a popup, so its own window does the conversion, not the one that
	// received the event.
	window->viewCoordinates(target, x, y);
	event.findOrInsertCStr("x")->value.setDouble(x);
	event.findOrInsertCStr("y")->value.setDouble(y);
	copyParams(params, event, {"is-alt", "is-ctrl", "is-shift"});
	const char* name = nullptr;
	if (down)
	{
		shared.cancelViewPath = target->getFullName();
		// A right press on a text view leaves the key focus where it is, and a press received by a
		// helper window never moves it.
		const bool takesFocus =
			button == kButtonLeft || (button == kButtonRight && dynamic_cast<CTextView*>(target) == nullptr);
		if (takesFocus && !isHelperWindow)
			if (CErrorChain* error = shared.setKeyFocus(target, false))
				return ZEM_PASS_UP(error);
		if (target->isIntercepting)
			shared.pressedViewPath = target->getFullName();
		copyParam(params, event, "is-double-click");
		name = button == kButtonLeft ? "mouse-press" : "mouse-press-r";
	}
	else
		name = button == kButtonLeft ? "mouse-release" : "mouse-release-r";
	// An extra button replaces the event name chosen above: with xbutton 1 a press runs
	// mouse-xbutton-press instead of mouse-press or mouse-press-r.
	const std::int32_t xbutton = intParam(params, "xbutton");
	if (xbutton > 0)
	{
		event.findOrInsertCStr("xbutton")->value.setInt(xbutton);
		copyParams(params, event, {"is-xbutton1", "is-xbutton2"});
		name = down ? "mouse-xbutton-press" : "mouse-xbutton-release";
	}
	// Tested this late on purpose of order: a disabled target has by now been recorded as the
	// pressed view and may have taken the focus, yet gets no event.
	if (!isViewEnabled(target))
		return nullptr;
	if (CErrorChain* error = target->runEvent(CString(name), event))
		return ZEM_PASS_UP(error);
	// The handler may have moved or resized views; the pointer lookup that follows needs their new
	// places.
	if (CErrorChain* error = target->updateLayout())
		return ZEM_PASS_UP(error);
	return ZEM_PASS_UP(updatePointerViews(shared, target, window));
}

// Walks from the popup of record outwards through the owners and closes the outermost one that
// does not contain the pressed object. If popup A opened popup B, a press in A closes B, and a
// press outside both closes A. The innermost popup itself is not tested against the press, so
// callers must do that first.
CErrorChain* CWindowRenderer::closePopupsOutside(CWindowSharedData& shared, const CObject* pressed)
{
	CWindowRenderer* popup = shared.getPopupWindow();
	CView* outermost = shared.getPopupRootView();
	if (popup == nullptr || outermost == nullptr)
		return nullptr;
	// Bounded: each step goes one window further out.
	for (int step = 0; step < kMaxReferenceSteps; ++step)
	{
		popup = popup->getOpenPopupOwner();
		CView* root = popup != nullptr ? popup->getRootView() : nullptr;
		if (root == nullptr || (pressed != nullptr && isObjectSameOrInside(pressed, root)))
			break;
		outermost = root;
	}
	return ZEM_PASS_UP(outermost->runEvent(CString("close-window")));
}

// Looks again at what lies under the pointer once a button event has run, since its handler may
// have shown, hidden or moved views. Nothing changes where the routed view is still the one found.
CErrorChain* CWindowRenderer::updatePointerViews(CWindowSharedData& shared, CView* routed, CWindowRenderer* window)
{
	CView* hover = shared.findViewAtPointer(this, false, false);
	if (hover != routed)
		if (CErrorChain* error = shared.setHoverView(hover))
			return ZEM_PASS_UP(error);
	CView* hint = shared.findViewAtPointer(this, true, false);
	if (hint == routed)
		return nullptr;
	if (CErrorChain* error = shared.changeHintView(hint, nullptr))
		return ZEM_PASS_UP(error);
	// With this flag cleared, onMouseExit has to ask who holds the hover and the hint instead of
	// relying on the flag alone.
	window->isPointerInside = false;
	return nullptr;
}

CErrorChain* CWindowRenderer::onMouseMove(CAttrMap& params)
{
	CWindowSharedData* shared = sharedData.get();
	if (shared == nullptr)
		return nullptr;
	// Motion queued before the editor's own warp still carries the old position: read as a
	// move, a wrap-around would look like a jump back.
	if (CAttrValue* serial = params.findValueCStr("serial"))
		if (shared->hidInfo.isMotionBeforeWarp(static_cast<unsigned long>(serial->getDouble())))
			return nullptr;
	// Set only past the warp test, so discarded motion does not count as the user moving the
	// pointer.
	hasPointerMoved = true;
	shared->hidInfo.updateFromEvent(params, false);
	if (CErrorChain* error = updateActualPosition(false))
		return ZEM_PASS_UP(error);
	CView* captured = viewAt(this, shared->pressedViewPath);
	// A drag keeps its view whatever lies below; a free pointer finds what lies there now.
	if (captured == nullptr)
		if (CErrorChain* error = layOutForHitTest(*shared))
			return ZEM_PASS_UP(error);
	CView* under = shared->findViewAtPointer(this, false, false);
	CView* hint = shared->findViewAtPointer(this, true, false);
	CView* hoverOther = nullptr;
	CView* target = nullptr;
	if (captured != nullptr)
	{
		// While one view is dragged, the nearest view under the pointer that is not decorative can
		// take part too: routeMove sends it the move after the captured view.
		if (captured->isInterceptingHoverOther && under != nullptr)
			for (CView* v = under; v != nullptr && hoverOther == nullptr; v = v->getParentView())
				if (!v->isDecorative())
					hoverOther = v;
		if (captured->isInterceptingAllowChilds)
		{
			// With the capture still running, onMouseExit returns without touching hover or hint,
			// so a move over no view is simply dropped.
			if (under == nullptr)
				return ZEM_PASS_UP(onMouseExit());
			target = isObjectSameOrInside(under, captured) ? under : captured;
			if (target == captured && under != captured && shared->hidInfo.isCursorHidden)
				hint = captured;
		}
		else
		{
			target = captured;
			// The hint stays on the dragged control while the pointer is hidden.
			if (shared->hidInfo.isCursorHidden)
				hint = captured;
		}
	}
	else
	{
		if (under == nullptr)
			return ZEM_PASS_UP(onMouseExit());
		target = under;
	}
	while (target != nullptr && target->isDecorative())
		target = target->getParentView();
	if (target == nullptr)
		return nullptr;
	CWindowRenderer* window = target->getWindowRenderer();
	if (window != nullptr && isRendererBlocked(window))
		return nullptr;
	CWindowRenderer* popup = shared->getPopupWindow();
	CObject* opener = shared->getPopupOpener();
	// With a popup open and the pointer over neither its window nor its opener, hover and hint
	// change before the move event runs. This also happens during a capture, where the hover
	// update at the end is skipped.
	if (popup != nullptr && popup != window && !isObjectSameOrInside(target, opener))
	{
		if (CErrorChain* error = shared->setHoverView(hoverOther != nullptr ? hoverOther : target))
			return ZEM_PASS_UP(error);
		if (CErrorChain* error = shared->changeHintView(hint, nullptr))
			return ZEM_PASS_UP(error);
	}
	if (window == nullptr)
		return nullptr;
	window->isPointerInside = true;
	// A disabled view gets no move event, but hover and hint below still follow the pointer onto
	// it.
	if (isViewEnabled(target))
		if (CErrorChain* error = routeMove(*shared, params, target, hoverOther, window))
			return ZEM_PASS_UP(error);
	if (captured == nullptr)
		if (CErrorChain* error = shared->setHoverView(hoverOther != nullptr ? hoverOther : target))
			return ZEM_PASS_UP(error);
	return ZEM_PASS_UP(shared->changeHintView(hint, nullptr));
}

// Sends either a wheel event or a move, never both. A move goes to the target first and then, as
// the same event, to hoverOther, so x and y stay relative to the target.
CErrorChain* CWindowRenderer::routeMove(
	CWindowSharedData& shared, CAttrMap& params, CView* target, CView* hoverOther, CWindowRenderer* window)
{
	CAttrMap event;
	double x = 0.0, y = 0.0;
	window->viewCoordinates(target, x, y);
	event.findOrInsertCStr("x")->value.setDouble(x);
	event.findOrInsertCStr("y")->value.setDouble(y);
	event.findOrInsertCStr("button")->value.setInt(shared.heldButton);
	copyParams(params, event, {"is-button-l", "is-button-r", "is-alt", "is-ctrl", "is-shift"});
	const std::int32_t delta = intParam(params, "delta");
	if (delta != 0)
	{
		// Only the direction is passed on: a delta of 120 becomes 1 and one of -3 becomes -1.
		event.findOrInsertCStr("delta")->value.setInt(delta < 0 ? -1 : 1);
		return ZEM_PASS_UP(target->runEvent(CString("mouse-wheel"), event));
	}
	if (CErrorChain* error = target->runEvent(CString("mouse-move"), event))
		return ZEM_PASS_UP(error);
	if (hoverOther != nullptr && hoverOther != target)
		return ZEM_PASS_UP(hoverOther->runEvent(CString("mouse-move"), event));
	return nullptr;
}

CErrorChain* CWindowRenderer::onMouseExit()
{
	CWindowSharedData* shared = sharedData.get();
	if (shared == nullptr || isRendererBlocked(this))
		return nullptr;
	// A running capture keeps its hover and hint while the pointer is outside.
	if (viewAt(this, shared->pressedViewPath) != nullptr)
		return nullptr;
	// What this window's views hold leaves with the pointer, also after a button event that
	// cleared the flag (a press on a label whose hint is its parent's, a meter's channel label):
	// only a window over this one that the pointer went on to keeps what its views hold.
	const CView* hover = shared->getHoverView();
	// Both answers must be taken before the flag is cleared on the way out.
	const bool holdsHover = isPointerInside || (hover != nullptr && hover->getWindowRenderer() == this);
	const bool holdsHint = isPointerInside || shared->getHintWindow() == this;
	isPointerInside = false;
	if (holdsHover)
		if (CErrorChain* error = shared->setHoverView(nullptr))
			return ZEM_PASS_UP(error);
	return holdsHint ? ZEM_PASS_UP(shared->changeHintView(nullptr, this)) : nullptr;
}

CErrorChain* CWindowRenderer::onMoveMouseCursor(CAttrMap& params)
{
	// The record and its listeners hear first, then the system pointer moves.
	if (CWindowSharedData* shared = sharedData.get())
		shared->hidInfo.warpTo(doubleParam(params, "x"), doubleParam(params, "y"));
	return nullptr;
}

// Asks for the pointer to be moved when wrapAround yields a new point on its monitor; otherwise
// nothing happens. The move runs as an event, so other listeners of move-mouse-cursor hear of it,
// and onMoveMouseCursor does the warp from x and y.
CErrorChain* CWindowRenderer::onWrapAroundMouseCursor()
{
	CWindowSharedData* shared = sharedData.get();
	if (shared == nullptr)
		return nullptr;
	const double px = shared->hidInfo.pointerX;
	const double py = shared->hidInfo.pointerY;
	CPointerRect monitor;
	double x = 0.0, y = 0.0;
	if (!getMonitorRect(px, py, monitor) || !monitor.wrapAround(px, py, x, y))
		return nullptr;
	CAttrMap params;
	params.findOrInsertCStr("x")->value.setDouble(x);
	params.findOrInsertCStr("y")->value.setDouble(y);
	params.findOrInsertCStr("is-skip-update")->value.setInt(1);
	params.findOrInsertCStr("is-wrap-around")->value.setInt(1);
	return ZEM_PASS_UP(runEvent(CString("move-mouse-cursor"), params));
}

CErrorChain* CWindowRenderer::onAutoClickTimer()
{
	CWindowSharedData* shared = sharedData.get();
	if (shared == nullptr || rootView == nullptr)
		return nullptr;
	const double now = shared->frameTime;
	const double timeout = rootView->getAttrDouble("auto-click-timeout");
	// A deadline below 1 counts as not armed, so the first tick only sets it. With a timeout of 2
	// and a first tick at time 10 the deadline is 12: a tick at 11 does nothing, one at 12 clicks
	// and sets 14.
	if (autoClickDeadline < 1.0)
	{
		autoClickDeadline = now + timeout;
		return nullptr;
	}
	if (now < autoClickDeadline)
		return nullptr;
	// Armed again before the view is checked, so a tick that finds nothing to click also waits a
	// full timeout.
	autoClickDeadline = now + timeout;
	CView* view = clickTarget(shared->findViewAtPointer(this, false, false));
	// The cast comes first because it also rules out null, which the calls after it rely on.
	if (dynamic_cast<CTextView*>(view) == nullptr || !isViewEnabled(view) || view->getWindowRenderer() != this ||
		isRendererBlocked(this))
		return nullptr;
	CAttrMap event;
	double x = 0.0, y = 0.0;
	viewCoordinates(view, x, y);
	event.findOrInsertCStr("x")->value.setDouble(x);
	event.findOrInsertCStr("y")->value.setDouble(y);
	return ZEM_PASS_UP(view->runEvent(CString("auto-click"), event));
}

// Moves the deadline a full timeout past the current frame, so repeated resets keep putting the
// automatic click off.
CErrorChain* CWindowRenderer::onResetAutoClick()
{
	const CWindowSharedData* shared = sharedData.get();
	if (shared != nullptr && rootView != nullptr)
		autoClickDeadline = shared->frameTime + rootView->getAttrDouble("auto-click-timeout");
	return nullptr;
}

CErrorChain* CWindowRenderer::onDropFiles(CAttrMap& params)
{
	CWindowSharedData* shared = sharedData.get();
	if (shared == nullptr)
		return nullptr;
	shared->hidInfo.updateFromEvent(params, true);
	if (CErrorChain* error = updateActualPosition(false))
		return ZEM_PASS_UP(error);
	CView* view = shared->findViewAtPointer(this, false, false);
	// The drop goes to the nearest view, from the hit one upwards, that accepts files. It receives
	// the parameters as they came, without conversion to view coordinates; if no view accepts, the
	// drop is ignored.
	while (view != nullptr && !view->getAttrBool("is-drop-files-enabled"))
		view = view->getParentView();
	return view != nullptr ? ZEM_PASS_UP(view->runEvent(CString("drop-files"), params)) : nullptr;
}

// The host tells only the wheel's direction, so position, buttons and modifiers are read from the
// system before the event is put together. The result is true in every case, also without shared
// data.
bool CWindowRenderer::onHostMouseWheel(bool negative)
{
	CWindowSharedData* shared = sharedData.get();
	if (shared == nullptr)
		return true;
	CHIDInfo& pointer = shared->hidInfo;
	pointer.updateFromSystem(true, true);
	CAttrMap params;
	params.findOrInsertCStr("delta")->value.setInt(negative ? -1 : 1);
	params.findOrInsertCStr("x")->value.setDouble(pointer.pointerX);
	params.findOrInsertCStr("y")->value.setDouble(pointer.pointerY);
	params.findOrInsertCStr("is-button-l")->value.setInt(pointer.isButtonL ? 1 : 0);
	params.findOrInsertCStr("is-button-r")->value.setInt(pointer.isButtonR ? 1 : 0);
	params.findOrInsertCStr("is-alt")->value.setInt(pointer.isAlt ? 1 : 0);
	params.findOrInsertCStr("is-ctrl")->value.setInt(pointer.isCtrl ? 1 : 0);
	params.findOrInsertCStr("is-shift")->value.setInt(pointer.isShift ? 1 : 0);
	// A bool cannot carry an error chain up to the host, so a failure is logged and released here.
	CErrorChain::logAndRelease(runEvent(CString("mouse-wheel"), params));
	return true;
}

} // namespace zem
