/*
 * Keeps one flag, isA, and brings the button, its copy button, the two letters and the parameter
 * in line with it. Clicks, parameter updates, child creation and the copy button's late arrival
 * all go through setABState; only a click passes notify, which writes the parameter and runs
 * "on-ab".
 */
#include "UI/Controls/CButtonAB.h"

#include "Core/CErrorChain.h"
#include "Core/CNumberRounding.h"
#include "UI/CPluginControl.h"
#include "UI/CUIParam.h"

namespace zem {

ZEM_ERROR_SOURCE("UI/Controls/CButtonAB");

CButtonAB::~CButtonAB()
{
	copyButton.reset();
}

CErrorChain* CButtonAB::init()
{
	if (CErrorChain* error = CButton::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	isAbsentAllowed = true;
	abSlot = registerUIParam(CString(".ui-param-ab-state"), true);
	copyButton.bind(this, CString(), CString(), nullptr, CString("copy-button-path"));
	if (copyButton.get() == nullptr)
	{
		// The copy button is usually the next sibling and does not exist yet: it gets the state
		// when it is ready.
		const CString path = getAttrString("copy-button-path");
		if (!path.isEmpty())
			listenObject(resolveFullName(path), CString("view-ready"), CString("copy-button-ready"));
	}
	return ZEM_PASS_UP_OBJ(findObjectChecked(CString("ui.plugin-control"), pluginControl), getFullName());
}

CErrorChain* CButtonAB::initChilds()
{
	if (CErrorChain* error = CButton::initChilds())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (CErrorChain* error = findObjectChecked(CString(".labels"), labels))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (CErrorChain* error = findObjectChecked(CString(".labels.a"), labelA))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (CErrorChain* error = findObjectChecked(CString(".labels.b"), labelB))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// The state is unchanged here, so this call only draws it, now that the letters exist.
	return ZEM_PASS_UP_OBJ(setABState(isA, false), getFullName());
}

CErrorChain* CButtonAB::setABState(bool a, bool notify)
{
	if (a != isA)
	{
		// Stored before the parameter is written, so that an update coming back with the same
		// value does not count as a change.
		isA = a;
		if (notify)
		{
			if (CUIParam* param = hasNamedUIParamSlots() && isUIParamActive() ? getSlotUIParam(abSlot) : nullptr)
				param->setValue(0, param->getGroup(), CUIParamValues(a ? 0.0 : 1.0));
			if (pluginControl != nullptr)
				if (CErrorChain* error = pluginControl->runEvent(CString("on-ab")))
					return ZEM_PASS_UP_OBJ(error, getFullName());
		}
	}
	// Reached even when the state is the same: initChilds and onCopyButtonReady rely on this to
	// draw the current state on views that have just appeared.
	const CString state("b-state");
	CButton* copy = copyButton.get();
	if (CErrorChain* error = isA ? unsetState(state, true) : setState(state, true))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (copy != nullptr)
		if (CErrorChain* error = isA ? copy->unsetState(state, true) : copy->setState(state, true))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	// The letters are null until initChilds has found them, and a parameter update may come
	// earlier; initChilds then draws the state.
	if (labelA == nullptr || labelB == nullptr)
		return nullptr;
	const CString selection("Selection");
	const CString own("ButtonAB");
	// In state A letter a gets "Selection" and letter b "ButtonAB"; in state B they swap.
	if (CErrorChain* error = labelA->setAttr(CString("color"), isA ? selection : own, true))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(labelB->setAttr(CString("color"), isA ? own : selection, true), getFullName());
}

CErrorChain* CButtonAB::onMouseRelease(CAttrMap& params)
{
	// The exchange may fail; the button must not stay drawn pressed then.
	CErrorChain* error = setABState(!isA, true);
	CErrorChain* releaseError = CButton::onMouseRelease(params);
	if (error != nullptr)
	{
		CErrorChain::logAndRelease(releaseError);
		return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	return ZEM_PASS_UP_OBJ(releaseError, getFullName());
}

CErrorChain* CButtonAB::onUIParamUpdate(const CUIParamUpdateInfo& info)
{
	// The base handles its own activity slot first and ignores others; this class then reacts to
	// the A/B slot alone.
	if (CErrorChain* error = CButton::onUIParamUpdate(info))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (info.slotIndex != abSlot || info.uiParam == nullptr)
		return nullptr;
	// The parameter counts the other way round from the flag: 0 is A, so a value of 1 gives false.
	const bool a = roundToInt32(info.uiParam->getValue(0, info.uiParam->getGroup())[0]) == 0;
	return ZEM_PASS_UP_OBJ(setABState(a, false), getFullName());
}

CErrorChain* CButtonAB::onPressedChange(bool pressed)
{
	if (labels == nullptr || labelA == nullptr || labelB == nullptr)
		return nullptr;
	// Both letters take the border together, whichever is current; releasing sets an empty one.
	const CString border(pressed ? "LT1 BR-1" : "");
	if (CErrorChain* error = labelA->setAttr(CString("outer-border"), border, true))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	return ZEM_PASS_UP_OBJ(labelB->setAttr(CString("outer-border"), border, true), getFullName());
}

CErrorChain* CButtonAB::onCopyButtonReady()
{
	return ZEM_PASS_UP_OBJ(setABState(isA, false), getFullName());
}

} // namespace zem
