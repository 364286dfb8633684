/*
 * Turns key events arriving at a window into key-press and key-release events on the view that has
 * the key focus, and changes that focus. Both handlers go through routeKey, which notes the
 * modifiers, and buildKeyEvent, which translates the code and checks the target. The focus lives
 * in the shared data, so the view that gets the key may belong to another window than the one that
 * received it.
 */
#include "UI/CWindowRenderer.h"

#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "UI/CKeyCodes.h"
#include "UI/CView.h"

#include <cstdint>

namespace zem {

ZEM_ERROR_SOURCE("UI/CWindowRenderer");

namespace {

bool flagParam(CAttrMap& params, const char* name)
{
	CAttrValue* value = params.findValueCStr(name);
	return value != nullptr && value->getBool();
}

// With the control modifier only the edit commands and the caret keys survive; everything
// else becomes 0 (no event).
std::int32_t controlKeyCode(std::int32_t code, bool shift)
{
	switch (code)
	{
	case 'A':
	case 'a':
		return kKeySelectAll;
	case 'X':
	case 'x':
		return kKeyCut;
	case 'C':
	case 'c':
		return kKeyCopy;
	case 'V':
	case 'v':
		return kKeyPaste;
	case 'Z':
	case 'z':
		return shift ? kKeyRedo : kKeyUndo;
	case 'Y':
	case 'y':
		return kKeyRedo;
	case kKeyForwardDelete:
	case kKeyBackspace:
	case kKeyHome:
	case kKeyEnd:
	case kKeyLeft:
	case kKeyRight:
		return code;
	case kKeyInsert:
		return kKeyCopy;
	default:
		return 0;
	}
}

} // namespace

// The control mapping runs first, so Ctrl+Shift+Z is already redo when the shift tests below are
// reached. A result of 0 means the key makes no event.
std::int32_t translateKeyCode(std::int32_t code, bool ctrl, bool shift)
{
	if (ctrl)
		code = controlKeyCode(code, shift);
	if (code == 0 || code == kKeyNoEvent1 || code == kKeyNoEvent2)
		return 0;
	if (shift && code == kKeyInsert)
		return kKeyPaste;
	// Reached by an undo code that came in as such, without control; with control, controlKeyCode
	// has already looked at shift.
	if (shift && code == kKeyUndo)
		return kKeyRedo;
	return code;
}

CErrorChain* CWindowRenderer::onKeyPress(CAttrMap& params)
{
	return ZEM_PASS_UP(routeKey(params, true));
}

CErrorChain* CWindowRenderer::onKeyRelease(CAttrMap& params)
{
	return ZEM_PASS_UP(routeKey(params, false));
}

CErrorChain* CWindowRenderer::routeKey(CAttrMap& params, bool press)
{
	// Recorded before the blocked test, so the shared modifier state stays current even when this
	// window drops the key.
	if (CWindowSharedData* shared = sharedData.get())
		shared->hidInfo.updateModifiersFromEvent(params);
	if (getAttrBool("is-blocked"))
		return nullptr;
	return ZEM_PASS_UP(buildKeyEvent(params, press));
}

CErrorChain* CWindowRenderer::buildKeyEvent(CAttrMap& params, bool press)
{
	const bool alt = flagParam(params, "is-alt");
	const bool ctrl = flagParam(params, "is-ctrl");
	const bool shift = flagParam(params, "is-shift");
	CAttrValue* keycode = params.findValueCStr("keycode");
	// A missing keycode reads as 0 and ends as no event.
	const std::int32_t code = translateKeyCode(keycode != nullptr ? keycode->getInt() : 0, ctrl, shift);
	if (code == 0)
		return nullptr;
	const CWindowSharedData* shared = sharedData.get();
	CView* target = shared != nullptr ? shared->getKeyFocusView() : nullptr;
	if (target == nullptr || !isViewEnabled(target))
		return nullptr;
	// A focused view in a window below a modal one takes no keys either, whichever window
	// received them.
	if (CWindowRenderer* owner = target->getWindowRenderer(); owner != nullptr && owner->getAttrBool("is-blocked"))
		return nullptr;
	CAttrMap event;
	event.findOrInsertCStr("is-alt")->value.setInt(alt ? 1 : 0);
	event.findOrInsertCStr("is-ctrl")->value.setInt(ctrl ? 1 : 0);
	event.findOrInsertCStr("is-shift")->value.setInt(shift ? 1 : 0);
	event.findOrInsertCStr("keycode")->value.setInt(code);
	return ZEM_PASS_UP(target->runEvent(CString(press ? "key-press" : "key-release"), event));
}

CErrorChain* CWindowRenderer::onFocusLost()
{
	// Equal times keep the focus: it is dropped only when the current frame is later than
	// keyFocusTime.
	CWindowSharedData* shared = sharedData.get();
	// A focus a text view took in this very frame stays.
	if (shared == nullptr || !(shared->frameTime > keyFocusTime))
		return nullptr;
	return ZEM_PASS_UP(shared->setKeyFocus(nullptr, false));
}

CErrorChain* CWindowRenderer::onChangeKeyFocus(CAttrMap& params)
{
	CWindowSharedData* shared = sharedData.get();
	if (shared == nullptr)
		return nullptr;
	CAttrValue* path = params.findValueCStr("key-focus-view");
	const CString name = path != nullptr ? path->getString() : CString();
	// An empty path, an unknown object or one that is no view gives null, which clears the focus
	// just as onFocusLost does.
	auto* view = name.isEmpty() ? nullptr : dynamic_cast<CView*>(findObject(name));
	return ZEM_PASS_UP(shared->setKeyFocus(view, flagParam(params, "is-tab")));
}

} // namespace zem
