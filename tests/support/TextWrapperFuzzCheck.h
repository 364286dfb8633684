#pragma once

#include "Core/CString.h"
#include "Platform/CPlatformClipboard.h"
#include "UI/CKeyCodes.h"
#include "UI/CTextWrapper.h"
#include "UI/Resources/CFontObject.h"
#include "support/TextWrapperSupport.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace zem::test {

// Pieces that random texts are made of: tags whole and broken, line feeds, control and
// 32-bit characters, the list marks.
inline const char32_t* const kTextFuzzPieces[] = {U"[", U"]", U"[B]", U"[/B]", U"[I]", U"[/I]", U"[SUP]", U"[C1]",
	U"[C2]", U"[/C2]", U"[BR]", U"[IMG=is.button#HR:Action]", U"[IMG=is.button#Color:Accent]", U"[IMG=is.button#",
	U"[IMG=is.button#Empty]", U"[IMG=nosuch#x]", U"[IMG=plain#x]", U"[IMG=:#:]", U"\n", U"\t", U"\r", U" ", U"  ",
	U"a", U"bc", U"word", U"\u20AC", U"\U0001F600", U"[N/A]", U"\x7F", U"\xFF"};

inline const std::int32_t kTextFuzzKeys[] = {'x', ' ', kKeyEscape, kKeyForwardDelete, kKeyBackspace, kKeyTab,
	kKeyReturn, kKeyHome, kKeyEnd, kKeyPageUp, kKeyPageDown, kKeyLeft, kKeyRight, kKeyUp, kKeyDown, kKeySelectAll,
	kKeyCut, kKeyCopy, kKeyPaste, kKeyUndo, kKeyRedo, 0x20AC, 0xDFFF, 0xE030};

// Every glyph points into its paragraph's text, and every line with a height is found again
// at its top and its middle.
inline bool textLayoutIsConsistent(CTextWrapper& wrapper)
{
	const int count = wrapper.getParagraphCount();
	for (int p = 0; p < count; ++p)
	{
		const CTextParagraph& paragraph = wrapper.getParagraph(p);
		for (const CTextLine* line : paragraph.lines)
		{
			if (static_cast<int>(line->paragraphIndex) != p)
				return false;
			for (const CTextGlyph& glyph : line->glyphs)
				if (static_cast<int>(glyph.textOffset) >= paragraph.text.length())
					return false;
			if (line->height > 0.0 && line->startY >= 0.0
				&& (wrapper.findLineAtY(line->startY, true) != line
					|| wrapper.findLineAtY(line->startY + line->height * 0.5, true) != line))
				return false;
		}
	}
	return true;
}

// Select all, copy, paste, paste doubles the text with every eight bytes of input: past these
// sizes an input ends, so that one input's work stays within the fuzzer's timeout although
// each edit takes time linear in the text. They leave room for texts of tens of thousands of
// paragraphs, where a paste that laid the text out once per pasted line timed out.
inline constexpr int kTextFuzzMaxParagraphs = 40000;
inline constexpr int kTextFuzzMaxCharacters = 400000;

inline bool textFuzzSizeReached(CTextWrapper& wrapper)
{
	const int count = wrapper.getParagraphCount();
	int characters = 0;
	for (int p = 0; p < count && characters <= kTextFuzzMaxCharacters; ++p)
		characters += wrapper.getParagraph(p).text.length();
	return count > kTextFuzzMaxParagraphs || characters > kTextFuzzMaxCharacters;
}

// One fuzz input: settings from the first bytes, then a text built from pieces, then keys,
// presses and drags, with the layout checked after each step. The caller provides the shared
// tree that holds "is.button" (zem_test::CTextTestTree). Each input starts from an empty
// clipboard of its own process: text pasted by earlier inputs would pile up from one to the next.
inline bool checkTextWrapperBytes(const std::uint8_t* data, std::size_t size)
{
	zem::CPlatformClipboard::shared().setMode(zem::CPlatformClipboard::EMode::InProcess);
	zem::CPlatformClipboard::shared().setText(std::string());
	if (size < 3)
		return true;
	CFontObject fonts;
	zem_test::fillTextTestFonts(fonts);
	zem_test::CRecordingTextOwner owner;
	owner.scale = 1.0 + (data[0] & 3) * 0.5;
	CTextWrapper wrapper(&owner);
	CErrorChain::release(wrapper.setFontObject(&fonts));
	wrapper.setWrapped((data[0] & 4) != 0);
	wrapper.setAlignment((data[0] >> 3) & 3);
	wrapper.setPassword((data[0] & 0x20) != 0);
	wrapper.setTopAligned((data[0] & 0x40) == 0);
	wrapper.setAvailableHeight(37.0);
	wrapper.setMaxTextLength((data[0] & 0x80) != 0 ? 12 : 0);
	wrapper.setWidth(data[1] % 97);
	wrapper.setLineHeightModifier((data[1] >> 5) - 2);
	wrapper.setParagraphSpacing(data[2] & 7);
	std::size_t at = 3;
	CString text;
	text.makeWide(0);
	while (at < size && data[at] != 0xFF)
	{
		const std::uint8_t byte = data[at++];
		if (byte == 0xFE)
		{
			wrapper.addParagraph(text);
			text = CString();
			text.makeWide(0);
			continue;
		}
		for (const char32_t* piece = kTextFuzzPieces[byte % std::size(kTextFuzzPieces)]; *piece != 0; ++piece)
			text.appendCodePoint(*piece);
	}
	wrapper.addParagraph(text);
	if (!textLayoutIsConsistent(wrapper))
		return false;
	wrapper.showCaret((data[2] & 8) != 0, (data[2] & 16) != 0);
	for (++at; at + 1 < size; at += 2)
	{
		const std::uint8_t action = data[at];
		const std::uint8_t value = data[at + 1];
		bool handled = false;
		switch (action % 5)
		{
		case 0:
		case 1:
			wrapper.onKey(kTextFuzzKeys[value % std::size(kTextFuzzKeys)], (action & 8) != 0, (action & 16) != 0, handled);
			break;
		case 2: wrapper.pressAt((action & 8) != 0, value % 64, (value >> 2) - 10); break;
		case 3: wrapper.setPointerPosition((action & 8) != 0, value % 64, (value >> 2) - 10); break;
		default: wrapper.selectParagraphAt(value % 64, value >> 2); break;
		}
		if (!textLayoutIsConsistent(wrapper))
			return false;
		if (textFuzzSizeReached(wrapper))
			break;
	}
	return true;
}

} // namespace zem::test
