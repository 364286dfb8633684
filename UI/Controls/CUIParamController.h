#pragma once

#include "Audio/CAudioInterfaceClient.h"
#include "Core/CArray.h"
#include "Core/CClassDescriptor.h"
#include "Core/CTarget.h"
#include "Core/CTreeMap.h"
#include "UI/CDragInfo.h"
#include "UI/CGlobalSettings.h"
#include "UI/CUIParamUndoGroup.h"
#include "UI/CUIParamValues.h"
#include "UI/CView.h"

#include <cstdint>

namespace zem {

class CControlSurfaceExtern;
class CUIParam;

// "ui:ui-param-controller": turns pointer drags, wheel events, resets and scale gestures into
// changes of the normalised values of one UI parameter ("ui-param"), so that every value control
// of the editor feels the same: one drag rate from the global "drag-precision", fine mode on
// Shift, wheel steps from "mouse-wheel-precision" (one plain unit on discrete parameters), drags
// frozen at the ends of the range, the same change in every active channel group while the
// multi-change display is shown, deferred writes at "update-fps", and one undo step per drag.
//
// A view without drawing and without mouse handling of its own: its parent control forwards its
// press, moves, release and wheel to the operations below. A first element or count of -1
// means every element. Two-value parameters are driven on their second value, the first is
// written back unchanged. Main thread only, no locks.
class CUIParamController : public CView
{
public:
	CUIParamController();
	~CUIParamController() override;

	// Reads the flags and binds the forced master, the global settings and the interface client
	// (which prepares the undo group). The UI parameter is bound at first use.
	[[nodiscard]] CErrorChain* init() override;

	// "update-fps": setUpdateFPS, unless a control surface gave its rate.
	[[nodiscard]] virtual CErrorChain* attrUpdateFPS(CAttrValue& value); ZEM_HANDLER_LINE(attrUpdateFPS)
	// "advance-scale" ("is-shift"): as advance-shift.
	[[nodiscard]] virtual CErrorChain* onAdvanceScale(CAttrMap& params); ZEM_HANDLER_LINE(onAdvanceScale)
	// "advance-shift" ("is-shift"): advanceDrag without invert and clamping.
	[[nodiscard]] virtual CErrorChain* onAdvanceShift(CAttrMap& params); ZEM_HANDLER_LINE(onAdvanceShift)
	// "finish-scale": finishDrag, then hides the scale readout.
	[[nodiscard]] virtual CErrorChain* onFinishScale(); ZEM_HANDLER_LINE(onFinishScale)
	// "finish-shift": finishDrag.
	[[nodiscard]] virtual CErrorChain* onFinishShift(); ZEM_HANDLER_LINE(onFinishShift)
	// "scale" ("scale", "element", "element-count"): scaleValues.
	[[nodiscard]] virtual CErrorChain* onScale(CAttrMap& params); ZEM_HANDLER_LINE(onScale)
	// "start-scale" ("element", "element-count"): shows the scale readout at 100%, starts a
	// scale drag.
	[[nodiscard]] virtual CErrorChain* onStartScale(CAttrMap& params); ZEM_HANDLER_LINE(onStartScale)
	// "start-shift" ("element", "element-count"): starts a shift drag.
	[[nodiscard]] virtual CErrorChain* onStartShift(CAttrMap& params); ZEM_HANDLER_LINE(onStartShift)
	// "update-timer" (the timer's "tick"): writes and forgets the pending drag values.
	[[nodiscard]] virtual CErrorChain* onUpdateTimer(); ZEM_HANDLER_LINE(onUpdateTimer)

	// mode: 0 scale, 1 shift (relative), 2 absolute (setAbsoluteValue). With a master this drag
	// follows the master's pointer movement. The axis is "is-vertical" unless overridden.
	void startDrag(std::int32_t mode, std::int32_t first, std::int32_t count, CUIParamController* master,
		bool overrideAxis, bool axisVertical);
	// Every pointer move of a drag. fine: Shift held (slows only this movement); clampAtLimits
	// freezes the travel once the value passes an end of the range.
	void advanceDrag(bool fine, bool invert, bool clampAtLimits);
	// Writes what is pending, closes the drag's undo step and puts the pointer back.
	void finishDrag();
	// One wheel event (delta +1 or -1): its own undo step. Ignored once the running drag wrote.
	// Returns the normalised step applied (0 when ignored).
	double applyWheel(std::int32_t first, std::int32_t count, bool fine, double delta);
	void resetToDefault(std::int32_t first, std::int32_t count);
	// During an absolute drag: every controlled element to the normalised value.
	void setAbsoluteValue(double value);
	// (value - centre) × factor + centre on each element, one undo step.
	void scaleValues(std::int32_t first, std::int32_t count, double factor);
	// While the drag's undo step is open, its changes through another UI parameter join it.
	void addToUndoGroup(CUIParam* other);
	// Above 0: drag values are written that many times per second by a child timer.
	[[nodiscard]] CErrorChain* setUpdateFPS(std::int32_t fps);

	std::int32_t getElementCount();
	double getElementValue(std::int32_t element);
	double getElementNormValue(std::int32_t element);
	CUIParam* getUIParam();
	bool isDragActive() const { return dragActive; }
	bool isUndoOpen() const { return undoOpen; }
	CObject* getUpdateTimer() const { return updateTimer; }
	const CArray<std::int32_t>& getActiveGroups() const { return activeGroups; }

	// Drag and wheel arithmetic, exposed for tests and benchmarks: the global factors as the
	// controller reads them at the moment of use (1 without the settings object).
	double dragFactor();
	double wheelFactor();
	double shiftFactor();

	// Written by the multi-change display while it is shown.
	bool isMultiChange = false;
	// The slider overwrites its stepScale (normalised change per unit of travel) after startDrag.
	CDragInfo dragInfo;

	// A target cannot name the class it is a member of: the master is cast at use.
	CTarget<CView*> forcedMaster;
	CTarget<CGlobalSettings*> globalSettings;
	CTarget<CAudioInterfaceClient*> interfaceClient;

private:
	void resolveTargets();
	// The controlled run: first and count as given, or from element 0 over the element count
	// (or the count parameter's value) when either is -1.
	void elementRun(std::int32_t& first, std::int32_t& count);
	std::int32_t runCount();
	double computeCenter();
	void collectActiveGroups();
	void setElementValue(std::int32_t element, double value);
	void openUndoGroup();
	bool isDiscreteParam();
	double snapToPlain(double value);
	double limitToRange(double value);
	double backingScale() const;
	void setScaleTitle(const CString& title);

	double scaleCenter = 0.0;
	std::int32_t dragMode = 0;
	CControlSurfaceExtern* controlSurface = nullptr;
	CTreeMap<std::int32_t, double> pendingValues;
	CArray<double> startValues;
	std::int32_t firstElement = 0;
	bool isAxisZero = false;
	bool undoOpen = false;
	bool dragActive = false;
	bool relativeDrag = false;
	bool rangeLimitsEnabled = false;
	bool twoValue = false;
	bool useFirstElementReset = false;
	bool vertical = false;
	CUIParamController* master = nullptr;
	CArray<std::int32_t> activeGroups;
	CUIParamUndoGroup undoGroup;
	bool undoGroupReady = false;
	CObject* scaleReadout = nullptr;
	double sensitivity = 1.0;
	CUIParam* uiParam = nullptr;
	CUIParam* countParam = nullptr;
	CObject* updateTimer = nullptr;
};

} // namespace zem
