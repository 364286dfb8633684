#pragma once

#include "Core/CTarget.h"
#include "UI/CAreaRect.h"
#include "UI/CDragInfo.h"
#include "UI/CPreparedImage.h"
#include "UI/CUIParamUpdateHandler.h"
#include "UI/CUpdateTimer.h"
#include "UI/CView.h"

#include <cstdint>

namespace zem {

// The bar of a scroller: a thumb that shows which part of the scrolled view ("scrolled-view" of
// the bar's parent, the track) is visible, for one axis. It mirrors the view's offset and ratio
// (and optionally two UI parameters), and changes them when the user drags the thumb or, on a
// resizeable bar, its end handles; presses on the track beside the thumb (paging), holds an
// arrow button ("scroll-start", "scroll-stop": stepping with hold-to-repeat on the bar's update
// timer), turns the wheel or double-clicks between two stored views. The track collapses while
// everything is visible. Fractions are of the bar's length; parts: 0 thumb, 1 end handle,
// 2 start handle. Main thread; draw runs on the render threads and only reads what
// prepareDraw and the geometry left.
class CScrollerBar : public CView, public CUIParamUpdateHandler
{
public:
	static constexpr int kImageCount = 5;
	static constexpr int kPartCount = 3;

	CScrollerBar() = default;
	~CScrollerBar() override;

	[[nodiscard]] CErrorChain* init() override;
	[[nodiscard]] CErrorChain* initChilds() override;
	[[nodiscard]] CErrorChain* handleViewAreaUpdate(const CAreaRect& total, const CAreaRect& clip) override;
	bool prepareDraw() override;
	void draw(CSector& sector) override;

	[[nodiscard]] CErrorChain* onMouseExit() override;
	[[nodiscard]] CErrorChain* onMouseMove(CAttrMap& params) override;
	[[nodiscard]] CErrorChain* onMousePress(CAttrMap& params) override;
	[[nodiscard]] CErrorChain* onMousePressR(CAttrMap& params) override;
	[[nodiscard]] CErrorChain* onMouseRelease(CAttrMap& params) override;
	[[nodiscard]] CErrorChain* onMouseReleaseR(CAttrMap& params) override;
	[[nodiscard]] CErrorChain* onMouseWheel(CAttrMap& params) override;

	[[nodiscard]] virtual CErrorChain* attrScrollStepSize(CAttrValue& value); ZEM_HANDLER_LINE(attrScrollStepSize)
	// Resizeable bars only: the ratio grows by "delta" around the centre.
	[[nodiscard]] virtual CErrorChain* onChangeRatioBy(CAttrMap& params); ZEM_HANDLER_LINE(onChangeRatioBy)
	// An arrow button went down: one step toward "delta"'s sign at once, repeating after the hold time.
	[[nodiscard]] virtual CErrorChain* onScrollStart(CAttrMap& params); ZEM_HANDLER_LINE(onScrollStart)
	[[nodiscard]] virtual CErrorChain* onScrollStop(); ZEM_HANDLER_LINE(onScrollStop)
	// The update timer's tick: the next repeat when it is due.
	[[nodiscard]] virtual CErrorChain* onScrollTimer(); ZEM_HANDLER_LINE(onScrollTimer)
	[[nodiscard]] virtual CErrorChain* onScrolledViewChanged(); ZEM_HANDLER_LINE(onScrolledViewChanged)
	[[nodiscard]] virtual CErrorChain* onSwitchSnapshot(); ZEM_HANDLER_LINE(onSwitchSnapshot)
	// The scrolled view's scrolling changed; ignored while a part is pressed.
	[[nodiscard]] virtual CErrorChain* onUpdateScroller(); ZEM_HANDLER_LINE(onUpdateScroller)
	[[nodiscard]] CErrorChain* onUIParamUpdate(const CUIParamUpdateInfo& info) override;

	// The scroll model. setOffset keeps the offset in [0, 1 − ratio]; notify writes it to the
	// view (and the UI parameter). setRatio's mode: −1 the end moves, 1 the start moves, 0 the
	// centre stays.
	[[nodiscard]] CErrorChain* setOffset(double value, bool notify, bool moveThumb);
	[[nodiscard]] CErrorChain* setRatio(double value, int mode, bool notify);
	void updateGeometry();
	[[nodiscard]] CErrorChain* updateFromScrolledView();
	[[nodiscard]] CErrorChain* pressAt(bool rightButton, bool pan, bool pagingAllowed, double x, double y);
	[[nodiscard]] CErrorChain* startScroll(bool page, double direction, double target);
	[[nodiscard]] CErrorChain* switchSnapshot();

	// The bar's length along its axis, window pixels.
	double length() const;
	double getOffset() const { return offset; }
	double getRatio() const { return ratio; }
	double getThumbPosition() const { return thumbPosition; }
	double getThumbLength() const { return thumbLength; }
	int getHoveredPart() const { return hoveredPart; }
	int getPressedPart() const { return pressedPart; }
	bool isScrolling() const { return scrolling; }
	const CAreaRect& partRect(int part) const { return partRects[part]; }

	// Seconds on the library's monotonic clock; tests put in a clock of their own.
	double (*clock)() = nullptr;

	std::int32_t regions[kImageCount] = {-1, -1, -1, -1, -1};
	double repeatRate = 0.0;
	double repeatStep = 0.0;
	double pagingTarget = -1.0;
	double nextRepeatTime = 0.0;
	std::int32_t imageX[kImageCount] = {};
	std::int32_t imageY[kImageCount] = {};
	int snapshotIndex = 0;
	CPreparedImage images[kImageCount];
	std::int32_t panMoveCounter = 0;
	int hoveredPart = -1;
	CDragInfo drag;
	bool scrolling = false;
	bool hiddenPointerDrag = false;
	bool popupDrag = false;
	bool pressed = false;
	bool isResizeable = false;
	bool isShowRealRange = false;
	bool isSnapshotsEnabled = false;
	bool isVertical = false;
	int pressedPart = -1;
	CAreaRect partRects[kPartCount];
	std::int32_t realRangeRegion = -1;
	CTarget<CView*> scrolledView;
	double fastRate = 0.0;
	double pageSize = 0.0;
	double holdTime = 0.0;
	double offset = 0.0;
	double ratio = 1.0;
	double screensPerSecond = 0.0;
	double stepSize = 0.0;
	CTarget<CUpdateTimer*> scrollTimer;
	double snapshots[2][2] = {{0.0, 1.0}, {0.0, 1.0}};
	double creationTime = 0.0;
	std::int32_t offsetSlot = -1;
	std::int32_t ratioSlot = -1;
	double thumbPosition = 0.0;
	double thumbLength = 1.0;

private:
	double now() const;
	const char* offsetName() const { return isVertical ? "offset-y" : "offset-x"; }
	const char* ratioName() const { return isVertical ? "ratio-y" : "ratio-x"; }
	// The scrolled view's offset and ratio of the axis from its layout; (0, 1) without scrolling.
	void viewScroll(CView& view, double& viewOffset, double& viewRatio) const;
	// Writes the value to the slot's UI parameter when the slots are bound and active.
	void writeUIParam(std::int32_t slot, double value);
	void repaint();
	void setHover(int part);
	void endPopupDrag();
	// Along the axis: the coordinate of the point, the start of a rectangle.
	double along(double x, double y) const { return isVertical ? y : x; }
	double alongStart(const CAreaRect& rect) const { return isVertical ? rect.y : rect.x; }
	int partAt(double x, double y) const;
	void setAxisRegion(std::int32_t region, double start, double extent, double acrossStart, double acrossExtent);
	CAreaRect axisRect(double start, double extent) const;
	[[nodiscard]] CErrorChain* updateTrackState();
};

} // namespace zem
