/*
 * Carries a window's renderer from setup to teardown and answers questions about its role and
 * place. init finds the root view, registers in the shared window data, takes the event bridge and
 * reads the window's kind; initChilds needs that kind to find the timers, and bindTimers connects
 * their ticks to events of this object. detachFromParent lets go of all this before it gives up
 * the parent link. nativeRole and getTopOwner climb from a window to its owners, and two free
 * functions at the end compare object names and cut rectangles.
 */
#include "UI/CWindowRenderer.h"

#include "Audio/CParamInterfaceClient.h"
#include "Core/CBuffer.h"
#include "Core/CErrorChain.h"
#include "Core/CLogWriter.h"
#include "Core/CNumberRounding.h"
#include "Core/CProcessValues.h"
#include "Core/CZemMemAllocator.h"
#include "Other/CParamInterfaceClientConnector.h"
#include "Platform/CHeadlessWindow.h"
#include "Platform/CNativeWindow.h"
#include "Platform/CX11Window.h"
#include "UI/CIntervalTimer.h"
#include "UI/CUpdateTimer.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"

#include <cstdint>
#include <cstdio>
#include <pthread.h>

namespace zem {

ZEM_ERROR_SOURCE("UI/CWindowRenderer");

namespace {

void logOpening(const CString& fullName)
{
	char text[1024];
	std::snprintf(text, sizeof text, "Open window on: %.4f s", secondsSinceStart());
	writeLogNamed(text, fullName);
}

} // namespace

CWindowRenderer::CWindowRenderer() = default;

CWindowRenderer::~CWindowRenderer()
{
	zemDelete(nativeWindow);
}

CView* CWindowRenderer::getRootView() const
{
	return dynamic_cast<CView*>(getParent());
}

CErrorChain* CWindowRenderer::init()
{
	if (CErrorChain* error = CObject::init())
		return ZEM_PASS_UP(error);
	logOpening(getFullName());

	globalSettings.bind(this, CString("ui.global-settings"), emptyString, nullptr, emptyString);
	globalSettings.setRequired(true);
	sharedData.bind(this, CString("ui.window-shared-data"), emptyString, nullptr, emptyString);
	sharedData.setRequired(true);
	isMainWindow = getAttrBool("is-main-window");

	rootView = getRootView();
	if (rootView == nullptr)
		return ZEM_ERROR(nullptr, "@zemstr_CWindow_init_NoRootView Unable to find root view.");
	// Other objects reach this renderer through the attribute: CWindowOpener reads it to send
	// "popup-changed".
	if (CErrorChain* error = rootView->setAttr(CString("window"), getFullName(), true))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = updateWindowScale(true))
		return ZEM_PASS_UP(error);
	sectorMap = rootView->getSectorMap();
	if (sectorMap == nullptr)
		return ZEM_ERROR(nullptr, "@zemstr_CWindow_init_NoSectorMap Unable to find sector map.");
	uniqueName = rootView->getAttrString("unique-name");

	CWindowSharedData* shared = sharedData.getChecked();
	if (shared == nullptr)
		return ZEM_ERROR(nullptr, "@zemstr_CWindow_init_NoSharedData Unable to find the shared window data.");
	if (CErrorChain* error = shared->addWindow(this))
		return ZEM_PASS_UP(error);

	// Handlers must run where the events arrive: the thread of the bridge is this one.
	CObject* bridgeOwner = findEventBridge();
	if (bridgeOwner == nullptr || !pthread_equal(bridgeOwner->getBridgeThread(), pthread_self()))
		return ZEM_ERROR(nullptr, "@zemstr_CWindow_init_NoEventBridge Unable to locate a suitable event bridge.");
	eventBridge = bridgeOwner->getEventBridge();

	basePosition[0] = rootView->getAttrInt("window-x");
	basePosition[1] = rootView->getAttrInt("window-y");
	if (CErrorChain* error = setAttrDouble(CString("x"), basePosition[0], false))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = setAttrDouble(CString("y"), basePosition[1], false))
		return ZEM_PASS_UP(error);

	// These flags come from the root view, while isMainWindow was read through this object.
	// initChilds and nativeRole depend on them.
	isHelperWindow = rootView->getAttrBool("is-helper-window");
	isPopupWindow = rootView->getAttrBool("is-popup-window");
	if (isPopupWindow)
		shared->setPopup(findObject(rootView->getAttrString("opener")), this);
	isPositionStored = rootView->getAttrBool("is-window-position-stored");
	isPositionStoredGlobally = rootView->getAttrBool("is-window-position-stored-globally");

	if (!isMainWindow)
		return nullptr;
	// The main window delivers what the audio side queued before the editor existed.
	auto* client = dynamic_cast<CParamInterfaceClient*>(findObject(CString("ui.interface-client")));
	auto* connector = client != nullptr
		? dynamic_cast<CParamInterfaceClientConnector*>(client->findObject(client->getAttrString("client-connector")))
		: nullptr;
	// Without the client or its connector there is nothing to deliver, and init still succeeds.
	if (connector == nullptr)
		return nullptr;
	return ZEM_PASS_UP(connector->deliverPending());
}

CErrorChain* CWindowRenderer::postInit()
{
	if (CErrorChain* error = CObject::postInit())
		return ZEM_PASS_UP(error);
	if (isMainWindow)
		if (CWindowSharedData* shared = sharedData.get())
			shared->setMainWindow(this);
	return nullptr;
}

CErrorChain* CWindowRenderer::initChilds()
{
	if (CErrorChain* error = CObject::initChilds())
		return ZEM_PASS_UP(error);
	// A timer is looked for when this kind of window uses it, and must then exist. The others stay
	// null and bindTimers passes over them.
	if (rootView != nullptr && rootView->getAttrDouble("auto-click-timeout") > 0.0)
		if (CErrorChain* error = findObjectChecked(CString(".auto-click-timer"), autoClickTimer))
			return ZEM_PASS_UP(error);
	if (isPopupWindow)
		if (CErrorChain* error = findObjectChecked(CString(".deactivate-timer"), deactivateTimer))
			return ZEM_PASS_UP(error);
	if (CErrorChain* error = findObjectChecked(CString(".render-timer"), renderTimer))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = findObjectChecked(CString(".update-actual-pos-timer"), actualPosTimer))
		return ZEM_PASS_UP(error);
	isChildsInitialised = true;
	return nullptr;
}

void CWindowRenderer::detachFromParent()
{
	// Comes first, before destroyWindow takes the native window and the base call the parent.
	storeWindowPosition();
	// Without the required check: the shared data may be gone before its windows.
	auto* shared = dynamic_cast<CWindowSharedData*>(findObject(CString("ui.window-shared-data")));
	if (shared != nullptr)
		CErrorChain::logAndRelease(shared->removeWindow(this));
	// Without unbinding the timers: they go with this object.
	destroyWindow(false);
	// Comes last, since getRootView works through the parent link.
	CObject::detachFromParent();
}

CErrorChain* CWindowRenderer::attrFps(CAttrValue& value)
{
	bool ok = false;
	const double rate = value.getDouble(&ok);
	// Text that is no number, 0, -5 and NaN all take the default, while 12.5 stays. The value is
	// changed in place and no error is raised.
	if (!ok || !(rate > 0.0))
		value.setInt(CGlobalSettings::kDefaultFramesPerSecond);
	return nullptr;
}

// Main windows, helpers and dialogs are settled first, so a draggable popup counts as a dialog and
// not as a popup. What remains is a popup by its own flag or by its owner's role.
CNativeWindowRole CWindowRenderer::nativeRole() const
{
	CNativeWindowRole role;
	role.isHelper = isHelperWindow;
	role.isModal = rootView != nullptr && rootView->getAttrBool("is-modal-window");
	// A window the user drags by its own title or that blocks its owner is a dialog, whether or
	// not it is the popup of record (the preset manager, the settings, a question).
	const bool isDialogLike = role.isModal || (rootView != nullptr && rootView->getAttrBool("is-window-draggable"));
	if (isMainWindow || isHelperWindow || isDialogLike)
	{
		role.isDialog = !isMainWindow && !isHelperWindow && isDialogLike;
		return role;
	}
	// Menus and lists; a level opened from one (a sub-list beside its item) is a menu too, though
	// the first level stays the popup of record.
	const CWindowRenderer* owner = getOwner();
	// Recurses up the owners: a sub-list with isPopupWindow false, opened from a menu that has it
	// true, takes isPopup from the menu. The climb stops at the first popup window, at a window
	// without an owner, or at one that returned above.
	role.isPopup = isPopupWindow || (owner != nullptr && owner->nativeRole().isPopup);
	return role;
}

CErrorChain* CWindowRenderer::openX11Window(unsigned long parentWindow, const CNativeWindowFrame& frame, unsigned long ownerWindow)
{
	auto* window = zemNew<CX11Window>();
	if (CErrorChain* error = window->open(nullptr, parentWindow, frame, nativeRole(), ownerWindow))
	{
		zemDelete(window);
		return ZEM_PASS_UP(error);
	}
	// Set after open succeeded; until then the window is local and a failure deletes it. From here
	// on this object owns it.
	nativeWindow = window;
	// A parentWindow of 0 means a window of its own, which gets the title; an embedded one gets
	// none.
	if (parentWindow == 0 && rootView != nullptr)
	{
		const CString title = rootView->getAttrString("title");
		if (!title.isEmpty())
		{
			CBuffer<std::uint8_t> text;
			title.toUTF8(text);
			window->setTitle(reinterpret_cast<const char*>(text.data()));
		}
	}
	if (CWindowSharedData* shared = sharedData.get())
		shared->useSystemPointer(window->connection());
	return nullptr;
}

void CWindowRenderer::bindTimers(bool listen)
{
	// Each tick runs this renderer's event named like the timer child.
	const struct
	{
		CObject* timer;
		const char* event;
	} timers[] = {{autoClickTimer, "auto-click-timer"}, {deactivateTimer, "deactivate-timer"},
		{renderTimer, "render-timer"}, {actualPosTimer, "update-actual-pos-timer"}};
	for (const auto& entry : timers)
	{
		if (entry.timer == nullptr)
			continue;
		if (listen)
			listenObject(entry.timer->getFullName(), CString("tick"), CString(entry.event));
		// The actual-position timer stays: without a native window its tick finds nothing.
		else if (entry.timer != actualPosTimer)
			unlistenObject(entry.timer->getFullName(), CString("tick"));
	}
}

void CWindowRenderer::runNativeEvent(const char* name, CAttrMap* params)
{
	CErrorChain* error = params != nullptr ? runEvent(CString(name), *params) : runEvent(CString(name));
	CErrorChain::logAndRelease(error);
}

// Measures afresh without publishing "actual-x" and "actual-y". A failed measurement goes to the
// log, and the rectangle is built from the values the fields hold then.
CIntRect CWindowRenderer::getWindowRect()
{
	CErrorChain::logAndRelease(updateActualPosition(true));
	double width = 0.0, height = 0.0;
	getRootPointSize(width, height);
	return {static_cast<std::int32_t>(roundHalfAway(actualX)), static_cast<std::int32_t>(roundHalfAway(actualY)),
		static_cast<std::int32_t>(roundHalfAway(width)), static_cast<std::int32_t>(roundHalfAway(height))};
}

void CWindowRenderer::getActualPosition(double& x, double& y)
{
	CErrorChain::logAndRelease(updateActualPosition(true));
	x = actualX;
	y = actualY;
}

// Each step goes from a renderer to its root view, on to the view holding that root, and to that
// view's renderer. A missing link or the same renderer again ends the climb, so a top window
// returns itself.
CWindowRenderer* CWindowRenderer::getTopOwner()
{
	CWindowRenderer* renderer = this;
	// Bounded: a tree that names its own ancestors' windows cannot loop forever.
	for (int step = 0; step < kMaxReferenceSteps; ++step)
	{
		CView* root = renderer->getRootView();
		// A root view's parent object is a view of the owner window (its parent view link is null).
		auto* holder = root != nullptr ? dynamic_cast<CView*>(root->getParent()) : nullptr;
		CWindowRenderer* owner = holder != nullptr ? holder->getWindowRenderer() : nullptr;
		if (owner == nullptr || owner == renderer)
			break;
		renderer = owner;
	}
	return renderer;
}

bool isObjectSameOrInside(const CObject* a, const CObject* b)
{
	// Null is neither the same as nor inside anything, not even another null.
	if (a == nullptr || b == nullptr)
		return false;
	if (a == b)
		return true;
	const CString& inner = a->getFullName();
	const CString& outer = b->getFullName();
	if (inner == outer)
		return true;
	// With "a.list" as outer, "a.list.item" lies inside but "a.list2" does not: it starts the
	// same, yet the next character is no ".". The length test comes first so that charAt has a
	// character to read.
	return inner.length() > outer.length() && inner.find(outer) == 0 && inner.charAt(outer.length()) == U'.';
}

void subtractRect(const CIntRect& a, const CIntRect& b, CArray<CIntRect>& parts)
{
	// Rectangles that just touch do not overlap: with a.right() equal to b.x, a is added whole.
	const bool overlaps = a.x < b.right() && a.y < b.bottom() && b.x < a.right() && b.y < a.bottom();
	if (!overlaps)
	{
		parts.add(a);
		return;
	}
	const auto addIfNotEmpty = [&parts](const CIntRect& part) {
		// Where b reaches a's edge or past it, a band comes out with a width or height of 0 or
		// below; isEmpty has to take both as empty.
		if (!part.isEmpty())
			parts.add(part);
	};
	// The side bands take a's full height, the other two just the columns between them. With a =
	// {0, 0, 10, 10} and b = {3, 4, 4, 2} the parts are {0, 0, 3, 10}, {7, 0, 3, 10}, {3, 0, 4, 4}
	// and {3, 6, 4, 4}: 92 of 100 pixels, without the 8 of b.
	addIfNotEmpty({a.x, a.y, b.x - a.x, a.height});
	addIfNotEmpty({b.right(), a.y, a.right() - b.right(), a.height});
	// The columns of b clipped to a, so that no part overlaps another or leaves a.
	const std::int32_t left = a.x > b.x ? a.x : b.x;
	const std::int32_t right = a.right() < b.right() ? a.right() : b.right();
	addIfNotEmpty({left, a.y, right - left, b.y - a.y});
	addIfNotEmpty({left, b.bottom(), right - left, a.bottom() - b.bottom()});
}

} // namespace zem
