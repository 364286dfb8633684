/*
 * Passes the events of child UI parameters on to a derived class, either straight to the plain
 * callbacks or through a table of named slots. With slots, registration binds a UI parameter by
 * its full name, and each activity or value event first runs checkUIParamActivity, which
 * recomputes the overall state, updates the view and reports a change. A value event goes on to
 * onUIParamUpdate only if that state is active and the UI parameter is bound. Slots have to be
 * registered before the children bind, since the first one switches the mode.
 */
#include "UI/CUIParamUpdateHandler.h"

#include "Core/CErrorChain.h"
#include "Core/CLogWriter.h"
#include "Core/CObject.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"
#include "UI/CView.h"

#include <cstdarg>
#include <cstdio>

namespace zem {

ZEM_ERROR_SOURCE("UI/CUIParamUpdateHandler");

CUIParamUpdateHandler::CUIParamUpdateHandler() = default;

CUIParamUpdateHandler::~CUIParamUpdateHandler() = default;

void CUIParamUpdateHandler::onRegisterUIParam(CUIParam* /*uiParam*/) {}

void CUIParamUpdateHandler::onUIParamActivate(CUIParam* /*uiParam*/) {}

void CUIParamUpdateHandler::onUIParamDeactivate(CUIParam* /*uiParam*/) {}

CErrorChain* CUIParamUpdateHandler::onUIParamChange(CUIParam* /*uiParam*/, std::int32_t /*first*/, std::int32_t /*count*/)
{
	return nullptr;
}

CErrorChain* CUIParamUpdateHandler::onUIParamUpdate(const CUIParamUpdateInfo& /*info*/)
{
	return nullptr;
}

CErrorChain* CUIParamUpdateHandler::onUIParamActivityChange(bool /*active*/)
{
	return nullptr;
}

// Casts across from this mixin to the CObject side of the same complete object; the result is null
// when the derived class has none.
CObject* CUIParamUpdateHandler::handlerObject() const
{
	return dynamic_cast<CObject*>(const_cast<CUIParamUpdateHandler*>(this));
}

void CUIParamUpdateHandler::trace(const char* format, ...) const
{
	if (!isDebugLog)
		return;
	// vsnprintf cuts a longer message to 1023 characters and still terminates it.
	char line[1024];
	va_list args;
	va_start(args, format);
	std::vsnprintf(line, sizeof line, format, args);
	va_end(args);
	writeLog(line);
}

std::int32_t CUIParamUpdateHandler::registerUIParam(const CString& path, bool required)
{
	hasNamedSlots = true;
	// Indices run from 0 in order of registration and are not reused, so nextSlotIndex doubles as
	// the slot count.
	const std::int32_t index = nextSlotIndex++;
	CSlot& slot = slots[index];
	slot.index = index;
	slot.required = required;
	slot.path = path;
	trace("registerUIParam %i %s", index, path.toNarrow().c_str());
	return index;
}

CUIParam* CUIParamUpdateHandler::getSlotUIParam(std::int32_t slotIndex) const
{
	const CSlot* slot = slots.findValue(slotIndex);
	return slot != nullptr ? slot->uiParam : nullptr;
}

// Compares pointers, so a null argument finds a slot that is still empty instead of giving -1.
std::int32_t CUIParamUpdateHandler::findSlotIndex(const CUIParam* uiParam) const
{
	for (const auto& entry : slots)
		if (entry.value.uiParam == uiParam)
			return entry.key;
	return -1;
}

CErrorChain* CUIParamUpdateHandler::performRegisterUIParam(CUIParam* uiParam)
{
	if (!hasNamedSlots)
	{
		onRegisterUIParam(uiParam);
		return nullptr;
	}
	CObject* object = handlerObject();
	if (object == nullptr)
		return ZEM_ERROR(nullptr, "@zemstr_CUIParamUpdateHandler_registerUIParam_NotObject Not an object.");
	const CString& name = uiParam->getFullName();
	for (auto& entry : slots)
	{
		CSlot& slot = entry.value;
		// The slot path is resolved relative to the handler's object before the comparison with
		// the child's full name. The search ends at the first match, so a second required slot
		// with the same path stays empty and, unless absence is allowed, keeps the handler
		// inactive.
		if (!(object->resolveFullName(slot.path) == name))
			continue;
		slot.uiParam = uiParam;
		trace("performRegisterUIParam %i %s %p", slot.index, slot.path.toNarrow().c_str(), static_cast<void*>(uiParam));
		// Filling a slot can complete the required set, so the activity is checked at once and not
		// at the next event.
		return ZEM_PASS_UP_OBJ(checkUIParamActivity(), object->getFullName());
	}
	trace("performRegisterUIParam NOT HANDLED %s", name.toNarrow().c_str());
	return nullptr;
}

bool CUIParamUpdateHandler::computeActivity()
{
	for (auto& entry : slots)
	{
		CSlot& slot = entry.value;
		if (!slot.required)
			continue;
		// An empty slot passes only if absence is allowed; a bound one is tested afresh, which may
		// call back into this handler. Optional slots never count, and with no required slot the
		// result is true.
		if (slot.uiParam != nullptr ? slot.uiParam->checkActivity() : isAbsentAllowed)
			continue;
		trace("param %s is absent or inactive", slot.path.toNarrow().c_str());
		return false;
	}
	return true;
}

bool CUIParamUpdateHandler::computeDisabled(const CObject& object)
{
	// The description may disable the view itself: the slot test never enables it.
	bool disabled = dynamic_cast<const CView*>(&object) != nullptr && object.getAttrBool("is-disabled");
	for (auto& entry : slots)
	{
		if (disabled)
			break;
		CSlot& slot = entry.value;
		if (!slot.required || (slot.uiParam == nullptr && isAbsentAllowed))
			continue;
		if (slot.uiParam == nullptr)
		{
			// Absence and inactivity have separate flags: with isDisabledWhenAbsent off, an empty
			// required slot makes the handler inactive but leaves the view enabled.
			disabled = isDisabledWhenAbsent;
			continue;
		}
		if (isDisabledWhenInactive && !slot.uiParam->checkActivity())
		{
			const CParamBridge* bridge = slot.uiParam->getBridge();
			trace("param %s is inactive", bridge != nullptr ? bridge->getFullName().toNarrow().c_str() : "");
			disabled = true;
		}
	}
	return disabled;
}

CErrorChain* CUIParamUpdateHandler::checkUIParamActivity()
{
	// A UI parameter whose activity changes during the test reports to this handler at once,
	// which checks (and reports) first: compare with what that nested check left.
	const bool active = computeActivity();
	// Suppose isActive was false and a nested check has just set it to true and reported that:
	// active is true as well, so no second report follows. Reading isActive before computeActivity
	// would report the change twice.
	const bool isChange = active != isActive;
	// Stored before the view and the callback are reached, so code they run already sees the new
	// state.
	isActive = active;
	CObject* object = handlerObject();
	// With both flags off the view's disabled state is left alone.
	if (object != nullptr && (isDisabledWhenAbsent || isDisabledWhenInactive))
	{
		const bool disabled = computeDisabled(*object);
		trace("checkUIParamActivity active=%i disable=%i", isActive ? 1 : 0, disabled ? 1 : 0);
		if (auto* view = dynamic_cast<CView*>(object))
			if (CErrorChain* error = view->setDisabled(disabled))
				return ZEM_PASS_UP_OBJ(error, object->getFullName());
	}
	if (!isChange)
		return nullptr;
	return ZEM_PASS_UP_OBJ(onUIParamActivityChange(isActive), object != nullptr ? object->getFullName() : emptyString);
}

CErrorChain* CUIParamUpdateHandler::handleUIParamActivate(CUIParam* uiParam)
{
	if (!hasNamedSlots)
	{
		onUIParamActivate(uiParam);
		return nullptr;
	}
	return ZEM_PASS_UP(checkUIParamActivity());
}

CErrorChain* CUIParamUpdateHandler::handleUIParamDeactivate(CUIParam* uiParam)
{
	if (!hasNamedSlots)
	{
		onUIParamDeactivate(uiParam);
		return nullptr;
	}
	return ZEM_PASS_UP(checkUIParamActivity());
}

CErrorChain* CUIParamUpdateHandler::handleUIParam(CUIParam* uiParam, std::int32_t first, std::int32_t count)
{
	if (!hasNamedSlots)
		return ZEM_PASS_UP(onUIParamChange(uiParam, first, count));
	// The check comes first so that a handler which becomes active here gets
	// onUIParamActivityChange before the value update.
	if (CErrorChain* error = checkUIParamActivity())
		return ZEM_PASS_UP(error);
	trace("handleUIParam active=%i", isActive ? 1 : 0);
	if (!isActive)
		return nullptr;
	// A UI parameter that matched no slot ends here without an error, although its event has
	// refreshed the activity.
	const std::int32_t slotIndex = findSlotIndex(uiParam);
	if (slotIndex < 0)
		return nullptr;
	CUIParamUpdateInfo info;
	info.firstElement = first;
	info.elementCount = count;
	info.uiParam = uiParam;
	info.slotIndex = slotIndex;
	return ZEM_PASS_UP(onUIParamUpdate(info));
}

} // namespace zem
