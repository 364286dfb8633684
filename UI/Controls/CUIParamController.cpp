/*
 * Turns drags, wheel turns, resets and scaling into changes of a parameter's normalised element
 * values. A drag runs startDrag, then advanceDrag or setAbsoluteValue, then finishDrag; the start
 * values are captured once and each move is computed from them. Drag, wheel and scale writes go
 * through setElementValue, which carries the same change to the active groups. During a drag
 * openUndoGroup precedes each write and finishDrag closes what it opened, while wheel and scaling
 * bracket their own edits. With an update timer, drag values wait in pendingValues until a tick or
 * the finish.
 */
#include "UI/Controls/CUIParamController.h"

#include "Core/CAttrMap.h"
#include "Core/CAttrValue.h"
#include "Core/CErrorChain.h"
#include "Core/CNumberRounding.h"
#include "Core/CStringList.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"
#include "UI/CValueList.h"
#include "UI/CViewArea.h"
#include "UI/CViewScale.h"
#include "UI/Controls/CControlSurfaceExtern.h"

#include <algorithm>
#include <cmath>

namespace zem {

ZEM_ERROR_SOURCE("UI/Controls/CUIParamController");

namespace {

// The factors of the settings' defaults ("drag-precision" 0.8, "mouse-wheel-precision" 0.5,
// "shift-key-precision" 0.5), for a controller outside an editor.
constexpr double kDefaultDragFactor = 0.0021867186;
constexpr double kDefaultWheelFactor = 0.0316227766;
constexpr double kDefaultShiftFactor = 0.2581988897;

// A drag may overshoot the range by this much before its travel freezes: rounding must not
// freeze a drag that only touches an end.
constexpr double kClampMargin = 0.0001;

// An event parameter read as an integer, def when absent.
std::int32_t paramInt(CAttrMap& params, const char* name, std::int32_t def)
{
	CAttrValue* value = params.findValueCStr(name);
	return value != nullptr ? value->getInt() : def;
}

} // namespace

CUIParamController::CUIParamController() = default;

CUIParamController::~CUIParamController()
{
	forcedMaster.reset();
	globalSettings.reset();
	interfaceClient.reset();
}

CErrorChain* CUIParamController::init()
{
	if (CErrorChain* error = CView::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	isAxisZero = getAttrBool("is-axis-zero");
	rangeLimitsEnabled = getAttrBool("is-param-min-max-enabled");
	useFirstElementReset = getAttrBool("use-first-element-reset");
	vertical = getAttrBool("is-vertical");
	// Without the attribute the factor is neutral.
	sensitivity = hasAttr("sensitivity") ? getAttrDouble("sensitivity") : 1.0;
	forcedMaster.bind(this, CString(), CString(), nullptr, CString("forced-master-controller"));
	globalSettings.bind(this, CString("ui.global-settings"), CString(), nullptr, CString());
	globalSettings.setRequired(true);
	// The editor's client unless "interface-client" names another.
	if (hasAttr("interface-client"))
		interfaceClient.bind(this, CString(), CString(), nullptr, CString("interface-client"));
	else
		interfaceClient.bind(this, CString("ui.interface-client"), CString(), nullptr, CString());
	// The client may not be there yet; openUndoGroup then tries again before the first edit.
	if (CAudioInterfaceClient* client = interfaceClient.get())
	{
		undoGroup.init(client);
		undoGroupReady = true;
	}
	return nullptr;
}

// ---- Targets and element runs ----

void CUIParamController::resolveTargets()
{
	// Each target is looked up on demand and kept. One that is not found stays null and is tried
	// again on the next call; lookup errors are logged, not returned, so callers must check
	// uiParam themselves.
	if (controlSurface == nullptr && !getAttrString("control-surface").isEmpty())
	{
		CErrorChain::logAndRelease(ZEM_PASS_UP(findObjectByAttr(CString("control-surface"), controlSurface, false)));
		if (controlSurface != nullptr)
			CErrorChain::logAndRelease(ZEM_PASS_UP(setUpdateFPS(controlSurface->getAttrInt("update-fps"))));
	}
	if (uiParam == nullptr && !getAttrString("ui-param").isEmpty())
	{
		CErrorChain::logAndRelease(ZEM_PASS_UP(findObjectByAttr(CString("ui-param"), uiParam, false)));
		if (uiParam != nullptr)
			twoValue = uiParam->getValueCount() == 2;
	}
	if (countParam == nullptr && !getAttrString("ui-param-count").isEmpty())
		CErrorChain::logAndRelease(ZEM_PASS_UP(findObjectByAttr(CString("ui-param-count"), countParam, false)));
}

CUIParam* CUIParamController::getUIParam()
{
	resolveTargets();
	return uiParam;
}

// A separate count parameter, if found, overrides the parameter's own element count. Targets are
// not resolved here, so callers do that first.
std::int32_t CUIParamController::runCount()
{
	if (countParam != nullptr)
		return roundToInt32(countParam->getValue(0, -1)[0]);
	return uiParam != nullptr ? uiParam->getElementCount(-1) : 0;
}

void CUIParamController::elementRun(std::int32_t& first, std::int32_t& count)
{
	// A -1 in either argument selects the whole run: first 3 with count -1 becomes 0 and the full
	// count, not the elements from 3 on.
	if (first == -1 || count == -1)
	{
		first = 0;
		count = runCount();
	}
}

std::int32_t CUIParamController::getElementCount()
{
	resolveTargets();
	return runCount();
}

double CUIParamController::getElementValue(std::int32_t element)
{
	resolveTargets();
	return uiParam != nullptr ? uiParam->getValue(element, -1)[twoValue ? 1 : 0] : 0.0;
}

double CUIParamController::getElementNormValue(std::int32_t element)
{
	resolveTargets();
	return uiParam != nullptr ? uiParam->getNormValue(element, -1)[twoValue ? 1 : 0] : 0.0;
}

// ---- Factors ----

double CUIParamController::dragFactor()
{
	CGlobalSettings* settings = globalSettings.get();
	return settings != nullptr ? settings->getDragPrecision() : kDefaultDragFactor;
}

double CUIParamController::wheelFactor()
{
	CGlobalSettings* settings = globalSettings.get();
	return settings != nullptr ? settings->getMouseWheelPrecision() : kDefaultWheelFactor;
}

double CUIParamController::shiftFactor()
{
	CGlobalSettings* settings = globalSettings.get();
	return settings != nullptr ? settings->getShiftKeyPrecision() : kDefaultShiftFactor;
}

double CUIParamController::backingScale() const
{
	const CView* root = getRootView();
	const CViewArea* area = root != nullptr ? root->viewArea() : nullptr;
	const CViewScale* scale = area != nullptr ? area->viewScale() : nullptr;
	return scale != nullptr && scale->backingScale > 0.0 ? scale->backingScale : 1.0;
}

// ---- Value arithmetic ----

double CUIParamController::computeCenter()
{
	// The parameter's own "is-axis-zero" takes precedence over the controller's.
	const bool axisZero = uiParam->hasAttr("is-axis-zero") ? uiParam->getAttrBool("is-axis-zero") : isAxisZero;
	if (axisZero)
	{
		CParamBridge* bridge = uiParam->getBridge();
		if (bridge == nullptr)
			return 0.5;
		// The centre is where display value 0 lies: 0.5 for a linear range of -12 to 12.
		return bridge->convertDisplayValueToNorm(uiParam->getValueCount() >= 2 ? 1 : 0, 0.0);
	}
	const std::int32_t n = runCount();
	if (n <= 0)
		return 0.5;
	const int index = twoValue ? 1 : 0;
	// The bounds start crossed, so the first normalised value sets both. Values 0.2, 0.3 and 0.8
	// give a centre of 0.5, the middle of the extremes and not the mean. All elements count, even
	// if only some are being scaled.
	double lowest = 1.0;
	double highest = 0.0;
	for (std::int32_t e = 0; e < n; ++e)
	{
		const double v = uiParam->getNormValue(e, -1)[index];
		lowest = std::min(lowest, v);
		highest = std::max(highest, v);
	}
	return (lowest + highest) / 2.0;
}

// Entries "name;n" name the 1-based groups. An entry whose number does not parse, or a group
// listed twice, would write the current group (group -1) or one group twice with the same
// delta: both are dropped.
void CUIParamController::collectActiveGroups()
{
	// An empty list means that only the current group is written, so it is cleared before any
	// early return.
	activeGroups.clear();
	if (!isMultiChange)
		return;
	CValueList* list = nullptr;
	if (getAttrString("active-audio-groups").isEmpty())
		return;
	CErrorChain::logAndRelease(ZEM_PASS_UP(findObjectByAttr(CString("active-audio-groups"), list, false)));
	if (list == nullptr || list->getItems().count() == 0)
		return;
	CStringList pieces;
	for (const CString* entry : list->getItems())
	{
		entry->split(pieces, U';', true, true);
		if (pieces.count() != 2)
			continue;
		// An entry "a;2" gives group 1, as groups are 0-based from here on.
		const std::int32_t group = pieces[1]->toInt(0) - 1;
		if (group < 0 || std::find(activeGroups.begin(), activeGroups.end(), group) != activeGroups.end())
			continue;
		activeGroups.add(group);
	}
}

void CUIParamController::setElementValue(std::int32_t element, double value)
{
	const int index = twoValue ? 1 : 0;
	// The whole set of values is read and written back, so that the one not being edited keeps its
	// value.
	CUIParamValues values = uiParam->getNormValue(element, -1);
	const double old = values[index];
	values[index] = value;
	uiParam->setNormValue(element, -1, values);
	const std::int32_t current = uiParam->getGroup();
	for (std::int32_t group : activeGroups)
	{
		// The current group has its new value already; adding the difference would move it twice.
		if (group == current)
			continue;
		CUIParamValues other = uiParam->getNormValue(element, group);
		// Other groups get the change, not the value, and so keep their offsets: when the current
		// group goes from 0.4 to 0.5, one at 0.7 goes to 0.8.
		other[index] += value - old;
		uiParam->setNormValue(element, group, other);
	}
}

void CUIParamController::openUndoGroup()
{
	// Later writes of the same drag return here, so the groups collected at the opening hold until
	// finishDrag.
	if (undoOpen)
		return;
	// Must come before the write that follows the call, because setElementValue reads
	// activeGroups.
	collectActiveGroups();
	// A follower whose master edits through the same bridge opens no bracket of its own, unless
	// groups are active. undoOpen stays false, so finishDrag has nothing to close.
	if (activeGroups.isEmpty() && master != nullptr && master->uiParam != nullptr
		&& master->uiParam->getBridge() == uiParam->getBridge())
		return;
	if (!undoGroupReady)
	{
		if (CAudioInterfaceClient* client = interfaceClient.get())
		{
			undoGroup.init(client);
			undoGroupReady = true;
		}
	}
	undoGroup.addUIParam(uiParam);
	// The last argument matches the one finishDrag gives to endEdit; the wheel and scale edits
	// pass false to both.
	uiParam->beginEdit(false, -1, &activeGroups, true);
	undoOpen = true;
}

void CUIParamController::addToUndoGroup(CUIParam* other)
{
	if (undoOpen)
		undoGroup.addUIParam(other);
}

// True also guarantees a bridge, which snapToPlain and applyWheel use without checking.
bool CUIParamController::isDiscreteParam()
{
	CParamBridge* bridge = uiParam->getBridge();
	return uiParam->checkActivity() && bridge != nullptr && bridge->isDiscrete(0);
}

double CUIParamController::snapToPlain(double value)
{
	const int index = twoValue ? 1 : 0;
	CParamBridge* bridge = uiParam->getBridge();
	// Rounds in plain units and converts back: on a linear range of 0 to 10, 0.26 is 2.6, rounds
	// to 3 and returns as 0.3.
	return bridge->convertValueToNorm(index, roundHalfAway(bridge->convertNormToValue(index, value)));
}

double CUIParamController::limitToRange(double value)
{
	// The second value's range applies only to a vertical controller of a parameter with two or
	// more values.
	const int r = uiParam->getValueCount() >= 2 && vertical ? 1 : 0;
	double lo = uiParam->getMinValue(r);
	double hi = uiParam->getMaxValue(r);
	if (CParamBridge* bridge = uiParam->getBridge())
	{
		// With a bridge the limits are plain values and must be normalised before the comparison;
		// without one they are used as they are.
		lo = bridge->convertValueToNorm(r, lo);
		hi = bridge->convertValueToNorm(r, hi);
	}
	// If the limits are crossed, hi wins; std::clamp would be undefined there.
	return std::min(hi, std::max(lo, value));
}

void CUIParamController::setScaleTitle(const CString& title)
{
	if (scaleReadout != nullptr)
		CErrorChain::logAndRelease(ZEM_PASS_UP(scaleReadout->setAttr(CString("title"), title, true)));
}

// ---- Drags ----

void CUIParamController::startDrag(std::int32_t mode, std::int32_t first, std::int32_t count,
	CUIParamController* masterController, bool overrideAxis, bool axisVertical)
{
	resolveTargets();
	if (uiParam == nullptr)
		return;
	// A start without the finish of the drag before would leave its edit bracket open.
	if (dragActive)
		finishDrag();
	dragMode = mode;
	elementRun(first, count);
	firstElement = first;
	const int index = twoValue ? 1 : 0;
	// Moves are computed from these values and not from the last written ones, so rounding and
	// snapping do not add up over a drag.
	startValues.clear();
	for (std::int32_t i = 0; i < count; ++i)
		startValues.add(uiParam->getNormValue(first + i, -1)[index]);
	// Fixed for the whole drag: recomputed from moving values, the centre could drift under them.
	scaleCenter = computeCenter();
	// Mode 0 scales about the centre, mode 1 shifts, and mode 2 takes its values from
	// setAbsoluteValue instead of pointer travel.
	relativeDrag = mode != 2;
	// A master passed by the caller goes before the one bound through "forced-master-controller".
	master = masterController != nullptr ? masterController : dynamic_cast<CUIParamController*>(forcedMaster.get());
	// A controller that is its own master would start its drag info from itself, so it leads
	// instead.
	if (master == this)
		master = nullptr;
	const bool onY = overrideAxis ? axisVertical : vertical;
	dragInfo.start(getParentView(), master != nullptr ? &master->dragInfo : nullptr, onY ? 1 : 0, relativeDrag, relativeDrag);
	undoOpen = false;
	dragActive = true;
	// The drag info counts device pixels: per screen point the change is drag factor × sensitivity.
	dragInfo.stepScale = dragFactor() / backingScale() * (master != nullptr ? master->sensitivity : sensitivity);
}

void CUIParamController::advanceDrag(bool fine, bool invert, bool clampAtLimits)
{
	if (!dragActive || dragMode == 2)
		return;
	resolveTargets();
	if (uiParam == nullptr)
		return;
	dragInfo.update(fine, true);
	// Only a leading controller wraps the cursor; a follower leaves that to its master.
	if (relativeDrag && master == nullptr)
		dragInfo.wrapMouseCursor();
	const CDragRecord& travel = *dragInfo.record(0);
	// This is the travel since the start, not since the last move, as it is applied to the start
	// values.
	double d = dragInfo.stepScale * (dragInfo.axis == 0 ? travel.posX : travel.posY);
	// Shifting subtracts d, so positive travel lowers the value of a vertical controller and, with
	// this change of sign, raises that of a horizontal one.
	if (!vertical)
		d = -d;
	if (invert)
		d = -d;
	if (startValues.isEmpty())
		return;
	// With d = 0.25 the readout shows 75%.
	const std::int32_t percentage = roundToInt32(100.0 * (1.0 - d));
	for (int i = 0; i < startValues.count(); ++i)
	{
		const std::int32_t e = firstElement + i;
		double v = 0.0;
		if (dragMode == 0)
		{
			// When scaling, a control surface restricts the change to its selected elements;
			// shifting moves the whole run.
			if (controlSurface != nullptr && !controlSurface->isSelectedParamElement(uiParam, e))
				continue;
			// A start of 0.8 about a centre of 0.5 with d = 0.25 gives 0.3 * 0.75 + 0.5 = 0.725.
			v = (startValues[i] - scaleCenter) * (1.0 - d) + scaleCenter;
			setScaleTitle(CString::fromInt(percentage) + CString("%"));
		}
		else if (dragMode == 1)
			v = startValues[i] - d;
		else
			continue;
		// The drag info is shared by the run, so one element past an end stops the travel for all
		// of them.
		if (clampAtLimits && (v < -kClampMargin || v > 1.0 + kClampMargin))
			dragInfo.clampAtCurrent();
		if (updateTimer != nullptr)
		{
			// Keyed by element, so a newer move replaces a value still waiting and a tick writes
			// just the latest.
			pendingValues[e] = v;
			continue;
		}
		openUndoGroup();
		if (isDiscreteParam())
			v = snapToPlain(v);
		// Limiting comes after snapping, so that rounding cannot carry the value back out of the
		// range.
		if (rangeLimitsEnabled)
			v = limitToRange(v);
		setElementValue(e, v);
	}
}

void CUIParamController::setAbsoluteValue(double value)
{
	resolveTargets();
	if (uiParam == nullptr || !dragActive || dragMode != 2 || startValues.isEmpty())
		return;
	// Every element of the run gets the same value; other active groups still move by each
	// element's difference.
	for (int i = 0; i < startValues.count(); ++i)
	{
		const std::int32_t e = firstElement + i;
		if (updateTimer != nullptr)
		{
			pendingValues[e] = value;
			continue;
		}
		openUndoGroup();
		setElementValue(e, value);
	}
}

void CUIParamController::finishDrag()
{
	// Waiting values are written while the bracket can still be closed below and master is still
	// set; flushed later, they could open a bracket that this call no longer ends.
	if (updateTimer != nullptr)
		CErrorChain::logAndRelease(ZEM_PASS_UP_OBJ(onUpdateTimer(), getFullName()));
	if (undoOpen)
	{
		uiParam->endEdit(true);
		undoGroup.commit(CString());
		undoOpen = false;
	}
	if (dragActive)
		dragInfo.stop();
	startValues.clear();
	dragActive = false;
	master = nullptr;
}

// ---- Wheel, reset, scaling ----

double CUIParamController::applyWheel(std::int32_t first, std::int32_t count, bool fine, double delta)
{
	// The wheel opens its own edit, so it is ignored while a drag has one open.
	if (undoOpen)
		return 0.0;
	resolveTargets();
	if (uiParam == nullptr)
		return 0.0;
	const int index = twoValue ? 1 : 0;
	double step = 0.0;
	if (isDiscreteParam())
	{
		CParamBridge* bridge = uiParam->getBridge();
		// A discrete parameter moves by one plain unit whatever the size of delta: on a linear
		// range of 0 to 10 the step is 0.1 or -0.1.
		step = bridge->convertValueToNorm(index, delta > 0.01 ? 1.0 : -1.0) - bridge->convertValueToNorm(index, 0.0);
	}
	else
		step = delta * wheelFactor() * (fine ? shiftFactor() : 1.0);
	// Collected before beginEdit, which is handed the same groups that setElementValue will write.
	collectActiveGroups();
	uiParam->beginEdit(true, count == 1 ? first : -1, &activeGroups, false);
	// The run is taken literally here: a count of -1 is not expanded and writes nothing. Each
	// element stops at its own end, so 0.95 with a step of 0.1 becomes 1.0.
	for (std::int32_t e = first; e < first + count; ++e)
		setElementValue(e, std::clamp(uiParam->getNormValue(e, -1)[index] + step, 0.0, 1.0));
	uiParam->endEdit(false);
	// A drag that has not written yet continues from the moved values.
	for (int i = 0; i < startValues.count(); ++i)
	{
		const std::int32_t e = firstElement + i;
		if (e >= first && e < first + count)
			startValues[i] += step;
	}
	// This is the step before clamping, so an element at an end may have moved less.
	return step;
}

void CUIParamController::resetToDefault(std::int32_t first, std::int32_t count)
{
	resolveTargets();
	if (uiParam == nullptr)
		return;
	elementRun(first, count);
	for (std::int32_t e = first; e < first + count; ++e)
	{
		if (activeGroups.isEmpty())
			uiParam->resetValue(e, true, useFirstElementReset, -1);
		else
			for (std::int32_t group : activeGroups)
				uiParam->resetValue(e, true, useFirstElementReset, group);
	}
}

void CUIParamController::scaleValues(std::int32_t first, std::int32_t count, double factor)
{
	resolveTargets();
	if (uiParam == nullptr)
		return;
	// Taken before the first write, since the writes move the values it is computed from.
	const double center = computeCenter();
	elementRun(first, count);
	collectActiveGroups();
	const int index = twoValue ? 1 : 0;
	uiParam->beginEdit(false, -1, &activeGroups, false);
	// Factor 1 changes nothing and 0 puts the run on the centre; 0.8 about 0.5 with factor 0.5
	// becomes 0.65.
	for (std::int32_t e = first; e < first + count; ++e)
		setElementValue(e, (uiParam->getNormValue(e, -1)[index] - center) * factor + center);
	uiParam->endEdit(false);
}

// ---- Deferred updates ----

CErrorChain* CUIParamController::setUpdateFPS(std::int32_t fps)
{
	if (fps <= 0)
	{
		if (updateTimer != nullptr)
		{
			// The listener is removed first, while the timer still exists to give its name.
			unlistenObject(updateTimer->getFullName(), CString("tick"));
			updateTimer->release();
			updateTimer = nullptr;
		}
		return nullptr;
	}
	// A running timer only changes its rate, so there is a single timer and a single listener.
	if (updateTimer != nullptr)
		return ZEM_PASS_UP(updateTimer->setAttrInt(CString("fps"), fps, true));
	CString tag = getAttrString("timer-tag");
	if (tag.isEmpty())
		tag = CString("ui:update-timer");
	CAttrMap attrs;
	attrs.findOrInsertCStr("fps")->value.setInt(fps);
	CObject* created = nullptr;
	if (CErrorChain* error = createChild(created, tag, CString("update-timer"), false, nullptr, &attrs))
	{
		// A half-made timer would tick without being listened to, and the next call would make
		// another one beside it.
		if (created != nullptr)
			created->release();
		return ZEM_PASS_UP(error);
	}
	updateTimer = created;
	listenObject(updateTimer->getFullName(), CString("tick"), CString("update-timer"));
	return nullptr;
}

CErrorChain* CUIParamController::onUpdateTimer()
{
	// A tick with nothing waiting opens no bracket. One opened here stays open across ticks until
	// finishDrag, so they form one edit.
	if (uiParam != nullptr)
		for (const auto& entry : pendingValues)
		{
			openUndoGroup();
			setElementValue(entry.key, entry.value);
		}
	pendingValues.clear();
	return nullptr;
}

CErrorChain* CUIParamController::attrUpdateFPS(CAttrValue& value)
{
	// Once a control surface is found, its "update-fps" sets the rate and the controller's own
	// attribute is ignored.
	if (controlSurface != nullptr)
		return nullptr;
	return ZEM_PASS_UP_OBJ(setUpdateFPS(value.getInt()), getFullName());
}

// ---- Events ----

CErrorChain* CUIParamController::onStartShift(CAttrMap& params)
{
	// Absent parameters become -1, which startDrag expands to the whole run.
	startDrag(1, paramInt(params, "element", -1), paramInt(params, "element-count", -1), nullptr, false, false);
	return nullptr;
}

CErrorChain* CUIParamController::onAdvanceShift(CAttrMap& params)
{
	CAttrValue* shift = params.findValueCStr("is-shift");
	advanceDrag(shift != nullptr && shift->getBool(), false, false);
	return nullptr;
}

CErrorChain* CUIParamController::onFinishShift()
{
	finishDrag();
	return nullptr;
}

CErrorChain* CUIParamController::onStartScale(CAttrMap& params)
{
	if (scaleReadout == nullptr && !getAttrString("scale-readout").isEmpty())
		CErrorChain::logAndRelease(ZEM_PASS_UP(findObjectByAttr(CString("scale-readout"), scaleReadout, false)));
	if (scaleReadout != nullptr)
	{
		// The title is reset before the parent is shown, so the percentage of the last drag does
		// not appear.
		if (CErrorChain* error = scaleReadout->setAttr(CString("title"), CString("100%"), true))
			return ZEM_PASS_UP_OBJ(error, getFullName());
		if (CObject* parent = scaleReadout->getParent())
			if (CErrorChain* error = parent->setAttrInt(CString("is-hidden"), 0, true))
				return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	startDrag(0, paramInt(params, "element", -1), paramInt(params, "element-count", -1), nullptr, false, false);
	return nullptr;
}

CErrorChain* CUIParamController::onAdvanceScale(CAttrMap& params)
{
	// Shift and scale advance alike; the mode stored by startDrag decides which arithmetic
	// applies.
	return onAdvanceShift(params);
}

CErrorChain* CUIParamController::onFinishScale()
{
	finishDrag();
	// The readout's parent was shown as a whole by onStartScale, so it is the parent that is
	// hidden again.
	CObject* parent = scaleReadout != nullptr ? scaleReadout->getParent() : nullptr;
	if (parent == nullptr)
		return nullptr;
	return ZEM_PASS_UP_OBJ(parent->setAttrInt(CString("is-hidden"), 1, true), getFullName());
}

CErrorChain* CUIParamController::onScale(CAttrMap& params)
{
	CAttrValue* scale = params.findValueCStr("scale");
	scaleValues(paramInt(params, "element", -1), paramInt(params, "element-count", -1), scale != nullptr ? scale->getDouble() : 0.0);
	return nullptr;
}

} // namespace zem
