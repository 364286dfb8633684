#pragma once

#include "Core/CArray.h"
#include "Core/CPtrList.h"
#include "Core/CString.h"
#include "Core/CTarget.h"
#include "Other/CPixelOp.h"
#include "UI/CPreparedImage.h"
#include "UI/ColorArithmetic.h"
#include "UI/Controls/CControlSurfaceEvents.h"

#include <cstdint>

namespace zem {

class CBrush;
class CColor;
class CColorSwatch;

// The surface's drawing: the point views, segments and slider tracks made from the layers'
// points, the plot rectangle with the rulers' ranges, the point-number labels and slider
// hairlines, and the display list that prepareDraw builds from them and draw plays. Everything is
// resolved in prepareDraw (main thread); draw (render threads) only blits prepared images, runs
// prepared pixel operations and fills regions.
class CControlSurfaceVisual : public CControlSurfaceEvents
{
public:
	// The room for slider tracks; a layer with more points in slider mode gets the first ones.
	static constexpr std::int32_t kMaxSliders = 30;

	// One entry of the display list.
	struct CDrawItem
	{
		enum EKind
		{
			kImage = 0,
			kFill = 1,
			kPolyline = 2
		};
		std::int32_t kind = kImage;
		std::int32_t x = 0;
		std::int32_t y = 0;
		// The draw region to clip to (1: the view's clip) or, for a fill, to fill.
		std::int32_t region = 1;
		bool tileH = false;
		bool tileV = false;
		const CColor* colour = nullptr;
		std::int32_t alpha = 255;
		CPreparedImage image;
		CArray<CPixelPoint> points;
		CPixelOp pixelOp;
		// What an image item was made from: its index, opacity and colour name.
		std::int32_t imageIndex = -1;
		double opacity = 1.0;
		CString colorName;
	};

	// Main thread: the layout moved or resized the view: plot, point views, hairlines.
	[[nodiscard]] CErrorChain* handleViewAreaUpdate(const CAreaRect& total, const CAreaRect& clip) override;
	// Main thread: settles pending state and builds the display list; false: nothing to draw.
	bool prepareDraw() override;
	// Render thread: plays the display list.
	void draw(CSector& sector) override;
	// Main thread: point views, segments, slider tracks and labels from the layers' points.
	[[nodiscard]] CErrorChain* rebuildPointViews() override;
	// Main thread: in slider mode only the sliders whose point changed are repainted.
	void invalidateChangedPoints() override;
	// The slider whose track rectangle holds the view pixel; none outside slider mode.
	CPointRef findSliderAt(double x, double y) const override;
	void updatePlotArea();
	void updateRulerRanges();
	[[nodiscard]] CErrorChain* updateHairlines();
	bool isPointHighlighted(const CPointView& view) const;
	void addPolylineItem(const CPixelPoint* points, std::int32_t count, const CBrush* brush, const CColor* colour, std::int32_t alpha);

	double getPlotX() const { return plotX; }
	double getPlotY() const { return plotY; }
	double getPlotWidth() const { return plotWidth; }
	double getPlotHeight() const { return plotHeight; }
	std::int32_t getDrawItemCount() const { return drawItemCount; }
	const CDrawItem& getDrawItem(std::int32_t index) const { return *displayList[index]; }
	std::int32_t getSliderCount() const { return sliderCount; }
	const CSliderTrack& getSliderTrack(std::int32_t index) const { return sliderTracks[index]; }
	const CPointRef& getSliderPoint(std::int32_t index) const { return sliderPoints[index]; }
	// The vertical flag of the layer of the last point view made: the drag's active axis.
	bool isActiveAxisVertical() const { return isLastViewVertical; }
	std::int32_t getPointViewRebuildCount() const { return pointViewRebuilds; }
	std::int32_t getLabelViewCount() const { return labelViews.count(); }
	CView* getLabelView(std::int32_t index) const { return index >= 0 && index < labelViews.count() ? labelViews[index]->get() : nullptr; }
	bool isPointViewRebuildPending() const { return isRebuildPending; }
	std::int32_t getHairlineViewCount() const { return hairlineViews.count(); }
	CView* getHairlineView(std::int32_t index) const { return index >= 0 && index < hairlineViews.count() ? hairlineViews[index]->get() : nullptr; }

	// What the mouse handling, the sweep and the selection add to the picture. They are set by
	// their owners (and by tests) until those keep the state themselves.
	struct CDrawInputs
	{
		bool isRubberBandActive = false;
		bool isZoomRubberBand = false;
		bool isSimpleXYDrawing = false;
		bool isDraggingPoints = false;
		bool isAddOnDragPending = false;
		bool isPopupJustOpened = false;
		bool isSweepHoldingPoints = false;
		bool isSegmentReversed = false;
		CPointRef sweepPoint;
		// The rubber band in view pixels and its four edge images' window positions: top,
		// bottom (image 50), left, right (image 60).
		double rubberX = 0.0;
		double rubberY = 0.0;
		double rubberWidth = 0.0;
		double rubberHeight = 0.0;
		std::int32_t edgeX[4] = {0, 0, 0, 0};
		std::int32_t edgeY[4] = {0, 0, 0, 0};
	};
	CDrawInputs drawInputs;

protected:
	// Steps of rebuildPointViews.
	CColorSwatch* layerSwatch(CLayerData& layer);
	void addPointView(std::int32_t layerIndex, CLayerData& layer, CColorSwatch& swatch, std::int32_t orderIndex, CErrorChain*& refused);
	void addSliderTrack(const CPointView& view, const CLayerData& layer, std::int32_t layerIndex, std::int32_t point);
	void addSegment(std::int32_t layerIndex, const CLayerData& layer, std::int32_t point, std::int32_t next);
	[[nodiscard]] CErrorChain* updateLabels();
	[[nodiscard]] CErrorChain* placeLabel(CView& label, const CPointView& view);
	// Steps of prepareDraw.
	void settlePendingState();
	bool hasAnythingToDraw() const;
	CDrawItem& addItem(std::int32_t kind);
	void addImageItem(std::int32_t index, std::int32_t x, std::int32_t y, std::int32_t region, double opacity, const CColor* tint);
	void addFillItem(std::int32_t region, const CColor* colour);
	void addSliderItems();
	void addCrosshairAndSegments();
	void addPointMarkers(bool hideOthers);
	void addAnchorLine(std::int32_t viewIndex, const CPointView& view);
	void addSnapMarker();
	void addOutlines(bool hideOthers);
	void addRubberBand();
	bool isSkippedPoint(const CPointView& view, bool skipHidden) const;
	bool isHovered(const CPointRef& ref) const;
	bool isSelected(const CPointRef& ref) const;
	bool isCurrent(const CPointRef& ref) const;
	// The colour of a palette name (the view's colour name while drawing); null without palette.
	const CColor* namedColor(const CString& name) const;
	// The hue of a window x across the view, on the modifier colour.
	const CColor* hueColor(CColorRampCache& ramp, double hue);
	double viewOriginX() const;
	double viewOriginY() const;

	// The display list; items past the count are kept for reuse, so an unchanged frame
	// allocates nothing.
	CPtrList<CDrawItem> displayList;
	std::int32_t drawItemCount = 0;
	CPtrList<CColorRampCache> pointRamps;
	CColorRampCache snapRamp;
	CString currentColorName;
	CArray<std::int32_t> anchorRegions;

	// Slider mode.
	std::int32_t sliderCount = 0;
	CSliderTrack sliderTracks[kMaxSliders] = {};
	CPointRef sliderPoints[kMaxSliders] = {};
	std::int32_t sliderKnobX[kMaxSliders] = {};
	std::int32_t sliderKnobY[kMaxSliders] = {};
	double sliderRects[kMaxSliders][4] = {};
	CArray<CPointViewState> pointViewStates;

	CPtrList<CTarget<CView*>> labelViews;
	CPtrList<CTarget<CView*>> hairlineViews;
	bool isLastViewVertical = false;
	bool isRebuildPending = false;
	bool isSliderLimitLogged = false;
	std::int32_t pointViewRebuilds = 0;

	// ---- The pointer gestures' state in the picture ----
public:
	void showGestureState() override;
};

} // namespace zem
