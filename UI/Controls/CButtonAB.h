#pragma once

#include "UI/Controls/CButton.h"

namespace zem {

class CButtonAB : public CButton
{
public:
	[[nodiscard]] virtual CErrorChain* onCopyButtonReady() { return nullptr; }
};

} // namespace zem
