#pragma once

#include "Core/CObject.h"

namespace zem {

class CParamGroupController : public CObject
{
public:
	[[nodiscard]] virtual CErrorChain* onCopyGroupFrom(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onGroupChange(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onResetGroup() { return nullptr; }
};

} // namespace zem
