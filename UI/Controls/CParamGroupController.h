#pragma once

#include "Audio/CAudioInterfaceClient.h"
#include "Core/CArray.h"
#include "Core/CClassDescriptor.h"
#include "Core/CObject.h"
#include "Core/CTarget.h"
#include "UI/CParamBridge.h"
#include "UI/CParamGroupSelector.h"

namespace zem {

// "ui:param-group-controller": an invisible gatherer of parameter bridges, each named by a
// child's "bridge" (or all those of another controller named by a child's "object"), with two
// commands over them: "copy-group-from" copies another channel group's values into the current
// group, "reset-group" resets the current group to the defaults. Each is one undo step named
// after the groups and "title", so that one click is undone by one undo. A controller named by
// "object" must stand earlier in the tree. Main thread.
class CParamGroupController : public CObject
{
public:
	CParamGroupController() = default;
	~CParamGroupController() override;

	[[nodiscard]] CErrorChain* initChilds() override;
	// Drops the bridge references before the children go.
	[[nodiscard]] CErrorChain* deinit() override;

	// "copy-group-from": the group numbered (from 1) after the last ";" of "text" into the
	// current group. Nothing for no number, a number below 1 or the current group itself.
	[[nodiscard]] virtual CErrorChain* onCopyGroupFrom(CAttrMap& params); ZEM_HANDLER_LINE(onCopyGroupFrom)
	// "group-change": nothing to do; the commands read the current group when they run.
	[[nodiscard]] virtual CErrorChain* onGroupChange(CAttrMap& params); ZEM_HANDLER_LINE(onGroupChange)
	// "reset-group": every parameter of the current group to its default.
	[[nodiscard]] virtual CErrorChain* onResetGroup(); ZEM_HANDLER_LINE(onResetGroup)

	// "Group 2 to 1 copy", with " (title)" when there is a title.
	CString copyUndoName(std::int32_t sourceGroup, std::int32_t targetGroup);
	// "title (1) reset", or "Group 1 reset" without a title.
	CString resetUndoName(std::int32_t group);

	int getBridgeCount() const { return bridges.count(); }
	CTarget<CParamBridge*>& getBridgeTarget(int index) const { return *bridges[index]; }

private:
	void addBridge(CObject* owner, const CString& path);
	void clearBridges();

	CArray<CTarget<CParamBridge*>*> bridges;
	CTarget<CParamGroupSelector*> groupSelector;
	CTarget<CAudioInterfaceClient*> interfaceClient;
};

} // namespace zem
