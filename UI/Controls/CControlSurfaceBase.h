#pragma once

#include "Audio/CAudioInterfaceClient.h"
#include "Core/CPtrList.h"
#include "Core/CTreeMap.h"
#include "Other/CColor.h"
#include "UI/CDynamicPalette.h"
#include "UI/CGlobalSettings.h"
#include "UI/CTextView.h"
#include "UI/CUIParamUndoGroup.h"
#include "UI/CUIParamValues.h"
#include "UI/Controls/CControlSurfaceSelection.h"
#include "UI/Controls/CControlSurfaceStructs.h"
#include "UI/Controls/CControlSurfaceSweep.h"
#include "UI/Controls/CRuler.h"
#include "UI/Controls/CSpectrumContainer.h"

#include <cstdint>

namespace zem {

// The surface's configuration, layers and points: start-up from the attributes, the layers'
// records, the mapping between positions and parameter values, and the points following their
// UI parameters. Every point is element i of its layer's UI parameters; the surface owns only
// that mirror. Main thread only, no locks.
class CControlSurfaceBase : public CControlSurfaceStructs
{
public:
	static constexpr std::int32_t kColorSlotCount = 7;
	static constexpr std::int32_t kExportedStartCount = 7;

	CControlSurfaceBase();
	~CControlSurfaceBase() override;

	// Main thread: the configuration, targets, undo group, colour slots and band auto types.
	[[nodiscard]] CErrorChain* init() override;
	// Main thread, after the layers registered: "control-surface-ready", then
	// "colorized-bands-enable-changed".
	[[nodiscard]] CErrorChain* initChilds() override;

	bool isSelectedParamElement(CUIParam* uiParam, std::int32_t element) override;
	bool isColorizedBandsEnabled() override { return isColorizedBands; }
	double getBandColorValue(std::int32_t band) override;
	bool updateCurrentGraphs(std::int32_t index, CArray<int>& currentSet, CArray<int>& previousSet) override;
	// The points' weights and the snap marker follow the new curves.
	[[nodiscard]] CErrorChain* onGraphUpdated() override;

	// Nothing here; the input part follows the scroll targets.
	virtual void updateScrollOffsets() {}
	// Nothing here; the drawing part builds the point views.
	[[nodiscard]] virtual CErrorChain* rebuildPointViews() { return nullptr; }

	// Layers. A new record with the name; returns its index.
	std::int32_t registerLayer(const CString& name);
	std::int32_t getLayerCount() const { return layers.count(); }
	CLayerData* getLayer(std::int32_t index) const;
	std::int32_t findLayerByName(const CString& name) const;
	// A parameter of the layer became active (the flag is recomputed) or inactive (set).
	void updateLayerActivity(std::int32_t layerIndex);
	void setLayerInactive(std::int32_t layerIndex);
	// After a change of a field the drawing uses.
	void requestLayoutUpdate();

	// After points moved: a layout update (the slider mode's repaint of changed sliders is the
	// drawing's).
	virtual void invalidateChangedPoints() { requestLayoutUpdate(); }

	// Points. Null for an invalid reference.
	CPointData* getPoint(const CPointRef& ref) const;
	// Grows the list to index + 1 records, each new one a copy of the layer's default point.
	CPointData* getPointData(CLayerData& layer, std::int32_t index) const;
	// Between a position on an axis (0 x, 1 y) and the normalised value of the layer's parameter.
	double positionToNorm(std::int32_t axis, std::int32_t layerIndex, double position) const;
	double normToPosition(std::int32_t axis, std::int32_t layerIndex, double norm) const;
	static double clampPosition(double value);
	// The count parameter's value and maximum in the group (-1: its own).
	[[nodiscard]] CErrorChain* getPointCount(
		std::int32_t layerIndex, std::int32_t& count, std::int32_t& maximum, std::int32_t group) const;

	// Points following their parameters: a change of elements first .. first + count - 1
	// (count below 1: all) of one of the layer's UI parameters.
	[[nodiscard]] virtual CErrorChain* onLayerParamChange(
		std::int32_t layerIndex, CUIParam* uiParam, std::int32_t first, std::int32_t count);
	// A new point count; a grown count reads the new elements first.
	[[nodiscard]] CErrorChain* setPointCount(std::int32_t layerIndex, std::int32_t count);
	// The layer's rebuilt initial points; points that existed keep their place and filter type.
	void setLayerPoints(std::int32_t layerIndex, const CPtrList<CPointData>& newPoints);
	// Reads the point's element of one parameter (null: all); changed is set when x was read.
	void readPointFromParams(const CPointRef& ref, CUIParam* uiParam, bool& changed);
	void updatePointOrder(std::int32_t layerIndex);
	// Re-reads every parameter of the layer; errors are logged.
	void refreshLayer(std::int32_t layerIndex);

	// The filter-mode value of the point's element, -1 without one.
	std::int32_t getPointFilterType(const CPointRef& ref) const;
	// The current group of the layer's x, else y, else xy parameter; -1 without one.
	std::int32_t getLayerGroup(std::int32_t layerIndex) const;
	// The point's number ("1", "2", ...) within the shown limits; empty otherwise.
	CString getPointLabel(const CPointRef& ref) const;
	// The nearest point view within maxDist pixels (scaled), searched from the end of the list so
	// that a later view wins a tie; -1 when none. Hit rectangles include left and top only.
	std::int32_t findPointViewAt(bool editableOnly, bool xOnly, bool ignoreRect, double x, double y, double maxDist) const;
	// The nearest segment within "max-dist-to-segment" of the pointer (view pixels) and not within
	// "min-dist-to-segment-vertex" of its ends; the first one wins a tie; -1 when none.
	std::int32_t findSegmentAt(bool editableOnly, double x, double y) const;
	// The segment's point nearest to the pointer (view pixels) into out (window pixels); the
	// fraction of the way from its start, 0 for a segment shorter than 0.001 pixels.
	double projectOnSegment(const CSegment& segment, double& outX, double& outY, double x, double y) const;
	void setSegments(const CArray<CSegment>& made) { segments = made; }
	const CArray<CPointView>& getPointViews() const { return pointViews; }
	// The drawing's point views (the hit tests' view of the points).
	void setPointViews(const CArray<CPointView>& views) { pointViews = views; }

	// Removes the point in the group (or in each listed group): outside simple-xy mode the last
	// band moves into the hole and the count drops; in simple-xy mode later points move down and
	// the end points only have their y reset. With commit one "Control point remove" step.
	[[nodiscard]] CErrorChain* removePoints(const CPointRef& ref, bool isTemporary, std::int32_t group, bool doCommit,
		const CArray<std::int32_t>* groups = nullptr);
	// Simple-xy mode: the point's y back to its parameter's default, written at once.
	[[nodiscard]] CErrorChain* resetPointY(const CPointRef& ref);

	// Writing edits. The point's current position goes to its parameters with the next commit.
	void markPointMoved(const CPointRef& ref);
	// A relative move of a (linked) point's parameter values, applied with the next commit.
	void addPendingMove(const CPendingMove& move) { pendingMoves.add(move); }
	// Writes everything queued: one setValueList per run of consecutive elements of a parameter,
	// inside the undo group (the caller commits it under its name).
	[[nodiscard]] CErrorChain* commitPendingMoves();
	// Simple-xy mode: the layer's elements back into ascending x order (a new point after equal
	// x), references to moved points following them.
	[[nodiscard]] CErrorChain* sortSimpleXYPoints(std::int32_t layerIndex, bool doApply, std::int32_t group, const CPointData* newPoint);
	// During a gesture the audio side's echoes wait, so they cannot fight the drag.
	void holdLayerParams();
	[[nodiscard]] CErrorChain* unholdLayerParams();
	// Set by the point drag; references follow a re-sort only while it runs.
	void setPointDragState(bool isRunning, bool isFirstMoveDone);
	const CPointRef& getHoveredPoint() const { return hoveredPoint; }
	void setHoveredPoint(const CPointRef& ref) { hoveredPoint = ref; }

	// Makes the requested key's selection current (made on first use); clicked points of
	// selection parameters shared by all groups carry over.
	[[nodiscard]] CErrorChain* switchSelectionSet();
	CControlSurfaceSelection* getSelection() const { return selection; }
	const CString& getSelectionKey() const { return selectionKey; }
	// Asks for one readout update, posted to the surface itself.
	void postUpdateExportedReadouts();

	const CArray<CBandAutoType>& getBandAutoTypes() const { return bandAutoTypes; }
	std::int32_t getRulerCount() const { return rulers.count(); }
	CRuler* getRuler(std::int32_t index) const { return index >= 0 && index < rulers.count() ? rulers[index]->get() : nullptr; }
	std::int32_t getCurrentLayer() const { return currentLayer; }
	bool isFreehandModeAllowed() const { return isFreehandAllowed; }
	bool isSimpleXYParamMode() const { return isSimpleXYMode; }
	std::int32_t getDrawRegion(std::int32_t index) const { return index >= 0 && index < 3 ? drawRegions[index] : -1; }
	CUIParamUndoGroup& getUndoGroup() { return undoGroup; }

	// ---- Adding bands, band modes, readouts and the unhold timer ----
	// A band at a position in view pixels: element n (the count) of every bound parameter, the
	// count raised, the new band selected alone, one "Control point add" step. A temporary add
	// (the sweep) makes no step and takes the sweep's type and width; group -1: each parameter's
	// own. In simple-xy mode the point is inserted into the sorted list instead.
	[[nodiscard]] CErrorChain* addPoint(std::int32_t layerIndex, bool isTemporary, std::int32_t group, double x, double y);
	// Octaves to the nearest band that is on (x position 0..1), within 0.25 .. 2.5; the default
	// without such a band.
	double snapBandwidth(std::int32_t layerIndex, double px, double defaultWidth) const;
	// The type the first "add-band-auto-types" row whose range holds the frequency at the x
	// position gives; 0 when none does.
	std::int32_t getAutoFilterType(std::int32_t layerIndex, double px) const;
	// The point the last add made; none when it made none.
	const CPointRef& getAddedPoint() const { return addedPoint; }
	// The filter-type list at the band under the pointer ("popup-toggle").
	[[nodiscard]] CErrorChain* openFilterTypePopup(double x, double y);
	// What "popup-toggle" gets: the popup at the pointer, the layer's type list, the selected
	// band's type as the selected item.
	void buildFilterTypePopupParams(const CLayerData& layer, double x, double y, CAttrMap& params) const;
	// Off keeps the type as the previous one; on restores it (or the auto type of an untyped
	// band). Raises "band-mode-changed". isRepositioned: turned on while glued points move.
	[[nodiscard]] CErrorChain* toggleBandMode(const CPointRef& ref, bool onlyTurnOn, bool doCommit, bool& isRepositioned);
	// Slider mode: the band under the pointer (and its linked layer's) back to its defaults.
	void resetBandAt(bool withLinked, double x, double y);
	// The element's parameters back to their defaults (-1: all elements, the count too); undo
	// step -1: each parameter its own step.
	void resetPointParams(const CLayerData& layer, std::int32_t element, std::int32_t undoStep);
	void resetPoint(const CPointRef& ref);
	// The "curpos-" attributes from the pointer and the band it shows.
	[[nodiscard]] CErrorChain* updateReadouts();
	// Note name and cents of a frequency (A4 = 440 Hz); empty and 0 for f <= 0 or not finite.
	static CString getNoteName(double frequency, std::int32_t& cents);
	static void colorToRGB(const CColor::CRgb& color, std::int32_t& red, std::int32_t& green, std::int32_t& blue);
	// "curpos-db-delta": the level difference of two spectra at the pointer's column.
	[[nodiscard]] CErrorChain* updateDbDelta();
	// "current-graph-point": the hovered or current band, -1 for an "Off" band unless forced.
	[[nodiscard]] CErrorChain* updateCurrentGraphPoint(bool force);
	// After a gesture: the held values are let through at the timer's first tick.
	[[nodiscard]] CErrorChain* startUnholdTimer();
	// The timer ticked (or a new gesture came): the timer goes, held values are released.
	[[nodiscard]] CErrorChain* stopUnholdTimer();
	bool isUnholdTimerRunning() const { return unholdTimer != nullptr; }
	// Where the pointer is (view pixels) and whether it left the view, for a readout update
	// without a hover (the hover keeps them too).
	void setReadoutPointer(double x, double y, bool isOutside);
	// Set when the filter-type popup was raised; the drawing takes it once.
	bool takePopupOpen();
	CControlSurfaceSweep& getSweep() { return sweep; }
	void setCurrentLayer(std::int32_t index) { currentLayer = index; }

	CTarget<CGlobalSettings*> globalSettings;
	CTarget<CObject*> graph;
	CTarget<CAudioInterfaceClient*> interfaceClient;
	CTarget<CColorSwatch*> colorSwatch;
	CTarget<CDynamicPalette*> palette;
	CTarget<CView*> scrollerBaseViewX;
	CTarget<CView*> scrollerBaseViewY;
	CTarget<CView*> scrollerBaseViewYAlt;
	CTarget<CSpectrumContainer*> spectrumContainer;

protected:
	void readConfiguration();
	void readBandAutoTypes();
	void bindRulers();
	[[nodiscard]] CErrorChain* setExportedStartValues();
	void setColorSlotNames();
	// Steps of onLayerParamChange.
	[[nodiscard]] CErrorChain* followSelectionParam(std::int32_t layerIndex, CUIParam* uiParam);
	void updateSelectionKey(std::int32_t layerIndex, const CLayerData& layer);
	void readFilterTypes(CLayerData& layer, CUIParam* uiParam, std::int32_t from, std::int32_t to);
	// An axis's range and the display values of its parameter at normalised 0 and 1.
	struct CAxisMapping
	{
		CMinMax* range = nullptr;
		double d0 = 0.0;
		double d1 = 0.0;
	};
	bool axisMapping(std::int32_t axis, std::int32_t layerIndex, CAxisMapping& map) const;
	// The ratio of pixels to window points.
	double pixelScale() const;
	// Hover and selection emptied, no band written to the selection parameters.
	void clearHoverAndSelection();
	// Steps of commitPendingMoves.
	void queueMoveValues(const CPendingMove& move);
	void queuePointValues(std::int32_t layerIndex, std::int32_t point);
	void queueValue(const CLayerData& layer, std::int32_t layerIndex, EParamRole role, std::int32_t element, const CUIParamValues& values);
	void writeValueRuns();
	void writeRun(CUIParam* uiParam, std::int32_t first, std::int32_t count);
	void remapPointRef(CPointRef& ref, std::int32_t layerIndex) const;
	[[nodiscard]] CErrorChain* removeInGroup(CLayerData& layer, const CPointRef& ref, CUIParam* uiParam, std::int32_t group, std::int32_t count);

	// One value of a commit: parameters in layer and role order, elements ascending, a later
	// value of the same element replacing an earlier one.
	struct CQueuedValue
	{
		std::int32_t paramOrder = 0;
		std::int32_t element = 0;
		std::int32_t sequence = 0;
		CUIParam* uiParam = nullptr;
		CUIParamValues values;
	};
	// One element of a simple-xy re-sort.
	struct CSortPair
	{
		std::int64_t key = 0;
		std::int32_t earlier = -1;
		double x = 0.0;
		double y = 0.0;
	};

	// Plot geometry (the first layout replaces the start size).
	double plotX = 0.0;
	double plotY = 0.0;
	double plotWidth = 0.0;
	double plotHeight = 0.0;

	// Configuration.
	double brushSizeHorizonSegment = 0.0;
	double brushSizeHoveredSegment = 0.0;
	double brushSizeSegment = 0.0;
	double freehandRightButtonDelta = 0.0;
	bool isCopyFreqToClipboard = false;
	bool isDblClickAddPoint = false;
	bool isDrawSegments = false;
	bool isExportX = false;
	bool isExportY = false;
	bool isExportBW = false;
	bool isExportDyn = false;
	bool isFreehandAllowed = false;
	bool isGainShown = false;
	bool isReadoutPositionFixed = false;
	bool isScaleMultiplePoints = false;
	bool isSelectionAreaEnabled = false;
	bool isSimpleXYIgnoreMinMax = false;
	bool isSimpleXYMode = false;
	bool isSnapAddBand = false;
	bool isSnapAddBandToCurrent = false;
	bool isSweepingEnabled = false;
	bool isZoomingEnabled = false;
	bool isCrosshairShown = false;
	bool isColorizedBands = false;
	double maxDistToSegment = 0.0;
	std::int32_t maxPointNumberShown = 0;
	std::int32_t maxPointNumberShownGroups = 0;
	double minDistToSegmentVertex = 0.0;

	CArray<CBandAutoType> bandAutoTypes;
	std::int32_t drawRegions[3] = {-1, -1, -1};
	CPtrList<CTarget<CRuler*>> rulers;
	CTarget<CTextView*> zoomLabel;
	CUIParamUndoGroup undoGroup;

	CPtrList<CLayerData> layers;
	std::int32_t currentLayer = 0;

	CPointRef hoveredPoint;
	CArray<CPointRef> hoveredPoints;

	CControlSurfaceSelection* selection = nullptr;
	CString selectionKey;
	CTreeMap<CString, CControlSurfaceSelection*> selections;

	bool isReadoutsDirty = false;
	bool isReadoutUpdatePosted = false;
	bool isSimpleXYPending = false;

	CArray<CPointView> pointViews;
	CArray<CSegment> segments;
	CPointRef grabbedPoint;
	bool isPointDragRunning = false;
	bool isPointDragFirstMoveDone = false;

	// The write queue; kept between commits so that a drag allocates only on its first step.
	CArray<CPendingMove> pendingMoves;
	CArray<int> wholeLayers;
	CArray<CPointRef> queuedPoints;
	CArray<CQueuedValue> queuedValues;
	CArray<int> resortLayers;
	CArray<CUIParamValues> runRecords;
	CArray<CSortPair> sortPairs;
	CArray<int> sortRemap;

	// ---- Adding bands, band modes and readouts ----
	std::int32_t autoFilterTypeOf(double frequency) const;
	// The plain frequency of an x position through the layer's x (or xy) parameter's bridge.
	bool frequencyAt(const CLayerData& layer, std::int32_t layerIndex, double px, double& frequency) const;
	[[nodiscard]] CErrorChain* addSimpleXYPoint(std::int32_t layerIndex, std::int32_t group, double px, double py, std::int32_t& index);
	void writeNewBand(CLayerData& layer, std::int32_t layerIndex, bool isTemporary, std::int32_t group, std::int32_t n,
		double px, double py, bool& isSnapped);
	// Readout steps.
	CPointRef findReadoutPoint() const;
	bool isReadoutUnavailable(CLayerData& layer, bool hasReadoutPoint) const;
	[[nodiscard]] CErrorChain* hideAllReadouts();
	void readoutPosition(double& x, double& y, double& height) const;
	bool hasSnapPoint() const;
	[[nodiscard]] CErrorChain* updateXReadout(CLayerData& layer, const CPointData* point, double width, double x);
	[[nodiscard]] CErrorChain* updateYReadout(CLayerData& layer, std::int32_t layerIndex, const CPointData* point,
		double height, double y, double& v);
	[[nodiscard]] CErrorChain* updateWidthReadouts(CLayerData& layer, const CPointData* point);
	[[nodiscard]] CErrorChain* updateAlignment(bool hasV, double v);
	[[nodiscard]] CErrorChain* updateHideFlagsAndColor(bool isOutside, const CPointRef& readout, std::int32_t readoutLayer);
	[[nodiscard]] CErrorChain* setTextAndOpacity(const char* name, const char* opacityName, const CString& text);

	CPointRef addedPoint;
	bool isPopupOpen = false;
	CAreaRect crosshairX;
	CAreaRect crosshairY;
	CObject* unholdTimer = nullptr;
	// A timer that ticked; released at the next start (it may not go inside its own tick).
	CObject* spentUnholdTimer = nullptr;
	CControlSurfaceSweep sweep;

	// ---- Hover, focus, snap marker, curve weights and the selection's surface side ----
public:
	friend class CControlSurfaceSelection;

	// The pointer at (x, y) view pixels: the hovered point, else segment, the hovered slider and
	// the snap marker.
	[[nodiscard]] CErrorChain* updateHover(double x, double y);
	// Where a drag acts, in view pixels: the grabbed point, or the grabbed place on a selected
	// segment. False without one.
	bool getFocusPosition(double& x, double& y) const;
	// Where a click on the curve would add a band (0, 0: nowhere).
	void updateSnapPoint();
	// Glued mode: each point's level on the summary curve and its weight from its own curve's slope.
	[[nodiscard]] CErrorChain* updatePointWeights();
	// The key ("Group=…,Bridge=…") whose selection the next switch makes current.
	void requestSelectionKey(const CString& key) { requestedSelectionKey = key; }
	const CString& getRequestedSelectionKey() const { return requestedSelectionKey; }
	// A point may be selected: valid, its layer active, showing its points and not drawn freehand.
	bool isPointSelectable(const CPointRef& ref) const;
	const CPointRef& getCurrentPoint() const { return currentPoint; }
	const CPointRef& getPendingPoint() const { return pendingPoint; }
	const CPointRef& getSavedCurrentPoint() const { return savedCurrentPoint; }
	const CArray<CPointRef>& getHoveredPoints() const { return hoveredPoints; }
	std::int32_t getHoveredSegment() const { return hoveredSegment; }
	const CPointRef& getHoveredSlider() const { return hoveredSlider; }
	double getSnapX() const { return snapX; }
	double getSnapY() const { return snapY; }
	const CArray<CSegment>& getSegments() const { return segments; }
	void markReadoutsDirty() { isReadoutsDirty = true; }
	bool isReadoutsMarked() const { return isReadoutsDirty; }
	// Set by the mouse handling.
	void setMouseOutside(bool isOutside) { isMouseOutside = isOutside; }
	void setPanning(bool isRunning) { isPanningNow = isRunning; }
	void setGrabbedPoint(const CPointRef& ref) { grabbedPoint = ref; }
	void setGrabbedSegment(std::int32_t index, double fraction);
	void setGluedReposition(bool isOn) { isGluedReposition = isOn; }
	bool isGluedRepositionOn() const { return isGluedReposition; }

protected:
	// The slider whose track holds the pointer (view pixels); none here, the slider layout
	// answers.
	virtual CPointRef findSliderAt(double, double) const { return CPointRef{}; }
	// A grabbed segment moves only vertically: the point drag locks its horizontal axis,
	// keeping the position reached so far.
	virtual void lockPointDragHorizontally() {}
	// The graph's current band follows the hovered or current point.
	[[nodiscard]] CErrorChain* followCurrentGraphPoint() { return updateCurrentGraphPoint(false); }
	void followCursor(CLayerData& layer, std::int32_t layerIndex, std::int32_t from, std::int32_t to);
	// True when the layer was handled (simple-xy mode with an active, bridged xy parameter).
	bool readSimpleXYFromBridge(CLayerData& layer, std::int32_t layerIndex);
	void carryClickedPoints(const CControlSurfaceSelection& previous);
	double viewWidth() const;
	double viewHeight() const;
	double pointPixelX(double x) const { return plotX + clampPosition(x) * plotWidth; }
	double pointPixelY(double y) const { return plotY + (1.0 - clampPosition(y)) * plotHeight; }

	CString requestedSelectionKey;
	CPointRef currentPoint;
	CPointRef pendingPoint;
	CPointRef savedCurrentPoint;
	std::int32_t hoveredSegment = -1;
	CPointRef hoveredSlider;
	double snapX = 0.0;
	double snapY = 0.0;
	std::int32_t grabbedSegment = -1;
	double grabFraction = 0.0;
	bool isGluedReposition = false;
	bool isMouseOutside = true;
	bool isPanningNow = false;
	// The last pointer position the hover saw (view pixels), where the snap marker looks.
	double pointerX = 0.0;
	double pointerY = 0.0;

public:
	// ---- Freeform drawing (CControlSurfaceFreeform.cpp) ----
	// On: the layer's xy pairs become freeformPointCount evenly spaced pairs on a smooth curve
	// through them (y 0 outside their span); off: the pairs thinned to those that deviate at
	// least freeformDistanceThreshold from the line through their neighbours. One undo step
	// "Freeform drawing mode toggle"; nothing when the layer is in that state already.
	[[nodiscard]] CErrorChain* setFreeformDrawing(std::int32_t layerIndex, bool isOn);
	// The most points switching on makes (the parameter side's element limit keeps far above).
	static constexpr std::int32_t kMaxFreeformPoints = 4096;
};

} // namespace zem
