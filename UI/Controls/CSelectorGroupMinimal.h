#pragma once

#include "UI/CView.h"

namespace zem {

class CSelectorGroupMinimal : public CView
{
public:
	[[nodiscard]] virtual CErrorChain* onUpdate() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onUpdateHint() { return nullptr; }
};

} // namespace zem
