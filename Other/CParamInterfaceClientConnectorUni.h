#pragma once

#include "Other/CParamInterfaceClientConnector.h"

namespace zem {

class CParamInterfaceClientConnectorUni : public CParamInterfaceClientConnector
{
public:
	[[nodiscard]] virtual CErrorChain* attrFps(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onTimer() { return nullptr; }
};

} // namespace zem
