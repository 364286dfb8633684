/*
 * Turns a bank store notification into a bridged event on the owner, with empty parameters.
 */
#include "UI/CPresetManagerListListener.h"

#include "Core/CAttrMap.h"
#include "UI/CPresetManager.h"

namespace zem {

void CPresetManagerListListener::onUpdate(const CUpdateInfo* /*info*/)
{
	if (owner == nullptr)
		return;
	CAttrMap params;
	owner->postBridgedEvent(CString(), CString("shared-banks-update"), params);
}

} // namespace zem
