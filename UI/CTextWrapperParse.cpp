// The markup and line breaking of CTextWrapper: one paragraph's text becomes lines of glyphs.
#include "UI/CTextWrapper.h"

#include "Core/CNumberRounding.h"
#include "Other/CFont.h"
#include "Other/CImage.h"
#include "Other/CImageLayer.h"
#include "UI/CLineEllipsis.h"
#include "UI/ListItemText.h"
#include "UI/Resources/CFontObject.h"
#include "UI/Resources/CImageSetObject.h"

#include <algorithm>
#include <cmath>

namespace zem {

// The style switches in force while a paragraph is parsed (a member of CParseRun, so not file-local).
struct CTextStyleFlags
{
	// Each switch is a flag of its own and nothing is nested: after "[C1][C2]" a "[/C2]" brings
	// the first colour back.
	bool bold = false;
	bool italic = false;
	bool color1 = false;
	bool color2 = false;
	bool superscript = false;

	int fontStyle() const
	{
		// Superscript has one font, so bold and italic have no effect while it is on.
		if (superscript)
			return CFontObject::kSuperscript;
		if (bold)
			return italic ? CFontObject::kBoldItalic : CFontObject::kBold;
		return italic ? CFontObject::kItalic : CFontObject::kRegular;
	}
	std::uint32_t colorMode() const { return color2 ? 2 : (color1 ? 1 : 0); }
};

namespace {

// Longer bracketed texts are never tags: image paths and names are short, and the bound keeps
// the work per "[" constant whatever a name from outside holds.
constexpr int kMaxTagLength = 255;

enum class ETag
{
	kNone,
	kBold,
	kBoldOff,
	kItalic,
	kItalicOff,
	kColor1,
	kColor1Off,
	kColor2,
	kColor2Off,
	kSuperscript,
	kSuperscriptOff,
	kBreak,
	kImage
};

struct CTag
{
	ETag kind = ETag::kNone;
	// Just past the "]".
	int end = 0;
	CImage* image = nullptr;
	bool isRule = false;
	CString colorName;
};


// A NaN or infinite size would spread through the pen position to the rest of the line, and
// comparisons with NaN are false, so the line would no longer break.
double finiteOrZero(double value)
{
	return std::isfinite(value) ? value : 0.0;
}

const CImageLayer* firstLayer(const CImage* image)
{
	return image != nullptr && image->layers.count() > 0 ? image->layers[0] : nullptr;
}

bool rangeIs(const CString& text, int start, int length, const char* name)
{
	int i = 0;
	for (; name[i] != 0; ++i)
		if (i >= length || text.charAt(start + i) != static_cast<unsigned char>(name[i]))
			return false;
	// The length must match as well, or "B" would be found at the start of "BR".
	return i == length;
}

// The next piece of [pos, end) between separators, empty pieces skipped.
bool nextPiece(const CString& text, int& pos, int end, char32_t separator, int& pieceStart, int& pieceEnd)
{
	while (pos < end && text.charAt(pos) == separator)
		++pos;
	if (pos >= end)
		return false;
	pieceStart = pos;
	while (pos < end && text.charAt(pos) != separator)
		++pos;
	pieceEnd = pos;
	return true;
}

// "IMG=" set "#" image [":" colour]; a tag only when the image is found.
bool readImageTag(const CString& text, int start, int end, CTag& tag)
{
	// Pieces that are missing keep these empty ranges. "IMG=icons#star:red" gives the set "icons",
	// the image "star" and the colour "red"; the colour is split off first, then the rest is split
	// at "#".
	int pos = start;
	int first = start;
	int firstEnd = start;
	int colorStart = start;
	int colorEnd = start;
	nextPiece(text, pos, end, U':', first, firstEnd);
	const bool hasColor = nextPiece(text, pos, end, U':', colorStart, colorEnd);
	int setStart = first;
	int setEnd = first;
	int imageStart = first;
	int imageEnd = first;
	int inner = first;
	nextPiece(text, inner, firstEnd, U'#', setStart, setEnd);
	nextPiece(text, inner, firstEnd, U'#', imageStart, imageEnd);
	const CString setName = text.substring(setStart, setEnd - setStart);
	const CString imageName = text.substring(imageStart, imageEnd - imageStart);
	tag.image = findImageSetImage(setName, imageName, true);
	// Returning false makes the caller draw the bracketed text as ordinary characters.
	if (tag.image == nullptr)
		return false;
	tag.kind = ETag::kImage;
	tag.isRule = setName.equals("is.button") && imageName.equals("HR");
	if (hasColor)
		tag.colorName = text.substring(colorStart, colorEnd - colorStart);
	return true;
}

// The tag whose "[" is at `at`; closeAt gives each offset's next "]".
bool readTag(const CString& text, int at, const CArray<std::int32_t>& closeAt, CTag& tag)
{
	// at + 1 can equal the text's length, which is why closeAt has one entry more than the text
	// has characters. -1 means that no "]" follows.
	const int close = closeAt[at + 1];
	if (close < 0 || close - at - 1 > kMaxTagLength)
		return false;
	const int start = at + 1;
	const int length = close - start;
	tag = CTag();
	tag.end = close + 1;
	static const struct
	{
		const char* name;
		ETag kind;
	} kSwitches[] = {{"B", ETag::kBold}, {"/B", ETag::kBoldOff}, {"I", ETag::kItalic}, {"/I", ETag::kItalicOff},
		{"C1", ETag::kColor1}, {"/C1", ETag::kColor1Off}, {"C2", ETag::kColor2}, {"/C2", ETag::kColor2Off},
		{"SUP", ETag::kSuperscript}, {"/SUP", ETag::kSuperscriptOff}, {"BR", ETag::kBreak}};
	// The longest switch name, "/SUP", has four characters, so longer contents skip the table.
	if (length <= 4)
		for (const auto& entry : kSwitches)
			if (rangeIs(text, start, length, entry.name))
			{
				tag.kind = entry.kind;
				return true;
			}
	if (length >= 4 && rangeIs(text, start, 4, "IMG="))
		return readImageTag(text, start + 4, close, tag);
	return false;
}

// An off tag only clears its flag, so one without its on tag changes nothing.
void applySwitch(ETag kind, CTextStyleFlags& style)
{
	switch (kind)
	{
	case ETag::kBold: style.bold = true; break;
	case ETag::kBoldOff: style.bold = false; break;
	case ETag::kItalic: style.italic = true; break;
	case ETag::kItalicOff: style.italic = false; break;
	case ETag::kColor1: style.color1 = true; break;
	case ETag::kColor1Off: style.color1 = false; break;
	case ETag::kColor2: style.color2 = true; break;
	case ETag::kColor2Off: style.color2 = false; break;
	case ETag::kSuperscript: style.superscript = true; break;
	case ETag::kSuperscriptOff: style.superscript = false; break;
	default: break;
	}
}

// The glyph of a code in a font, the replacement glyph where it has none.
CImage* glyphOf(const CFont* font, char32_t code)
{
	return font != nullptr ? font->glyphOrReplacement(code) : nullptr;
}

} // namespace

// The state of the line being built and what a break at the last space restores.
struct CTextWrapper::CParseRun
{
	// Kept together so that saving at a space and going back to it are single assignments; a new
	// field that must survive a break belongs here.
	struct CLineState
	{
		double height = 0.0;
		double baselineShift = 0.0;
		bool isRule = false;
		double penX = 0.0;
		// Where a break at this point would end the line: the pen x, plus 1 right after a glyph.
		double spacingX = 0.0;
		int spaces = 0;
		// The line's glyphs before this index, from the second on, are known to hold no space:
		// a word longer than the line searches back for a break only through what came since,
		// instead of through the whole line again for every glyph.
		int glyphsSearchedForSpace = 1;
	};

	CTextParagraph* paragraph = nullptr;
	std::uint32_t index = 0;
	double scale = 1.0;
	// The width between the insets, against which wrapping is tested.
	double available = 0.0;
	// A character's baseline from the line's top.
	double baseline = 0.0;
	CTextStyleFlags style;
	CLineState line;
	// Text offset at which the line begins. endLine does not advance it, so its caller must do so
	// after each line.
	int lineStart = 0;
	// Saved at each drawn space; the style and the colour names too, so that the text after a
	// break is parsed again as it was the first time.
	int breakOffset = -1;
	CLineState breakLine;
	CTextStyleFlags breakStyle;
	int breakColorCount = 0;
};

// Returns the paragraph's own text where it can, otherwise the shared buffer m_workText, so the
// result holds only until the next call. A password shows one "*" per character, which keeps the
// count equal to the real text's.
const CString& CTextWrapper::workingText(int index)
{
	const CString& text = m_paragraphs[index]->text;
	const bool active = index == m_activeParagraph && !m_activePrefix.isEmpty();
	if (!m_password && !active)
		return text;
	m_workText = active ? m_activePrefix : CString();
	if (m_password)
		for (int i = 0; i < text.length(); ++i)
			m_workText.appendChar('*');
	else
		m_workText.append(text);
	return m_workText;
}

double CTextWrapper::lineRoom(double scale) const
{
	const double room = m_width - m_insetLeft - m_insetRight;
	// Right-aligned text keeps 2 scaled units free at the right edge; alignedOffsetX subtracts the
	// same amount.
	return m_alignment == kAlignRight ? room - 2.0 * scale : room;
}

double CTextWrapper::alignedOffsetX(double lineWidth, double scale) const
{
	// A line wider than its room shows its beginning, wherever it is aligned.
	if (!m_wrapped && lineWidth > lineRoom(scale))
		return m_insetLeft;
	switch (m_alignment)
	{
	case kAlignLeft:
	case kAlignJustify: return m_insetLeft;
	// With a width of 100, no insets, scale 1 and a line of 30, right alignment starts at 68 and
	// the default, centring, at 35.
	case kAlignRight: return m_width - lineWidth - 2.0 * scale - m_insetRight;
	default: return (m_width - lineWidth) * 0.5;
	}
}

// An empty paragraph still gets one line, without glyphs, so that it has height and the caret has
// a line to stand on.
void CTextWrapper::addEmptyLine(CTextParagraph& paragraph, int index, double scale)
{
	auto* line = zemNew<CTextLine>();
	line->naturalHeight = m_ascent + m_descent;
	line->paragraphIndex = static_cast<std::uint32_t>(index);
	line->offsetX = alignedOffsetX(0.0, scale);
	paragraph.lines.addOwned(line);
}

// Shortens the line being built and appends the dots, returning the new width. If the dots cannot
// be had or no cut is made, the glyphs and the width stay as they were.
double CTextWrapper::elideLine(CParseRun& run, double width)
{
	CLineEllipsis ellipsis;
	if (!ellipsis.takeDots(m_fonts[CFontObject::kRegular], run.scale)
		|| !ellipsis.cut(m_lineGlyphs.count(), width, lineRoom(run.scale),
			[this](std::int32_t i) { return m_lineGlyphs[i].width; },
			[this](std::int32_t i) { return m_lineGlyphs[i].isSpace != 0; }))
		return width;
	m_lineGlyphs.setCount(ellipsis.keptCount);
	const CTextGlyph* cut = ellipsis.keptCount > 0 ? &m_lineGlyphs[ellipsis.keptCount - 1] : nullptr;
	// The dots take the colour of the last glyph kept, and all share the offset just past it, or
	// the line's start if nothing was kept. The address is read before add, which may move the
	// glyphs.
	const std::uint32_t colorMode = cut != nullptr ? cut->colorMode : 0;
	const std::uint32_t offset = cut != nullptr ? cut->textOffset + 1 : static_cast<std::uint32_t>(run.lineStart);
	for (std::int32_t i = 0; i < ellipsis.dotCount; ++i)
	{
		const double dotWidth = ellipsis.dotWidths[i];
		CTextGlyph& glyph = *m_lineGlyphs.add();
		glyph = CTextGlyph();
		glyph.colorMode = colorMode;
		glyph.image = ellipsis.dot;
		glyph.width = dotWidth;
		glyph.isCharacter = 1;
		glyph.textOffset = offset;
		glyph.offsetY = run.baseline;
	}
	return ellipsis.cutWidth();
}

// Finishes a line: cuts it if needed, turns the collected glyphs into a CTextLine owned by the
// paragraph, aligns it and clears the state for the next one. broken is true only for a break made
// by wrapping.
void CTextWrapper::endLine(CParseRun& run, double width, bool broken)
{
	// The width before any cut is kept apart, so the line still records how wide its full text
	// was.
	const double naturalWidth = width;
	if (m_overflowElided && !m_wrapped && !run.line.isRule)
		width = elideLine(run, width);
	auto* line = zemNew<CTextLine>(m_lineGlyphs);
	line->naturalWidth = naturalWidth;
	line->naturalHeight = run.line.height;
	line->startOffset = static_cast<std::uint32_t>(run.lineStart);
	line->paragraphIndex = run.index;
	line->baselineShift = run.line.baselineShift;
	line->width = width;
	if (!run.line.isRule)
	{
		line->offsetX = alignedOffsetX(width, run.scale);
		// Only wrapped lines are stretched; the last line of a paragraph and one ended by a line
		// feed are not. With 200 available, a width of 180 and 4 spaces, each space gets 5 more.
		if (m_alignment == kAlignJustify && broken && run.line.spaces > 0)
			line->justifyExtra = (run.available - width) / run.line.spaces;
	}
	run.paragraph->lines.addOwned(line);
	m_lineGlyphs.clear();
	run.line = CParseRun::CLineState();
	run.line.height = m_ascent + m_descent;
}

void CTextWrapper::parseParagraph(int index, double scale)
{
	if (index < 0 || index >= m_paragraphs.count())
		return;
	++parseCount;
	CTextParagraph& paragraph = *m_paragraphs[index];
	// The old result is cleared before any return, so a paragraph too narrow to lay out ends up
	// without lines instead of with outdated ones.
	paragraph.imageColorNames.clear();
	paragraph.lines.clear();
	m_positionsDirty = true;
	const double available = m_width - m_insetLeft - m_insetRight;
	// No line fits in a pixel's width or less.
	if (m_wrapped && available <= 1.0)
		return;
	const CString& text = workingText(index);
	if (text.isEmpty())
	{
		addEmptyLine(paragraph, index, scale);
		return;
	}
	CParseRun run;
	run.paragraph = &paragraph;
	run.index = static_cast<std::uint32_t>(index);
	run.scale = scale;
	run.available = available;
	// A separator's first line starts with no height, so that its image alone decides it.
	run.line.height = text.equals(kListSeparatorItem) ? 0.0 : m_ascent + m_descent;
	m_lineGlyphs.clear();
	const int length = text.length();
	bool closesKnown = false;
	const double modifierShift = roundHalfAway(m_lineHeightModifier * 0.5 * scale);
	// Rounding both sums up keeps the baseline, apart from the shift, on a whole number: ascent
	// 11.4 and descent 3.2 give 15 - 4 = 11.
	const double baseline = modifierShift + std::ceil(m_ascent + m_descent) - std::ceil(m_descent);
	run.baseline = baseline;

	int i = 0;
	// Runs one step past the text, where a line feed is assumed, so the last line ends by the same
	// path as the others. "ab\n" therefore gives two lines, the second one empty.
	while (i <= length)
	{
		const char32_t code = i < length ? text.charAt(i) : U'\n';
		int next = i + 1;
		bool endsLine = false;
		CImage* image = nullptr;
		bool isCharacter = false;
		bool isRule = false;
		std::int32_t colorIndex = -1;
		double imageHeight = 0.0;
		CTag tag;
		if (code == U'[' && !closesKnown)
		{
			// Each "[" finds its "]" through these offsets, taken once per parse.
			m_closeAt.setCount(length + 1);
			// Filled from the back, so one pass gives every offset the nearest "]" at or after it.
			std::int32_t close = -1;
			m_closeAt[length] = -1;
			for (int k = length - 1; k >= 0; --k)
			{
				if (text.charAt(k) == U']')
					close = k;
				m_closeAt[k] = close;
			}
			closesKnown = true;
		}
		if (code == U'[' && readTag(text, i, m_closeAt, tag))
		{
			next = tag.end;
			if (tag.kind == ETag::kBreak)
				endsLine = true;
			else if (tag.kind != ETag::kImage)
				applySwitch(tag.kind, run.style);
			else
			{
				image = tag.image;
				isRule = tag.isRule;
				if (!tag.colorName.isEmpty())
				{
					colorIndex = paragraph.imageColorNames.count();
					paragraph.imageColorNames.add(tag.colorName);
				}
				const CImageLayer* layer = firstLayer(image);
				imageHeight = layer != nullptr ? finiteOrZero((layer->height + layer->offsetY) * scale * layer->invScale) : 0.0;
				if (imageHeight > run.line.height)
				{
					// Added to a baseline at m_ascent, this lands half the font height below the
					// image's middle: with image 40, font height 10 and ascent 12 the shift is 13
					// and the baseline 25.
					run.line.baselineShift = imageHeight * 0.5 + m_fontHeight * 0.5 - m_ascent;
					run.line.height = imageHeight;
				}
				if (isRule)
				{
					run.line.baselineShift = 0.0;
					// endLine neither aligns nor elides a line marked this way.
					run.line.isRule = true;
				}
			}
		}
		else if (code == U'\n')
			endsLine = true;
		else if (code >= 32)
		{
			// Other control characters get no image, and without a layer no glyph is added, though
			// the text offset still moves on.
			image = glyphOf(m_fonts[run.style.fontStyle()], code);
			isCharacter = true;
		}

		const CImageLayer* layer = firstLayer(image);
		if (layer != nullptr)
		{
			double width = 0.0;
			if (isCharacter)
			{
				const double advance = finiteOrZero(layer->advance * scale * layer->invScale);
				const bool beforeLineEnd = next >= length || text.charAt(next) == U'\n';
				// Inside a line advances are rounded down, and the last one before a line feed or
				// the text's end to the nearest: 7.6 counts as 7 or as 8.
				width = beforeLineEnd ? roundHalfAway(advance) : std::floor(advance);
			}
			else if (!isRule)
				width = std::trunc(finiteOrZero((layer->width + layer->offsetX) * scale * layer->invScale));
			const bool isSpace = isCharacter && code == U' ';
			if (isSpace)
			{
				// Counted before the state is saved, so the saved count includes this space; the
				// saved pen position does not include its width.
				++run.line.spaces;
				run.breakOffset = i;
				run.breakLine = run.line;
				run.breakStyle = run.style;
				run.breakColorCount = paragraph.imageColorNames.count();
			}
			if (m_wrapped && run.line.penX + width > available)
			{
				int breakPoint = 0;
				// A space that overflows is itself the break, and the glyphs so far are all kept.
				// On an empty line that gives 0, and the space is drawn instead of breaking.
				if (isSpace)
					breakPoint = m_lineGlyphs.count();
				else
				{
					// Looks for the last space among the glyphs. Index 0 is left out because a
					// break there would leave an empty line. If none is found, the glyph is added
					// anyway and the word runs past the edge until a space allows a break.
					for (int g = m_lineGlyphs.count() - 1; g >= run.line.glyphsSearchedForSpace && breakPoint == 0; --g)
						if (m_lineGlyphs[g].isSpace != 0)
							breakPoint = g;
					if (breakPoint == 0)
						run.line.glyphsSearchedForSpace = std::max(1, m_lineGlyphs.count());
				}
				if (breakPoint > 0)
				{
					m_lineGlyphs.setCount(breakPoint);
					// One less because the space at the break is dropped and must not share in the
					// justification: breaking "aa bb cc" before "cc" leaves one space to stretch.
					const int spaces = run.line.spaces - 1;
					run.line = run.breakLine;
					run.line.spaces = spaces;
					run.style = run.breakStyle;
					// Image colours met after the space are removed, since that text is parsed
					// again and adds them anew.
					paragraph.imageColorNames.resize(run.breakColorCount);
					endLine(run, run.breakLine.spacingX, true);
					// Parsing resumes behind the space, which belongs to neither line. At least
					// one glyph came before it, so each break makes progress.
					i = run.breakOffset + 1;
					run.lineStart = i;
					continue;
				}
			}
			CTextGlyph& glyph = *m_lineGlyphs.add();
			glyph = CTextGlyph();
			glyph.colorMode = run.style.colorMode();
			glyph.image = image;
			glyph.colorIndex = colorIndex;
			glyph.width = width;
			// An image that names its own colour is not tinted; characters and other images are.
			glyph.tinted = colorIndex < 0 ? 1 : 0;
			glyph.isCharacter = isCharacter ? 1 : 0;
			glyph.isRule = isRule ? 1 : 0;
			glyph.isSpace = isSpace ? 1 : 0;
			// For an image this is the offset of its "[", so offsets jump from one glyph to the
			// next wherever tags stand between them.
			glyph.textOffset = static_cast<std::uint32_t>(i);
			if (isRule)
				glyph.offsetY = modifierShift;
			else if (isCharacter)
				glyph.offsetY = baseline - (run.style.superscript ? 0.5 * m_fontHeight : 0.0);
			else
				glyph.offsetY = modifierShift + (m_ascent + m_descent) * 0.5 - imageHeight * 0.5;
			run.line.penX += width;
			run.line.spacingX = run.line.penX + 1.0;
		}
		else
			run.line.spacingX = run.line.penX;
		if (endsLine)
		{
			// A line ended here uses the pen position itself, without the extra 1 that a wrapped
			// line gets after its last glyph.
			endLine(run, run.line.penX, false);
			run.lineStart = next;
		}
		i = next;
	}
}

} // namespace zem
