/*
 * Keeps a text as a list of paragraphs and turns it into a vertical stack of lines that can be
 * looked up by y. Setters and paragraph edits do no layout themselves but leave marks: m_rewrapAll
 * for parsing everything, m_dirtyParagraphs for single paragraphs, m_positionsDirty for placing
 * the lines again. updateLayout uses up these marks, parsing first because computePositions reads
 * the parsed lines, and then has the line chain, the line map and the text size rebuilt. Chain and
 * map only point at lines that go away with their paragraphs, so removing paragraphs has to reset
 * both first.
 */
#include "UI/CTextWrapper.h"

#include "Core/CErrorChain.h"
#include "Core/CNumberRounding.h"
#include "Other/CFont.h"
#include "UI/CTextWrapperOwner.h"
#include "UI/ColorArithmetic.h"
#include "UI/ListItemText.h"
#include "UI/Resources/CFontObject.h"

#include <algorithm>
#include <cmath>

namespace zem {

ZEM_ERROR_SOURCE("UI/CTextWrapper");

namespace {

// The ascent is taken a hair smaller, so that a baseline computed as ceil(ascent + descent)
// stays on the pixel row the font was drawn for.
constexpr double kAscentFactor = 0.9998;

// Layout report numbers: the value × 100 rounded, with two decimals.
CString fixed2(double value)
{
	return CString::fromFixed(roundToInt64(value * 100.0), 2);
}

void appendReportLine(CStringList& report, const CString& label, double value)
{
	report.add(label + fixed2(value));
}

CString paragraphLabel(int paragraph)
{
	return "Paragraph[" + CString::fromInt(paragraph) + "]";
}

// Both indices count from zero, so the first line of the third paragraph reads
// "Paragraph[2].Line[0]".
CString lineLabel(int paragraph, int line)
{
	return paragraphLabel(paragraph) + ".Line[" + CString::fromInt(line) + "]";
}

} // namespace

// The owner may be null: the window scale is then 1 and update requests are dropped.
CTextWrapper::CTextWrapper(CTextWrapperOwner* owner) : m_owner(owner) {}

CTextWrapper::~CTextWrapper() = default;

// Layout settings

CErrorChain* CTextWrapper::setFontObject(const CFontObject* fonts)
{
	if (fonts == nullptr)
		return ZEM_ERROR(nullptr, "@zemstr_CTextWrapper_setFontObject_NoFontObject Font object is empty.");
	CFont* regular = fonts->style(CFontObject::kRegular);
	for (int style = 0; style < kStyleCount; ++style)
	{
		// Fonts are compared by pointer, so setting the same fonts again costs no parse. Without a
		// regular font a missing style stays null.
		CFont* font = fonts->style(style);
		if (font == nullptr)
			font = regular;
		if (font != m_fonts[style])
		{
			m_fonts[style] = font;
			m_rewrapAll = true;
		}
	}
	return nullptr;
}

void CTextWrapper::setInsets(double left, double top, double right, double bottom)
{
	// The comparison is with the last stored values, which an ignored change leaves alone, so many
	// tiny steps still add up to a change in the end.
	if (nearlyEqual(left, m_insetLeft) && nearlyEqual(top, m_insetTop) && nearlyEqual(right, m_insetRight)
		&& nearlyEqual(bottom, m_insetBottom))
		return;
	m_insetLeft = left;
	m_insetTop = top;
	m_insetRight = right;
	m_insetBottom = bottom;
	m_rewrapAll = true;
}

void CTextWrapper::setWidth(double width)
{
	if (nearlyEqual(width, m_width))
		return;
	m_width = width;
	m_rewrapAll = true;
}

void CTextWrapper::setAvailableHeight(double height)
{
	if (nearlyEqual(height, m_availableHeight))
		return;
	m_availableHeight = height;
	// The height enters the layout only through the centring shift of computePositions. For
	// top-aligned text it is just stored, and a later setTopAligned(false) asks for the full parse
	// itself.
	if (!m_topAligned)
		m_rewrapAll = true;
}

void CTextWrapper::setLineHeightModifier(double value)
{
	if (nearlyEqual(value, m_lineHeightModifier))
		return;
	m_lineHeightModifier = value;
	// Only the positions are marked: the next updateLayout stacks the existing lines again without
	// parsing their paragraphs.
	m_positionsDirty = true;
}

void CTextWrapper::setParagraphSpacing(double value)
{
	if (nearlyEqual(value, m_paragraphSpacing))
		return;
	m_paragraphSpacing = value;
	m_positionsDirty = true;
}

void CTextWrapper::setWrapped(bool wrapped)
{
	if (wrapped == m_wrapped)
		return;
	m_wrapped = wrapped;
	m_rewrapAll = true;
}

void CTextWrapper::setAlignment(int mode)
{
	if (mode == m_alignment)
		return;
	m_alignment = mode;
	m_rewrapAll = true;
}

void CTextWrapper::setTopAligned(bool topAligned)
{
	if (topAligned == m_topAligned)
		return;
	m_topAligned = topAligned;
	m_rewrapAll = true;
}

void CTextWrapper::setPassword(bool password)
{
	if (password == m_password)
		return;
	m_password = password;
	m_rewrapAll = true;
}

void CTextWrapper::setOverflowElided(bool elided)
{
	if (elided == m_overflowElided)
		return;
	m_overflowElided = elided;
	m_rewrapAll = true;
}

void CTextWrapper::setActiveParagraph(int index)
{
	if (index == m_activeParagraph)
		return;
	// The old paragraph loses the prefix and the new one gains it, so both need parsing; a
	// negative index means that no paragraph is active.
	if (m_activeParagraph >= 0)
		markDirty(m_activeParagraph);
	if (index >= 0)
		markDirty(index);
	m_activeParagraph = index;
	if (m_owner != nullptr)
		m_owner->queueTextAreaUpdate();
}

void CTextWrapper::setActiveParagraphPrefix(const CString& prefix)
{
	if (prefix == m_activePrefix)
		return;
	m_activePrefix = prefix;
	if (m_activeParagraph >= 0)
		markDirty(m_activeParagraph);
}

// Paragraphs

void CTextWrapper::deriveShownText(const CString& text, CString& shown, bool& unavailable) const
{
	// The mark is stripped before the length limit applies and so does not count towards it: with
	// a limit of 3, "[N/A]abcdef" is shown as "abc" and flagged unavailable.
	const int markLength = CString(kListUnavailableMark).length();
	unavailable = text.length() >= markLength && text.substring(0, markLength) == kListUnavailableMark;
	shown = unavailable ? text.substring(markLength) : text;
	if (m_maxTextLength > 0 && shown.length() > m_maxTextLength)
		shown = shown.substring(0, m_maxTextLength);
}

int CTextWrapper::addParagraph(const CString& text)
{
	insertParagraph(m_paragraphs.count(), text);
	return m_paragraphs.count() - 1;
}

CTextParagraph* CTextWrapper::makeParagraph(const CString& text) const
{
	// The new paragraph has no lines until updateLayout parses it, so the caller must add its
	// index to the dirty marks as well as hand it to m_paragraphs.
	auto* paragraph = zemNew<CTextParagraph>();
	paragraph->sourceText = text;
	deriveShownText(text, paragraph->text, paragraph->unavailable);
	return paragraph;
}

void CTextWrapper::shiftDirtyMarks(int index, int count)
{
	// A paragraph changed before the insertion is still parsed again; the marks of removed
	// paragraphs go with them.
	int kept = 0;
	// A positive count means paragraphs inserted at index, a negative one paragraphs removed from
	// there. With marks 1, 4, 6, index 3 and count -2, mark 1 stays, 4 is dropped because it lies
	// below 3 + 2, and 6 becomes 4. Compacting in place works because kept never passes i.
	for (int i = 0; i < m_dirtyParagraphs.count(); ++i)
	{
		const std::int32_t dirty = m_dirtyParagraphs[i];
		if (dirty < index)
			m_dirtyParagraphs[kept++] = dirty;
		else if (count > 0 || dirty >= index - count)
			m_dirtyParagraphs[kept++] = dirty + count;
	}
	m_dirtyParagraphs.setCount(kept);
}

void CTextWrapper::insertParagraph(int index, const CString& text)
{
	// An index out of range appends instead of failing.
	if (index < 0 || index > m_paragraphs.count())
		index = m_paragraphs.count();
	m_paragraphs.insertOwned(index, makeParagraph(text));
	// The old marks move before the new one is added; the other way round, the new mark would be
	// shifted off its paragraph. Appending moves no paragraph, so it needs no shift.
	if (index < m_paragraphs.count() - 1)
		shiftDirtyMarks(index, 1);
	m_dirtyParagraphs.add(index);
	renumberFrom(index + 1);
	m_positionsDirty = true;
}

void CTextWrapper::insertParagraphs(int index, const CStringList& texts)
{
	if (index < 0 || index > m_paragraphs.count())
		index = m_paragraphs.count();
	const int added = texts.count();
	if (added == 0)
		return;
	// The paragraphs from index on step aside and come back behind the new ones: one move of
	// each, where inserting one paragraph at a time would move them once per new paragraph.
	CArray<CTextParagraph*> following;
	// Taking from the end moves no other element but leaves the list reversed, which is why it is
	// read backwards below. With A, B, C and index 1, following holds C, B; after the new texts, B
	// and then C are added again.
	following.ensureCapacity(m_paragraphs.count() - index);
	while (m_paragraphs.count() > index)
		following.add(m_paragraphs.takeAt(m_paragraphs.count() - 1));
	for (const CString* text : texts)
		m_paragraphs.addOwned(makeParagraph(*text));
	for (int i = following.count() - 1; i >= 0; --i)
		m_paragraphs.addOwned(following[i]);
	shiftDirtyMarks(index, added);
	for (int i = index; i < index + added; ++i)
		m_dirtyParagraphs.add(i);
	renumberFrom(index + added);
	m_positionsDirty = true;
}

void CTextWrapper::removeParagraph(int index)
{
	removeParagraphs(index, 1);
}

void CTextWrapper::removeParagraphs(int index, int count)
{
	if (index < 0 || index >= m_paragraphs.count())
		return;
	// A count reaching past the end is cut to the paragraphs that exist; zero or less removes
	// nothing.
	count = std::min(count, m_paragraphs.count() - index);
	if (count <= 0)
		return;
	// The chain and the map point into the lines that go.
	m_firstLine = nullptr;
	m_lineMap.clear();
	CArray<CTextParagraph*> following;
	following.ensureCapacity(m_paragraphs.count() - index - count);
	while (m_paragraphs.count() > index + count)
		following.add(m_paragraphs.takeAt(m_paragraphs.count() - 1));
	while (m_paragraphs.count() > index)
		m_paragraphs.removeAt(m_paragraphs.count() - 1);
	for (int i = following.count() - 1; i >= 0; --i)
		m_paragraphs.addOwned(following[i]);
	shiftDirtyMarks(index, -count);
	// Renumbering starts at index itself, since that place now holds a paragraph from further
	// down. The remaining lines may still link to deleted neighbours until computePositions joins
	// the chain again.
	renumberFrom(index);
	m_positionsDirty = true;
}

void CTextWrapper::clearParagraphs()
{
	m_firstLine = nullptr;
	m_lineMap.clear();
	m_paragraphs.clear();
	m_dirtyParagraphs.clear();
	m_positionsDirty = true;
	m_rewrapAll = true;
}

bool CTextWrapper::setParagraphText(int index, const CString& text)
{
	if (index < 0 || index >= m_paragraphs.count())
		return false;
	CTextParagraph& paragraph = *m_paragraphs[index];
	CString shown;
	bool unavailable = false;
	// The shown text is derived anew because the length limit may have changed since the last
	// call: the same "abcdef" under a new limit of 3 gives "abc" and counts as a change.
	deriveShownText(text, shown, unavailable);
	// The text as given counts too: "[N/A]abc" becoming "abc" must make the paragraph
	// available again although the shown text stays.
	if (text == paragraph.sourceText && shown == paragraph.text)
		return false;
	paragraph.sourceText = text;
	paragraph.text = shown;
	paragraph.unavailable = unavailable;
	// Typing sets one paragraph again and again: a repeat of the last mark is not added.
	if (m_dirtyParagraphs.isEmpty() || m_dirtyParagraphs.last() != index)
		m_dirtyParagraphs.add(index);
	return true;
}

void CTextWrapper::markDirty(int index)
{
	// Searches the whole list, unlike setParagraphText, which looks at the last mark only.
	for (std::int32_t dirty : m_dirtyParagraphs)
		if (dirty == index)
			return;
	m_dirtyParagraphs.add(index);
}

void CTextWrapper::renumberFrom(int index)
{
	for (int i = index; i < m_paragraphs.count(); ++i)
		for (CTextLine* line : m_paragraphs[i]->lines)
			line->paragraphIndex = static_cast<std::uint32_t>(i);
}

// Queries

int CTextWrapper::getParagraphCount()
{
	// The layout has to run before counting, because it adds an empty paragraph to an empty text
	// unless m_allowNoParagraphs is set.
	updateLayout();
	return m_paragraphs.count();
}

const CTextParagraph& CTextWrapper::getParagraph(int index)
{
	updateLayout();
	return index >= 0 && index < m_paragraphs.count() ? *m_paragraphs[index] : m_placeholder;
}

void CTextWrapper::getTextSize(double& width, double& height)
{
	updateLayout();
	width = m_textWidth;
	height = m_textHeight;
}

double CTextWrapper::getNaturalTextWidth()
{
	updateLayout();
	return m_naturalTextWidth;
}

CTextLine* CTextWrapper::getFirstLine()
{
	updateLayout();
	return m_firstLine;
}

CTextLine* CTextWrapper::findLineAtOrAbove(double y)
{
	updateLayout();
	// NaN has no place in the order of the map's keys, so it is not looked up and gives the first
	// line.
	const auto* node = std::isnan(y) ? nullptr : m_lineMap.findFloor(y);
	if (node == nullptr)
		node = m_lineMap.first();
	return node != nullptr ? node->value : nullptr;
}

CTextLine* CTextWrapper::findLineAtY(double y, bool allowSeparator)
{
	updateLayout();
	CTextLine* line = nullptr;
	// A single line also takes every y above it; only its bottom edge limits it. With start 10 and
	// height 20, y = 2 finds the line and y = 30 does not. With more entries in the map, a
	// negative y finds nothing.
	if (m_lineMap.count() == 1)
	{
		line = m_lineMap.first()->value;
		if (!(y < line->startY + line->height))
			line = nullptr;
	}
	else if (y >= 0.0)
	{
		// A line owns the band it takes in the stack, from its key down by its height; its start
		// y may lie up to half a pixel lower, and no gap may open between two lines.
		const auto* node = m_lineMap.findFloor(y);
		// A floor entry alone is not enough: y may lie in the spacing between two paragraphs or
		// below the last line, where no band holds it.
		if (node != nullptr && y < node->key + node->value->height)
			line = node->value;
	}
	if (line == nullptr)
		return nullptr;
	if (!allowSeparator && isSeparatorParagraph(static_cast<int>(line->paragraphIndex)))
		return nullptr;
	return line;
}

bool CTextWrapper::isSeparatorParagraph(int index) const
{
	return index >= 0 && index < m_paragraphs.count() && m_paragraphs[index]->text.equals(kListSeparatorItem);
}

// Layout

double CTextWrapper::windowScale() const
{
	const double scale = m_owner != nullptr ? m_owner->textWindowScale() : 1.0;
	// Lengths are multiplied by the scale, so a zero, negative or non-finite value is replaced by
	// 1 before it can spoil every position.
	return std::isfinite(scale) && scale > 0.0 ? scale : 1.0;
}

CFont* CTextWrapper::regularFont() const
{
	return m_fonts[3];
}

double CTextWrapper::halfModifier(double scale) const
{
	// Rounding the half and doubling it later keeps the total an even number of pixels: a modifier
	// of 5 at scale 1.5 gives 3.75, rounded to 4, so 8 in all.
	return roundHalfAway(m_lineHeightModifier * 0.5 * scale);
}

void CTextWrapper::computeMetrics(double scale)
{
	// The font must not be null; updateLayout checks that before calling.
	const CFont* font = regularFont();
	m_ascent = font->fontAscent * scale * kAscentFactor;
	m_descent = font->fontDescent * scale;
	m_fontHeight = font->fontHeight * scale;
}

void CTextWrapper::updateLayout()
{
	while (m_paragraphs.isEmpty() && !m_allowNoParagraphs)
		addParagraph(CString());
	const double scale = windowScale();
	const bool scaleChanged = !nearlyEqual(scale, m_lastScale);
	// Without a regular font m_rewrapAll stays set, so the full parse is put off rather than lost.
	// m_lastScale starts at 0, a value windowScale never returns, so the first call sees a changed
	// scale.
	if ((m_rewrapAll || scaleChanged) && regularFont() != nullptr)
	{
		m_rewrapAll = false;
		computeMetrics(scale);
		for (int i = 0; i < m_paragraphs.count(); ++i)
			parseParagraph(i, scale);
	}
	else
	{
		for (std::int32_t index : m_dirtyParagraphs)
			parseParagraph(index, scale);
	}
	m_dirtyParagraphs.clear();
	if (m_positionsDirty || scaleChanged)
	{
		m_positionsDirty = false;
		m_lastScale = scale;
		computePositions(scale);
	}
}

void CTextWrapper::computePositions(double scale)
{
	++layoutCount;
	m_lineMap.clear();
	m_firstLine = nullptr;
	m_textWidth = 0.0;
	m_naturalTextWidth = 0.0;
	m_slotTops.clear();
	// The first pass stacks the lines from 0 downwards; the second moves them all by the centring
	// shift, which is known only once the total height is.
	const double modifier = 2.0 * halfModifier(scale);
	CTextLine* previous = nullptr;
	double y = 0.0;
	for (int i = 0; i < m_paragraphs.count(); ++i)
	{
		CTextParagraph& paragraph = *m_paragraphs[i];
		// The start is taken before the spacing is added, so the gap above a paragraph lies
		// between its startY and its first line, and is not part of its height.
		paragraph.startY = y;
		paragraph.height = 0.0;
		if (i > 0)
			y += m_paragraphSpacing * scale;
		for (CTextLine* line : paragraph.lines)
		{
			line->previous = previous;
			if (previous != nullptr)
				previous->next = line;
			else
				m_firstLine = line;
			const double wanted = modifier + line->naturalHeight;
			// A modifier that eats more than the whole line leaves it empty, never negative:
			// lines must not overlap for the line map to find them.
			const double height = std::max(0.0, std::ceil(wanted));
			line->height = height;
			// The rounded-up rest is split above and below the line: a wanted height of 15.4 takes
			// 16 pixels, and the line starts 0.3 below its slot top.
			line->startY = y + (height > 0.0 ? (height - wanted) * 0.5 : 0.0);
			m_slotTops.add(y);
			y += height;
			paragraph.height += height;
			m_textWidth = std::max(m_textWidth, line->width);
			m_naturalTextWidth = std::max(m_naturalTextWidth, line->naturalWidth);
			previous = line;
		}
	}
	// The last line may still hold a link from an earlier layout, so the end of the chain is set
	// explicitly.
	if (previous != nullptr)
		previous->next = nullptr;
	m_textHeight = previous != nullptr ? y : m_ascent + m_descent;
	// Text taller than the available height gets a negative shift and sticks out equally at both
	// ends: 40 high in 20 starts at -10.
	const double shift = !m_topAligned && !m_paragraphs.isEmpty() ? (m_availableHeight - m_textHeight) * 0.5 : 0.0;
	int slot = 0;
	for (CTextParagraph* paragraph : m_paragraphs)
	{
		paragraph->startY += shift;
		for (CTextLine* line : paragraph->lines)
		{
			line->startY += shift;
			// The slots are read in the order the first pass stored them, so both passes must
			// visit the same lines. A line of zero height has the same key as the line directly
			// below it, and the later one replaces it in the map.
			m_lineMap[m_slotTops[slot++] + shift] = line;
		}
	}
}

void CTextWrapper::dumpLayout(CStringList& report)
{
	if (regularFont() == nullptr)
		return;
	updateLayout();
	const double scale = windowScale();
	appendReportLine(report, "FontAscent ", m_ascent);
	appendReportLine(report, "FontDescent ", m_descent);
	appendReportLine(report, "FontHeight ", m_fontHeight);
	// Shows the modifier as applied next to the one set, for example 8.00 for an original 5.00 at
	// winscale 1.50.
	report.add("LineHeightModifier " + fixed2(2.0 * halfModifier(scale)) + " (original " + fixed2(m_lineHeightModifier)
		+ ", winscale " + fixed2(scale) + ")");
	report.add("TextSize " + fixed2(m_textWidth) + " x " + fixed2(m_textHeight));
	appendReportLine(report, "AvailableHeight ", m_availableHeight);
	appendReportLine(report, "AlignOffsetY ", m_topAligned ? 0.0 : (m_availableHeight - m_textHeight) * 0.5);
	for (int i = 0; i < m_paragraphs.count(); ++i)
	{
		const CTextParagraph& paragraph = *m_paragraphs[i];
		appendReportLine(report, paragraphLabel(i) + ".StartY ", paragraph.startY);
		for (int j = 0; j < paragraph.lines.count(); ++j)
		{
			const CTextLine& line = *paragraph.lines[j];
			appendReportLine(report, lineLabel(i, j) + ".StartY ", line.startY);
			appendReportLine(report, lineLabel(i, j) + ".Height ", line.height);
			for (int k = 0; k < line.glyphs.count(); ++k)
				appendReportLine(report, lineLabel(i, j) + ".Char[" + CString::fromInt(k) + "].ShiftY ", line.glyphs[k].offsetY);
		}
	}
}

} // namespace zem
