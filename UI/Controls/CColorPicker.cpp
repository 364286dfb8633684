/*
 * Edits a palette colour through a set of bound sub-controls. Selecting a list entry binds
 * currentColor, loads the controls from it and moves the pad and strip to its tone. Edits travel
 * the other way: mouse drags change hue, saturation and value, control events raise pending flags,
 * and onUpdateTimer writes what is pending. Tone goes by way of the readout's hex text, which both
 * directions share, while text typed there is written without waiting for the tick. The references
 * must be bound before any of this, as initChilds does.
 */
#include "UI/Controls/CColorPicker.h"

#include "Core/CErrorChain.h"
#include "Core/CLogWriter.h"
#include "Core/CStringList.h"
#include "UI/CDynamicColor.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "UI/CUIParam.h"
#include "UI/CValueList.h"
#include "UI/CViewArea.h"
#include "UI/ColorArithmetic.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CColorFill.h"
#include "UI/Controls/CPicture.h"
#include "UI/Controls/CReadOut.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace zem {

ZEM_ERROR_SOURCE("UI/Controls/CColorPicker");

namespace {

const CString kOpacity("opacity");
const CString kIsHidden("is-hidden");
// The attribute holding a slider's position: loadControls writes it and the tick reads it back.
const CString kSharedValue("shared-attribute-value");

} // namespace

CColorPicker::~CColorPicker()
{
	resetReferences();
}

// The casts give the list one element type. currentColor is released here too, although
// bindReferences leaves it out: selectColor binds it.
void CColorPicker::resetReferences()
{
	for (CTargetBase* reference :
		{static_cast<CTargetBase*>(&colorFill), static_cast<CTargetBase*>(&colorList), static_cast<CTargetBase*>(&colorListObject),
			static_cast<CTargetBase*>(&colorReadout), static_cast<CTargetBase*>(&grad), static_cast<CTargetBase*>(&gradSelector),
			static_cast<CTargetBase*>(&spec), static_cast<CTargetBase*>(&specSelector), static_cast<CTargetBase*>(&updateTimer),
			static_cast<CTargetBase*>(&brightnessParam), static_cast<CTargetBase*>(&contrastParam),
			static_cast<CTargetBase*>(&enabledCheckbox), static_cast<CTargetBase*>(&opacityParam),
			static_cast<CTargetBase*>(&editGroupBrightness), static_cast<CTargetBase*>(&editGroupContrast),
			static_cast<CTargetBase*>(&editGroupEnabled), static_cast<CTargetBase*>(&editGroupOpacity),
			static_cast<CTargetBase*>(&editGroupTone), static_cast<CTargetBase*>(&currentColor)})
		reference->reset();
}

CErrorChain* CColorPicker::init()
{
	if (CErrorChain* error = CView::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	isPadDrag = isStripDrag = isApplyingTone = false;
	// Everything starts as pending; selectColor lowers the contrast, opacity and tone flags once
	// it has loaded a colour.
	isBrightnessPending = isContrastPending = isEnabledPending = isOpacityPending = isTonePending = true;
	return nullptr;
}

void CColorPicker::bindReferences()
{
	struct Binding
	{
		CTargetBase* reference;
		const char* attribute;
	};
	const Binding bindings[] = {{&colorFill, "color-fill"}, {&colorList, "color-list"}, {&colorListObject, "color-list-object"},
		{&colorReadout, "color-readout"}, {&grad, "grad"}, {&gradSelector, "grad-selector"}, {&spec, "spec"},
		{&specSelector, "spec-selector"}, {&updateTimer, "update-timer"}, {&brightnessParam, "brightness-param"},
		{&contrastParam, "contrast-param"}, {&enabledCheckbox, "enabled-checkbox"}, {&opacityParam, "opacity-param"},
		{&editGroupBrightness, "edit-group-brightness"}, {&editGroupContrast, "edit-group-contrast"},
		{&editGroupEnabled, "edit-group-enabled"}, {&editGroupOpacity, "edit-group-opacity"}, {&editGroupTone, "edit-group-tone"}};
	// Each target is bound by the name of an attribute of this picker, not by a fixed path, so the
	// description decides which views take part.
	for (const Binding& binding : bindings)
	{
		binding.reference->bind(this, emptyString, emptyString, nullptr, CString(binding.attribute));
		binding.reference->setRequired(true);
	}
}

CErrorChain* CColorPicker::initChilds()
{
	if (CErrorChain* error = CView::initChilds())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	bindReferences();
	// The neutral start is saturation 0, value 1 and hue 1. It needs the bound selectors, and it
	// remains if the selection below yields no colour.
	setPadFromPoint(0.0, 0.0);
	setHueFromPoint(0.0);
	colorListObject.listenEvent(CString("selected-paragraph-changed"), CString("color-index-update"));
	brightnessParam.listenEvent(CString("value-changed"), CString("brightness-update"));
	colorReadout.listenEvent(CString("text-changed"), CString("color-readout-changed"));
	contrastParam.listenEvent(CString("value-changed"), CString("contrast-update"));
	enabledCheckbox.listenEvent(CString("state-changed"), CString("enabled-update"));
	opacityParam.listenEvent(CString("value-changed"), CString("opacity-update"));
	updateTimer.listenEvent(CString("tick"), CString("update-timer"));
	// Called directly, since a selection made before the subscriptions above raises no event here.
	if (CErrorChain* error = onColorIndexUpdate())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	listenObject(CString("ui.palette"), CString("palette-updated-from-param"), CString("palette-updated-from-param"));
	return nullptr;
}

// ---- Events ----

CErrorChain* CColorPicker::onBrightnessUpdate()
{
	isBrightnessPending = true;
	return nullptr;
}

CErrorChain* CColorPicker::onColorReadoutChanged()
{
	CDynamicColor* colour = currentColor.get();
	CReadOut* readout = colorReadout.get();
	// A colour whose tone is locked ignores the text, so the readout can change without reaching
	// the palette.
	if (colour == nullptr || readout == nullptr || !colour->isToneEditable)
		return nullptr;
	// What the user typed is stored as it is, never read as a reference.
	if (CErrorChain* error = colour->setAttrLiteral(CString("tone"), readout->getAttrString("title"), true))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// The strip and the pad show the typed colour at once.
	syncPadFromReadout();
	return nullptr;
}

CErrorChain* CColorPicker::onColorIndexUpdate()
{
	return ZEM_PASS_UP_OBJ(selectColor(), getFullName());
}

CErrorChain* CColorPicker::onContrastUpdate()
{
	isContrastPending = true;
	return nullptr;
}

CErrorChain* CColorPicker::onEnabledUpdate()
{
	isEnabledPending = true;
	return nullptr;
}

CErrorChain* CColorPicker::onOpacityUpdate()
{
	isOpacityPending = true;
	return nullptr;
}

CErrorChain* CColorPicker::onPaletteUpdatedFromParam()
{
	return ZEM_PASS_UP_OBJ(selectColor(), getFullName());
}

// ---- Selection ----

CErrorChain* CColorPicker::selectColor()
{
	CValueList* list = colorList.get();
	CTextView* listView = colorListObject.get();
	if (list == nullptr || listView == nullptr)
		return nullptr;
	// The selection lives in the view's wrapper: "selected-paragraph" is only the first one.
	const std::int32_t index =
		listView->wrapper != nullptr ? listView->wrapper->selectedParagraph : listView->getAttrInt("selected-paragraph");
	const CStringList& items = list->getValues();
	// An index outside the list gives an empty text, which cannot split into two pieces and so
	// leaves the current colour alone.
	const CString text = index >= 0 && index < items.count() ? *items[index] : CString();
	CStringList pieces;
	text.split(pieces, U';', false, true);
	// Colour entries end with ";" and the entry's name; group titles and separators have none.
	if (pieces.count() != 2)
		return nullptr;
	// An entry "Frame;frame" binds "ui.palette.frame". This happens before the controls are loaded
	// because their change events lead to handlers that act on currentColor; bound later, they
	// would write the new values into the previous colour.
	currentColor.bind(this, CString("ui.palette.") + *pieces[1], emptyString, nullptr, emptyString);
	currentColor.setRequired(true);
	CDynamicColor* colour = currentColor.get();
	if (colour == nullptr)
		return nullptr;
	if (CErrorChain* error = loadControls(*colour))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// Needs the readout already loaded, as the tone is taken from its text.
	syncPadFromReadout();
	// The writes above raised the controls' own change events; only the brightness and the
	// switch stay pending, so that the next tick writes them back as the controls map them.
	isContrastPending = isOpacityPending = isTonePending = false;
	return nullptr;
}

CErrorChain* CColorPicker::loadControls(CDynamicColor& colour)
{
	if (CReadOut* readout = colorReadout.get())
		if (CErrorChain* error = readout->setAttrLiteral(CString("title"), colour.getAttrString("tone"), true))
			return ZEM_PASS_UP(error);
	if (CUIParam* param = brightnessParam.get())
	{
		// Maps the brightness to a slider position from 0 to 1: with a range of 20 to 100, a
		// brightness of 50 gives 30 / 80 = 0.375. The tick applies the inverse.
		const double range = colour.editableBrightnessMax - colour.editableBrightnessMin;
		// An entry without a brightness range has nothing to show: the slider rests at 0.
		const double position = range > 0.0 ? clamp01((colour.getAttrDouble("brightness") - colour.editableBrightnessMin) / range) : 0.0;
		if (CErrorChain* error = param->setAttrDouble(kSharedValue, position, true))
			return ZEM_PASS_UP(error);
	}
	const std::int32_t on = colour.getAttrDouble("brightness") > 0.0 ? 1 : 0;
	if (CButton* button = enabledCheckbox.get())
	{
		if (CErrorChain* error = button->setAttrInt(CString("is-active"), on, true))
			return ZEM_PASS_UP(error);
		// The button's parent keeps its own "checked" state, so both are written to agree; a
		// button without a parent is enough by itself.
		if (CObject* checkbox = button->getParent())
			if (CErrorChain* error = checkbox->setAttrInt(CString("checked"), on, true))
				return ZEM_PASS_UP(error);
	}
	// The slider runs against the contrast: a contrast of 0.75 puts it at 0.25. The tick subtracts
	// from 1 again, so both places must change together.
	if (CUIParam* param = contrastParam.get())
		if (CErrorChain* error = param->setAttrDouble(kSharedValue, 1.0 - colour.getAttrDouble("contrast"), true))
			return ZEM_PASS_UP(error);
	if (CUIParam* param = opacityParam.get())
		if (CErrorChain* error = param->setAttrDouble(kSharedValue, colour.getAttrDouble("opacity"), true))
			return ZEM_PASS_UP(error);
	return ZEM_PASS_UP(showFeatureGroups(colour));
}

// Shows the controls this colour can use. The brightness slider and the check box are
// alternatives: isEnabledEditable decides which one is hidden, while isBrightnessEditable sets the
// opacity of both. A colour with both flags thus shows the check box alone.
CErrorChain* CColorPicker::showFeatureGroups(const CDynamicColor& colour)
{
	const std::int32_t tone = colour.isToneEditable ? 1 : 0;
	struct Write
	{
		CView* view;
		// Refers to the constants at the top, which outlive this table.
		const CString& name;
		std::int32_t value;
	};
	const bool isSwitch = colour.isEnabledEditable;
	const Write writes[] = {{grad.get(), kOpacity, tone}, {spec.get(), kOpacity, tone}, {gradSelector.get(), kIsHidden, 1 - tone},
		{specSelector.get(), kIsHidden, 1 - tone}, {editGroupBrightness.get(), kOpacity, colour.isBrightnessEditable ? 1 : 0},
		{editGroupContrast.get(), kOpacity, colour.isContrastEditable ? 1 : 0},
		{editGroupEnabled.get(), kOpacity, colour.isBrightnessEditable ? 1 : 0},
		{editGroupOpacity.get(), kOpacity, colour.isOpacityEditable ? 1 : 0}, {editGroupTone.get(), kOpacity, tone},
		{editGroupBrightness.get(), kIsHidden, isSwitch ? 1 : 0}, {editGroupEnabled.get(), kIsHidden, isSwitch ? 0 : 1}};
	for (const Write& write : writes)
		if (write.view != nullptr)
			if (CErrorChain* error = write.view->setAttrInt(write.name, write.value, true))
				return ZEM_PASS_UP(error);
	return nullptr;
}

// ---- Pad and strip ----

double CColorPicker::scaleK() const
{
	return visualScale();
}

// Turns a point in pixels into saturation and value, the value growing upward. At scale 2 the pad
// is 512 pixels long, so the point (128, 128) gives saturation 0.25 and value 0.75. Raises no
// pending flag: callers acting on a user's drag do that, while those that merely show a colour
// must not.
void CColorPicker::setPadFromPoint(double x, double y)
{
	const double k = scaleK();
	saturation = clamp01(x / (kPadSize * k));
	value = 1.0 - clamp01(y / (kPadSize * k));
	if (CPicture* selector = gradSelector.get())
	{
		// Placed from the clamped values, not from x and y, so the mark stays at the pad's edge
		// when the pointer leaves it. In the example above both borders become (64 - 15) * 2 = 98.
		selector->viewArea()->setOuterBorderLeft((saturation * kPadSize - kSelectorOffset) * k);
		selector->viewArea()->setOuterBorderTop(((1.0 - value) * kPadSize - kSelectorOffset) * k);
	}
}

void CColorPicker::setHueFromPoint(double y)
{
	const double k = scaleK();
	// Hue is 1 at the top of the strip and 0 at its bottom: at scale 1, y = 64 gives 0.75.
	hue = 1.0 - clamp01(y / (kPadSize * k));
	hueRgb = CColor::hueToRgb(hue);
	if (CColorFill* fill = colorFill.get())
	{
		// Built from the pure hue, without saturation or value.
		fill->color.buildRamp(toByte(hueRgb.red), toByte(hueRgb.green), toByte(hueRgb.blue), 0.5, 1.0, 0.0);
		fill->invalidate();
	}
	if (CPicture* selector = specSelector.get())
		selector->viewArea()->setOuterBorderTop(-kPadSize * hue * k);
}

CErrorChain* CColorPicker::updateReadoutFromPad()
{
	CDynamicColor* colour = currentColor.get();
	CReadOut* readout = colorReadout.get();
	if (colour == nullptr || readout == nullptr || !colour->isToneEditable)
		return nullptr;
	int bytes[3];
	const double components[3] = {hueRgb.red, hueRgb.green, hueRgb.blue};
	for (int i = 0; i < 3; ++i)
	{
		// Saturation blends the pure hue towards white, then value darkens the result. For red (1,
		// 0, 0) with saturation and value 0.5, red becomes 0.5 and the others 0.25, which round to
		// 128, 64 and 64: "804040".
		const double whitened = clamp01(components[i] + (1.0 - components[i]) * (1.0 - saturation));
		bytes[i] = static_cast<int>(std::lround(whitened * value * 255.0));
	}
	// Each byte lies within 0 to 255, so the six digits and the terminator fit.
	char text[8];
	std::snprintf(text, sizeof text, "%02x%02x%02x", bytes[0], bytes[1], bytes[2]);
	if (CErrorChain* error = readout->setAttrLiteral(CString("title"), CString(text), true))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// Lowered only after the text was written, so a failed write is tried again at the next tick.
	isTonePending = false;
	return nullptr;
}

// The reverse of updateReadoutFromPad. Text that gives no number leaves the pad and strip where
// they are.
void CColorPicker::syncPadFromReadout()
{
	if (isApplyingTone)
		return;
	CReadOut* readout = colorReadout.get();
	if (readout == nullptr)
		return;
	// The "$" makes the digits read as hexadecimal; -1 marks failure and lies outside the range of
	// six digits.
	const std::int32_t number = (CString("$") + readout->getAttrString("title")).toInt(-1);
	if (number == -1)
		return;
	double h = 0.0, s = 0.0, v = 0.0;
	// "ff8000" splits into 255, 128 and 0.
	rgbToHsv(((number >> 16) & 255) / 255.0, ((number >> 8) & 255) / 255.0, (number & 255) / 255.0, h, s, v);
	const double k = scaleK();
	// Goes through the pointer functions so that marks and fill follow as in a drag. The scale
	// cancels out: a hue of 0.75 becomes y = 64 * k, which setHueFromPoint turns back into 0.75.
	setHueFromPoint((1.0 - h) * kPadSize * k);
	setPadFromPoint(s * kPadSize * k, (1.0 - v) * kPadSize * k);
}

// ---- The tick ----

CDynamicColor* CColorPicker::pendingTarget()
{
	CDynamicColor* colour = currentColor.get();
	if (colour == nullptr)
		writeLogNamed("target null", getFullName());
	return colour;
}

// Handles tone first, then the other flags one by one. An error or a missing colour ends the tick,
// and the flags not yet reached wait for the next one.
CErrorChain* CColorPicker::onUpdateTimer()
{
	if (isTonePending)
	{
		CDynamicColor* colour = pendingTarget();
		if (colour == nullptr)
			return nullptr;
		if (CErrorChain* error = updateReadoutFromPad())
			return ZEM_PASS_UP_OBJ(error, getFullName());
		if (colour->isToneEditable)
		{
			CReadOut* readout = colorReadout.get();
			// While the tone is being written, syncPadFromReadout does nothing. Otherwise a change
			// raised by this write could move the pad and strip to the rounded hex colour in
			// mid-drag, and a grey, which carries no hue, would lose the strip's position.
			isApplyingTone = true;
			CErrorChain* error =
				readout != nullptr ? colour->setAttrLiteral(CString("tone"), readout->getAttrString("title"), true) : nullptr;
			// Lowered before the error is looked at, so a failed write cannot leave the
			// synchronising switched off.
			isApplyingTone = false;
			if (error != nullptr)
				return ZEM_PASS_UP_OBJ(error, getFullName());
		}
	}
	if (isBrightnessPending)
	{
		// Lowered before the write, unlike the tone flag: a failed write is not repeated, and a
		// change arriving meanwhile raises the flag again for the next tick.
		isBrightnessPending = false;
		CDynamicColor* colour = pendingTarget();
		if (colour == nullptr)
			return nullptr;
		CUIParam* param = brightnessParam.get();
		// The slider writes only colours without a switch, and the check box below only those with
		// one. Both flags can be pending together, as after selectColor, without two writes to
		// "brightness".
		if (colour->isBrightnessEditable && !colour->isEnabledEditable && param != nullptr)
		{
			const double min = colour->editableBrightnessMin, max = colour->editableBrightnessMax;
			// A position of 0.33 in a range of 20 to 100 gives 46.4, stored as 46.
			const double brightness = param->getAttrDouble("shared-attribute-value") * (max - min) + min;
			if (CErrorChain* error = colour->setAttrInt(CString("brightness"), static_cast<std::int32_t>(std::lround(brightness)), true))
				return ZEM_PASS_UP_OBJ(error, getFullName());
		}
	}
	if (isContrastPending)
	{
		isContrastPending = false;
		CDynamicColor* colour = pendingTarget();
		if (colour == nullptr)
			return nullptr;
		CUIParam* param = contrastParam.get();
		if (colour->isContrastEditable && param != nullptr)
			if (CErrorChain* error = colour->setAttrDouble(CString("contrast"), 1.0 - param->getAttrDouble("shared-attribute-value"), true))
				return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	if (isEnabledPending)
	{
		isEnabledPending = false;
		CDynamicColor* colour = pendingTarget();
		if (colour == nullptr)
			return nullptr;
		CButton* button = enabledCheckbox.get();
		if (colour->isBrightnessEditable && colour->isEnabledEditable && button != nullptr)
		{
			// The switch knows two states, so it writes an end of the range and ignores the
			// slider.
			const double brightness = button->getAttrBool("is-active") ? colour->editableBrightnessMax : colour->editableBrightnessMin;
			if (CErrorChain* error = colour->setAttrDouble(CString("brightness"), brightness, true))
				return ZEM_PASS_UP_OBJ(error, getFullName());
		}
	}
	if (isOpacityPending)
	{
		isOpacityPending = false;
		CDynamicColor* colour = pendingTarget();
		if (colour == nullptr)
			return nullptr;
		CUIParam* param = opacityParam.get();
		if (colour->isOpacityEditable && param != nullptr)
			if (CErrorChain* error = colour->setAttrDouble(CString("opacity"), param->getAttrDouble("shared-attribute-value"), true))
				return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	return nullptr;
}

// ---- Mouse ----

bool CColorPicker::pointerIn(CAttrMap& params, CView* view, double& x, double& y) const
{
	// With a view or area absent, x and y keep the caller's values.
	if (view == nullptr || view->viewArea() == nullptr || viewArea() == nullptr)
		return false;
	CAttrValue* px = params.findValueCStr("x");
	CAttrValue* py = params.findValueCStr("y");
	const CAreaRect& own = viewArea()->totalRect();
	const CAreaRect& area = view->viewArea()->totalRect();
	// Event coordinates count from this picker, so its origin is added and the sub-view's taken
	// away: 40 in a picker at 100 is 30 in a pad at 110. A coordinate absent from the event counts
	// as 0.
	x = (px != nullptr ? px->getDouble() : 0.0) + own.x - area.x;
	y = (py != nullptr ? py->getDouble() : 0.0) + own.y - area.y;
	// The far edges are outside: in a view 256 wide, 255.9 is a hit and 256 is not. x and y are
	// set even for a miss, which dragging relies on.
	return x >= 0.0 && x < area.width && y >= 0.0 && y < area.height;
}

CErrorChain* CColorPicker::onMousePress(CAttrMap& params)
{
	CDynamicColor* colour = currentColor.get();
	const bool hasTone = colour != nullptr && colour->isToneEditable;
	double x = 0.0, y = 0.0;
	if (pointerIn(params, grad.get(), x, y))
	{
		// A press on the pad is used up even when the tone is locked; it starts no drag and does
		// not reach CView.
		if (hasTone)
		{
			isPadDrag = true;
			setPadFromPoint(x, y);
			isTonePending = true;
		}
		return nullptr;
	}
	if (pointerIn(params, spec.get(), x, y))
	{
		if (hasTone)
		{
			isStripDrag = true;
			setHueFromPoint(y);
			isTonePending = true;
		}
		return nullptr;
	}
	return ZEM_PASS_UP_OBJ(CView::onMousePress(params), getFullName());
}

CErrorChain* CColorPicker::onMouseMove(CAttrMap& params)
{
	double x = 0.0, y = 0.0;
	if (isPadDrag)
	{
		// The result is ignored on purpose: a drag goes on outside the pad, and setPadFromPoint
		// clamps the point to its edge.
		pointerIn(params, grad.get(), x, y);
		setPadFromPoint(x, y);
		isTonePending = true;
		return nullptr;
	}
	if (!isStripDrag)
		return ZEM_PASS_UP_OBJ(CView::onMouseMove(params), getFullName());
	CDynamicColor* colour = currentColor.get();
	// Tested at every move, since the selection can change during the drag; the move is used up
	// either way.
	if (colour != nullptr && colour->isToneEditable)
	{
		pointerIn(params, spec.get(), x, y);
		setHueFromPoint(y);
		isTonePending = true;
	}
	return nullptr;
}

CErrorChain* CColorPicker::onMouseRelease(CAttrMap& params)
{
	// Ends either drag wherever the button is released. A tone still pending stays so, and the
	// next tick writes the last position.
	isPadDrag = isStripDrag = false;
	return ZEM_PASS_UP_OBJ(CView::onMouseRelease(params), getFullName());
}

} // namespace zem
