// The timed events of a host block: collected by the adapter, sorted by offset and dispatched at
// the slice boundaries of the block. Audio thread.
#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioWrapper.h"

#include <algorithm>

namespace zem {

void CAudioWrapper::addBlockEvent(const CAudioBlockEvent& event)
{
	m_events.add(event);
}

// Events at one offset keep the host's order: the later of two values for one parameter (a
// value kept from a call without audio, then the next block's newer one) is the one that stays.
// An insertion sort: stable and in place (std::stable_sort may take a heap buffer, the C
// library's qsort too), and nearly linear on what hosts send, one run in offset order per
// parameter queue. Offsets below 0 count as 0: they would make a slice negative.
void CAudioWrapper::sortEvents()
{
	for (CAudioBlockEvent& event : m_events)
		event.offset = std::max(event.offset, 0);
	CAudioBlockEvent* events = m_events.begin();
	const std::int32_t count = m_events.count();
	for (std::int32_t i = 1; i < count; ++i)
	{
		const CAudioBlockEvent event = events[i];
		std::int32_t j = i;
		for (; j > 0 && events[j - 1].offset > event.offset; --j)
			events[j] = events[j - 1];
		events[j] = event;
	}
	m_eventReadIndex = 0;
	m_blockPosition = 0;
}

bool CAudioWrapper::dispatchDueEvents(std::int32_t& sliceLength)
{
	bool dispatched = false;
	while (m_eventReadIndex < m_events.count())
	{
		const CAudioBlockEvent& event = m_events[m_eventReadIndex];
		const std::int32_t distance = event.offset - m_blockPosition;
		if (distance != 0)
		{
			if (distance < sliceLength)
				sliceLength = distance;
			break;
		}
		if (event.kind == CAudioBlockEvent::kParamEvent)
			processParamEvent(event);
		else if (event.kind == CAudioBlockEvent::kHostEvent)
			processHostEvent(event);
		dispatched = true;
		++m_eventReadIndex;
	}
	return dispatched;
}

std::int32_t CAudioWrapper::lastChangesOffset() const
{
	std::int32_t offset = -1;
	for (const CAudioBlockEvent& event : m_events)
		if (event.kind == CAudioBlockEvent::kProgramEvent || event.kind == CAudioBlockEvent::kControllerValueEvent)
			offset = std::max(offset, event.offset);
	return offset;
}

void CAudioWrapper::applyQueueValuesToldToController(std::int32_t firstEvent)
{
	for (std::int32_t i = firstEvent; i < m_eventReadIndex; ++i)
		if (m_events[i].kind == CAudioBlockEvent::kControllerValueEvent)
			CAudioWrapper::processParamEvent(m_events[i]);
}

void CAudioWrapper::processParamEvent(const CAudioBlockEvent& event)
{
	if (m_extParams == nullptr)
		return;
	if (CAudioExtParam* param = m_extParams->at(event.index))
		param->setNormalizedValue(event.value);
}

void CAudioWrapper::clearEvents()
{
	m_events.clear();
	m_eventReadIndex = 0;
}

} // namespace zem
