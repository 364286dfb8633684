/*
 * Empties the item-state cache before announcing a change, so readers answering the event rebuild
 * their states from the new contents.
 */
#include "UI/CDynListObject.h"

#include "Core/CErrorChain.h"

namespace zem {

ZEM_ERROR_SOURCE("UI/CDynListObject");

CDynListObject::CDynListObject() = default;

CDynListObject::~CDynListObject()
{
	clearAllItemStates();
}

CErrorChain* CDynListObject::notifyUpdated()
{
	clearAllItemStates();
	return ZEM_PASS_UP_OBJ(raiseEvent(CString("dynamic-list-updated"), false), getFullName());
}

} // namespace zem
