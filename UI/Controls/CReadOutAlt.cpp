// CReadOutAlt: init, the binding to the UI parameter, the focus cycle with the commit, the
// clipboard events, tab groups and the virtual keyboard.
#include "UI/Controls/CReadOutAlt.h"

#include "Core/CAttrMap.h"
#include "Core/CAttrValue.h"
#include "Core/CClipboard.h"
#include "Core/CErrorChain.h"
#include "UI/CColorSlotTable.h"
#include "UI/CTabGroup.h"
#include "UI/CUIParam.h"
#include "UI/CViewArea.h"
#include "UI/CVirtualKeyboard.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"
#include "UI/EventParams.h"
#include "UI/UIParamBinding.h"
#include "UI/Resources/CFontObject.h"

#include <algorithm>

namespace zem {

ZEM_ERROR_SOURCE("UI/Controls/CReadOutAlt");

namespace {

// The virtual keyboard's window opening must not take the focus it was opened for.
constexpr double kKeyboardFocusHoldOff = 0.2;

void putBoxText(CAttrMap& attrs, const char* name, const CString& value)
{
	attrs.findOrInsertCStr(name)->value.setFromString(value);
}

} // namespace

CReadOutAlt::~CReadOutAlt() = default;

// ---- Init ----

CErrorChain* CReadOutAlt::init()
{
	if (CErrorChain* error = CView::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// setElement skips an unchanged number; starting from -1 lets element 0 count as a change in
	// initChilds.
	element = -1;
	globalSettings.bind(this, CString("ui.global-settings"), emptyString, nullptr, emptyString);
	globalSettings.setRequired(true);
	caretRegion = addDrawRegion();
	selectionRegion = addDrawRegion();
	textRegion = addDrawRegion();
	// The accepted characters and the length limit are read before createBinding, so that a text
	// arriving through the binding is already filtered and cut by them.
	readAcceptedChars();
	selectAllOnFocus = getAttrBool("is-select-all-on-focus");
	virtualKeyboardAllowed = getAttrBool("is-virtual-keyboard-allowed");
	maxLength = getAttrInt("max-paragraph-length");
	wordBreakChars = getAttrString("word-break-chars");
	if (CErrorChain* error = createBinding())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// tabGroupPath is kept for the later calls that leave the group or look for the next box in
	// it.
	return ZEM_PASS_UP_OBJ(
		CTabGroup::join(*this, getAttrString("tab-group"), getAttrString("value-list-manual-tag"), tabGroupPath), getFullName());
}

void CReadOutAlt::readAcceptedChars()
{
	// Emptied first so that reading the attribute again does not add to an older set. Characters
	// outside 1 to kLastTextChar are dropped and repeated ones share an entry; a set left empty
	// accepts the whole range.
	acceptedChars.clear();
	const CString& accepted = getAttrString("accept-chars");
	for (int i = 0; i < accepted.length(); ++i)
	{
		const char32_t code = accepted.charAt(i);
		if (code >= 1 && code <= kLastTextChar)
			acceptedChars.findOrInsert(static_cast<std::int32_t>(code))->value = true;
	}
}

CErrorChain* CReadOutAlt::createBinding()
{
	// Without either attribute the box stays a plain text field: uiParam remains null, and
	// commitText and setElement do nothing.
	if (getAttrString("bridge").isEmpty() && getAttrString("shared-attribute").isEmpty())
		return nullptr;
	CObject* created = nullptr;
	return ZEM_PASS_UP_OBJ(createUIParamBinding(*this, created), getFullName());
}

CErrorChain* CReadOutAlt::initChilds()
{
	if (CErrorChain* error = CView::initChilds())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (CErrorChain* error = setElement(getAttrInt("element")))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	for (const char* axis : {"width", "height"})
	{
		// A fixed size is copied to its compact counterpart, so a "width" of "120" also sets
		// "compact-width" to "120". An axis that is "compact" itself is left alone here.
		const CString& size = getAttrString(axis);
		if (size.equals("compact"))
			continue;
		if (CErrorChain* error = setAttr(CString("compact-") + CString(axis), size, true))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	applyTextColor(getAttrString("text-color"), false);
	return nullptr;
}

void CReadOutAlt::detachFromParent()
{
	// The group is left while the view still has its parent.
	CTabGroup::leave(*this, tabGroupPath);
	CView::detachFromParent();
}

// ---- The UI parameter ----

void CReadOutAlt::onRegisterUIParam(CUIParam* registering)
{
	// Taken whatever its name; if several register, the last one is used.
	uiParam = registering;
}

void CReadOutAlt::onUIParamActivate(CUIParam* changed)
{
	// Other parameters' activity is ignored. An error can't be returned from here, so it is logged
	// and released.
	if (changed == uiParam)
		CErrorChain::logAndRelease(ZEM_PASS_UP_OBJ(updateDisabledState(), getFullName()));
}

void CReadOutAlt::onUIParamDeactivate(CUIParam* changed)
{
	if (changed == uiParam)
		CErrorChain::logAndRelease(ZEM_PASS_UP_OBJ(updateDisabledState(), getFullName()));
}

CErrorChain* CReadOutAlt::setElement(std::int32_t newElement)
{
	// Without a parameter the number is not stored, so the element stays at -1.
	if (uiParam == nullptr || newElement == element)
		return nullptr;
	element = newElement;
	if (CErrorChain* error = updateDisabledState())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// Called directly to show the new element's text at once; the range arguments are not used
	// there.
	return ZEM_PASS_UP_OBJ(onUIParamChange(uiParam, 0, 0), getFullName());
}

CErrorChain* CReadOutAlt::updateDisabledState()
{
	// Without a parameter the attributes decide; with one, an inactive parameter adds to the
	// view's own "is-disabled". setDisabled comes back here once the state is applied, and
	// then passes the change on to the children.
	if (uiParam != nullptr)
		if (const bool disabled = getAttrBool("is-disabled") || !uiParam->checkActivity(); disabled != isDisabled())
			return ZEM_PASS_UP_OBJ(setDisabled(disabled), getFullName());
	return ZEM_PASS_UP_OBJ(CView::updateDisabledState(), getFullName());
}

CErrorChain* CReadOutAlt::onUIParamChange(CUIParam* /*changed*/, std::int32_t /*first*/, std::int32_t /*count*/)
{
	CString text;
	// A negative element has no value text, so the box falls back to "default-value". The result
	// is set as the title and thus passes through the same filter as typed text: with only digits
	// accepted, "12 dB" shows as "12".
	if (uiParam != nullptr && element >= 0)
		uiParam->getValueText(element, text);
	if (text.isEmpty())
		text = getAttrString("default-value");
	return ZEM_PASS_UP_OBJ(setAttr(CString("title"), text, true), getFullName());
}

// ---- The edit text ----

bool CReadOutAlt::isCharAccepted(char32_t code) const
{
	if (code < 1 || code > kLastTextChar)
		return false;
	// An empty set means no restriction beyond the range checked above.
	return acceptedChars.isEmpty() || acceptedChars.find(static_cast<std::int32_t>(code)) != nullptr;
}

CString CReadOutAlt::filterText(const CString& text) const
{
	CString kept;
	if (text.isWide())
		kept.makeWide(0);
	for (int i = 0; i < text.length(); ++i)
		if (const char32_t code = text.charAt(i); isCharAccepted(code))
			kept.appendCodePoint(code);
	return kept;
}

void CReadOutAlt::clampCaret()
{
	// -1 stands for no position and the length for the place after the last character. When "1000"
	// with the caret at 4 and a selection from 0 to 4 becomes "50", the caret and the selection
	// end move to 2 and the anchor stays at 0.
	const std::int32_t length = textLength();
	caretIndex = std::clamp(caretIndex, -1, length);
	selectionAnchor = std::clamp(selectionAnchor, -1, length);
	selectionEnd = std::clamp(selectionEnd, -1, length);
}

CErrorChain* CReadOutAlt::setEditText(const CString& text)
{
	// Filtering comes before cutting, so rejected characters don't use up the limit: with digits
	// only and a limit of 3, "1a2b3c4" becomes "1234" and then "123", where cutting first would
	// leave "12". A limit below 1 means none.
	CString kept = filterText(text);
	if (maxLength >= 1 && kept.length() > maxLength)
		kept = kept.substring(0, maxLength);
	// Also ends a round trip: editText is stored before the title is set below, so a call coming
	// back through attrTitle finds the same text and stops.
	if (kept.equals(editText))
		return nullptr;
	editText = kept;
	// Every later step reads the text through these: none may point past its end.
	clampCaret();
	if (CErrorChain* error = setAttr(CString("title"), editText, false))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	if (CErrorChain* error = updateCompactSize())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	invalidate();
	return nullptr;
}

void CReadOutAlt::commitText()
{
	if (uiParam == nullptr)
		return;
	CString current;
	uiParam->getValueText(element, current);
	// An emptied box stands for "default-value", as it does when the parameter's text is shown.
	const CString typed = editText.isEmpty() ? getAttrString("default-value") : editText;
	// The texts are compared, so an unchanged text makes no edit, while a different spelling of
	// the same value does.
	if (typed.equals(current))
		return;
	// The converter parses the text; the change comes back with the parameter's own text.
	uiParam->beginEdit(false, -1, nullptr, false);
	uiParam->setValueFromText(element, typed);
	uiParam->endEdit(false);
}

// ---- Attributes ----

CErrorChain* CReadOutAlt::attrElement(CAttrValue& value)
{
	return ZEM_PASS_UP_OBJ(setElement(value.getInt()), getFullName());
}

CErrorChain* CReadOutAlt::attrFontName(CAttrValue& value)
{
	const CString name = value.getString();
	if (name.isEmpty())
		return ZEM_ERROR_OBJ(nullptr, getFullName(), "@zemstr_CReadOutAlt_attrFontName_FontNameEmpty Attribute 'font-name' is empty");
	// A missing object and one that is not a font both end up as null and give the same error.
	auto* found = dynamic_cast<CFontObject*>(findObject(name));
	if (found == nullptr)
		return ZEM_ERROR_OBJ(nullptr, getFullName(), "@zemstr_CReadOutAlt_attrFontName_NoFont Font '%1' not found.", name);
	if (found == font)
		return nullptr;
	// Stored before the compact size is updated, so that the update works with the new font.
	font = found;
	if (CErrorChain* error = updateCompactSize())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	invalidate();
	return nullptr;
}

CErrorChain* CReadOutAlt::attrTextAlignment(CAttrValue& value)
{
	const CString text = value.getString();
	// Anything but "right" and "center", an empty text included, means left (-1).
	const std::int32_t alignment = text.equals("right") ? 1 : text.equals("center") ? 0 : -1;
	if (alignment != alignH)
	{
		alignH = alignment;
		layoutText();
		invalidate();
	}
	return nullptr;
}

CErrorChain* CReadOutAlt::attrTextAlignmentV(CAttrValue& value)
{
	const CString text = value.getString();
	// Anything but "bottom" and "center" means top (-1).
	const std::int32_t alignment = text.equals("bottom") ? 1 : text.equals("center") ? 0 : -1;
	if (alignment != alignV)
	{
		alignV = alignment;
		layoutText();
		invalidate();
	}
	return nullptr;
}

CErrorChain* CReadOutAlt::attrTextColor(CAttrValue& value)
{
	applyTextColor(value.getString(), true);
	return nullptr;
}

void CReadOutAlt::applyTextColor(const CString& name, bool repaint)
{
	// Without a slot table the name is not kept anywhere.
	if (colorSlots == nullptr)
		return;
	colorSlots->setSlotName(0, name);
	if (repaint)
		invalidate();
}

CErrorChain* CReadOutAlt::attrTitle(CAttrValue& value)
{
	return ZEM_PASS_UP_OBJ(setEditText(value.getString()), getFullName());
}

// ---- Clipboard events ----

CErrorChain* CReadOutAlt::onCopy()
{
	// Copies the whole text, whatever is selected.
	setClipboardText(editText);
	return nullptr;
}

CErrorChain* CReadOutAlt::onPaste()
{
	CString pasted;
	getClipboardText(pasted);
	// Pasting replaces the whole text instead of inserting at the caret, and the filter and length
	// limit apply. The caret and selection are then removed and the result is committed at once,
	// without waiting for the blur.
	if (CErrorChain* error = setEditText(pasted))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	setCaret(-1, -1, -1, false);
	commitText();
	return nullptr;
}

// ---- Focus cycle ----

bool CReadOutAlt::isVirtualKeyboardApplied()
{
	// Both the box's own attribute and the global setting must allow the keyboard; without a
	// settings object it stays off.
	if (!virtualKeyboardAllowed)
		return false;
	CGlobalSettings* settings = globalSettings.get();
	return settings != nullptr && settings->getAttrBool("show-virtual-keyboard");
}

CString CReadOutAlt::cursorTimerName() const
{
	// Resolved from the root view, or from this box when there is none. onFocus and onBlur must
	// get the same name, or the tick listener would not be removed.
	const CObject* root = getRootView();
	return (root != nullptr ? *root : static_cast<const CObject&>(*this)).resolveFullName(CString(".window-renderer.cursor-timer"));
}

CErrorChain* CReadOutAlt::onFocus(CAttrMap& params)
{
	// The reference for onBlur, which commits and reports only if the text differs from this one.
	textAtFocus = editText;
	focused = true;
	const bool isTab = eventBoolParam(params, "is-tab");
	if (selectAllOnFocus || isTab)
	{
		// For "440" the caret goes to 3 and the selection runs from 0 to 3, so the next typed
		// character replaces it all.
		setCaret(textLength(), 0, textLength(), false);
		// The click that gave the focus must not collapse the selection it made.
		pressSuppressed = !isTab;
	}
	else if (caretIndex < 0)
	{
		// A focus given by code: typing goes to the end of the text, as after a click there.
		setCaret(textLength(), -1, -1, false);
	}
	// Each focus starts a fresh history, so undo can't go back beyond the text found at this
	// focus.
	undoHistory = CUndoList();
	historyRestart = true;
	invalidate();
	listenObject(cursorTimerName(), CString("tick"), CString("cursor-timer"));
	if (isVirtualKeyboardApplied())
	{
		keyboardPending = true;
		CWindowRenderer* window = getWindowRenderer();
		const CWindowSharedData* shared = getSharedData();
		// At a frame time of 12.0 this becomes 12.2; releaseFocus sets it back to 0.
		if (window != nullptr && shared != nullptr)
			window->keyFocusTime = shared->frameTime + kKeyboardFocusHoldOff;
		if (viewArea() != nullptr)
			viewArea()->requestAreaUpdate();
	}
	// Runs last, when the caret, the history and the timer listener are already set up.
	return ZEM_PASS_UP_OBJ(runCommand(CString("focus")), getFullName());
}

CErrorChain* CReadOutAlt::onBlur()
{
	if (isVirtualKeyboardApplied())
		if (CErrorChain* error = runEvent(CString("popup-toggle")))
			return ZEM_PASS_UP_OBJ(error, getFullName());
	focused = false;
	invalidate();
	unlistenObject(cursorTimerName(), CString("tick"));
	// This command runs before the commit below, so the parameter has not yet been given the typed
	// text.
	if (CErrorChain* error = runCommand(CString("blur")))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	setCaret(-1, -1, -1, false);
	if (CErrorChain* error = setAttr(CString("title"), editText, false))
		return ZEM_PASS_UP_OBJ(error, getFullName());
	// Typing "50" over "440" and then restoring "440" counts as no change: no edit and no event.
	if (editText.equals(textAtFocus))
		return nullptr;
	// Moved on before the commit, so another blur with the same text neither commits nor reports
	// it again.
	textAtFocus = editText;
	commitText();
	CAttrMap event;
	// Read after the commit: if the parameter's change has already come back, the event carries
	// the converter's text rather than the typed one.
	putBoxText(event, "text", editText);
	event.findOrInsertCStr("paragraph-index")->value.setInt(0);
	event.findOrInsertCStr("is-cancelled")->value.setInt(0);
	return ZEM_PASS_UP_OBJ(raiseEventParams(CString("editbox-text-changed"), event, false), getFullName());
}

CErrorChain* CReadOutAlt::releaseFocus()
{
	// Cancels the hold-off that onFocus may have set for the virtual keyboard before the focus is
	// given up.
	if (CWindowRenderer* window = getWindowRenderer())
		window->keyFocusTime = 0.0;
	return ZEM_PASS_UP_OBJ(releaseKeyFocus(), getFullName());
}

CErrorChain* CReadOutAlt::moveTabFocus(bool backwards)
{
	// With no target in the group, the focus stays where it is and this is not an error.
	CView* found = CTabGroup::findTarget(*this, *this, tabGroupPath, backwards);
	if (found == nullptr)
		return nullptr;
	return ZEM_PASS_UP_OBJ(CTabGroup::changeKeyFocus(*this, found->getFullName(), true), getFullName());
}

// ---- The virtual keyboard ----

CErrorChain* CReadOutAlt::onVirtualKeyboardPress(CAttrMap& params)
{
	return ZEM_PASS_UP_OBJ(CVirtualKeyboard::press(*this, params), getFullName());
}

} // namespace zem
