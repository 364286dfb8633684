#pragma once

#include "Core/CArray.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"
#include "Other/CIntRect.h"
#include "UI/CAreaRect.h"
#include "UI/CDrawRegion.h"
#include "UI/CViewBase.h"
#include "UI/CWindowSharedData.h"
#include "Core/CTarget.h"

#include <cstdint>

namespace zem {

class CColor;
class CColorSlotTable;
class CImageLayer;
class CImageSet;
class CSectorMap;
class CStringList;
class CWindowRenderer;
struct CHIDInfo;
struct CImageBlit;
struct CPixelOp;
struct CPixelPoint;
struct CPreparedImage;
struct CSector;

// Base of everything the editor draws. A view finds its window's shared data, resolves its
// colours from the palette, keeps integer draw regions and its registration in the window's
// sectors, and is painted sector by sector. Main thread, except renderView, draw and the
// drawing operations, which run on the render threads (one sector each) and only read what
// prepareDraw prepared.
class CView : public CViewBase
{
public:
	CView() = default;
	~CView() override;

	[[nodiscard]] CErrorChain* init() override;
	[[nodiscard]] CErrorChain* postInit() override;
	[[nodiscard]] CErrorChain* initChilds() override;
	void detachFromParent() override;

	// The object named by the root view's "window" when it is a renderer; null otherwise.
	CWindowRenderer* getWindowRenderer() const;
	// The editor's shared window data, looked up by name on each call: null once it is gone
	// (a view released late in a teardown finds nothing rather than a freed object).
	CWindowSharedData* getSharedData() const { return m_sharedData.get(); }
	CHIDInfo* getHIDInfo() const;
	double getCurrentTime() const override;
	CView* getParentView() const { return parentView; }
	CView* getRootView() const { return rootView; }
	CColorSlotTable* getColorSlots() const { return colorSlots; }
	// Main thread: resolves the table when marked, then entry index of the current state.
	const CColor* getColor(int index);
	[[nodiscard]] CErrorChain* notifyUpdateScroller();
	// Subscribes the view's handler of that name to "render" of its window renderer.
	void listenRenderEvent(const CString& handlerName);
	// The ".scroller-v.bar" child of a scrollable view; null when the view does not scroll or
	// has none.
	CView* findVerticalScrollBar();
	// A scrollable view passes the wheel to its vertical scroll bar.
	[[nodiscard]] CErrorChain* forwardMouseWheel(CAttrMap& params);

	[[nodiscard]] virtual CErrorChain* attrColor(CAttrValue& value); ZEM_HANDLER_LINE(attrColor)
	[[nodiscard]] virtual CErrorChain* attrDebugArea(CAttrValue& value); ZEM_HANDLER_LINE(attrDebugArea)
	[[nodiscard]] virtual CErrorChain* attrImageSet(CAttrValue& value); ZEM_HANDLER_LINE(attrImageSet)
	[[nodiscard]] virtual CErrorChain* attrImageSetRange(CAttrValue& value); ZEM_HANDLER_LINE(attrImageSetRange)
	[[nodiscard]] virtual CErrorChain* attrIsGradientAnimated(CAttrValue& value); ZEM_HANDLER_LINE(attrIsGradientAnimated)
	[[nodiscard]] virtual CErrorChain* onCloseWindow(); ZEM_HANDLER_LINE(onCloseWindow)
	[[nodiscard]] virtual CErrorChain* onDropFiles(CAttrMap&) { return nullptr; } ZEM_HANDLER_LINE(onDropFiles)
	[[nodiscard]] virtual CErrorChain* onDynamicPaletteUpdated(); ZEM_HANDLER_LINE(onDynamicPaletteUpdated)
	[[nodiscard]] virtual CErrorChain* onGradientTimer(); ZEM_HANDLER_LINE(onGradientTimer)
	[[nodiscard]] virtual CErrorChain* onMinimizeWindow(); ZEM_HANDLER_LINE(onMinimizeWindow)
	// A window closer asks whether the window may close; the base confirms at once.
	[[nodiscard]] virtual CErrorChain* onPreCloseWindow(CAttrMap& params); ZEM_HANDLER_LINE(onPreCloseWindow)
	[[nodiscard]] virtual CErrorChain* onPopupClosed() { return nullptr; } ZEM_HANDLER_LINE(onPopupClosed)
	// The window opener reports the popup it opened for this view.
	[[nodiscard]] virtual CErrorChain* onPopupCreated(CAttrMap& params); ZEM_HANDLER_LINE(onPopupCreated)
	// A popup hands its result to its opener (or a view forwards it); the popup then closes.
	[[nodiscard]] virtual CErrorChain* onPopupResult(CAttrMap& params); ZEM_HANDLER_LINE(onPopupResult)
	// Closes the popup of the tag when it is open, else (or with "is-popup-toggle-always-create"
	// also) asks for a new one below the view.
	[[nodiscard]] virtual CErrorChain* onPopupToggle(CAttrMap& params); ZEM_HANDLER_LINE(onPopupToggle)
	[[nodiscard]] virtual CErrorChain* onRequestViewAreaUpdates(); ZEM_HANDLER_LINE(onRequestViewAreaUpdates)

	// Popups and window operations (main thread). Without a window renderer they do nothing.

	// Shows the chain's text (every line when a log file is written, else the message) in the
	// view's error popup and deletes the chain; false and nothing shown for a null chain.
	bool showError(CErrorChain* error, const CString& title, bool copyable);
	// Opens the popup named by "win-error-message-tag"; a failure is logged and dropped, so
	// that showing an error never raises another.
	void showErrorMessage(const CString& text, const CString& title, bool copyable);
	// Answers the window closer named by "window-closer" for the "queue-id" of the question,
	// at once or posted through the event bridge.
	[[nodiscard]] CErrorChain* replyCloseWindow(CAttrMap& params, bool confirm, bool posted);
	// The window's screen position (points) as the renderer measures it now; (0, 0) without an
	// open window. A failed measurement is logged.
	void getWindowOrigin(double& x, double& y) const;
	double getWindowScale() const { return 1.0; }
	CView* getTopWindowRootView() const;
	bool isPointerInWindow() const;
	// The pointer in window pixels. Testing inside, relative to the view's clip (useClip) or
	// total rectangle, true when within it give or take 0.01 pixel; otherwise whether the
	// pointer is over the window. (−1, −1) and false without an open window.
	bool getMousePos(double& x, double& y, bool useClip, bool testInside) const;
	// Moves the pointer to a point in window pixels / relative to the view's total rectangle /
	// in screen points. Failures are logged and dropped.
	void moveMouseCursor(double x, double y) const;
	void moveMouseCursorInView(double x, double y) const;
	void moveMouseCursorTo(double x, double y) const;
	// Counted hide (false) and show (true) through the window's shared data.
	void showCursor(bool show) const;
	// Writes the tree below the object (null: this view) to the log, for developers.
	[[nodiscard]] virtual CErrorChain* dumpViewTree(CObject* object, int level, const CStringList* extraLines);

	// Draw regions
	std::int32_t addDrawRegion();
	// Index 2 and up; the rectangle is in view coordinates (relative to the total rectangle).
	void setDrawRegion(int index, double x, double y, double width, double height);
	void clearDrawRegion(int index);
	const CDrawRegion* getDrawRegion(int index) const
	{
		return index >= 0 && index < drawRegions.count() ? drawRegions[index] : nullptr;
	}
	int drawRegionCount() const { return drawRegions.count(); }
	// Edges snapped to 1/128 pixel and then to the nearest pixel, clamped to ±2^30.
	static CIntRect integerRect(double x, double y, double width, double height);
	static CIntRect integerRect(const CAreaRect& r) { return integerRect(r.x, r.y, r.width, r.height); }
	// The intersection; empty keeps x and y with zero width and height.
	static CIntRect clipRect(const CIntRect& rect, const CIntRect& clip);
	// The region within the sector's clip, sector pixels; false when empty.
	static bool clipDrawRegion(const CDrawRegion& region, const CSector& sector, CIntRect& output);

	// Area, sectors, visibility (main thread)
	[[nodiscard]] CErrorChain* handleViewAreaUpdate(const CAreaRect& total, const CAreaRect& clip) override;
	void invalidateSectors(const CAreaRect& rect, CObject* view) override;
	[[nodiscard]] CErrorChain* onVisibilityChanged() override;
	CSectorMap* getSectorMap() const { return sectorMap; }

	// Painting
	// Main thread, once per frame: every colour state this frame draws is in the table and
	// resolved, so that draw only reads it.
	void prepareColorStates();
	// Main thread; false: nothing to draw.
	virtual bool prepareDraw() { return true; }
	// Render thread: paints into sector.target.
	virtual void draw(CSector& /*sector*/) {}
	// Render thread: translucency, state morphs and the debug overlay around draw.
	void renderView(CSector& sector);
	void drawDebugRegion(CSector& sector, int region) const;

	// Images (prepare on the main thread, draw on the render threads)
	std::int32_t imageRangeStart() const;
	CImageLayer* getImageSize(int index, bool useRange, bool scaled, double& width, double& height) const;
	const CColor* getImageColor(int index, bool useRange, std::int32_t& level);
	void getAlignedImageCoords(int index, bool useRange, int alignH, int alignV, int region, std::int32_t& x,
		std::int32_t& y) const;
	void prepareImage(CPreparedImage& image, int index, bool useRange, bool opacityIsFinal, const CColor* colour,
		double opacity);
	void requestPreparedImage(CImageBlit*& entry, CImageLayer& layer, const CColor* colour, bool isText,
		bool opacityIsFinal, double opacity);
	void drawImage(CSector& sector, const CPreparedImage& image, std::int32_t x, std::int32_t y, int region,
		bool tileH, bool tileV) const;
	void fillRegion(CSector& sector, int region, const CColor& colour, unsigned rampIndex) const;
	void selectPixelOp(CPixelOp& op, bool thin, bool curve, bool gradient, bool alpha, double edge, double peak,
		double split) const;
	void applyPixelOp(CSector& sector, const CPixelOp& op) const;
	void drawStraightLine(CSector& sector, std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1,
		const CColor& colour, unsigned rampIndex, double opacity) const;

	bool debugArea = false;
	CSectorMap* sectorMap = nullptr;
	CArray<CDrawRegion*> drawRegions;
	CColorSlotTable* colorSlots = nullptr;
	double gradientStartTime = 0.0;
	CImageSet* imageSet = nullptr;
	bool isAutoRatioX = false;
	bool isAutoRatioY = false;
	bool isColorShared = false;
	bool isDisabledInTree = false;
	bool isGradientAnimated = false;
	bool isLocalPopupOpen = false;
	bool hasDrawContent = false;
	bool isViewAreaUpdateRequested = false;
	CAreaRect lastClipRect;
	CAreaRect lastTotalRect;
	CTreeMap<CString, CString> popupWindows;
	CView* parentView = nullptr;
	CString* localPopupPath = nullptr;
	CView* rootView = nullptr;

private:
	mutable CTarget<CWindowSharedData*> m_sharedData;

	[[nodiscard]] CErrorChain* initColorSlots();
	void applyColorSlotNames();
	void updateOpaqueRect(const CAreaRect& total, const CAreaRect& clip);
	[[nodiscard]] CErrorChain* updateAutoRatio(bool horizontal);
	// The colour of the state's draw pass: the disabled colour replaces it in a disabled tree.
	const CColor* disabledOr(const CColor* colour, bool isText) const;
	void drawState(CSector& sector, const CString& rangeName, const CString& colorState);
	// A pool entry set up for the layer with the colour as it is.
	void requestEntry(CImageBlit*& entry, CImageLayer& layer, const CColor* colour, bool opacityIsFinal, double opacity);
	const CDrawRegion* regionClip(const CSector& sector, int region, CIntRect& clip) const;
	void forgetLocalPopup();
	// Step of onPopupToggle: closes the open popup of the tag; true when the toggle ends there.
	[[nodiscard]] CErrorChain* closeOpenPopups(const CString& tag, bool alwaysCreate, CString& closedName, bool& done);
	void buildPopupRequest(CAttrMap& params, const CString& tag, CAttrMap& request) const;
	[[nodiscard]] CErrorChain* forwardPopupResult(CAttrMap& params);
};

} // namespace zem
