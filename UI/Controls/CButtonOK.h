#pragma once

#include "UI/Controls/CButton.h"

namespace zem {

class CButtonOK : public CButton
{
public:
	[[nodiscard]] virtual CErrorChain* onHideOkTitle() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onShowOkTitle() { return nullptr; }
};

} // namespace zem
