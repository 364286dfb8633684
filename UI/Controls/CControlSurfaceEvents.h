#pragma once

#include "Core/CClassDescriptor.h"
#include "UI/Controls/CControlSurfaceBase.h"

#include <cstdint>

namespace zem {

class CAttrMap;
class CAttrValue;

// The surface's attribute and event handlers ("ui:control-surface"). The mouse, the timers, the
// CSV files and the commands come with their own work; until then their events change nothing.
// Main thread only.
class CControlSurfaceEvents : public CControlSurfaceBase
{
public:
	// Raises "colorized-bands-enable-changed" when the value changes.
	[[nodiscard]] virtual CErrorChain* attrColorizedBandsEnable(CAttrValue& value); ZEM_HANDLER_LINE(attrColorizedBandsEnable)
	[[nodiscard]] virtual CErrorChain* attrIsBandHidingEnabled(CAttrValue& value); ZEM_HANDLER_LINE(attrIsBandHidingEnabled)
	[[nodiscard]] virtual CErrorChain* attrIsCrosshairShown(CAttrValue& value); ZEM_HANDLER_LINE(attrIsCrosshairShown)
	[[nodiscard]] virtual CErrorChain* attrIsGluedMode(CAttrValue& value); ZEM_HANDLER_LINE(attrIsGluedMode)
	[[nodiscard]] virtual CErrorChain* attrIsSliderMode(CAttrValue& value); ZEM_HANDLER_LINE(attrIsSliderMode)
	[[nodiscard]] virtual CErrorChain* attrUIStyleShadowHidden(CAttrValue& value); ZEM_HANDLER_LINE(attrUIStyleShadowHidden)
	[[nodiscard]] virtual CErrorChain* attrUpdateFPS(CAttrValue& value); ZEM_HANDLER_LINE(attrUpdateFPS)
	[[nodiscard]] virtual CErrorChain* onAutoScrollTimer() { return nullptr; } ZEM_HANDLER_LINE(onAutoScrollTimer)
	[[nodiscard]] virtual CErrorChain* onCopyGroup(CAttrMap&) { return nullptr; } ZEM_HANDLER_LINE(onCopyGroup)
	[[nodiscard]] virtual CErrorChain* onCSVLoad() { return nullptr; } ZEM_HANDLER_LINE(onCSVLoad)
	[[nodiscard]] virtual CErrorChain* onCSVSave() { return nullptr; } ZEM_HANDLER_LINE(onCSVSave)
	[[nodiscard]] virtual CErrorChain* onDisableFreeformDrawing() { return nullptr; } ZEM_HANDLER_LINE(onDisableFreeformDrawing)
	[[nodiscard]] CErrorChain* onDynamicPaletteUpdated() override; ZEM_HANDLER_LINE(onDynamicPaletteUpdated)
	[[nodiscard]] virtual CErrorChain* onFreqNotifyTimer() { return nullptr; } ZEM_HANDLER_LINE(onFreqNotifyTimer)
	[[nodiscard]] virtual CErrorChain* onMinMaxUpdate(CAttrMap& params); ZEM_HANDLER_LINE(onMinMaxUpdate)
	[[nodiscard]] virtual CErrorChain* onPerformCSVLoad(CAttrMap&) { return nullptr; } ZEM_HANDLER_LINE(onPerformCSVLoad)
	[[nodiscard]] virtual CErrorChain* onPerformCSVSave(CAttrMap&) { return nullptr; } ZEM_HANDLER_LINE(onPerformCSVSave)
	[[nodiscard]] virtual CErrorChain* onReset(CAttrMap&) { return nullptr; } ZEM_HANDLER_LINE(onReset)
	// "sel-next" / "sel-prev": the next point to the right / left becomes the selection.
	[[nodiscard]] virtual CErrorChain* onSelNext(); ZEM_HANDLER_LINE(onSelNext)
	[[nodiscard]] virtual CErrorChain* onSelPrev(); ZEM_HANDLER_LINE(onSelPrev)
	[[nodiscard]] virtual CErrorChain* onToggleFreeformDrawing(CAttrMap&) { return nullptr; } ZEM_HANDLER_LINE(onToggleFreeformDrawing)
	// The posted readout update arrived: the readouts are computed, the next change may post again.
	[[nodiscard]] virtual CErrorChain* onUpdateExportedReadouts(); ZEM_HANDLER_LINE(onUpdateExportedReadouts)
	[[nodiscard]] virtual CErrorChain* onUpdateTimer() { return nullptr; } ZEM_HANDLER_LINE(onUpdateTimer)

	// ---- Band modes, readouts and the unhold timer ----
	// The unhold timer ticked: it goes, and the values held during the gesture come through.
	[[nodiscard]] virtual CErrorChain* onUnholdTimer(); ZEM_HANDLER_LINE(onUnholdTimer)
	// The filter-type popup's answer: the chosen type for every selected band, one step each;
	// the remove entry removes the band.
	[[nodiscard]] CErrorChain* onPopupResult(CAttrMap& params) override;

	bool isStyleShadowHidden() const { return isShadowHidden; }
	bool isCrosshair() const { return isCrosshairShown; }
	bool isBandHidingEnabled() const { return isBandHiding; }
	bool isGluedMode() const { return isGlued; }
	bool isSliderMode() const { return isSlider; }
	double getUpdateFPS() const { return updateFPS; }

protected:
	bool isShadowHidden = true;
	bool isBandHiding = false;
	bool isGlued = false;
	bool isSlider = false;
	double updateFPS = 0.0;
};

} // namespace zem
