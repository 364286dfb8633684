// The surface's cursor readouts ("curpos-" attributes the readout row binds to), the band the
// graph shows as current, and the timer that lets held values through after a gesture.
#include "UI/Controls/CControlSurfaceBase.h"

#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "Core/CNumberRounding.h"
#include "UI/CHIDInfo.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"
#include "UI/Controls/CSpectrum.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

// Turns the stored pointer position and the hovered, dragged or swept band into the readout texts,
// hide flags and crosshair lines, and keeps the current band's index and the unhold timer.
// setReadoutPointer only stores the position; updateReadouts then picks the point to read and runs
// the readouts for x, y and widths before the alignment and the flags. The order matters, because
// the x and y steps fill the crosshair rectangles that the last step hands to the draw regions.
// updateDbDelta works separately from the same pointer state.
ZEM_ERROR_SOURCE("UI/Controls/CControlSurfaceBase");

namespace zem {

namespace {

// 12 / ln 2: semitones per natural-log unit of frequency.
constexpr double kSemitonesPerLog = 17.312340490667562;
// updateDbDelta tests with a strict greater-than, so a level of exactly -300 still counts as
// missing.
constexpr double kMissingLevel = -300.0;
// Rows of the readout that must stay clear of the view's edge before it changes sides.
constexpr double kAlignmentMargin = 30.0;

// The number is passed on as whole tenths: 3.14159 becomes 31 with one decimal, which reads 3.1.
CString oneDecimal(double value)
{
	return CString::fromFixed(roundToInt64(value * 10.0), 1);
}

// A value at a position of a range, as the readouts place it (a logarithmic range with an end at
// or below 0 gives its minimum).
double valueAt(const CMinMax& range, double position)
{
	// A linear range interpolates between its ends, a logarithmic one between their logarithms:
	// halfway from 20 to 20000 is about 632, not 10010.
	const double a = range.minValue;
	const double b = range.maxValue;
	if (range.isLog && (a <= 0.0 || b <= 0.0))
		return a;
	// The warp is undone before interpolating: for a warping power of 2, position 0.25 becomes
	// 0.5. Negative positions are raised to 0 because a fractional power of a negative number is
	// not a number.
	const double power = range.effectivePower();
	if (CMinMax::isWarping(power))
		position = std::pow(std::max(position, 0.0), 1.0 / power);
	return range.isLog ? std::exp(std::log(b / a) * position + std::log(a)) : a + (b - a) * position;
}

// One inactive parameter out of the three is enough. A range that does not exist does not count as
// inactive.
bool isRangeInactive(const CMinMax* range)
{
	if (range == nullptr)
		return false;
	for (CUIParam* uiParam : {range->uiParamMin, range->uiParamMax, range->uiParamRange})
		if (uiParam != nullptr && !uiParam->isUIParamActive())
			return true;
	return false;
}

// A parameter without a bridge is not reported here, whatever its activity.
bool isBridgedInactive(CUIParam* uiParam)
{
	return uiParam != nullptr && uiParam->getBridge() != nullptr && !uiParam->isUIParamActive();
}

// The frequency text without a parameter to say it: one decimal below 100 Hz, whole hertz below
// 1 kHz, then kilohertz.
CString plainFrequencyText(double f)
{
	// The limits sit where rounding would spill into the next format: 99.97 would read 100.0 and
	// so goes to whole hertz as 100, while 999.6 moves on to 1.00k and 9996 to 10.0k.
	if (f < 99.95)
		return oneDecimal(f);
	if (f < 999.5)
		return CString::fromInt64(roundToInt64(f));
	if (f < 9995.0)
		return CString::fromFixed(roundToInt64(f / 10.0), 2) + "k";
	return CString::fromFixed(roundToInt64(f / 100.0), 1) + "k";
}

} // namespace

// ---- Notes and colours ----

CString CControlSurfaceBase::getNoteName(double frequency, std::int32_t& cents)
{
	// Set before the early return, so the caller gets a defined value even without a note.
	cents = 0;
	// ln of 0, of a negative or of a non-finite frequency has no note.
	if (!(frequency > 0.0) || !std::isfinite(frequency))
		return CString();
	// The distance from A at 440 Hz in semitones; its nearest whole number n names the note, and
	// the rest becomes the cents.
	const double s = std::log(frequency / 440.0) * kSemitonesPerLog;
	const std::int32_t n = roundToInt32(s);
	// The remainder of a negative number is negative in C++, so notes below A need their own form:
	// n = -1 gives 11 (G#) and n = -12 gives 0 (A).
	const std::int32_t k = n >= 0 ? n % 12 : ((n + 1) % 12) + 11;
	// Both tables start at A and are read with the same index: 1 is A#, 2 is B and 3 is C.
	static const char kLetters[] = "AABCCDDEFFGG";
	static const char kSharps[] = " #  # #  # #";
	// Octave numbers change at C, three semitones above A: n = 2 is B4 and n = 3 is C5. Downwards,
	// n = -9 is C4 and n = -10 is B3.
	const std::int32_t octave = n >= 0 ? (n + 9) / 12 + 4 : (n - 2) / 12 + 4;
	CString name;
	name.appendCodePoint(static_cast<char32_t>(kLetters[k]));
	if (kSharps[k] == '#')
		name.appendCodePoint(U'#');
	// Between -50 and 50, since n is the nearest semitone: 450 Hz lies 0.39 above A4 and gives 39.
	cents = roundToInt32((s - n) * 100.0);
	return name + CString::fromInt(octave);
}

void CControlSurfaceBase::colorToRGB(const CColor::CRgb& color, std::int32_t& red, std::int32_t& green, std::int32_t& blue)
{
	// Clamping comes first so that components outside 0 to 1 stay within a byte: 0.2 gives 51 and
	// 1.2 gives 255.
	const auto component = [](double value) { return roundToInt32(std::clamp(value, 0.0, 1.0) * 255.0); };
	red = component(color.red);
	green = component(color.green);
	blue = component(color.blue);
}

// ---- Current band ----

CErrorChain* CControlSurfaceBase::updateCurrentGraphPoint(bool force)
{
	// A hovered band takes precedence over the current one. The result is -1 when the index is out
	// of range, the layer has no filter mode or the band is off; force skips only that last test.
	const CPointRef p = hoveredPoint.isNone() ? currentPoint : hoveredPoint;
	std::int32_t current = -1;
	const CLayerData* layer = getLayer(p.layer);
	if (layer != nullptr && p.point >= 0 && p.point < layer->pointCount && layer->param(kParamFilterMode) != nullptr)
		if (force || getPointFilterType(p) > 0)
			current = p.point;
	// An unchanged index is not written again.
	if (getAttrInt("current-graph-point") == current)
		return nullptr;
	return ZEM_PASS_UP_OBJ(setAttrInt(CString("current-graph-point"), current, true), getFullName());
}

// ---- Unhold timer ----

CErrorChain* CControlSurfaceBase::startUnholdTimer()
{
	// Restarting goes through the full stop, so values held until now are let through before the
	// new wait begins.
	if (unholdTimer != nullptr)
		if (CErrorChain* error = stopUnholdTimer())
			return ZEM_PASS_UP_OBJ(error, getFullName());
	if (spentUnholdTimer != nullptr)
	{
		spentUnholdTimer->release();
		spentUnholdTimer = nullptr;
	}
	CAttrMap attrs;
	attrs.findOrInsertCStr("interval")->value.setDouble(getAttrDouble("unhold-time"));
	CObject* timer = nullptr;
	if (CErrorChain* error = createChild(timer, getAttrString("interval-timer-tag"), CString("unhold-timer"), false, &attrs))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// Stored only after the child was created, so a failure leaves no timer recorded as running.
	unholdTimer = timer;
	listenObject(timer->getFullName(), CString("tick"), CString("unhold-timer"));
	return nullptr;
}

CErrorChain* CControlSurfaceBase::stopUnholdTimer()
{
	if (unholdTimer != nullptr)
	{
		// Listening ends before the timer is parked, while unholdTimer still gives its name.
		unlistenObject(unholdTimer->getFullName(), CString("tick"));
		// It may be ticking right now: it goes at the next start, or with the surface.
		if (spentUnholdTimer != nullptr)
			spentUnholdTimer->release();
		// At most one parked timer is kept; an older one has just been released.
		spentUnholdTimer = unholdTimer;
		unholdTimer = nullptr;
	}
	// Held values are let through even when no timer was running.
	return ZEM_PASS_UP_OBJ(unholdLayerParams(), getFullName());
}

// ---- Readouts ----

void CControlSurfaceBase::setReadoutPointer(double x, double y, bool isOutside)
{
	// Nothing is refreshed here; the values are picked up by the next updateReadouts or
	// updateDbDelta. The coordinates are relative to the surface.
	pointerX = x;
	pointerY = y;
	isMouseOutside = isOutside;
}

CControlSurfaceStructs::CPointRef CControlSurfaceBase::findReadoutPoint() const
{
	// A running sweep comes first, then the hovered band, then the current band while it is being
	// dragged. Otherwise no point is returned and the readouts follow the pointer.
	if (sweep.isRunning())
		return sweep.sweepPoint;
	if (!hoveredPoint.isNone())
		return hoveredPoint;
	if (!currentPoint.isNone() && isPointDragRunning)
		return currentPoint;
	return CPointRef{};
}

bool CControlSurfaceBase::isReadoutUnavailable(CLayerData& layer, bool hasReadoutPoint) const
{
	CUIParam* xy = layer.param(kParamXY);
	CUIParam* y = layer.param(kParamY);
	// The combined XY parameter carries both axes, so when it is inactive both x and y are
	// missing.
	const bool xMissing =
		isBridgedInactive(xy) || isBridgedInactive(layer.param(kParamX)) || isRangeInactive(layer.minMaxX.get());
	const bool yMissing = isBridgedInactive(xy) || (y != nullptr && y->getBridge() == nullptr && !y->isUIParamActive()) ||
		isRangeInactive(layer.minMaxY.get()) || isRangeInactive(layer.minMaxYAlt.get());
	CUIParam* bandwidth = layer.param(kParamBandwidth);
	// A width only matters when there is a point to read it from.
	const bool widthMissing = hasReadoutPoint && bandwidth != nullptr && !bandwidth->isUIParamActive();
	// A missing quantity counts only if it is exported, but then one is enough for updateReadouts
	// to hide everything.
	return (isExportX && xMissing) || (isExportY && yMissing) || (isExportBW && widthMissing);
}

// Only the flags and the crosshairs change; the readout texts keep their last contents.
CErrorChain* CControlSurfaceBase::hideAllReadouts()
{
	for (const char* name : {"curpos-hide-labels", "curpos-hide-spectrum", "curpos-hide-values", "curpos-hide-td-values"})
		if (CErrorChain* error = setAttrInt(CString(name), 1, true))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	clearDrawRegion(drawRegions[0]);
	clearDrawRegion(drawRegions[1]);
	return nullptr;
}

CErrorChain* CControlSurfaceBase::updateReadouts()
{
	CLayerData* current = getLayer(currentLayer);
	if (!(isExportX || isExportY || isExportBW || isExportDyn) || layers.isEmpty())
	{
		// With nothing to export, the attributes are left as they are and only the crosshairs go.
		clearDrawRegion(drawRegions[0]);
		clearDrawRegion(drawRegions[1]);
		return nullptr;
	}
	// The lower limit keeps later divisors above zero: a plot size of 0 still leaves 1.1 - 1.0 =
	// 0.1. The height is reduced by one here already, the width only in updateXReadout.
	const double width = std::max(1.1, plotWidth);
	double height = std::max(1.1, plotHeight) - 1.0;
	double x = pointerX;
	double y = pointerY;
	// May replace the pointer position with one on a segment, so it must run before the readouts
	// use x and y.
	readoutPosition(x, y, height);
	const bool isOutside = isMouseOutside || isPanningNow;
	const CPointRef readout = findReadoutPoint();
	const std::int32_t readoutLayer = readout.isNone() ? currentLayer : readout.layer;
	CLayerData* layer = getLayer(readoutLayer);
	// When the point's layer cannot be found, the current layer is read instead.
	if (layer == nullptr)
		layer = current;
	if (layer == nullptr)
		return nullptr;
	const CPointData* point = readout.isNone() ? nullptr : getPoint(readout);
	if (!isOutside && isReadoutUnavailable(*layer, point != nullptr))
		return ZEM_PASS_UP_OBJ(hideAllReadouts(), getFullName());
	// Emptied on each pass, so an axis that is not filled in below loses its line in the last
	// step.
	crosshairX = CAreaRect{};
	crosshairY = CAreaRect{};
	bool hasV = false;
	double v = 0.0;
	if (!isOutside)
	{
		if (isExportX)
			if (CErrorChain* error = updateXReadout(*layer, point, width, x))
				return ZEM_PASS_UP_OBJ(error, getFullName());
		if (isExportY)
		{
			if (CErrorChain* error = updateYReadout(*layer, readoutLayer, point, height, y, v))
				return ZEM_PASS_UP_OBJ(error, getFullName());
			// Tells updateAlignment that v holds a real position and not its initial 0.
			hasV = true;
		}
		if (CErrorChain* error = updateWidthReadouts(*layer, point))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	if (!currentPoint.isNone())
		if (const CLayerData* readLayer = getLayer(readoutLayer))
			if (const std::int32_t index = currentPoint.point; index < readLayer->pointCount)
				if (CErrorChain* error = setAttrDouble(CString("curpos-x-norm"),
						clampPosition(getPointData(*const_cast<CLayerData*>(readLayer), index)->x), true))
					return ZEM_PASS_UP_OBJ(error, getFullName());
	if (CErrorChain* error = updateAlignment(hasV, v))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(updateHideFlagsAndColor(isOutside, readout, readoutLayer), getFullName());
}

// A grabbed segment reads where it is held; a hovered one where the pointer meets it.
void CControlSurfaceBase::readoutPosition(double& x, double& y, double& height) const
{
	double focusX = 0.0;
	double focusY = 0.0;
	// A grabbed segment wins over a hovered one; if it has no focus position, the pointer position
	// stands.
	if (grabbedSegment >= 0)
	{
		if (getFocusPosition(focusX, focusY))
		{
			x = focusX;
			y = focusY;
			// Gives back the pixel that updateReadouts took off the height.
			height += 1.0;
		}
		return;
	}
	// An index outside the list leaves the pointer position unchanged.
	if (hoveredSegment < 0 || hoveredSegment >= segments.count())
		return;
	double originX = 0.0;
	double originY = 0.0;
	getWindowOrigin(originX, originY);
	projectOnSegment(segments[hoveredSegment], focusX, focusY, x, y);
	// The projected point includes the window origin, which is taken off to get back to surface
	// coordinates.
	x = focusX - originX;
	y = focusY - originY;
}

// Zero in both coordinates stands for no snap point; just one of them may be 0.
bool CControlSurfaceBase::hasSnapPoint() const
{
	return snapX != 0.0 || snapY != 0.0;
}

CErrorChain* CControlSurfaceBase::updateXReadout(CLayerData& layer, const CPointData* point, double width, double x)
{
	// The last pixel column is position 1.0, hence width - 1: in a plot 101 wide, 50 pixels from
	// its left edge is 0.5. A point's own position, or else the snap point, replaces this value.
	double m = std::clamp((x - plotX) / (width - 1.0), 0.0, 1.0);
	if (point != nullptr)
		m = point->x;
	else if (hasSnapPoint())
		m = snapX;
	crosshairX = CAreaRect{(width - 1.0) * m + plotX, 0.0, 1.0, lastTotalRect.height};
	CString text;
	double f = 1.0;
	if (const CMinMax* range = layer.minMaxX.get())
	{
		f = valueAt(*range, m);
		// The XY parameter is preferred as the source of the text. Without a bridge the plain
		// frequency format is used.
		CUIParam* source = layer.param(kParamXY) != nullptr ? layer.param(kParamXY) : layer.param(kParamX);
		CParamBridge* bridge = source != nullptr ? source->getBridge() : nullptr;
		text = bridge != nullptr ? bridge->getPlainValueText(0, 0, f) : plainFrequencyText(f);
	}
	std::int32_t cents = 0;
	const CString note = getNoteName(f, cents);
	if (CErrorChain* error = setAttrLiteral(CString("curpos-x"), text, true))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = setAttrLiteral(CString("curpos-note"), note, true))
		return ZEM_PASS_UP(error);
	// Without a note the detune is empty too, because a 0 would read as perfectly in tune.
	return ZEM_PASS_UP(setAttrLiteral(CString("curpos-detune"), note.isEmpty() ? CString() : CString::fromInt(cents), true));
}

CErrorChain* CControlSurfaceBase::updateYReadout(
	CLayerData& layer, std::int32_t layerIndex, const CPointData* point, double height, double y, double& v)
{
	// v runs from 0 at the bottom to 1 at the top. A point overrides the snap point, which
	// overrides the pointer; with glued reposition the point's curve value is read in place of its
	// own height.
	if (point != nullptr)
		v = isGluedReposition ? point->curveValue : point->y;
	else if (hasSnapPoint())
		v = snapY;
	else
		v = std::clamp(1.0 - (y - plotY) / height, 0.0, 1.0);
	// Turns v back into a pixel row: with height 200, v = 0.75 lies 50 below the plot's top.
	double row = (1.0 - v) * height + plotY;
	// For an anchor only the line moves, to a fixed distance above the plot's bottom; the text
	// still comes from v.
	if (point != nullptr && point->kind == kKindAnchor)
		row = plotY + height - 15.0 * pixelScale();
	crosshairY = CAreaRect{0.0, row, lastTotalRect.width, 1.0};
	CString text;
	CUIParam* xy = layer.param(kParamXY);
	CUIParam* yParam = layer.param(kParamY);
	// In the XY parameter y is value index 1, in a parameter of its own index 0. The bare range is
	// the last resort, and with no source at all the text stays empty.
	if (xy != nullptr && xy->getBridge() != nullptr)
		text = xy->getBridge()->getNormValueText(1, 0, positionToNorm(1, layerIndex, v));
	else if (yParam != nullptr && yParam->getBridge() != nullptr)
		text = yParam->getBridge()->getNormValueText(0, 0, positionToNorm(1, layerIndex, v));
	else if (const CMinMax* range = layer.minMaxY.get())
		text = oneDecimal(valueAt(*range, v));
	CString alternative;
	const CMinMax* altRange = layer.minMaxYAlt.get();
	const CView* altView = scrollerBaseViewYAlt.get();
	if (altRange != nullptr && altView != nullptr)
	{
		// The second scale belongs to another view, so y is shifted by the difference of the two
		// tops: surface at 100, view at 80 and y = 30 give 50.
		double yAlt = y + lastTotalRect.y - altView->lastTotalRect.y;
		if (point != nullptr)
			yAlt = (1.0 - point->y) * height + plotY + lastTotalRect.y - altView->lastTotalRect.y;
		const double altHeight = altView->lastTotalRect.height - 1.0;
		// A view exactly one pixel high would divide by zero and gives position 0 instead.
		const double position = altHeight == 0.0 ? 0.0 : std::clamp(1.0 - yAlt / altHeight, 0.0, 1.0);
		alternative = oneDecimal(valueAt(*altRange, position));
	}
	const CHIDInfo* hid = getHIDInfo();
	// Holding Ctrl shows the gain while it is otherwise hidden. The crosshair line set above does
	// not depend on this.
	const bool isShown = isGainShown || (hid != nullptr && hid->isCtrl);
	if (CErrorChain* error = setTextAndOpacity("curpos-y", "curpos-y-opacity", isShown ? text : CString()))
		return ZEM_PASS_UP(error);
	return ZEM_PASS_UP(setAttrLiteral(CString("curpos-y-alt"), alternative, true));
}

CErrorChain* CControlSurfaceBase::updateWidthReadouts(CLayerData& layer, const CPointData* point)
{
	// No point, no parameter or no bridge gives an empty text, which setTextAndOpacity turns into
	// opacity 0.
	const auto textOf = [&](EParamRole role, double norm) {
		CUIParam* uiParam = layer.param(role);
		return point != nullptr && uiParam != nullptr && uiParam->getBridge() != nullptr
			? uiParam->getBridge()->getNormValueText(0, 0, norm)
			: CString();
	};
	if (isExportBW)
		if (CErrorChain* error = setTextAndOpacity("curpos-bw", "curpos-bw-opacity",
				textOf(kParamBandwidth, point != nullptr ? point->bandwidth : 0.0)))
			return ZEM_PASS_UP(error);
	if (isExportDyn)
		if (CErrorChain* error = setTextAndOpacity("curpos-dyn", "curpos-dyn-opacity",
				textOf(kParamDynamics, point != nullptr ? point->dynamics : 0.0)))
			return ZEM_PASS_UP(error);
	return nullptr;
}

CErrorChain* CControlSurfaceBase::setTextAndOpacity(const char* name, const char* opacityName, const CString& text)
{
	if (CErrorChain* error = setAttrLiteral(CString(name), text, true))
		return ZEM_PASS_UP(error);
	// Text and opacity are written together so that an empty readout is also invisible.
	return ZEM_PASS_UP(setAttrDouble(CString(opacityName), text.isEmpty() ? 0.0 : 1.0, true));
}

// The row sits where it hides the least: fixed at the top in the editor, otherwise away from the
// pointer's row.
CErrorChain* CControlSurfaceBase::updateAlignment(bool hasV, double v)
{
	const CString& alignment = getAttrString("curpos-alignment");
	const bool isBottom = alignment.equals("bottom");
	bool toTop = false;
	bool toBottom = false;
	if (isReadoutPositionFixed)
		toTop = isBottom;
	else if (hasV)
	{
		const double row = lastTotalRect.y + (1.0 - v) * lastTotalRect.height;
		// With a clip area from 0 to 400, a bottom readout moves to the top for a row below 370,
		// and a top one moves down for a row above 30. Rows in between leave it where it is.
		toTop = isBottom && row > lastClipRect.y + lastClipRect.height - kAlignmentMargin;
		toBottom = !isBottom && row < lastClipRect.y + kAlignmentMargin;
	}
	if (!toTop && !toBottom)
		return nullptr;
	return ZEM_PASS_UP(setAttrLiteral(CString("curpos-alignment"), CString(toTop ? "top" : "bottom"), true));
}

CErrorChain* CControlSurfaceBase::updateHideFlagsAndColor(bool isOutside, const CPointRef& readout, std::int32_t readoutLayer)
{
	for (const char* name : {"curpos-hide-labels", "curpos-hide-spectrum"})
		if (CErrorChain* error = setAttrInt(CString(name), isOutside ? 1 : 0, true))
			return ZEM_PASS_UP(error);
	const CPointRef current = currentPoint;
	bool isValid = false;
	if (!current.isNone())
	{
		std::int32_t count = 0;
		std::int32_t maximum = 0;
		if (CErrorChain* error = getPointCount(current.layer, count, maximum, -1))
			return ZEM_PASS_UP(error);
		// A current point whose index has reached the band count is treated as no point.
		isValid = current.point < count;
	}
	// This flag and the next split the cases: one shows values for a band on the current layer,
	// the other for a band on a different layer. Without a valid band both hide.
	if (CErrorChain* error = setAttrInt(CString("curpos-hide-values"), isValid && current.layer == currentLayer ? 0 : 1, true))
		return ZEM_PASS_UP(error);
	if (CErrorChain* error = setAttrInt(CString("curpos-hide-td-values"), isValid && current.layer != currentLayer ? 0 : 1, true))
		return ZEM_PASS_UP(error);
	// The selected band's colour: its hue on a colourised surface while the band is on, else the
	// colour its point is drawn in.
	if (isValid)
		for (const CPointView& view : pointViews)
			if (view.layer == current.layer && view.point == current.point)
			{
				CString colour;
				if (isColorizedBands && lastTotalRect.width > 0.0 && getPointFilterType(current) != 0)
				{
					std::int32_t rgb[3] = {};
					// The hue is the band's horizontal position in the surface: x = 300 with left
					// edge 100 and width 400 gives 0.5.
					colorToRGB(CColor::hueToRgb((view.x - lastTotalRect.x) / lastTotalRect.width), rgb[0], rgb[1], rgb[2]);
					// Room for the hash sign, six hex digits and the terminator; colorToRGB limits
					// each component to 255, so two digits suffice.
					char text[8] = {};
					std::snprintf(text, sizeof(text), "#%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
					colour = CString(text);
				}
				else if (view.colorName != nullptr)
					colour = *view.colorName;
				// With no colour found, the attribute keeps its previous value.
				if (!colour.isEmpty())
					if (CErrorChain* error = setAttrLiteral(CString("curpos-active-color"), colour, true))
						return ZEM_PASS_UP(error);
				break;
			}
	if (const CLayerData* layer = getLayer(readoutLayer))
		if (CUIParam* hover = layer->param(kParamHover))
		{
			// Bands are counted from 1 here because 0 means none: point index 2 is written as 3.
			const double band = readout.isNone() ? 0.0 : static_cast<double>(readout.point + 1);
			// Written only when it differs, so pointer moves over the same band do not set the
			// parameter again.
			if (std::fabs(hover->getValue(0)[0] - band) > 1e-9)
				hover->setValue(0, -1, CUIParamValues(band));
		}
	// An empty rectangle means the axis was not read in this pass, and its old line is cleared.
	if (crosshairX.isEmpty())
		clearDrawRegion(drawRegions[0]);
	else
		setDrawRegion(drawRegions[0], crosshairX.x, crosshairX.y, crosshairX.width, crosshairX.height);
	if (crosshairY.isEmpty())
		clearDrawRegion(drawRegions[1]);
	else
		setDrawRegion(drawRegions[1], crosshairY.x, crosshairY.y, crosshairY.width, crosshairY.height);
	return nullptr;
}

// ---- Level difference of two spectra ----

CErrorChain* CControlSurfaceBase::updateDbDelta()
{
	CSpectrumContainer* container = spectrumContainer.get();
	if (container == nullptr)
		return nullptr;
	// Stays 0 unless both levels are found; the old text then remains but is invisible.
	double opacity = 0.0;
	CSpectrum* first = container->getLiveSlot().view;
	if (!isMouseOutside && !isPanningNow && first != nullptr && first->hasData())
	{
		// The underlay spectrum is the preferred partner; the live slot's secondary view steps in
		// when the underlay is missing or has no data.
		CSpectrum* other = container->getUnderlaySlot().view;
		if (other == nullptr || !other->hasData())
			other = container->getLiveSlot().secondaryView;
		if (other != nullptr && other->hasData())
		{
			// The pointer is relative to the surface, while the column counts from the left edge
			// of the clip area.
			const std::int32_t column = roundToInt32(pointerX + lastTotalRect.x - lastClipRect.x);
			const double c = first->levelAtColumn(column);
			const double d = other->levelAtColumn(column);
			if (c > kMissingLevel && d > kMissingLevel)
			{
				// The sign is the other spectrum minus the live one: -20 live against -14 gives
				// 6.0.
				if (CErrorChain* error = setAttrLiteral(CString("curpos-db-delta"), oneDecimal(d - c), true))
					return ZEM_PASS_UP_OBJ(error, getFullName());
				opacity = 1.0;
			}
		}
	}
	return ZEM_PASS_UP_OBJ(setAttrDouble(CString("curpos-db-delta-opacity"), opacity, true), getFullName());
}

} // namespace zem
