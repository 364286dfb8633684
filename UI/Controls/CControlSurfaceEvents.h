#pragma once

#include "Core/CClassDescriptor.h"
#include "UI/CDragInfo.h"
#include "UI/Controls/CControlSurfaceBase.h"

#include "Core/CPtrList.h"
#include "Core/CString.h"

#include <cstdint>

namespace zem {

class CAttrMap;
class CAttrValue;
class CCSVTable;
class CFileDialog;

// The surface's attribute and event handlers ("ui:control-surface"). The mouse, the timers, the
// CSV files and the commands come with their own work; until then their events change nothing.
// Main thread only.
class CControlSurfaceEvents : public CControlSurfaceBase
{
public:
	// Raises "colorized-bands-enable-changed" when the value changes.
	[[nodiscard]] virtual CErrorChain* attrColorizedBandsEnable(CAttrValue& value); ZEM_HANDLER_LINE(attrColorizedBandsEnable)
	[[nodiscard]] virtual CErrorChain* attrIsBandHidingEnabled(CAttrValue& value); ZEM_HANDLER_LINE(attrIsBandHidingEnabled)
	[[nodiscard]] virtual CErrorChain* attrIsCrosshairShown(CAttrValue& value); ZEM_HANDLER_LINE(attrIsCrosshairShown)
	[[nodiscard]] virtual CErrorChain* attrIsGluedMode(CAttrValue& value); ZEM_HANDLER_LINE(attrIsGluedMode)
	[[nodiscard]] virtual CErrorChain* attrIsSliderMode(CAttrValue& value); ZEM_HANDLER_LINE(attrIsSliderMode)
	[[nodiscard]] virtual CErrorChain* attrUIStyleShadowHidden(CAttrValue& value); ZEM_HANDLER_LINE(attrUIStyleShadowHidden)
	[[nodiscard]] virtual CErrorChain* attrUpdateFPS(CAttrValue& value); ZEM_HANDLER_LINE(attrUpdateFPS)
	// Every rendered frame: the rubber band's or the selection's scrolling.
	[[nodiscard]] virtual CErrorChain* onAutoScrollTimer(); ZEM_HANDLER_LINE(onAutoScrollTimer)
	// "text": the group (from 1) that gets every editable layer's first parameter.
	[[nodiscard]] virtual CErrorChain* onCopyGroup(CAttrMap& params); ZEM_HANDLER_LINE(onCopyGroup)
	[[nodiscard]] virtual CErrorChain* onCSVLoad(); ZEM_HANDLER_LINE(onCSVLoad)
	[[nodiscard]] virtual CErrorChain* onCSVSave(); ZEM_HANDLER_LINE(onCSVSave)
	// Freeform drawing of the current layer off.
	[[nodiscard]] virtual CErrorChain* onDisableFreeformDrawing(); ZEM_HANDLER_LINE(onDisableFreeformDrawing)
	[[nodiscard]] CErrorChain* onDynamicPaletteUpdated() override; ZEM_HANDLER_LINE(onDynamicPaletteUpdated)
	// The frequency notice goes away.
	[[nodiscard]] virtual CErrorChain* onFreqNotifyTimer(); ZEM_HANDLER_LINE(onFreqNotifyTimer)
	[[nodiscard]] virtual CErrorChain* onMinMaxUpdate(CAttrMap& params); ZEM_HANDLER_LINE(onMinMaxUpdate)
	[[nodiscard]] virtual CErrorChain* onPerformCSVLoad(CAttrMap& params); ZEM_HANDLER_LINE(onPerformCSVLoad)
	[[nodiscard]] virtual CErrorChain* onPerformCSVSave(CAttrMap& params); ZEM_HANDLER_LINE(onPerformCSVSave)
	// "title", "group": every editable layer back to its defaults, one undo step.
	[[nodiscard]] virtual CErrorChain* onReset(CAttrMap& params); ZEM_HANDLER_LINE(onReset)
	// "sel-next" / "sel-prev": the next point to the right / left becomes the selection.
	[[nodiscard]] virtual CErrorChain* onSelNext(); ZEM_HANDLER_LINE(onSelNext)
	[[nodiscard]] virtual CErrorChain* onSelPrev(); ZEM_HANDLER_LINE(onSelPrev)
	// Freeform drawing of the current layer switched to the other state.
	[[nodiscard]] virtual CErrorChain* onToggleFreeformDrawing(CAttrMap& params); ZEM_HANDLER_LINE(onToggleFreeformDrawing)
	// The posted readout update arrived: the readouts are computed, the next change may post again.
	[[nodiscard]] virtual CErrorChain* onUpdateExportedReadouts(); ZEM_HANDLER_LINE(onUpdateExportedReadouts)
	// A tick during a gesture: what moved so far is written.
	[[nodiscard]] virtual CErrorChain* onUpdateTimer(); ZEM_HANDLER_LINE(onUpdateTimer)

	// ---- Band modes, readouts and the unhold timer ----
	// The unhold timer ticked: it goes, and the values held during the gesture come through.
	[[nodiscard]] virtual CErrorChain* onUnholdTimer(); ZEM_HANDLER_LINE(onUnholdTimer)
	// The filter-type popup's answer: the chosen type for every selected band, one step each;
	// the remove entry removes the band.
	[[nodiscard]] CErrorChain* onPopupResult(CAttrMap& params) override;

	bool isStyleShadowHidden() const { return isShadowHidden; }
	bool isCrosshair() const { return isCrosshairShown; }
	bool isBandHidingEnabled() const { return isBandHiding; }
	bool isGluedMode() const { return isGlued; }
	bool isSliderMode() const { return isSlider; }
	double getUpdateFPS() const { return updateFPS; }

protected:
	bool isShadowHidden = true;
	bool isBandHiding = false;
	bool isGlued = false;
	bool isSlider = false;
	double updateFPS = 0.0;

	// ---- Left button, point drags and timers ----
public:
	// Ends a gesture still running, so that the pointer it hid is shown again.
	[[nodiscard]] CErrorChain* deinit() override;
	[[nodiscard]] CErrorChain* onMouseEnter() override;
	[[nodiscard]] CErrorChain* onMouseExit() override;
	[[nodiscard]] CErrorChain* onMouseMove(CAttrMap& params) override;
	[[nodiscard]] CErrorChain* onMousePress(CAttrMap& params) override;
	[[nodiscard]] CErrorChain* onMouseRelease(CAttrMap& params) override;
	// The release went elsewhere: the gesture ends as a release ends it, without its clicks.
	[[nodiscard]] CErrorChain* onMouseCancel() override;

	// A point drag from the press position (the drag counts from there) of the point, or of
	// what lies under (x, y) when none is given.
	[[nodiscard]] CErrorChain* beginPointDrag(const CPointRef& point, double x, double y, double pressX, double pressY);
	// Start positions and the limits that keep the selection's bounding box inside the plot.
	void prepareDragLimits(bool useGrabOffset);
	// One pointer movement into the selected points' positions (queued, not written).
	[[nodiscard]] CErrorChain* dragPoints(bool isMirrorLinked, bool isPrecision);
	// One movement into the selected points' bandwidth or dynamics (0..1).
	[[nodiscard]] CErrorChain* stepBandwidthDrag(bool isPrecision);
	[[nodiscard]] CErrorChain* stepDynamicsDrag(bool isPrecision);
	void stopBandwidthDrag();
	void stopDynamicsDrag();
	void stopPointDrag();
	[[nodiscard]] CErrorChain* handleDoubleClick(bool isCtrl, double x, double y, bool& isHandled);
	// A press not on a selected point.
	[[nodiscard]] CErrorChain* pressSelect(bool isShift, double x, double y);
	[[nodiscard]] CErrorChain* updateRubberBand(double x, double y);
	// The rectangle grown by 7 pixels on every side (unless it is thin) contains the point.
	bool isInRubberBand(double x, double y) const;
	// The scroll targets start from where the scroller views are.
	void updateScrollOffsets() override;
	// Moves the targets so that (x, y) (0..1 of the scrolled content, y from the bottom) lies
	// 20 pixels inside the visible part.
	void scrollIntoView(bool isFirst, double x, double y);
	// Every axis 15 % of the remaining way to its target.
	[[nodiscard]] CErrorChain* stepAutoScroll();
	// After a step of a gesture: the drawing takes the gesture's state (rubber band, drag flags).
	virtual void showGestureState() {}
	// Bound alike (not compared: what they resolve to).
	static bool isSameMinMaxTarget(const CTarget<CMinMax*>& a, const CTarget<CMinMax*>& b);

	CObject* getUpdateTimer() { return updateTimer.get(); }
	bool isGestureRunning() const { return isDraggingPoints; }
	bool isRubberBandActive() const { return isRubberBand; }
	bool isBandwidthDragActive() const { return bandwidthDrag.isActive; }
	const CDragInfo& getPointDrag() const { return pointDrag; }
	void getScrollTargets(double& x, double& y) const { x = scrollTargetX; y = scrollTargetY; }
	CTarget<CObject*> freqNotifyPopup;

protected:
	// A bandwidth or dynamics drag: its tracker and the selected points' start values.
	struct CValueDrag
	{
		CDragInfo drag;
		CArray<double> starts;
		bool isActive = false;
	};
	struct CStartPosition
	{
		double x = 0.0;
		double y = 0.0;
	};
	[[nodiscard]] CErrorChain* startValueDrag(CValueDrag& valueDrag, double CPointData::*field);
	[[nodiscard]] CErrorChain* stepValueDrag(CValueDrag& valueDrag, double CPointData::*field, bool isPrecision);
	void stopValueDrag(CValueDrag& valueDrag);
	// Steps of the gesture.
	[[nodiscard]] CErrorChain* routeDragMove(CAttrMap& params, bool isPrecision, bool& isPointStateChanged);
	[[nodiscard]] CErrorChain* addOnDrag(double x, double y, bool isMirrorLinked, bool isPrecision);
	void updateAxisLocks(bool isCtrl, bool isAlt);
	// A segment taken by a press moves only vertically.
	void lockPointDragHorizontally() override;
	[[nodiscard]] CErrorChain* pressOnSelection(bool isShift, double x, double y);
	[[nodiscard]] CErrorChain* startPressGesture(bool isCtrl, bool isAlt, double x, double y);
	[[nodiscard]] CErrorChain* releaseClick(bool isAlt, double x, double y);
	[[nodiscard]] CErrorChain* releaseRubberBand();
	[[nodiscard]] CErrorChain* shiftClickAdd(bool isShift, double x, double y);
	// The end shared by release and cancel: drags stopped (the pointer shown), flags cleared,
	// the moved values written as one undo step, the timers moved on.
	[[nodiscard]] CErrorChain* finishGesture(std::int32_t selectedCount, bool isSweep);
	void hookUpdateTimer(bool isHooked);
	// The vertical movement of every selected point: a shift, or a scale about the middle line.
	struct CVerticalMove
	{
		double dy = 0.0;
		double scale = 1.0;
		bool isScaling = false;
	};
	void dragPoint(std::int32_t i, const CPointRef& ref, const CVerticalMove& move, bool isGluedDrag);
	// Group scaling is on with "is-scale-multiple-points" for two or more band points.
	bool groupScaleFactor(double dragScale, double& scale) const;
	bool isLayerQueued(std::int32_t layerIndex) const;
	void mirrorOnLinkedLayer(const CPointRef& ref);
	void chooseScaleReference();
	[[nodiscard]] CErrorChain* firstMovement();
	// A band at (x, y) view pixels on the current layer while its count is below the maximum.
	[[nodiscard]] CErrorChain* addBandAt(double x, double y);
	double getViewHeight() const;
	CPointRef viewPointAt(double x, double y) const;
	bool axisScroll(bool isX, CView*& view, double& offset, double& ratio, double& size);

	// Press and gesture state.
	double pressX = 0.0;
	double pressY = 0.0;
	bool isPressDoubleClick = false;
	bool isShiftAtPress = false;
	bool isSelectionAtPress = false;
	bool isDraggingPoints = false;
	bool isAddOnDragPending = false;
	bool isRubberBand = false;
	bool isZoomRubberBand = false;
	bool isSimpleXYDrawing = false;
	bool isResetByDoubleClick = false;
	// A double-click switched bands on or off: the gesture's undo step is a type change, also
	// when switching off rewrote the remembered type beside the type.
	bool isBandSwitchByDoubleClick = false;
	double rubberBandX = 0.0;
	double rubberBandY = 0.0;
	double rubberBandWidth = 0.0;
	double rubberBandHeight = 0.0;
	double rubberAnchorX = 0.0;
	double rubberAnchorY = 0.0;
	double rubberCornerX = 0.0;
	double rubberCornerY = 0.0;
	// Window positions of the rubber band's edge images: top, bottom (image 50), left, right (60).
	std::int32_t rubberEdgeX[4] = {0, 0, 0, 0};
	std::int32_t rubberEdgeY[4] = {0, 0, 0, 0};
	CTarget<CObject*> updateTimer;
	CString hookedTimerName;

	// The point drag.
	CDragInfo pointDrag;
	bool isSegmentReversed = false;
	double grabOffsetX = 0.0;
	double grabOffsetY = 0.0;
	CArray<CStartPosition> startPositions;
	CPointRef scaleReference;
	double scaleSign = 1.0;
	CArray<CUIParam*> gestureParams;
	CValueDrag bandwidthDrag;
	CValueDrag dynamicsDrag;
	CArray<CPointRef> selectedCopy;

	// Auto-scroll.
	double scrollTargetX = 0.0;
	double scrollTargetY = 0.0;
	bool isScrollToSelection = false;

public:
	// ---- CSV files of the current layer's points ----
	// "csv-table-format": 1 xy pairs (frequency; value) in the xy parameter, 2 a band list
	// (frequency, gain, bandwidth, dynamics, filter-type name); anything else: the events do nothing.
	static constexpr std::int32_t kCSVFormatXY = 1;
	static constexpr std::int32_t kCSVFormatBands = 2;
	// The points a table may give when the layer has no count parameter.
	static constexpr std::int32_t kCSVMaxXYPoints = 999;

	// One row the loader took.
	struct CCSVEntry
	{
		double frequency = 0.0;
		CString valueText;
		double gain = 0.0;
		double bandwidth = 0.0;
		double dynamics = 0.0;
		CString filterType;
	};
	// The table's rows as entries of the layout, rows that do not fit skipped, at most maxEntries
	// (the first ones). A layout-1 table is completed with rows at 20 and 20000 Hz and sorted;
	// a layout-2 table is sorted. defaultDynamics: for rows without a dynamics cell.
	static void collectCSVEntries(CCSVTable& table, std::int32_t format, double defaultDynamics, std::int32_t maxEntries,
		CPtrList<CCSVEntry>& entries);
	// The dialogs the CSV events open (null: the shared one).
	void setFileDialog(CFileDialog* dialog) { fileDialog = dialog; }

protected:
	std::int32_t csvTableFormat() const;
	[[nodiscard]] CErrorChain* openCSVDialog(bool isSave);
	void fillCSVTable(CCSVTable& table, std::int32_t format) const;
	[[nodiscard]] CErrorChain* writeCSVFile(const CString& path, const CCSVTable& table) const;
	std::int32_t csvEntryLimit(const CLayerData& layer) const;
	double csvDefaultDynamics(const CLayerData& layer) const;
	// Writes the entries to the current layer's parameters inside the undo group.
	void writeCSVEntries(CLayerData& layer, std::int32_t format, const CPtrList<CCSVEntry>& entries);

	CFileDialog* fileDialog = nullptr;

public:
	// ---- Right button, wheel, extra buttons, zoom and pan ----
	// Main thread: the press copies the frequency under the pointer ("copy-freq-to-clipboard"),
	// starts a pan (alt, zooming enabled), a freehand path ("is-freehand-mode-allowed") or opens
	// the filter-type popup.
	[[nodiscard]] CErrorChain* onMousePressR(CAttrMap& params) override;
	// Main thread: writes the gesture as one "Control point position change"; a click off the
	// selection selects every point of the current layer.
	[[nodiscard]] CErrorChain* onMouseReleaseR(CAttrMap& params) override;
	// Main thread: the hovered band's bandwidth (with ctrl its dynamics) by "delta" times the
	// wheel precision (times the shift precision with shift); the band becomes the selected one.
	[[nodiscard]] CErrorChain* onMouseWheel(CAttrMap& params) override;
	// Main thread: "xbutton" 1 steps the hovered band's filter type up, 2 down, wrapping.
	[[nodiscard]] CErrorChain* onMouseXbuttonRelease(CAttrMap& params) override;
	// One step of drawing values along the pointer's path across the point columns; reset puts
	// the crossed points back to their defaults.
	[[nodiscard]] CErrorChain* drawAlongPath(bool reset, double x, double y);
	[[nodiscard]] CErrorChain* startPathDrawing(bool reset, double x, double y);
	// The x view and the alternative y view back to showing everything.
	[[nodiscard]] CErrorChain* resetZoom();
	// The zoom rectangle from the anchor to (endX, endY), fractions of the plot size; nothing
	// under a 10-pixel diagonal; no narrower than the views' minimum ratios.
	[[nodiscard]] CErrorChain* applyZoomRect(double endX, double endY);
	// Moves the visible window by fractions of the plot size.
	[[nodiscard]] CErrorChain* panView(double dx, double dy);
	// One pointer movement of a pan into the views' offsets.
	[[nodiscard]] CErrorChain* stepPan(bool isPrecision);
	// The corner a zoom rectangle starts at, fractions of the plot size.
	void setZoomAnchor(double x, double y)
	{
		zoomAnchorX = x;
		zoomAnchorY = y;
	}
	// The plot rectangle in view pixels; the layout places it, tests without one set it here.
	void setPlotRect(double x, double y, double width, double height)
	{
		plotX = x;
		plotY = y;
		plotWidth = width;
		plotHeight = height;
	}
	bool isPanning() const { return isPanningNow; }
	bool isPathDrawingActive() const { return isSimpleXYDrawing; }

protected:
	// The frequency under view pixel x on the current layer's x range, as copied.
	double frequencyAtPixel(double x);
	[[nodiscard]] CErrorChain* copyFrequency(double x);
	[[nodiscard]] CErrorChain* showFrequencyNotification();
	[[nodiscard]] CErrorChain* endRightGesture();
	void selectLayerPoints(std::int32_t layerIndex);
	// The wheel's target in value mode (simple-xy or slider), or none.
	CPointRef wheelValueTarget(double x) const;
	[[nodiscard]] CErrorChain* wheelValue(const CPointRef& target, double step);
	[[nodiscard]] CErrorChain* wheelBandwidth(double step, bool isCtrl);
	// A scroller view's offset, ratio and minimum ratio on one axis; false when it does not resolve.
	bool scrollState(CView* view, bool horizontal, double& offset, double& ratio, double& minRatio) const;
	[[nodiscard]] CErrorChain* zoomAxis(CView* view, bool horizontal, double a, double b);

	double lastPathX = 0.0;
	double lastPathY = 0.0;
	double pathLength = 0.0;
	double zoomAnchorX = 0.0;
	double zoomAnchorY = 0.0;
	CTarget<CObject*> freqNotifyTimer;
};

} // namespace zem
