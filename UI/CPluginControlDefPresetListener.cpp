/*
 * Turns a change notification into an event posted to the owning control; without an owner it is
 * dropped.
 */
#include "UI/CPluginControlDefPresetListener.h"

#include "Core/CAttrMap.h"
#include "UI/CPluginControl.h"

namespace zem {

void CPluginControlDefPresetListener::onUpdate(const CUpdateInfo* /*info*/)
{
	if (owner == nullptr)
		return;
	CAttrMap params;
	owner->postBridgedEvent(CString(), CString("default-preset-update"), params);
}

} // namespace zem
