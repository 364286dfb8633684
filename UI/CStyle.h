#pragma once

#include "Core/CObject.h"

namespace zem {

class CStyle : public CObject
{
public:
	[[nodiscard]] virtual CErrorChain* attrUiFlatPanels(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrUiShadows(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrUiSpotlight(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrUiTextures(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onPaletteUpdated() { return nullptr; }
};

} // namespace zem
