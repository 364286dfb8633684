#pragma once

#include "Core/CArray.h"
#include "Core/CAttrMap.h"
#include "Core/CObject.h"
#include "Core/CPtrList.h"
#include "Core/CString.h"
#include "Core/CTarget.h"
#include "Core/CTreeMap.h"
#include "UI/CUIParamUpdateHandler.h"

#include <cstdint>

namespace zem {

class CUIParam;

// "ui:state-switch": changes other objects of the editor when parameter values change. Each
// "ui:state-data" below it (at any depth) is a state: a condition over parameter values ("if",
// e.g. "ui.host-offline-bridge=1"), attribute values to put on objects ("state-target" paths
// relative to the switch, "state-attrs" naming the data object's own attributes that carry the
// values) and optionally a run-time template ("state-tag") from which the "target" views are
// rebuilt. On every value change of its UI parameters the switch applies every state whose
// condition holds, in order; when none holds, the default state, gathered from the data objects
// without a condition.
//
// Conditions: groups separated by "|" of conditions separated by "&"; a condition is
// "bridge[offset]=v1 v2 …" (integers, "0x"/"#"/"$" hexadecimal), negated by "!=" or "=!"; without
// a bridge it reads "bridge" (or the bridgeless UI parameter under "is-simple-value"). Bridges
// are named by their full names; for each the switch creates a UI parameter of its own. All
// attributes are read once, in initChilds. Main thread only, no locks.
class CStateSwitch : public CObject, public CUIParamUpdateHandler
{
public:
	// The key of the bridgeless UI parameter and the default bridge of "is-simple-value".
	static constexpr const char* kSimpleValue = "*simple-value*";

	class CCondition
	{
	public:
		// Without brackets and "!".
		CString bridgeName;
		std::int32_t elementOffset = 0;
		bool isNegated = false;
		// As written, repetitions included.
		CArray<std::int32_t> values;
	};

	// Holds while none of its conditions fails.
	class CConditionGroup
	{
	public:
		CPtrList<CCondition> conditions;
	};

	class CState
	{
	public:
		// Holds when one group holds; empty for the default state, which is never evaluated.
		CPtrList<CConditionGroup> conditionGroups;
		// "state-target" text (blank-separated paths) to the values put on those objects.
		CTreeMap<CString, CAttrMap> targetAttrs;
		// Run-time template the targets are rebuilt from; empty: no rebuild.
		CString tag;
	};

	CStateSwitch();
	~CStateSwitch() override;

	// Targets, default bridge, the states (creating the UI parameters their conditions read)
	// and one forced evaluation.
	[[nodiscard]] CErrorChain* initChilds() override;
	// Forgets a UI parameter that leaves the tree.
	void removeChild(CObject* child) override;

	// Registers the "ui:state-data" objects of the subtree, depth-first in document order.
	[[nodiscard]] CErrorChain* registerState(CObject* object);
	// Makes sure a UI parameter for the bridge exists.
	[[nodiscard]] CErrorChain* findOrCreateUIParam(const CString& bridgeName);
	// Applies the holding states (the default one when none holds). Unless forced, nothing
	// happens before the loader has finished the switch.
	[[nodiscard]] CErrorChain* updateStates(bool force);
	[[nodiscard]] CErrorChain* applyState(CState& state);
	// Rebuilds every target from the run-time template, unless it is the current one. A target
	// that does not resolve, or that holds the switch, is skipped; without the template nothing
	// is released.
	[[nodiscard]] CErrorChain* switchTag(const CString& tag);

	// Parses an "if" text into the state's condition groups; what was parsed before an error
	// stays.
	[[nodiscard]] CErrorChain* buildExpression(const CString& text, CState& state);
	bool evaluateCondition(const CState& state);

	// Main thread: plain handler callbacks of the UI parameters below the switch.
	void onRegisterUIParam(CUIParam* uiParam) override;
	void onUIParamActivate(CUIParam* uiParam) override;
	void onUIParamDeactivate(CUIParam* uiParam) override;
	[[nodiscard]] CErrorChain* onUIParamChange(CUIParam* uiParam, std::int32_t first, std::int32_t count) override;

	const CString& getDefaultBridge() const { return defaultBridge; }
	const CString& getCurrentTag() const { return currentTag; }
	const CPtrList<CState>& getStates() const { return states; }
	const CState& getDefaultState() const { return defaultState; }
	int getTargetCount() const { return targets.count(); }
	// The UI parameter filed under a bridge's full name (or kSimpleValue); null when none.
	CUIParam* findUIParam(const CString& key) const;

private:
	[[nodiscard]] CErrorChain* registerStateData(CObject* data);
	[[nodiscard]] CErrorChain* buildCondition(const CString& text, CCondition& condition);
	[[nodiscard]] CErrorChain* rebuildTarget(CTarget<CObject*>& target, const CString& tag);
	bool holds(const CCondition& condition);
	bool holdsSwitch(const CObject* object) const;
	void logMissingUIParam(const CString& bridgeName) const;

	CString defaultBridge;
	CState defaultState;
	CString currentTag;
	CPtrList<CState> states;
	CPtrList<CTarget<CObject*>> targets;
	// Not owned: the UI parameters are children in the tree.
	CTreeMap<CString, CUIParam*> uiParamsByBridge;
};

} // namespace zem
