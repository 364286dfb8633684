#pragma once

#include "UI/CView.h"

namespace zem {

class CGraphLogLines : public CView
{
public:
	[[nodiscard]] virtual CErrorChain* onLinesUpdate() { return nullptr; }
};

} // namespace zem
