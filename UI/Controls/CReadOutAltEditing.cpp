// CReadOutAlt: what keys and the mouse do to the text, the caret and the selection; word
// boundaries; undo and redo with one step per typed word.
#include "UI/Controls/CReadOutAlt.h"

#include "Core/CAttrMap.h"
#include "Core/CAttrValue.h"
#include "Core/CClipboard.h"
#include "Core/CErrorChain.h"
#include "UI/CKeyCodes.h"
#include "UI/EventParams.h"

#include <algorithm>

namespace zem {

// Turns key and mouse events into edits of editText and moves of caretIndex, selectionAnchor and
// selectionEnd. onKeyPress sends text codes to typeChar and other key codes to applyKey, and
// insertText serves typing, cutting and pasting alike. An edit builds the new line with spliced,
// hands it to setEditText and then calls setCaret, in that order, because setCaret clamps to the
// length of the text it finds. Undo states are stored before the text changes, and groupBreak
// makes the next insertion flagged as typing start a new step.
ZEM_ERROR_SOURCE("UI/Controls/CReadOutAlt");

namespace {

// text[0, a) + middle + text[b): the edits of a single line.
CString spliced(const CString& text, std::int32_t a, const CString& middle, std::int32_t b)
{
	// With "hello", a = 1, b = 3 and middle "X" the result is "hXlo". Equal a and b remove
	// nothing; an empty middle only deletes.
	CString result = text.substring(0, a);
	result.append(middle);
	if (b < text.length())
		result.append(text.substring(b));
	return result;
}

} // namespace

// ---- Keys ----

CErrorChain* CReadOutAlt::onKeyPress(CAttrMap& params)
{
	const std::int32_t code = eventIntParam(params, "keycode", 0);
	if (code < 1)
		return nullptr;
	if (historyRestart)
	{
		// The state before the first key: undo goes back no further, Escape returns to it.
		historyRestart = false;
		pushUndoState();
		// Copied after the push, so that its newest entry is the text before this key, which
		// Escape needs.
		undoSnapshot = undoHistory;
	}
	if (static_cast<char32_t>(code) <= kLastTextChar)
	{
		typeChar(static_cast<char32_t>(code));
		return nullptr;
	}
	return ZEM_PASS_UP_OBJ(applyKey(code, eventBoolParam(params, "is-ctrl"), eventBoolParam(params, "is-shift")), getFullName());
}

void CReadOutAlt::typeChar(char32_t code)
{
	if (maxLength >= 1 && textLength() >= maxLength)
		return;
	if (!isCharAccepted(code))
		return;
	// A blank ends the word it follows; the next word's first character stores the state.
	const bool breaksWord = isWordBreak(code);
	// Typing "ab cd" stores "ab " when the c arrives, so one undo leaves "ab " and the next takes
	// the first word away.
	if (breaksWord)
		groupBreak = true;
	CString typed;
	typed.appendCodePoint(code);
	insertText(typed, !breaksWord);
}

void CReadOutAlt::insertText(const CString& text, bool typing)
{
	if (typing && groupBreak)
	{
		groupBreak = false;
		pushUndoState();
	}
	if (hasSelection())
	{
		const std::int32_t start = std::min(selectionAnchor, selectionEnd);
		const std::int32_t end = std::max(selectionAnchor, selectionEnd);
		CErrorChain::logAndRelease(setEditText(spliced(editText, start, text, end)));
		// The clamp in setCaret covers a result that came out shorter than the pieces joined here.
		setCaret(start + text.length(), -1, -1, false);
		return;
	}
	// Without a caret the text goes to the end, where a focus by code puts it too.
	const std::int32_t caret = caretIndex < 0 ? textLength() : caretIndex;
	CErrorChain::logAndRelease(setEditText(spliced(editText, caret, text, caret)));
	setCaret(caret + text.length(), -1, -1, true);
}

CErrorChain* CReadOutAlt::applyKey(std::int32_t code, bool ctrl, bool shift)
{
	switch (code)
	{
	case kKeyEscape:
		// The snapshot drops the steps made since the first key. undoRedo then stores the present
		// text on top of it and steps back to the snapshot's newest entry that differs.
		restoreUndoSnapshot();
		undoRedo(-1);
		return ZEM_PASS_UP_OBJ(releaseFocus(), getFullName());
	case kKeyReturn:
		return ZEM_PASS_UP_OBJ(releaseFocus(), getFullName());
	case kKeyTab:
		return ZEM_PASS_UP_OBJ(moveTabFocus(shift), getFullName());
	case kKeyBackspace:
		deleteBackwards(ctrl);
		break;
	case kKeyForwardDelete:
		deleteForwards(ctrl);
		break;
	case kKeyHome:
	case kKeyPageUp:
	case kKeyUp:
		moveTarget(0, shift);
		break;
	case kKeyEnd:
	case kKeyPageDown:
	case kKeyDown:
		moveTarget(textLength(), shift);
		break;
	case kKeyLeft:
	case kKeyRight:
	{
		const bool left = code == kKeyLeft;
		std::int32_t target = 0;
		// A plain arrow collapses a selection to its edge: with 2 to 5 selected, Left gives 2 and
		// Right gives 5. With Shift the caret end moves on instead.
		if (shift || !hasSelection())
			target = ctrl ? findWordStart(caretIndex, left ? -1 : 1) : caretIndex + (left ? -1 : 1);
		else
			target = left ? std::min(selectionAnchor, selectionEnd) : std::max(selectionAnchor, selectionEnd);
		moveTarget(std::clamp(target, 0, textLength()), shift);
		break;
	}
	case kKeySelectAll:
		setCaret(textLength(), 0, textLength(), false);
		break;
	case kKeyCopy:
		copySelection();
		break;
	case kKeyCut:
		if (hasSelection())
		{
			copySelection();
			// Makes insertText store the state before the empty text replaces the selection, so
			// that a cut can be undone alone.
			groupBreak = true;
			insertText(CString(), true);
		}
		break;
	case kKeyPaste:
		pasteClipboard();
		break;
	case kKeyUndo:
		undoRedo(-1);
		break;
	case kKeyRedo:
		undoRedo(1);
		break;
	default:
		break;
	}
	return nullptr;
}

void CReadOutAlt::deleteSelection()
{
	// Stored while the selected text is still there; groupBreak then keeps text typed afterwards
	// out of this step.
	pushUndoState();
	groupBreak = true;
	const std::int32_t start = std::min(selectionAnchor, selectionEnd);
	CErrorChain::logAndRelease(setEditText(spliced(editText, start, CString(), std::max(selectionAnchor, selectionEnd))));
	setCaret(start, -1, -1, false);
}

void CReadOutAlt::deleteBackwards(bool ctrl)
{
	if (hasSelection())
	{
		deleteSelection();
		return;
	}
	const std::int32_t caret = caretIndex;
	if (caret < 1)
		return;
	// A single deleted character stores no undo state and so belongs to the step in progress; a
	// Ctrl deletion gets its own.
	std::int32_t start = caret - 1;
	if (ctrl)
	{
		pushUndoState();
		groupBreak = true;
		// With a blank as word break, "foo bar" and the caret at 7, the search from 6 finds 4 and
		// "bar" goes.
		start = findWordStart(caret - 1, -1);
	}
	CErrorChain::logAndRelease(setEditText(spliced(editText, start, CString(), caret)));
	setCaret(start, -1, -1, false);
}

void CReadOutAlt::deleteForwards(bool ctrl)
{
	if (hasSelection())
	{
		deleteSelection();
		return;
	}
	const std::int32_t caret = caretIndex;
	if (caret < 0 || caret >= textLength())
		return;
	std::int32_t end = caret + 1;
	if (ctrl)
	{
		pushUndoState();
		groupBreak = true;
		// In "foo bar" with the caret at 0, the search from 1 finds 4, so the blank after "foo"
		// goes too.
		end = findWordStart(caret + 1, 1);
	}
	CErrorChain::logAndRelease(setEditText(spliced(editText, caret, CString(), end)));
	setCaret(caret, -1, -1, false);
}

void CReadOutAlt::moveTarget(std::int32_t target, bool shift)
{
	if (!shift)
	{
		setCaret(target, -1, -1, false);
		return;
	}
	// The selection grows from its anchor, or from the caret when there is none yet.
	const std::int32_t fixed = hasSelection() ? selectionAnchor : caretIndex;
	// The caret is the moving end, so a later Shift move can shrink the selection past its anchor
	// and out the other side.
	setCaret(target, fixed, target, false);
}

void CReadOutAlt::copySelection()
{
	if (!hasSelection())
		return;
	const std::int32_t start = std::min(selectionAnchor, selectionEnd);
	setClipboardText(editText.substring(start, std::max(selectionAnchor, selectionEnd) - start));
}

void CReadOutAlt::pasteClipboard()
{
	CString pasted;
	getClipboardText(pasted);
	// Filtered before insertion, because insertText advances the caret by the length it is given.
	// If nothing is left, the selection stays untouched.
	const CString kept = filterText(pasted);
	if (kept.isEmpty())
		return;
	groupBreak = true;
	insertText(kept, true);
}

// ---- Words ----

bool CReadOutAlt::isWordBreak(char32_t code) const
{
	for (int i = 0; i < wordBreakChars.length(); ++i)
		if (wordBreakChars.charAt(i) == code)
			return true;
	return false;
}

std::int32_t CReadOutAlt::findWordStart(std::int32_t position, std::int32_t direction) const
{
	// The starts of the runs of characters that break no word, left to right.
	CArray<std::int32_t> starts;
	const std::int32_t length = textLength();
	for (std::int32_t i = 0; i < length; ++i)
		if (!isWordBreak(editText.charAt(i)) && (i == 0 || isWordBreak(editText.charAt(i - 1))))
			*starts.add() = i;
	// k becomes the last word start at or before position, or -1 when there is none.
	std::int32_t k = -1;
	while (k + 1 < starts.count() && starts[k + 1] <= position)
		++k;
	if (k < 0)
		return 0;
	if (direction < 0)
	{
		// In "one two" the starts are 0 and 4: backwards from 6 gives 4, and from 4, already a
		// start, gives 0. Forwards from 4 gives the length, 7.
		if (starts[k] < position)
			return starts[k];
		return k >= 1 ? starts[k - 1] : 0;
	}
	return k + 1 < starts.count() ? starts[k + 1] : length;
}

// ---- Undo ----

void CReadOutAlt::pushUndoState()
{
	++undoHistory.index;
	// Cuts off the states after the new index, so redo ends here once a new state is stored.
	undoHistory.entries.resize(static_cast<std::size_t>(undoHistory.index) + 1);
	CUndoEntry& entry = undoHistory.entries[static_cast<std::size_t>(undoHistory.index)];
	entry.caret = caretIndex;
	entry.text = editText;
}

void CReadOutAlt::undoRedo(std::int32_t direction)
{
	const auto count = static_cast<std::int32_t>(undoHistory.entries.size());
	// Going back from the newest state keeps it, so that redo can return to it.
	if (direction < 0 && undoHistory.index == count - 1)
		pushUndoState();
	// Counted again, since the push above may have added an entry.
	const auto entries = static_cast<std::int32_t>(undoHistory.entries.size());
	std::int32_t i = undoHistory.index + direction;
	// Entries equal to the present text are passed over, so that one undo or redo makes a visible
	// change.
	while (i >= 0 && i < entries && undoHistory.entries[static_cast<std::size_t>(i)].text.equals(editText))
		i += direction;
	if (i < 0 || i >= entries)
		return;
	const CUndoEntry entry = undoHistory.entries[static_cast<std::size_t>(i)];
	CErrorChain::logAndRelease(setEditText(entry.text));
	setCaret(entry.caret, -1, -1, false);
	undoHistory.index = i;
}

void CReadOutAlt::restoreUndoSnapshot()
{
	undoHistory = undoSnapshot;
}

// ---- Mouse ----

CErrorChain* CReadOutAlt::onMousePress(CAttrMap& params)
{
	pressed = true;
	if (!pressSuppressed)
	{
		if (eventBoolParam(params, "is-double-click"))
			setCaret(textLength(), 0, textLength(), false);
		else
		{
			const std::int32_t caret = hitTest(eventDoubleParam(params, "x"));
			// Anchor and end start equal, which counts as no selection until a drag moves the end.
			setCaret(caret, caret, caret, false);
		}
	}
	groupBreak = true;
	return nullptr;
}

CErrorChain* CReadOutAlt::onMouseMove(CAttrMap& params)
{
	if (!focused || !pressed || pressSuppressed)
		return nullptr;
	const std::int32_t caret = hitTest(eventDoubleParam(params, "x"));
	setCaret(caret, selectionAnchor, caret, false);
	return nullptr;
}

CErrorChain* CReadOutAlt::onMouseRelease(CAttrMap& /*params*/)
{
	pressed = false;
	pressSuppressed = false;
	return nullptr;
}

} // namespace zem
