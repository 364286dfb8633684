/*
 * Turns the data objects below the switch into a list of states once, then rewrites other objects
 * from that list whenever a parameter value changes. initChilds binds the targets and walks the
 * subtree; parsing a condition asks findOrCreateUIParam for a parameter, and onRegisterUIParam
 * files it in uiParamsByBridge. Later onUIParamChange runs updateStates, which picks the states
 * and passes them to applyState. The map only borrows its parameters, so removeChild must drop
 * their entries.
 */
#include "UI/CStateSwitch.h"

#include "Core/CErrorChain.h"
#include "Core/CLogWriter.h"
#include "Core/CStringList.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"

namespace zem {

ZEM_ERROR_SOURCE("UI/CStateSwitch");

namespace {

const char* const kNoStateAttrs = "@zemstr_CStateSwitch_registerState_NoStateAttrs Both state-attrs and state-tag are empty in %1";
const char* const kReservedStateName =
	"@zemstr_CStateSwitch_registerState_ReservedStateName Reserved attribute name specified in state-attrs in %1";
const char* const kTemplateMissing = "@zemstr_CObject_createChild_NoTemplate Run-time template '%1' does not exist.";

// Refuses the attributes that registerStateData itself reads from a data object, and "full-name",
// so that none of them is put on a target.
bool isReservedStateName(const CString& name)
{
	for (const char* reserved : {"full-name", "if", "state-attrs", "state-tag", "state-target"})
		if (name.equals(reserved))
			return true;
	return false;
}

} // namespace

CStateSwitch::CStateSwitch() = default;

CStateSwitch::~CStateSwitch() = default;

CErrorChain* CStateSwitch::initChilds()
{
	if (CErrorChain* error = CObject::initChilds())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	CStringList paths;
	getAttrString("target").split(paths, U' ', true, true);
	for (const CString* path : paths)
	{
		CTarget<CObject*>* target = targets.addNew();
		target->bind(this, *path, CString(), this, CString());
		target->setRequired(true);
	}
	// Must be set before registerState, because buildCondition falls back on it when a condition
	// names no bridge. A written "bridge" wins over "is-simple-value".
	defaultBridge = getAttrString("bridge");
	if (defaultBridge.isEmpty() && getAttrBool("is-simple-value"))
		defaultBridge = CString(kSimpleValue);
	if (CErrorChain* error = registerState(this))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(updateStates(true), getFullName());
}

void CStateSwitch::removeChild(CObject* child)
{
	for (auto* entry = uiParamsByBridge.first(); entry != nullptr;)
	{
		// Taken before the erase, which ends the entry. The loop goes on after a hit, so a
		// parameter filed under several keys loses them all.
		auto* next = uiParamsByBridge.next(entry);
		if (static_cast<CObject*>(entry->value) == child)
			uiParamsByBridge.erase(entry);
		entry = next;
	}
	CObject::removeChild(child);
}

CErrorChain* CStateSwitch::registerState(CObject* object)
{
	if (object->getTag().equals("ui:state-data"))
		if (CErrorChain* error = registerStateData(object))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	// Counted anew on each turn: registering creates UI parameters below the switch.
	for (int i = 0; i < object->getChildCount(); ++i)
		if (CErrorChain* error = registerState(object->getChild(i)))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	return nullptr;
}

CErrorChain* CStateSwitch::registerStateData(CObject* data)
{
	const CString ifText = data->getAttrString("if");
	const CString tag = data->getAttrString("state-tag");
	const CString targetText = data->getAttrString("state-target");
	const CString namesText = data->getAttrString("state-attrs");
	// Single blanks separate: a doubled blank gives an empty name, which sets nothing.
	CStringList names;
	if (!namesText.isEmpty())
		namesText.split(names, U' ', false, true);
	if (names.count() == 0 && tag.isEmpty())
		return ZEM_ERROR_OBJ(nullptr, getFullName(), kNoStateAttrs, data->getFullName());
	// Filled before a state is added, so a reserved name fails without leaving a state behind.
	// "state-attrs" of "a b" copies the data object's own a and b; one it lacks is stored as empty
	// text.
	CAttrMap values;
	for (const CString* name : names)
	{
		if (isReservedStateName(*name))
			return ZEM_ERROR_OBJ(nullptr, getFullName(), kReservedStateName, data->getFullName());
		CAttrValue* own = data->getAttrs().findValue(*name);
		values.findOrInsert(*name)->value.setFromString(own != nullptr ? own->getString() : CString());
	}
	CState* state = &defaultState;
	if (!ifText.isEmpty())
	{
		state = states.addNew();
		if (CErrorChain* error = buildExpression(ifText, *state))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	// Data objects without a condition share defaultState: a later tag replaces an earlier one, an
	// empty tag leaves it.
	if (!tag.isEmpty())
		state->tag = tag;
	// Keyed by the text as written. Unconditional data objects with the same text merge here, the
	// later value winning for a repeated name.
	CAttrMap& stored = state->targetAttrs[targetText];
	for (auto& entry : values)
		stored.findOrInsert(entry.key)->value = entry.value;
	return nullptr;
}

CErrorChain* CStateSwitch::findOrCreateUIParam(const CString& bridgeName)
{
	// Conditions on the same bridge share one parameter.
	if (uiParamsByBridge.contains(bridgeName))
		return nullptr;
	CParamBridge* bridge = nullptr;
	if (CErrorChain* error = findObjectChecked(bridgeName, bridge))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	CAttrMap attrs;
	attrs.findOrInsertCStr("bridge")->value.setFromString(bridge->getFullName());
	// Follows the switch's "element", also when it changes later.
	attrs.findOrInsertCStr("element")->value.setFromString(CString("{*/^ element}"));
	attrs.findOrInsertCStr("group-selector")->value.setFromString(getAttrString("group-selector"));
	// The map is not written here: the entry comes from onRegisterUIParam, under the bridge's full
	// name.
	CUIParam* uiParam = nullptr;
	return ZEM_PASS_UP_OBJ(
		createChild(uiParam, CString("ui:ui-param"), CString("ui-param-dynamic"), true, &attrs), getFullName());
}

CErrorChain* CStateSwitch::updateStates(bool force)
{
	// Changes that arrive while the editor is being built wait for the forced run at the end.
	if (!force && getInitState() < kLoaded)
		return nullptr;
	// All conditions are evaluated before the first state is applied, so what one state changes
	// cannot alter which others run in this pass. Where two holding states set the same attribute,
	// the later one wins.
	CArray<CState*> holding;
	for (CState* state : states)
		if (evaluateCondition(*state))
			holding.add(state);
	if (holding.isEmpty())
		return ZEM_PASS_UP_OBJ(applyState(defaultState), getFullName());
	for (CState* state : holding)
		if (CErrorChain* error = applyState(*state))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	return nullptr;
}

CErrorChain* CStateSwitch::applyState(CState& state)
{
	// The rebuild comes first: attributes put on a target beforehand would go with the released
	// object. A state without a tag keeps the views as the last template left them.
	if (!state.tag.isEmpty())
		if (CErrorChain* error = switchTag(state.tag))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	for (auto& entry : state.targetAttrs)
	{
		CStringList paths;
		entry.key.split(paths, U' ', true, true);
		for (const CString* path : paths)
		{
			// Looked up on each run, so an object rebuilt under its old name is found again.
			CObject* object = nullptr;
			if (CErrorChain* error = findObjectChecked(*path, object))
				return ZEM_PASS_UP_OBJ(error, getFullName());
			if (CErrorChain* error = object->applyAttrMap(entry.value, true))
				return ZEM_PASS_UP_OBJ(error, getFullName());
		}
	}
	return nullptr;
}

CErrorChain* CStateSwitch::switchTag(const CString& tag)
{
	if (tag.length() == currentTag.length() && tag.equals(currentTag))
		return nullptr;
	for (CTarget<CObject*>* target : targets)
		if (CErrorChain* error = rebuildTarget(*target, tag))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	// Reached only when no target failed. After an error the old tag stays, so the next call with
	// the same tag tries again.
	currentTag = tag;
	return nullptr;
}

// Releasing the switch or an object around it would end the switch while it runs.
bool CStateSwitch::holdsSwitch(const CObject* object) const
{
	for (const CObject* inside = this; inside != nullptr; inside = inside->getParent())
		if (inside == object)
		{
			writeLogNamed("A state switch cannot rebuild the object it lies in", getFullName());
			return true;
		}
	return false;
}

// The template is looked up before the old object goes, so a missing one leaves the view in
// place; a target that does not resolve (its lines are in the log) is left alone.
CErrorChain* CStateSwitch::rebuildTarget(CTarget<CObject*>& target, const CString& tag)
{
	CObject* old = target.getChecked();
	if (old == nullptr)
		return nullptr;
	CObject* parent = old->getParent();
	if (parent == nullptr || holdsSwitch(old))
		return nullptr;
	if (!parent->hasTemplate(tag))
		return ZEM_ERROR_OBJ(nullptr, getFullName(), kTemplateMissing, tag);
	// Copied while the old object still exists. The new one takes the same name, so paths to it
	// keep working.
	const CString name = old->getShortName();
	old->release();
	CObject* rebuilt = nullptr;
	CErrorChain* error = parent->createChild(rebuilt, tag, name, true);
	// Tested apart from the error: an object that was created is bound even if createChild also
	// reports a failure.
	if (rebuilt != nullptr)
	{
		target.bind(this, rebuilt->getFullName(), CString(), this, CString());
		target.setRequired(true);
	}
	return ZEM_PASS_UP_OBJ(error, getFullName());
}

void CStateSwitch::onRegisterUIParam(CUIParam* uiParam)
{
	// A parameter without a bridge goes under kSimpleValue. A second one for the same bridge
	// replaces the first in the map.
	const CParamBridge* bridge = uiParam->getBridge();
	uiParamsByBridge[bridge != nullptr ? bridge->getFullName() : CString(kSimpleValue)] = uiParam;
}

void CStateSwitch::onUIParamActivate(CUIParam* /*uiParam*/) {}

void CStateSwitch::onUIParamDeactivate(CUIParam* /*uiParam*/) {}

CErrorChain* CStateSwitch::onUIParamChange(CUIParam* /*uiParam*/, std::int32_t /*first*/, std::int32_t /*count*/)
{
	return ZEM_PASS_UP_OBJ(updateStates(false), getFullName());
}

CUIParam* CStateSwitch::findUIParam(const CString& key) const
{
	CUIParam* const* found = uiParamsByBridge.findValue(key);
	return found != nullptr ? *found : nullptr;
}

} // namespace zem
