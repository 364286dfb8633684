// The knob's gestures that change more than one value: the same element in every active channel
// group, and the knobs named in "linked-knob". Both work in display units (decibels,
// milliseconds), so that each value keeps its distance from the others.
#include "UI/Controls/CKnob.h"

#include "Core/CAttrMap.h"
#include "Core/CAttrValue.h"
#include "Core/CErrorChain.h"
#include "Core/CStringList.h"
#include "Core/CZemMemAllocator.h"
#include "UI/CParamBridge.h"
#include "UI/CParamGroupSelector.h"
#include "UI/CUIParam.h"
#include "UI/Controls/CMultiChangeDisplay.h"
#include "UI/Controls/CUIParamController.h"

#include <cmath>

namespace zem {

ZEM_ERROR_SOURCE("UI/Controls/CKnob");

namespace {

// The button codes of "button".
constexpr std::int32_t kLinkButtonRight = 82;
constexpr std::int32_t kLinkButtonLeft = 76;

bool linkFlag(CAttrMap& params, const char* name)
{
	CAttrValue* found = params.findValueCStr(name);
	return found != nullptr && found->getBool();
}

std::int32_t linkInt(CAttrMap& params, const char* name)
{
	CAttrValue* found = params.findValueCStr(name);
	return found != nullptr ? found->getInt() : 0;
}

bool containsGroup(const CArray<std::int32_t>& groups, std::int32_t group)
{
	for (std::int32_t g : groups)
		if (g == group)
			return true;
	return false;
}

} // namespace

// True also without a parameter or with an inactive one; only an active parameter whose bridge
// holds a single group says no.
bool CKnob::isMultiGroupAllowed()
{
	// A parameter with one value for all groups has nothing to spread.
	CParamBridge* bridge = uiParam != nullptr ? uiParam->getBridge() : nullptr;
	return !(uiParam != nullptr && uiParam->checkActivity() && bridge != nullptr && bridge->isSingleGroup());
}

// Records the element's display value per group, as the base that later deltas are added to. With
// the show-all bridge at 0.5 or more each active group gets an entry, else just the selected
// group. The snapshot stays empty without an active parameter or a group selector.
void CKnob::takeSnapshot(CSnapshot& taken, bool multiGroup)
{
	taken.groups.clear();
	taken.values.clear();
	if (uiParam == nullptr || element < 0)
		return;
	CParamGroupSelector* selector = uiParam->getGroupSelector();
	if (selector == nullptr || !uiParam->checkActivity())
		return;
	CParamBridge* showAll = nullptr;
	if (multiGroup && !getAttrString("show-all-channels-bridge").isEmpty())
		CErrorChain::logAndRelease(ZEM_PASS_UP_OBJ(findObjectByAttr(CString("show-all-channels-bridge"), showAll, false), getFullName()));
	if (showAll != nullptr && showAll->getValues(0, 0)[0] >= 0.5)
	{
		CArray<std::int32_t> active;
		selector->getGroupIndexList(active);
		for (std::int32_t g : active)
		{
			// A group that is listed twice gets one entry, so its value is not written twice.
			if (containsGroup(taken.groups, g))
				continue;
			taken.groups.add(g);
			taken.values.add(uiParam->convertNormToDisplayValue(0, uiParam->getNormValue(element, g)[0]));
		}
		return;
	}
	taken.groups.add(selector->getGroupIndex());
	taken.values.add(uiParam->convertNormToDisplayValue(0, uiParam->getNormValue(element)[0]));
}

// How far the selected group has moved since the snapshot, in display units: from -12 to -9 gives
// 3. A group without an entry in the snapshot has no base and gives 0.
double CKnob::getDisplayDelta()
{
	if (uiParam == nullptr || uiParam->getGroupSelector() == nullptr || !uiParam->checkActivity())
		return 0.0;
	CSnapshot fresh;
	takeSnapshot(fresh, true);
	const std::int32_t current = uiParam->getGroupSelector()->getGroupIndex();
	for (int i = 0; i < snapshot.groups.count(); ++i)
	{
		if (snapshot.groups[i] != current)
			continue;
		double now = 0.0;
		for (int j = 0; j < fresh.groups.count(); ++j)
			if (fresh.groups[j] == current)
			{
				now = fresh.values[j];
				break;
			}
		return now - snapshot.values[i];
	}
	return 0.0;
}

// Adds the delta to the snapshot values, not to the present ones: bases of -12 and -20 with a
// delta of 3 give -9 and -17. Repeated moves therefore do not add up, and a value held at the end
// of its range regains its distance when the delta shrinks.
void CKnob::applyDisplayDelta(double delta)
{
	if (uiParam == nullptr || element < 0 || !uiParam->checkActivity())
		return;
	// The conversion clamps each value to the parameter's range.
	for (int i = 0; i < snapshot.groups.count(); ++i)
		uiParam->setNormValue(element, snapshot.groups[i], CUIParamValues(uiParam->convertDisplayValueToNorm(0, snapshot.values[i] + delta)));
}

void CKnob::applySnapshot(const CSnapshot& applied, bool multiGroup)
{
	if (uiParam == nullptr || element < 0 || !uiParam->checkActivity())
		return;
	// The edit is opened and closed under the same flag, so that the two calls stay paired.
	if (multiGroup)
		uiParam->beginEdit(false, -1, applied.groups.isEmpty() ? nullptr : &applied.groups, false);
	for (int i = 0; i < applied.groups.count(); ++i)
		uiParam->setNormValue(element, applied.groups[i], CUIParamValues(uiParam->convertDisplayValueToNorm(0, applied.values[i])));
	if (multiGroup)
		uiParam->endEdit(false);
}

CErrorChain* CKnob::onAdjustValue(CAttrMap& params)
{
	if (isKnobDisabled() || uiParam == nullptr || !uiParam->checkActivity())
		return nullptr;
	CAttrValue* found = params.findValueCStr("delta");
	if (found == nullptr)
		return nullptr;
	bool parsed = false;
	const double delta = found->getString().toDouble(&parsed);
	// "-inf" does not parse; "1e999" parses to an infinity, which no value can move by.
	if (!parsed || delta == 0.0 || !std::isfinite(delta))
		return nullptr;
	CSnapshot adjusted;
	takeSnapshot(adjusted, true);
	// The sign is turned here: a delta of 3 takes -12 to -15.
	for (double& value : adjusted.values)
		value -= delta;
	applySnapshot(adjusted, true);
	return nullptr;
}

void CKnob::resolveLinkedKnobs()
{
	if (!linkedKnobs.isEmpty())
		return;
	CStringList pieces;
	getAttrString("linked-knob").split(pieces, U' ', true, true);
	const CObject* parent = getParent();
	if (parent == nullptr)
		return;
	const CString ownName = getFullName();
	for (const CString* piece : pieces)
	{
		const CString fullName = parent->resolveFullName(*piece + CString(".knob-base"));
		// A knob that names itself is left out, else it would begin and end its own drag as a
		// linked one.
		if (fullName == ownName)
			continue;
		auto* target = zemNew<CTarget<CKnob*>>();
		target->bind(this, fullName, CString(), nullptr, CString());
		target->setRequired(true);
		linkedKnobs.add(target);
	}
}

// Targets that give no knob are left out, so the result can be shorter than linkedKnobs.
void CKnob::collectLinkedKnobs(CArray<CKnob*>& knobs)
{
	knobs.clear();
	for (CTarget<CKnob*>* target : linkedKnobs)
		if (CKnob* knob = target->get())
			knobs.add(knob);
}

void CKnob::endLinkedEditing()
{
	CArray<CKnob*> linked;
	collectLinkedKnobs(linked);
	for (CKnob* knob : linked)
		knob->endDrag();
	linkedEditing = false;
}

CErrorChain* CKnob::setLinkedEditing(bool on, bool doubleClick, bool multiGroupWish, double x, double y)
{
	// Only a change of state does any work, so dragMove can call this on every move without moving
	// the base of the delta.
	if (on == linkedEditing)
		return nullptr;
	if (!on)
	{
		endLinkedEditing();
		return nullptr;
	}
	// Set before the drags begin: if one of them fails, a later switch-off still ends those
	// already started.
	linkedEditing = true;
	// The shared delta counts from this moment.
	takeSnapshot(snapshot, multiGroupWish);
	CArray<CKnob*> linked;
	collectLinkedKnobs(linked);
	for (CKnob* knob : linked)
		if (CErrorChain* error = knob->beginDrag(dragMode == 1, doubleClick, multiGroupWish, this, false, x, y, false))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	return nullptr;
}

CErrorChain* CKnob::dragMove(CAttrMap& params, double x, double y)
{
	const std::int32_t button = linkInt(params, "button");
	const bool rightButton = button == kLinkButtonRight;
	const bool linkWish = rightButton || linkFlag(params, "is-ctrl");
	const bool multiGroup = controller->isMultiChange;
	// Only the right button can turn the linked knobs the other way: with Ctrl held at the press,
	// or, when linkInversed is set, with Ctrl not held.
	const bool invertedLinking = rightButton && (linkInversed ? !controlAtPress : controlAtPress);
	const bool fromMeter = linkFlag(params, "is-from-level-meter");
	const bool inversion = fromMeter && (linkFlag(params, "is-level-meter-vertical") ? linkFlag(params, "is-level-meter-inverse")
	                                                                                  : !linkFlag(params, "is-level-meter-inverse"));
	// A changed meter direction restarts the link and so takes a fresh snapshot; the call after
	// this block ends the link again when none is wished.
	if (inversion != meterInversion)
	{
		if (linkedEditing)
			endLinkedEditing();
		if (CErrorChain* error = setLinkedEditing(true, false, multiGroup, x, y))
			return ZEM_PASS_UP_OBJ(error, getFullName());
		meterInversion = inversion;
	}
	if (CErrorChain* error = setLinkedEditing(linkWish, false, multiGroup, x, y))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	CArray<CKnob*> linked;
	collectLinkedKnobs(linked);
	if (CMultiChangeDisplay* display = multiChangeTarget.get())
		for (CKnob* knob : linked)
			if (CErrorChain* error = knob->showMultiChange(display->isShown && linkedEditing))
				return ZEM_PASS_UP_OBJ(error, getFullName());
	if (dragMode == 2)
		controller->setAbsoluteValue(mapAngleToValue(x, y));
	else
	{
		// The second button held during a drag gives the fine resolution too.
		const bool fine = linkFlag(params, "is-shift") || (rightButton && linkFlag(params, "is-button-l")) ||
			(button == kLinkButtonLeft && linkFlag(params, "is-button-r"));
		controller->advanceDrag(fine, meterInversion, !linkedEditing);
	}
	// Read after the controller has moved the selected value. The knob's own groups take the delta
	// with its sign; only the linked knobs below can get it inverted.
	double delta = getDisplayDelta();
	if (multiGroup)
		applyDisplayDelta(delta);
	if (linkedEditing && !linked.isEmpty())
	{
		if (invertedLinking)
			delta = -delta;
		for (CKnob* knob : linked)
		{
			// Each linked parameter joins the undo group before its value is written.
			controller->addToUndoGroup(knob->uiParam);
			knob->applyDisplayDelta(delta);
		}
	}
	if (CErrorChain* error = updateMultiChange())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	for (CKnob* knob : linked)
		if (CErrorChain* error = knob->updateMultiChange())
			return ZEM_PASS_UP_OBJ(error, getFullName());
	return nullptr;
}

} // namespace zem
