#pragma once

#include "Core/CAppDataListener.h"

namespace zem {

class CPluginControl;

// Follows the stored default preset for its plug-in control. Notified on whatever thread wrote
// the entry (any editor of any instance in the process), so it only posts
// "default-preset-update"; the control re-reads on the main thread.
class CPluginControlDefPresetListener : public CAppDataListener<CPluginControl>
{
public:
	explicit CPluginControlDefPresetListener(CPluginControl* owner = nullptr) : CAppDataListener<CPluginControl>(owner) {}
	// Once this returns, no notification is inside onUpdate and none will reach it.
	~CPluginControlDefPresetListener() override { detach(); }

	// Any thread.
	void onUpdate(const CUpdateInfo* info) override;
};

} // namespace zem
