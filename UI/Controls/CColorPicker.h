#pragma once

#include "Core/CTarget.h"
#include "Other/CColor.h"
#include "UI/CDynamicColor.h"
#include "UI/CTextView.h"
#include "UI/CUIParam.h"
#include "UI/CValueList.h"
#include "UI/CView.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CColorFill.h"
#include "UI/Controls/CPicture.h"
#include "UI/Controls/CReadOut.h"

namespace zem {

// The control of the colour editor window ("ui:color-picker"): edits one entry of the dynamic
// palette at a time through sub-controls found by the paths of its attributes — a hue strip
// and a saturation/value pad, a hex readout, brightness, contrast and opacity sliders, and an
// "Enable" check box for the switch entries. It draws nothing itself. Changes only mark a
// pending flag; the update timer's tick writes them, so that a drag writes each attribute at
// most once per tick. Main thread.
class CColorPicker : public CView
{
public:
	// Pad and strip length in layout units.
	static constexpr double kPadSize = 256.0;
	// Half the size of the pad's selector mark, layout units.
	static constexpr double kSelectorOffset = 15.0;

	CColorPicker() = default;
	~CColorPicker() override;

	[[nodiscard]] CErrorChain* init() override;
	// Binds the sub-controls, resets pad and strip, subscribes, and selects the list's entry.
	[[nodiscard]] CErrorChain* initChilds() override;
	[[nodiscard]] CErrorChain* onMouseMove(CAttrMap& params) override;
	[[nodiscard]] CErrorChain* onMousePress(CAttrMap& params) override;
	[[nodiscard]] CErrorChain* onMouseRelease(CAttrMap& params) override;

	// Event handlers, each "…-update" marks its change pending for the next tick.
	[[nodiscard]] virtual CErrorChain* onBrightnessUpdate(); ZEM_HANDLER_LINE(onBrightnessUpdate)
	// The user edited the hex readout: the tone is written at once.
	[[nodiscard]] virtual CErrorChain* onColorReadoutChanged(); ZEM_HANDLER_LINE(onColorReadoutChanged)
	[[nodiscard]] virtual CErrorChain* onColorIndexUpdate(); ZEM_HANDLER_LINE(onColorIndexUpdate)
	[[nodiscard]] virtual CErrorChain* onContrastUpdate(); ZEM_HANDLER_LINE(onContrastUpdate)
	[[nodiscard]] virtual CErrorChain* onEnabledUpdate(); ZEM_HANDLER_LINE(onEnabledUpdate)
	[[nodiscard]] virtual CErrorChain* onOpacityUpdate(); ZEM_HANDLER_LINE(onOpacityUpdate)
	[[nodiscard]] virtual CErrorChain* onPaletteUpdatedFromParam(); ZEM_HANDLER_LINE(onPaletteUpdatedFromParam)
	// The tick: writes the pending changes to the selected colour.
	[[nodiscard]] virtual CErrorChain* onUpdateTimer(); ZEM_HANDLER_LINE(onUpdateTimer)

	// Binds the colour of the list's selected entry and loads the controls from it; a selection
	// that is no colour entry changes nothing.
	[[nodiscard]] CErrorChain* selectColor();
	// Pointer geometry, pixels relative to the pad or the strip.
	void setPadFromPoint(double x, double y);
	void setHueFromPoint(double y);
	// The readout's hex text from hue, saturation and value.
	[[nodiscard]] CErrorChain* updateReadoutFromPad();
	// Moves strip and pad to the tone the readout shows.
	void syncPadFromReadout();

	double getSaturation() const { return saturation; }
	double getValue() const { return value; }
	double getHue() const { return hue; }
	bool isTonePendingNow() const { return isTonePending; }

	CTarget<CColorFill*> colorFill;
	CTarget<CValueList*> colorList;
	CTarget<CTextView*> colorListObject;
	CTarget<CReadOut*> colorReadout;
	CTarget<CPicture*> grad;
	CTarget<CPicture*> gradSelector;
	CTarget<CPicture*> spec;
	CTarget<CPicture*> specSelector;
	// Only listened to: the description puts an interval timer there.
	CTarget<CObject*> updateTimer;
	CTarget<CUIParam*> brightnessParam;
	CTarget<CUIParam*> contrastParam;
	CTarget<CButton*> enabledCheckbox;
	CTarget<CUIParam*> opacityParam;
	CTarget<CView*> editGroupBrightness;
	CTarget<CView*> editGroupContrast;
	CTarget<CView*> editGroupEnabled;
	CTarget<CView*> editGroupOpacity;
	CTarget<CView*> editGroupTone;
	// The palette entry being edited; unbound until the first colour entry is selected.
	CTarget<CDynamicColor*> currentColor;

private:
	void bindReferences();
	void resetReferences();
	[[nodiscard]] CErrorChain* loadControls(CDynamicColor& colour);
	[[nodiscard]] CErrorChain* showFeatureGroups(const CDynamicColor& colour);
	// The selected colour, or null after logging "target null".
	CDynamicColor* pendingTarget();
	// The pointer of a mouse event, relative to a sub-view; false when it lies outside it.
	bool pointerIn(CAttrMap& params, CView* view, double& x, double& y) const;
	double scaleK() const;

	double saturation = 0.0;
	double value = 0.0;
	double hue = 0.0;
	CColor::CRgb hueRgb{0.0, 0.0, 0.0};
	bool isPadDrag = false;
	bool isStripDrag = false;
	bool isApplyingTone = false;
	bool isBrightnessPending = true;
	bool isContrastPending = true;
	bool isEnabledPending = true;
	bool isOpacityPending = true;
	bool isTonePending = true;
};

} // namespace zem
