#pragma once

#include "UI/CView.h"

namespace zem {

class CFrame : public CView
{
public:
	[[nodiscard]] virtual CErrorChain* onCaptionChanged() { return nullptr; }
};

} // namespace zem
