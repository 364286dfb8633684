/*
 * Ties a state to its parent view under a non-empty name: initialisation checks both, then
 * registers, and detaching unregisters that name before the base class detaches.
 */
#include "UI/CViewState.h"

#include "Core/CErrorChain.h"
#include "UI/CViewBaseState.h"

namespace zem {

ZEM_ERROR_SOURCE("UI/CViewState");

CErrorChain* CViewState::initChilds()
{
	if (CErrorChain* error = CObject::initChilds())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	auto* parentView = dynamic_cast<CViewBaseState*>(getParent());
	if (parentView == nullptr)
		return ZEM_ERROR_OBJ(nullptr, getFullName(), "@zemstr_CViewState_initChilds_InvalidParent Parent object is not a view.");
	stateName = getAttrString("state-name");
	if (stateName.isEmpty())
		return ZEM_ERROR_OBJ(nullptr, getFullName(), "@zemstr_CViewState_initChilds_NoStateName State name is empty.");
	// Set only after both checks, so detaching a state that failed them skips the unregistering.
	view = parentView;
	return ZEM_PASS_UP_OBJ(view->registerViewState(stateName, this), getFullName());
}

void CViewState::detachFromParent()
{
	if (view != nullptr)
		view->unregisterViewState(stateName);
	view = nullptr;
	CObject::detachFromParent();
}

} // namespace zem
