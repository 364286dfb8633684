#pragma once

#include "Core/CObject.h"

namespace zem {

class CParamInterfaceClient : public CObject
{
public:
	[[nodiscard]] virtual CErrorChain* onUpdateUndoHistory() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onUpdateParamInfo() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onUpdateParam() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onUpdateRegistry() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onRegistryData() { return nullptr; }
};

} // namespace zem
