#pragma once

#include "Core/CString.h"
#include "UI/CViewBasePlacement.h"

namespace zem {

// What the drawing reads of a view's states: the current state's colour state and image-set
// range, and during a morph the phase and the two states' names.
struct CViewStateRecord
{
	CString colorState;
	CString rangeName;
	bool isMorphRunning = false;
	// 0 at the state left, 1 at the state entered.
	double morphPhase = 0.0;
	CString fromColorState;
	CString fromRangeName;
	CString toColorState;
	CString toRangeName;
};

// The view states part of a view.
class CViewBaseState : public CViewBasePlacement
{
public:
	~CViewBaseState() override { zemDelete(m_stateRecord); }

	// Null while the view has no states.
	CViewStateRecord* stateRecord() const { return m_stateRecord; }
	CViewStateRecord& ensureStateRecord()
	{
		if (m_stateRecord == nullptr)
			m_stateRecord = zemNew<CViewStateRecord>();
		return *m_stateRecord;
	}
	// Runs the view commands bound to the event with its parameters; a view without commands
	// does nothing.
	[[nodiscard]] virtual CErrorChain* runCommand(const CString& /*event*/, CAttrMap& /*params*/) { return nullptr; }
	// Seconds; the view gives its window's frame time.
	virtual double getCurrentTime() const { return 0.0; }

	[[nodiscard]] virtual CErrorChain* onSetState(CAttrMap&) { return nullptr; } ZEM_HANDLER_LINE(onSetState)
	[[nodiscard]] virtual CErrorChain* onTimer() { return nullptr; } ZEM_HANDLER_LINE(onTimer)
	[[nodiscard]] virtual CErrorChain* onUnsetState(CAttrMap&) { return nullptr; } ZEM_HANDLER_LINE(onUnsetState)

private:
	CViewStateRecord* m_stateRecord = nullptr;
};

} // namespace zem
