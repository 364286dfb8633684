#pragma once

#include "Core/CObject.h"
#include "Core/CString.h"

namespace zem {

class CViewBaseState;

// A named state of its parent view ("ui:view-state"): "state-name", the attribute names it
// sets ("state-attrs") with their values, and its "duration" and "morph-duration". Main thread.
class CViewState : public CObject
{
public:
	// Registers the state with its parent view.
	[[nodiscard]] CErrorChain* initChilds() override;
	// The view forgets the name.
	void detachFromParent() override;

	CViewBaseState* view = nullptr;
	CString stateName;
};

} // namespace zem
