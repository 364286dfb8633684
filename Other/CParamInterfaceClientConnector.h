#pragma once

#include "Core/CObject.h"

namespace zem {

class CParamInterfaceClientConnector : public CObject
{
public:
	[[nodiscard]] virtual CErrorChain* onProcessBaseData() { return nullptr; }
};

} // namespace zem
