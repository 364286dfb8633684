// CTextView: the key focus, the keys, the clipboard events and the tab groups.
#include "UI/CTextView.h"
#include "UI/CTabGroup.h"

#include "Core/CAttrMap.h"
#include "Core/CAttrValue.h"
#include "Core/CErrorChain.h"
#include "UI/CKeyCodes.h"
#include "UI/CTextParagraph.h"
#include "UI/CTextWrapper.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"

namespace zem {

// Runs a text edit from gaining the key focus to losing it. onFocus keeps the first paragraph's
// text and shows the caret, onKeyPress hands the wrapper the keys it does not handle itself, and
// onBlur puts the kept text back or announces the new one, depending on the wrapper's cancelled
// flag. Keys that finish an edit only release or move the focus. The window's keyFocusTime is
// pushed ahead while a virtual keyboard opens and zeroed before a deliberate release. Copy and
// paste work on the whole text.
ZEM_ERROR_SOURCE("UI/CTextView");

namespace {

// The virtual keyboard's window opening must not take the focus it was opened for.
constexpr double kKeyboardFocusHoldOff = 0.2;

bool boolParam(CAttrMap& params, const char* name)
{
	CAttrValue* value = params.findValueCStr(name);
	return value != nullptr && value->getBool();
}

std::int32_t intParam(CAttrMap& params, const char* name)
{
	CAttrValue* value = params.findValueCStr(name);
	return value != nullptr ? value->getInt() : 0;
}

} // namespace

// ---- Focus ----

CErrorChain* CTextView::onFocus(CAttrMap& params)
{
	if (CErrorChain* error = CView::onFocus(params))
		return ZEM_PASS_UP(error);
	CWindowRenderer* window = getWindowRenderer();
	const CWindowSharedData* shared = getSharedData();
	if (window != nullptr && shared != nullptr)
		window->keyFocusTime = shared->frameTime;
	if (wrapper == nullptr)
		return nullptr;
	isFocused = true;
	// Taken before a key can change the text: onBlur restores it when the edit was cancelled.
	savedText = wrapper->getParagraph(0).text;
	// Paired with unlistenObject in onBlur, so the caret blinks only while the view has the focus.
	listenObject(cursorTimerName(), CString("tick"), CString("cursor-timer"));
	if (CErrorChain* error = updateLayout())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	const bool selectAll = isSelectAllOnFocus || boolParam(params, "is-tab");
	wrapper->showCaret(selectAll, isSelectAllOnFocus);
	if (isVirtualKeyboardApplied())
	{
		isVirtualKeyboardPending = true;
		// Replaces the stamp set above: at frame time 10.0 the window now holds 10.2.
		if (window != nullptr && shared != nullptr)
			window->keyFocusTime = shared->frameTime + kKeyboardFocusHoldOff;
		if (viewArea() != nullptr)
			viewArea()->requestAreaUpdate();
	}
	return ZEM_PASS_UP_OBJ(runCommand(CString("focus")), getFullName());
}

CErrorChain* CTextView::onBlur()
{
	if (CErrorChain* error = CView::onBlur())
		return ZEM_PASS_UP(error);
	if (wrapper == nullptr)
		return nullptr;
	if (isVirtualKeyboardApplied())
		if (CErrorChain* error = runEvent(CString("popup-toggle")))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	// Cleared before the title is restored below, because attrTitle ignores a title while the view
	// is focused unless isUpdateWhenFocused is set.
	isFocused = false;
	wrapper->hideCaret();
	unlistenObject(cursorTimerName(), CString("tick"));
	// Read once, before the "blur" command runs, so the branch below and the event's
	// "is-cancelled" always agree.
	const bool cancelled = wrapper->cancelled;
	if (CErrorChain* error = runCommand(CString("blur")))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	CErrorChain* ended = cancelled ? setAttr(CString("title"), savedText, true) : notifyTextChanged();
	if (ended != nullptr)
		return ZEM_PASS_UP_OBJ(ended, getFullName());
	// Sent for both outcomes. The text is read after a restore, so a cancelled edit does not
	// report the abandoned typing.
	CAttrMap event;
	event.findOrInsertCStr("text")->value.setFromString(wrapper->getParagraph(0).text);
	event.findOrInsertCStr("paragraph-index")->value.setInt(getAttrInt("paragraph-index"));
	event.findOrInsertCStr("is-cancelled")->value.setInt(cancelled ? 1 : 0);
	return ZEM_PASS_UP_OBJ(raiseEventParams(CString("editbox-text-changed"), event, false), getFullName());
}

CErrorChain* CTextView::onCursorTimer()
{
	if (wrapper != nullptr)
		wrapper->toggleCaretBlink();
	return nullptr;
}

CString CTextView::cursorTimerName() const
{
	const CObject* root = getRootView();
	return (root != nullptr ? *root : static_cast<const CObject&>(*this)).resolveFullName(CString(".window-renderer.cursor-timer"));
}

bool CTextView::isVirtualKeyboardApplied()
{
	if (!isVirtualKeyboardAllowed)
		return false;
	const CGlobalSettings* settings = globalSettings.get();
	return settings != nullptr && settings->getAttrBool("show-virtual-keyboard");
}

// The time is a point on the frame clock, not a duration. Zero drops the hold-off that onFocus may
// have set ahead of the current frame.
void CTextView::setFocusHoldOff(double time)
{
	if (CWindowRenderer* window = getWindowRenderer())
		window->keyFocusTime = time;
}

// ---- Keys ----

CErrorChain* CTextView::onKeyPress(CAttrMap& params)
{
	if (CErrorChain* error = CView::onKeyPress(params))
		return ZEM_PASS_UP(error);
	const bool ctrl = boolParam(params, "is-ctrl");
	const bool shift = boolParam(params, "is-shift");
	const std::int32_t code = intParam(params, "keycode");
	if (isAcceptEnter && code == kKeyReturn)
		return ZEM_PASS_UP_OBJ(changeKeyFocus(emptyString, false), getFullName());
	// Ctrl+Tab is not a focus move and goes on to the wrapper like other keys.
	if (code == kKeyTab && !ctrl)
		return ZEM_PASS_UP_OBJ(moveTabFocus(shift), getFullName());
	if (wrapper == nullptr)
		return nullptr;
	bool done = false;
	wrapper->onKey(code, ctrl, shift, done);
	// The key may have changed the text, so size and scrolling follow at once, even when the key
	// also ends the edit.
	if (CErrorChain* error = updateCompactSize())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (!done)
		return nullptr;
	// Escape is no focus change of its own: the renderer's "focus-lost" may end the edit at once.
	setFocusHoldOff(0.0);
	return ZEM_PASS_UP_OBJ(releaseKeyFocus(), getFullName());
}

// ---- Clipboard ----

CErrorChain* CTextView::onCopy()
{
	// Password text never reaches the clipboard, whatever asks for it.
	if (wrapper == nullptr || wrapper->isPassword())
		return nullptr;
	// The selection is only the means of copying the whole text; what was selected before is not
	// kept.
	wrapper->selectAll(false);
	wrapper->copySelection();
	wrapper->collapseSelection(true);
	return nullptr;
}

CErrorChain* CTextView::onPaste()
{
	// A read-only view (a readout) inserts nothing, so it has nothing to write back either.
	if (wrapper == nullptr || wrapper->readOnly)
		return nullptr;
	// Selecting everything first makes the paste replace the old text instead of adding to it.
	wrapper->showCaret(true, false);
	wrapper->deleteSelection(true);
	wrapper->paste();
	wrapper->hideCaret();
	return ZEM_PASS_UP_OBJ(notifyTextChanged(), getFullName());
}

// ---- Key focus and Tab order ----

CErrorChain* CTextView::changeKeyFocus(const CString& viewName, bool isTab)
{
	return ZEM_PASS_UP_OBJ(CTabGroup::changeKeyFocus(*this, viewName, isTab), getFullName());
}

CErrorChain* CTextView::moveTabFocus(bool backwards)
{
	// The readout of a temporary edit box steps from the view it edits.
	auto* owner = dynamic_cast<CTextView*>(findObject(getAttrString("temp-editbox-owner")));
	const CTextView& source = owner != nullptr ? *owner : *this;
	// A field in no tab group has nowhere to go: Tab ends its edit, as Enter does.
	if (source.tabGroupPath.isEmpty())
	{
		setFocusHoldOff(0.0);
		return ZEM_PASS_UP_OBJ(releaseKeyFocus(), getFullName());
	}
	CView* found = CTabGroup::findTarget(*this, source, source.tabGroupPath, backwards);
	// Without a target the key has no effect and the edit goes on.
	if (found == nullptr)
		return nullptr;
	auto* text = dynamic_cast<CTextView*>(found);
	// A view that is edited on click gets its edit opened, not just the key focus.
	if (text != nullptr && (text->isEditOnDoubleClick || text->isEditOnSingleClick))
		return ZEM_PASS_UP_OBJ(text->editParagraph(0, true), getFullName());
	return ZEM_PASS_UP_OBJ(changeKeyFocus(found->getFullName(), true), getFullName());
}

void CTextView::detachFromParent()
{
	// Leaves the group while the view is still attached to its parent.
	CTabGroup::leave(*this, tabGroupPath);
	CView::detachFromParent();
}

} // namespace zem
