#pragma once

#include "UI/Controls/CWinDrag.h"

namespace zem {

class CWinErrorMessage : public CWinDrag
{
public:
	[[nodiscard]] virtual CErrorChain* onCopyToClipboard() { return nullptr; }
};

} // namespace zem
