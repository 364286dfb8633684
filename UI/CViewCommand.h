#pragma once

#include "Core/CObject.h"

namespace zem {

class CViewBaseState;

// A declarative action of its parent view ("ui:view-command") bound to the event named by
// "on-event": conditions on states, an event run (or posted) on targets with parameters,
// state changes, attribute writes and a shared attribute reset. Everything but "on-event" is
// read when it runs. Main thread.
class CViewCommand : public CObject
{
public:
	// Binds the command to its parent view.
	[[nodiscard]] CErrorChain* init() override;
	// Unbinds it.
	void detachFromParent() override;

	CViewBaseState* view = nullptr;
};

} // namespace zem
