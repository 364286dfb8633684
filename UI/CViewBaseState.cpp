/*
 * Combines the active named states of a view into one set of attribute values and moves the view
 * towards them. Registering a state records the view's own values as a base; changing the active
 * set then rebuilds the result from that base, so values of states that ended fall back. Opacity,
 * width and height are eased over time, colour state and image range go through a cross-fade, and
 * other attributes are set at once. Unfinished transitions subscribe to the renderer, and onTimer
 * advances them until both kinds are done, then runs "state-ready". Bound commands can change
 * states in turn, which leads back into the same path. Nearly everything shares one state data
 * object that is created on first need.
 */
#include "UI/CViewBaseState.h"

#include "Core/CErrorChain.h"
#include "Core/CLogWriter.h"
#include "Core/CSharedAttribute.h"
#include "Core/CStringList.h"
#include "UI/CViewCommand.h"
#include "UI/CViewState.h"

#include <cmath>
#include <cstdio>
#include <numbers>

namespace zem {

ZEM_ERROR_SOURCE("UI/CViewBaseState");

namespace {

// A state may not list these in its state-attrs. The two durations share the value map with the
// listed attributes, where addViewState stores them itself.
constexpr const char* kReservedNames[] = {"full-name", "state-attrs", "state-name", "duration", "morph-duration"};

// Eased progress of t in 0..1: slow at both ends.
double ease(double t)
{
	// Maps t through half a sine wave: 0 gives 0, 0.25 gives about 0.146, 0.5 gives 0.5 and 1
	// gives 1. Callers clamp t first, since the curve turns back outside that range.
	return (std::sin(t * std::numbers::pi - std::numbers::pi / 2.0) + 1.0) / 2.0;
}

double clampUnit(double t)
{
	return t < 0.0 ? 0.0 : (t > 1.0 ? 1.0 : t);
}

// The fallback covers both a missing entry and one that is not a number. The cast is needed
// because getDouble is called on a non-const value.
double doubleOr(const CAttrValue* value, double fallback)
{
	if (value == nullptr)
		return fallback;
	bool ok = false;
	const double result = const_cast<CAttrValue*>(value)->getDouble(&ok);
	return ok ? result : fallback;
}

// A path attribute of the command: its text, or the given default when the command has none.
CString pathAttr(const CObject& command, const char* name, const char* fallback)
{
	// An attribute that is present but empty counts as given and yields empty text, not the
	// fallback.
	return command.hasAttr(name) ? command.getAttrString(name) : CString(fallback);
}

} // namespace

CViewBaseState::~CViewBaseState()
{
	// The state data belongs to this object and is released with it.
	zemDelete(m_stateData);
}

// Creates the data on first use, so views without states or commands carry just a null pointer.
// Methods that must not create it test m_stateData themselves.
CViewStateData& CViewBaseState::ensureStateData()
{
	if (m_stateData == nullptr)
		m_stateData = zemNew<CViewStateData>();
	return *m_stateData;
}

// ---- Life cycle ----

CErrorChain* CViewBaseState::init()
{
	if (CErrorChain* error = CViewBasePlacement::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	const CString& colorState = getAttrString("color-state");
	const CString& range = getAttrString("image-set-range");
	// With none of these attributes the view gets no state data here, and state changes do nothing
	// until a state or command is registered.
	if (colorState.isEmpty() && range.isEmpty() && !getAttrBool("has-view-states"))
		return nullptr;
	CViewStateData& data = ensureStateData();
	data.initialAppearance = CViewAppearance{CString(), colorState, range};
	// Starting all appearances equal gives them the same state key, which is how the morph code
	// recognises that no cross-fade is pending.
	data.fromAppearance = data.toAppearance = data.nextAppearance = data.initialAppearance;
	publishAppearance();
	return nullptr;
}

CErrorChain* CViewBaseState::initChilds()
{
	if (CErrorChain* error = CViewBasePlacement::initChilds())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// applyStates returns early until this is set. States activated before this point are
	// therefore just remembered and take effect together in the call below.
	m_areStatesApplied = true;
	return ZEM_PASS_UP_OBJ(applyStates(false), getFullName());
}

// ---- Declared states ----

CErrorChain* CViewBaseState::registerViewState(const CString& name, CViewState* state)
{
	// Stores the state under its name, replacing an earlier one, and records a base value for each
	// attribute it lists. The state is held by pointer, so it must be unregistered before it is
	// destroyed.
	CViewStateData& data = ensureStateData();
	data.stateObjects.findOrInsert(name)->value = state;
	CAttrMap values;
	if (CErrorChain* error = addViewState(state, values))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	for (auto& entry : values)
	{
		// The base is what the view holds right now, so registration should come before a state
		// has changed the attribute. The map also holds both durations, so the view's own timings
		// become the base timings.
		CAttrValue& base = data.baseValues.findOrInsert(entry.key)->value;
		base.setFromString(getAttrString(entry.key.toNarrow().c_str()));
	}
	return nullptr;
}

// Base values and the active name stay behind. The next applyStates then writes the base values
// back for attributes that the removed state had changed.
void CViewBaseState::unregisterViewState(const CString& name)
{
	if (m_stateData != nullptr)
		m_stateData->stateObjects.erase(name);
}

// Despite its name this adds nothing to the view: it fills the map with the state's timings and
// listed attributes. applyStates calls it again on each run, so later edits to a state's
// attributes are picked up.
CErrorChain* CViewBaseState::addViewState(CViewState* state, CAttrMap& values)
{
	values.clear();
	CStringList names;
	state->getAttrString("state-attrs").split(names, U' ', false, true);
	// A text of blanks only still splits into pieces; only no text at all has none.
	if (names.isEmpty() || state->getAttrString("state-attrs").isEmpty())
		return ZEM_ERROR_OBJ(nullptr, getFullName(),
			"@zemstr_CViewBaseState_addViewState_NoStateAttrs The state-attrs attribute is empty in %1",
			state->getFullName());
	values.findOrInsertCStr("duration")->value.setDouble(state->getAttrDouble("duration"));
	values.findOrInsertCStr("morph-duration")->value.setDouble(state->getAttrDouble("morph-duration"));
	for (const CString* name : names)
	{
		for (const char* reserved : kReservedNames)
			if (name->equals(reserved))
				return ZEM_ERROR_OBJ(nullptr, getFullName(),
					"@zemstr_CViewBaseState_addViewState_ReservedStateName Reserved attribute name specified in "
					"state-attrs in %1",
					state->getFullName());
		values.findOrInsert(*name)->value.setFromString(state->getAttrString(name->toNarrow().c_str()));
	}
	return nullptr;
}

// ---- Switching ----

bool CViewBaseState::isStateActive(const CString& name) const
{
	// The text is looked up as a single name and is not split at blanks.
	return m_stateData != nullptr && m_stateData->activeStates.contains(name);
}

CErrorChain* CViewBaseState::changeStates(const CString& names, bool activate, bool immediate)
{
	// A missing name and a view without state data both count as nothing to do, not as an error.
	if (m_stateData == nullptr || names.isEmpty())
		return nullptr;
	CStringList pieces;
	names.split(pieces, U' ', true, true);
	// Names need no registered state. Setting an active name again or clearing an inactive one
	// leaves the set unchanged, though the states are still applied afterwards.
	for (const CString* name : pieces)
		if (activate)
			m_stateData->activeStates.findOrInsert(*name)->value = true;
		else
			m_stateData->activeStates.erase(*name);
	return ZEM_PASS_UP_OBJ(applyStates(immediate), getFullName());
}

CErrorChain* CViewBaseState::setState(const CString& names, bool immediate)
{
	return changeStates(names, true, immediate);
}

CErrorChain* CViewBaseState::unsetState(const CString& names, bool immediate)
{
	return changeStates(names, false, immediate);
}

CErrorChain* CViewBaseState::toggleState(const CString& names, bool immediate)
{
	if (m_stateData == nullptr || names.isEmpty())
		return nullptr;
	return isStateActive(names) ? unsetState(names, immediate) : setState(names, immediate);
}

CErrorChain* CViewBaseState::onSetState(CAttrMap& params)
{
	// A missing parameter becomes empty text, which changeStates ignores.
	const CAttrValue* state = params.findValueCStr("state");
	return setState(state != nullptr ? const_cast<CAttrValue*>(state)->getString() : emptyString, false);
}

CErrorChain* CViewBaseState::onUnsetState(CAttrMap& params)
{
	const CAttrValue* state = params.findValueCStr("state");
	return unsetState(state != nullptr ? const_cast<CAttrValue*>(state)->getString() : emptyString, false);
}

// ---- Applying ----

CErrorChain* CViewBaseState::applyStates(bool immediate)
{
	if (m_stateData == nullptr || !m_areStatesApplied)
		return nullptr;
	CViewStateData& data = *m_stateData;
	// Starting from a copy of the base values is what undoes a state. If the base width is 100 and
	// "hover" set 200, clearing "hover" leaves 100 here and the width eases back.
	CAttrMap merged = data.baseValues;
	double duration = doubleOr(data.baseValues.findValueCStr("duration"), 0.0);
	double morphTime = doubleOr(data.baseValues.findValueCStr("morph-duration"), 0.0);
	CString key;
	// Active states are layered in the map's order, and a later one overrides an earlier one for
	// the same attribute. The names joined by blanks form the key, such as "hover pressed", that
	// identifies the resulting appearance.
	for (auto& active : data.activeStates)
	{
		if (!key.isEmpty())
			key.append(CString(" "));
		key.append(active.key);
		CViewState* const* state = data.stateObjects.findValue(active.key);
		// An active name without a registered state still counts in the key but contributes no
		// values.
		if (state == nullptr)
			continue;
		CAttrMap values;
		if (CErrorChain* error = addViewState(*state, values))
			return ZEM_PASS_UP_OBJ(error, getFullName());
		// The last state that has an object decides both timings for the whole change, even when
		// they are 0. Base timings apply when there is no such state.
		duration = doubleOr(values.findValueCStr("duration"), 0.0);
		morphTime = doubleOr(values.findValueCStr("morph-duration"), 0.0);
		for (auto& entry : values)
		{
			if (entry.key.equals("duration") || entry.key.equals("morph-duration"))
				continue;
			CAttrValue& target = merged.findOrInsert(entry.key)->value;
			if (!entry.key.equals("color-state"))
			{
				target = entry.value;
				continue;
			}
			// "/Name" replaces the colour state; any other text is appended to it.
			const CString& text = entry.value.getString();
			if (text.length() > 0 && text.charAt(0) == U'/')
				target.setFromString(text.substring(1, text.length() - 1));
			else
				target.setFromString(target.getString() + text);
		}
	}
	// Immediate changes take the same path with zero durations, so attributes and appearance are
	// still written by the transition code.
	if (immediate)
		duration = morphTime = 0.0;

	// Begins as a copy of the present appearance, so a part that is not in the merged values keeps
	// what is shown now.
	CViewAppearance appearance = data.fromAppearance;
	appearance.stateKey = key;
	bool changed = false;
	for (auto& entry : merged)
	{
		const CString& name = entry.key;
		CErrorChain* error = nullptr;
		if (name.equals("color-state"))
		{
			appearance.colorState = entry.value.getString();
			changed = true;
		}
		else if (name.equals("image-set-range"))
		{
			appearance.imageSetRange = entry.value.getString();
			changed = true;
		}
		else if (name.equals("opacity"))
			error = startAnimation(data.opacityAnimation, "opacity", entry.value.getString(), duration);
		else if (name.equals("width"))
			error = startAnimation(data.widthAnimation, "width", entry.value.getString(), duration);
		else if (name.equals("height"))
			error = startAnimation(data.heightAnimation, "height", entry.value.getString(), duration);
		else
			error = setAttr(name, entry.value.getString(), true);
		// An error ends the loop, and attributes already handled keep their new values.
		if (error != nullptr)
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	// No registered state deals with colour or image range, so there is nothing to cross-fade.
	if (!changed)
		return nullptr;
	return ZEM_PASS_UP_OBJ(startMorph(appearance, morphTime), getFullName());
}

// ---- Attribute transitions ----

CErrorChain* CViewBaseState::startAnimation(
	CViewAttrAnimation& animation, const char* name, const CString& target, double duration)
{
	const double now = getCurrentTime();
	animation.name = CString(name);
	animation.isDone = false;
	animation.start = now;
	animation.end = now + duration;
	// The start value is read from the attribute itself, so a new target given halfway through a
	// transition continues from the value reached so far.
	CString fromText = getAttrString(name);
	CString toText = target;
	// The unit is stripped from both ends and kept as a flag, which writeAnimated uses to put the
	// percent sign back.
	animation.isPercent = fromText.length() > 0 && fromText.charAt(fromText.length() - 1) == U'%';
	animation.isTargetPercent = toText.length() > 0 && toText.charAt(toText.length() - 1) == U'%';
	if (animation.isPercent)
		fromText = fromText.substring(0, fromText.length() - 1);
	if (animation.isTargetPercent)
		toText = toText.substring(0, toText.length() - 1);
	animation.from = fromText.toDouble(nullptr, 0.0);
	animation.to = toText.toDouble(nullptr, 0.0);
	if (animation.isPercent != animation.isTargetPercent)
	{
		// No way to ease between a percentage and a plain size: the target holds at once.
		animation.from = animation.current = animation.to;
		animation.isPercent = animation.isTargetPercent;
		animation.isDone = true;
		if (CErrorChain* error = writeAnimated(animation))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	// Takes the first step at once and steps the other running animations too, so the flag tested
	// next speaks for all three.
	if (CErrorChain* error = stepAnimations())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (m_stateData->isAnimating)
	{
		subscribeToFrames();
		return nullptr;
	}
	// With nothing left to wait for, the ready event runs here instead of from onTimer.
	return ZEM_PASS_UP_OBJ(runCommand(CString("state-ready")), getFullName());
}

CErrorChain* CViewBaseState::stepAnimations()
{
	CViewStateData& data = *m_stateData;
	// The flag is cleared first and raised again by each animation that is still unfinished, so it
	// ends up true if at least one needs another frame.
	data.isAnimating = false;
	for (CViewAttrAnimation* animation : {&data.opacityAnimation, &data.widthAnimation, &data.heightAnimation})
		if (CErrorChain* error = stepAnimation(*animation))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	return nullptr;
}

CErrorChain* CViewBaseState::stepAnimation(CViewAttrAnimation& animation)
{
	if (animation.isDone)
		return nullptr;
	const double now = getCurrentTime();
	double value = animation.to;
	// A zero duration skips the division and goes straight to the target. Otherwise, going from 20
	// to 60 over a duration of 2, one time unit in gives t = 0.5, an eased 0.5 and the value 40.
	if (animation.end - animation.start > 0.0)
	{
		const double t = clampUnit((now - animation.start) / (animation.end - animation.start));
		value = animation.from + (animation.to - animation.from) * ease(t);
	}
	// Capped at the target: a decrease lands on its target at its first step.
	animation.current = value > animation.to ? animation.to : value;
	// The end must have passed, not just been reached, so a zero-length animation can stay active
	// for one more step with its target already written.
	if (now > animation.end)
	{
		animation.current = animation.to;
		animation.isDone = true;
	}
	else
		m_stateData->isAnimating = true;
	return ZEM_PASS_UP_OBJ(writeAnimated(animation), getFullName());
}

CErrorChain* CViewBaseState::writeAnimated(const CViewAttrAnimation& animation)
{
	if (!animation.isPercent)
		return setAttrDouble(animation.name, animation.current, true);
	const double scaled = animation.current * 10000.0;
	// Percentages are written with four decimals, rounded half away from zero. A value of 12.34565
	// scales to 123456.5 and becomes 123457; the negative branch mirrors this, so -2.5 becomes -3.
	const auto fixed = static_cast<std::int64_t>(scaled < 0.0 ? -std::floor(0.5 - scaled) : std::floor(scaled + 0.5));
	CString text = CString::fromFixed(fixed, 4);
	text.append(CString("%"));
	return setAttr(animation.name, text, true);
}

// ---- Appearance cross-fade ----

CErrorChain* CViewBaseState::startMorph(const CViewAppearance& appearance, double morphTime)
{
	CViewStateData& data = *m_stateData;
	const double now = getCurrentTime();
	// Equal keys mean no cross-fade is under way, so this request becomes the current leg.
	// Otherwise the running leg keeps its target and times, and the request waits below.
	if (data.fromAppearance.stateKey == data.toAppearance.stateKey)
	{
		data.toAppearance = appearance;
		data.morphStart = now;
		data.morphEnd = now + morphTime;
	}
	// Holds just the latest request: of several made during one leg, the last is faded to next and
	// those before it are skipped.
	data.nextAppearance = appearance;
	data.morphDuration = morphTime;
	data.isMorphing = true;
	// The first step runs at once. If both keys already agree it ends the morph, and the ready
	// event can run without waiting for a frame.
	stepMorph();
	if (data.isMorphing)
	{
		subscribeToFrames();
		return nullptr;
	}
	return ZEM_PASS_UP_OBJ(runCommand(CString("state-ready")), getFullName());
}

void CViewBaseState::stepMorph()
{
	CViewStateData& data = *m_stateData;
	if (data.fromAppearance.stateKey != data.toAppearance.stateKey)
	{
		const double now = getCurrentTime();
		const double span = data.morphEnd - data.morphStart;
		const double phase = span <= 0.0 ? 1.0 : ease(clampUnit((now - data.morphStart) / span));
		data.morphPhase = phase;
		// The eased phase passes 0.95 at about 86 percent of the leg's time, so a leg ends a
		// little before its full duration. A leg without duration has phase 1 and arrives on its
		// first step.
		if (phase > 0.95)
		{
			// The leg arrived; the latest request becomes the next leg.
			data.fromAppearance = data.toAppearance;
			data.toAppearance = data.nextAppearance;
			// The next leg gets a full duration from now. When nothing newer was requested both
			// keys are equal, and the next step ends the morph.
			data.morphStart = now;
			data.morphEnd = now + data.morphDuration;
			data.morphPhase = 0.0;
		}
	}
	else
		data.isMorphing = false;
	// Publishing follows any change of leg, so the repaint requested next sees the appearances
	// that now apply.
	publishAppearance();
	invalidate();
}

void CViewBaseState::publishAppearance()
{
	CViewStateData& data = *m_stateData;
	data.colorState = data.fromAppearance.colorState;
	data.rangeName = data.fromAppearance.imageSetRange;
	// Narrower than isMorphing, which stays true for one more step after the last leg arrived. In
	// that step both appearances agree and there is nothing to blend.
	data.isMorphRunning = data.isMorphing && data.fromAppearance.stateKey != data.toAppearance.stateKey;
	data.fromColorState = data.fromAppearance.colorState;
	data.fromRangeName = data.fromAppearance.imageSetRange;
	data.toColorState = data.toAppearance.colorState;
	data.toRangeName = data.toAppearance.imageSetRange;
}

// ---- Frames ----

void CViewBaseState::subscribeToFrames()
{
	const CViewBasePlacement* root = rootPlacement();
	// The root's "window" attribute names the object whose rendering drives the transitions.
	// Without a root or such an object no subscription is made.
	const CObject* renderer = root != nullptr ? findObject(root->getAttrString("window")) : nullptr;
	if (renderer == nullptr || root->getAttrString("window").isEmpty())
		return;
	CString& subscription = m_stateData->renderSubscription;
	// Transitions that overlap share one subscription. It moves when the root names a different
	// object, and the old one is dropped first.
	if (subscription == renderer->getFullName())
		return;
	if (!subscription.isEmpty())
		unlistenObject(subscription, CString("render"));
	subscription = renderer->getFullName();
	listenObject(subscription, CString("render"), CString("timer"));
}

void CViewBaseState::unsubscribeFromFrames()
{
	CString& subscription = m_stateData->renderSubscription;
	if (subscription.isEmpty())
		return;
	// The stored name is still needed to stop listening, so it is cleared afterwards; empty means
	// not subscribed.
	unlistenObject(subscription, CString("render"));
	subscription = CString();
}

CErrorChain* CViewBaseState::onTimer()
{
	if (m_stateData == nullptr)
		return nullptr;
	CViewStateData& data = *m_stateData;
	// Both kinds of transition advance on the same tick, and the ready event waits until both have
	// finished.
	if (data.isMorphing)
		stepMorph();
	if (data.isAnimating)
		if (CErrorChain* error = stepAnimations())
			return ZEM_PASS_UP_OBJ(error, getFullName());
	if (data.isMorphing || data.isAnimating)
		return nullptr;
	// Off the frames first: failing "state-ready" commands are reported once, not every frame.
	unsubscribeFromFrames();
	return ZEM_PASS_UP_OBJ(runCommand(CString("state-ready")), getFullName());
}

// ---- Commands ----

void CViewBaseState::addCommand(const CString& event, CViewCommand* command)
{
	// Commands run in the order they were added, and adding one twice to the same event has no
	// effect. The list holds pointers, so a command must be removed before it is destroyed.
	CArray<CViewCommand*>& list = ensureStateData().commands.findOrInsert(event)->value;
	for (CViewCommand* bound : list)
		if (bound == command)
			return;
	list.add(command);
}

void CViewBaseState::removeCommand(const CString& event, CViewCommand* command)
{
	if (m_stateData == nullptr)
		return;
	auto* entry = m_stateData->commands.find(event);
	if (entry == nullptr)
		return;
	for (int i = 0; i < entry->value.count(); ++i)
		if (entry->value[i] == command)
		{
			// One removal is enough, because addCommand admits no duplicates.
			entry->value.removeAt(i);
			break;
		}
	// An event without commands loses its entry, so a later lookup finds nothing.
	if (entry->value.isEmpty())
		m_stateData->commands.erase(entry);
}

CErrorChain* CViewBaseState::runCommands(const CString& event, CAttrMap* params)
{
	// Re-read by index: a command may add or remove commands while it runs.
	for (int i = 0;; ++i)
	{
		if (m_stateData == nullptr)
			return nullptr;
		const CArray<CViewCommand*>* list = m_stateData->commands.findValue(event);
		if (list == nullptr || i >= list->count())
			return nullptr;
		// The first failing command ends the run, and those after it are not started.
		if (CErrorChain* error = runOneCommand(*(*list)[i], event, params))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
}

CErrorChain* CViewBaseState::runOneCommand(CViewCommand& command, const CString& event, CAttrMap* params)
{
	// Taken once, before the command acts. A command with a state condition is skipped during a
	// transition even if the condition holds; one without conditions runs regardless.
	const bool isTransitionRunning = m_stateData->isAnimating || m_stateData->isMorphing;
	const CString& ifSet = command.getAttrString("condition-state-set");
	if (!ifSet.isEmpty() && (!isStateActive(ifSet) || isTransitionRunning))
		return nullptr;
	const CString& ifUnset = command.getAttrString("condition-state-unset");
	if (!ifUnset.isEmpty() && (isStateActive(ifUnset) || isTransitionRunning))
		return nullptr;
	// The actions run in a fixed order: event, state changes, set attribute, toggle attribute,
	// shared reset. A failure skips the rest, while what was already done stays.
	if (!command.getAttrString("run-event").isEmpty())
		if (CErrorChain* error = runCommandEvent(command, event, params))
			return error;
	for (const char* attribute : {"set-state", "unset-state", "toggle-state"})
		if (CErrorChain* error = changeTargetStates(command, attribute))
			return error;

	if (const CString name = command.getAttrString("set-attr"); !name.isEmpty())
	{
		CObject* target = findObject(command.getAttrString("set-attr-target"));
		// A target that is not found falls back to this view, so the attribute is set here instead
		// of being dropped.
		if (target == nullptr)
			target = this;
		if (CErrorChain* error = target->setAttr(name, command.getAttrString("set-attr-value"), true))
			return ZEM_PASS_UP(error);
	}
	if (const CString name = command.getAttrString("toggle-attr"); !name.isEmpty())
	{
		CObject* target = findObject(pathAttr(command, "toggle-attr-target", "."));
		if (target == nullptr)
			target = this;
		// The new value is written as 0 or 1, the opposite of how the attribute reads now as a
		// boolean.
		const bool current = target->getAttrBool(name.toNarrow().c_str());
		if (CErrorChain* error = target->setAttrInt(name, current ? 0 : 1, true))
			return ZEM_PASS_UP(error);
	}
	if (const CString path = command.getAttrString("reset-shared-attr"); !path.isEmpty())
		if (auto* shared = dynamic_cast<CSharedAttribute*>(findObject(path)))
			if (CErrorChain* error = shared->storeValue(shared->getAttrString("def-value")))
				return ZEM_PASS_UP(error);
	return nullptr;
}

CErrorChain* CViewBaseState::changeTargetStates(CViewCommand& command, const char* attribute)
{
	const CString names = command.getAttrString(attribute);
	if (names.isEmpty())
		return nullptr;
	// The target defaults to "." and must itself support states; otherwise the change is dropped
	// quietly. The change is not immediate, so the target's own durations apply.
	auto* target = dynamic_cast<CViewBaseState*>(findObject(pathAttr(command, "state-target", ".")));
	if (target == nullptr)
		return nullptr;
	const CString which(attribute);
	if (which.equals("set-state"))
		return ZEM_PASS_UP(target->setState(names, false));
	if (which.equals("unset-state"))
		return ZEM_PASS_UP(target->unsetState(names, false));
	return ZEM_PASS_UP(target->toggleState(names, false));
}

CErrorChain* CViewBaseState::runCommandEvent(CViewCommand& command, const CString& event, CAttrMap* params)
{
	const CString runEventName = command.getAttrString("run-event");
	CStringList targets;
	pathAttr(command, "run-event-target", ".").split(targets, U' ', true, true);
	for (const CString* path : targets)
	{
		CObject* target = findObject(*path);
		// Every target gets a newly built map, so changes one receiver makes to its map do not
		// reach the next.
		CAttrMap map;
		if (CErrorChain* error = buildCommandParams(command, params, map))
			return ZEM_PASS_UP(error);
		// A missing target is logged and the remaining targets still run. The parameters were
		// built before this test, so an error in them is reported even then.
		if (target == nullptr)
		{
			char message[1024];
			std::snprintf(message, sizeof message, "Target not found: '%s' (command %s)", path->toNarrow().c_str(),
				event.toNarrow().c_str());
			writeLogNamed(message, getFullName());
			continue;
		}
		// A bridged event is posted with this view's name as sender and gives no error back; a
		// direct one runs here, and its error stops the remaining targets.
		if (command.getAttrBool("is-run-event-bridged"))
			target->postBridgedEvent(getFullName(), runEventName, map);
		else if (CErrorChain* error = target->runEvent(runEventName, map))
			return ZEM_PASS_UP(error);
	}
	return nullptr;
}

CErrorChain* CViewBaseState::buildCommandParams(CViewCommand& command, CAttrMap* params, CAttrMap& output)
{
	const CString& paramsPath = command.getAttrString("run-event-params");
	// The path is resolved from the command, not from this view, so relative paths start at the
	// command. Without a source, forwarded parameters can still be added below.
	if (CObject* source = paramsPath.isEmpty() ? nullptr : command.findObject(paramsPath))
	{
		for (int i = 0; i < source->getChildCount(); ++i)
		{
			const CObject* child = source->getChild(i);
			if (!child->getTag().equals("ui:param-data"))
				return ZEM_ERROR_OBJ(nullptr, getFullName(),
					"@zemstr_CViewBaseState_runCommand_NoParamData Unexpected tag '%1', expected <param>.",
					child->getTag());
			output.findOrInsert(child->getAttrString("attr"))->value.setFromString(child->getAttrString("value"));
		}
		// Written after the children, so a popup tag on the source replaces a child parameter of
		// the same name.
		if (const CString& popupTag = source->getAttrString("popup-tag"); !popupTag.isEmpty())
			output.findOrInsertCStr("popup-tag")->value.setFromString(popupTag);
	}
	const CString& forwarded = command.getAttrString("run-event-forward-params");
	if (params == nullptr || forwarded.isEmpty())
		return nullptr;
	CStringList names;
	forwarded.split(names, U' ', true, true);
	// Forwarded values come last and win over those from the source. With "id" and "x" to forward
	// and just "id" present in the incoming event, "id" is copied and "x" is left out.
	for (const CString* name : names)
		if (auto* entry = params->find(*name))
			output.findOrInsert(*name)->value = entry->value;
	return nullptr;
}

} // namespace zem
