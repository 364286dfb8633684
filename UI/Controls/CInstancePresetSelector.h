#pragma once

#include "UI/CView.h"

namespace zem {

class CInstancePresetSelector : public CView
{
public:
	[[nodiscard]] virtual CErrorChain* onNextPreset() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onPrevPreset() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onTextChanged() { return nullptr; }
};

} // namespace zem
