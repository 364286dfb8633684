// The caret, the selection, hover and paragraph selection of CTextWrapper, and the keys that
// move them.
#include "UI/CTextWrapper.h"

#include "UI/CKeyCodes.h"
#include "UI/CTextWrapperOwner.h"
#include "UI/ListItemText.h"

#include <algorithm>

namespace zem {

namespace {

// Position order: paragraph, then offset.
bool isBefore(int paragraph1, int offset1, int paragraph2, int offset2)
{
	return paragraph1 < paragraph2 || (paragraph1 == paragraph2 && offset1 < offset2);
}

} // namespace

// Mapping points and positions

void CTextWrapper::setCursorToLineX(const CTextLine* line, CTextCursor& cursor, bool repaint, bool setPreferred, double x)
{
	// The caret is repainted where it stood and again where it lands, so the old image goes and
	// the new one appears. Callers that place another cursor, such as a selection end, pass false.
	if (repaint)
		repaintCaret();
	// Without a line only lineTop changes; the offset and x keep their former values.
	if (line == nullptr)
		cursor.lineTop = CTextCursor::kLineNotFound;
	else
	{
		const int count = line->glyphs.count();
		double d = line->offsetX;
		int stop = count;
		for (int i = 0; i < count; ++i)
		{
			const CTextGlyph& glyph = line->glyphs[i];
			// The nearer edge of a glyph wins. For a glyph of width 10 starting at 0, x = 4 stops
			// before it with d = 0, while x = 7 stops after it with d = 10. In a justified line
			// the extra gap after a space counts towards the next glyph, so a point inside the gap
			// lands before that glyph.
			if (x < d + glyph.width * 0.5)
			{
				stop = i;
				break;
			}
			d += glyph.width;
			if (x < d)
			{
				stop = i + 1;
				break;
			}
			if (glyph.isSpace != 0)
				d += line->justifyExtra;
		}
		// Offsets come from the glyphs and not from their index, since tags take up text but draw
		// no glyph. Past the last glyph the offset is one more than that glyph's own; a line
		// without glyphs gives its start offset.
		if (count == 0)
			cursor.offset = static_cast<int>(line->startOffset);
		else
			cursor.offset = static_cast<int>(line->glyphs[std::min(stop, count - 1)].textOffset) + (stop >= count ? 1 : 0);
		cursor.x = std::max(0.0, d);
		cursor.lineTop = line->startY;
		cursor.paragraph = static_cast<int>(line->paragraphIndex);
		if (setPreferred)
			cursor.preferredX = cursor.x;
	}
	if (repaint)
		repaintCaret();
}

// Finds the line and x of a text offset by walking the paragraph's lines and adding up glyph
// widths, and stores the offset snapped to a glyph. With preferEnd false, an offset that no glyph
// reaches, such as that of the space dropped at a line break, is kept, and the cursor stands at
// the end of the last line starting at or before it.
void CTextWrapper::setCursorToOffset(int paragraph, int offset, CTextCursor& cursor, bool repaint, bool setPreferred, bool preferEnd)
{
	if (repaint)
		repaintCaret();
	// The walk below reads the lines, so the layout is brought up to date first. Without
	// paragraphs the position becomes 0, 0 and the line stays not found.
	updateLayout();
	normalizePosition(paragraph, offset);
	const CTextLine* reached = nullptr;
	double x = 0.0;
	if (paragraph < m_paragraphs.count())
		for (const CTextLine* line : m_paragraphs[paragraph]->lines)
		{
			if (static_cast<int>(line->startOffset) > offset)
				break;
			reached = line;
			x = line->offsetX;
			bool found = false;
			const int count = line->glyphs.count();
			for (int i = 0; i < count && !found; ++i)
			{
				const CTextGlyph& glyph = line->glyphs[i];
				const int at = static_cast<int>(glyph.textOffset);
				// Decides which way an offset inside a tag snaps. In "a[B]b" on one line the
				// glyphs lie at 0 and 4: a step left from 4 gives 3, which preferEnd takes back to
				// 0, and a step right from 0 gives 1, which goes on to 4.
				found = preferEnd ? (i == count - 1 || offset < static_cast<int>(line->glyphs[i + 1].textOffset)) : at >= offset;
				if (found)
					offset = at;
				else
				{
					x += glyph.width;
					if (glyph.isSpace != 0)
						x += line->justifyExtra;
				}
			}
			if (found)
				break;
		}
	cursor.lineTop = reached != nullptr ? reached->startY : CTextCursor::kLineNotFound;
	cursor.offset = offset;
	cursor.x = x;
	cursor.paragraph = paragraph;
	if (setPreferred)
		cursor.preferredX = x;
	if (repaint)
		repaintCaret();
}

// Steps along the line chain and stops at its ends, so a count that is too large gives the first
// or the last line. A null line comes back as null.
const CTextLine* CTextWrapper::moveLines(const CTextLine* line, int n)
{
	for (; line != nullptr && n > 0 && line->next != nullptr; --n)
		line = line->next;
	for (; line != nullptr && n < 0 && line->previous != nullptr; ++n)
		line = line->previous;
	return line;
}

// Turns any pair into a valid position. A paragraph out of range gives the start or the end of the
// whole text whatever the offset; an offset out of range is carried into the neighbouring
// paragraphs, and deleting across a paragraph boundary relies on that.
void CTextWrapper::normalizePosition(int& paragraph, int& offset)
{
	const int count = m_paragraphs.count();
	if (count == 0 || paragraph < 0)
	{
		paragraph = 0;
		offset = 0;
		return;
	}
	if (paragraph >= count)
	{
		paragraph = count - 1;
		offset = m_paragraphs[paragraph]->text.length();
		return;
	}
	for (;;)
	{
		const int length = m_paragraphs[paragraph]->text.length();
		if (offset > length)
		{
			if (paragraph == count - 1)
			{
				offset = length;
				return;
			}
			// The boundary between two paragraphs counts as one position. With "abc" before "de",
			// offset 4 in the first becomes offset 0 in the second, and offset -1 in the second
			// becomes offset 3 in the first.
			offset -= length + 1;
			++paragraph;
		}
		else if (offset < 0)
		{
			if (paragraph == 0)
			{
				offset = 0;
				return;
			}
			--paragraph;
			offset += m_paragraphs[paragraph]->text.length() + 1;
		}
		else
			return;
	}
}

// Returns the signed number of positions to the next word stop, ready to be added to the cursor's
// offset; the walk may cross paragraphs. In "ab cd" a move right from 0 gives 2, just before the
// space, and a move left from 5 gives -2, just after it.
int CTextWrapper::wordDistance(const CTextCursor& cursor, int direction)
{
	const CTextLine* line = direction != 0 ? cursorLine(cursor) : nullptr;
	if (line == nullptr)
		return 0;
	direction = direction < 0 ? -1 : 1;
	int paragraph = static_cast<int>(line->paragraphIndex);
	// Going left, the walk starts one position further back, so a space directly before the cursor
	// is not taken as the stop. From 3 in "ab cd" the result is -3, the start of "ab".
	int offset = cursor.offset + (direction < 0 ? -1 : 0);
	int sum = 0;
	for (;;)
	{
		offset += direction;
		normalizePosition(paragraph, offset);
		sum += direction;
		const CString& text = m_paragraphs[paragraph]->text;
		if (direction < 0 && offset < 1)
			return sum - 1;
		if (direction > 0 && offset >= text.length() - 1)
			return sum + 1;
		if (offset < text.length() && text.charAt(offset) == U' ')
			return sum;
	}
}

// Caret and selection

CAreaRect CTextWrapper::caretRect()
{
	const CTextLine* line = cursorLine(caret);
	return line != nullptr ? CAreaRect{caret.x, line->startY, 2.0, line->height} : CAreaRect{};
}

// The one way to the owner for single rectangles: empty ones, and all of them while there is no
// owner, are dropped here, so callers need not test.
void CTextWrapper::repaint(const CAreaRect& rect)
{
	if (m_owner != nullptr && !rect.isEmpty())
		m_owner->repaintTextRect(rect);
}

// Called before the rectangles change, to clear the old highlight, and again afterwards, to draw
// the new one.
void CTextWrapper::repaintHighlight()
{
	for (const CAreaRect& rect : highlightRects)
		repaint(rect);
}

CAreaRect CTextWrapper::paragraphBand(int index)
{
	updateLayout();
	if (index < 0 || index >= m_paragraphs.count())
		return {};
	const CTextParagraph& paragraph = *m_paragraphs[index];
	// Down to the last line's bottom: with paragraph spacing the lines lie lower than the
	// paragraph's height reaches.
	double height = paragraph.height;
	if (!paragraph.lines.isEmpty())
	{
		const CTextLine& last = *paragraph.lines[paragraph.lines.count() - 1];
		height = std::max(height, last.startY + last.height - paragraph.startY);
	}
	// The band reaches 4 beyond the text on both sides and 1 below it. An index of -1, meaning no
	// paragraph, has already returned a default rectangle.
	return {-4.0, paragraph.startY, m_width + 8.0, height + 1.0};
}

void CTextWrapper::invalidateParagraph(int index)
{
	repaint(paragraphBand(index));
}

// Setting skipNextBlink keeps the caret lit through the next blink, so it does not vanish right
// after it was shown.
void CTextWrapper::showCaret(bool selectAllText, bool latch)
{
	caretVisible = true;
	skipNextBlink = true;
	cancelled = false;
	repaintCaret();
	if (selectAllText && !readOnly)
	{
		// While the latch is set, dragging leaves the selection alone and a press selects
		// everything again; selectParagraphAt releases it.
		selectAllLatch = latch;
		selectAll(true);
	}
}

void CTextWrapper::hideCaret()
{
	caretVisible = false;
	skipNextBlink = false;
	// The caret's rectangle is worked out from its position, so this repaint has to come before
	// the position is reset.
	if (cursorLine(caret) != nullptr)
		repaintCaret();
	caret = CTextCursor();
	caret.offset = 0;
	collapseSelection(true);
}

void CTextWrapper::toggleCaretBlink()
{
	if (skipNextBlink)
	{
		skipNextBlink = false;
		return;
	}
	caretVisible = !caretVisible;
	repaintCaret();
}

// Both ends go to the caret. With repaintOld false the former highlight is not repainted, so the
// caller has to see to that.
void CTextWrapper::collapseSelection(bool repaintOld)
{
	if (repaintOld)
		repaintHighlight();
	selectionStart = caret;
	selectionEnd = caret;
	updateSelectionRects();
	repaintHighlight();
}

// The start stays as the anchor while the end moves, so the end may lie before the start; whoever
// reads the pair sorts it.
void CTextWrapper::setSelectionEnd(const CTextCursor& cursor)
{
	repaintHighlight();
	selectionEnd = cursor;
	updateSelectionRects();
	repaintHighlight();
}

// The highlight is up to three rectangles: the rest of the first line, the full-width block
// between, and the beginning of the last line. A selection within one line uses only the first.
// Read-only text gets none.
void CTextWrapper::updateSelectionRects()
{
	for (CAreaRect& rect : highlightRects)
		rect = {};
	const CTextLine* startLine = cursorLine(selectionStart);
	const CTextLine* endLine = cursorLine(selectionEnd);
	if (readOnly || startLine == nullptr || endLine == nullptr || isSelectionEmpty())
		return;
	// Only these local pointers are swapped; the members keep their order, because selectionStart
	// is the anchor of a selection that is being extended.
	const CTextCursor* first = &selectionStart;
	const CTextCursor* last = &selectionEnd;
	if (isBefore(static_cast<int>(endLine->paragraphIndex), selectionEnd.offset, static_cast<int>(startLine->paragraphIndex),
			selectionStart.offset))
	{
		std::swap(first, last);
		std::swap(startLine, endLine);
	}
	highlightRects[0] = {first->x, startLine->startY, 0.0, startLine->height};
	if (startLine == endLine)
	{
		highlightRects[0].width = last->x - first->x + 1.0;
		return;
	}
	highlightRects[0].width = m_width - first->x;
	highlightRects[2] = {0.0, endLine->startY, last->x + 1.0, endLine->height};
	// With a first line from 0 to 20 and a last line starting at 60, the block starts at 20 and is
	// 40 high. For adjacent lines its height is 0.
	const double blockTop = startLine->startY + startLine->height;
	const double blockHeight = endLine->startY - blockTop;
	if (blockHeight >= 0.0)
		highlightRects[1] = {0.0, blockTop, m_width, blockHeight};
}

// With placeCaret the caret first goes towards the end of the first line, by way of an x meant to
// lie beyond the glyphs. The selection is then set on its own and does not move the caret.
void CTextWrapper::selectAll(bool placeCaret)
{
	if (placeCaret)
	{
		CTextCursor placed = caret;
		setCursorToLineX(getFirstLine(), placed, false, false, 9999.0);
		if (!placed.equals(caret))
		{
			repaintCaret();
			caret = placed;
			caret.preferredX = caret.x;
			repaintCaret();
			collapseSelection(true);
		}
	}
	repaintHighlight();
	updateLayout();
	const int last = m_paragraphs.count() - 1;
	setCursorToOffset(0, 0, selectionStart, false, false, false);
	// Without paragraphs last is -1, which setCursorToOffset normalises to 0, 0.
	setCursorToOffset(last, last >= 0 ? m_paragraphs[last]->text.length() : 0, selectionEnd, false, false, false);
	updateSelectionRects();
	repaintHighlight();
}

// Works out the caret's line and x anew from its paragraph and offset, which stay meaningful when
// the lines have been rebuilt.
void CTextWrapper::refreshCaret()
{
	// A hidden caret has no text position to follow.
	if (caret.paragraph < 0)
		return;
	repaintCaret();
	setCursorToOffset(caret.paragraph, caret.offset, caret, true, true, false);
	repaintCaret();
}

// Keys

void CTextWrapper::onKey(std::int32_t code, bool ctrl, bool shift, bool& handled)
{
	caretVisible = true;
	skipNextBlink = true;
	handled = false;
	if (code < 1 || readOnly)
		return;
	// Codes up to kMaxTypedCode are characters and must pass the accepted set; higher ones are key
	// codes and skip this test.
	if (code <= static_cast<std::int32_t>(kMaxTypedCode) && !acceptsChar(static_cast<char32_t>(code)))
		return;
	// The movement methods use the caret's line without testing it for null, so this check is
	// their precondition.
	if (cursorLine(caret) == nullptr)
		return;
	if (code == kKeyUndo)
	{
		undo();
		return;
	}
	if (code == kKeyRedo)
	{
		redo();
		return;
	}
	// An empty selection is brought to the caret first, so that a move with Shift extends from
	// where the caret stands now.
	if (isSelectionEmpty())
		collapseSelection(true);
	if (handleEditKey(code, ctrl, handled))
		return;
	if (handleNavigationKey(code, ctrl))
	{
		if (shift)
			setSelectionEnd(caret);
		else
			collapseSelection(true);
	}
}

bool CTextWrapper::handleEditKey(std::int32_t code, bool ctrl, bool& handled)
{
	if (code <= static_cast<std::int32_t>(kMaxTypedCode))
	{
		// Plain typing saves an undo state only before a space: after "ab cd", one undo gives "ab"
		// back.
		if (code == ' ')
			pushUndoState();
		deleteSelection(false);
		insertChar(static_cast<char32_t>(code), true);
		collapseSelection(true);
		return true;
	}
	switch (code)
	{
	case kKeyEscape:
		cancelled = true;
		handled = true;
		collapseSelection(true);
		return true;
	case kKeyForwardDelete:
	case kKeyBackspace:
	{
		pushUndoState();
		if (!isSelectionEmpty())
		{
			// The undo state was pushed just above, so deleteSelection must not push a second one.
			deleteSelection(false);
			return true;
		}
		const int direction = code == kKeyForwardDelete ? 1 : -1;
		deleteChars(caret, ctrl ? wordDistance(caret, direction) : direction);
		return true;
	}
	case kKeyTab:
		// Passing true saves an undo state even when nothing is selected, and that state covers
		// the insertion that follows as well. Return and paste do the same.
		deleteSelection(true);
		insertText(CString("    "), true);
		collapseSelection(true);
		return true;
	case kKeyReturn:
		if (!ctrl && allowNewParagraph)
		{
			deleteSelection(true);
			splitParagraph();
		}
		else if (ctrl && allowLineBreak)
		{
			deleteSelection(true);
			insertChar(U'\n', true);
		}
		else
			handled = true;
		collapseSelection(true);
		return true;
	case kKeySelectAll:
		selectAll(true);
		return true;
	case kKeyCut:
	case kKeyCopy:
		copySelection();
		if (code == kKeyCut)
			deleteSelection(true);
		return true;
	case kKeyPaste:
		deleteSelection(true);
		paste();
		if (m_owner != nullptr)
			m_owner->repaintTextView();
		return true;
	default:
		return false;
	}
}

bool CTextWrapper::handleNavigationKey(std::int32_t code, bool ctrl)
{
	switch (code)
	{
	case kKeyHome:
	case kKeyEnd:
	{
		const CTextLine* line = cursorLine(caret);
		// The huge counts run into the ends of the chain, which gives the first or last line of
		// the whole text.
		if (ctrl)
			line = moveLines(line, code == kKeyHome ? -0x7FFFFFFF : 0x7FFFFFFF);
		setCursorToLineX(line, caret, true, true, code == kKeyHome ? 0.0 : m_width);
		return true;
	}
	case kKeyPageUp: moveCaretVertically(-10); return true;
	case kKeyPageDown: moveCaretVertically(10); return true;
	case kKeyUp: moveCaretVertically(-1); return true;
	case kKeyDown: moveCaretVertically(1); return true;
	case kKeyLeft: moveCaretHorizontally(-1, ctrl); return true;
	case kKeyRight: moveCaretHorizontally(1, ctrl); return true;
	default: return false;
	}
}

// On the first line a move up goes to the line's start, and on the last line a move down goes to
// its end. In between, the caret aims for preferredX and leaves it unchanged, so passing through a
// short line does not lose the column.
void CTextWrapper::moveCaretVertically(int n)
{
	const CTextLine* line = cursorLine(caret);
	if (n < 0 && line->previous == nullptr)
		setCursorToLineX(line, caret, true, true, 0.0);
	else if (n > 0 && line->next == nullptr)
		setCursorToLineX(line, caret, true, true, m_width);
	else
		setCursorToLineX(moveLines(line, n), caret, true, false, caret.preferredX);
}

void CTextWrapper::moveCaretHorizontally(int n, bool ctrl)
{
	const CTextLine* line = cursorLine(caret);
	const int paragraph = static_cast<int>(line->paragraphIndex);
	const int step = ctrl ? wordDistance(caret, n) : n;
	setCursorToOffset(paragraph, caret.offset + step, caret, true, true, step < 0);
	caretVisible = true;
}

// Pointer and paragraphs

void CTextWrapper::setHoveredParagraph(int index)
{
	if (index == hoveredParagraph)
		return;
	// Both bands are repainted, the one that loses the hover and the one that gains it; -1 stands
	// for none.
	invalidateParagraph(hoveredParagraph);
	hoveredParagraph = index;
	invalidateParagraph(hoveredParagraph);
}

void CTextWrapper::setPointerPosition(bool dragging, double x, double y)
{
	const CTextLine* line = x < 0.0 || x > m_width ? nullptr : findLineAtY(y, false);
	if (paragraphsHoverable)
	{
		const int index = line != nullptr ? static_cast<int>(line->paragraphIndex) : -1;
		setHoveredParagraph(index >= 0 && !getParagraph(index).unavailable ? index : -1);
	}
	// Hovering is updated before this return, so it also works without a drag and while the latch
	// holds.
	if (!dragging || selectAllLatch)
		return;
	if (const CTextLine* dragLine = findLineAtY(y, true))
	{
		CTextCursor end = selectionEnd;
		setCursorToLineX(dragLine, end, false, false, x);
		setSelectionEnd(end);
	}
}

void CTextWrapper::pressAt(bool doubleClick, double x, double y)
{
	const CTextLine* line = findLineAtY(y, true);
	if (line == nullptr || getParagraph(static_cast<int>(line->paragraphIndex)).unavailable)
		return;
	if (!readOnly)
	{
		if (doubleClick)
			selectAll(true);
		else
		{
			setCursorToLineX(line, caret, true, true, x);
			collapseSelection(true);
		}
	}
	// The press has just collapsed the selection; under the latch it is made full again.
	if (selectAllLatch)
		selectAll(true);
}

bool CTextWrapper::isUnavailableAt(double y)
{
	const CTextLine* line = findLineAtY(y, true);
	return line == nullptr || getParagraph(static_cast<int>(line->paragraphIndex)).unavailable;
}

void CTextWrapper::selectParagraphAt(double /*x*/, double y)
{
	const CTextLine* line = findLineAtY(y, true);
	if (line == nullptr)
		return;
	const int index = static_cast<int>(line->paragraphIndex);
	const CTextParagraph& paragraph = getParagraph(index);
	if (paragraph.unavailable)
		return;
	// A separator is never made the selected paragraph, but a click on it still releases the latch
	// below.
	if (!paragraph.text.equals(kListSeparatorItem))
		setSelectedParagraph(index);
	if (selectAllLatch)
	{
		selectAllLatch = false;
		selectAll(true);
	}
}

bool CTextWrapper::setSelectedParagraph(int index)
{
	// An unavailable target falls back to the current selection, or to none if that has become
	// unavailable too. The result is true only when the selection really changed.
	if (getParagraph(index).unavailable)
		index = getParagraph(selectedParagraph).unavailable ? -1 : selectedParagraph;
	if (!paragraphsSelectable || index == selectedParagraph)
		return false;
	invalidateParagraph(selectedParagraph);
	selectedParagraph = index;
	invalidateParagraph(selectedParagraph);
	return true;
}

} // namespace zem
