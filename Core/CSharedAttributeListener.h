#pragma once

#include "Core/CAppDataListener.h"

namespace zem {

class CSharedAttribute;

// Tells its shared attribute that the stored item changed. Runs on the writing thread, so it
// only posts the attribute's "update" event.
class CSharedAttributeListener : public CAppDataListener<CSharedAttribute>
{
public:
	explicit CSharedAttributeListener(CSharedAttribute* owner) : CAppDataListener<CSharedAttribute>(owner) {}
	// Once this returns, no notification is inside onUpdate and none will reach it.
	~CSharedAttributeListener() override { detach(); }

	void onUpdate(const CUpdateInfo* info) override;
};

} // namespace zem
