/*
 * Keeps one undo step open at the audio interface client and hands its id to the bridge of each
 * attached UI parameter, so that their changes land in the same step. Closing asks those bridges
 * whether they changed, then submits the step under a label or removes it. Detaching must follow
 * closing, because it empties the list the label is gathered from.
 */
#include "UI/CUIParamUndoGroup.h"

#include "Audio/CAudioInterfaceClient.h"
#include "Audio/CAudioParamInfo.h"
#include "UI/CParamBridge.h"
#include "UI/CUIParam.h"

namespace zem {

void CUIParamUndoGroup::init(CAudioInterfaceClient* client)
{
	interfaceClient = client;
	open(false);
}

void CUIParamUndoGroup::open(bool isMergeable)
{
	// Overwrites undoId without submitting or removing the step it named, so that step must be
	// closed first.
	if (interfaceClient != nullptr)
		undoId = interfaceClient->createUndoData(CString(), isMergeable, -1);
}

void CUIParamUndoGroup::addUIParam(CUIParam* uiParam)
{
	CParamBridge* bridge = uiParam != nullptr ? uiParam->getBridge() : nullptr;
	if (bridge == nullptr || !bridge->hasDescription())
		return;
	for (const CUIParam* attached : uiParams)
		if (attached == uiParam)
			return;
	uiParams.add(uiParam);
	if (!bridge->isSingleGroup())
		isAllSingleGroup = false;
	// The bridge gets the id of the step open now; for a later step the UI parameter has to be
	// attached again.
	bridge->setUndoId(undoId);
}

void CUIParamUndoGroup::commit(const CString& name)
{
	closeStep(name);
	detachAndOpen(false);
}

void CUIParamUndoGroup::restart()
{
	closeStep(CString());
	detachAndOpen(true);
}

void CUIParamUndoGroup::reset()
{
	changedNames.clear();
	if (undoId != -1 && interfaceClient != nullptr)
		interfaceClient->removeUndoData(undoId);
	undoId = -1;
	detachAndOpen(false);
}

void CUIParamUndoGroup::detachAll()
{
	for (CUIParam* uiParam : uiParams)
		if (CParamBridge* bridge = uiParam->getBridge())
			bridge->setUndoId(-1);
	uiParams.clear();
	isAllSingleGroup = true;
}

void CUIParamUndoGroup::closeStep(const CString& name)
{
	changedNames.clear();
	if (undoId == -1)
		return;
	gatherChangedNames();
	if (interfaceClient != nullptr)
	{
		if (changedNames.isEmpty())
			interfaceClient->removeUndoData(undoId);
		else
			interfaceClient->submitUndoData(undoId, buildUndoName(name));
	}
	undoId = -1;
}

// A bridge that two attached UI parameters share names its parameter once per group.
void CUIParamUndoGroup::gatherChangedNames()
{
	for (CUIParam* uiParam : uiParams)
	{
		CParamBridge* bridge = uiParam->getBridge();
		if (bridge == nullptr || !bridge->getIsChanged() || bridge->getDescription() == nullptr)
			continue;
		const CString group = interfaceClient != nullptr ? interfaceClient->getGroupName(uiParam->getGroup()) : CString();
		CStringList& names = changedNames[group];
		const CString& visualName = bridge->getDescription()->visualName;
		bool isListed = false;
		for (const CString* listed : names)
			isListed = isListed || listed->equals(visualName);
		if (!isListed)
			names.add(visualName);
	}
}

CString CUIParamUndoGroup::buildUndoName(const CString& name) const
{
	CString label;
	// The map is ordered by group name, so this is the lowest name, not the group changed first.
	// With Gain changed in A, Pan in B and a multi-group bridge attached, the given name Reset
	// yields "Gain change (A) (B)"; two names in A would yield "Reset (A) (B)".
	const auto* first = changedNames.first();
	const int nameCount = first != nullptr ? first->value.count() : 0;
	if (nameCount == 1 || (nameCount > 1 && name.isEmpty()))
		label = *first->value[0] + " change";
	else
		label = name;
	if (!isAllSingleGroup)
		for (const auto& entry : changedNames)
			label += CString(" (") + entry.key + ")";
	return label;
}

void CUIParamUndoGroup::detachAndOpen(bool isMergeable)
{
	detachAll();
	open(isMergeable);
}

} // namespace zem
