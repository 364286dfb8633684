#include "UI/CTextWrapper.h"

#include "Core/CClipboard.h"
#include "Core/CStringList.h"
#include "KespCompressor/CStaticInit.h"
#include "Other/CFont.h"
#include "Other/CImageSet.h"
#include "UI/CKeyCodes.h"
#include "UI/ListItemText.h"
#include "UI/Resources/CImageSetObject.h"
#include "support/ErrorText.h"
#include "support/LogCapture.h"
#include "support/TextWrapperFuzzCheck.h"
#include "support/TextWrapperSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <initializer_list>
#include <random>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CString;
using zem::CTextGlyph;
using zem::CTextLine;

namespace {

std::string narrow(const CString& text)
{
	std::string out;
	for (int i = 0; i < text.length(); ++i)
		out += text.charAt(i) < 128 ? static_cast<char>(text.charAt(i)) : '?';
	return out;
}

} // namespace

// The synthetic font (advance 10, ascent 8, descent 2, height 10) at scale 1 in a width of 40,
// left aligned without insets, with a test "is.button" in the shared tree. The clipboard is
// given back as it was.
class CTextWrapper : public ::testing::Test
{
protected:
	CTextWrapper() : wrapper(&owner) {}

	void SetUp() override
	{
		zem::getClipboardText(savedClipboard);
		zem_test::fillTextTestFonts(fonts);
		ASSERT_EQ(zem_test::takeFirstLine(wrapper.setFontObject(&fonts)), "");
		wrapper.setWidth(40.0);
		wrapper.setAlignment(zem::CTextWrapper::kAlignLeft);
	}

	void TearDown() override { zem::setClipboardText(savedClipboard); }

	void setTexts(std::initializer_list<const char*> texts)
	{
		wrapper.clearParagraphs();
		for (const char* text : texts)
			wrapper.addParagraph(CString(text));
	}

	std::vector<std::string> texts()
	{
		std::vector<std::string> result;
		for (int i = 0; i < wrapper.getParagraphCount(); ++i)
			result.push_back(narrow(wrapper.getParagraph(i).text));
		return result;
	}

	const CTextLine& line(int paragraph, int index) { return *wrapper.getParagraph(paragraph).lines[index]; }

	// Letters of the glyphs' styles: b bold, j bold-italic, i italic, r regular, s superscript.
	std::string styles(int paragraph)
	{
		std::string result;
		for (const CTextLine* l : wrapper.getParagraph(paragraph).lines)
			for (const CTextGlyph& glyph : l->glyphs)
			{
				char style = '?';
				for (int s = 0; s < zem::CFontObject::kStyleCount; ++s)
					for (const zem::CImage* image : fonts.styles[s]->images)
						if (image != nullptr && image == glyph.image)
							style = "bjirs"[s];
				result += style;
			}
		return result;
	}

	// The caret at a text position, shown, with an empty selection.
	void placeCaret(int paragraph, int offset)
	{
		wrapper.showCaret(false, false);
		wrapper.setCursorToOffset(paragraph, offset, wrapper.caret, true, true, false);
		wrapper.collapseSelection(true);
	}

	bool key(std::int32_t code, bool ctrl = false, bool shift = false)
	{
		bool handled = false;
		wrapper.onKey(code, ctrl, shift, handled);
		return handled;
	}

	void type(const char* text)
	{
		for (; *text != 0; ++text)
			key(static_cast<unsigned char>(*text));
	}

	std::string clipboard()
	{
		CString text;
		zem::getClipboardText(text);
		return narrow(text);
	}

	zem_test::CTextTestTree tree;
	zem::CFontObject fonts;
	zem_test::CRecordingTextOwner owner;
	zem::CTextWrapper wrapper;
	CString savedClipboard;
};

// Markup

TEST_F(CTextWrapper, TagsSwitchStylesAsFlags)
{
	const struct
	{
		const char* text;
		const char* styles;
	} cases[] = {
		{"[B]bold[/B] [I]it[/I]", "bbbbrii"},
		{"[B][I]x", "j"},
		{"[B][B]x[/B]y", "br"},
		{"[/B]x", "r"},
		{"[SUP][B]2[/SUP]3", "sb"},
	};
	for (const auto& c : cases)
	{
		setTexts({c.text});
		EXPECT_EQ(styles(0), c.styles) << c.text;
	}
	// Flags do not carry into the next paragraph.
	setTexts({"[B]a", "b"});
	EXPECT_EQ(styles(1), "r");
	setTexts({"[C1]a[C2]b[/C1]c[/C2]d"});
	std::vector<std::uint32_t> modes;
	for (const CTextGlyph& glyph : line(0, 0).glyphs)
		modes.push_back(glyph.colorMode);
	EXPECT_EQ(modes, (std::vector<std::uint32_t>{1, 2, 2, 0}));
}

TEST_F(CTextWrapper, GlyphsSitOnTheBaselineAndSuperscriptHalfAFontHigher)
{
	setTexts({"[SUP]2", "2"});
	EXPECT_EQ(line(0, 0).glyphs[0].offsetY, 3.0);
	EXPECT_EQ(line(1, 0).glyphs[0].offsetY, 8.0);
	// The modifier's rounded half moves the glyphs down within the taller line.
	wrapper.setLineHeightModifier(4.0);
	wrapper.invalidateLayout();
	EXPECT_EQ(line(1, 0).glyphs[0].offsetY, 10.0);
	EXPECT_EQ(line(1, 0).height, 14.0);
}

TEST_F(CTextWrapper, WhatIsNoTagShowsAsText)
{
	zem_test::CLogCapture log;
	const struct
	{
		const char32_t* text;
		int glyphs;
	} cases[] = {
		{U"a[X]b", 5},
		{U"a[b", 3},
		{U"[b]x", 4},
		{U"[IMG=nosuch#x]", 14},
		// An object that is not an image set never gives an image.
		{U"[IMG=plain#x]", 13},
		// A missing image falls back to the set's first one; an image without layers draws nothing.
		{U"[IMG=is.button#Nosuch]", 1},
		{U"[IMG=is.button#Empty]x", 1},
		// Control characters but the line feed are dropped; a code beyond the font gets glyph 164.
		{U"a\tb\x01", 2},
		{U"\U0001F600", 1},
	};
	for (const auto& c : cases)
	{
		wrapper.clearParagraphs();
		wrapper.addParagraph(CString(c.text));
		EXPECT_EQ(line(0, 0).glyphs.count(), c.glyphs) << narrow(CString(c.text));
	}
	EXPECT_EQ(line(0, 0).glyphs[0].image, fonts.styles[zem::CFontObject::kRegular]->imageAt(zem::CFont::kReplacementGlyph));
}

TEST_F(CTextWrapper, ImageTagsGiveImageGlyphs)
{
	setTexts({"[IMG=is.button#HR:Text]"});
	const CTextGlyph& rule = line(0, 0).glyphs[0];
	EXPECT_EQ(line(0, 0).glyphs.count(), 1);
	EXPECT_EQ(rule.tinted, 0);
	EXPECT_EQ(rule.isRule, 1);
	EXPECT_EQ(rule.isCharacter, 0);
	EXPECT_EQ(rule.colorIndex, 0);
	EXPECT_EQ(rule.width, 0.0);
	ASSERT_EQ(wrapper.getParagraph(0).imageColorNames.count(), 1);
	EXPECT_EQ(narrow(*wrapper.getParagraph(0).imageColorNames[0]), "Text");

	// A 16-pixel image raises its line and is centred on the font's line box; without a colour
	// it takes the text colour.
	setTexts({"a[IMG=is.button#Color]"});
	const CTextGlyph& swatch = line(0, 0).glyphs[1];
	EXPECT_EQ(swatch.tinted, 1);
	EXPECT_EQ(swatch.colorIndex, -1);
	EXPECT_EQ(swatch.width, 16.0);
	EXPECT_EQ(swatch.textOffset, 1u);
	EXPECT_EQ(line(0, 0).height, 16.0);
	EXPECT_DOUBLE_EQ(line(0, 0).baselineShift, 8.0 + 5.0 - 8.0 * 0.9998);
	EXPECT_DOUBLE_EQ(swatch.offsetY, (8.0 * 0.9998 + 2.0) * 0.5 - 8.0);
}

TEST_F(CTextWrapper, BracketsFindTheirCloseInLinearTime)
{
	// Ten thousand "[" before one "]", and image tags nested as deep: each "[" costs the same,
	// and all of it shows as text.
	CString brackets;
	for (int i = 0; i < 10000; ++i)
		brackets.append("[");
	brackets.append("]");
	CString images;
	for (int i = 0; i < 2000; ++i)
		images.append("[IMG=nosuch#");
	images.append("HR]");
	wrapper.addParagraph(brackets);
	wrapper.addParagraph(images);
	EXPECT_EQ(line(0, 0).glyphs.count(), brackets.length());
	EXPECT_EQ(line(1, 0).glyphs.count(), images.length());
	// A tag short enough is read whole: its unknown image name falls back to image 0.
	wrapper.setParagraphText(1, CString("[IMG=is.button#[IMG=is.button#HR]"));
	EXPECT_EQ(line(1, 0).glyphs.count(), 1);
}

// Line breaking

TEST_F(CTextWrapper, WrappingBreaksAtTheLastSpaceAndNeverSplitsAWord)
{
	wrapper.setWrapped(true);
	setTexts({"aaa bbb", "abcdefghij", "one[BR]two", "one\ntwo"});
	ASSERT_EQ(wrapper.getParagraph(0).lines.count(), 2);
	EXPECT_EQ(line(0, 0).glyphs.count(), 3);
	EXPECT_EQ(line(0, 0).width, 31.0);
	EXPECT_EQ(line(0, 1).startOffset, 4u);
	EXPECT_EQ(line(0, 1).width, 30.0);
	ASSERT_EQ(wrapper.getParagraph(1).lines.count(), 1);
	EXPECT_EQ(line(1, 0).width, 100.0);
	for (int p : {2, 3})
	{
		ASSERT_EQ(wrapper.getParagraph(p).lines.count(), 2);
		EXPECT_EQ(line(p, 1).startOffset, p == 2 ? 7u : 4u);
	}
	double width = 0.0;
	double height = 0.0;
	wrapper.getTextSize(width, height);
	EXPECT_EQ(width, 100.0);
	EXPECT_EQ(height, 70.0);
	// A word wider than the line stays whole and a space after it still breaks; one after a
	// space and a short word goes to a line of its own.
	setTexts({"abcdefghij kl", "xy abcdefghij kl"});
	ASSERT_EQ(wrapper.getParagraph(0).lines.count(), 2);
	EXPECT_EQ(line(0, 0).glyphs.count(), 10);
	EXPECT_EQ(line(0, 1).startOffset, 11u);
	ASSERT_EQ(wrapper.getParagraph(1).lines.count(), 3);
	EXPECT_EQ(line(1, 1).startOffset, 3u);
	EXPECT_EQ(line(1, 1).glyphs.count(), 10);
	EXPECT_EQ(line(1, 2).startOffset, 14u);
}

TEST_F(CTextWrapper, StylesAfterABreakAreParsedAsBefore)
{
	// The word that moves to the next line keeps the bold that ended inside it.
	wrapper.setWrapped(true);
	setTexts({"[B]aa b[/B]bb"});
	ASSERT_EQ(wrapper.getParagraph(0).lines.count(), 2);
	EXPECT_EQ(styles(0), "bbbrr");
}

TEST_F(CTextWrapper, JustifiedBrokenLinesSpreadTheirSpaces)
{
	wrapper.setWrapped(true);
	wrapper.setWidth(90.0);
	wrapper.setAlignment(zem::CTextWrapper::kAlignJustify);
	setTexts({"aa bb cc dd ee"});
	ASSERT_EQ(wrapper.getParagraph(0).lines.count(), 2);
	EXPECT_EQ(line(0, 0).width, 81.0);
	EXPECT_EQ(line(0, 0).justifyExtra, (90.0 - 81.0) / 2);
	EXPECT_EQ(line(0, 1).justifyExtra, 0.0);
	// A point after the second space lies past both extras.
	zem::CTextCursor cursor;
	wrapper.setCursorToLineX(&line(0, 0), cursor, false, false, 64.5);
	EXPECT_EQ(cursor.offset, 6);
	EXPECT_EQ(cursor.x, 60.0 + 2 * 4.5);
}

TEST_F(CTextWrapper, AlignmentsPlaceTheLines)
{
	wrapper.setInsets(3.0, 1.0, 5.0, 1.0);
	setTexts({"ab"});
	const struct
	{
		int mode;
		double offsetX;
	} cases[] = {{zem::CTextWrapper::kAlignLeft, 3.0}, {zem::CTextWrapper::kAlignCenter, 10.0},
		{zem::CTextWrapper::kAlignRight, 40.0 - 20.0 - 2.0 - 5.0}, {zem::CTextWrapper::kAlignJustify, 3.0}};
	for (const auto& c : cases)
	{
		wrapper.setAlignment(c.mode);
		EXPECT_EQ(line(0, 0).offsetX, c.offsetX) << c.mode;
	}
	// Centred vertically: the block moves by half the free height (negative when taller).
	wrapper.setTopAligned(false);
	wrapper.setAvailableHeight(30.0);
	EXPECT_NEAR(line(0, 0).startY, 10.0, 0.01);
	EXPECT_EQ(wrapper.findLineAtY(12.0, false), &line(0, 0));
}

// The characters a paragraph's first line shows, read back from its glyphs' regular-font codes.
std::string shownText(zem::CTextWrapper& wrapper, const zem::CFontObject& fonts)
{
	std::string shown;
	const zem::CFont& font = *fonts.styles[zem::CFontObject::kRegular];
	for (const CTextGlyph& glyph : wrapper.getParagraph(0).lines[0]->glyphs)
		for (int code = 32; code < 127; ++code)
			if (font.images[code] == glyph.image)
				shown += static_cast<char>(code);
	return shown;
}

// Unwrapped text wider than its room (width 100 less insets 5 and 5): with elision the line keeps
// its beginning up to the last glyph that fits with "...", never a space before the dots, and is
// then aligned as any line; without it, the line starts at the left inset whatever its alignment,
// so that its beginning shows. The natural width stays what the whole text needs.
TEST_F(CTextWrapper, LinesWiderThanTheirRoomShowTheirBeginning)
{
	wrapper.setWidth(100.0);
	wrapper.setInsets(5.0, 0.0, 5.0, 0.0);
	const struct
	{
		const char* text;
		int mode;
		bool elided;
		const char* shown;
		double offsetX;
		double width;
	} cases[] = {
		{"abcde fghijk", zem::CTextWrapper::kAlignLeft, true, "abcde...", 5.0, 80.0},
		{"abcde fghijk", zem::CTextWrapper::kAlignCenter, true, "abcde...", 10.0, 80.0},
		{"abcdefghijkl", zem::CTextWrapper::kAlignCenter, true, "abcdef...", 5.0, 90.0},
		// Right-aligned text keeps 2 pixels free at the right.
		{"abcdefghijkl", zem::CTextWrapper::kAlignRight, true, "abcde...", 100.0 - 80.0 - 2.0 - 5.0, 80.0},
		{"abcdefgh", zem::CTextWrapper::kAlignCenter, true, "abcdefgh", 10.0, 80.0},
		{"abcdefghijkl", zem::CTextWrapper::kAlignCenter, false, "abcdefghijkl", 5.0, 120.0},
		{"abcdefghijkl", zem::CTextWrapper::kAlignRight, false, "abcdefghijkl", 5.0, 120.0},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.mode) + (c.elided ? " elided" : ""));
		wrapper.setAlignment(c.mode);
		wrapper.setOverflowElided(c.elided);
		setTexts({c.text});
		EXPECT_EQ(c.shown, shownText(wrapper, fonts));
		EXPECT_EQ(c.offsetX, line(0, 0).offsetX);
		EXPECT_EQ(c.width, line(0, 0).width);
		double width = 0.0;
		double height = 0.0;
		wrapper.getTextSize(width, height);
		EXPECT_EQ(c.width, width);
		EXPECT_EQ(10.0 * static_cast<double>(std::string(c.text).size()), wrapper.getNaturalTextWidth());
	}
}

// A room narrower than "..." (30 pixels) shows as many dots as fit, or nothing, and the cut line
// is never wider than its room: at 0 pixels nothing is left to draw. Centred, so that a line
// wider than its room would start left of it.
TEST_F(CTextWrapper, LinesCutInRoomsNarrowerThanTheDotsStayInside)
{
	wrapper.setOverflowElided(true);
	wrapper.setAlignment(zem::CTextWrapper::kAlignCenter);
	const struct
	{
		double room;
		const char* shown;
		double width;
	} cases[] = {{35.0, "...", 30.0}, {25.0, "..", 20.0}, {20.0, "..", 20.0}, {15.0, ".", 10.0}, {9.0, "", 0.0},
		{0.0, "", 0.0}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.room);
		wrapper.setWidth(c.room);
		setTexts({"abcd"});
		EXPECT_EQ(c.shown, shownText(wrapper, fonts));
		EXPECT_EQ(line(0, 0).glyphs.count(), static_cast<int>(std::string(c.shown).size()));
		EXPECT_EQ(c.width, line(0, 0).width);
		EXPECT_GE(line(0, 0).offsetX, 0.0);
		EXPECT_LE(line(0, 0).offsetX + line(0, 0).width, c.room);
	}
}

TEST_F(CTextWrapper, NarrowWrappingLeavesNoLines)
{
	wrapper.setWrapped(true);
	for (double width : {1.0, 0.5})
	{
		wrapper.setWidth(width);
		setTexts({"abc"});
		EXPECT_EQ(wrapper.getParagraph(0).lines.count(), 0);
		double w = 0.0;
		double h = 0.0;
		wrapper.getTextSize(w, h);
		EXPECT_NEAR(h, 10.0, 0.01);
		EXPECT_EQ(wrapper.findLineAtY(0.0, true), nullptr);
	}
}

// Paragraphs and positions

TEST_F(CTextWrapper, SeparatorTakesOnlyTheRuleHeight)
{
	setTexts({"abc", zem::kListSeparatorItem, "def"});
	const CTextLine& rule = line(1, 0);
	EXPECT_EQ(rule.height, 5.0);
	EXPECT_EQ(rule.offsetX, 0.0);
	EXPECT_EQ(rule.startY, 10.0);
	EXPECT_EQ(wrapper.findLineAtY(12.0, false), nullptr);
	EXPECT_EQ(wrapper.findLineAtY(12.0, true), &rule);
	EXPECT_EQ(wrapper.findLineAtY(15.0, false), &line(2, 0));
	EXPECT_EQ(wrapper.findLineAtY(25.0, false), nullptr);
	EXPECT_EQ(wrapper.findLineAtY(-0.0, false), &line(0, 0));
	EXPECT_EQ(wrapper.findLineAtY(-1.0, false), nullptr);
}

TEST_F(CTextWrapper, ParagraphTextsLoseTheMarkAndKeepTheMaximum)
{
	setTexts({"[N/A]abc"});
	EXPECT_TRUE(wrapper.getParagraph(0).unavailable);
	EXPECT_EQ(narrow(wrapper.getParagraph(0).text), "abc");
	EXPECT_EQ(line(0, 0).glyphs.count(), 3);
	// The same shown text without the mark makes the paragraph available again.
	EXPECT_TRUE(wrapper.setParagraphText(0, CString("abc")));
	EXPECT_FALSE(wrapper.getParagraph(0).unavailable);
	EXPECT_FALSE(wrapper.setParagraphText(0, CString("abc")));
	EXPECT_FALSE(wrapper.setParagraphText(1, CString("abc")));
	wrapper.setMaxTextLength(3);
	EXPECT_TRUE(wrapper.setParagraphText(0, CString("abcdef")));
	EXPECT_EQ(narrow(wrapper.getParagraph(0).text), "abc");
	EXPECT_EQ(narrow(wrapper.getParagraph(0).sourceText), "abcdef");
	// The placeholder answers for indices out of range.
	EXPECT_EQ(wrapper.getParagraph(7).lines.count(), 0);
	EXPECT_TRUE(wrapper.getParagraph(-1).text.isEmpty());
}

TEST_F(CTextWrapper, NoParagraphsGiveOneEmptyLine)
{
	EXPECT_EQ(wrapper.getParagraphCount(), 1);
	EXPECT_EQ(wrapper.getParagraph(0).lines.count(), 1);
	EXPECT_EQ(line(0, 0).height, 10.0);
	wrapper.clearParagraphs();
	wrapper.setAllowNoParagraphs(true);
	EXPECT_EQ(wrapper.getParagraphCount(), 0);
	EXPECT_EQ(wrapper.getFirstLine(), nullptr);
}

TEST_F(CTextWrapper, InsertingAndRemovingKeepLinesAndDirtyMarksWithTheirParagraphs)
{
	setTexts({"a", "b", "c"});
	wrapper.updateLayout();
	// A paragraph changed, then moved by an insertion before it, is still parsed again.
	wrapper.setParagraphText(2, CString("cc"));
	wrapper.insertParagraph(0, CString("z"));
	wrapper.removeParagraph(1);
	EXPECT_EQ(texts(), (std::vector<std::string>{"z", "b", "cc"}));
	EXPECT_EQ(line(2, 0).glyphs.count(), 2);
	for (int p = 0; p < 3; ++p)
		EXPECT_EQ(line(p, 0).paragraphIndex, static_cast<std::uint32_t>(p));
	EXPECT_EQ(line(0, 0).next, &line(1, 0));
	EXPECT_EQ(line(2, 0).previous, &line(1, 0));
	EXPECT_EQ(line(2, 0).next, nullptr);
}

TEST_F(CTextWrapper, OnlyWhatChangedIsParsedAgain)
{
	setTexts({"one", "two", "three"});
	wrapper.updateLayout();
	const std::int64_t parsed = wrapper.parseCount;
	wrapper.setWidth(40.0);
	wrapper.setLineHeightModifier(0.0);
	wrapper.updateLayout();
	EXPECT_EQ(wrapper.parseCount, parsed);
	wrapper.setParagraphText(1, CString("2"));
	wrapper.updateLayout();
	EXPECT_EQ(wrapper.parseCount, parsed + 1);
	owner.scale = 2.0;
	EXPECT_EQ(line(0, 0).width, 60.0);
	EXPECT_EQ(wrapper.parseCount, parsed + 4);
	EXPECT_NEAR(line(2, 0).startY, 40.0, 0.01);
	// The active paragraph is parsed again with its prefix, and the view is told.
	wrapper.setActiveParagraphPrefix(CString("> "));
	wrapper.setActiveParagraph(1);
	EXPECT_EQ(owner.areaUpdates, 1);
	EXPECT_EQ(line(1, 0).glyphs.count(), 3);
	EXPECT_EQ(wrapper.parseCount, parsed + 5);
}

TEST_F(CTextWrapper, PasswordModeMasksEverything)
{
	wrapper.setPassword(true);
	setTexts({"[B]x"});
	EXPECT_EQ(line(0, 0).glyphs.count(), 4);
	EXPECT_EQ(styles(0), "rrrr");
	EXPECT_EQ(line(0, 0).glyphs[0].image, fonts.styles[zem::CFontObject::kRegular]->imageAt('*'));
}

TEST_F(CTextWrapper, LayoutReport)
{
	setTexts({"ab"});
	zem::CStringList report;
	wrapper.dumpLayout(report);
	std::vector<std::string> lines;
	for (const CString* entry : report)
		lines.push_back(narrow(*entry));
	const std::vector<std::string> expected = {"FontAscent 8.00", "FontDescent 2.00", "FontHeight 10.00",
		"LineHeightModifier 0.00 (original 0.00, winscale 1.00)", "TextSize 20.00 x 10.00", "AvailableHeight 0.00",
		"AlignOffsetY 0.00", "Paragraph[0].StartY 0.00", "Paragraph[0].Line[0].StartY 0.00",
		"Paragraph[0].Line[0].Height 10.00", "Paragraph[0].Line[0].Char[0].ShiftY 8.00",
		"Paragraph[0].Line[0].Char[1].ShiftY 8.00"};
	EXPECT_EQ(lines, expected);
	zem::CTextWrapper bare(&owner);
	zem::CStringList none;
	bare.dumpLayout(none);
	EXPECT_EQ(none.count(), 0);
	EXPECT_EQ(zem_test::takeFirstLine(bare.setFontObject(nullptr)), "Font object is empty.");
}

// Caret, selection and keys

TEST_F(CTextWrapper, PressesPlaceTheCaretBetweenGlyphs)
{
	setTexts({"hello"});
	const struct
	{
		double x;
		int offset;
		double caretX;
	} cases[] = {{16.0, 2, 20.0}, {14.0, 1, 10.0}, {60.0, 5, 50.0}, {-3.0, 0, 0.0}};
	for (const auto& c : cases)
	{
		wrapper.pressAt(false, c.x, 5.0);
		EXPECT_EQ(wrapper.caret.offset, c.offset) << c.x;
		EXPECT_EQ(wrapper.caret.x, c.caretX) << c.x;
	}
	// A read-only text keeps its caret; a double click selects everything.
	wrapper.readOnly = true;
	wrapper.pressAt(false, 16.0, 5.0);
	EXPECT_EQ(wrapper.caret.offset, 0);
	wrapper.readOnly = false;
	wrapper.pressAt(true, 16.0, 5.0);
	EXPECT_EQ(wrapper.selectionEnd.offset, 5);
	EXPECT_EQ(wrapper.selectionStart.offset, 0);
}

TEST_F(CTextWrapper, ArrowsMoveByCharactersAndWords)
{
	setTexts({"ab cd"});
	placeCaret(0, 5);
	key(zem::kKeyLeft, true);
	EXPECT_EQ(wrapper.caret.offset, 3);
	key(zem::kKeyLeft, true);
	EXPECT_EQ(wrapper.caret.offset, 0);
	key(zem::kKeyRight, true);
	EXPECT_EQ(wrapper.caret.offset, 2);
	EXPECT_EQ(wrapper.wordDistance(wrapper.caret, 0), 0);
	key(zem::kKeyHome);
	for (int i = 0; i < 3; ++i)
		key(zem::kKeyRight, false, true);
	EXPECT_EQ(wrapper.selectionStart.offset, 0);
	EXPECT_EQ(wrapper.selectionEnd.offset, 3);
	EXPECT_EQ(wrapper.highlightRects[0].width, 31.0);
	key(zem::kKeyLeft);
	EXPECT_EQ(wrapper.caret.offset, 2);
	EXPECT_TRUE(wrapper.isSelectionEmpty());
	EXPECT_EQ(wrapper.highlightRects[0].width, 0.0);
	// Left and Right cross paragraph boundaries.
	setTexts({"ab", "cd"});
	placeCaret(1, 0);
	key(zem::kKeyLeft);
	EXPECT_NEAR(wrapper.caret.lineTop, 0.0, 0.01);
	EXPECT_EQ(wrapper.caret.offset, 1);
	key(zem::kKeyRight);
	key(zem::kKeyRight);
	EXPECT_NEAR(wrapper.caret.lineTop, 10.0, 0.01);
	EXPECT_EQ(wrapper.caret.offset, 0);
}

TEST_F(CTextWrapper, VerticalKeysStopAtTheEnds)
{
	setTexts({"abc", "de", "f"});
	placeCaret(0, 2);
	key(zem::kKeyUp);
	EXPECT_EQ(wrapper.caret.offset, 0);
	EXPECT_EQ(wrapper.caret.x, 0.0);
	placeCaret(1, 1);
	key(zem::kKeyDown);
	EXPECT_NEAR(wrapper.caret.lineTop, 20.0, 0.01);
	EXPECT_EQ(wrapper.caret.offset, 1);
	key(zem::kKeyDown);
	EXPECT_EQ(wrapper.caret.offset, 1);
	EXPECT_EQ(wrapper.caret.x, 10.0);
	// The preferred x survives a short line.
	placeCaret(0, 3);
	key(zem::kKeyPageDown);
	EXPECT_NEAR(wrapper.caret.lineTop, 20.0, 0.01);
	key(zem::kKeyUp);
	key(zem::kKeyUp);
	EXPECT_EQ(wrapper.caret.offset, 3);
	key(zem::kKeyEnd, true);
	EXPECT_NEAR(wrapper.caret.lineTop, 20.0, 0.01);
	key(zem::kKeyHome, true, true);
	EXPECT_NEAR(wrapper.caret.lineTop, 0.0, 0.01);
	EXPECT_EQ(wrapper.selectionEnd.offset, 0);
	EXPECT_NEAR(wrapper.selectionStart.lineTop, 20.0, 0.01);
}

TEST_F(CTextWrapper, SelectionsGiveUpToThreeHighlightRectangles)
{
	setTexts({"aaaa", "bbbb", "cccc"});
	placeCaret(0, 2);
	zem::CTextCursor end;
	wrapper.setCursorToOffset(2, 2, end, false, false, false);
	wrapper.setSelectionEnd(end);
	EXPECT_EQ(wrapper.highlightRects[0].x, 20.0);
	EXPECT_EQ(wrapper.highlightRects[0].width, 20.0);
	EXPECT_NEAR(wrapper.highlightRects[1].y, 10.0, 0.01);
	EXPECT_NEAR(wrapper.highlightRects[1].height, 10.0, 0.01);
	EXPECT_EQ(wrapper.highlightRects[1].width, 40.0);
	EXPECT_NEAR(wrapper.highlightRects[2].y, 20.0, 0.01);
	EXPECT_EQ(wrapper.highlightRects[2].width, 21.0);
	// Dragging above the anchor orders the ends.
	placeCaret(1, 2);
	wrapper.setPointerPosition(true, 5.0, 2.0);
	EXPECT_EQ(wrapper.selectionEnd.offset, 1);
	EXPECT_EQ(wrapper.highlightRects[0].x, 10.0);
	EXPECT_NEAR(wrapper.highlightRects[0].y, 0.0, 0.01);
	EXPECT_EQ(wrapper.highlightRects[0].width, 30.0);
	EXPECT_TRUE(wrapper.highlightRects[1].isEmpty());
	EXPECT_EQ(wrapper.highlightRects[2].width, 21.0);
	wrapper.readOnly = true;
	wrapper.setSelectionEnd(end);
	for (const zem::CAreaRect& rect : wrapper.highlightRects)
		EXPECT_TRUE(rect.isEmpty());
}

TEST_F(CTextWrapper, CaretRepaintsAndBlinks)
{
	setTexts({"ab"});
	wrapper.showCaret(false, false);
	placeCaret(0, 1);
	owner.rects.clear();
	wrapper.toggleCaretBlink();
	EXPECT_TRUE(owner.rects.empty());
	EXPECT_TRUE(wrapper.caretVisible);
	wrapper.toggleCaretBlink();
	EXPECT_FALSE(wrapper.caretVisible);
	ASSERT_EQ(owner.rects.size(), 1u);
	EXPECT_EQ(owner.rects[0].x, 10.0);
	EXPECT_EQ(owner.rects[0].width, 2.0);
	EXPECT_EQ(owner.rects[0].height, 10.0);
	key(zem::kKeyEscape);
	EXPECT_TRUE(wrapper.cancelled);
	EXPECT_TRUE(wrapper.caretVisible);
	wrapper.hideCaret();
	EXPECT_FALSE(wrapper.caretVisible);
	EXPECT_EQ(wrapper.caret.lineTop, -1.0);
	wrapper.showCaret(false, false);
	EXPECT_FALSE(wrapper.cancelled);
}

TEST_F(CTextWrapper, SelectAllLatchHoldsUntilTheRelease)
{
	setTexts({"abc", "de"});
	wrapper.showCaret(true, true);
	EXPECT_TRUE(wrapper.selectAllLatch);
	const zem::CTextCursor placed = wrapper.caret;
	EXPECT_EQ(placed.offset, 3);
	wrapper.pressAt(false, 0.0, 15.0);
	EXPECT_TRUE(wrapper.caret.equals(placed));
	wrapper.setPointerPosition(true, 0.0, 5.0);
	EXPECT_NEAR(wrapper.selectionEnd.lineTop, 10.0, 0.01);
	EXPECT_EQ(wrapper.selectionEnd.offset, 2);
	wrapper.selectParagraphAt(0.0, 15.0);
	EXPECT_FALSE(wrapper.selectAllLatch);
	EXPECT_EQ(wrapper.selectionStart.offset, 0);
	EXPECT_EQ(wrapper.selectionEnd.offset, 2);
	wrapper.pressAt(false, 0.0, 15.0);
	EXPECT_NEAR(wrapper.caret.lineTop, 10.0, 0.01);
	EXPECT_EQ(wrapper.caret.offset, 0);
}

TEST_F(CTextWrapper, HoverAndParagraphSelectionSkipWhatCannotBeChosen)
{
	wrapper.paragraphsHoverable = true;
	wrapper.paragraphsSelectable = true;
	setTexts({"one", zem::kListSeparatorItem, "[N/A]two", "three"});
	// Lines: "one" 0–10, the rule 10–15, "two" 15–25, "three" 25–35.
	wrapper.setPointerPosition(false, 5.0, 27.0);
	EXPECT_EQ(wrapper.hoveredParagraph, 3);
	owner.rects.clear();
	// Over the rule, an unavailable paragraph or beside the text: nothing is hovered.
	wrapper.setPointerPosition(false, 5.0, 11.0);
	EXPECT_EQ(wrapper.hoveredParagraph, -1);
	ASSERT_EQ(owner.rects.size(), 1u);
	EXPECT_EQ(owner.rects[0].x, -4.0);
	EXPECT_EQ(owner.rects[0].y, 25.0);
	EXPECT_EQ(owner.rects[0].width, 48.0);
	EXPECT_NEAR(owner.rects[0].height, 11.0, 0.01);
	wrapper.setPointerPosition(false, 5.0, 17.0);
	EXPECT_EQ(wrapper.hoveredParagraph, -1);
	wrapper.setPointerPosition(false, 41.0, 2.0);
	EXPECT_EQ(wrapper.hoveredParagraph, -1);
	wrapper.selectParagraphAt(5.0, 27.0);
	EXPECT_EQ(wrapper.selectedParagraph, 3);
	for (double y : {11.0, 17.0, 99.0})
	{
		wrapper.selectParagraphAt(5.0, y);
		EXPECT_EQ(wrapper.selectedParagraph, 3) << y;
	}
	EXPECT_TRUE(wrapper.isUnavailableAt(17.0));
	EXPECT_FALSE(wrapper.isUnavailableAt(11.0));
	EXPECT_FALSE(wrapper.setSelectedParagraph(2));
	EXPECT_TRUE(wrapper.setSelectedParagraph(0));
	wrapper.paragraphsSelectable = false;
	EXPECT_FALSE(wrapper.setSelectedParagraph(3));
}

// Editing

TEST_F(CTextWrapper, InsertionsKeepTheMaximumLength)
{
	wrapper.setMaxTextLength(5);
	setTexts({"abcd"});
	placeCaret(0, 4);
	zem::setClipboardText(CString("xyz"));
	key(zem::kKeyPaste);
	EXPECT_EQ(texts(), (std::vector<std::string>{"abcdx"}));
	EXPECT_EQ(wrapper.caret.offset, 5);
	EXPECT_EQ(owner.viewRepaints, 1);
	type("q");
	EXPECT_EQ(texts(), (std::vector<std::string>{"abcdx"}));
	// A selection makes room for the typed character.
	key(zem::kKeyLeft, false, true);
	type("q");
	EXPECT_EQ(texts(), (std::vector<std::string>{"abcdq"}));
	// Characters above 255 widen the text.
	wrapper.setMaxTextLength(0);
	key(0x20AC);
	EXPECT_TRUE(wrapper.getParagraph(0).text.isWide());
	EXPECT_EQ(wrapper.getParagraph(0).text.charAt(5), 0x20ACu);
}

TEST_F(CTextWrapper, DeletingJoinsAndEnterSplitsParagraphs)
{
	setTexts({"ab", "cd", "ef"});
	placeCaret(1, 0);
	key(zem::kKeyBackspace);
	EXPECT_EQ(texts(), (std::vector<std::string>{"abcd", "ef"}));
	EXPECT_EQ(wrapper.caret.offset, 2);
	key(zem::kKeyEnd);
	key(zem::kKeyForwardDelete);
	EXPECT_EQ(texts(), (std::vector<std::string>{"abcdef"}));
	placeCaret(0, 3);
	key(zem::kKeyReturn);
	EXPECT_EQ(texts(), (std::vector<std::string>{"abc", "def"}));
	EXPECT_NEAR(wrapper.caret.lineTop, 10.0, 0.01);
	EXPECT_EQ(wrapper.caret.offset, 0);
	// Ctrl+Enter breaks the line inside the paragraph; without permission Enter only ends.
	key(zem::kKeyReturn, true);
	EXPECT_EQ(wrapper.getParagraph(1).text.charAt(0), U'\n');
	EXPECT_EQ(wrapper.getParagraph(1).lines.count(), 2);
	wrapper.allowNewParagraph = false;
	wrapper.allowLineBreak = false;
	EXPECT_TRUE(key(zem::kKeyReturn));
	EXPECT_EQ(wrapper.getParagraphCount(), 2);
	// Ctrl+Backspace takes the word before the caret; Tab inserts four spaces.
	setTexts({"ab cd"});
	placeCaret(0, 5);
	key(zem::kKeyBackspace, true);
	EXPECT_EQ(texts(), (std::vector<std::string>{"ab "}));
	key(zem::kKeyTab);
	EXPECT_EQ(texts(), (std::vector<std::string>{"ab     "}));
	// A selection over three paragraphs goes whole.
	setTexts({"abc", "def", "ghi"});
	placeCaret(0, 1);
	zem::CTextCursor end;
	wrapper.setCursorToOffset(2, 2, end, false, false, false);
	wrapper.setSelectionEnd(end);
	key(zem::kKeyForwardDelete);
	EXPECT_EQ(texts(), (std::vector<std::string>{"ai"}));
	EXPECT_EQ(wrapper.caret.offset, 1);
}

TEST_F(CTextWrapper, UndoRestoresWordsAndRedoBringsThemBack)
{
	setTexts({""});
	placeCaret(0, 0);
	type("ab cd");
	key(zem::kKeyUndo);
	EXPECT_EQ(texts(), (std::vector<std::string>{"ab"}));
	EXPECT_EQ(wrapper.caret.offset, 2);
	key(zem::kKeyRedo);
	EXPECT_EQ(texts(), (std::vector<std::string>{"ab cd"}));
	key(zem::kKeyUndo);
	EXPECT_EQ(texts(), (std::vector<std::string>{"ab"}));
	// No state before the first space: a second undo does nothing.
	key(zem::kKeyUndo);
	EXPECT_EQ(texts(), (std::vector<std::string>{"ab"}));
	// Typing after an undo drops what redo would have brought back.
	type("x");
	key(zem::kKeyRedo);
	EXPECT_EQ(texts(), (std::vector<std::string>{"abx"}));
	// Undo follows paragraph splits too, and puts the caret back on its line.
	setTexts({"abc"});
	placeCaret(0, 1);
	key(zem::kKeyReturn);
	key(zem::kKeyUndo);
	EXPECT_EQ(texts(), (std::vector<std::string>{"abc"}));
	EXPECT_NEAR(wrapper.caret.lineTop, 0.0, 0.01);
	EXPECT_GE(owner.viewRepaints, 1);
}

TEST_F(CTextWrapper, PasteKeepsAcceptedCharactersAndDropsEmptyLines)
{
	wrapper.setAcceptChars(CString("0123456789"));
	setTexts({""});
	placeCaret(0, 0);
	zem::setClipboardText(CString("a-1b2"));
	key(zem::kKeyPaste);
	EXPECT_EQ(texts(), (std::vector<std::string>{"12"}));
	// Typed characters outside the set are refused; keys beyond characters are not.
	type("x3");
	EXPECT_EQ(texts(), (std::vector<std::string>{"123"}));
	key(zem::kKeyBackspace);
	EXPECT_EQ(texts(), (std::vector<std::string>{"12"}));
	wrapper.setAcceptChars(CString());
	setTexts({""});
	placeCaret(0, 0);
	zem::setClipboardText(CString("one\n\nthree"));
	key(zem::kKeyPaste);
	EXPECT_EQ(texts(), (std::vector<std::string>{"one", "three"}));
	EXPECT_NEAR(wrapper.caret.lineTop, 10.0, 0.01);
	EXPECT_EQ(wrapper.caret.offset, 5);
}

TEST_F(CTextWrapper, CopyAndPasteKeepParagraphsAndLineBreaks)
{
	setTexts({"first", "mid\ndle", "last"});
	placeCaret(0, 2);
	zem::CTextCursor end;
	wrapper.setCursorToOffset(2, 2, end, false, false, false);
	wrapper.setSelectionEnd(end);
	key(zem::kKeyCopy);
	EXPECT_EQ(clipboard(), "rst\r\nmid[BR]dle\r\nla");
	key(zem::kKeyCut);
	EXPECT_EQ(texts(), (std::vector<std::string>{"fist"}));
	key(zem::kKeyPaste);
	EXPECT_EQ(texts(), (std::vector<std::string>{"first", "mid\ndle", "last"}));
	EXPECT_EQ(wrapper.caret.offset, 2);
	// Within one paragraph the text is copied as it is.
	placeCaret(1, 1);
	wrapper.setCursorToOffset(1, 6, end, false, false, false);
	wrapper.setSelectionEnd(end);
	key(zem::kKeyCopy);
	EXPECT_EQ(clipboard(), "id\ndl");
	// Select all takes everything.
	key(zem::kKeySelectAll);
	key(zem::kKeyCopy);
	EXPECT_EQ(clipboard(), "first\r\nmid[BR]dle\r\nlast");
}

TEST_F(CTextWrapper, PastedLinesJoinTheTextAroundTheCaret)
{
	setTexts({"abcd", "next"});
	placeCaret(0, 2);
	zem::setClipboardText(CString("one\r\ntwo[BR]2\r\n\r\nthree"));
	key(zem::kKeyPaste);
	EXPECT_EQ(texts(), (std::vector<std::string>{"abone", "two\n2", "", "threecd", "next"}));
	EXPECT_EQ(wrapper.caret.offset, 5);
	EXPECT_NEAR(wrapper.caret.lineTop, 40.0, 0.01);
	EXPECT_NEAR(wrapper.caret.x, 50.0, 0.01);
	EXPECT_TRUE(wrapper.isSelectionEmpty());
	key(zem::kKeyUndo);
	EXPECT_EQ(texts(), (std::vector<std::string>{"abcd", "next"}));
	EXPECT_EQ(wrapper.caret.offset, 2);
	// Each line is cut to the room of the paragraph it goes into: the first to what the whole
	// paragraph leaves, the others to what the text after the caret leaves.
	wrapper.setMaxTextLength(6);
	setTexts({"abcd"});
	placeCaret(0, 2);
	zem::setClipboardText(CString("12345\r\nxyz\r\nlong line"));
	key(zem::kKeyPaste);
	EXPECT_EQ(texts(), (std::vector<std::string>{"ab12", "xyz", "longcd"}));
	EXPECT_EQ(wrapper.caret.offset, 4);
	EXPECT_NEAR(wrapper.caret.lineTop, 20.0, 0.01);
}

// 300 paragraphs "line0" … "line299", laid out, with the caret in paragraph 150 after "li".
TEST_F(CTextWrapper, OneEditOfALongTextLaysItOutOnce)
{
	constexpr int kParagraphs = 300;
	const auto pastedLines = [](int count) {
		CString text;
		for (int i = 0; i < count; ++i)
			text.append((i > 0 ? CString("\r\n") : CString()) + "p" + CString::fromInt(i));
		return text;
	};
	const auto selectOverHundredParagraphs = [&] {
		zem::CTextCursor end;
		wrapper.setCursorToOffset(250, 2, end, false, false, false);
		wrapper.setSelectionEnd(end);
	};
	struct Case
	{
		const char* name;
		std::function<void()> prepare;
		std::function<void()> edit;
		int paragraphs;
	};
	const Case cases[] = {
		{"paste of 200 lines", [] {},
			[&] {
				zem::setClipboardText(pastedLines(200));
				wrapper.paste();
			},
			kParagraphs + 199},
		{"paste key", [] {},
			[&] {
				zem::setClipboardText(pastedLines(200));
				key(zem::kKeyPaste);
			},
			kParagraphs + 199},
		{"typed character", [] {}, [&] { key('x'); }, kParagraphs},
		{"Enter", [] {}, [&] { key(zem::kKeyReturn); }, kParagraphs + 1},
		{"deletion of a selection over 100 paragraphs", selectOverHundredParagraphs,
			[&] { key(zem::kKeyBackspace); }, kParagraphs - 100},
		{"undo of a paste",
			[&] {
				zem::setClipboardText(pastedLines(200));
				key(zem::kKeyPaste);
			},
			[&] { key(zem::kKeyUndo); }, kParagraphs},
	};
	for (const Case& edit : cases)
	{
		wrapper.clearParagraphs();
		for (int i = 0; i < kParagraphs; ++i)
			wrapper.addParagraph("line" + CString::fromInt(i));
		placeCaret(150, 2);
		edit.prepare();
		wrapper.updateLayout();
		const std::int64_t layouts = wrapper.layoutCount;
		edit.edit();
		EXPECT_EQ(wrapper.getParagraphCount(), edit.paragraphs) << edit.name;
		EXPECT_EQ(wrapper.layoutCount - layouts, 1) << edit.name;
	}
}

TEST_F(CTextWrapper, PasswordTextNeverReachesTheClipboard)
{
	wrapper.setPassword(true);
	setTexts({"secret"});
	zem::setClipboardText(CString("before"));
	wrapper.showCaret(true, false);
	key(zem::kKeyCopy);
	EXPECT_EQ(clipboard(), "before");
	key(zem::kKeyCut);
	EXPECT_EQ(clipboard(), "before");
	EXPECT_EQ(texts(), (std::vector<std::string>{""}));
}

TEST_F(CTextWrapper, ReadOnlyTextIgnoresEditingKeys)
{
	wrapper.readOnly = true;
	setTexts({"abc"});
	wrapper.showCaret(true, false);
	EXPECT_TRUE(wrapper.isSelectionEmpty());
	wrapper.setCursorToOffset(0, 1, wrapper.caret, false, true, false);
	const std::int32_t codes[] = {'x', zem::kKeyBackspace, zem::kKeyPaste, zem::kKeyReturn, zem::kKeyLeft};
	for (std::int32_t code : codes)
		key(code);
	EXPECT_EQ(texts(), (std::vector<std::string>{"abc"}));
	EXPECT_EQ(wrapper.caret.offset, 1);
}

TEST_F(CTextWrapper, FuzzedTextsLayOutAndEditSafely)
{
	std::mt19937 random(20260066);
	for (int round = 0; round < 600; ++round)
	{
		std::vector<std::uint8_t> bytes(8 + random() % 120);
		for (std::uint8_t& byte : bytes)
			byte = static_cast<std::uint8_t>(random());
		// Texts first, then the actions.
		bytes[3 + random() % (bytes.size() - 3)] = 0xFF;
		ASSERT_TRUE(zem::test::checkTextWrapperBytes(bytes.data(), bytes.size())) << "round " << round;
	}
}

// The plug-in's own fonts and image sets, as the module loads them.
class CTextWrapperResources : public ::testing::Test
{
protected:
	static void SetUpTestSuite() { zem::staticInit(); }
	static void TearDownTestSuite() { zem::staticShutdown(); }
};

TEST_F(CTextWrapperResources, MarkupImagesResolveWithoutFallBack)
{
	const auto* object = dynamic_cast<const zem::CImageSetObject*>(zem::CObject::sharedObject()->findObject(CString("is.button")));
	ASSERT_NE(object, nullptr);
	ASSERT_NE(object->imageSet, nullptr);
	for (const char* name : {"HR", "Color", "Check", "DynListCircle", "DynListArrow"})
	{
		zem::CImage* image = zem::findImageSetImage(CString("is.button"), CString(name), false);
		EXPECT_NE(image, nullptr) << name;
		EXPECT_NE(object->imageSet->findRange(CString(name)), 0) << name;
	}
}

TEST_F(CTextWrapperResources, BaseFontLaysOutListEntries)
{
	const auto* fonts = dynamic_cast<const zem::CFontObject*>(zem::CObject::sharedObject()->findObject(CString("font.base")));
	ASSERT_NE(fonts, nullptr);
	zem_test::CRecordingTextOwner owner;
	zem::CTextWrapper wrapper(&owner);
	ASSERT_EQ(zem_test::takeFirstLine(wrapper.setFontObject(fonts)), "");
	wrapper.setWidth(200.0);
	wrapper.addParagraph(CString("Drum Slam"));
	wrapper.addParagraph(CString(zem::kListSeparatorItem));
	wrapper.addParagraph(CString("[B]Vocal[/B] [IMG=is.button#DynListArrow]"));
	const zem::CTextParagraph& entry = wrapper.getParagraph(2);
	ASSERT_EQ(entry.lines.count(), 1);
	const CTextLine& line = *entry.lines[0];
	ASSERT_EQ(line.glyphs.count(), 7);
	EXPECT_EQ(line.glyphs[0].image, fonts->style(zem::CFontObject::kBold)->imageAt('V'));
	EXPECT_EQ(line.glyphs[6].image, zem::findImageSetImage(CString("is.button"), CString("DynListArrow"), false));
	EXPECT_GT(line.glyphs[6].width, 0.0);
	EXPECT_GT(wrapper.getParagraph(1).lines[0]->height, 0.0);
	EXPECT_LT(wrapper.getParagraph(1).lines[0]->height, line.height);
}

} // namespace
} // namespace ZEM_UNITY_ID
