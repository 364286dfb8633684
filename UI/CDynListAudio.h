#pragma once

#include "Core/CString.h"
#include "Core/CTreeMap.h"
#include "UI/CDynListObject.h"
#include "UI/CUIParamUpdateHandler.h"

#include <cstdint>

namespace zem {

class CUIParam;

// A dynamic list built from audio-side data that depends on UI parameters (plain mode): its own
// table of named slots says which UI parameter children it takes, which must be attached and
// which must be active. A derived list offers items only while every slot that requires activity
// is active; each change of that, and each value change, drops the item states and raises
// "dynamic-list-updated". Abstract: derived lists give the items. Main thread only.
class CDynListAudio : public CDynListObject, public CUIParamUpdateHandler
{
public:
	struct CParamSlot
	{
		bool isActive = false;
		// Counts for allActive.
		bool isActivityRequired = true;
		// initChilds fails without a UI parameter in the slot.
		bool isAttachRequired = true;
		// Not owned: the attached child.
		CUIParam* uiParam = nullptr;
		// The short name of the UI parameter the slot takes.
		CString name;
	};

	CDynListAudio();
	~CDynListAudio() override;

	// Fails with NoParam for the first required slot left without a UI parameter.
	[[nodiscard]] CErrorChain* initChilds() override;

	void onRegisterUIParam(CUIParam* uiParam) override;
	void onUIParamActivate(CUIParam* uiParam) override;
	void onUIParamDeactivate(CUIParam* uiParam) override;
	[[nodiscard]] CErrorChain* onUIParamChange(CUIParam* uiParam, std::int32_t first, std::int32_t count) override;

	bool isAllActive() const { return allActive; }
	const CTreeMap<std::int32_t, CParamSlot>& getParamSlots() const { return paramSlots; }

protected:
	// A slot with the defaults (both flags set), created when absent.
	CParamSlot& paramSlot(std::int32_t index) { return paramSlots.findOrInsert(index)->value; }
	// The active UI parameter of a slot; null while it is missing or inactive.
	CUIParam* activeSlotParam(std::int32_t index) const;

	bool allActive = false;
	CTreeMap<std::int32_t, CParamSlot> paramSlots;

private:
	bool computeAllActive() const;
	void setActivity(CUIParam* uiParam, bool active);
};

} // namespace zem
