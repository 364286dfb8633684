#pragma once

#include "UI/Controls/CControlSurfaceVisual.h"

namespace zem {

class CControlSurface : public CControlSurfaceVisual
{
public:
	bool isStyleShadowHidden() const { return m_isStyleShadowHidden; }

	[[nodiscard]] virtual CErrorChain* attrColorizedBandsEnable(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrIsBandHidingEnabled(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrIsCrosshairShown(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrIsGluedMode(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrIsSliderMode(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* attrUiStyleShadowHidden(CAttrValue& value)
	{
		m_isStyleShadowHidden = value.getBool();
		return nullptr;
	}
	[[nodiscard]] virtual CErrorChain* attrUpdateFps(CAttrValue& /*value*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onAutoScrollTimer() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onCsvLoad() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onCsvSave() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onCopyGroup(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onDisableFreeformDrawing() { return nullptr; }
	[[nodiscard]] CErrorChain* onDynamicPaletteUpdated() override { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onFreqNotifyTimer() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onMinMaxUpdate(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onPerformCsvLoad(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onPerformCsvSave(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onReset(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onSelNext() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onSelPrev() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onToggleFreeformDrawing(CAttrMap& /*params*/) { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onUnholdTimer() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onUpdateExportedReadouts() { return nullptr; }
	[[nodiscard]] virtual CErrorChain* onUpdateTimer() { return nullptr; }

private:
	bool m_isStyleShadowHidden = true;
};

} // namespace zem
