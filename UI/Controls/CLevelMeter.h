#pragma once

#include "Core/CArray.h"
#include "Core/CClassDescriptor.h"
#include "Core/CPtrList.h"
#include "Core/CTarget.h"
#include "Other/CColor.h"
#include "UI/CMinMax.h"
#include "UI/Controls/CLevelMeterBase.h"
#include "UI/Controls/CRuler.h"

#include <cstdint>

namespace zem {

class CImageLayer;
class CKnob;
struct CImageBlit;

// "ui:level-meter": the lamp meter. For every channel (or band) of its first listener it draws a
// column of lamps lit from the start of the scale up to the level, a peak lamp and, on meters
// that show the threshold, a line across the column; in density mode the lamps glow by how long
// the level recently stayed on them. The lamps come from strips rendered once per layout or
// colour change, so a frame only places pieces of them. The meter sets its scale ruler's ends so
// that the labels line up with the lamps, and forwards pointer gestures to a target knob (the
// threshold dragged on the input meter). Main thread, except draw (render threads), which only
// runs the draw list of the last prepareDraw.
class CLevelMeter : public CLevelMeterBase
{
public:
	// One piece of the frame: a strip piece or peak lamp (an image) or a threshold line (a fill).
	struct CDrawItem
	{
		double opacity = 1.0;
		double regionX = 0.0;
		double regionY = 0.0;
		double regionWidth = 0.0;
		double regionHeight = 0.0;
		std::int32_t imageX = 0;
		std::int32_t imageY = 0;
		CImageLayer* image = nullptr;
		const CColor* colour = nullptr;
		CImageBlit* prepared = nullptr;
		bool hasRegion = false;
	};
	// A lamp interval of getLampRange: lamps lo .. hi, the two ends partly covered.
	struct CLampRange
	{
		std::int32_t lo = 0;
		double loCoverage = 0.0;
		std::int32_t hi = 0;
		double hiCoverage = 0.0;
	};

	CLevelMeter();
	~CLevelMeter() override;

	// Main thread.
	[[nodiscard]] CErrorChain* init() override;
	[[nodiscard]] CErrorChain* initChilds() override;

	// Main thread: the zone and peak-time UI parameters, then the base's.
	void onRegisterUIParam(CUIParam* uiParam) override;
	[[nodiscard]] CErrorChain* onUIParamChange(CUIParam* uiParam, std::int32_t first, std::int32_t count) override;

	// Main thread, from the listeners.
	[[nodiscard]] CErrorChain* onMeterValue() override;
	void onChannelLevel(std::int32_t listenerIndex, std::int32_t channel, double time) override;
	void onBandLevel(std::int32_t listenerIndex, std::int32_t band, double time) override;

	// Main thread: with a target knob the gesture goes to it (the threshold dragged on the meter).
	[[nodiscard]] CErrorChain* onMouseEnter() override;
	[[nodiscard]] CErrorChain* onMouseExit() override;
	[[nodiscard]] CErrorChain* onMouseMove(CAttrMap& params) override;
	[[nodiscard]] CErrorChain* onMousePress(CAttrMap& params) override;
	[[nodiscard]] CErrorChain* onMousePressR(CAttrMap& params) override;
	[[nodiscard]] CErrorChain* onMouseRelease(CAttrMap& params) override;
	[[nodiscard]] CErrorChain* onMouseReleaseR(CAttrMap& params) override;
	[[nodiscard]] CErrorChain* onMouseWheel(CAttrMap& params) override;
	[[nodiscard]] CErrorChain* onMouseXbuttonRelease(CAttrMap& params) override;

	// Main thread: layout moved or resized the meter; the rulers follow in the same pass.
	[[nodiscard]] CErrorChain* handleViewAreaUpdate(const CAreaRect& total, const CAreaRect& clip) override;
	// Main thread: pending rebuilds, then the draw list and its prepared images.
	bool prepareDraw() override;
	// Render threads: blits and fills of the draw list.
	void draw(CSector& sector) override;

	// Main thread. Attribute and event handlers.
	[[nodiscard]] virtual CErrorChain* attrIsDensityMode(CAttrValue& value); ZEM_HANDLER_LINE(attrIsDensityMode)
	[[nodiscard]] virtual CErrorChain* attrIsFlat(CAttrValue& value); ZEM_HANDLER_LINE(attrIsFlat)
	[[nodiscard]] virtual CErrorChain* onMinMaxUpdate(); ZEM_HANDLER_LINE(onMinMaxUpdate)
	[[nodiscard]] virtual CErrorChain* onShowRulerChannels(CAttrMap& params); ZEM_HANDLER_LINE(onShowRulerChannels)

	// Value mapping (main thread).
	void updateMinMax();
	// The normalised position of a value: 0 at lamp 0, 1 at the last lamp; -0.0001 without a range.
	double normalized(double value) const;
	// The lamps the values between start and level cover.
	CLampRange getLampRange(double level, double start);

	// Density display (main thread).
	void accumulateDensity(std::int32_t index, bool active, double level);
	void updateDensityTime(std::int32_t index, double time);
	void clearDensity();

	// The knob gestures go to: null without thresholds, without "target-knob" or when it is no knob.
	CKnob* getTargetKnob();
	// Puts the pointer on the selected group's threshold line.
	void moveCursorToThreshold();

	// Geometry, images and rulers (main thread).
	[[nodiscard]] CErrorChain* updateLamps();
	std::int32_t layoutChannels(double crossSize);
	[[nodiscard]] CErrorChain* buildLampImages(std::int32_t columnWidth, std::int32_t lampSize, int index);
	[[nodiscard]] CErrorChain* updateZoneColors();
	[[nodiscard]] CErrorChain* renderStrips(int index);
	[[nodiscard]] CErrorChain* updateRulers();
	[[nodiscard]] CErrorChain* rebuildAll();

	// The draw list (main thread).
	void buildDrawList();
	void addLevelItems(std::int32_t column, bool active, std::int32_t sourceIndex, double level);
	void addBarItems(std::int32_t column, double level);
	void addStripItem(std::int32_t column, std::int32_t firstLamp, std::int32_t lastLamp, double intensity);
	void addPeakItem(std::int32_t column, double peak);
	void addThresholdItems(std::int32_t column);
	void getStripOrigin(std::int32_t column, std::int32_t lamp, bool absolute, double& x, double& y) const;

	std::int32_t getDrawItemCount() const { return drawItemCount; }
	const CDrawItem& getDrawItem(int i) const { return drawItems[i]; }
	const CArray<double>* getHistogram(int index) const
	{
		return index >= 0 && index < histograms.count() ? histograms[index] : nullptr;
	}
	CImageLayer* getLampImage(int index) const { return lampImages[index]; }
	CImageLayer* getStripImage(int index) const { return stripImages[index]; }
	const CArray<std::int32_t>& getWideColumnFlags() const { return wideColumnFlags; }
	const CArray<CColor::CRgb>& getZoneColors() const { return zoneColors; }
	std::int32_t getLampCount() const { return lampCount; }
	std::int32_t getPartialLampSize() const { return partialLampSize; }
	std::int32_t getColumnCount() const { return columnCount; }
	std::int32_t getLampImageWidth() const { return lampImageWidth; }
	std::int32_t getLampImageHeight() const { return lampImageHeight; }
	double getPeakTime() const { return peakTime; }
	double getZeroPoint() const { return zeroPoint; }
	bool isAnchored() const { return anchored; }
	bool isDensityMode() const { return densityMode; }
	bool isFlat() const { return flat; }
	bool isVertical() const { return vertical; }

	CArray<double> timeSteps;
	CArray<double> lastTimes;
	CArray<double> previousLevels;
	CPtrList<CArray<double>> histograms;

private:
	// The pitch along the axis: lamp image height (vertical) or width.
	std::int32_t pitch() const { return vertical ? lampImageHeight : lampImageWidth; }
	double axisLength() const;
	double crossSize() const;
	double axisOrigin() const;
	double crossOrigin() const;
	// The pixel of lamp i along the axis, from the axis start.
	double lampStart(std::int32_t lamp) const;
	std::int32_t columnWidthOf(std::int32_t column) const;
	std::int32_t sourceCount() const;
	bool isDisabledUpwards() const;
	// A fresh item at the end of the list (storage kept from frame to frame).
	CDrawItem& appendItem();
	// The colour of a slot; null while the table is not resolved.
	const CColor* slotColor(int slot) const;
	// The zone colours' revisions: they change when the palette rebuilds a colour.
	std::int64_t zoneColorStamp() const;
	// Parameters every forwarded gesture carries.
	static void addMeterParams(CAttrMap& params, bool withInverse, bool isInverse, bool isVertical);
	void resetListeners();
	void freeImages();

	CArray<CDrawItem> drawItems;
	std::int32_t drawItemCount = 0;
	CArray<std::int32_t> drawRegionIndices;
	bool anchored = false;
	bool densityMode = false;
	bool movedSincePress = false;
	bool movedSinceRightPress = false;
	bool flat = false;
	bool halfLampMargin = false;
	bool minimal = false;
	bool rangeValid = false;
	bool mirroredZones = false;
	bool peakShown = false;
	bool updateRulerScale = false;
	bool vertical = false;
	std::int32_t zeroBasedLampOffset = 0;
	CImageLayer* lampImages[2] = {nullptr, nullptr};
	CArray<std::int32_t> wideColumnFlags;
	std::int32_t columnCount = 0;
	CImageLayer* stripImages[2] = {nullptr, nullptr};
	std::int32_t lampImageWidth = 0;
	std::int32_t lampImageHeight = 0;
	std::int64_t colorStamp = -1;
	CTarget<CMinMax*> minMax;
	double minimum = 0.0;
	double range = -1.0;
	double zeroPoint = 0.0;
	double redPosition = 0.0;
	double yellowPosition = 0.0;
	std::int32_t lampCount = 1;
	double peakTime = 1.0;
	std::int32_t partialLampSize = 0;
	CTarget<CRuler*> channelRuler;
	CTarget<CRuler*> frequencyRuler;
	double rulerLabelSize = 0.0;
	CTarget<CRuler*> scaleRuler;
	CColor colorRamp;
	CUIParam* peakTimeParam = nullptr;
	CUIParam* zoneRedParam = nullptr;
	CUIParam* zoneYellowParam = nullptr;
	CArray<CColor::CRgb> zoneColors;
	double zoneRed = 0.0;
	double zoneYellow = 0.0;
};

} // namespace zem
