#pragma once

#include "Core/CAppDataListener.h"
#include "Core/CObject.h"
#include "UI/CPresetBankStore.h"

namespace zem {

// Follows one bank store of application data for a preset list or selector. Notified on
// whatever thread wrote the store (a preset manager of any instance in the process), so it only
// posts "shared-banks-update" to its owner; the owner reloads on the main thread.
class CSharedBanksListener : public CAppDataListener<CObject>
{
public:
	explicit CSharedBanksListener(CObject* owner = nullptr) : CAppDataListener<CObject>(owner) {}
	// Once this returns, no notification is inside onUpdate and none will reach it.
	~CSharedBanksListener() override { detach(); }

	// Places the store under the key of the scope and follows that key; an empty key leaves the
	// store without a place and this listener detached.
	void follow(CPresetBankStore& store, CAppData* scope, const CString& key);

	// Any thread.
	void onUpdate(const CUpdateInfo* info) override;
};

} // namespace zem
