#pragma once

#include "UI/Controls/CLevelMeterBase.h"

namespace zem {

class CLevelMeter : public CLevelMeterBase
{
public:
	[[nodiscard]] virtual CErrorChain* attrIsDensityMode(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrIsFlat(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onMinMaxUpdate() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onShowRulerChannels(CAttrMap& /*params*/) { return nullptr; }
};

} // namespace zem
