/*
 * Registers a declarative command with its parent view under the name in "on-event" when it
 * initialises, and takes it out of that view again before it leaves the parent.
 */
#include "UI/CViewCommand.h"

#include "Core/CErrorChain.h"
#include "UI/CViewBaseState.h"

namespace zem {

ZEM_ERROR_SOURCE("UI/CViewCommand");

CErrorChain* CViewCommand::init()
{
	if (CErrorChain* error = CObject::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	auto* parentView = dynamic_cast<CViewBaseState*>(getParent());
	if (parentView == nullptr)
		return ZEM_ERROR_OBJ(nullptr, getFullName(), "@zemstr_CViewCommand_init_InvalidParent Parent object is not a view.");
	view = parentView;
	view->addCommand(getAttrString("on-event"), this);
	return nullptr;
}

void CViewCommand::detachFromParent()
{
	// Null when init failed before binding or after an earlier detach.
	if (view != nullptr)
		view->removeCommand(getAttrString("on-event"), this);
	view = nullptr;
	CObject::detachFromParent();
}

} // namespace zem
