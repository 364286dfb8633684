// CView: popups, window operations, the pointer and the view-tree dump.
#include "UI/CView.h"

#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "Core/CLogWriter.h"
#include "Core/CStringList.h"
#include "Core/CZemMemAllocator.h"
#include "UI/CViewArea.h"
#include "UI/CViewScale.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"

#include <cstdio>
#include <initializer_list>

namespace zem {

ZEM_ERROR_SOURCE("UI/CView");

namespace {

// How many views may hand one popup result on to the next: a chain of targets that leads
// back to an earlier view would otherwise recurse without end.
constexpr int kMaxPopupResultHops = 16;
// Counts the forwardPopupResult calls now nested on this thread, across views; it is back at 0
// once the outermost returns.
thread_local int t_popupResultHops = 0;

const char kLoopMessage[] = "Infinite loop caused by popup-result-target";

CAttrValue* param(CAttrMap& params, const char* name)
{
	return params.findValueCStr(name);
}

double paramDouble(CAttrMap& params, const char* name)
{
	// Missing parameters read as 0, and in the helpers below as false or an empty string, so an
	// event may leave them out.
	CAttrValue* value = param(params, name);
	return value != nullptr ? value->getDouble() : 0.0;
}

bool paramBool(CAttrMap& params, const char* name)
{
	CAttrValue* value = param(params, name);
	return value != nullptr && value->getBool();
}

CString paramString(CAttrMap& params, const char* name)
{
	CAttrValue* value = param(params, name);
	return value != nullptr ? value->getString() : CString();
}

void setString(CAttrMap& map, const char* name, const CString& text)
{
	map.findOrInsertCStr(name)->value.setFromString(text);
}

void setDouble(CAttrMap& map, const char* name, double value)
{
	map.findOrInsertCStr(name)->value.setDouble(value);
}

void setInt(CAttrMap& map, const char* name, std::int32_t value)
{
	map.findOrInsertCStr(name)->value.setInt(value);
}

void logWithName(const char* text, const CString& fullName)
{
	if (fullName.isEmpty())
	{
		writeLog(text);
		return;
	}
	char line[kLogLineMax + 1];
	std::snprintf(line, sizeof line, "%s // %s", text, fullName.toNarrow().c_str());
	writeLog(line);
}

} // namespace

// ---- Popups ----

void CView::forgetLocalPopup()
{
	zemDelete(localPopupPath);
	localPopupPath = nullptr;
	isLocalPopupOpen = false;
}

// Looks first at this view's own local popup, then at the window filed under the tag in the top
// window's root view. done tells the caller that closing was the whole of the toggle; with
// alwaysCreate it stays false and a new window can follow. closedName keeps the name of the last
// window closed.
CErrorChain* CView::closeOpenPopups(const CString& tag, bool alwaysCreate, CString& closedName, bool& done)
{
	done = false;
	if (localPopupPath != nullptr)
	{
		// The record holds a name, not a pointer, so a popup that has gone since is found as null
		// and just forgotten.
		CObject* popup = findObject(*localPopupPath);
		if (popup == nullptr)
			forgetLocalPopup();
		else
		{
			// Taken before the close, which may destroy the popup.
			closedName = popup->getFullName();
			if (CErrorChain* error = popup->runEvent(CString("close-window")))
				return ZEM_PASS_UP_OBJ(error, getFullName());
			if (!alwaysCreate)
			{
				forgetLocalPopup();
				done = true;
				return nullptr;
			}
		}
	}
	CView* top = getTopWindowRootView();
	if (top == nullptr)
		return nullptr;
	// A stale name, or one that no longer leads to a window, counts as no open popup.
	auto* node = top->popupWindows.find(tag);
	auto* popup = node != nullptr ? dynamic_cast<CWindowRenderer*>(findObject(node->value)) : nullptr;
	if (popup == nullptr)
		return nullptr;
	closedName = popup->getFullName();
	if (CErrorChain* error = popup->runEvent(CString("close-window")))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	done = !alwaysCreate;
	return nullptr;
}

void CView::buildPopupRequest(CAttrMap& params, const CString& tag, CAttrMap& request) const
{
	// The new window gets the caller's parameters without those that only steer the opening;
	// "is-manual-coords" is put back below as 1 when it was set.
	request = params;
	for (const char* name :
		{"do-showerror", "is-manual-coords", "is-same-width", "shift-x", "shift-y", "tag", "width-modif"})
		if (auto* node = request.findCStr(name))
			request.erase(node);
	const CViewScale& scale = *rootView->viewArea()->viewScale();
	// The shifts are given in unscaled units and become pixels here, to match the view's
	// rectangle.
	const double p = scale.pixelScale;
	const CAreaRect& total = viewArea()->totalRect();
	double x = paramDouble(params, "shift-x") * p;
	double y = paramDouble(params, "shift-y") * p;
	if (paramBool(params, "is-manual-coords"))
		setInt(request, "is-manual-coords", 1);
	else
	{
		// Below the view, from its lower-left corner.
		x += total.x;
		y += total.y + total.height;
	}
	const CWindowRenderer* renderer = getWindowRenderer();
	setString(request, "opener", getFullName());
	// Pixels go back to window units before the window's own position is added: a view at 200 with
	// shift 10, pixel scale 2, inverse backing scale 0.5 and "actual-x" 100 gives (20 + 200) * 0.5
	// + 100 = 210.
	setDouble(request, "window-x", x * scale.inverseBackingScale + renderer->getAttrDouble("actual-x"));
	setDouble(request, "window-y", y * scale.inverseBackingScale + renderer->getAttrDouble("actual-y"));
	if (paramBool(params, "is-same-width"))
		setDouble(request, "popup-width", (paramDouble(params, "width-modif") * p + total.width) / p);
	else
		setString(request, "popup-width", CString("compact"));
	setString(request, "window-tag", tag);
}

CErrorChain* CView::onPopupToggle(CAttrMap& params)
{
	const CString tag = paramString(params, "popup-tag");
	const bool alwaysCreate = paramBool(params, "is-popup-toggle-always-create");
	CString closedName;
	bool done = false;
	if (CErrorChain* error = closeOpenPopups(tag, alwaysCreate, closedName, done))
		return error;
	CWindowSharedData* sharedData = getSharedData();
	// An empty tag can only close. buildPopupRequest uses the renderer without a test, so a null
	// one has to be turned away here.
	if (done || tag.isEmpty() || getWindowRenderer() == nullptr || sharedData == nullptr)
		return nullptr;
	CAttrMap request;
	buildPopupRequest(params, tag, request);
	// Counting in the shared data keeps the names distinct among the views that use it.
	++sharedData->popupCounter;
	CString name("popup-");
	name.append(CString::fromInt(sharedData->popupCounter));
	const CView* opener = this;
	// This one editor is opened in the name of the top window's root view, while the request's
	// "opener" still names this view.
	if (tag.equals("ui:spectrum-editor"))
		if (CView* top = getTopWindowRootView())
			opener = top;
	return ZEM_PASS_UP_OBJ(sharedData->openWindow(opener->getFullName(), tag, name, request, closedName,
							   paramBool(params, "do-showerror")),
		getFullName());
}

CErrorChain* CView::onPopupCreated(CAttrMap& params)
{
	const CString window = paramString(params, "window");
	// A local popup is remembered in this view alone; others go to the top root view, where
	// another view's toggle of the same tag finds and closes them.
	if (paramBool(params, "is-local-popup"))
	{
		if (window.isEmpty())
		{
			zemDelete(localPopupPath);
			localPopupPath = nullptr;
		}
		else if (localPopupPath == nullptr)
			localPopupPath = zemNew<CString>(window);
		else
			*localPopupPath = window;
		isLocalPopupOpen = true;
		return nullptr;
	}
	if (CView* top = getTopWindowRootView())
		top->popupWindows.findOrInsert(paramString(params, "window-tag"))->value = window;
	return nullptr;
}

CErrorChain* CView::forwardPopupResult(CAttrMap& params)
{
	CObject* target = findObject(getAttrString("popup-result-target"));
	if (target == nullptr)
		return nullptr;
	// The result is dropped with a log line, not an error, so the views already passed still
	// finish their own handling.
	if (t_popupResultHops >= kMaxPopupResultHops)
	{
		logWithName(kLoopMessage, getFullName());
		return nullptr;
	}
	// A copy, so that writing "source" does not change the parameters the caller goes on using.
	// onPopupResult compares that name with its own to notice a view that targets itself.
	CAttrMap forwarded(params);
	setString(forwarded, "source", getFullName());
	++t_popupResultHops;
	CErrorChain* error = target->runEvent(CString("popup-result"), forwarded);
	--t_popupResultHops;
	return error;
}

// The view's own commands run first, then the forward target, and the popup is closed last. An
// error in the first two leaves the popup open.
CErrorChain* CView::onPopupResult(CAttrMap& params)
{
	// A view that names itself as the target hears its own result once more: stop there.
	if (CAttrValue* source = param(params, "source"); source != nullptr && source->getString().equals(getFullName()))
	{
		logWithName(kLoopMessage, getFullName());
		return nullptr;
	}
	if (CErrorChain* error = runCommand(CString("popup-result"), params))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (CErrorChain* error = forwardPopupResult(params))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	CWindowRenderer* renderer = getWindowRenderer();
	if (renderer == nullptr)
		return nullptr;
	// The result closes the popup it came from. A view inside the popup of record that raises
	// one on itself (a drop-down stepped by the wheel) heard from no popup: closing the popup of
	// record would close its own window.
	CWindowSharedData* shared = renderer->sharedData.get();
	if (shared != nullptr && isObjectSameOrInside(this, shared->getPopupRootView()))
		return nullptr;
	return ZEM_PASS_UP_OBJ(renderer->runEvent(CString("popup-close")), getFullName());
}

bool CView::showError(CErrorChain* error, const CString& title, bool copyable)
{
	CString text;
	if (!CErrorChain::takeText(error, text, isLogFileEnabled()))
		return false;
	showErrorMessage(text, title, copyable);
	return true;
}

void CView::showErrorMessage(const CString& text, const CString& title, bool copyable)
{
	CAttrMap params;
	setInt(params, "do-showerror", 0);
	// An error window already open is closed and replaced; without this the toggle would only
	// close it.
	setInt(params, "is-popup-toggle-always-create", 1);
	// A view that names no window of its own shows the editor's error window.
	const CString& tag = getAttrString("win-error-message-tag");
	setString(params, "popup-tag", tag.isEmpty() ? CString("ui:win-error-message") : tag);
	if (!title.isEmpty())
		setString(params, "title", title.trimmed());
	setInt(params, "is-copy-to-clipboard-hidden", copyable ? 0 : 1);
	setString(params, "title-message", text.trimmed());
	// The texts come from outside (file and preset names): shown as they are, never expanded.
	for (const char* name : {"title", "title-message"})
		if (CAttrValue* value = params.findValueCStr(name))
			value->setLiteral();
	setString(params, "owner-window", rootView != nullptr ? rootView->getFullName() : getFullName());
	// The caller gets no error back: a failure to open the window goes to the log and is released.
	CErrorChain::logAndRelease(ZEM_PASS_UP_OBJ(runEvent(CString("popup-toggle"), params), getFullName()));
}

// ---- Window ----

CErrorChain* CView::onCloseWindow()
{
	if (CWindowRenderer* renderer = getWindowRenderer())
		return ZEM_PASS_UP_OBJ(renderer->runEvent(CString("close-window")), getFullName());
	return nullptr;
}

CErrorChain* CView::onMinimizeWindow()
{
	if (CWindowRenderer* renderer = getWindowRenderer())
		return ZEM_PASS_UP_OBJ(renderer->runEvent(CString("minimize-window")), getFullName());
	return nullptr;
}

CErrorChain* CView::onPreCloseWindow(CAttrMap& params)
{
	return replyCloseWindow(params, true, false);
}

CErrorChain* CView::replyCloseWindow(CAttrMap& params, bool confirm, bool posted)
{
	CAttrValue* queueId = param(params, "queue-id");
	// The id goes back unchanged so that the closer can match the answer to its request; a missing
	// one becomes 0.
	const std::int32_t id = queueId != nullptr ? queueId->getInt() : 0;
	CObject* closer = nullptr;
	if (CErrorChain* error = findObjectChecked(paramString(params, "window-closer"), closer))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	CAttrMap answer;
	setInt(answer, "queue-id", id);
	setString(answer, "window", getFullName());
	const CString event(confirm ? "confirm-close-window" : "deny-close-window");
	// A posted answer runs later, so a failure in the closer's handler does not come back to this
	// caller.
	if (posted)
	{
		closer->postBridgedEvent(getFullName(), event, answer);
		return nullptr;
	}
	return ZEM_PASS_UP_OBJ(closer->runEvent(event, answer), getFullName());
}

void CView::getWindowOrigin(double& x, double& y) const
{
	x = y = 0.0;
	CWindowRenderer* renderer = getWindowRenderer();
	if (renderer == nullptr || !renderer->isCreated)
		return;
	// A failed update is only logged, and the last known position is used.
	CErrorChain::logAndRelease(ZEM_PASS_UP_OBJ(renderer->updateActualPosition(true), getFullName()));
	x = renderer->actualX;
	y = renderer->actualY;
}

CView* CView::getTopWindowRootView() const
{
	CWindowRenderer* renderer = getWindowRenderer();
	// Goes through the topmost owner, so views in a popup and in the window that owns it share one
	// popup record.
	return renderer != nullptr ? renderer->getTopOwner()->getRootView() : nullptr;
}

bool CView::isPointerInWindow() const
{
	const CWindowRenderer* renderer = getWindowRenderer();
	return renderer != nullptr && renderer->isPointerInside;
}

bool CView::getMousePos(double& x, double& y, bool useClip, bool testInside) const
{
	const CWindowRenderer* renderer = getWindowRenderer();
	const CHIDInfo* pointer = getHIDInfo();
	if (renderer == nullptr || !renderer->isCreated || pointer == nullptr)
	{
		x = y = -1.0;
		return false;
	}
	double originX = 0.0, originY = 0.0;
	getWindowOrigin(originX, originY);
	const double backing = rootView->viewArea()->viewScale()->backingScale;
	// From screen units to the window's pixels: a pointer at 150 over an origin of 100 gives 100
	// at backing scale 2.
	x = (pointer->pointerX - originX) * backing;
	y = (pointer->pointerY - originY) * backing;
	// Without the inside test the position stays relative to the window, and the result tells
	// whether the pointer is in the window, not in the view.
	if (!testInside)
		return isPointerInWindow();
	const CAreaRect& r = useClip ? viewArea()->clipRect() : viewArea()->totalRect();
	x -= r.x;
	y -= r.y;
	constexpr double kSlack = 0.01;
	return x > -kSlack && x < r.width + kSlack && y > -kSlack && y < r.height + kSlack;
}

void CView::moveMouseCursor(double x, double y) const
{
	CWindowRenderer* renderer = getWindowRenderer();
	if (renderer == nullptr)
		return;
	// The position is refreshed before it is read below, since a stale one would send the pointer
	// to the wrong place after the window has moved.
	CErrorChain::logAndRelease(ZEM_PASS_UP_OBJ(renderer->runEvent(CString("update-window-origin")), getFullName()));
	const double inverse = rootView->viewArea()->viewScale()->inverseBackingScale;
	// The reverse of getMousePos: x = 100 at backing scale 2 in a window at 100 gives 150.
	moveMouseCursorTo(renderer->getAttrDouble("actual-x") + x * inverse, renderer->getAttrDouble("actual-y") + y * inverse);
}

void CView::moveMouseCursorInView(double x, double y) const
{
	const CAreaRect& total = viewArea()->totalRect();
	moveMouseCursor(x + total.x, y + total.y);
}

void CView::moveMouseCursorTo(double x, double y) const
{
	CWindowRenderer* renderer = getWindowRenderer();
	if (renderer == nullptr)
		return;
	CAttrMap params;
	setDouble(params, "x", x);
	setDouble(params, "y", y);
	CErrorChain::logAndRelease(ZEM_PASS_UP_OBJ(renderer->runEvent(CString("move-mouse-cursor"), params), getFullName()));
}

void CView::showCursor(bool show) const
{
	if (CWindowSharedData* sharedData = getSharedData())
		sharedData->showCursor(show);
}

// ---- Diagnostics ----

CErrorChain* CView::dumpViewTree(CObject* object, int level, const CStringList* extraLines)
{
	CObject* dumped = object != nullptr ? object : this;
	char line[kLogLineMax + 1];
	const CString tag = dumped->getTag().toNarrow();
	// Only the top call prints its own tags; for children the loop below prints them around the
	// recursive call.
	if (level == 0)
	{
		std::snprintf(line, sizeof line, "<%s> // %s", tag.c_str(), dumped->getFullName().toNarrow().c_str());
		writeLog(line);
	}
	CString indent;
	// Four blanks per level, starting at four, so contents sit one step inside their tag: level 1
	// is indented by 8.
	for (int i = 0; i < 4 * (level + 1); ++i)
		indent.appendChar(' ');
	if (extraLines != nullptr)
		for (const CString* extra : *extraLines)
		{
			std::snprintf(line, sizeof line, "%s%s", indent.c_str(), extra->toNarrow().c_str());
			writeLog(line);
		}
	if (auto* view = dynamic_cast<CView*>(dumped); view != nullptr && view->viewArea() != nullptr)
		view->viewArea()->dump(indent.c_str());
	for (auto& attribute : dumped->getAttrs())
	{
		std::snprintf(line, sizeof line, "%s%s=\"%s\"", indent.c_str(), attribute.key.toNarrow().c_str(),
			attribute.value.getString().toNarrow().c_str());
		writeLog(line);
	}
	for (int i = 0; i < dumped->getChildCount(); ++i)
	{
		CObject* child = dumped->getChild(i);
		const CString childTag = child->getTag().toNarrow();
		std::snprintf(line, sizeof line, "%s<%s>    ", indent.c_str(), childTag.c_str());
		writeLog(line);
		auto* childView = dynamic_cast<CView*>(child);
		// A child view dumps itself; a child of another kind is dumped through this view, which
		// passes it as the object.
		CErrorChain* error = childView != nullptr ? childView->dumpViewTree(nullptr, level + 1, nullptr)
												  : dumpViewTree(child, level + 1, nullptr);
		if (error != nullptr)
			return ZEM_PASS_UP_OBJ(error, getFullName());
		std::snprintf(line, sizeof line, "%s</%s>    ", indent.c_str(), childTag.c_str());
		writeLog(line);
	}
	if (level == 0)
	{
		std::snprintf(line, sizeof line, "</%s>", tag.c_str());
		writeLog(line);
	}
	return nullptr;
}

} // namespace zem
