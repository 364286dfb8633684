#pragma once

#include "Core/CArray.h"
#include "Core/CAttrMap.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"
#include "UI/CViewBasePlacement.h"

namespace zem {

class CViewCommand;
class CViewState;

// What the drawing reads of a view's states: the appearance drawn and, during a cross-fade,
// the phase and the two appearances' colour states and image-set ranges.
struct CViewStateRecord
{
	CString colorState;
	CString rangeName;
	bool isMorphRunning = false;
	// 0 at the appearance left, 1 at the one entered.
	double morphPhase = 0.0;
	CString fromColorState;
	CString fromRangeName;
	CString toColorState;
	CString toRangeName;
};

// How a view looks under a set of active states; appearances compare by their state key.
struct CViewAppearance
{
	// The active state names joined by single blanks, in name order.
	CString stateKey;
	CString colorState;
	CString imageSetRange;
};

// An eased transition of "opacity", "width" or "height".
struct CViewAttrAnimation
{
	CString name;
	double current = 0.0;
	bool isDone = true;
	bool isPercent = false;
	bool isTargetPercent = false;
	double from = 0.0;
	double to = 0.0;
	double start = 0.0;
	double end = 0.0;
};

// The state layer's record of one view, made on first need: bound commands, active states,
// base values and the running transitions.
struct CViewStateData : CViewStateRecord
{
	CTreeMap<CString, CArray<CViewCommand*>> commands;
	CTreeMap<CString, bool> activeStates;
	CViewAppearance initialAppearance;
	CAttrMap baseValues;
	bool isMorphing = false;
	bool isAnimating = false;
	CViewAppearance fromAppearance;
	CViewAppearance toAppearance;
	CViewAppearance nextAppearance;
	double morphDuration = 0.0;
	double morphStart = 0.0;
	double morphEnd = 0.0;
	CViewAttrAnimation opacityAnimation;
	CViewAttrAnimation widthAnimation;
	CViewAttrAnimation heightAnimation;
	CTreeMap<CString, CViewState*> stateObjects;
	// The renderer whose "render" drives the transitions while they run (full name).
	CString renderSubscription;
};

// The view-state layer: named states ("ui:view-state" children) overlay the view's own
// attribute values in name order; "opacity", "width" and "height" ease to their new values,
// the appearance (colour state, image-set range) cross-fades, and "state-ready" commands run
// once a change has fully taken effect. Also the view's commands ("ui:view-command"). Main
// thread.
class CViewBaseState : public CViewBasePlacement
{
public:
	~CViewBaseState() override;

	// Makes the state data when the view names an appearance or has "has-view-states".
	[[nodiscard]] CErrorChain* init() override;
	// The states declared by the children are applied from here on.
	[[nodiscard]] CErrorChain* initChilds() override;

	// Null while the view has no states or commands.
	CViewStateRecord* stateRecord() const { return m_stateData; }
	CViewStateData* stateData() const { return m_stateData; }
	CViewStateRecord& ensureStateRecord() { return ensureStateData(); }
	CViewStateData& ensureStateData();

	// Blank-separated names; with immediate no transition runs.
	[[nodiscard]] CErrorChain* setState(const CString& names, bool immediate);
	[[nodiscard]] CErrorChain* unsetState(const CString& names, bool immediate);
	// The whole text is looked up as one name: unset when active, else set.
	[[nodiscard]] CErrorChain* toggleState(const CString& names, bool immediate);
	bool isStateActive(const CString& name) const;
	[[nodiscard]] CErrorChain* registerViewState(const CString& name, CViewState* state);
	void unregisterViewState(const CString& name);
	// A state element's times and listed attribute values into the map.
	[[nodiscard]] CErrorChain* addViewState(CViewState* state, CAttrMap& values);
	[[nodiscard]] CErrorChain* applyStates(bool immediate);

	void addCommand(const CString& event, CViewCommand* command);
	void removeCommand(const CString& event, CViewCommand* command);
	// Runs the commands bound to the event with the event's parameters.
	[[nodiscard]] virtual CErrorChain* runCommand(const CString& event, CAttrMap& params)
	{
		return runCommands(event, &params);
	}
	// Runs them for an event without parameters: nothing is forwarded.
	[[nodiscard]] CErrorChain* runCommand(const CString& event) { return runCommands(event, nullptr); }

	// Seconds; the view gives its window's frame time.
	virtual double getCurrentTime() const { return 0.0; }

	[[nodiscard]] virtual CErrorChain* onSetState(CAttrMap& params); ZEM_HANDLER_LINE(onSetState)
	// Each frame while a transition runs.
	[[nodiscard]] virtual CErrorChain* onTimer(); ZEM_HANDLER_LINE(onTimer)
	[[nodiscard]] virtual CErrorChain* onUnsetState(CAttrMap& params); ZEM_HANDLER_LINE(onUnsetState)

private:
	[[nodiscard]] CErrorChain* runCommands(const CString& event, CAttrMap* params);
	[[nodiscard]] CErrorChain* runOneCommand(CViewCommand& command, const CString& event, CAttrMap* params);
	[[nodiscard]] CErrorChain* runCommandEvent(CViewCommand& command, const CString& event, CAttrMap* params);
	[[nodiscard]] CErrorChain* buildCommandParams(CViewCommand& command, CAttrMap* params, CAttrMap& output);
	[[nodiscard]] CErrorChain* changeTargetStates(CViewCommand& command, const char* attribute);
	[[nodiscard]] CErrorChain* startAnimation(CViewAttrAnimation& animation, const char* name, const CString& target,
		double duration);
	[[nodiscard]] CErrorChain* stepAnimations();
	[[nodiscard]] CErrorChain* stepAnimation(CViewAttrAnimation& animation);
	[[nodiscard]] CErrorChain* writeAnimated(const CViewAttrAnimation& animation);
	[[nodiscard]] CErrorChain* startMorph(const CViewAppearance& appearance, double morphTime);
	void stepMorph();
	void publishAppearance();
	// "render" of the window renderer drives "timer" while transitions run.
	void subscribeToFrames();
	void unsubscribeFromFrames();
	[[nodiscard]] CErrorChain* changeStates(const CString& names, bool activate, bool immediate);

	CViewStateData* m_stateData = nullptr;
	bool m_areStatesApplied = false;
};

} // namespace zem
