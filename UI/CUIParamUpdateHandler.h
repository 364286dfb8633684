#pragma once

#include "Core/CCheckedObject.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"
#include "UI/CUIParamUpdateInfo.h"

#include <cstdint>

namespace zem {

class CErrorChain;
class CObject;
class CUIParam;

// The mixin through which an object (a control, a list, a state switch…) follows the UI
// parameters that are its children. A UI parameter registers with its parent handler in its own
// init and then reports activity changes and value changes to it.
//
// Plain mode (no named slots): every UI parameter is handed to the plain callbacks unchanged and
// the derived class tells them apart. Named-slot mode (after the first registerUIParam): UI
// parameters bind to the slot whose path names them; the handler is active while every required
// slot holds an active UI parameter, disables its view otherwise, and reports value changes with
// the slot index, only while active.
//
// The handler must also be a CObject (its derived class's object); a CView additionally gets its
// disabled state from the slot test. Main thread only, no locks.
class CUIParamUpdateHandler : public CCheckedObject
{
public:
	CUIParamUpdateHandler();
	~CUIParamUpdateHandler() override;

	// Plain mode: a UI parameter registered below the handler.
	virtual void onRegisterUIParam(CUIParam* uiParam);
	// Plain mode: a UI parameter became active or inactive.
	virtual void onUIParamActivate(CUIParam* uiParam);
	virtual void onUIParamDeactivate(CUIParam* uiParam);
	// Plain mode: elements first .. first + count - 1 of the UI parameter changed (count 0: all).
	[[nodiscard]] virtual CErrorChain* onUIParamChange(CUIParam* uiParam, std::int32_t first, std::int32_t count);
	// Named-slot mode, while active: a bound UI parameter changed.
	[[nodiscard]] virtual CErrorChain* onUIParamUpdate(const CUIParamUpdateInfo& info);
	// Named-slot mode: the overall activity changed (not called when a check finds it unchanged).
	[[nodiscard]] virtual CErrorChain* onUIParamActivityChange(bool active);

	// Registers a named slot (a path relative to the handler's object, usually "." and the
	// child's name) and returns its index. Call it in the derived class's init, before the
	// children are initialised. The same path twice makes two slots; only the first binds.
	std::int32_t registerUIParam(const CString& path, bool required = true);

	// Called by CUIParam::init: binds the UI parameter to the first slot naming it (plain mode:
	// onRegisterUIParam). An unmatched UI parameter stays unbound; that is no error.
	[[nodiscard]] CErrorChain* performRegisterUIParam(CUIParam* uiParam);
	// Recomputes the activity from the required slots, sets the view's disabled state (its own
	// "is-disabled" or-ed with the slot test) and reports a change of the activity.
	[[nodiscard]] CErrorChain* checkUIParamActivity();
	[[nodiscard]] CErrorChain* handleUIParamActivate(CUIParam* uiParam);
	[[nodiscard]] CErrorChain* handleUIParamDeactivate(CUIParam* uiParam);
	// A value change of a UI parameter below the handler (count 0: a full update).
	[[nodiscard]] CErrorChain* handleUIParam(CUIParam* uiParam, std::int32_t first, std::int32_t count);

	// The UI parameter bound to a slot; null when the slot is unknown or still empty.
	CUIParam* getSlotUIParam(std::int32_t slotIndex) const;
	// The slot a UI parameter is bound to; -1 when none.
	std::int32_t findSlotIndex(const CUIParam* uiParam) const;
	bool isUIParamActive() const { return isActive; }
	bool hasNamedUIParamSlots() const { return hasNamedSlots; }
	std::int32_t getUIParamSlotCount() const { return nextSlotIndex; }

	// Behaviour flags, set by derived classes after construction.
	bool isDebugLog = false;
	bool isDisabledWhenAbsent = true;
	bool isDisabledWhenInactive = true;
	bool isAbsentAllowed = false;

private:
	struct CSlot
	{
		std::int32_t index = 0;
		bool required = true;
		CString path;
		CUIParam* uiParam = nullptr;
	};

	CObject* handlerObject() const;
	// The slot test: false when a required slot is absent or inactive (absence may be allowed).
	bool computeActivity();
	// The view's disabled state the slots ask for, its own attribute included.
	bool computeDisabled(const CObject& object);
	void trace(const char* format, ...) const;

	bool isActive = false;
	bool hasNamedSlots = false;
	std::int32_t nextSlotIndex = 0;
	CTreeMap<std::int32_t, CSlot> slots;
};

} // namespace zem
