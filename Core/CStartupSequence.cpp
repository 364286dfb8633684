#include "Core/CStartupSequence.h"

namespace zem {

void CStartupSequence::setObserver(FObserver observer, void* context)
{
	m_observer = observer;
	m_observerContext = context;
}

void CStartupSequence::run()
{
	while (m_created < m_count)
	{
		const CRow& entry = m_rows[m_created];
		if (entry.create != nullptr)
			entry.create();
		// Counted before the report, so a row is unwound even when an observer looks at it.
		++m_created;
		report(m_created - 1, EPhase::Created);
	}
}

void CStartupSequence::unwind()
{
	while (m_created > 0)
	{
		--m_created;
		const CRow& entry = m_rows[m_created];
		if (entry.destroy != nullptr)
			entry.destroy();
		report(m_created, EPhase::Destroyed);
	}
}

void CStartupSequence::report(int row, EPhase phase) const
{
	if (m_observer != nullptr)
		m_observer(m_observerContext, row, m_rows[row], phase);
}

} // namespace zem
