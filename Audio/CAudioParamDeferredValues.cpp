#include "Audio/CAudioParamDeferredValues.h"

namespace zem {

bool CAudioParamDeferredValues::put(
	CAudioParam* param, std::int32_t group, std::int32_t element, const void* source, double value)
{
	// A waiting value of the same parameter, group and element takes the new one. The store comes before
	// the state check: when the slot is still filled afterwards, its taker reads the new value.
	for (CSlot& slot : m_slots)
	{
		if (slot.state.load() != kFilled || slot.param != param || slot.group != group || slot.element != element)
			continue;
		slot.value.store(value);
		if (slot.state.load() == kFilled)
			return true;
		break; // taken meanwhile: the value goes into a slot of its own
	}
	for (CSlot& slot : m_slots)
	{
		std::uint32_t expected = kFree;
		if (!slot.state.compare_exchange_strong(expected, kWriting))
			continue;
		slot.param = param;
		slot.group = group;
		slot.element = element;
		slot.source = source;
		slot.value.store(value);
		slot.state.store(kFilled);
		return true;
	}
	return false;
}

} // namespace zem
