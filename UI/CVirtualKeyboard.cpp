/*
 * Opens a text field's keyboard popup and turns the key labels it reports into "key-press" events
 * on the field. Opening replaces the window's previous keyboard, whose path is kept as an
 * attribute of the window renderer. A press reads the caps button's state, maps the label to a
 * code and runs the event; the caps state lives in that button alone, as nothing here is stored
 * between calls.
 */
#include "UI/CVirtualKeyboard.h"

#include "Core/CAttrMap.h"
#include "Core/CAttrValue.h"
#include "Core/CErrorChain.h"
#include "Core/CString.h"
#include "UI/CKeyCodes.h"
#include "UI/CView.h"
#include "UI/CWindowRenderer.h"

namespace zem {

ZEM_ERROR_SOURCE("UI/CVirtualKeyboard");

namespace {

void putInt(CAttrMap& map, const char* name, std::int32_t value)
{
	map.findOrInsertCStr(name)->value.setInt(value);
}

CString textParam(CAttrMap& params, const char* name)
{
	CAttrValue* value = params.findValueCStr(name);
	return value != nullptr ? value->getString() : CString();
}

} // namespace

CErrorChain* CVirtualKeyboard::open(CView& field)
{
	CWindowRenderer* window = field.getWindowRenderer();
	// Read before the new popup opens, because its path overwrites this attribute at the end.
	const CString last = window != nullptr ? window->getAttrString("last-virtual-keyboard") : CString();
	// One keyboard per window: the previous field's goes first.
	if (CObject* previous = last.isEmpty() ? nullptr : field.findObject(last))
		if (CErrorChain* error = previous->runEvent(CString("close-window")))
			return ZEM_PASS_UP_OBJ(error, field.getFullName());
	CAttrMap params;
	params.findOrInsertCStr("popup-tag")->value.setFromString(field.getAttrString("virtual-keyboard-tag"));
	putInt(params, "is-popup-toggle-always-create", 1);
	params.findOrInsertCStr("window-alignment")->value.setFromString(CString("bottom-local-center"));
	if (CErrorChain* error = field.runEvent(CString("popup-toggle"), params))
		return ZEM_PASS_UP_OBJ(error, field.getFullName());
	if (window == nullptr)
		return nullptr;
	// Taken after the popup event, which may change the field's path. Without a popup path an
	// empty string is stored, and the next open then has nothing to close.
	const CString opened = field.localPopupPath != nullptr ? *field.localPopupPath : CString();
	return ZEM_PASS_UP_OBJ(window->setAttr(CString("last-virtual-keyboard"), opened, true), field.getFullName());
}

std::int32_t CVirtualKeyboard::keyCode(const CString& key, bool caps)
{
	static const struct
	{
		const char* label;
		std::int32_t code;
	} kNamedKeys[] = {{"OK", kKeyReturn}, {"Cancel", kKeyEscape}, {"Bkspace", kKeyBackspace}, {"Tab", kKeyTab}};
	// Whole labels are compared first; otherwise "Tab" would end up as its first letter, 't'.
	for (const auto& named : kNamedKeys)
		if (key.equals(named.label))
			return named.code;
	const std::int32_t first = key.isEmpty() ? -1 : static_cast<std::int32_t>(key.charAt(0));
	// Only A to Z is shifted: "Q" without caps gives 81 + 32 = 113, 'q', while digits and signs
	// keep their code.
	if (!caps && first >= 'A' && first <= 'Z')
		return first + ('a' - 'A');
	return first;
}

CErrorChain* CVirtualKeyboard::press(CView& field, CAttrMap& params)
{
	const CString key = textParam(params, "key");
	if (key.isEmpty())
		return nullptr;
	const CString capsPath = textParam(params, "caps-button");
	CObject* capsButton = capsPath.isEmpty() ? nullptr : field.findObject(capsPath);
	const bool caps = capsButton != nullptr && capsButton->getAttrBool("is-active");
	// Stays -1 for "CAPS" when no caps button is found; the field then gets a key-press with that
	// code.
	std::int32_t code = -1;
	if (key.equals("CAPS"))
	{
		if (capsButton != nullptr)
			return ZEM_PASS_UP_OBJ(capsButton->setAttrInt(CString("is-active"), caps ? 0 : 1, true), field.getFullName());
	}
	else
		code = keyCode(key, caps);
	CAttrMap press;
	putInt(press, "is-ctrl", 0);
	putInt(press, "is-shift", 0);
	putInt(press, "keycode", code);
	return ZEM_PASS_UP_OBJ(field.runEvent(CString("key-press"), press), field.getFullName());
}

} // namespace zem
