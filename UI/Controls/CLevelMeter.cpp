/*
 * Draws a level meter as columns of lamps, lit as bars or as fading density glows, with peak and
 * threshold marks, and hands pointer events to a target knob. updateLamps settles the lamp count
 * and images, updateZoneColors gives the lamps their colours and renderStrips paints whole columns
 * of lit lamps; a level is then shown by drawing pieces of a strip at different opacities. Size,
 * zone and flat changes mark the layout dirty. prepareDraw catches up with that, builds the draw
 * list and prepares the blits, and draw works from that list, so prepareDraw has to run first.
 */
#include "UI/Controls/CLevelMeter.h"

#include "Core/CAttrMap.h"
#include "Core/CAttrValue.h"
#include "Core/CBuffer.h"
#include "Core/CErrorChain.h"
#include "Core/CNumberRounding.h"
#include "Other/CImageBlit.h"
#include "Other/CImageLayer.h"
#include "Other/CLinearBitmap.h"
#include "UI/CColorSlotTable.h"
#include "UI/CLevelMeterListener.h"
#include "UI/CSector.h"
#include "UI/CUIParam.h"
#include "UI/CViewArea.h"
#include "UI/CWindowSharedData.h"
#include "UI/Controls/CKnob.h"

#include <cmath>
#include <cstring>

namespace zem {

ZEM_ERROR_SOURCE("UI/Controls/CLevelMeter");

namespace {

// The relative tolerance of the meter's comparisons (that decimal, not the machine epsilon).
constexpr double kMeterEpsilon = 2.2204461e-16;
// Just below the scale: the position given while the min/max range cannot be used.
constexpr double kNoPosition = -0.0001;
constexpr double kSilence = -300.0;
// Lamp image greys: the base, a one-pixel line, the separator.
constexpr std::uint32_t kLampBase = 0xFFA0A0A0u;
constexpr std::uint32_t kLampLine = 0xFFF0F0F0u;
constexpr std::uint32_t kLampSeparator = 0xFF646464u;
// Bytes per pixel of the two kinds of layers: a grey ramp index with alpha, and full colour.
constexpr std::int32_t kGreyLayerBytes = 2;
constexpr std::int32_t kColourLayerBytes = 4;

bool meterEqual(double a, double b)
{
	return std::fabs(a - b) <= (std::fabs(a) + std::fabs(b)) * kMeterEpsilon;
}

bool meterIsZero(double a)
{
	// The tolerance scales with a itself, so even 1e-12 does not count as zero; in effect this
	// guards divisions by exactly 0.
	return std::fabs(a) <= std::fabs(a) * kMeterEpsilon;
}

double meterDecibels(double amplitude)
{
	// The factor is 20 / ln 10, so this is 20 * log10: 0.5 gives about -6.02. The added 1e-15
	// keeps the logarithm finite and puts an amplitude of 0 at -300, the same as kSilence.
	return 8.685889638065037 * std::log(std::fabs(amplitude) + 1e-15);
}

double clampUnit(double v)
{
	return v < 0.0 ? 0.0 : (v > 1.0 ? 1.0 : v);
}

// Nearest 1/128, then the nearest whole pixel.
double snapToPixel(double v)
{
	return roundHalfAway(roundHalfAway(v * 128.0) / 128.0);
}

std::uint32_t greyPixel(std::int32_t g)
{
	return 0xFF000000u + static_cast<std::uint32_t>(g) * 0x010101u;
}

// The shading across a lamp: the grey falls by up to 63 levels and rises again.
struct CShadeRamp
{
	// The grey falls for as many calls as there are steps and turns back after them. A span of 4
	// gives 4 steps and the greys 255, 240, 224, 208; a fifth call would give 192, the darkest. A
	// span of 0 stays at 255.
	explicit CShadeRamp(std::int32_t span)
	{
		steps = static_cast<std::int64_t>(std::ceil(span * 0.99));
		step = steps > 0 ? 0x7FFFFFFFLL / steps : 0;
	}
	std::int32_t next()
	{
		const auto grey = static_cast<std::int32_t>(255 - (acc >> 25));
		if (steps > 0)
			acc += step;
		else
			acc -= step;
		--steps;
		return grey;
	}
	std::int64_t steps = 0;
	std::int64_t step = 0;
	std::int64_t acc = 0;
};

} // namespace

CLevelMeter::CLevelMeter() = default;

CLevelMeter::~CLevelMeter()
{
	zoneColors.clear();
	channelRuler.reset();
	frequencyRuler.reset();
	scaleRuler.reset();
	minMax.reset();
	freeImages();
	histograms.clear();
}

// The meter owns these images. The pointers go back to null so that init can call this before it
// makes new ones and the destructor can call it again.
void CLevelMeter::freeImages()
{
	for (CImageLayer*& layer : stripImages)
	{
		zemDelete(layer);
		layer = nullptr;
	}
	for (CImageLayer*& layer : lampImages)
	{
		zemDelete(layer);
		layer = nullptr;
	}
}

void CLevelMeter::resetListeners()
{
	for (CLevelMeterListener* listener : listeners)
		listener->resetBandLevels();
	// A negative channel means clear. It takes effect only in density mode with the channel
	// display, so densityMode must hold its new value before this call.
	onChannelLevel(0, -1, 0.0);
}

CErrorChain* CLevelMeter::init()
{
	if (CErrorChain* error = CLevelMeterBase::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	channelRuler.bind(this, CString(), CString(), nullptr, CString("ruler-channels"));
	frequencyRuler.bind(this, CString(), CString(), nullptr, CString("ruler-corr-freqs"));
	scaleRuler.bind(this, CString(), CString(), nullptr, CString("ruler-scale"));
	scaleRuler.setRequired(true);
	// No range is known until initChilds binds the min/max source; until then normalized gives
	// kNoPosition and prepareDraw draws nothing.
	rangeValid = false;
	zeroBasedLampOffset = 0;
	colorStamp = -1;
	densityMode = movedSincePress = movedSinceRightPress = flat = false;
	minimum = 0.0;
	range = -1.0;
	zeroPoint = 0.0;
	redPosition = yellowPosition = 0.0;
	lampCount = 1;
	peakTime = 1.0;
	partialLampSize = 0;
	halfLampMargin = getAttrBool("is-half-lamp-margin");
	minimal = getAttrBool("is-minimal");
	mirroredZones = getAttrBool("is-mirrored-zones");
	peakShown = getAttrBool("is-peak-shown");
	updateRulerScale = getAttrBool("is-update-ruler-scale");
	vertical = getAttrBool("is-vertical");
	rulerLabelSize = getAttrDouble("ruler-label-size");
	zoneRed = getAttrDouble("zone-red");
	zoneYellow = getAttrDouble("zone-yellow");
	// True for a horizontal meter that is not inverted and for a vertical one that is: lamp 0 then
	// lies at the left or top, otherwise at the right or bottom.
	anchored = vertical == isInvertedFlag;
	densityMode = getAttrBool("is-density-mode");
	resetListeners();
	freeImages();
	for (CImageLayer*& layer : lampImages)
		layer = zemNew<CImageLayer>();
	for (CImageLayer*& layer : stripImages)
		layer = zemNew<CImageLayer>();
	if (colorSlots != nullptr)
	{
		// The slot order is relied on below: 0 and 1 colour the peak mark, 2 the threshold line, 3
		// to 5 the zone blend.
		static const char* const kSlotNames[] = {"Peak", "PeakRed", "Threshold", "Zone1", "Zone2", "Zone3"};
		for (int slot = 0; slot < 6; ++slot)
			colorSlots->setSlotName(slot, CString(kSlotNames[slot]));
	}
	return nullptr;
}

CErrorChain* CLevelMeter::initChilds()
{
	if (CErrorChain* error = CLevelMeterBase::initChilds())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	minMax.bind(this, CString(), CString(), nullptr, CString("min-max"));
	minMax.setRequired(true);
	minMax.listenEvent(CString("min-max-update"), CString("min-max-update"));
	updateMinMax();
	return nullptr;
}

// ---- value mapping -------------------------------------------------------------------------

void CLevelMeter::updateMinMax()
{
	// Also derives where the value 0 lies on the scale: a range of -12 to 12 gives a zeroPoint of
	// 0.5, and -60 to 0 gives 1, or 0 when inverted.
	if (CMinMax* source = minMax.getChecked())
	{
		minimum = source->minValue;
		range = source->maxValue - source->minValue;
	}
	else
		range = 0.0;
	// Fails for a range of 0, that is for equal ends or a missing source; the divisions by range
	// rely on rangeValid.
	if (std::fabs(range) > kMeterEpsilon * std::fabs(range))
	{
		rangeValid = true;
		zeroPoint = -minimum / range;
		if (isInvertedFlag)
			zeroPoint = 1.0 - zeroPoint;
	}
	else
	{
		range = -1.0;
		rangeValid = false;
		zeroPoint = kNoPosition;
	}
	// The bins stand for positions on the old range, so they cannot be carried over.
	if (densityMode)
		histograms.clear();
}

double CLevelMeter::normalized(double value) const
{
	if (!rangeValid)
		return kNoPosition;
	// Not clamped: on a range of -60 to 0, the value -15 gives 0.75 and 6 gives 1.1.
	const double n = (value - minimum) / range;
	return isInvertedFlag ? 1.0 - n : n;
}

// Converts two values to a span of lamps, with the covered share of the first and the last one.
// The order of the two values does not matter. Without a ruler or a pitch the default range comes
// back.
CLevelMeter::CLampRange CLevelMeter::getLampRange(double level, double start)
{
	CLampRange result;
	CRuler* ruler = scaleRuler.get();
	const double step = pitch();
	if (ruler == nullptr || step <= 0.0)
		return result;
	const bool invert = !anchored && !isZerobaseFlag;
	// Positions become lamp units. On a zero-based meter they count from the middle lamp;
	// otherwise half a lamp is taken off so that whole numbers fall on lamp centres, except when
	// the meter is flat.
	const auto coordinate = [&](double v) {
		const double p = ruler->scale.valueToPosition(invert, false, v);
		if (isZerobaseFlag)
		{
			const double z = ruler->scale.valueToPosition(false, false, 0.0);
			const double middle = (lampCount - 1) * zeroPoint;
			return anchored ? middle - (z - p) / step : middle + (z - p) / step;
		}
		return p / step - (flat ? 0.0 : 0.5);
	};
	double hiC = coordinate(start);
	double loC = coordinate(level);
	if (loC > hiC && !meterEqual(loC, hiC))
	{
		const double t = loC;
		loC = hiC;
		hiC = t;
	}
	const double loFloor = std::floor(loC);
	const double hiFloor = std::floor(hiC);
	result.lo = static_cast<std::int32_t>(loFloor);
	// Coordinates 2.25 and 5.5 give lamp 2 at 0.75, lamp 6 at 0.5 and lamps 3 to 5 in full. Two
	// equal coordinates split one full lamp between two neighbours.
	result.loCoverage = 1.0 - (loC - loFloor);
	result.hi = static_cast<std::int32_t>(hiFloor) + 1;
	result.hiCoverage = hiC - hiFloor;
	return result;
}

// ---- density -------------------------------------------------------------------------------

void CLevelMeter::onChannelLevel(std::int32_t listenerIndex, std::int32_t channel, double time)
{
	// Serves the channel display only; onBandLevel is its counterpart for the multiband display,
	// and in each mode the other one returns at once. A negative index clears the density.
	if (!densityMode || isMultibandDisplayFlag)
		return;
	if (channel < 0)
	{
		clearDensity();
		return;
	}
	// Histograms are kept per display channel of the listener: never past its cap.
	if (channel >= CLevelMeterListener::kMaxCount || listeners.isEmpty())
		return;
	const std::int32_t which = listenerIndex >= 0 && listenerIndex < listeners.count() ? listenerIndex : 0;
	double level = kSilence;
	const bool active = listeners[which]->getChannelValue(channel, false, level);
	// The order matters: the bins use the time step measured by the previous call, and
	// updateDensityTime then measures the step for the next one. The first call for a channel
	// therefore has a step of 0 and adds no glow.
	accumulateDensity(channel, active, level);
	updateDensityTime(channel, time);
}

void CLevelMeter::onBandLevel(std::int32_t listenerIndex, std::int32_t band, double time)
{
	if (!densityMode || !isMultibandDisplayFlag)
		return;
	if (band < 0)
	{
		clearDensity();
		return;
	}
	if (band >= CLevelMeterListener::kMaxCount || listeners.isEmpty())
		return;
	const std::int32_t which = listenerIndex >= 0 && listenerIndex < listeners.count() ? listenerIndex : 0;
	const CLevelMeterListener* listener = listeners[which];
	double level = kSilence;
	bool active = false;
	if (band < listener->getBandCount())
	{
		level = isRawData() ? listener->bandLevel[band] : meterDecibels(listener->bandLevel[band]);
		active = band < listener->bandHasData.count() && listener->bandHasData[band];
	}
	accumulateDensity(band, active, level);
	updateDensityTime(band, time);
}

void CLevelMeter::clearDensity()
{
	timeSteps.clear();
	lastTimes.clear();
	previousLevels.clear();
	histograms.clear();
	invalidate();
}

void CLevelMeter::accumulateDensity(std::int32_t index, bool active, double level)
{
	if (index < 0)
		return;
	if (histograms.count() <= index)
		histograms.resize(index + 1);
	CArray<double>& bins = *histograms[index];
	// One bin stands for one lamp, so another lamp count starts the histogram afresh from 0.
	if (bins.count() != lampCount)
	{
		bins.setCount(lampCount);
		for (double& bin : bins)
			bin = 0.0;
	}
	const double dt = index < timeSteps.count() ? timeSteps[index] : 0.0;
	const double t = peakTime;
	// The exponent makes this 10 to the power of -dt / t: a glow falls to a tenth in one peak time
	// and to about 0.32 in half of it. The peak time has to stay above 0.
	const double decay = std::exp2(-3.321928094887362 * dt / t);
	for (double& bin : bins)
		bin *= decay;
	// A source without data only fades. Its previous level stays, and the next active level sweeps
	// on from there.
	if (!active)
		return;
	if (index >= previousLevels.count())
	{
		const std::int32_t from = previousLevels.count();
		previousLevels.setCount(index + 1);
		for (std::int32_t i = from; i <= index; ++i)
			previousLevels[i] = level;
	}
	const double previous = previousLevels[index];
	previousLevels[index] = level;
	// The glow covers the whole way from the last level to this one, so a fast jump leaves no dark
	// gap.
	CLampRange lamps = getLampRange(level, previous);
	if (flat && lamps.hi - lamps.lo >= 2)
		++lamps.lo;
	// Longer steps add more glow, longer peak times less: a step of 0.02 s at a peak time of 1 s
	// adds 0.18 to a fully covered lamp, or 0.24 when flat. Bins may grow past 1; addLevelItems
	// clamps them for drawing.
	const double weight = dt * (flat ? 12.0 : 9.0) / std::sqrt(t);
	for (std::int32_t lamp = lamps.lo; lamp <= lamps.hi; ++lamp)
	{
		if (lamp < 0 || lamp >= bins.count())
			continue;
		double share = 1.0;
		if (lamp == lamps.lo)
			share = lamps.loCoverage;
		else if (lamp == lamps.hi)
			share = lamps.hiCoverage;
		bins[lamp] += weight * share;
	}
}

void CLevelMeter::updateDensityTime(std::int32_t index, double time)
{
	if (index < 0)
		return;
	const double now = time >= 0.0 ? time : getCurrentTime();
	if (index >= lastTimes.count())
	{
		const std::int32_t from = lastTimes.count();
		lastTimes.setCount(index + 1);
		for (std::int32_t i = from; i <= index; ++i)
			lastTimes[i] = time;
	}
	if (index >= timeSteps.count())
	{
		const std::int32_t from = timeSteps.count();
		timeSteps.setCount(index + 1);
		for (std::int32_t i = from; i <= index; ++i)
			timeSteps[i] = 0.0;
	}
	// A second call at the same moment leaves the last step in place; a step of 0 would stop both
	// the decay and the glow.
	if (!meterEqual(now, lastTimes[index]))
	{
		timeSteps[index] = now - lastTimes[index];
		lastTimes[index] = now;
	}
}

// ---- UI parameters and handlers ------------------------------------------------------------

void CLevelMeter::onRegisterUIParam(CUIParam* uiParam)
{
	const CString& name = uiParam->getShortName();
	if (name.equals("ui-param-zone-red"))
		zoneRedParam = uiParam;
	else if (name.equals("ui-param-zone-yellow"))
		zoneYellowParam = uiParam;
	else if (name.equals("ui-param-peaktime"))
		peakTimeParam = uiParam;
	else
		CLevelMeterBase::onRegisterUIParam(uiParam);
}

CErrorChain* CLevelMeter::onUIParamChange(CUIParam* uiParam, std::int32_t first, std::int32_t count)
{
	if (CErrorChain* error = CLevelMeterBase::onUIParamChange(uiParam, first, count))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (uiParam == nullptr || (uiParam != peakTimeParam && uiParam != zoneRedParam && uiParam != zoneYellowParam))
		return nullptr;
	const double value = uiParam->getValue(0)[0];
	if (uiParam == peakTimeParam)
	{
		// The meters' peak time is set in milliseconds; the glow decays by seconds. A zero or
		// broken time would stop the decay or fill the bins with NaN.
		if (value > 0.0 && std::isfinite(value))
			peakTime = value * 0.001;
		return nullptr;
	}
	if (uiParam == zoneRedParam)
		zoneRed = value;
	else
		zoneYellow = value;
	isLayoutDirty = true;
	invalidate();
	return nullptr;
}

CErrorChain* CLevelMeter::onMeterValue()
{
	if (CErrorChain* error = CLevelMeterBase::onMeterValue())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	invalidate();
	return nullptr;
}

CErrorChain* CLevelMeter::attrIsDensityMode(CAttrValue& value)
{
	// Set before the reset, which clears the density only when the mode is already on.
	densityMode = value.getBool();
	resetListeners();
	return nullptr;
}

CErrorChain* CLevelMeter::attrIsFlat(CAttrValue& value)
{
	const bool wanted = value.getBool();
	if (wanted == flat)
		return nullptr;
	flat = wanted;
	resetListeners();
	if (getInitState() > kPostInitialized)
		isLayoutDirty = true;
	return nullptr;
}

CErrorChain* CLevelMeter::onMinMaxUpdate()
{
	updateMinMax();
	if (CErrorChain* error = onMeterValue())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// The zones are placed by normalised values, so a new range needs the rebuild that follows an
	// area update.
	if (CViewArea* area = viewArea())
		area->requestAreaUpdate();
	return nullptr;
}

CErrorChain* CLevelMeter::onShowRulerChannels(CAttrMap& params)
{
	CRuler* ruler = channelRuler.get();
	if (ruler == nullptr)
		return nullptr;
	CAttrValue* hidden = params.findValueCStr("is-hidden");
	const bool isHidden = hidden != nullptr && hidden->getBool();
	return ZEM_PASS_UP_OBJ(ruler->setAttrInt(CString("is-hidden"), isHidden ? 1 : 0, true), getFullName());
}

// ---- pointer forwarding --------------------------------------------------------------------

CKnob* CLevelMeter::getTargetKnob()
{
	// Without thresholds the pointer events go nowhere. The knob is looked up for each event and
	// not kept, and an object of another class gives null.
	if (thresholds.isEmpty())
		return nullptr;
	const CString path = getAttrString("target-knob");
	if (path.isEmpty())
		return nullptr;
	return dynamic_cast<CKnob*>(findObject(path + ".knob-base"));
}

void CLevelMeter::addMeterParams(CAttrMap& params, bool withInverse, bool isInverse, bool isVertical)
{
	// Marks the event as a meter's, so that the knob's drag can work out its direction from the
	// flags. Presses leave out the inverse flag; moves carry it.
	params.findOrInsertCStr("is-from-level-meter")->value.setInt(1);
	if (withInverse)
		params.findOrInsertCStr("is-level-meter-inverse")->value.setInt(isInverse ? 1 : 0);
	params.findOrInsertCStr("is-level-meter-vertical")->value.setInt(isVertical ? 1 : 0);
}

CErrorChain* CLevelMeter::onMouseEnter()
{
	if (CKnob* knob = getTargetKnob())
		return ZEM_PASS_UP_OBJ(knob->onMouseEnter(), getFullName());
	return nullptr;
}

CErrorChain* CLevelMeter::onMouseExit()
{
	if (CKnob* knob = getTargetKnob())
		return ZEM_PASS_UP_OBJ(knob->onMouseExit(), getFullName());
	return nullptr;
}

CErrorChain* CLevelMeter::onMouseMove(CAttrMap& params)
{
	if (CKnob* knob = getTargetKnob())
	{
		addMeterParams(params, true, isThresholdInverse, vertical);
		if (CErrorChain* error = knob->onMouseMove(params))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	// Set for both buttons and cleared by the matching press. At the release the flag tells a drag
	// from a click, and only a drag puts the pointer on the threshold line.
	movedSincePress = movedSinceRightPress = true;
	return nullptr;
}

CErrorChain* CLevelMeter::onMousePress(CAttrMap& params)
{
	if (CKnob* knob = getTargetKnob())
	{
		addMeterParams(params, false, false, vertical);
		if (CErrorChain* error = knob->onMousePress(params))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	movedSincePress = false;
	return nullptr;
}

CErrorChain* CLevelMeter::onMousePressR(CAttrMap& params)
{
	if (CKnob* knob = getTargetKnob())
	{
		addMeterParams(params, false, false, vertical);
		if (CErrorChain* error = knob->onMousePressR(params))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	movedSinceRightPress = false;
	return nullptr;
}

CErrorChain* CLevelMeter::onMouseRelease(CAttrMap& params)
{
	CKnob* knob = getTargetKnob();
	if (knob == nullptr)
		return nullptr;
	if (CErrorChain* error = knob->onMouseRelease(params))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (movedSincePress)
		moveCursorToThreshold();
	return nullptr;
}

CErrorChain* CLevelMeter::onMouseReleaseR(CAttrMap& params)
{
	CKnob* knob = getTargetKnob();
	if (knob == nullptr)
		return nullptr;
	if (CErrorChain* error = knob->onMouseReleaseR(params))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (movedSinceRightPress)
		moveCursorToThreshold();
	return nullptr;
}

CErrorChain* CLevelMeter::onMouseWheel(CAttrMap& params)
{
	if (CKnob* knob = getTargetKnob())
		return ZEM_PASS_UP_OBJ(knob->onMouseWheel(params), getFullName());
	return nullptr;
}

CErrorChain* CLevelMeter::onMouseXbuttonRelease(CAttrMap& params)
{
	if (CKnob* knob = getTargetKnob())
		return ZEM_PASS_UP_OBJ(knob->onMouseXbuttonRelease(params), getFullName());
	return nullptr;
}

void CLevelMeter::moveCursorToThreshold()
{
	const auto* entry = thresholds.find(activeThresholdIndex);
	CRuler* ruler = scaleRuler.get();
	if (entry == nullptr || ruler == nullptr || viewArea() == nullptr)
		return;
	// The ruler's position counts from the meter's own edge, so the area's offset is added. Only
	// the coordinate along the scale changes.
	const double p = ruler->scale.valueToPosition(false, false, entry->value);
	double x = 0.0;
	double y = 0.0;
	getMousePos(x, y, false, false);
	const CAreaRect& total = viewArea()->totalRect();
	if (vertical)
		y = p + total.y;
	else
		x = p + total.x;
	// One warp: where the server or a tablet refuses it, the pointer layer leaves it at that.
	moveMouseCursor(x, y);
}

// ---- geometry ------------------------------------------------------------------------------

double CLevelMeter::axisLength() const
{
	if (viewArea() == nullptr)
		return 0.0;
	const CAreaRect& total = viewArea()->totalRect();
	return vertical ? total.height : total.width;
}

double CLevelMeter::crossSize() const
{
	if (viewArea() == nullptr)
		return 0.0;
	const CAreaRect& total = viewArea()->totalRect();
	return vertical ? total.width : total.height;
}

double CLevelMeter::axisOrigin() const
{
	if (viewArea() == nullptr)
		return 0.0;
	const CAreaRect& total = viewArea()->totalRect();
	return vertical ? total.y : total.x;
}

double CLevelMeter::crossOrigin() const
{
	if (viewArea() == nullptr)
		return 0.0;
	const CAreaRect& total = viewArea()->totalRect();
	return vertical ? total.x : total.y;
}

double CLevelMeter::lampStart(std::int32_t lamp) const
{
	const double step = pitch();
	// When not anchored, lamp 0 lies at the far end: with a length of 100 and a pitch of 8 it
	// starts at 92, and lamp 12 starts at -4, partly outside the view.
	return anchored ? lamp * step : roundHalfAway(axisLength()) - (lamp + 1) * step;
}

CErrorChain* CLevelMeter::handleViewAreaUpdate(const CAreaRect& total, const CAreaRect& clip)
{
	if (CErrorChain* error = CLevelMeterBase::handleViewAreaUpdate(total, clip))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	isLayoutDirty = true;
	// When the meter also sets the ruler's ends, lamps and rulers are settled at once; otherwise
	// the work waits for the next prepareDraw.
	if (!updateRulerScale)
		return nullptr;
	if (CErrorChain* error = updateLamps())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(updateRulers(), getFullName());
}

CErrorChain* CLevelMeter::updateLamps()
{
	updateMinMax();
	std::int32_t a = 1;
	if (!flat)
	{
		const double scaled = roundHalfAway(getAttrDouble("lamp-size") * visualScale());
		// Written as a negation so that a NaN size fails as well as one below 1.
		if (!(scaled >= 1.0))
			return ZEM_ERROR_OBJ(nullptr, getFullName(), "@zemstr_CLevelMeter_updateLamps_BadLampHeight Invalid lamp height.");
		a = static_cast<std::int32_t>(scaled);
	}
	const double length = axisLength();
	// Sets columnCount and the wide column flags as a side effect.
	const std::int32_t w = layoutChannels(crossSize());
	if (CErrorChain* error = buildLampImages(w, a, 0))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	zeroBasedLampOffset = 0;
	partialLampSize = 0;
	double b = 0.0;
	double c = 0.0;
	std::int32_t partial = 0;
	if (flat)
	{
		b = length - 1.0;
		// A zero-based meter needs an odd lamp count so that one lamp is the middle: a length of
		// 100 uses 99 lamps, a length of 101 uses all 101.
		if (isZerobaseFlag && static_cast<std::int64_t>(std::floor(length - 0.5)) % 2 != 0)
			b = length - 2.0;
		lampCount = roundToInt32(b + 1.0);
	}
	else if (isZerobaseFlag)
	{
		// Whole lamps are laid out evenly on both sides of a middle lamp. A length of 100 with
		// lamps of 8 gives f = 46, g = 46 and h = 5, so 11 lamps cover 88 pixels, 6 pixels stay
		// free at each end, and c = 6 and b = 93 bound the lamps.
		const std::int32_t f = roundToInt32((length - a) / 2.0);
		const std::int32_t g = roundToInt32(length) - a - f;
		const std::int32_t h = (g < f ? g : f) / a;
		lampCount = 2 * h + 1;
		zeroBasedLampOffset = anchored ? f - a * h : a * h - g;
		c = f - a * h > 0 ? f - a * h : 0.0;
		const double end = f + a * (h + 1) - 1.0;
		b = end < length - 1.0 ? end : length - 1.0;
	}
	else
	{
		std::int32_t e = static_cast<std::int32_t>(std::ceil(length / a));
		if (e < 1)
			e = 1;
		lampCount = e;
		// The count is rounded up, so the last lamp may stick out. When more than a third of it is
		// cut off, the scale leaves it out: a length of 100 with lamps of 8 gives 13 lamps, 4
		// pixels over, partial = 4 and g = 95. At a length of 102 only 2 pixels stick out and the
		// scale keeps the full length.
		const std::int32_t overhang = a * e - static_cast<std::int32_t>(std::floor(length));
		double g = length - 1.0;
		if (overhang > 0 && static_cast<std::uint32_t>(overhang) > static_cast<std::uint32_t>(a) / 3u)
		{
			partial = a - overhang;
			g = (e - 1) * a - 1.0;
		}
		b = anchored ? length - 1.0 : g;
		c = anchored ? length - 1.0 - g : 0.0;
	}
	if (lampCount < 1)
		lampCount = 1;
	if (!updateRulerScale)
		return nullptr;
	partialLampSize = partial;
	CRuler* ruler = scaleRuler.getChecked();
	if (ruler == nullptr)
		return nullptr;
	// With a length of 100, lamps of 8 and no inversion, a vertical meter gets 4 and 99 and a
	// horizontal one 95 and 0, so the scale covers just the twelve whole lamps.
	ruler->scale.maxPos = vertical ? length - 1.0 - b : length - 1.0 - c;
	ruler->scale.farPos = vertical ? length - 1.0 - c : length - 1.0 - b;
	ruler->isPositionedByOwner = true;
	ruler->requestLayout();
	return nullptr;
}

std::int32_t CLevelMeter::sourceCount() const
{
	if (listeners.isEmpty())
		return 0;
	const CLevelMeterListener* first = listeners[0];
	return isMultibandDisplayFlag ? first->getBandCount() : first->getChannelCount();
}

std::int32_t CLevelMeter::layoutChannels(double cross)
{
	const std::int32_t k = minimal ? 1 : sourceCount();
	std::int32_t w = 0;
	if (k >= 2)
	{
		// Columns get the width rounded down, and those that take up the remainder are flagged as
		// one pixel wider: 100 pixels for 3 columns give 33, and the rounded edges 33, 67 and 100
		// make the second column 34 wide.
		const double e = std::floor(cross / k);
		// With the half margin the columns are laid out over one extra column width, because half
		// a column is cut off at each side.
		const double widened = halfLampMargin ? cross + e : cross;
		w = static_cast<std::int32_t>(halfLampMargin ? std::floor(widened / k) : e);
		const double s = std::floor(widened) / k;
		wideColumnFlags.setCount(k);
		for (std::int32_t i = 0; i < k; ++i)
			wideColumnFlags[i] = roundToInt32((i + 1) * s) - roundToInt32(i * s) != w ? 1 : 0;
	}
	else
	{
		const double d = roundHalfAway(cross);
		w = static_cast<std::int32_t>(halfLampMargin ? roundHalfAway(cross + d) : d);
		if (k == 1)
		{
			wideColumnFlags.setCount(1);
			wideColumnFlags[0] = 0;
		}
	}
	columnCount = k;
	return w;
}

CErrorChain* CLevelMeter::buildLampImages(std::int32_t columnWidth, std::int32_t lampSize, int index)
{
	const std::int32_t width = vertical ? columnWidth : lampSize;
	const std::int32_t height = vertical ? lampSize : columnWidth;
	if (width <= 0 || height <= 0)
		return nullptr;
	// Index 0 has the normal column width and index 1 is one pixel wider. Building index 0 goes on
	// to build index 1 and to repaint the strips, so an unchanged size ends the whole chain here.
	if (index == 0 && width == lampImageWidth && height == lampImageHeight)
		return nullptr;
	CBuffer<std::uint32_t> pixels;
	pixels.reset(width * height);
	const std::uint32_t base = width == 1 || height == 1 ? kLampLine : kLampBase;
	for (std::int32_t i = 0; i < width * height; ++i)
		pixels[i] = base;
	const auto at = [&](std::int32_t x, std::int32_t y) -> std::uint32_t& { return pixels[y * width + x]; };
	if (flat)
	{
		pixels[0] = kLampBase;
		pixels[width * height - 1] = kLampBase;
	}
	else if (vertical)
	{
		// One row of each lamp stays dark and parts it from its neighbour, and firstRow keeps the
		// shading off that row: at height 8 and not inverted, the separator is row 0 and the
		// shading fills rows 1 to 6.
		const std::int32_t separator = height < 3 || isInvertedFlag ? height - 1 : 0;
		for (std::int32_t x = 0; x < width; ++x)
			at(x, separator) = kLampSeparator;
		if (height == 2)
			for (std::int32_t x = 1; x < width - 1; ++x)
				at(x, 0) = greyPixel(255);
		else if (height >= 3)
		{
			CShadeRamp shade(height - 2);
			const std::int32_t firstRow = !isInvertedFlag || isZerobaseFlag ? 1 : 0;
			for (std::int32_t row = firstRow; row < firstRow + height - 2; ++row)
			{
				const std::uint32_t grey = greyPixel(shade.next());
				for (std::int32_t x = 1; x < width - 1; ++x)
					at(x, row) = grey;
			}
		}
	}
	else
	{
		// The separator is a column here: at width 8 and not inverted it is column 7, and the
		// shading fills columns 0 to 6.
		const std::int32_t separator = width >= 3 && isInvertedFlag ? 0 : width - 1;
		for (std::int32_t y = 0; y < height; ++y)
			at(separator, y) = kLampSeparator;
		if (height >= 3 && width == 2)
			for (std::int32_t y = 1; y < height - 1; ++y)
				at(0, y) = greyPixel(255);
		else if (height >= 3 && width >= 3)
		{
			CShadeRamp shade(width - 2);
			const std::int32_t firstColumn = isInvertedFlag && !isZerobaseFlag ? 1 : 0;
			for (std::int32_t column = firstColumn; column < firstColumn + width - 1 && column < width; ++column)
			{
				const std::uint32_t grey = greyPixel(shade.next());
				for (std::int32_t y = 1; y < height - 1; ++y)
					at(column, y) = grey;
			}
		}
	}
	CImageLayer* layer = lampImages[index];
	if (layer == nullptr)
		return nullptr;
	const auto* bytes = reinterpret_cast<const std::uint8_t*>(pixels.data());
	layer->init(0, visualScale(), width, height, 0, 0, 0, 0, 0, 0.0, kGreyLayerBytes, -1, bytes, 32);
	layer->encodePixels(bytes, 32);
	if (index != 0)
		return nullptr;
	// Set before the strips are painted, since renderStrips takes its width or height from these
	// fields.
	lampImageWidth = width;
	lampImageHeight = height;
	if (CErrorChain* error = buildLampImages(columnWidth + 1, lampSize, 1))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (CErrorChain* error = renderStrips(0))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	invalidate();
	return nullptr;
}

const CColor* CLevelMeter::slotColor(int slot) const
{
	// Before the palette resolved the table there is nothing to read (and nothing to log).
	if (colorSlots == nullptr || slot >= colorSlots->slotNames.count() ||
		colorSlots->currentState * static_cast<std::int64_t>(colorSlots->slotNames.count()) + slot >= colorSlots->resolvedSlotColors.count())
		return nullptr;
	return colorSlots->getSlotColor(slot);
}

std::int64_t CLevelMeter::zoneColorStamp() const
{
	if (colorSlots == nullptr)
		return 0;
	// The stamp is only compared for equality. It mixes the palette, each colour's revision and
	// the colour object itself; the + 1 keeps revision 0 apart from a missing colour.
	std::int64_t stamp = reinterpret_cast<std::intptr_t>(colorSlots->effectivePalette());
	for (int slot = 3; slot <= 5; ++slot)
	{
		const CColor* colour = slotColor(slot);
		stamp = stamp * 31 + (colour != nullptr ? colour->revision + 1 : 0) + reinterpret_cast<std::intptr_t>(colour);
	}
	return stamp;
}

CErrorChain* CLevelMeter::updateZoneColors()
{
	CColor::CRgb zones[3];
	for (int i = 0; i < 3; ++i)
	{
		const CColor* colour = slotColor(3 + i);
		zones[i] = {1.0, 1.0, 1.0};
		if (colour != nullptr && colour->ramp != nullptr)
			zones[i] = {colour->ramp[4 * 255] / 255.0, colour->ramp[4 * 255 + 1] / 255.0, colour->ramp[4 * 255 + 2] / 255.0};
	}
	zoneColors.clear();
	if (lampCount == 1)
	{
		zoneColors.add(zones[0]);
		return nullptr;
	}
	redPosition = normalized(zoneRed);
	yellowPosition = normalized(zoneYellow);
	const double r = redPosition;
	const double y = yellowPosition;
	for (std::int32_t i = 0; i < lampCount; ++i)
	{
		const double m = lampCount < 2 ? 0.0 : static_cast<double>(i) / (lampCount - 1);
		double o = 0.0;
		double t = 0.0;
		// t picks the half of the blend and o the place in it; u below joins them. With red above
		// yellow, Zone1 blends to Zone2 up to yellow and on to Zone3 at red. For yellow 0.5 and
		// red 0.75, m = 0.25 gives o = 0.5 and u = 0.125.
		if (r > y)
		{
			if (m >= y && !meterEqual(r, y))
			{
				t = 0.5;
				o = m >= r ? 1.0 : (m - y) / (r - y);
			}
			else
				o = meterIsZero(y) ? 0.0 : m / y;
		}
		else if (isZerobaseFlag)
		{
			// On a zero-based meter with red not above yellow the blend runs backwards: from Zone3
			// at position 0 over Zone2 at red to Zone1 at yellow and beyond.
			if (m >= r && !meterEqual(r, y))
			{
				if (m < y)
				{
					const double v = std::sqrt((r - m) / (y - r) + 1.0);
					o = (std::sqrt(v) + v) / 2.0;
				}
			}
			else
			{
				t = 0.5;
				o = meterIsZero(r) ? 1.0 : 1.0 - m / r;
			}
		}
		else
		{
			// On a plain meter with red not above yellow: full Zone3 up to red, Zone2 at yellow,
			// Zone1 at the end. For red 0.25 and yellow 0.5, m = 0.75 gives o = 0.5 and u = 0.125.
			t = 0.5;
			o = 1.0;
			if (m >= r && !meterEqual(r, y))
			{
				if (m >= y)
				{
					t = 0.0;
					// A yellow position of 1 leaves no room behind it, so the division by 1 - y is
					// avoided.
					o = std::fabs(y - 1.0) <= std::fabs(y) * kMeterEpsilon + kMeterEpsilon ? 1.0 : (y - m) / (1.0 - y) + 1.0;
				}
				else
					o = (r - m) / (y - r) + 1.0;
			}
		}
		// u from 0 to 0.5 blends Zone1 to Zone2, and from 0.5 to 1 Zone2 to Zone3; u = 0.125 gives
		// k = 0.25, a quarter of the way.
		const double u = o * o / 2.0 + t;
		const CColor::CRgb& from = u >= 0.5 ? zones[1] : zones[0];
		const CColor::CRgb& to = u >= 0.5 ? zones[2] : zones[1];
		const double k = u >= 0.5 ? 2.0 * u - 1.0 : 2.0 * u;
		zoneColors.add({from.red + k * (to.red - from.red), from.green + k * (to.green - from.green),
			from.blue + k * (to.blue - from.blue)});
	}
	return ZEM_PASS_UP_OBJ(renderStrips(0), getFullName());
}

CErrorChain* CLevelMeter::renderStrips(int index)
{
	// A strip holds one column with every lamp lit, as long as the meter. addStripItem later shows
	// pieces of it, so a new level needs no repainting. Index 1 serves the wide columns and is
	// painted after index 0.
	CImageLayer* strip = stripImages[index];
	if (strip == nullptr)
		return nullptr;
	const std::int32_t width = vertical ? lampImageWidth + index : roundToInt32(axisLength());
	const std::int32_t height = vertical ? roundToInt32(axisLength()) : lampImageHeight + index;
	CImageLayer* lamp = lampImages[index];
	if (zoneColors.isEmpty() || width <= 0 || height <= 0 || lamp == nullptr || lamp->width <= 0)
	{
		strip->reset();
		return nullptr;
	}
	CLinearBitmap bitmap;
	if (CErrorChain* error = bitmap.resize(width, height, true))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// Cleared because the copy below turns black into transparency; leftovers beside the lamps
	// would show.
	for (std::int32_t y = 0; y < height; ++y)
		std::memset(bitmap.pixelAt(0, y), 0, static_cast<std::size_t>(width) * 4);
	const CIntRect clip{0, 0, width, height};
	const std::int32_t middle = roundToInt32(roundHalfAway(zeroPoint * 128.0 * (lampCount - 1)) / 128.0);
	const std::int32_t last = zoneColors.count() - 1;
	for (std::int32_t i = 0; i < lampCount; ++i)
	{
		std::int32_t entry = i;
		if (mirroredZones)
		{
			// Lamps below the zero lamp take the colour of their mirror image: with middle 5,
			// lamps 3 and 7 both use entry 6.
			const std::int32_t t = i > middle ? i : 2 * middle - i;
			entry = t - 1 < 0 ? 0 : (t - 1 > last ? last : t - 1);
		}
		else if (entry > last)
			entry = last;
		const CColor::CRgb& zone = zoneColors[entry];
		colorRamp.buildLinearRamp(roundToInt32(zone.red * 255.0), roundToInt32(zone.green * 255.0), roundToInt32(zone.blue * 255.0));
		CImageBlit blit;
		setupImageBlit(blit, *lamp, colorRamp, false, 1.0);
		// zeroBasedLampOffset is not applied here; addStripItem adds it to the strip as a whole.
		const auto start = static_cast<int>(lampStart(i));
		bitmap.blitImage(blit, vertical ? 0 : start, vertical ? start : 0, clip);
	}
	CBuffer<std::uint8_t> pixels;
	pixels.reset(width * height * 4);
	for (std::int32_t y = 0; y < height; ++y)
	{
		const std::uint8_t* from = bitmap.pixelAt(0, y);
		std::uint8_t* to = pixels.data() + static_cast<std::int64_t>(y) * width * 4;
		for (std::int32_t x = 0; x < width; ++x, from += 4, to += 4)
		{
			// Black stays transparent: the strip is only its lamps.
			to[0] = from[2];
			to[1] = from[1];
			to[2] = from[0];
			to[3] = (from[0] | from[1] | from[2]) != 0 ? 255 : 0;
		}
	}
	strip->init(0, visualScale(), width, height, 0, 0, 0, 0, 0, 0.0, kColourLayerBytes, -1, pixels.data(), 32);
	strip->encodePixels(pixels.data(), 32);
	if (index != 0)
		return nullptr;
	if (CErrorChain* error = renderStrips(1))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	invalidate();
	return nullptr;
}

CErrorChain* CLevelMeter::updateRulers()
{
	CRuler* channels = channelRuler.get();
	CRuler* frequencies = frequencyRuler.get();
	if (channels == nullptr && frequencies == nullptr)
		return nullptr;
	if (channels != nullptr)
	{
		CAttrMap params;
		params.findOrInsertCStr("is-hidden")->value.setInt(minimal ? 1 : 0);
		postBridgedEvent(CString(), CString("show-ruler-channels"), params);
	}
	const std::int32_t k = minimal ? 1 : sourceCount();
	const double cross = crossSize();
	const double cw = k <= 0 ? 0.0 : (minimal ? cross : cross / k);
	// The centres of the first and the last column: two columns over 100 pixels give 25 and 75.
	double first = cw / 2.0;
	double second = (k - 0.5) * cw;
	if (halfLampMargin && frequencies != nullptr)
	{
		first = 1.0;
		second = cross;
	}
	// Without a usable attribute the labels get the column width in unscaled pixels less 1: 50
	// pixels at scale 2 give 24.
	const double labelSize = rulerLabelSize > 0.0 && !meterIsZero(rulerLabelSize) ? rulerLabelSize : cw / visualScale() - 1.0;
	if (!minimal && channels != nullptr && !listeners.isEmpty())
	{
		CValueList* list = listeners[0]->audioInChannelLabels != nullptr ? listeners[0]->audioInChannelLabels
																		  : listeners[0]->audioChannelsList;
		if (list != nullptr)
		{
			channels->scale.maxPos = first;
			channels->scale.farPos = second;
			channels->isPositionedByOwner = true;
			if (CErrorChain* error = channels->setAttrDouble(CString("label-size"), labelSize, true))
				return ZEM_PASS_UP_OBJ(error, getFullName());
			if (CErrorChain* error = channels->setAttr(CString("titles"), list->getFullName(), true))
				return ZEM_PASS_UP_OBJ(error, getFullName());
			channels->requestLayout();
		}
	}
	if (frequencies != nullptr)
	{
		frequencies->scale.maxPos = first;
		frequencies->scale.farPos = second;
		frequencies->isPositionedByOwner = true;
		if (CErrorChain* error = frequencies->setAttrDouble(CString("label-size"), labelSize, true))
			return ZEM_PASS_UP_OBJ(error, getFullName());
		frequencies->requestLayout();
	}
	return nullptr;
}

CErrorChain* CLevelMeter::rebuildAll()
{
	// The order matters: updateLamps sets lampCount, and updateZoneColors then works out the
	// colours for that many lamps and paints the strips with them.
	if (CErrorChain* error = updateLamps())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (CErrorChain* error = updateRulers())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(updateZoneColors(), getFullName());
}

// ---- draw list -----------------------------------------------------------------------------

bool CLevelMeter::isDisabledUpwards() const
{
	for (const CView* view = this; view != nullptr; view = view->getParentView())
		if (view->isDisabled())
			return true;
	return false;
}

CLevelMeter::CDrawItem& CLevelMeter::appendItem()
{
	// The array only grows, so entries are reused from pass to pass and the reset below wipes
	// their old contents. Finish with a returned reference before the next call, which may enlarge
	// the array.
	if (drawItemCount >= drawItems.count())
		drawItems.setCount(drawItemCount + 1);
	CDrawItem& item = drawItems[drawItemCount++];
	item = CDrawItem();
	return item;
}

bool CLevelMeter::prepareDraw()
{
	if (colorSlots != nullptr)
		colorSlots->update();
	const std::int64_t stamp = zoneColorStamp();
	if (stamp != colorStamp)
	{
		colorStamp = stamp;
		CErrorChain::logAndRelease(updateZoneColors());
	}
	if (isLayoutDirty)
	{
		isLayoutDirty = false;
		CErrorChain::logAndRelease(rebuildAll());
	}
	// Emptied before the check, so that draw finds no items after a false return.
	drawItemCount = 0;
	if (minMax.get() == nullptr || !rangeValid || columnCount == 0 || lampImageWidth == 0 || lampImageHeight == 0)
		return false;
	buildDrawList();
	CWindowSharedData* sharedData = getSharedData();
	const double scale = rootView != nullptr && rootView->viewArea() != nullptr ? rootView->viewArea()->pixelScale() : 1.0;
	const double viewOpacity = getEffectiveDrawOpacity();
	for (std::int32_t i = 0; i < drawItemCount; ++i)
	{
		CDrawItem& item = drawItems[i];
		if (item.hasRegion)
		{
			// Regions are kept by item index from pass to pass, and draw looks them up with the
			// same index.
			while (drawRegionIndices.count() <= i)
				drawRegionIndices.add(addDrawRegion());
			setDrawRegion(drawRegionIndices[i], item.regionX, item.regionY, item.regionWidth, item.regionHeight);
		}
		item.prepared = nullptr;
		if (item.image == nullptr || sharedData == nullptr)
			continue;
		const CColor* colour = item.colour != nullptr ? item.colour : (colorSlots != nullptr ? colorSlots->fallbackColor() : nullptr);
		if (colour == nullptr)
			continue;
		item.prepared = sharedData->takeImageBlit();
		// The strips carry their own colours: the item's opacity is all that tints them.
		sharedData->prepareImageBlit(*item.prepared, *item.image, *colour, item.image->bytesPerPixel == kColourLayerBytes,
			item.opacity * viewOpacity, scale);
	}
	return true;
}

void CLevelMeter::draw(CSector& sector)
{
	for (std::int32_t i = 0; i < drawItemCount; ++i)
	{
		const CDrawItem& item = drawItems[i];
		// Each item starts from the sector's whole clip and is cut to its region; one that misses
		// this sector is skipped.
		CIntRect clip = sector.clip;
		if (item.hasRegion)
		{
			const CDrawRegion* region = i < drawRegionIndices.count() ? getDrawRegion(drawRegionIndices[i]) : nullptr;
			if (region == nullptr || !clipDrawRegion(*region, sector, clip))
				continue;
		}
		if (item.image != nullptr)
		{
			if (item.prepared != nullptr)
				sector.target->blitImage(*item.prepared, item.imageX - sector.windowRect.x, item.imageY - sector.windowRect.y, clip);
		}
		else if (item.colour != nullptr)
			sector.target->fillRect(clip, *item.colour, 255, getEffectiveDrawOpacity());
	}
}

void CLevelMeter::buildDrawList()
{
	drawItemCount = 0;
	const std::int32_t n = sourceCount();
	if (n == 0)
		return;
	const CLevelMeterListener* listener = listeners[0];
	if (minimal)
	{
		// The minimal display has a single column that shows sumValue; data in one channel is
		// enough to light it.
		bool active = false;
		for (const bool hasData : listener->channelHasData)
			active = active || hasData;
		addLevelItems(0, active, -1, sumValue);
		if (active && peakShown)
			addPeakItem(0, sumPeak);
		if (hasThresholdBridge)
			addThresholdItems(0);
		return;
	}
	const bool bands = isMultibandDisplayFlag;
	const CArray<bool>& hasData = bands ? listener->bandHasData : listener->channelHasData;
	const auto has = [&](std::int32_t i) { return i >= 0 && i < hasData.count() && hasData[i]; };
	const auto groupOf = [&](std::int32_t i) { return i < listener->groupPerChannel.count() ? listener->groupPerChannel[i] : -1; };
	for (std::int32_t k = 0; k < n; ++k)
	{
		// A column without data borrows the first earlier one that has some, for channels only
		// within the same group: if channels 0 and 1 share a group and only 0 has data, both
		// columns show channel 0. When none is found, no level or peak is drawn.
		std::int32_t d = has(k) ? k : -1;
		for (std::int32_t j = 0; d < 0 && j < k; ++j)
			if (has(j) && (bands || groupOf(j) == groupOf(k)))
				d = j;
		if (d >= 0)
		{
			double level = kSilence;
			bool active = false;
			if (bands)
			{
				if (d < listener->getBandCount())
				{
					level = isRawData() ? listener->bandLevel[d] : meterDecibels(listener->bandLevel[d]);
					active = has(d);
				}
			}
			else
			{
				level = d < listener->channelLevel.count() ? listener->channelLevel[d] : kSilence;
				active = has(d);
			}
			addLevelItems(k, active, d, level);
			if (peakShown)
			{
				double peak = 0.0;
				if (bands)
					peak = meterDecibels(d < listener->bandPeak.count() ? listener->bandPeak[d] : 1.0);
				else
					peak = d < listener->channelPeak.count() ? listener->channelPeak[d] : kSilence;
				addPeakItem(k, peak);
			}
		}
		if (hasThresholdBridge)
			addThresholdItems(k);
	}
}

void CLevelMeter::addLevelItems(std::int32_t column, bool active, std::int32_t sourceIndex, double level)
{
	if (!active)
	{
		// Lamps -1 to lampCount reach one lamp beyond each end, so the dim strip covers both
		// edges.
		addStripItem(column, -1, lampCount, 0.0);
		return;
	}
	if (!densityMode)
	{
		addBarItems(column, level);
		return;
	}
	const std::int32_t index = sourceIndex < 0 ? column : sourceIndex;
	if (index >= CLevelMeterListener::kMaxCount)
		return;
	if (histograms.count() <= index)
		histograms.resize(index + 1);
	const CArray<double>& bins = *histograms[index];
	std::int32_t start = -1;
	double intensity = 0.0;
	// Neighbouring bins of like brightness become one strip: the bins 0, 0, 0.5, 0.5, 0 give lamps
	// -1 to 1 at 0, lamps 2 and 3 at 0.5 and the rest at 0. The extra round at lampCount reads 0
	// and so closes a run that is lit up to the end.
	for (std::int32_t i = 0; i <= lampCount; ++i)
	{
		const double v = clampUnit(i < bins.count() && i < lampCount ? bins[i] : 0.0);
		if (std::fabs(v - intensity) > (std::fabs(intensity) + std::fabs(v)) * 0.001)
		{
			addStripItem(column, start, i - 1, intensity);
			start = i;
			intensity = v;
		}
	}
	addStripItem(column, start, lampCount, intensity);
}

void CLevelMeter::addBarItems(std::int32_t column, double level)
{
	// The bar grows from 0 on a zero-based meter, else from the end of the scale at position 0. A
	// level at or before that end keeps itself as the start, which gives a bar of no length.
	double start = level;
	if (isZerobaseFlag)
		start = 0.0;
	else if (rangeValid && normalized(level) > 0.0)
		start = isInvertedFlag ? minimum + range : minimum;
	const CLampRange lamps = getLampRange(level, start);
	// Five pieces: dim, a partly lit edge lamp, fully lit, a partly lit edge lamp, dim. Pieces
	// that turn out empty are dropped by addStripItem.
	addStripItem(column, 0, lamps.lo - 1, 0.0);
	addStripItem(column, lamps.lo, lamps.lo, lamps.loCoverage);
	addStripItem(column, lamps.lo + 1, lamps.hi - 1, 1.0);
	addStripItem(column, lamps.hi, lamps.hi, lamps.hiCoverage);
	addStripItem(column, lamps.hi + 1, lampCount - 1, 0.0);
}

std::int32_t CLevelMeter::columnWidthOf(std::int32_t column) const
{
	const std::int32_t normal = vertical ? lampImageWidth : lampImageHeight;
	return column < wideColumnFlags.count() && wideColumnFlags[column] != 0 ? normal + 1 : normal;
}

void CLevelMeter::getStripOrigin(std::int32_t column, std::int32_t lamp, bool absolute, double& x, double& y) const
{
	const std::int32_t normal = vertical ? lampImageWidth : lampImageHeight;
	std::int32_t wideBefore = 0;
	for (std::int32_t i = 0; i < column && i < wideColumnFlags.count(); ++i)
		wideBefore += wideColumnFlags[i];
	// Each wide column before this one adds a pixel: with a width of 33 and the second column
	// wide, the third starts at 2 * 33 + 1 = 67.
	double cross = column * normal + wideBefore;
	double axis = lampStart(lamp);
	if (absolute)
	{
		cross += roundHalfAway(crossOrigin());
		axis += roundHalfAway(axisOrigin());
		if (halfLampMargin)
			cross -= normal / 2;
	}
	x = vertical ? cross : axis;
	y = vertical ? axis : cross;
}

void CLevelMeter::addStripItem(std::int32_t column, std::int32_t firstLamp, std::int32_t lastLamp, double intensity)
{
	if (lastLamp < firstLamp || viewArea() == nullptr)
		return;
	const CAreaRect& total = viewArea()->totalRect();
	double ox = 0.0;
	double oy = 0.0;
	getStripOrigin(column, anchored ? firstLamp : lastLamp, true, ox, oy);
	double axisStart = (vertical ? oy : ox) - (vertical ? total.y : total.x);
	double crossStart = (vertical ? ox : oy) - (vertical ? total.x : total.y);
	double axisExtent = static_cast<double>(lastLamp - firstLamp + 1) * pitch();
	double crossExtent = crossSize();
	if (densityMode && partialLampSize > 0 && axisExtent >= 1e-5 && crossExtent >= 1e-5)
	{
		// The cut-off last lamp never glows.
		const double length = axisLength();
		// With a length of 100 and a partial size of 4, the glow is kept to 0 to 96 when anchored
		// and to 4 to 100 otherwise.
		const double m = anchored ? 0.0 : partialLampSize;
		const double lo = axisStart > m ? axisStart : m;
		const double hiEnd = axisStart + axisExtent < length - partialLampSize + m ? axisStart + axisExtent : length - partialLampSize + m;
		axisStart = lo;
		axisExtent = hiEnd > lo ? hiEnd - lo : 0.0;
		if (axisExtent <= 0.0)
			crossExtent = 0.0;
	}
	double imageCross = roundHalfAway(crossOrigin());
	std::int32_t wideBefore = 0;
	for (std::int32_t i = 0; i < column && i < wideColumnFlags.count(); ++i)
		wideBefore += wideColumnFlags[i];
	const std::int32_t normal = vertical ? lampImageWidth : lampImageHeight;
	imageCross += column * normal + wideBefore;
	if (halfLampMargin)
		imageCross -= normal / 2;
	double imageAxis = roundHalfAway(axisOrigin());
	if (isZerobaseFlag)
	{
		imageAxis += zeroBasedLampOffset;
		// Region and image move by the same offset, so the region still frames the same lamps.
		axisStart += zeroBasedLampOffset;
	}
	CDrawItem& item = appendItem();
	item.hasRegion = true;
	// The region counts from the view's corner, while the image place includes the view's origin.
	// The whole strip is placed and the region cuts out the wanted lamps; the strip's own width
	// bounds the column.
	item.regionX = vertical ? crossStart : axisStart;
	item.regionY = vertical ? axisStart : crossStart;
	item.regionWidth = vertical ? crossExtent : axisExtent;
	item.regionHeight = vertical ? axisExtent : crossExtent;
	item.imageX = static_cast<std::int32_t>(vertical ? imageCross : imageAxis);
	item.imageY = static_cast<std::int32_t>(vertical ? imageAxis : imageCross);
	item.image = stripImages[column < wideColumnFlags.count() && wideColumnFlags[column] != 0 ? 1 : 0];
	item.colour = colorSlots != nullptr ? colorSlots->fallbackColor() : nullptr;
	// An unlit lamp still shows at 0.1 and half intensity gives 0.55; a disabled meter or ancestor
	// leaves a quarter of that.
	double opacity = clampUnit(0.1 + 0.9 * intensity);
	if (isDisabledUpwards())
		opacity *= 0.25;
	item.opacity = opacity;
}

void CLevelMeter::addPeakItem(std::int32_t column, double peak)
{
	CRuler* ruler = scaleRuler.get();
	if (ruler == nullptr || viewArea() == nullptr)
		return;
	double ox = 0.0;
	double oy = 0.0;
	getStripOrigin(column, 0, true, ox, oy);
	const double cross = vertical ? ox : oy;
	const double q = snapToPixel(ruler->scale.valueToPosition(false, true, peak));
	const double step = pitch();
	const double origin = axisOrigin();
	// The mark is a lamp image centred on the peak's position, then held inside the meter at the
	// end away from lamp 0.
	double start = roundHalfAway(origin) + q - std::floor(step / 2.0);
	if (anchored)
	{
		const double bound = snapToPixel(origin - step + axisLength());
		start = start > bound ? bound : start;
	}
	else
	{
		const double bound = snapToPixel(origin);
		start = start < bound ? bound : start;
	}
	const double n = normalized(peak);
	// A peak exactly at the red position is already red; redPosition was set by updateZoneColors.
	const bool red = n > redPosition || meterEqual(n, redPosition);
	CDrawItem& item = appendItem();
	item.imageX = static_cast<std::int32_t>(vertical ? cross : start);
	item.imageY = static_cast<std::int32_t>(vertical ? start : cross);
	item.image = lampImages[column < wideColumnFlags.count() && wideColumnFlags[column] != 0 ? 1 : 0];
	item.colour = slotColor(red ? 1 : 0);
	item.opacity = 1.0;
}

void CLevelMeter::addThresholdItems(std::int32_t column)
{
	const auto* entry = thresholds.find(column);
	CRuler* ruler = scaleRuler.get();
	if (entry == nullptr || ruler == nullptr || viewArea() == nullptr)
		return;
	const CAreaRect& total = viewArea()->totalRect();
	const double q = ruler->scale.valueToPosition(false, true, entry->value);
	double x0 = 0.0;
	double y0 = 0.0;
	getStripOrigin(column, 0, true, x0, y0);
	// The line is one pixel thicker than the rounded scale, so 2 pixels at scale 1, and lies
	// around the threshold's position.
	const double t = roundHalfAway(visualScale()) + 1.0;
	const double half = std::floor(t / 2.0);
	CDrawItem& item = appendItem();
	item.hasRegion = true;
	if (vertical)
	{
		item.regionX = x0 - total.x;
		item.regionY = q - half;
		item.regionWidth = columnWidthOf(column);
		item.regionHeight = t;
	}
	else
	{
		item.regionX = q - half;
		item.regionY = y0 - total.y;
		item.regionWidth = t;
		item.regionHeight = columnWidthOf(column);
	}
	// No image is set, so draw fills the region with this colour.
	item.colour = slotColor(2);
	item.opacity = 1.0;
}

} // namespace zem
