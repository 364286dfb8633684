#pragma once

#include "UI/CValueList.h"

namespace zem {

class CValueListAudio : public CValueList
{
public:
	[[nodiscard]] virtual CErrorChain* attrRoutingLabelShowAllGroups(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrValueCount(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onGroupChange(CAttrMap& /*params*/) { return nullptr; }
};

} // namespace zem
