#pragma once

#include "UI/Controls/CFrame.h"

namespace zem {

class CButton : public CFrame
{
public:
	[[nodiscard]] virtual CErrorChain* attrImageSetIndex(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrIsActive(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrIsItemListEmpty(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrIsTempPushed(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrSelectedItem(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrTitle(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrUiStyleShadowHidden(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onItemListUpdated() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onPopupToggleCheckPress(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onPopupToggleCheckRelease() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onSharedAttrToggle() { return nullptr; }
};

} // namespace zem
