#include "UI/CSharedBanksListener.h"

#include "Core/CAttrMap.h"

namespace zem {

void CSharedBanksListener::onUpdate(const CUpdateInfo* /*info*/)
{
	if (owner == nullptr)
		return;
	CAttrMap params;
	owner->postBridgedEvent(CString(), CString("shared-banks-update"), params);
}

} // namespace zem
