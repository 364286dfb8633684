/*
 * Fires a set of timers from one system timer child, whose tick is routed to onSystemTimerTick.
 * The list is sorted from highest to lowest order, and a pass takes timers off the end of its
 * copy; m_firing points to that copy so that removeTimer, called from a handler, reaches both.
 */
#include "UI/CUpdateTimerGroup.h"

#include "Core/CErrorChain.h"
#include "UI/CUpdateTimer.h"

namespace zem {

ZEM_ERROR_SOURCE("UI/CUpdateTimerGroup");

CErrorChain* CUpdateTimerGroup::init()
{
	if (CErrorChain* error = CObject::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	CAttrMap params;
	params.findOrInsertCStr("interval")->value.setDouble(getAttrInt("interval") * 0.001);
	CString timerTag = getAttrString("timer-tag");
	if (timerTag.isEmpty())
		timerTag = CString("core:timer");
	CObject* systemTimer = nullptr;
	if (CErrorChain* error = createChild(systemTimer, timerTag, CString("system-timer"), false, &params))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	m_systemTimer.bind(this, CString(".system-timer"), emptyString, nullptr, emptyString);
	listenObject(systemTimer->getFullName(), CString("tick"), CString("system-timer-tick"));
	return nullptr;
}

void CUpdateTimerGroup::addTimer(CUpdateTimer* timer)
{
	// Stops in front of equal orders: adding order 0 to the orders 1000, 0 inserts at index 1, so
	// the older timer stays nearer the end and fires first.
	int index = 0;
	while (index < m_timers.count() && m_timers[index]->getOrder() > timer->getOrder())
		++index;
	m_timers.add(timer);
	for (int i = m_timers.count() - 1; i > index; --i)
		m_timers[i] = m_timers[i - 1];
	m_timers[index] = timer;
}

void CUpdateTimerGroup::removeTimer(CUpdateTimer* timer)
{
	for (int i = 0; i < m_timers.count(); ++i)
		if (m_timers[i] == timer)
		{
			m_timers.removeAt(i);
			break;
		}
	if (m_firing == nullptr)
		return;
	for (int i = 0; i < m_firing->count(); ++i)
		if ((*m_firing)[i] == timer)
		{
			m_firing->removeAt(i);
			break;
		}
	if (m_firing->isEmpty())
		m_firing = nullptr;
}

CErrorChain* CUpdateTimerGroup::onSystemTimerTick()
{
	if (m_timers.isEmpty())
		return nullptr;
	// Handlers may remove timers, unfired ones too: the pass works on its own copy.
	CArray<CUpdateTimer*> firing = m_timers;
	m_firing = &firing;
	while (!firing.isEmpty())
	{
		// Taken off before its tick, so the handler may remove this very timer without the loop
		// touching it again.
		CUpdateTimer* timer = firing.last();
		firing.removeAt(firing.count() - 1);
		if (firing.isEmpty())
			m_firing = nullptr;
		if (CErrorChain* error = timer->tick())
		{
			// The copy is a local of this call; a pointer left behind would dangle.
			m_firing = nullptr;
			return ZEM_PASS_UP_OBJ(error, getFullName());
		}
	}
	m_firing = nullptr;
	return nullptr;
}

} // namespace zem
