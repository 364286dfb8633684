#pragma once

#include "Core/CArray.h"
#include "Core/CObject.h"
#include "Core/CStringList.h"
#include "Core/CTarget.h"
#include "Core/CTreeMap.h"
#include "Core/CUnfairLock.h"
#include "Core/CWorkerThread.h"
#include "Other/CImageBlit.h"
#include "Platform/CX11Pointer.h"
#include "UI/CHIDInfo.h"
#include "UI/CWindowCloser.h"
#include "UI/CWindowOpener.h"

#include <cstdint>

namespace zem {

class CColor;
class CImageLayer;
class CUpdateTimer;
class CUpdateTimerGroup;
class CView;
class CWindowRenderer;
class CX11Display;

// What all windows of one editor agree on (object "ui.window-shared-data"): the registered
// windows and which are blocked by a modal one, the main window, the open popup, key focus,
// the views under the pointer, the hint shown, the pointer with its counted hiding, the frame
// time and the update-timer groups, and the pool of prepared image layers. Objects are kept
// by full name, so that one gone since reads as none. Main thread; the render threads only
// read prepared entries.
class CWindowSharedData : public CObject
{
public:
	static constexpr int kPoolPage = 2048;
	// No mouse button is held.
	static constexpr std::int32_t kNoButton = 63;
	// The longest a modal loop waits for an event in one call.
	static constexpr std::int64_t kModalWaitNs = 1'000'000'000;

	CWindowSharedData() = default;
	~CWindowSharedData() override;

	// Binds the closer and opener references and sets the frame time.
	[[nodiscard]] CErrorChain* initChilds() override;
	// A timer group going away by other means than its last timer leaving is forgotten.
	void removeChild(CObject* child) override;

	// Seconds of the raw monotonic clock since the library was loaded.
	void updateFrameTime();

	// An entry of the pool, taken from the free list (the pool grows by a page when empty).
	CImageBlit* takeImageBlit();
	// Every taken entry goes back to the free list at once.
	void recycleImageBlits();
	// Sets the entry up for the layer's encoded copy at the pixel scale: at once for an encoded
	// layer (used as it is) or a copy made in an earlier paint, else queued for prepareImages.
	// Without a copy (too large) the entry draws nothing. Main thread, no worker running.
	void prepareImageBlit(CImageBlit& entry, CImageLayer& layer, const CColor& colour, bool opacityIsFinal,
		double opacity, double pixelScale);
	// Makes every queued copy, scale by scale, on up to maxThreads workers besides the calling
	// thread when the work pays, fills every queued entry and then recycles all taken entries
	// (they keep their contents for this paint's drawing). Main thread; returns when all is done.
	void prepareImages(int maxThreads);
	// Workers for a scale's queued work: the rounded (35 × output + 14 × resampling) × 1.25e-6,
	// capped by maxThreads and by the queued layers less one.
	static int preparationThreads(std::int64_t outputCost, std::int64_t resamplingCost, int maxThreads,
		int pendingLayers);
	// Output pixels and resampling work of a copy of the layer for the scale.
	static void addPreparationCost(const CImageLayer& layer, double scale, std::int64_t& outputCost,
		std::int64_t& resamplingCost);
	int takenCount() const { return m_takenCount; }
	int poolSize() const { return m_pages.count() * kPoolPage; }
	int prepareGroupCount() const { return m_prepareGroups.count(); }
	// Layers made since the shared data started (tests and benchmarks).
	std::int64_t preparedCopyCount() const { return m_preparedCopies; }
	// Workers started by prepareImages since the shared data started.
	std::int64_t preparationWorkerCount() const { return m_preparationWorkers; }

	// Windows

	// Registers the renderer (appended to the list) and works out again which windows the
	// last modal window blocks.
	[[nodiscard]] CErrorChain* addWindow(CWindowRenderer* window);
	// Unregisters it and works out the blocking again. Never ends the process: inside a host
	// that would take the host down; a standalone loop ends when its windows are gone.
	[[nodiscard]] CErrorChain* removeWindow(CWindowRenderer* window);
	int windowCount() const { return m_windows.count(); }
	// The renderer of the list entry; null when the entry is stale.
	CWindowRenderer* getWindow(int index) const;
	// Only the last registered modal window and the windows whose root views lie inside its
	// root view take input; "is-blocked" of every root view says so. Clears hint and hover.
	[[nodiscard]] CErrorChain* updateBlockedWindows();
	void setMainWindow(CWindowRenderer* window);
	CWindowRenderer* getMainWindow() const;
	// The popup window open now and the view that opened it (nulls when it closed).
	void setPopup(CObject* opener, CWindowRenderer* popup);
	CObject* getPopupOpener() const;
	CWindowRenderer* getPopupWindow() const;
	CView* getPopupRootView() const;
	// Asks the closer to confirm closing the window and the windows inside it: modal windows
	// first, each group newest first. The renderer closes once every view agreed.
	[[nodiscard]] CErrorChain* closeWindow(CWindowRenderer* window);
	// Hands a request to open a window from a run-time template under the owner view to the
	// window opener; the opener holds it back while the object named by waitForPath still
	// exists. A missing opener is an error.
	[[nodiscard]] CErrorChain* openWindow(const CString& ownerName, const CString& windowTag,
		const CString& windowName, CAttrMap& params, const CString& waitForPath, bool showErrors);
	// Keeps the editor responsive during a long operation: runs what the main loop has
	// (waiting up to kModalWaitNs for the first when asked) at most maxEvents callbacks' worth.
	// True while some window is open and not closing; true at once when called from inside
	// its own dispatch. Windows whose close came during the dispatch close after it.
	bool runModalLoop(bool wait, int maxEvents);
	bool isInDispatch() const { return m_inDispatch; }

	// Focus, hover and hints

	// Moves key focus to the view (null: nowhere): "blur" on the old view, "focus" with
	// "is-tab" on the new one when it is focusable and enabled.
	[[nodiscard]] CErrorChain* setKeyFocus(CView* view, bool isTab);
	CView* getKeyFocusView() const;
	// The pointer is over the view now (null: over none). Raises the enter and exit events
	// of the views whose hover changes; a call from inside those events runs afterwards, and of
	// several only the last.
	[[nodiscard]] CErrorChain* setHoverView(CView* view);
	// Full names, innermost first.
	const CStringList& getHoverChain() const { return m_hoverChain; }
	// The innermost view the pointer is over; null when none.
	CView* getHoverView() const;
	// The hint of the view (or its nearest parent with one) goes to the status object of the
	// window (null: the view's own window).
	[[nodiscard]] CErrorChain* changeHintView(CView* view, CWindowRenderer* window);
	// The window whose status object shows a view's hint; null while no view's hint shows.
	CWindowRenderer* getHintWindow() const;
	// Shows the hint view's hint in the "title" of the window's status object.
	[[nodiscard]] CErrorChain* setHintView();
	// The view under the pointer: in the popup when the pointer is over it, else in the
	// window unless it is blocked or the pointer is on its inner border. A window opened from
	// inside the popup comes before the popup where the pointer is over it.
	CView* findViewAtPointer(CWindowRenderer* fallbackWindow, bool hintMode, bool skipClickThrough);

	// Cursor

	// Counted hiding (false) and showing (true) of the pointer: it shows again once the shows
	// balance the hides. A show too many is logged and still counted.
	void showCursor(bool show);
	// Shows a hidden pointer at once and forgets the count.
	void showCursorForced();
	// The system pointer of the pointer record shares the connection of the editor's X
	// windows, one use per open window; when the last use ends the record has none again.
	void useSystemPointer(CX11Display* connection);
	void endSystemPointerUse();

	// Update timers

	// Into the group of the timer's period, made from the template "ui:update-timer-group"
	// for the first timer of that period.
	[[nodiscard]] CErrorChain* addUpdateTimer(CUpdateTimer* timer);
	// Out of its group; a group left empty is released.
	void removeUpdateTimer(CUpdateTimer* timer);
	CUpdateTimerGroup* getTimerGroup(std::int32_t periodMs) const;
	int timerGroupCount() const { return m_timerGroups.count(); }

	CString cancelViewPath;
	CString pressedViewPath;
	bool isRightPressSimulated = false;
	std::int32_t heldButton = kNoButton;
	double frameTime = 0.0;
	CHIDInfo hidInfo;
	// Views add one before naming a new popup window, so the first popup gets 1.
	std::int32_t popupCounter = 0;

private:
	CWindowRenderer* findRenderer(const CString& path) const;
	// The closes that waited for the dispatch to end (errors go to the log).
	void runPendingCloses();
	CView* findView(const CString& path) const;
	bool isWindowListed(const CString& path) const;
	void removeFromChain(CStringList& chain, const CString& name) const;
	[[nodiscard]] CErrorChain* runHoverEvents(CView* view, CView* oldTop, const CArray<CView*>& exited,
		const CArray<CView*>& entered);

	CX11Pointer m_systemPointer;
	CString m_keyFocusViewPath;
	CString m_keyFocusWindowPath;
	CTreeMap<std::int32_t, CUpdateTimerGroup*> m_timerGroups;
	CString m_hintViewPath;
	CString m_hintWindowPath;
	CStringList m_hoverChain;
	bool m_isHoverBusy = false;
	bool m_isHoverPending = false;
	bool m_inDispatch = false;
	CString m_mainWindowPath;
	CString m_popupOpenerPath;
	CString m_popupWindowPath;
	CString m_pendingHoverPath;
	CTarget<CWindowCloser*> m_closer;
	CTarget<CWindowOpener*> m_opener;
	CStringList m_windows;

	struct CEntry
	{
		CImageBlit blit;
		CEntry* next;
	};
	// The copies of one display scale: made ones, and the layers waiting with their entries.
	struct CPrepareGroup
	{
		double scale = 1.0;
		CTreeMap<CImageLayer*, CImageLayer*> prepared;
		CTreeMap<CImageLayer*, CArray<CImageBlit*>> pending;
		std::int64_t outputCost = 0;
		std::int64_t resamplingCost = 0;
	};
	// A worker making the copies of one group until none waits. Its thread only.
	class CPrepareThread : public CWorkerThread
	{
	public:
		CPrepareThread(CWindowSharedData& data, CPrepareGroup& group) : m_data(data), m_group(group) {}
		[[nodiscard]] CErrorChain* run() override;

	private:
		CWindowSharedData& m_data;
		CPrepareGroup& m_group;
	};
	CPrepareGroup& prepareGroupOf(double scale);
	void prepareGroup(CPrepareGroup& group, int maxThreads);
	// Takes the lowest waiting layer, makes its copy and fills its entries; false when nothing
	// more waited. Main thread and workers.
	bool prepareNextImage(CPrepareGroup& group);

	CArray<CEntry*> m_pages;
	CArray<CPrepareGroup*> m_prepareGroups;
	// Guards the maps of the group being prepared while workers run.
	CUnfairLock m_prepareLock;
	std::int64_t m_preparedCopies = 0;
	std::int64_t m_preparationWorkers = 0;
	CEntry* m_free = nullptr;
	CEntry* m_taken = nullptr;
	CEntry* m_takenTail = nullptr;
	int m_takenCount = 0;
};

} // namespace zem
