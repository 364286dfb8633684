/*
 * Keeps one magnitude response per filter and hands it out as a plain, weighted or summed dB
 * curve. Parameter, grid and sample rate changes set dirty flags and raise "update"; the getters
 * then recompute what is stale by collecting parameter values, letting a generator design a chain
 * of stages and evaluating that chain on a logarithmic grid. Curves are indexed with the spline
 * filters first, so element e of a parameter belongs to curve splineFilters.count() + e. Band
 * levels touch only the weights and never cause a new design. Until setRange supplies a point
 * count, the curves stay empty.
 */
#include "UI/CFilterResponse.h"

#include "Audio/Filters/CAudioFilterChain.h"
#include "Audio/Filters/CAudioFilterGen.h"
#include "Audio/Filters/CAudioFilterGenArray.h"
#include "Audio/Filters/CAudioFilterParams.h"
#include "Core/CErrorChain.h"
#include "Core/CLogWriter.h"
#include "Core/CNumberRounding.h"
#include "UI/CLevelMeterListener.h"
#include "UI/CParamBridge.h"
#include "Audio/CAudioParamInfo.h"
#include "UI/CUIParam.h"
#include "UI/CWindowSharedData.h"

#include <algorithm>
#include <cmath>
#include <numbers>

ZEM_ERROR_SOURCE("UI/CFilterResponse");

namespace zem {

namespace {

// 20/ln 10: weighted levels from amplitudes.
constexpr double kTwentyOverLn10 = 8.685889638065035;
// Used while the host has not told a rate.
constexpr double kFallbackSampleRate = 44100.0;

} // namespace

CFilterResponse::CFilterResponse() = default;

CFilterResponse::~CFilterResponse() = default;

CErrorChain* CFilterResponse::init()
{
	if (CErrorChain* error = CObject::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	windowSharedData.bind(this, CString("ui.window-shared-data"), CString(), nullptr, CString());
	windowSharedData.setRequired(true);
	sampleRateMonitor.bind(this, CString(), CString(), nullptr, CString("sample-rate-monitor"));
	sampleRateMonitor.setRequired(true);
	sampleRateMonitor.listenEvent(CString("update"), CString("sample-rate-change"));
	genArray.bind(this, CString(), CString(), nullptr, CString("gen-array"));
	genArray.setRequired(true);
	// Not marked required: only spline filters need it, and splineInput checks for its absence.
	genArrayPoints.bind(this, CString(), CString(), nullptr, CString("gen-array-points"));
	inactiveTimeout = getAttrDouble("inactive-timeout");
	// Used while no active count parameter exists; a value of zero or less still gives one filter.
	filterCount = std::max(getAttrInt("filter-count"), 1);
	maxFreq = 1.0;
	minFreq = 0.1;
	summaryDirty = true;
	pointCount = 0;
	getAttrString("spline-filters").split(splineFilters, U' ', true, true);
	if (splineFilters.count() > 0)
		updateFilterCount();
	return nullptr;
}

CErrorChain* CFilterResponse::initChilds()
{
	CErrorChain* error = CObject::initChilds();
	// Runs only after the base call succeeded, so its result cannot overwrite an earlier error.
	if (error == nullptr)
		error = initListeners(*this);
	return ZEM_PASS_UP_OBJ(error, getFullName());
}

CErrorChain* CFilterResponse::onSampleRateChange()
{
	// Both the filter design and the angle 2π·f/fs of each grid point depend on the rate, so no
	// curve can be kept.
	markAllDirty();
	notifyUpdate();
	return nullptr;
}

double CFilterResponse::getSampleRate()
{
	CSampleRateMonitor* monitor = sampleRateMonitor.getOwner() != nullptr ? sampleRateMonitor.get() : nullptr;
	const double rate = monitor != nullptr ? monitor->getProcessingSampleRate() : -1.0;
	// Only a negative rate counts as unknown. A rate of 0 passes through and, with a positive
	// minFreq, leaves the curves empty in computeCurve.
	return rate < 0.0 ? kFallbackSampleRate : rate;
}

void CFilterResponse::onRegisterUIParam(CUIParam* uiParam)
{
	const CString name = uiParam->getShortName();
	if (name.equals("filter-count-param"))
		filterCountParam = uiParam;
	else if (name.equals("filter-type-param"))
		filterTypeParam = uiParam;
	else if (const CString& genName = uiParam->getAttrString("genname"); genName.length() > 0)
	{
		// Taken before the add, so it is the position the parameter is about to get. valueParams,
		// splineFlags and the values array handed to the generators share this order, and
		// valueIndexByName points into it; keep them in step.
		const std::int32_t index = valueParams.count();
		const bool isSpline = uiParam->getAttrBool("is-spline");
		valueParams.add(uiParam);
		splineFlags.add(isSpline);
		// If two parameters carry the same name, both keep their position but the name leads to
		// the later one.
		valueIndexByName.findOrInsert(genName)->value = index;
		// Spline parameters come first, one per spline filter: a parameter out of place would
		// feed another filter's values.
		if (isSpline != (index < splineFilters.count()))
		{
			// The mismatch is only logged and the parameter stays registered. With two spline
			// filters, indices 0 and 1 are expected to be spline parameters, so a plain one at 1
			// or a spline one at 2 ends up here.
			CString message("Invalid filter '");
			message.append(genName);
			message.append("' precedence.");
			logNamed(message.c_str());
		}
	}
	updateFilterCount();
}

void CFilterResponse::onUIParamActivate(CUIParam*)
{
	// Activity decides the count: one inactive value parameter takes it to 0, and reactivation
	// brings the curves back.
	updateFilterCount();
}

void CFilterResponse::onUIParamDeactivate(CUIParam*)
{
	updateFilterCount();
}

// Translates a change of elements first to first + count − 1 into the curves that depend on them.
// Parameters that are neither value, type nor count parameters are ignored without an update.
CErrorChain* CFilterResponse::onUIParamChange(CUIParam* uiParam, std::int32_t first, std::int32_t count)
{
	if (uiParam == filterCountParam)
	{
		updateFilterCount();
		return nullptr;
	}
	const std::int32_t splineCount = splineFilters.count();
	std::int32_t position = -1;
	for (std::int32_t i = 0; i < valueParams.count(); ++i)
		if (valueParams[i] == uiParam)
		{
			position = i;
			break;
		}
	if (position >= 0 && splineFlags[position])
	{
		// A spline parameter's position is also the index of its curve, so a change of its points
		// leaves the other curves valid.
		if (position < curves.count())
			curves[position]->dirty = true;
	}
	else if (position < 0 && uiParam != filterTypeParam)
		return nullptr;
	else if (count > 0)
	{
		// With 2 spline filters, first = 1 and count = 3, curves 3, 4 and 5 become stale, cut off
		// at the end of the list. The sum is formed in 64 bits so that large arguments cannot
		// overflow.
		const std::int64_t end = std::min<std::int64_t>(std::int64_t{splineCount} + first + count, curves.count());
		for (std::int64_t i = std::max<std::int64_t>(std::int64_t{splineCount} + first, 0); i < end; ++i)
			curves[static_cast<int>(i)]->dirty = true;
	}
	else
	{
		// A count of zero or less names no particular elements, so each filter after the splines
		// becomes stale.
		for (std::int32_t i = splineCount; i < curves.count(); ++i)
			curves[i]->dirty = true;
	}
	summaryDirty = true;
	notifyUpdate();
	return nullptr;
}

void CFilterResponse::updateFilterCount()
{
	std::int32_t count = splineFilters.count();
	// A parameter with no group to read (a negative group) counts as absent.
	if (filterCountParam != nullptr && filterCountParam->checkActivity() && filterCountParam->getGroup() >= 0)
	{
		// A count that reads negative adds no filter rather than sizing the list below zero.
		count += std::max(static_cast<std::int32_t>(roundHalfAway(filterCountParam->getValue(0)[0])), 0);
	}
	else
		count += filterCount;
	// The curves need a value from each parameter, so a single inactive one empties the list,
	// splines included.
	for (CUIParam* param : valueParams)
		if (!param->checkActivity())
		{
			count = 0;
			break;
		}
	// Returning here keeps repeated activity callbacks from raising "update" when nothing changed.
	if (count == curves.count())
		return;
	setCurveCount(count);
	summaryDirty = true;
	notifyUpdate();
}

void CFilterResponse::setCurveCount(std::int32_t count)
{
	curves.resize(count);
}

void CFilterResponse::setRange(std::int32_t points, double lowest, double highest)
{
	// Exact comparison is enough: a repeated call with the same grid costs nothing, and the
	// slightest difference merely causes a recomputation.
	if (points == pointCount && lowest == minFreq && highest == maxFreq)
		return;
	pointCount = points;
	minFreq = lowest;
	maxFreq = highest;
	markAllDirty();
	notifyUpdate();
}

void CFilterResponse::markAllDirty()
{
	for (CFilterCurve* curve : curves)
		curve->dirty = true;
	summaryDirty = true;
}

void CFilterResponse::notifyUpdate()
{
	// Callers have no way to pass an error on, so it is logged and released here.
	if (CErrorChain* error = raiseEvent(CString("update"), false))
		CErrorChain::logAndRelease(error);
}

void CFilterResponse::logNamed(const char* message)
{
	if (getFullName().length() > 0)
		writeLogNamed(message, getFullName());
	else
		writeLog(message);
}

double CFilterResponse::frameTime()
{
	CWindowSharedData* shared = windowSharedData.getOwner() != nullptr ? windowSharedData.get() : nullptr;
	return shared != nullptr ? shared->frameTime : 0.0;
}

// Derives the grid from lowest·r^k and cuts it where the angle reaches π. For 5 points from 1000
// to 16000 Hz at a rate of 20000, r is 2 and ln(10)/ln(2) = 3.32 rounds up to 4, leaving 1000,
// 2000, 4000 and 8000 Hz. The negated comparisons also reject NaN.
std::int32_t CFilterResponse::gridLength(std::int32_t points, double lowest, double highest, double fs,
	double& startAngle, double& angleRatio)
{
	// A one-pixel graph or an inverted range has no grid: m would divide by zero or turn negative.
	if (points < 2 || !(lowest > 0.0) || !(lowest < highest) || !(fs > 0.0) || 2.0 * lowest > fs)
		return 0;
	startAngle = 2.0 * std::numbers::pi * lowest / fs;
	const double m = std::log(highest / lowest) / (points - 1);
	angleRatio = std::exp(m);
	const double belowNyquist = std::ceil(std::log(std::numbers::pi / startAngle) / m);
	return static_cast<std::int32_t>(std::min<double>(points, std::max(belowNyquist, 0.0)));
}

void CFilterResponse::evaluateChain(const CAudioFilterChain& chain, std::int32_t points, double lowest, double highest,
	double fs, double centreFreq, CBuffer<double>& power, CBuffer<double>& levels)
{
	double startAngle = 0.0, angleRatio = 1.0;
	const std::int32_t length = gridLength(points, lowest, highest, fs, startAngle, angleRatio);
	power.resize(length);
	levels.resize(length);
	if (length == 0)
		return;
	if (chain.stageCount() == 0)
	{
		// A chain without stages passes the signal unchanged: power 1, level 0 dB.
		for (std::int32_t k = 0; k < length; ++k)
		{
			power[k] = 1.0;
			levels[k] = 0.0;
		}
		return;
	}
	// The resized buffers are not cleared, so stage 0 has to write them before the later stages
	// multiply and add.
	for (std::int32_t s = 0; s < chain.stageCount(); ++s)
		evaluateStage(chain.stages[s], power.data(), levels.data(), length, s == 0, startAngle, angleRatio);
	if (!(centreFreq > 0.0))
		return;
	// The grid point nearest the band's frequency shows the exact response there: the tip of a
	// narrow peak would otherwise fall between two columns.
	double centrePower = 1.0, centreLevel = 0.0;
	// The same stages are run again for one point with ratio 1; for n = 1 evaluateStage leaves the
	// cached tables alone.
	const double centreAngle = 2.0 * std::numbers::pi * centreFreq / fs;
	for (std::int32_t s = 0; s < chain.stageCount(); ++s)
		evaluateStage(chain.stages[s], &centrePower, &centreLevel, 1, s == 0, centreAngle, 1.0);
	// Inverts f = lowest·r^k. For 5 points from 1000 to 16000 Hz, a centre of 3000 Hz gives
	// 4·ln(3)/ln(16) = 1.58, so column 2 (4000 Hz) takes the exact value.
	const double index = roundHalfAway((points - 1) * std::log(centreFreq / lowest) / std::log(highest / lowest));
	// Tested as a double before the casts, so a centre frequency outside the grid is dropped and
	// never becomes an index.
	if (index >= 0.0 && index < length)
	{
		power[static_cast<int>(index)] = centrePower;
		levels[static_cast<int>(index)] = centreLevel;
	}
}

// Collects the inputs, designs the filter and evaluates it into the curve's power and levels. The
// caller has already cleared the dirty flag, so whatever is left here stays until the next change.
void CFilterResponse::computeCurve(std::int32_t index)
{
	CFilterCurve& curve = *curves[index];
	CArray<double> values;
	const double* points = nullptr;
	const CAudioFilterGen* generator = nullptr;
	const CDesignInput input = index < splineFilters.count() ? splineInput(index, values, points, generator)
															 : generatorInput(index, values, generator);
	if (input == CDesignInput::kKeep)
		return;
	const double fs = getSampleRate();
	if (input == CDesignInput::kEmpty || generator == nullptr || pointCount == 0 || 2.0 * minFreq > fs)
	{
		// Both buffers are emptied together: getCurve tests levels, while weightCurve tests power.
		curve.power.resize(0);
		curve.levels.resize(0);
		return;
	}
	CAudioFilterChain chain;
	// The parameter struct gets pointers into values and the point storage, so values has to stay
	// alive and unchanged during the call.
	generator->generate(chain, CAudioFilterParams{&valueIndexByName, values.items(), values.count(), points}, nullptr, fs);
	double centreFreq = 0.0;
	// Without a value named "freq", centreFreq stays 0 and evaluateChain places no exact centre
	// point.
	if (const std::int32_t* freqIndex = valueIndexByName.findValue(CString("freq"));
		freqIndex != nullptr && *freqIndex >= 0 && *freqIndex < values.count())
		centreFreq = values[*freqIndex];
	evaluateChain(chain, pointCount, minFreq, maxFreq, fs, centreFreq, curve.power, curve.levels);
}

CFilterResponse::CDesignInput CFilterResponse::generatorInput(std::int32_t index, CArray<double>& values,
	const CAudioFilterGen*& generator)
{
	if (pointCount == 0 || filterTypeParam == nullptr || !filterTypeParam->checkActivity())
		return CDesignInput::kEmpty;
	const std::int32_t element = index - splineFilters.count();
	// Added in valueParams order, which is what the indices in valueIndexByName refer to.
	for (CUIParam* param : valueParams)
		values.add(param->getValue(element)[0]);
	CAudioFilterGenArray* generators = genArray.getOwner() != nullptr ? genArray.get() : nullptr;
	if (generators == nullptr)
	{
		logNamed("CFilterResponse :: GenArray is NULL");
		return CDesignInput::kKeep;
	}
	const double type = roundHalfAway(filterTypeParam->getValue(element)[0]);
	// The range is checked on the double because converting an out-of-range value to an integer is
	// undefined. A type outside it gives no generator and so an empty curve.
	generator = type >= 0.0 && type <= INT32_MAX ? generators->getGenerator(static_cast<std::int32_t>(type)) : nullptr;
	return CDesignInput::kDesign;
}

CFilterResponse::CDesignInput CFilterResponse::splineInput(std::int32_t index, CArray<double>& values,
	const double*& points, const CAudioFilterGen*& generator)
{
	if (pointCount == 0)
		return CDesignInput::kEmpty;
	// The spline's points live in the bridge of the value parameter that carries its name.
	const std::int32_t* position = valueIndexByName.findValue(*splineFilters[index]);
	if (position == nullptr || *position < 0 || *position >= valueParams.count())
		return CDesignInput::kEmpty;
	CUIParam* pointParam = valueParams[*position];
	CParamBridge* bridge = pointParam->getBridge();
	if (bridge == nullptr || pointParam->getGroup() < 0)
		return CDesignInput::kEmpty;
	// A bridge with a single group is read at group 0, whatever group the parameter reports.
	const std::int32_t group = bridge->isSingleGroup() ? 0 : pointParam->getGroup();
	for (CUIParam* param : valueParams)
		values.add(param->getValue(0)[0]);
	const std::int32_t elementSize = bridge->hasDescription() ? bridge->getDescription()->elementSize : 0;
	const std::int32_t elementCount = bridge->getElementCount(group);
	// The generator finds the points' layout under these two names, after the parameters' values.
	valueIndexByName.findOrInsert(CString("element-size"))->value = valueParams.count();
	// These indices must match the two adds that follow: with 5 parameters, the size sits at 5 and
	// the count at 6. They are rewritten on each call because later registrations shift them.
	valueIndexByName.findOrInsert(CString("element-count"))->value = valueParams.count() + 1;
	values.add(elementSize);
	values.add(elementCount);
	// With no elements the generator receives a null pointer together with a count of 0.
	points = elementCount > 0 ? bridge->getStorage().getGroupValues(group) : nullptr;
	CAudioFilterGenArray* generators = genArrayPoints.getOwner() != nullptr ? genArrayPoints.get() : nullptr;
	if (generators == nullptr)
	{
		logNamed("CFilterResponse :: GenArrayPoints is NULL");
		return CDesignInput::kKeep;
	}
	generator = generators->getGenerator(0);
	return CDesignInput::kDesign;
}

void CFilterResponse::recomputeIfDirty(CFilterCurve& curve, std::int32_t index)
{
	if (!curve.dirty)
		return;
	curve.dirty = false;
	// The weighted curve is derived from power, so it goes stale along with it.
	curve.weightedDirty = true;
	computeCurve(index);
}

const CBuffer<double>* CFilterResponse::getCurve(std::int32_t index)
{
	CFilterCurve* curve = getCurveRecord(index);
	if (curve == nullptr)
		return nullptr;
	recomputeIfDirty(*curve, index);
	return curve->levels.size() != 0 ? &curve->levels : nullptr;
}

const CBuffer<double>* CFilterResponse::getSummaryCurve(bool excludeLast)
{
	if (curves.count() == 0)
		return nullptr;
	// Has to come before the sum, which reads the levels directly. An excluded last curve is
	// brought up to date as well.
	for (std::int32_t i = 0; i < curves.count(); ++i)
		recomputeIfDirty(*curves[i], i);
	if (summaryDirty)
	{
		// The cached sum does not record excludeLast, so a caller that switches it must set
		// summaryDirty first.
		summaryDirty = false;
		const std::int32_t summed = curves.count() - (excludeLast ? 1 : 0);
		std::int32_t length = curves[0]->levels.size();
		// Finds the shortest length among the filled curves, so the sum never reads past one of
		// them. Sizes of 800, 0 and 640 give 640; the empty curve is skipped.
		for (std::int32_t i = 1; i < summed; ++i)
		{
			const std::int32_t own = curves[i]->levels.size();
			if (own > 0 && own < length)
				length = own;
		}
		summary.resize(length);
		for (std::int32_t k = 0; k < length; ++k)
			summary[k] = curves[0]->levels[k];
		// Adding dB levels multiplies the gains, which is the response of the filters in series.
		for (std::int32_t i = 1; i < summed; ++i)
			if (curves[i]->levels.size() > 0)
				for (std::int32_t k = 0; k < length; ++k)
					summary[k] += curves[i]->levels[k];
	}
	return &summary;
}

const CBuffer<double>* CFilterResponse::getWeightedCurve(std::int32_t index)
{
	CFilterCurve* curve = getCurveRecord(index);
	// A band disappears once its last data is older than the timeout. With a timeout of 5 and
	// activity at 100, it shows at frame time 104 (100 ≥ 99) and is gone at 106 (100 < 101).
	if (curve == nullptr || curve->activityTime < frameTime() - inactiveTimeout)
		return nullptr;
	recomputeIfDirty(*curve, index);
	if (curve->weightedDirty)
	{
		curve->weightedDirty = false;
		weightCurve(curve->power, curve->weight, curve->weighted);
	}
	if (curve->weighted.size() != 0)
		return &curve->weighted;
	return curve->levels.size() != 0 ? &curve->levels : nullptr;
}

void CFilterResponse::weightCurve(const CBuffer<double>& power, double weight, CBuffer<double>& weighted)
{
	// Written as a negation so that a NaN weight also falls back to the plain curve.
	if (!(weight < 0.99) || power.size() == 0)
	{
		weighted.resize(0);
		return;
	}
	weighted.resize(power.size());
	// Mixes the filter's amplitude with an unfiltered 1. Power 4 is amplitude 2; at weight 0.5 the
	// mix is 1.5, or about 3.5 dB instead of 6. Weight 0 gives a flat 0 dB.
	for (std::int32_t k = 0; k < power.size(); ++k)
		weighted[k] = std::log(std::sqrt(power[k]) * weight + (1.0 - weight)) * kTwentyOverLn10;
}

// Takes new band levels from one listener as curve weights. Band −1 resets the weights of the
// filters after the splines to 1, which shows their plain curves again.
void CFilterResponse::onBandLevel(std::int32_t listenerIndex, std::int32_t band, double time)
{
	const std::int32_t splineCount = splineFilters.count();
	const std::int32_t curveCount = curves.count();
	if (band == -1)
	{
		for (std::int32_t i = splineCount; i < curveCount; ++i)
		{
			curves[i]->weight = 1.0;
			curves[i]->weightedDirty = true;
		}
		notifyUpdate();
		return;
	}
	const std::int64_t target = std::int64_t{splineCount} + band;
	const bool hasTarget = band >= 0 && target < curveCount;
	if (hasTarget)
	{
		CFilterCurve& curve = *curves[static_cast<int>(target)];
		// Data older than the newest seen for this band is dropped; an equal time is accepted.
		if (time < curve.lastDataTime)
			return;
		curve.lastDataTime = time;
		// Activity is stamped in frame time, not in the data's own time, because getWeightedCurve
		// compares it with frameTime().
		curve.activityTime = frameTime();
	}
	const CArray<CLevelMeterListener*>& listeners = getListeners();
	if (listenerIndex < 0 || listenerIndex >= listeners.count() || listeners[listenerIndex] == nullptr)
		return;
	const CLevelMeterListener& listener = *listeners[listenerIndex];
	const std::int32_t bands = listener.bandLevel.count();
	if (bands == 0)
		return;
	for (std::int32_t j = 0; j < bands && splineCount + j < curveCount; ++j)
	{
		// A band that has no data yet counts as fully open, so its curve is shown unweighted.
		const bool hasData = j < listener.bandHasData.count() && listener.bandHasData[j];
		curves[splineCount + j]->weight = hasData ? listener.bandLevel[j] : 1.0;
	}
	for (std::int32_t i = splineCount + bands; i < curveCount; ++i)
		curves[i]->weight = 1.0;
	if (hasTarget)
		curves[static_cast<int>(target)]->weightedDirty = true;
	notifyUpdate();
}

} // namespace zem
