#pragma once

#include "Core/CString.h"
#include "Core/CTreeMap.h"

#include <cstdint>

namespace zem {

class CErrorChain;
class CUIParam;

// One change of a bound UI parameter as it reaches a handler.
struct CUIParamUpdate
{
	std::int32_t firstElement = 0;
	std::int32_t elementCount = 0;
	CUIParam* param = nullptr;
	std::int32_t slotIndex = -1;
};

// The mixin of objects bound to UI parameters through named slots. This holds the handler's
// state (active flag, named slots, the parameter bound to each slot); the binding of slot
// names to the parameters of a loaded description comes with the parameter bridge. Main thread.
class CUIParamUpdateHandler
{
public:
	virtual ~CUIParamUpdateHandler() = default;

	// Registers a named slot and returns its index (0 for the first).
	std::int32_t registerUIParam(const CString& slotName, bool required)
	{
		(void)required;
		hasNamedSlots = true;
		slotNames.findOrInsert(slotCount)->value = slotName;
		return slotCount++;
	}
	void bindUIParam(std::int32_t slot, CUIParam* param) { slotParams.findOrInsert(slot)->value = param; }
	void setUIParamActive(bool active) { isUIParamActive = active; }
	// The parameter of the slot when the handler is active and has named slots, else null.
	CUIParam* findSlotParam(std::int32_t slot) const
	{
		if (!isUIParamActive || !hasNamedSlots)
			return nullptr;
		CUIParam* const* param = slotParams.findValue(slot);
		return param != nullptr ? *param : nullptr;
	}
	// A bound parameter of a named slot changed while the handler is active.
	[[nodiscard]] virtual CErrorChain* onUIParamUpdate(const CUIParamUpdate& /*update*/) { return nullptr; }

private:
	CTreeMap<std::int32_t, CString> slotNames;
	CTreeMap<std::int32_t, CUIParam*> slotParams;
	std::int32_t slotCount = 0;
	bool hasNamedSlots = false;
	bool isUIParamActive = false;
};

} // namespace zem
