/*
 * Tracks the UI parameters a list depends on and tells its readers when the list changes. A slot
 * needs its name before the parameter registers, because registration matches by short name. After
 * that, value changes and flips of the overall activity end in notifyUpdated, which makes readers
 * fetch again.
 */
#include "UI/CDynListAudio.h"

#include "Core/CErrorChain.h"
#include "UI/CUIParam.h"

namespace zem {

ZEM_ERROR_SOURCE("UI/CDynListAudio");

CDynListAudio::CDynListAudio() = default;

CDynListAudio::~CDynListAudio() = default;

CErrorChain* CDynListAudio::initChilds()
{
	if (CErrorChain* error = CObject::initChilds())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	for (const auto& entry : paramSlots)
		if (entry.value.isAttachRequired && entry.value.uiParam == nullptr)
			return ZEM_ERROR_OBJ(nullptr, getFullName(),
				"@zemstr_CDynListAudio_initChilds_NoParam Required UI parameter '%1' is not attached.", entry.value.name);
	return nullptr;
}

void CDynListAudio::onRegisterUIParam(CUIParam* uiParam)
{
	const CString name = uiParam->getShortName();
	// The first slot with the name takes the parameter, replacing one already there; a parameter
	// without a matching slot is ignored.
	for (auto& entry : paramSlots)
		if (entry.value.name.equals(name))
		{
			entry.value.uiParam = uiParam;
			return;
		}
}

void CDynListAudio::onUIParamActivate(CUIParam* uiParam)
{
	setActivity(uiParam, true);
}

void CDynListAudio::onUIParamDeactivate(CUIParam* uiParam)
{
	setActivity(uiParam, false);
}

CErrorChain* CDynListAudio::onUIParamChange(CUIParam* /*uiParam*/, std::int32_t /*first*/, std::int32_t /*count*/)
{
	return ZEM_PASS_UP_OBJ(notifyUpdated(), getFullName());
}

CUIParam* CDynListAudio::activeSlotParam(std::int32_t index) const
{
	const CParamSlot* slot = paramSlots.findValue(index);
	return slot != nullptr && slot->isActive ? slot->uiParam : nullptr;
}

bool CDynListAudio::computeAllActive() const
{
	// With no slot requiring activity the result is true.
	for (const auto& entry : paramSlots)
		if (entry.value.isActivityRequired && !entry.value.isActive)
			return false;
	return true;
}

void CDynListAudio::setActivity(CUIParam* uiParam, bool active)
{
	// Only a flip of the overall result notifies: with two required slots, activating the first
	// goes from false to false silently, the second from false to true.
	const bool before = computeAllActive();
	for (auto& entry : paramSlots)
		if (entry.value.uiParam == uiParam)
			entry.value.isActive = active;
	allActive = computeAllActive();
	if (allActive == before)
		return;
	// The activity callbacks have no error path: a failing reader of the list is only logged.
	if (CErrorChain* error = notifyUpdated())
		CErrorChain::logAndRelease(ZEM_PASS_UP_OBJ(error, getFullName()));
}

} // namespace zem
