/*
 * Gathers references to parameter bridges from its children and runs copy and reset over them as
 * one undo step. initChilds() fills the list and deinit() empties it before the base class is
 * taken down. Both commands take the same path: read the current group from the selector, create
 * an undo record at the client, pass its id to the bridges that resolve, then submit the record.
 */
#include "UI/Controls/CParamGroupController.h"

#include "Core/CAttrMap.h"
#include "Core/CAttrValue.h"
#include "Core/CErrorChain.h"
#include "Core/CZemMemAllocator.h"

namespace zem {

ZEM_ERROR_SOURCE("UI/Controls/CParamGroupController");

CParamGroupController::~CParamGroupController()
{
	interfaceClient.reset();
	groupSelector.reset();
	clearBridges();
}

void CParamGroupController::clearBridges()
{
	// The targets are allocated one by one in addBridge() and owned by this list. The destructor
	// calls this again after deinit() and then finds the list empty.
	for (CTarget<CParamBridge*>* bridge : bridges)
		zemDelete(bridge);
	bridges.clear();
}

void CParamGroupController::addBridge(CObject* owner, const CString& path)
{
	auto* bridge = zemNew<CTarget<CParamBridge*>>();
	// Bound to the given owner rather than to this controller, so that a path taken over from
	// another controller keeps the owner it had there.
	bridge->bind(owner, path, CString(), nullptr, CString());
	bridges.add(bridge);
}

CErrorChain* CParamGroupController::initChilds()
{
	if (CErrorChain* error = CObject::initChilds())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	interfaceClient.bind(this, CString(), CString(), nullptr, CString("interface-client"));
	interfaceClient.setRequired(true);
	groupSelector.bind(this, CString(), CString(), nullptr, CString("group-selector"));
	groupSelector.setRequired(true);
	for (int i = 0; i < getChildCount(); ++i)
	{
		CObject* child = getChild(i);
		// "bridge" takes precedence: a child that has it is not asked for "object".
		if (const CString& path = child->getAttrString("bridge"); !path.isEmpty())
		{
			addBridge(child, path);
			continue;
		}
		const CString& other = child->getAttrString("object");
		auto* controller = other.isEmpty() ? nullptr : dynamic_cast<CParamGroupController*>(findObject(other));
		// A self reference must be skipped, or the loop below would append to the very list it
		// walks. A missing object or one of another type gives null and is passed over.
		if (controller == nullptr || controller == this)
			continue;
		// New targets are made instead of sharing the pointers, because each controller deletes
		// those in its own list.
		for (const CTarget<CParamBridge*>* bridge : controller->bridges)
			addBridge(bridge->getOwner(), bridge->getPath());
	}
	return nullptr;
}

CErrorChain* CParamGroupController::deinit()
{
	clearBridges();
	return ZEM_PASS_UP_OBJ(CObject::deinit(), getFullName());
}

CString CParamGroupController::copyUndoName(std::int32_t sourceGroup, std::int32_t targetGroup)
{
	CAudioInterfaceClient* client = interfaceClient.get();
	if (client == nullptr)
		return CString();
	CString name("Group ");
	name.append(client->getGroupName(sourceGroup));
	name.append(" to ");
	name.append(client->getGroupName(targetGroup));
	name.append(" copy");
	if (const CString& title = getAttrString("title"); !title.isEmpty())
		name.append(CString(" (") + title + ")");
	return name;
}

CString CParamGroupController::resetUndoName(std::int32_t group)
{
	CAudioInterfaceClient* client = interfaceClient.get();
	if (client == nullptr)
		return CString();
	const CString& title = getAttrString("title");
	if (title.isEmpty())
		return CString("Group ") + client->getGroupName(group) + " reset";
	return title + " (" + client->getGroupName(group) + ") reset";
}

CErrorChain* CParamGroupController::onCopyGroupFrom(CAttrMap& params)
{
	CAttrValue* value = params.findValueCStr("text");
	CString text = value != nullptr ? value->getString() : CString();
	// "Left;3" leaves "3"; a text without ";" is read whole.
	if (const int at = text.findLast(";"); at >= 0)
		text = text.substring(at + 1);
	const std::int32_t number = text.toInt(0);
	CParamGroupSelector* selector = groupSelector.getChecked();
	CAudioInterfaceClient* client = interfaceClient.getChecked();
	if (selector == nullptr || client == nullptr)
		return nullptr;
	const std::int32_t target = selector->getGroupIndex();
	// number counts from 1 and target from 0: with the current index 2, number 3 is the current
	// group itself.
	if (number < 1 || number - 1 == target)
		return nullptr;
	const std::int32_t undoId = client->createUndoData(copyUndoName(number - 1, target), false, -1);
	// A bridge that does not resolve is passed over and the others are still copied.
	for (CTarget<CParamBridge*>* reference : bridges)
		if (CParamBridge* bridge = reference->get())
			bridge->copyGroup(number - 1, target, undoId);
	// With -1 there is no record to submit, but the values have been copied all the same.
	if (undoId != -1)
		client->submitUndoData(undoId, CString());
	return nullptr;
}

CErrorChain* CParamGroupController::onGroupChange(CAttrMap& /*params*/)
{
	return nullptr;
}

CErrorChain* CParamGroupController::onResetGroup()
{
	CParamGroupSelector* selector = groupSelector.getChecked();
	CAudioInterfaceClient* client = interfaceClient.getChecked();
	if (selector == nullptr || client == nullptr)
		return nullptr;
	// Read once, so that the undo name and the resets refer to the same group.
	const std::int32_t group = selector->getGroupIndex();
	const std::int32_t undoId = client->createUndoData(resetUndoName(group), false, -1);
	for (CTarget<CParamBridge*>* reference : bridges)
		if (CParamBridge* bridge = reference->get())
			bridge->resetValue(group, -1, undoId, false, false);
	if (undoId != -1)
		client->submitUndoData(undoId, CString());
	return nullptr;
}

} // namespace zem
