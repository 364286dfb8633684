/*
 * Draws the response curves of a set of bands, their summary and alternative curves, and fades
 * between bands as the selection changes. Attribute and event handlers mostly just set dirty
 * flags; prepareDraw then sets the frequency grid, rebuilds the curves, picks colours and brushes,
 * and queues pixel operations, in that order, since each step uses the one before. draw replays
 * the queue. The operations point into the curve and colour lists, so those must stay unchanged
 * while drawing runs. The two queries at the end read the curves left by the last rebuild.
 */
#include "UI/Controls/CGraph.h"

#include "Core/CErrorChain.h"
#include "Core/CNumberRounding.h"
#include "Other/CBrush.h"
#include "Other/CColor.h"
#include "UI/CColorSlotTable.h"
#include "UI/CDynamicPalette.h"
#include "UI/CViewArea.h"

#include <algorithm>
#include <cmath>

ZEM_ERROR_SOURCE("UI/Controls/CGraph");

namespace zem {

namespace {

constexpr double kGraphEpsilon = 2.2204461e-16;
// A band change this soon after init or a group change shows at once: the editor is still
// settling and a fade would only animate the opening.
constexpr double kGraphSettleTime = 0.1;
// A full rectangle smaller than this has no geometry yet.
constexpr double kGraphMinExtent = 1e-5;

// init uses the position in this list as the slot number, so the order must match the constants of
// CGraphCurveSlots.
const char* const kGraphSlotAttrs[CGraphCurveSlots::kCount] = {"current-color", "current-alt-color", "summary-color",
	"summary-alt-color", "weighted-color", "line-color"};

bool graphSetHas(const CArray<int>& set, int band)
{
	for (int entry : set)
		if (entry == band)
			return true;
	return false;
}

// Only 0 itself (the tolerance scales with the value).
bool isGraphZero(double v)
{
	return std::fabs(v) <= kGraphEpsilon * std::fabs(v);
}

} // namespace

CGraph::CGraph() = default;

CGraph::~CGraph() = default;

CErrorChain* CGraph::init()
{
	if (CErrorChain* error = CView::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	controlSurface.bind(this, CString(), CString(), nullptr, CString("control-surface"));
	controlSurface.listenEvent(CString("band-mode-changed"), CString("band-mode-changed"));
	controlSurface.listenEvent(CString("colorized-bands-enable-changed"), CString("colorized-bands-enable-changed"));
	bandLineWidth = getAttrDouble("brush-size-current");
	summaryLineWidth = getAttrDouble("brush-size-summary");
	weightedLineWidth = getAttrDouble("brush-size-weighted");
	bandFillOpacity = getAttrDouble("colorized-bands-opacity");
	zeroFillOpacity = getAttrDouble("colorized-bands-opacity-damping");
	// resolveModifierColor keeps a real colour it already has; the null forces a fresh lookup.
	modifierColor = nullptr;
	resolveModifierColor();
	fadeTime = getAttrDouble("fade-time");
	fadeStart = getCurrentTime();
	// Starts the settling period, so a band chosen within the next 0.1 appears without a fade.
	settleStart = fadeStart;
	isUseWeights = getAttrBool("is-use-weights");
	if (CErrorChain* error = findObjectByAttr(CString("group-selector"), groupSelector, true))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	listenObject(groupSelector->getFullName(), CString("group-change"), CString("group-change"));
	filterResponse.bind(this, CString(), CString(), nullptr, CString("filter-response"));
	filterResponse.setRequired(true);
	filterResponseAltCurrent.bind(this, CString(), CString(), nullptr, CString("filter-response-alt-current"));
	filterResponseAltSummary.bind(this, CString(), CString(), nullptr, CString("filter-response-alt-summary"));
	zeroLevelRuler.bind(this, CString(), CString(), nullptr, CString("zero-level-ruler"));
	isEmptyResponseShown = getAttrBool("is-empty-filter-response-shown");
	if (colorSlots != nullptr)
		for (std::int32_t slot = 0; slot < CGraphCurveSlots::kCount; ++slot)
			colorSlots->setSlotName(slot, getAttrString(kGraphSlotAttrs[slot]));
	return nullptr;
}

CErrorChain* CGraph::initChilds()
{
	if (CErrorChain* error = CView::initChilds())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	fadeTimer.bind(this, CString(), CString(), nullptr, CString("fade-timer"));
	fadeTimer.setRequired(true);
	fadeTimer.listenEvent(CString("tick"), CString("fade-timer"));
	minMaxFreq.bind(this, CString(), CString(), nullptr, CString("min-max-freq"));
	minMaxFreq.setRequired(true);
	minMaxFreq.listenEvent(CString("min-max-update"), CString("min-max-freq-update"));
	minMaxGain.bind(this, CString(), CString(), nullptr, CString("min-max-gain"));
	minMaxGain.setRequired(true);
	minMaxGain.listenEvent(CString("min-max-update"), CString("min-max-gain-update"));
	// These targets were bound in init, which therefore has to run first. An update of any of the
	// three leads to the same full rebuild.
	for (CTarget<CFilterResponse*>* response : {&filterResponse, &filterResponseAltCurrent, &filterResponseAltSummary})
		response->listenEvent(CString("update"), CString("filter-response-change"));
	return nullptr;
}

CErrorChain* CGraph::handleViewAreaUpdate(const CAreaRect& total, const CAreaRect& clip)
{
	if (CErrorChain* error = CView::handleViewAreaUpdate(total, clip))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// A new size or scroll position changes both the number of columns and the frequencies they
	// stand for. The grid is recomputed at the next prepareDraw, not here.
	isFrequencyRangeDirty = true;
	return nullptr;
}

void CGraph::markCurvesDirty()
{
	// The rebuild waits for prepareDraw, so several changes before one frame cost a single
	// rebuild.
	isCurvesDirty = true;
	invalidate();
}

// ---- Attributes and events ----

CErrorChain* CGraph::attrCurrentAltFilter(CAttrValue& value)
{
	const std::int32_t filter = value.getInt();
	if (filter != currentAltFilter)
	{
		currentAltFilter = filter;
		markCurvesDirty();
	}
	return nullptr;
}

CErrorChain* CGraph::attrCurrentAltGroup(CAttrValue& value)
{
	const std::int32_t group = value.getInt();
	if (group != currentAltGroup)
	{
		currentAltGroup = group;
		markCurvesDirty();
	}
	return nullptr;
}

CErrorChain* CGraph::attrCurrentGraph(CAttrValue& value)
{
	// No comparison is needed here, as setCurrentGraph returns early when the selection stays the
	// same.
	setCurrentGraph(value.getInt());
	if (isSumIgnoresCurrentGraph)
	{
		// A sum that leaves out the current band depends on which band that is, so it must be
		// computed again even though no response changed.
		isSummaryStale = true;
		markCurvesDirty();
	}
	return nullptr;
}

CErrorChain* CGraph::attrIsGluedMode(CAttrValue& value)
{
	const bool glued = value.getBool();
	if (glued != isGluedMode)
	{
		isGluedMode = glued;
		markCurvesDirty();
	}
	return nullptr;
}

CErrorChain* CGraph::attrIsShowAllGraphs(CAttrValue& value)
{
	const bool all = value.getBool();
	if (all != isShowAllGraphs)
	{
		isShowAllGraphs = all;
		markCurvesDirty();
	}
	return nullptr;
}

CErrorChain* CGraph::attrIsSumIgnoresCurrentGraph(CAttrValue& value)
{
	const bool ignores = value.getBool();
	if (ignores != isSumIgnoresCurrentGraph)
	{
		isSumIgnoresCurrentGraph = ignores;
		// The responses may still hold a sum made under the old setting; rebuildCurves passes this
		// mark on to them.
		isSummaryStale = true;
		markCurvesDirty();
	}
	return nullptr;
}

CErrorChain* CGraph::attrSummaryAltGroup(CAttrValue& value)
{
	const std::int32_t group = value.getInt();
	if (group != summaryAltGroup)
	{
		summaryAltGroup = group;
		markCurvesDirty();
	}
	return nullptr;
}

CErrorChain* CGraph::attrIsSweepMode(CAttrValue& value)
{
	const bool sweep = value.getBool();
	if (sweep != isSweepMode)
	{
		isSweepMode = sweep;
		// Sweep mode replaces the selected band by the last one. Reading the attribute again
		// brings back the authored band when the mode ends.
		setCurrentGraph(getAttrInt("current-graph"));
		markCurvesDirty();
	}
	return nullptr;
}

// The band's level-weighted curve shows what the band let through in its old mode: it ends at
// once, until new band levels arrive.
CErrorChain* CGraph::onBandModeChanged(CAttrMap& params)
{
	CAttrValue* index = params.findValueCStr("index");
	bool ok = false;
	std::int32_t band = index != nullptr ? index->getInt(&ok) : 0;
	// A missing or unreadable index counts as band 0.
	if (!ok)
		band = 0;
	CFilterResponse* response = filterResponse.get();
	if (response == nullptr)
		return nullptr;
	if (CFilterResponse::CFilterCurve* record = response->getCurveRecord(band))
	{
		record->activityTime = response->frameTime() - response->inactiveTimeout;
		record->weight = 1.0;
	}
	return nullptr;
}

CErrorChain* CGraph::onColorizedBandsEnableChanged()
{
	// The surface can allow several current bands only while colorized bands are on, so the set is
	// worked out again for the same attribute value.
	setCurrentGraph(getAttrInt("current-graph"));
	return nullptr;
}

CErrorChain* CGraph::onFadeTimer()
{
	if (!isFading)
		return nullptr;
	const double elapsed = getCurrentTime() - fadeStart;
	// With a fade time of 0.2, an elapsed 0.05 gives 0.25. A fade time of zero or less skips the
	// division and counts as finished.
	fadeProgress = fadeTime > 0.0 ? std::clamp(elapsed / fadeTime, 0.0, 1.0) : 1.0;
	invalidate();
	if (elapsed > fadeTime || !(fadeTime > 0.0))
	{
		// No rebuild is needed: at progress 1 the leaving curves have reached their end opacity.
		// The cleared previous set takes effect at the next rebuild.
		fadeProgress = 1.0;
		isFading = false;
		previousGraph = -1;
		previousSet.clear();
	}
	return nullptr;
}

CErrorChain* CGraph::onFilterResponseChange()
{
	markCurvesDirty();
	return nullptr;
}

CErrorChain* CGraph::onGroupChange()
{
	// Band numbers of the old group mean nothing in the new one. Forgetting them prevents a fade
	// between unrelated bands, and the empty set makes setCurrentGraph act even when the number is
	// the same.
	currentGraph = -1;
	currentSet.clear();
	previousGraph = -1;
	previousSet.clear();
	// Must precede setCurrentGraph, which measures the settling period from here and so shows the
	// new group's band at once.
	settleStart = getCurrentTime();
	setCurrentGraph(getAttrInt("current-graph"));
	return nullptr;
}

CErrorChain* CGraph::onMinMaxFreqUpdate()
{
	// The grid itself depends on this range, so marking the curves alone would not do;
	// updateFrequencyRange marks them once the new grid is set.
	isFrequencyRangeDirty = true;
	invalidate();
	return nullptr;
}

CErrorChain* CGraph::onMinMaxGainUpdate()
{
	// Gain only changes how values map to rows, so the frequency grid can stay.
	markCurvesDirty();
	return nullptr;
}

// ---- Current band and fading ----

void CGraph::setCurrentGraph(std::int32_t g)
{
	// In sweep mode the requested band is ignored: with 5 curves the current one is 4.
	if (isSweepMode)
		if (CFilterResponse* response = filterResponse.get())
			g = response->getCurveCount() - 1;
	// Asking for the same band again leaves previousGraph alone, so a running fade keeps the band
	// it started from.
	if (g != currentGraph)
	{
		previousGraph = currentGraph;
		currentGraph = g;
	}
	CControlSurfaceExtern* surface = controlSurface.get();
	if (surface != nullptr && surface->isColorizedBandsEnabled())
	{
		// The surface decides the set: with colorized bands several can be current.
		if (!surface->updateCurrentGraphs(currentGraph, currentSet, previousSet))
			return;
	}
	else
	{
		// Returning here keeps a repeated attribute value from restarting the fade.
		if (currentSet.count() == 1 && currentSet[0] == currentGraph)
			return;
		// The copy has to be taken before the clear, since it names the bands that fade out.
		previousSet = currentSet;
		currentSet.clear();
		currentSet.add(currentGraph);
	}
	markCurvesDirty();
	const double now = getCurrentTime();
	fadeStart = now;
	// While settling, progress jumps to 1 and no fade runs, so the timer handler has nothing to
	// do.
	const bool isSettling = now - settleStart < kGraphSettleTime;
	fadeProgress = isSettling ? 1.0 : 0.0;
	isFading = !isSettling;
}

// ---- Frequency grid and curves ----

// One response point per visible column: a zoomed or scrolled view computes only what shows.
void CGraph::updateFrequencyRange()
{
	if (viewArea() == nullptr)
		return;
	const CAreaRect total = viewArea()->totalRect();
	const CAreaRect visible = viewArea()->clipRect();
	if (total.width < kGraphMinExtent || total.height < kGraphMinExtent)
		return;
	columnOriginX = visible.x;
	columnOriginY = visible.y;
	// For a total of 800 pixels from x = 0 with 200 to 600 visible, u0 is 0.25, u1 is 0.75 and n
	// is 400: the points cover just the middle half of the axis.
	const double u0 = (visible.x - total.x) / total.width;
	const double u1 = u0 + visible.width / total.width;
	const std::int32_t n = roundToInt32(visible.width);
	// A logarithmic range needs both ends above zero, as there is no logarithm of zero or less.
	CMinMax* range = minMaxFreq.get();
	if (range == nullptr || (range->isLog && (!(range->minValue > 0.0) || !(range->maxValue > 0.0))))
		return;
	const double f0 = range->valueAtPosition(u0);
	const double f1 = range->valueAtPosition(u1);
	if (!(f0 > 0.0) || !(f1 > f0))
		return;
	// All three responses share one grid, so point i of any curve belongs to column columnOriginX
	// + i.
	for (CTarget<CFilterResponse*>* target : {&filterResponse, &filterResponseAltCurrent, &filterResponseAltSummary})
		if (CFilterResponse* response = target->get())
			response->setRange(n, f0, f1);
	isCurvesDirty = true;
}

CErrorChain* CGraph::rebuildCurves()
{
	++rebuildCount;
	CControlSurfaceExtern* surface = controlSurface.get();
	curves.clear();
	CFilterResponse* main = filterResponse.get();
	CFilterResponse* altCurrent = filterResponseAltCurrent.get();
	CFilterResponse* altSummary = filterResponseAltSummary.get();
	// Passed on before any addCurve call, since those calls fetch the summaries. The mark is
	// cleared at once, so the responses are told only once.
	if (isSummaryStale)
	{
		isSummaryStale = false;
		for (CFilterResponse* response : {main, altCurrent, altSummary})
			if (response != nullptr)
				response->summaryDirty = true;
	}
	// Drawing order: alternative curves first, the main summary last, on top.
	if (altCurrent != nullptr && currentAltGroup >= 0 && currentAltFilter >= 0)
		addCurve(altCurrent, currentAltFilter + 1, false, -1);
	if (altSummary != nullptr && summaryAltGroup >= 0)
		addCurve(altSummary, 0, true, -1);
	if (main != nullptr)
	{
		if (isUseWeights)
		{
			addCurve(main, 0, true, -1);
			if (currentGraph >= 0)
				addCurve(main, currentGraph + 1, true, -1);
			if (previousGraph >= 0 && previousGraph != currentGraph)
				addCurve(main, previousGraph + 1, true, -1);
		}
		// Every band is offered and addCurve drops the hidden ones. These are the only curves that
		// carry a band number, which fills, band colours and getCurveValueAt rely on.
		for (std::int32_t i = 0; i < main->getCurveCount(); ++i)
			addCurve(main, i + 1, false, i);
		addCurve(main, 0, false, -1);
	}
	// Told last, when the list is complete; an error from the surface leaves the new curves in
	// place.
	if (surface != nullptr)
		if (CErrorChain* error = surface->onGraphUpdated())
			return ZEM_PASS_UP_OBJ(error, getFullName());
	return nullptr;
}

bool CGraph::isBandVisible(std::int32_t band, bool isWeighted) const
{
	const bool isCurrent = graphSetHas(currentSet, band);
	if (!isCurrent && !graphSetHas(previousSet, band))
		return false;
	// The previous band's weighted curve counts only during the fade, while its plain curve stays
	// as long as it is in the previous set.
	return !isWeighted || isCurrent || isFading;
}

// k 0 is the response's summary, k ≥ 1 its band k − 1.
void CGraph::addCurve(CFilterResponse* response, std::int32_t k, bool isWeighted, std::int32_t band)
{
	// gainRow divides by the height of this range, so an empty range adds no curve at all.
	CMinMax* gain = minMaxGain.get();
	if (gain == nullptr || isGraphZero(gain->maxValue - gain->minValue))
		return;
	const bool isMain = response == filterResponse.get();
	// Only bands of the main response are subject to the selection; its summary and the
	// alternative curves pass.
	if (k >= 1 && isMain && !isShowAllGraphs && !isBandVisible(k - 1, isWeighted))
		return;
	auto* curve = zemNew<CGraphCurve>();
	curve->band = band;
	const CBuffer<double>* data = nullptr;
	const CBuffer<double>* base = nullptr;
	if (k == 0)
	{
		data = response->getSummaryCurve(isSumIgnoresCurrentGraph);
		curve->colorSlot = isMain ? CGraphCurveSlots::kSummary : CGraphCurveSlots::kSummaryAlt;
		curve->isAlternative = !isMain;
		curve->lineWidth = summaryLineWidth;
		curve->isSummary = true;
	}
	else if (!isWeighted)
	{
		data = response->getCurve(k - 1);
		if (isGluedMode)
			base = response->getSummaryCurve(false);
		curve->colorSlot = isMain ? CGraphCurveSlots::kCurrent : CGraphCurveSlots::kCurrentAlt;
		curve->isCurrent = isMain && k - 1 == currentGraph;
		curve->isAlternative = !isMain;
		curve->lineWidth = bandLineWidth;
	}
	else
	{
		data = response->getWeightedCurve(k - 1);
		curve->colorSlot = CGraphCurveSlots::kWeighted;
		curve->lineWidth = weightedLineWidth;
	}
	if (k >= 1 && isMain)
	{
		// Going from band 2 to band 3, band 2 fades from 1 to 0 and band 3 from 0 to 1. With all
		// graphs shown the resting value is 0.5, so they run from 1 to 0.5 and from 0.5 to 1.
		// Weighted curves have no resting value and follow the single current band.
		const bool was = graphSetHas(previousSet, k - 1);
		const bool is = isWeighted ? k - 1 == currentGraph : graphSetHas(currentSet, k - 1);
		const double rest = !isWeighted && isShowAllGraphs ? 0.5 : 0.0;
		curve->fromOpacity = was ? 1.0 : rest;
		curve->toOpacity = is ? 1.0 : rest;
		curve->isFilled = band >= 0 && (is || was);
	}
	if (data != nullptr && data->size() >= 2)
		fillPoints(*curve, *data, base);
	else if (!isEmptyResponseShown)
		curve->isFlat = true;
	else
	{
		// Stands in for missing data with a level line at half height. Its two points are not one
		// per column, so it is not column ordered, and prepareDraw gives it no fill.
		const CAreaRect total = viewArea() != nullptr ? viewArea()->totalRect() : CAreaRect{};
		const double row = total.y + total.height * 0.5;
		curve->points.add({columnOriginX, row});
		curve->points.add({columnOriginX + total.width, row});
		curve->isColumnOrdered = false;
		curve->isFlat = false;
	}
	// A summary of nothing but zeros still counts as a curve: it stays drawn when all graphs are
	// shown, and findNearestCurvePoint can hit it.
	if (curve->isSummary && curve->points.count() >= 2)
		curve->isFlat = false;
	curves.addOwned(curve);
}

double CGraph::gainRow(double value, double low, double high) const
{
	const CAreaRect total = viewArea() != nullptr ? viewArea()->totalRect() : CAreaRect{};
	// Larger values lie higher. With a range of -12 to 12 over 200 pixels from y = 0, the value 6
	// gives row 50 and 0 gives row 100.
	const double row = total.y + (1.0 - (value - low) / (high - low)) * total.height;
	// An infinite or undefined value goes to the bottom edge, since clamp cannot repair a NaN.
	if (!std::isfinite(row))
		return total.y + total.height;
	// Steep curves may leave the view by up to four heights, which keeps their slope at the edge
	// while bounding the coordinates.
	return std::clamp(row, total.y - 4.0 * total.height, total.y + 5.0 * total.height);
}

void CGraph::fillPoints(CGraphCurve& curve, const CBuffer<double>& data, const CBuffer<double>* base)
{
	CMinMax* gain = minMaxGain.get();
	const double low = gain->minValue;
	const double high = gain->maxValue;
	const std::int32_t n = data.size();
	// Zero outside glued mode, which leaves basePoints empty. A base shorter than the data is used
	// as far as it reaches.
	const std::int32_t baseCount = isGluedMode && base != nullptr ? std::min(base->size(), n) : 0;
	curve.isFlat = true;
	curve.points.setCount(n);
	for (std::int32_t i = 0; i < n; ++i)
	{
		// Flatness is judged on the band's own value, before glued mode replaces it: a summary of
		// 5 and a band of 3 put the line at 2.
		double v = data[i];
		if (!isGraphZero(v))
			curve.isFlat = false;
		// Glued: the band hangs from the summary, its line the sum of the other bands.
		if (i < baseCount)
			v = (*base)[i] - v;
		curve.points[i] = {columnOriginX + i, gainRow(v, low, high)};
	}
	curve.basePoints.setCount(baseCount);
	for (std::int32_t i = 0; i < baseCount; ++i)
		curve.basePoints[i] = {columnOriginX + i, gainRow((*base)[i], low, high)};
}

// ---- Drawing ----

void CGraph::updateZeroLevel()
{
	CRuler* ruler = zeroLevelRuler.get();
	if (ruler == nullptr || viewArea() == nullptr)
		return;
	const double height = viewArea()->totalRect().height;
	// Stored as a fraction of the view's height, the form in which appendFill hands it on. Without
	// a usable height the old value stays.
	if (height >= kGraphMinExtent)
		zeroLevel = ruler->scale.valueToPosition(false, false, 0.0) / height;
}

// The palette's stand-in for a name it lacks (a palette still being filled) is looked up again
// until the real colour exists.
void CGraph::resolveModifierColor()
{
	CDynamicPalette* palette = colorSlots != nullptr ? colorSlots->effectivePalette() : nullptr;
	const CString& name = getAttrString("colorized-bands-color-modifier");
	if (palette == nullptr || name.isEmpty())
		return;
	// A real colour is kept; only null or the palette's default leads to another lookup.
	if (modifierColor == nullptr || modifierColor == &palette->defaultColor)
		modifierColor = palette->findColor(name, 0.0);
}

bool CGraph::isShowingColorizedBands()
{
	CControlSurfaceExtern* surface = controlSurface.get();
	return surface != nullptr && surface->isColorizedBandsEnabled();
}

void CGraph::prepareCurveStyles()
{
	// These three lists run parallel to the curves: entry j of each belongs to curve j, so every
	// pass of the loop below must add to all three.
	curveBrushes.clear();
	curveColors.clear();
	curveFillOpacities.clear();
	if (colorSlots != nullptr)
		colorSlots->update();
	CControlSurfaceExtern* surface = isShowingColorizedBands() ? controlSurface.get() : nullptr;
	if (surface != nullptr)
	{
		// Sized before the loop, because curveColors keeps pointers to these ramps until drawing
		// is over.
		bandColorRamps.resize(curves.count());
		resolveModifierColor();
	}
	const double scale = visualScale();
	for (std::int32_t j = 0; j < curves.count(); ++j)
	{
		const CGraphCurve& curve = *curves[j];
		const CColor* colour = nullptr;
		double fill = 0.0;
		if (surface != nullptr && curve.band >= 0)
		{
			CColorRampCache& ramp = *bandColorRamps[j];
			updateColorRamp(ramp, CColor::hueToRgb(surface->getBandColorValue(curve.band)), modifierColor, true);
			colour = &ramp.color;
			fill = curve.isFilled ? bandFillOpacity : 0.0;
		}
		else if (colorSlots != nullptr)
			colour = colorSlots->getSlotColor(curve.colorSlot);
		// May be null when there is no slot table; prepareDraw skips such curves but the entry
		// keeps the indices aligned.
		curveColors.add(colour);
		curveFillOpacities.add(fill);
		// Line widths are authored unscaled: 1.5 at a visual scale of 2 asks for a brush of 3.
		curveBrushes.add(getCachedBrush(scale * curve.lineWidth));
	}
}

double CGraph::curveOpacity(std::int32_t j) const
{
	const CGraphCurve& curve = *curves[j];
	// When all graphs are shown, a band that does nothing would only add a level line, so it is
	// hidden. Fewer than two points make no line.
	if ((isShowAllGraphs && curve.isFlat) || curve.points.count() < 2)
		return 0.0;
	// From 0.5 to 1 at progress 0.4 gives 0.7.
	const double a = curve.fromOpacity + (curve.toOpacity - curve.fromOpacity) * fadeProgress;
	return isGraphZero(a) ? 0.0 : a;
}

// Fills run from the curve towards the 0 dB row (or, glued, to the summary), most opaque at
// the top and bottom edges and damped at the zero row.
void CGraph::appendFill(std::int32_t j, double opacity)
{
	const CGraphCurve& curve = *curves[j];
	CPixelOp& op = *pixelOps.add();
	op = CPixelOp{};
	op.points = curve.points.items();
	op.count = curve.points.count();
	op.colour = curveColors[j];
	op.rampIndex = 255;
	// A fill follows its line's fade: a fill opacity of 0.4 on a curve at 0.7 gives 0.28.
	op.opacity = curveFillOpacities[j] * opacity;
	// The fill pairs the points of both curves by index, so it needs equal counts; otherwise it
	// runs to the zero row.
	if (isGluedMode && curve.basePoints.count() == curve.points.count())
	{
		op.secondPoints = curve.basePoints.items();
		op.fillBetween = true;
	}
	selectPixelOp(op, true, true, true, true, 1.0, zeroFillOpacity, zeroLevel);
}

void CGraph::appendLine(std::int32_t j, double opacity)
{
	const CGraphCurve& curve = *curves[j];
	CPixelOp& op = *pixelOps.add();
	op = CPixelOp{};
	op.points = curve.points.items();
	op.count = curve.points.count();
	op.colour = curveColors[j];
	op.rampIndex = 255;
	op.opacity = opacity;
	op.brush = curveBrushes[j];
	selectPixelOp(op, false, curve.isColumnOrdered, false, true, 1.0, 1.0, 0.5);
}

bool CGraph::prepareDraw()
{
	// Comes before the curve check because a new grid marks the curves dirty, and both are then
	// handled in the same frame.
	if (isFrequencyRangeDirty)
	{
		isFrequencyRangeDirty = false;
		updateFrequencyRange();
	}
	if (isCurvesDirty)
	{
		isCurvesDirty = false;
		// An error is only logged. It can come only after the list is complete, so the curves are
		// still drawn.
		CErrorChain::logAndRelease(rebuildCurves());
	}
	updateZeroLevel();
	pixelOps.clear();
	bool isAnyCurve = false;
	for (const CGraphCurve* curve : curves)
		isAnyCurve = isAnyCurve || curve->points.count() >= 2;
	if (!isAnyCurve)
		return false;
	prepareCurveStyles();
	// Fills and lines get separate passes, so no band's fill covers another band's line.
	for (std::int32_t j = 0; j < curves.count(); ++j)
	{
		const double opacity = curveOpacity(j);
		if (opacity != 0.0 && curveFillOpacities[j] != 0.0 && curves[j]->isColumnOrdered && curveColors[j] != nullptr)
			appendFill(j, opacity);
	}
	for (std::int32_t j = 0; j < curves.count(); ++j)
	{
		const double opacity = curveOpacity(j);
		if (opacity != 0.0 && curveColors[j] != nullptr)
			appendLine(j, opacity);
	}
	return true;
}

void CGraph::draw(CSector& sector)
{
	// The queue order is the stacking order, with later operations on top.
	for (const CPixelOp& op : pixelOps)
		applyPixelOp(sector, op);
}

// ---- Queries ----

double CGraph::getCurveValueAt(std::int32_t key, double p, bool* found, double fallback) const
{
	if (found != nullptr)
		*found = false;
	if (viewArea() == nullptr || curves.isEmpty())
		return fallback;
	const CAreaRect total = viewArea()->totalRect();
	const CAreaRect visible = viewArea()->clipRect();
	if (visible.width < kGraphMinExtent || visible.height < kGraphMinExtent)
		return fallback;
	const CGraphCurve* chosen = nullptr;
	// Key -1 asks for the summary. Weighted and alternative curves have band -1, so a band key
	// finds only the plain curve.
	for (const CGraphCurve* curve : curves)
		if (key == -1 ? curve->isSummary : curve->band == key)
		{
			chosen = curve;
			break;
		}
	if (chosen == nullptr || chosen->points.isEmpty())
		return fallback;
	const std::int32_t n = chosen->points.count();
	double u = (p * total.width + total.x - visible.x) * total.width / (visible.width * n);
	// A position beyond the last point gives the fallback, with a small tolerance for rounding.
	// One before the first point, or a NaN, uses the first point.
	if (u > 1.0 && std::fabs(u - 1.0) > kGraphEpsilon * std::fabs(u) + kGraphEpsilon)
		return fallback;
	if (!(u >= 0.0))
		u = 0.0;
	u = std::min(u, 1.0);
	// For 800 points, u = 0.25 gives t = 199.75: point 199 and a fraction of 0.75 towards point
	// 200.
	const double t = (n - 1) * u;
	const auto i = static_cast<std::int32_t>(std::floor(t));
	const double f = t - i;
	const CPixelPoint* points = chosen->points.items();
	const double y0 = points[i].y;
	// Neighbours missing at either end are replaced by the end point itself, so no index leaves
	// the list.
	const double yp = points[std::max(i - 1, 0)].y;
	const double y1 = points[std::min(i + 1, n - 1)].y;
	const double y2 = points[i + 2 < n ? i + 2 : n - 1].y;
	// A Catmull-Rom cubic: it passes through y0 at f = 0 and y1 at f = 1, with slopes taken from
	// the points on either side.
	const double y = y0 + f * ((y1 - yp) * 0.5 + f * ((-2.5 * y0 + yp + 2.0 * y1 - 0.5 * y2) + f * ((y0 - y1) * 1.5 + (y2 - yp) * 0.5)));
	if (found != nullptr)
		*found = true;
	// The result is a relative height, not a gain: row 50 of a 200 pixel view starting at 0 gives
	// 0.75, and the bottom edge gives 0.
	return (total.y - y) / total.height + 1.0;
}

double CGraph::findNearestCurvePoint(const CPixelPoint& position, CPixelPoint& nearest, bool currentOnly, double maxDistance) const
{
	nearest = {0.0, 0.0};
	if (viewArea() == nullptr || curves.isEmpty())
		return maxDistance;
	const CAreaRect total = viewArea()->totalRect();
	const CAreaRect visible = viewArea()->clipRect();
	if (visible.width < kGraphMinExtent || visible.height < kGraphMinExtent)
		return maxDistance;
	double best = maxDistance * visualScale();
	for (const CGraphCurve* curve : curves)
	{
		if (curve->isAlternative || curve->isFlat || curve->points.count() < 2)
			continue;
		if (currentOnly ? !curve->isCurrent : !curve->isSummary)
			continue;
		for (std::int32_t s = 0; s + 1 < curve->points.count(); ++s)
		{
			// Both the given position and the returned point are relative to the view's total
			// rectangle, not to the window.
			const CPixelPoint p{curve->points[s].x - total.x, curve->points[s].y - total.y};
			const CPixelPoint q{curve->points[s + 1].x - total.x, curve->points[s + 1].y - total.y};
			const double dx = q.x - p.x;
			const double dy = q.y - p.y;
			// Projects the position onto the segment. From (0, 0) to (1, 2), the position (1, 1)
			// gives along = 3 and length2 = 5, so the nearest point is (0.6, 1.2).
			const double along = (position.x - p.x) * dx + (position.y - p.y) * dy;
			const double length2 = dx * dx + dy * dy;
			CPixelPoint candidate = p;
			// Past the far end the segment's end point is taken. Coincident points give along = 0
			// and never get here, so length2 is not zero in the division.
			if (along > 0.0)
				candidate = length2 > along ? CPixelPoint{p.x + along / length2 * dx, p.y + along / length2 * dy} : q;
			const double distance = std::hypot(position.x - candidate.x, position.y - candidate.y);
			// The strict comparison lets the earlier segment win a tie, and nearest stays at (0,
			// 0) when nothing is close enough.
			if (distance < best)
			{
				best = distance;
				nearest = candidate;
			}
		}
	}
	return best;
}

} // namespace zem
