#pragma once

#include "Core/CArray.h"
#include "Core/CObject.h"
#include "Core/CTarget.h"
#include "Other/CIntRect.h"
#include "Platform/CNativeEventSink.h"
#include "UI/CGlobalSettings.h"
#include "UI/CWindowSharedData.h"

#include <cstdint>

namespace zem {

class CIntervalTimer;
class CNativeWindow;
struct CNativeWindowFrame;
struct CNativeWindowRole;
class CObjectEventBridge;
class CSectorMap;
class CUpdateTimer;
class CView;

// The object behind one window of the editor ("ui:window-renderer", the child "window-renderer"
// of the window's root view): it owns the native window, the window's timers and frame, and
// receives every native input and paint event as a named event. Main thread (the thread of
// its event bridge).
class CWindowRenderer : public CObject, public CNativeEventSink
{
public:
	CWindowRenderer();
	~CWindowRenderer() override;

	// Log line, shared data and settings bound, root view, sector map, registration in the
	// shared window data, event bridge of this thread, position, window roles.
	[[nodiscard]] CErrorChain* init() override;
	// Runs the deferred position handler; the main window is recorded in the shared data.
	[[nodiscard]] CErrorChain* postInit() override;
	// Finds the timer children.
	[[nodiscard]] CErrorChain* initChilds() override;
	// Leaves the shared window data and destroys the native window.
	void detachFromParent() override;

	// A native window's event runs as this object's event; an error goes to the log.
	void runNativeEvent(const char* name, CAttrMap* params) override;

	// The native window and the timers' ticks; isCreated afterwards.
	[[nodiscard]] CErrorChain* openNativeWindow();
	// What the native window is for: popup, helper, modal.
	CNativeWindowRole nativeRole() const;
	// Destroys the native window without the close event; unbinds the timers.
	void destroyNativeWindow();
	void bindTimers(bool listen);

	// Where the window is and how big, in screen points.
	CIntRect getWindowRect();
	// 1.0: on this system window points are pixels.
	double getWindowScale() const { return 1.0; }

	// The parent object when it is a view.
	CView* getRootView() const;
	// Follows the owner windows up to the top-level one: the owner of a window is the
	// renderer of the view that holds the window's root view. Itself without an owner.
	CWindowRenderer* getTopOwner();
	// Measures where the window is on the screen (screen points) into actualX, actualY;
	// publishing also sets the attributes "actual-x" and "actual-y" from them.
	[[nodiscard]] virtual CErrorChain* updateActualPosition(bool computeOnly);

	CTarget<CGlobalSettings*> globalSettings;
	CTarget<CWindowSharedData*> sharedData;
	CView* rootView = nullptr;
	CSectorMap* sectorMap = nullptr;
	CString uniqueName;
	CObjectEventBridge* eventBridge = nullptr;
	// Owned; null until the window opens and after it closed.
	CNativeWindow* nativeWindow = nullptr;
	bool isEmbedded = false;
	bool isMainWindow = false;
	bool isHelperWindow = false;
	bool isPopupWindow = false;
	bool isPositionStored = false;
	bool isPositionStoredGlobally = false;
	// The native window exists and the timers are bound.
	bool isCreated = false;
	bool isClosePending = false;
	bool hasPointerMoved = false;
	bool isLayerSetupPending = true;
	bool isFramePending = false;
	// Set while the pointer is over the window.
	bool isPointerInside = false;
	std::int32_t paintCount = 0;
	CUpdateTimer* autoClickTimer = nullptr;
	CUpdateTimer* deactivateTimer = nullptr;
	CUpdateTimer* renderTimer = nullptr;
	CIntervalTimer* actualPosTimer = nullptr;
	double basePosition[2] = {0.0, 0.0};
	double requestedPosition[2] = {0.0, 0.0};
	// Where the window really is (screen points).
	double actualX = 0.0;
	double actualY = 0.0;
	std::int32_t appliedFrame[4] = {0, 0, 0, 0};
	double openerAnchor[2] = {0.0, 0.0};

private:
	[[nodiscard]] CErrorChain* openX11Window(unsigned long parentWindow, const CNativeWindowFrame& frame, unsigned long ownerWindow);

public:
	[[nodiscard]] virtual CErrorChain* attrIsRetinaMode(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrPosition(CAttrValue& /*value*/) { return nullptr; }
	// The frame rate the window's timers follow ("{*/^ fps}"). A stored rate that is no number
	// or not above 0 (a damaged settings file) would all but stop them: the default stands in,
	// written into the value before the timers read it.
	[[nodiscard]] virtual CErrorChain* attrFps(CAttrValue& value);
	[[nodiscard]] virtual CErrorChain* onActivateWindow() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onAutoClickTimer() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onChangeKeyFocus(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onCloseApp() { return nullptr; }
	// The native window went away (or is to go): it is destroyed and the timers unbound.
	[[nodiscard]] virtual CErrorChain* onCloseWindow();
	[[nodiscard]] virtual CErrorChain* onConstrainWindow() { return nullptr; }
	// Opens the native window once the content exists: embedded into the host's window when
	// the editor's root names one ("ParentWindow", an X window id), else a headless window.
	[[nodiscard]] virtual CErrorChain* onContentReady();
	[[nodiscard]] virtual CErrorChain* onDeactivateTimer() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onDeactivateWindow() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onDropFiles(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onFocusLost() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onKeyPress(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onKeyRelease(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onMinimizeWindow() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onMouseButton(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onMouseExit() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onMouseMove(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onMouseWheel(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onMouseXbutton(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onMoveMouseCursor(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onPaint(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onPerformCloseWindow() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onPopupChanged(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onPopupClose() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onPopupPositionTimer() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onRenderTimer() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onResetAutoClick() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onUpdateActualPosTimer() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onUpdatePixelSize() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onUpdateWindowBounds(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onUpdateWindowOrigin() { return updateActualPosition(false); }
	[[nodiscard]] virtual CErrorChain* onUpdateWindowScale(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onWrapAroundMouseCursor() { return nullptr; }
};

// Whether a is b, or lies inside b: a's full name is b's or starts with it and a ".".
bool isObjectSameOrInside(const CObject* a, const CObject* b);
// Appends the parts of a that b does not cover: all of a when they do not overlap, else the
// non-empty bands left, right, top and bottom of b, in that order.
void subtractRect(const CIntRect& a, const CIntRect& b, CArray<CIntRect>& parts);

} // namespace zem
