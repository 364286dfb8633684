#pragma once

#include "UI/CView.h"

namespace zem {

class CHistory : public CView
{
public:
	[[nodiscard]] virtual CErrorChain* onHistoryChange() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onRedoClicked() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onUndoClicked() { return nullptr; }
};

} // namespace zem
