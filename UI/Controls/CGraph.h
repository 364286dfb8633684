#pragma once

#include "Core/CArray.h"
#include "Core/CPtrList.h"
#include "Core/CTarget.h"
#include "Other/CPixelOp.h"
#include "UI/CFilterResponse.h"
#include "UI/CMinMax.h"
#include "UI/CUpdateTimer.h"
#include "UI/CView.h"
#include "UI/ColorArithmetic.h"
#include "UI/Controls/CControlSurfaceExtern.h"
#include "UI/Controls/CRuler.h"

#include <cstdint>

namespace zem {

class CBrush;
class CColor;

// Slots of a graph's colour-slot table, named by its colour attributes in this order.
struct CGraphCurveSlots
{
	static constexpr std::int32_t kCurrent = 0;
	static constexpr std::int32_t kCurrentAlt = 1;
	static constexpr std::int32_t kSummary = 2;
	static constexpr std::int32_t kSummaryAlt = 3;
	static constexpr std::int32_t kWeighted = 4;
	static constexpr std::int32_t kLine = 5;
	static constexpr std::int32_t kCount = 6;
};

// One curve of a response graph as prepareDraw draws it: window pixel points (one per visible
// column when column ordered), its colour slot, width and fade opacities.
struct CGraphCurve
{
	// Opacity at fade progress 0 and 1.
	double fromOpacity = 1.0;
	double toOpacity = 1.0;
	// Layout units; times the visual scale when drawn.
	double lineWidth = 1.5;
	std::int32_t colorSlot = CGraphCurveSlots::kLine;
	bool isAlternative = false;
	bool isCurrent = false;
	// Every value 0 dB, or neither data nor placeholder.
	bool isFlat = false;
	bool isFilled = false;
	// One point per column, left to right; false for the placeholder line.
	bool isColumnOrdered = true;
	bool isSummary = false;
	// -1 for summaries, weighted and alternative curves.
	std::int32_t band = -1;
	CArray<CPixelPoint> points;
	// Glued mode: the summary under a band curve.
	CArray<CPixelPoint> basePoints;
};

// "ui:graph": the frequency-response curves of a key filter (CFilterResponse): one per band, the
// summary of all bands, optionally level-weighted bands and curves of two alternative responses.
// The current band fades in and the previous one out; with colorized bands (the control surface
// decides) each band gets its own hue and a translucent fill. Frequency maps to visible columns
// (the response computes one point per column), gain to rows. Curves are rebuilt only when
// marked; a fade tick only re-prepares the pixel operations. Everything runs on the main thread
// except draw (render threads), which only runs the operations prepareDraw made.
class CGraph : public CView
{
public:
	CGraph();
	~CGraph() override;

	// Main thread. Settings, colour slots, the control surface, group selector and responses.
	[[nodiscard]] CErrorChain* init() override;
	// Main thread. The fade timer, the two ranges and the responses' "update".
	[[nodiscard]] CErrorChain* initChilds() override;
	// Main thread. A new area moves the response grid.
	[[nodiscard]] CErrorChain* handleViewAreaUpdate(const CAreaRect& total, const CAreaRect& clip) override;
	// Main thread. Rebuilds what is marked and prepares the fills and lines; false: nothing.
	bool prepareDraw() override;
	// Render thread.
	void draw(CSector& sector) override;

	// Main thread. Attribute handlers.
	[[nodiscard]] virtual CErrorChain* attrCurrentAltFilter(CAttrValue& value); ZEM_HANDLER_LINE(attrCurrentAltFilter)
	[[nodiscard]] virtual CErrorChain* attrCurrentAltGroup(CAttrValue& value); ZEM_HANDLER_LINE(attrCurrentAltGroup)
	[[nodiscard]] virtual CErrorChain* attrCurrentGraph(CAttrValue& value); ZEM_HANDLER_LINE(attrCurrentGraph)
	[[nodiscard]] virtual CErrorChain* attrIsGluedMode(CAttrValue& value); ZEM_HANDLER_LINE(attrIsGluedMode)
	[[nodiscard]] virtual CErrorChain* attrIsShowAllGraphs(CAttrValue& value); ZEM_HANDLER_LINE(attrIsShowAllGraphs)
	[[nodiscard]] virtual CErrorChain* attrIsSumIgnoresCurrentGraph(CAttrValue& value); ZEM_HANDLER_LINE(attrIsSumIgnoresCurrentGraph)
	[[nodiscard]] virtual CErrorChain* attrSummaryAltGroup(CAttrValue& value); ZEM_HANDLER_LINE(attrSummaryAltGroup)
	[[nodiscard]] virtual CErrorChain* attrIsSweepMode(CAttrValue& value); ZEM_HANDLER_LINE(attrIsSweepMode)
	// Main thread. Event handlers.
	// "band-mode-changed" ("index"): the band's level-weighted curve ends at once.
	[[nodiscard]] virtual CErrorChain* onBandModeChanged(CAttrMap& params); ZEM_HANDLER_LINE(onBandModeChanged)
	[[nodiscard]] virtual CErrorChain* onColorizedBandsEnableChanged(); ZEM_HANDLER_LINE(onColorizedBandsEnableChanged)
	[[nodiscard]] virtual CErrorChain* onFadeTimer(); ZEM_HANDLER_LINE(onFadeTimer)
	[[nodiscard]] virtual CErrorChain* onFilterResponseChange(); ZEM_HANDLER_LINE(onFilterResponseChange)
	[[nodiscard]] virtual CErrorChain* onGroupChange(); ZEM_HANDLER_LINE(onGroupChange)
	[[nodiscard]] virtual CErrorChain* onMinMaxFreqUpdate(); ZEM_HANDLER_LINE(onMinMaxFreqUpdate)
	[[nodiscard]] virtual CErrorChain* onMinMaxGainUpdate(); ZEM_HANDLER_LINE(onMinMaxGainUpdate)

	// Main thread. Queries of the control surface.
	// Height of a curve at p (fraction of the full width) as a fraction of the full height from
	// the bottom; key -1: the first summary curve, else the first curve of that band. found
	// false and fallback when there is no such point.
	double getCurveValueAt(std::int32_t key, double p, bool* found, double fallback) const;
	// The point of the considered curves nearest to position (pixels from the full rectangle's
	// top-left corner) within maxDistance × visual scale; returns the distance, or that bound
	// with nearest (0, 0) when none is closer.
	double findNearestCurvePoint(const CPixelPoint& position, CPixelPoint& nearest, bool currentOnly, double maxDistance) const;

	// Main thread. Makes g the current band (the last band in sweep mode) and starts a fade.
	void setCurrentGraph(std::int32_t g);

	std::int32_t getCurrentAltFilter() const { return currentAltFilter; }
	std::int32_t getCurrentAltGroup() const { return currentAltGroup; }
	std::int32_t getCurrentGraph() const { return currentGraph; }
	std::int32_t getPreviousGraph() const { return previousGraph; }
	std::int32_t getSummaryAltGroup() const { return summaryAltGroup; }
	const CArray<int>& getCurrentSet() const { return currentSet; }
	const CArray<int>& getPreviousSet() const { return previousSet; }
	const CPtrList<CGraphCurve>& getCurves() const { return curves; }
	double getFadeProgress() const { return fadeProgress; }
	bool getIsFading() const { return isFading; }
	double getZeroLevel() const { return zeroLevel; }
	// The pixel operations of the last prepareDraw: fills first, then lines.
	const CArray<CPixelOp>& getPixelOps() const { return pixelOps; }
	const CArray<double>& getCurveFillOpacities() const { return curveFillOpacities; }
	const CArray<const CColor*>& getCurveColors() const { return curveColors; }
	// How often the curve list was rebuilt (a fade tick must not).
	std::int32_t rebuildCount = 0;

private:
	void updateFrequencyRange();
	[[nodiscard]] CErrorChain* rebuildCurves();
	void addCurve(CFilterResponse* response, std::int32_t k, bool isWeighted, std::int32_t band);
	bool isBandVisible(std::int32_t band, bool isWeighted) const;
	void fillPoints(CGraphCurve& curve, const CBuffer<double>& data, const CBuffer<double>* base);
	void updateZeroLevel();
	void prepareCurveStyles();
	void appendFill(std::int32_t j, double opacity);
	void appendLine(std::int32_t j, double opacity);
	// Opacity of curve j at the fade progress; 0 when it is not to be drawn.
	double curveOpacity(std::int32_t j) const;
	void markCurvesDirty();
	// The frequency range's row of a gain value, clamped so that the raster never sees
	// coordinates far outside the view (a −inf level, a NaN parameter: the bottom edge).
	double gainRow(double value, double low, double high) const;
	bool isShowingColorizedBands();
	void resolveModifierColor();

	double bandLineWidth = 0.0;
	double summaryLineWidth = 0.0;
	double weightedLineWidth = 0.0;
	CPtrList<CColorRampCache> bandColorRamps;
	double bandFillOpacity = 0.0;
	double zeroFillOpacity = 0.0;
	const CColor* modifierColor = nullptr;
	std::int32_t currentAltFilter = -1;
	std::int32_t currentAltGroup = -1;
	std::int32_t currentGraph = -1;
	CArray<int> currentSet;
	CTarget<CControlSurfaceExtern*> controlSurface;
	CArray<const CBrush*> curveBrushes;
	CArray<const CColor*> curveColors;
	CArray<double> curveFillOpacities;
	double fadeProgress = 0.0;
	double fadeTime = 0.0;
	CTarget<CUpdateTimer*> fadeTimer;
	double fadeStart = 0.0;
	CPtrList<CGraphCurve> curves;
	double columnOriginX = 0.0;
	double columnOriginY = 0.0;
	double settleStart = 0.0;
	bool isEmptyResponseShown = false;
	bool isFading = false;
	bool isGluedMode = false;
	bool isShowAllGraphs = false;
	bool isSumIgnoresCurrentGraph = false;
	bool isSweepMode = false;
	bool isUseWeights = false;
	CTarget<CMinMax*> minMaxFreq;
	CTarget<CMinMax*> minMaxGain;
	bool isFrequencyRangeDirty = true;
	bool isCurvesDirty = true;
	bool isSummaryStale = true;
	CObject* groupSelector = nullptr;
	std::int32_t previousGraph = -1;
	CArray<int> previousSet;
	CTarget<CFilterResponse*> filterResponse;
	CTarget<CFilterResponse*> filterResponseAltCurrent;
	CTarget<CFilterResponse*> filterResponseAltSummary;
	std::int32_t summaryAltGroup = -1;
	double zeroLevel = 0.5;
	CTarget<CRuler*> zeroLevelRuler;
	// Reused from frame to frame; they point into the curves' point arrays.
	CArray<CPixelOp> pixelOps;
};

} // namespace zem
