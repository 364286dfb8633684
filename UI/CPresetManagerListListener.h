#pragma once

#include "Core/CAppDataListener.h"

namespace zem {

class CPresetManager;

// Follows a preset manager's bank store. Notified on whatever thread wrote the store (any
// window of any instance in the process, the owner itself included), so it only posts
// "shared-banks-update"; the window reloads on the main thread.
class CPresetManagerListListener : public CAppDataListener<CPresetManager>
{
public:
	explicit CPresetManagerListListener(CPresetManager* owner = nullptr) : CAppDataListener<CPresetManager>(owner) {}
	// Once this returns, no notification is inside onUpdate and none will reach it.
	~CPresetManagerListListener() override { detach(); }

	// Any thread.
	void onUpdate(const CUpdateInfo* info) override;
};

} // namespace zem
