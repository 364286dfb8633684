#pragma once

#include "Core/CObject.h"

namespace zem {

class CUIParam : public CObject
{
public:
	[[nodiscard]] virtual CErrorChain* attrBridge(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrElement(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrSharedAttributeValue(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onGroupChange(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onParamChange(CAttrMap& /*params*/) { return nullptr; }
};

} // namespace zem
