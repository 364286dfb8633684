#pragma once

#include "Audio/CAudioInterfaceClient.h"
#include "Core/CClassDescriptor.h"
#include "Core/CTarget.h"
#include "UI/CView.h"

#include <cstdint>

namespace zem {

class CValueList;

// "ui:history": the editor's undo bar, an undo and a redo button (".button-undo",
// ".button-redo") and, with "is-log-enabled", a drop-down (".button-select") listing every undo
// step (".history-list"). The history itself lives on the audio side; this view shows the
// interface client's copy of it and only asks for a new position: the list and the buttons
// change when the new history comes back ("undo-history-changed"). Moves are not range-tested:
// the disabled buttons keep them in range and the audio side ignores positions outside the
// history. Main thread.
class CHistory : public CView
{
public:
	~CHistory() override;

	// Finds the buttons and the list, then follows the client's history.
	[[nodiscard]] CErrorChain* initChilds() override;
	// A chosen entry of the drop-down ("index"): the history moves to it.
	[[nodiscard]] CErrorChain* onPopupResult(CAttrMap& params) override;

	// "history-change": the list, the drop-down's "selected-item" and the buttons from the client.
	[[nodiscard]] virtual CErrorChain* onHistoryChange(); ZEM_HANDLER_LINE(onHistoryChange)
	// "redo-clicked": asks for the position after the current one.
	[[nodiscard]] virtual CErrorChain* onRedoClicked(); ZEM_HANDLER_LINE(onRedoClicked)
	// "undo-clicked": asks for the position before the current one.
	[[nodiscard]] virtual CErrorChain* onUndoClicked(); ZEM_HANDLER_LINE(onUndoClicked)

	CTarget<CAudioInterfaceClient*> interfaceClient;

private:
	// Undo disabled at the first entry, redo at the last; both without a history.
	[[nodiscard]] CErrorChain* updateButtons(std::int32_t position);
	void moveTo(std::int32_t position);
	// From the position the instance has now, so many steps (negative: back).
	[[nodiscard]] CErrorChain* moveBy(std::int32_t steps);

	CView* buttonUndo = nullptr;
	CView* buttonRedo = nullptr;
	CView* buttonSelect = nullptr;
	CValueList* historyList = nullptr;
};

} // namespace zem
