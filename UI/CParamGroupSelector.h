#pragma once

#include "Core/CObject.h"

#include <cstdint>

namespace zem {

class CParamGroupSelector : public CObject
{
public:
	[[nodiscard]] virtual CErrorChain* attrGroupIndex(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onUpdateGroupCount() { return nullptr; }

	// The editor's current channel group: until the selector follows its group parameter, the
	// fixed "group-index" (-1 without one). UI parameters read it once and then follow
	// "group-change" ("index").
	virtual std::int32_t getGroupIndex() const { return hasAttr("group-index") ? getAttrInt("group-index") : -1; }
};

} // namespace zem
