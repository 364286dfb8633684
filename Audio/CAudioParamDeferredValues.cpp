#include "Audio/CAudioParamDeferredValues.h"

namespace zem {

bool CAudioParamDeferredValues::put(
	CAudioParam* param, std::int32_t group, std::int32_t element, const void* source, double value)
{
	// A waiting value of the same parameter, group and element takes the new one. The store comes before
	// the state check: when the slot is still filled afterwards, its taker reads the new value.
	if (m_filled.load() > 0)
	{
		for (CSlot& slot : m_slots)
		{
			if (slot.state.load() != kFilled || slot.param.load() != param || slot.group.load() != group
				|| slot.element.load() != element)
				continue;
			slot.value.store(value);
			if (slot.state.load() == kFilled)
				return true;
			break; // taken meanwhile: the value goes into a slot of its own
		}
	}
	for (CSlot& slot : m_slots)
	{
		std::uint32_t expected = kFree;
		if (!slot.state.compare_exchange_strong(expected, kWriting))
			continue;
		m_filled.fetch_add(1);
		slot.param.store(param);
		slot.group.store(group);
		slot.element.store(element);
		slot.source.store(source);
		slot.value.store(value);
		slot.state.store(kFilled);
		return true;
	}
	return false;
}

void CAudioParamDeferredValues::cancel(const CAudioParam* param, std::int32_t group, std::int32_t element)
{
	if (m_filled.load() == 0)
		return;
	for (CSlot& slot : m_slots)
	{
		if (slot.state.load() != kFilled || slot.param.load() != param || slot.group.load() != group
			|| slot.element.load() != element)
			continue;
		std::uint32_t expected = kFilled;
		if (slot.state.compare_exchange_strong(expected, kTaking))
			release(slot);
	}
}

void CAudioParamDeferredValues::release(CSlot& slot)
{
	slot.param.store(nullptr);
	slot.state.store(kFree);
	m_filled.fetch_sub(1);
}

} // namespace zem
