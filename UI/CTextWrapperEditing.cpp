// The text changes of CTextWrapper: insertion, deletion, splitting and joining paragraphs, the
// snapshot undo history and the clipboard.
#include "UI/CTextWrapper.h"

#include "Core/CClipboard.h"
#include "UI/CTextWrapperOwner.h"

#include <algorithm>

namespace zem {

namespace {

// Clipboard form of a paragraph's part: a line feed inside a paragraph becomes "[BR]".
void appendWithBreakTags(CString& out, const CString& text, int start, int end)
{
	// Text is copied in runs between line feeds, and run marks the first character not copied yet.
	// "a\nb" comes out as "a[BR]b".
	int run = start;
	for (int i = start; i < end; ++i)
		if (text.charAt(i) == U'\n')
		{
			out.appendRange(text, run, i - run);
			out.append("[BR]");
			run = i + 1;
		}
	out.appendRange(text, run, end - run);
}

// Back from the clipboard form: carriage returns dropped, "[BR]" a line feed again.
CString fromClipboardPiece(const CString& piece)
{
	CString text;
	if (piece.isWide())
		text.makeWide(0);
	const int length = piece.length();
	for (int i = 0; i < length; ++i)
	{
		const char32_t code = piece.charAt(i);
		if (code == U'\r')
			continue;
		// The test on i + 3 keeps the look-ahead inside the piece, so an unfinished "[BR" at its
		// end is copied as plain text. Adding 3, with the loop's own step, passes all four
		// characters.
		if (code == U'[' && i + 3 < length && piece.charAt(i + 1) == U'B' && piece.charAt(i + 2) == U'R'
			&& piece.charAt(i + 3) == U']')
		{
			text.appendCodePoint(U'\n');
			i += 3;
			continue;
		}
		text.appendCodePoint(code);
	}
	return text;
}

} // namespace

int CTextWrapper::caretParagraph()
{
	const CTextLine* line = cursorLine(caret);
	return line != nullptr ? static_cast<int>(line->paragraphIndex) : -1;
}

// The band is marked before and after the change because the paragraph's height may differ, and
// either one may be the taller.
void CTextWrapper::replaceParagraphText(int index, const CString& text)
{
	invalidateParagraph(index);
	dropRedoStates();
	setParagraphText(index, text);
	invalidateParagraph(index);
}

// Insertion

void CTextWrapper::insertChar(char32_t code, bool advance)
{
	const int paragraph = caretParagraph();
	if (code == 0 || paragraph < 0)
		return;
	// This refers to the paragraph's own string, so the new text is completed in a separate string
	// before replaceParagraphText overwrites it.
	const CString& text = m_paragraphs[paragraph]->text;
	// The limit holds for each paragraph on its own; a value below 1 means no limit.
	if (m_maxTextLength >= 1 && text.length() >= m_maxTextLength)
		return;
	const int offset = std::clamp(caret.offset, 0, text.length());
	CString changed = text.substring(0, offset);
	changed.appendCodePoint(code);
	changed.appendRange(text, offset, -1);
	replaceParagraphText(paragraph, changed);
	setCursorToOffset(paragraph, offset + (advance ? 1 : 0), caret, true, true, false);
}

void CTextWrapper::insertText(const CString& inserted, bool advance)
{
	const int paragraph = caretParagraph();
	if (paragraph < 0)
		return;
	const CString& text = m_paragraphs[paragraph]->text;
	const int limit = m_maxTextLength > 0 ? m_maxTextLength : kUnlimitedLength;
	if (text.length() >= limit)
		return;
	// Only what fits is inserted: with a limit of 10 and 8 characters present, 2 of 4 new ones are
	// taken.
	const int count = std::min(inserted.length(), limit - text.length());
	const int offset = std::clamp(caret.offset, 0, text.length());
	if (count > 0)
	{
		CString changed = text.substring(0, offset);
		changed.appendRange(inserted, 0, count);
		changed.appendRange(text, offset, -1);
		replaceParagraphText(paragraph, changed);
	}
	setCursorToOffset(paragraph, offset + (advance ? count : 0), caret, true, true, false);
}

void CTextWrapper::splitParagraph()
{
	const int paragraph = caretParagraph();
	if (paragraph < 0)
		return;
	// A copy, not a reference: the paragraph's text is replaced before the second half is read.
	const CString text = m_paragraphs[paragraph]->text;
	const int offset = std::clamp(caret.offset, 0, text.length());
	invalidateParagraph(paragraph);
	dropRedoStates();
	// The empty paragraph goes in front, which pushes the old one to paragraph + 1. Both texts are
	// then set: "abcd" split at 2 leaves "ab" here and "cd" after it.
	insertParagraph(paragraph, CString());
	setParagraphText(paragraph, text.substring(0, offset));
	setParagraphText(paragraph + 1, text.substring(offset));
	invalidateParagraph(paragraph);
	invalidateParagraph(paragraph + 1);
	setCursorToOffset(paragraph + 1, 0, caret, true, true, false);
}

// Deletion

void CTextWrapper::deleteRange(int paragraph1, int offset1, int paragraph2, int offset2, int& paragraphOut, int& offsetOut)
{
	// Deletes between two positions given in either order and reports where the caret belongs.
	// What is left of the first paragraph and of the last become one text, which covers a cut
	// inside a paragraph and a join alike: deleting from offset 3 of "abc" to offset 0 of the
	// following "de" leaves "abcde".
	updateLayout();
	normalizePosition(paragraph1, offset1);
	normalizePosition(paragraph2, offset2);
	if (paragraph2 < paragraph1 || (paragraph2 == paragraph1 && offset2 < offset1))
	{
		std::swap(paragraph1, paragraph2);
		std::swap(offset1, offset2);
	}
	// The result is set before the early return, so callers can place the caret even when nothing
	// was deleted.
	paragraphOut = paragraph1;
	offsetOut = offset1;
	// Nothing to delete (Delete at the very end): no change, and redo keeps its states.
	if (m_paragraphs.isEmpty() || (paragraph1 == paragraph2 && offset1 == offset2))
		return;
	// Has to be built before removeParagraphs, which takes the last paragraph away.
	CString joined = m_paragraphs[paragraph1]->text.substring(0, offset1);
	joined.appendRange(m_paragraphs[paragraph2]->text, offset2, -1);
	if (cursorLine(caret) != nullptr)
		repaintCaret();
	// The bands of the paragraphs that go are one block below the first one's top.
	const CAreaRect first = paragraphBand(paragraph1);
	const CAreaRect last = paragraphBand(paragraph2);
	repaint({first.x, first.y, first.width, last.y + last.height - first.y});
	dropRedoStates();
	// The first paragraph stays and receives the joined text. Within a single paragraph the count
	// is 0.
	removeParagraphs(paragraph1 + 1, paragraph2 - paragraph1);
	setParagraphText(paragraph1, joined);
	invalidateParagraph(paragraph1);
}

void CTextWrapper::deleteChars(const CTextCursor& cursor, int n)
{
	const CTextLine* line = n != 0 ? cursorLine(cursor) : nullptr;
	if (line == nullptr)
		return;
	const int paragraph = static_cast<int>(line->paragraphIndex);
	// The cursor passed in may be the caret itself, so its values are read before the caret is
	// moved.
	const int offset = cursor.offset;
	int startParagraph = 0;
	int startOffset = 0;
	// offset + n may leave the paragraph. Backspace at offset 0 gives -1, which deleteRange
	// normalises to the end of the previous paragraph, so the two are joined.
	deleteRange(paragraph, offset, paragraph, offset + n, startParagraph, startOffset);
	setCursorToOffset(startParagraph, startOffset, caret, true, true, false);
	collapseSelection(true);
}

void CTextWrapper::deleteSelection(bool pushUndo)
{
	if (pushUndo)
		pushUndoState();
	// The old highlight is marked while its rectangles still describe it; deletion changes the
	// lines they were taken from.
	repaintHighlight();
	const CTextLine* startLine = cursorLine(selectionStart);
	const CTextLine* endLine = cursorLine(selectionEnd);
	if (startLine != nullptr && endLine != nullptr && !isSelectionEmpty())
	{
		int paragraph = 0;
		int offset = 0;
		deleteRange(static_cast<int>(startLine->paragraphIndex), selectionStart.offset,
			static_cast<int>(endLine->paragraphIndex), selectionEnd.offset, paragraph, offset);
		setCursorToOffset(paragraph, offset, caret, true, true, false);
	}
	// Both ends go to the caret even when nothing was selected.
	selectionStart = caret;
	selectionEnd = caret;
	updateSelectionRects();
	repaintHighlight();
}

// Undo history

void CTextWrapper::takeSnapshot(CTextUndoState& state)
{
	state.cursor = caret;
	// The line is saved as its index in the chain, found by counting back: 0 for the first line,
	// -1 without one. Restoring rebuilds the paragraphs, so a pointer to the line would not last.
	state.lineIndex = -1;
	for (const CTextLine* line = cursorLine(caret); line != nullptr; line = line->previous)
		++state.lineIndex;
	state.texts.clear();
	for (const CTextParagraph* paragraph : m_paragraphs)
		state.texts.add(paragraph->text);
}

void CTextWrapper::pushUndoState()
{
	// m_undoPosition is the index of the state that the next undo restores, -1 when there is none.
	// Cutting the list to end there also drops the redo states.
	++m_undoPosition;
	m_undoStates.resize(m_undoPosition + 1);
	takeSnapshot(*m_undoStates[m_undoPosition]);
}

void CTextWrapper::dropRedoStates()
{
	// A change after an undo starts a new branch: what redo would have brought back is gone.
	if (m_undoStates.count() > m_undoPosition + 1)
		m_undoStates.resize(m_undoPosition + 1);
}

void CTextWrapper::undo()
{
	if (m_undoPosition < 0)
		return;
	// The text as it is now has no state yet when nothing was undone since the last change:
	// it is saved, so that redo can bring it back.
	if (m_undoPosition == m_undoStates.count() - 1)
		takeSnapshot(*m_undoStates.addNew());
	// With states A and B and the text now at C, position is 1: C is saved as state 2, B is
	// restored and position becomes 0. Redo then restores state 0 + 2, which is C, and sets
	// position back to 1.
	restoreUndoState(*m_undoStates[m_undoPosition]);
	--m_undoPosition;
}

void CTextWrapper::redo()
{
	// The state after the one the last undo restored.
	if (m_undoPosition + 2 > m_undoStates.count() - 1)
		return;
	restoreUndoState(*m_undoStates[m_undoPosition + 2]);
	++m_undoPosition;
}

CTextLine* CTextWrapper::lineAtChainIndex(int index)
{
	CTextLine* line = index >= 0 ? getFirstLine() : nullptr;
	for (; line != nullptr && index > 0; --index)
		line = line->next;
	return line;
}

void CTextWrapper::restoreUndoState(const CTextUndoState& state)
{
	clearParagraphs();
	for (const CString* text : state.texts)
		addParagraph(*text);
	// The saved line index can be looked up only once the new paragraphs have been laid out.
	updateLayout();
	caret = state.cursor;
	const CTextLine* line = lineAtChainIndex(state.lineIndex);
	// The offset and x come from the snapshot, but the line's top is read from the new layout.
	caret.lineTop = line != nullptr ? line->startY : CTextCursor::kLineNotFound;
	selectionStart = caret;
	selectionEnd = caret;
	updateSelectionRects();
	repaintHighlight();
	if (m_owner != nullptr)
		m_owner->repaintTextView();
}

// Clipboard

CString CTextWrapper::selectedText(bool& any)
{
	// Tells the caller whether there was a selection, so that copying without one leaves the
	// clipboard as it was.
	any = false;
	const CTextLine* startLine = cursorLine(selectionStart);
	const CTextLine* endLine = cursorLine(selectionEnd);
	if (startLine == nullptr || endLine == nullptr || isSelectionEmpty())
		return CString();
	int paragraph1 = static_cast<int>(startLine->paragraphIndex);
	int offset1 = selectionStart.offset;
	int paragraph2 = static_cast<int>(endLine->paragraphIndex);
	int offset2 = selectionEnd.offset;
	normalizePosition(paragraph1, offset1);
	normalizePosition(paragraph2, offset2);
	if (paragraph2 < paragraph1 || (paragraph2 == paragraph1 && offset2 < offset1))
	{
		std::swap(paragraph1, paragraph2);
		std::swap(offset1, offset2);
	}
	any = true;
	if (paragraph1 == paragraph2)
		return m_paragraphs[paragraph1]->text.substring(offset1, offset2 - offset1);
	// Paragraphs are joined with CR LF and their own line feeds become "[BR]", which keeps the two
	// apart: "a\nb" and "c" give "a[BR]b\r\nc".
	CString text;
	for (int i = paragraph1; i <= paragraph2; ++i)
	{
		const CString& part = m_paragraphs[i]->text;
		if (i > paragraph1)
			text.append("\r\n");
		appendWithBreakTags(text, part, i == paragraph1 ? offset1 : 0, i == paragraph2 ? offset2 : part.length());
	}
	return text;
}

void CTextWrapper::copySelection()
{
	// Password text never goes to the clipboard from here. Cut still deletes it, because the
	// deletion is a separate step in the key handler.
	if (m_password)
		return;
	bool any = false;
	const CString text = selectedText(any);
	if (any)
		setClipboardText(text);
}

void CTextWrapper::paste()
{
	CString clipboard;
	getClipboardText(clipboard);
	// The filter runs before the split, so a line feed separates lines only if it is an accepted
	// character itself. With digits alone accepted, "12\n34" becomes the single piece "1234".
	if (!m_acceptChars.isEmpty())
	{
		CString kept;
		for (int i = 0; i < clipboard.length(); ++i)
			if (m_acceptChars.contains(static_cast<std::int32_t>(clipboard.charAt(i))))
				kept.appendCodePoint(clipboard.charAt(i));
		clipboard = kept;
	}
	CStringList pieces;
	clipboard.split(pieces, U'\n', true, true);
	if (pieces.count() == 1)
		insertText(fromClipboardPiece(*pieces[0]), true);
	else if (pieces.count() > 1)
		pasteLines(pieces);
	collapseSelection(true);
}

void CTextWrapper::pasteLines(const CStringList& pieces)
{
	const int paragraph = caretParagraph();
	if (paragraph < 0)
		return;
	// Copied because the paragraph's text is replaced further down.
	const CString text = m_paragraphs[paragraph]->text;
	const int offset = std::clamp(caret.offset, 0, text.length());
	const CString tail = text.substring(offset);
	const int limit = m_maxTextLength > 0 ? m_maxTextLength : kUnlimitedLength;
	// The same texts as typing the lines with Enter between them, built at once and laid out
	// once: the first line gets the room its paragraph leaves, each later one the room that the
	// text after the caret leaves in its own paragraph.
	CString first = text.substring(0, offset);
	CStringList added;
	for (int i = 0; i < pieces.count(); ++i)
	{
		const CString line = fromClipboardPiece(*pieces[i]);
		// With a limit of 10 and the caret at 4 in "abcdef", the first line may add 10 - 6 = 4
		// characters and each later one 10 - 2 = 8. A paragraph already over the limit makes this
		// negative, hence the clamp.
		const int room = limit - (i == 0 ? text.length() : tail.length());
		CString& target = i == 0 ? first : *added.add(CString());
		target.appendRange(line, 0, std::clamp(room, 0, line.length()));
	}
	// There is a last added line only because paste calls this with at least two pieces.
	CString& last = *added[added.count() - 1];
	// Taken before the tail is appended, so that the caret ends up between the pasted text and the
	// text that followed it.
	const int caretOffset = last.length();
	last.append(tail);
	dropRedoStates();
	setParagraphText(paragraph, first);
	insertParagraphs(paragraph + 1, added);
	setCursorToOffset(paragraph + added.count(), caretOffset, caret, true, true, false);
	// The paragraphs after the pasted lines moved down: the whole view is drawn again.
	if (m_owner != nullptr)
		m_owner->repaintTextView();
}

void CTextWrapper::setAcceptChars(const CString& text)
{
	// An empty text leaves the set empty, and an empty set accepts every character. Codes outside
	// 1 to kMaxTypedCode are skipped.
	m_acceptChars.clear();
	for (int i = 0; i < text.length(); ++i)
	{
		const char32_t code = text.charAt(i);
		if (code >= 1 && code <= kMaxTypedCode)
			m_acceptChars[static_cast<std::int32_t>(code)] = 1;
	}
}

bool CTextWrapper::acceptsChar(char32_t code) const
{
	return m_acceptChars.isEmpty() || (code <= kMaxTypedCode && m_acceptChars.contains(static_cast<std::int32_t>(code)));
}

} // namespace zem
