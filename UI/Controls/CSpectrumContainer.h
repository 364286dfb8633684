#pragma once

#include "UI/CUIParamUpdateHandler.h"
#include "UI/CView.h"

namespace zem {

class CSpectrumContainer : public CView, public CUIParamUpdateHandler
{
public:
	[[nodiscard]] virtual CErrorChain* onFreeze(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onSpecimportListReady() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onSpecstaticListReady() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onUpdateSlotNames() { return nullptr; }
};

} // namespace zem
