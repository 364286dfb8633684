#pragma once

#include "UI/CView.h"

namespace zem {

class CGraphSampleRate : public CView
{
public:
	[[nodiscard]] virtual CErrorChain* onMinMaxFreqUpdate() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onSampleRateUpdate() { return nullptr; }
};

} // namespace zem
