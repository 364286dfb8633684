#pragma once

#include "Core/CArray.h"
#include "Core/CObject.h"
#include "Core/CTarget.h"

namespace zem {

class CUpdateTimer;

// The update timers of one period ("ui:update-timer-group", made by the shared window data):
// one system timer, and at each of its ticks every timer of the group fires, lowest order
// first (of equal orders the one added first), so that work of a period is done before its
// render timer (order 1000). Main thread.
class CUpdateTimerGroup : public CObject
{
public:
	// The system timer child (".system-timer", tag from "timer-tag") at "interval" ms.
	[[nodiscard]] CErrorChain* init() override;

	// Keeps the list sorted from highest to lowest order; a new timer goes before the timers
	// of its order. Not owned.
	void addTimer(CUpdateTimer* timer);
	// Also from inside a firing pass: a timer not yet fired in it will not fire.
	void removeTimer(CUpdateTimer* timer);
	int timerCount() const { return m_timers.count(); }
	CUpdateTimer* getTimer(int index) const { return m_timers[index]; }

	// "system-timer-tick": one firing pass. A timer's error ends the pass.
	[[nodiscard]] virtual CErrorChain* onSystemTimerTick();

private:
	CTarget<CObject*> m_systemTimer;
	CArray<CUpdateTimer*> m_timers;
	// The copy being fired, or null outside a pass.
	CArray<CUpdateTimer*>* m_firing = nullptr;
};

} // namespace zem
