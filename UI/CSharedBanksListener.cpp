/*
 * Moves the listener along with its store and turns a change of that store into an event posted to
 * the owner, if any.
 */
#include "UI/CSharedBanksListener.h"

#include "Core/CAttrMap.h"

namespace zem {

void CSharedBanksListener::follow(CPresetBankStore& store, CAppData* scope, const CString& key)
{
	store.setLocation(scope, key);
	if (store.hasLocation())
		attach(store.getScope(), store.getKey());
	else
		detach();
}

void CSharedBanksListener::onUpdate(const CUpdateInfo* /*info*/)
{
	if (owner == nullptr)
		return;
	CAttrMap params;
	owner->postBridgedEvent(CString(), CString("shared-banks-update"), params);
}

} // namespace zem
