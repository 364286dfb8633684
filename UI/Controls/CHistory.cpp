#include "UI/Controls/CHistory.h"

#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "Other/CParamInterfaceClientConnector.h"
#include "UI/CValueList.h"

namespace zem {

ZEM_ERROR_SOURCE("UI/Controls/CHistory");

CHistory::~CHistory()
{
	interfaceClient.reset();
}

CErrorChain* CHistory::initChilds()
{
	if (CErrorChain* error = CView::initChilds())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (CErrorChain* error = findObjectChecked(CString(".button-redo"), buttonRedo))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (CErrorChain* error = findObjectChecked(CString(".button-undo"), buttonUndo))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (CErrorChain* error = findObjectChecked(CString(".history-list"), historyList))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	buttonSelect = nullptr;
	if (getAttrBool("is-log-enabled"))
		if (CErrorChain* error = findObjectChecked(CString(".button-select"), buttonSelect))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	// Binding announces the client once, which fills the list and the buttons.
	interfaceClient.bind(this, CString(), CString("history-change"), nullptr, CString("interface-client"));
	interfaceClient.setRequired(true);
	interfaceClient.listenEvent(CString("undo-history-changed"), CString("history-change"));
	return nullptr;
}

CErrorChain* CHistory::onHistoryChange()
{
	CAudioInterfaceClient* client = interfaceClient.getChecked();
	if (client == nullptr || historyList == nullptr)
		return nullptr;
	if (CErrorChain* error = historyList->setValues(client->getUndoLabels()))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	const std::int32_t position = client->getUndoPos();
	if (buttonSelect != nullptr)
		if (CErrorChain* error = buttonSelect->setAttrInt(CString("selected-item"), position, true))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(updateButtons(position), getFullName());
}

CErrorChain* CHistory::updateButtons(std::int32_t position)
{
	if (buttonUndo == nullptr || buttonRedo == nullptr || historyList == nullptr)
		return nullptr;
	const std::int32_t count = historyList->getValues().count();
	const bool hasHistory = count > 0 && position != -1;
	const bool redoDisabled = !hasHistory || position == count - 1;
	const bool undoDisabled = !hasHistory || position == 0;
	if (CErrorChain* error = buttonRedo->setAttrInt(CString("is-disabled"), redoDisabled ? 1 : 0, true))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(buttonUndo->setAttrInt(CString("is-disabled"), undoDisabled ? 1 : 0, true), getFullName());
}

void CHistory::moveTo(std::int32_t position)
{
	if (CAudioInterfaceClient* client = interfaceClient.getChecked())
		client->setUndoHistoryPos(position);
}

CErrorChain* CHistory::onUndoClicked()
{
	return ZEM_PASS_UP_OBJ(moveBy(-1), getFullName());
}

CErrorChain* CHistory::onRedoClicked()
{
	return ZEM_PASS_UP_OBJ(moveBy(1), getFullName());
}

// A step just pushed (a popup's choice, a drag's release) or a move just asked for is told back
// through the connector, whose timer may not have delivered it yet: the position is read after
// what waits is dispatched, or a click right after the step would move from the position before
// it and skip a step.
CErrorChain* CHistory::moveBy(std::int32_t steps)
{
	CAudioInterfaceClient* client = interfaceClient.getChecked();
	if (client == nullptr)
		return nullptr;
	if (CParamInterfaceClientConnector* connector = client->getConnector())
		if (CErrorChain* error = connector->deliverPending())
			return ZEM_PASS_UP_OBJ(error, getFullName());
	client->setUndoHistoryPos(client->getUndoPos() + steps);
	return nullptr;
}

CErrorChain* CHistory::onPopupResult(CAttrMap& params)
{
	if (CErrorChain* error = CView::onPopupResult(params))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	CAttrValue* index = params.findValueCStr("index");
	moveTo(index != nullptr ? index->getInt() : 0);
	return nullptr;
}

} // namespace zem
