#pragma once

#include "Core/CArray.h"
#include "Core/CObject.h"
#include "Core/CTarget.h"
#include "Other/CIntRect.h"
#include "Platform/CNativeEventSink.h"
#include "Platform/CPointerRect.h"
#include "UI/CAreaRect.h"
#include "UI/CGlobalSettings.h"
#include "UI/CWindowSharedData.h"

#include <cstdint>

namespace zem {

class CWorkerThread;
class CWorkerThreadPool;

class CAppData;
class CIntervalTimer;
class CNativeWindow;
struct CNativeWindowFrame;
struct CNativeWindowRole;
class CObjectEventBridge;
class CSectorMap;
struct CSector;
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

	// What the native window is for: popup, helper, modal.
	CNativeWindowRole nativeRole() const;
	// Tears the native side down (nothing when the window is not created): the pointer shown,
	// the native window closed without a "close-window", the key owner cleared, the state of an
	// open window reset. unbindTimers: the auto-click, deactivate and render timers stop ticking
	// here (the closing of a window; detaching lets them go with the object).
	void destroyWindow(bool unbindTimers);
	// Listens to the ticks of the window's timers; not listening leaves the actual-position one.
	void bindTimers(bool listen);
	// The close waiting for the modal loop's dispatch to end runs now.
	[[nodiscard]] CErrorChain* runPendingClose();

	// Where the window is and how big, in screen points.
	CIntRect getWindowRect();
	// Refreshes and returns where the window is (screen points).
	void getActualPosition(double& x, double& y);
	// 1.0: views see window points as pixels; the window's own scale is the record's.
	double getWindowScale() const { return 1.0; }

	// Placement, in screen points with the origin at the top left (X root coordinates).
	// The first opening: position from the alignment or the stored one, native window, timers.
	[[nodiscard]] CErrorChain* openWindow();
	// The native window: embedded into the host's window for the main window that has one,
	// else a window of its own (a window of the screen when the editor is on one).
	[[nodiscard]] CErrorChain* createNativeView();
	// requestedPosition from the root view's "window-alignment" and opener.
	[[nodiscard]] CErrorChain* createWindow();
	// A popup below its opener that would reach the screen's bottom opens above it.
	[[nodiscard]] CErrorChain* flipPopupAboveOpener();
	// After a change of position, size or scale.
	[[nodiscard]] CErrorChain* updateWindowPlacement();
	// Gives the computed frame to the native window (once: its real geometry comes back from
	// the window system).
	void applyWindowFrame();
	// Moves a window that reaches past its screen's usable area back inside it.
	[[nodiscard]] CErrorChain* constrainWindow();
	// The window's top-left corner moved so that all of the window lies inside the screen's
	// usable area; a window larger than the area keeps its top-left corner on it.
	static void keepInsideScreen(const CPointerRect& screen, CPointerRect& window);
	// Before the window opens: its requested position moved the least that keeps it inside the
	// usable area of the screen it would mostly lie on ("x" and "y" set, handlers deferred).
	[[nodiscard]] CErrorChain* keepRequestedPositionOnScreen();
	[[nodiscard]] CErrorChain* restoreWindowPosition();
	void storeWindowPosition();
	// The visible frame of the window's screen and the window's content rectangle; false
	// without a native window.
	bool getScreenAndContentRects(CPointerRect& screen, CPointerRect& content);
	CPointerRect getMainScreenRect() const;
	bool getMonitorRect(double x, double y, CPointerRect& rect) const;
	// The renderer of the view that holds this window's root view; null for a top window.
	CWindowRenderer* getOwner() const;
	// The nearest window up the owners that is an open popup window (not closing): the popup
	// this window was opened from, directly or through helper windows; null when none.
	CWindowRenderer* getOpenPopupOwner() const;

	// Scale: e (layout pixels per point, 2 in retina mode) and f = visual scale × e.
	// The start-up form sets the record only; the full form also restores, lays out, re-places
	// and repaints when e or f changed.
	[[nodiscard]] CErrorChain* updateWindowScale(bool isStartUp);
	// "VisualScale" of the editor's root, else the stored "ui-scale" (1.0 when it is no number).
	double getVisualScale() const;
	double windowScale() const;
	double pixelScale() const;
	// The root view's size in layout pixels.
	void getRootPixelSize(double& width, double& height) const;
	// The root view's size in points (pixels × 1/e).
	void getRootPointSize(double& width, double& height) const;
	// Where the editor's stored positions go: global or this product's application data.
	CAppData* positionScope() const;

	// The parent object when it is a view.
	CView* getRootView() const;
	// Follows the owner windows up to the top-level one: the owner of a window is the
	// renderer of the view that holds the window's root view. Itself without an owner.
	CWindowRenderer* getTopOwner();
	// Sectors. Collecting runs on the main thread before any sector is drawn; drawing runs on
	// the main thread and the paint's render threads, one thread per sector.
	// Builds the sector's draw list for this paint, preparing each view once per paint.
	void collectSectorViews(CSector& sector);
	// Draws the sector's draw list into its bitmap, from its background cache when valid.
	void renderSector(CSector& sector);
	// Takes the last sector of the render queue and draws it; true when more remained.
	bool renderNextSector();
	// Draws the whole render queue on the calling thread and up to jobs render threads.
	void renderQueuedSectors(int jobs);
	// Layout, then the views' repaint requests become dirty sectors.
	[[nodiscard]] CErrorChain* prepareRender();
	// The dirty union widened to whole points and clipped to the window (window pixels).
	CIntRect getDirtyRect() const;
	// Asks the native window to paint the pixel rectangle (scaled by scaleX, scaleY).
	void requestRedraw(const CIntRect& rect, int scaleX, int scaleY);
	// Collects the dirty sectors, prepares the images and draws the sectors.
	void renderDirtySectors();
	// Copies the sectors meeting painted (pixels) inside copied to the native window.
	void presentSectors(const CAreaRect& painted, const CIntRect& copied);
	// Processors the render threads are counted from; 0: the count read at start.
	std::int32_t renderProcessors = 0;
	// Adds a render job to the paint's pool; null: the pool's own addThread. Tests put in
	// one that fails, as the system may when it has no thread to give.
	CErrorChain* (*renderThreadAdder)(CWorkerThreadPool& pool, CWorkerThread* job) = nullptr;
	// Render threads besides the main one: min(ceil(0.37 × processors), 9) − 1.
	static int renderThreadLimit(int processors);
	// Threads a paint uses: the rounded cost / 600000, cost = pixels + 400 × view draws.
	static int renderJobCount(int extraThreads, std::int64_t pixelArea, std::int32_t viewDraws);
	// Measures where the window is on the screen (screen points) into actualX, actualY;
	// publishing also sets the attributes "actual-x" and "actual-y" from them.
	[[nodiscard]] virtual CErrorChain* updateActualPosition(bool computeOnly);

	// Input routing (main thread).
	// The wheel the host passes to the editor: routed as a "mouse-wheel" at the system pointer;
	// a failure goes to the log. Always true.
	bool onHostMouseWheel(bool negative);
	// Translates the key code (edit commands with the control modifier) and runs the key event
	// on the view with the key focus.
	[[nodiscard]] CErrorChain* buildKeyEvent(CAttrMap& params, bool press);
	// Window pixels of the pointer relative to the view's layout area.
	void viewCoordinates(const CView* view, double& x, double& y);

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
	// The window is closing (hidden; destroyed now or once the modal loop's dispatch ended).
	bool isClosePending = false;
	bool hasPointerMoved = false;
	bool isLayerSetupPending = true;
	bool isFramePending = false;
	// Set while the pointer is over the window.
	bool isPointerInside = false;
	// Frame time of the next auto-click; below 1 it is not armed.
	double autoClickDeadline = 0.0;
	// Frame time at which a text view last took the key focus: "focus-lost" waits past it.
	double keyFocusTime = 0.0;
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
	// The size of the top-level window that held the opener when the anchor was taken.
	std::int32_t openerAnchorSize[2] = {0, 0};
	// initChilds ran: the timers are known and the window may open.
	bool isChildsInitialised = false;
	// The backing scale the platform reports (1 on X: HiDPI comes through the visual scale).
	double backingScale = 1.0;

private:
	// The layout of the windows the pointer's hit test looks at (this one and the popup of
	// record) brought up to date: a view that changed its place since the last frame (the hint
	// band going back when the pointer left it) is found where it lies now, not where the last
	// frame drew it.
	[[nodiscard]] CErrorChain* layOutForHitTest(CWindowSharedData& shared);
	// A press may come with no motion to its place before it (a jump and a click in the same
	// instant): the views under the pointer change first, as a move there changes them, so
	// that a view that makes way for the pointer or comes back once it leaves lies where it
	// belongs for the press's place before the press is hit-tested. Not while a view holds
	// the pointer.
	[[nodiscard]] CErrorChain* hoverAtPress(CWindowSharedData& shared);
	[[nodiscard]] CErrorChain* routeButton(CWindowSharedData& shared, CAttrMap& params, std::int32_t button, bool down);
	[[nodiscard]] CErrorChain* routeMove(
		CWindowSharedData& shared, CAttrMap& params, CView* target, CView* hoverOther, CWindowRenderer* window);
	// Modifiers into the pointer record; no key for a blocked window.
	[[nodiscard]] CErrorChain* routeKey(CAttrMap& params, bool press);
	// Hover and hint after a routed button event.
	[[nodiscard]] CErrorChain* updatePointerViews(CWindowSharedData& shared, CView* routed, CWindowRenderer* window);
	// A press outside the popup of record closes it, and with it each popup it was opened from
	// that the pressed object (a view, or the root of the window that got a press on nothing)
	// lies outside of: "close-window" on the outermost of them takes the windows inside along.
	[[nodiscard]] CErrorChain* closePopupsOutside(CWindowSharedData& shared, const CObject* pressed);
	// The object a popup window watches for moves: the opener of record while it is the popup
	// of record, else the view named by its root view's "opener".
	CObject* watchedPopupOpener(CWindowSharedData* shared) const;
	// Moves the window by its opener's move, which came with a new size of the opener's
	// top-level window, and takes the opener's new place and size as the anchor.
	[[nodiscard]] CErrorChain* followOpener(double dx, double dy, const CNativeWindowFrame& openerTopLevel);
	[[nodiscard]] CErrorChain* openX11Window(unsigned long parentWindow, const CNativeWindowFrame& frame, unsigned long ownerWindow);
	// The frame the window should have now: requested position (0, 0 embedded), root size.
	void computeFrame(std::int32_t frame[4]) const;
	// Rebuilds the sector map only when the root size or the scale changed: a move keeps
	// every sector's bitmap and background.
	void setupSurface();
	CString windowPositionKey() const;
	CErrorChain* setPosition(double x, double y, bool runYNow);
	unsigned long ownerNativeWindowId() const;

	double m_surfaceSize[3] = {-1.0, -1.0, -1.0};
	// A close came during the modal loop's dispatch and runs once it ended.
	bool m_isCloseDeferred = false;

public:
	[[nodiscard]] virtual CErrorChain* attrIsRetinaMode(CAttrValue& value);
	[[nodiscard]] virtual CErrorChain* attrPosition(CAttrValue& value);
	// The frame rate the window's timers follow ("{*/^ fps}"). A stored rate that is no number
	// or not above 0 (a damaged settings file) would all but stop them: the default stands in,
	// written into the value before the timers read it.
	[[nodiscard]] virtual CErrorChain* attrFps(CAttrValue& value);
	// Activation returning into the current popup (or a window inside it) keeps it open.
	[[nodiscard]] virtual CErrorChain* onActivateWindow();
	[[nodiscard]] virtual CErrorChain* onAutoClickTimer();
	[[nodiscard]] virtual CErrorChain* onChangeKeyFocus(CAttrMap& params);
	// Closes the main window when it is a window of its own; inside a host nothing happens.
	[[nodiscard]] virtual CErrorChain* onCloseApp();
	// Asks the views of this window and the windows inside it to agree; the closer then runs
	// "perform-close-window" here.
	[[nodiscard]] virtual CErrorChain* onCloseWindow();
	[[nodiscard]] virtual CErrorChain* onConstrainWindow() { return constrainWindow(); }
	// Opens the native window once the content exists (embedded into the host's window when
	// the editor's root names one, "ParentWindow", an X window id), brings a window of its own
	// to the front, keeps it on its screen and moves the pointer once, so that hover states are
	// right before the pointer moves.
	[[nodiscard]] virtual CErrorChain* onContentReady();
	// A popup that lost activation closes at the next tick of its deactivate timer.
	[[nodiscard]] virtual CErrorChain* onDeactivateTimer();
	[[nodiscard]] virtual CErrorChain* onDeactivateWindow();
	[[nodiscard]] virtual CErrorChain* onDropFiles(CAttrMap& params);
	[[nodiscard]] virtual CErrorChain* onFocusLost();
	[[nodiscard]] virtual CErrorChain* onKeyPress(CAttrMap& params);
	[[nodiscard]] virtual CErrorChain* onKeyRelease(CAttrMap& params);
	[[nodiscard]] virtual CErrorChain* onMinimizeWindow();
	[[nodiscard]] virtual CErrorChain* onMouseButton(CAttrMap& params);
	[[nodiscard]] virtual CErrorChain* onMouseExit();
	[[nodiscard]] virtual CErrorChain* onMouseMove(CAttrMap& params);
	[[nodiscard]] virtual CErrorChain* onMouseWheel(CAttrMap& params) { return onMouseMove(params); }
	[[nodiscard]] virtual CErrorChain* onMouseXbutton(CAttrMap& params) { return onMouseButton(params); }
	[[nodiscard]] virtual CErrorChain* onMoveMouseCursor(CAttrMap& params);
	// Draws the dirty sectors and presents the sectors meeting the rectangle ("x", "y",
	// "width", "height", points); the first paint of a native window sets it up instead.
	[[nodiscard]] virtual CErrorChain* onPaint(CAttrMap& params);
	// The close every view agreed to: hidden at once; during the modal loop's dispatch kept
	// pending until the dispatch ended; then the popup record, the native side and the window's
	// object tree (released later through the event bridge) go.
	[[nodiscard]] virtual CErrorChain* onPerformCloseWindow();
	// "opener" (the opening object) and "popup" (the popup's root view) become the current popup.
	[[nodiscard]] virtual CErrorChain* onPopupChanged(CAttrMap& params);
	[[nodiscard]] virtual CErrorChain* onPopupClose();
	// A popup or helper window closes once the window of its opener moved.
	[[nodiscard]] virtual CErrorChain* onPopupPositionTimer();
	// The frame tick: frame time; after the first paint "render", the layout and repaint pass,
	// then a frame change that waited or a redraw request for the dirty sectors.
	[[nodiscard]] virtual CErrorChain* onRenderTimer();
	[[nodiscard]] virtual CErrorChain* onResetAutoClick();
	[[nodiscard]] virtual CErrorChain* onUpdateActualPosTimer() { return updateActualPosition(true); }
	[[nodiscard]] virtual CErrorChain* onUpdatePixelSize();
	[[nodiscard]] virtual CErrorChain* onUpdateWindowBounds(CAttrMap& params);
	[[nodiscard]] virtual CErrorChain* onUpdateWindowOrigin() { return updateActualPosition(false); }
	[[nodiscard]] virtual CErrorChain* onUpdateWindowScale(CAttrMap& params);
	[[nodiscard]] virtual CErrorChain* onWrapAroundMouseCursor();
};

// The view and every layout parent have their disabled flag clear; false for none.
bool isViewEnabled(const CView* view);
// Whether a is b, or lies inside b: a's full name is b's or starts with it and a ".".
bool isObjectSameOrInside(const CObject* a, const CObject* b);
// Appends the parts of a that b does not cover: all of a when they do not overlap, else the
// non-empty bands left, right, top and bottom of b, in that order.
void subtractRect(const CIntRect& a, const CIntRect& b, CArray<CIntRect>& parts);

} // namespace zem
