/*
 * Converts between framework strings and the fixed arrays of VST3 structs. The copying functions
 * share one scheme: nothing is written for a size below 1, the last element is kept for the
 * terminator, and elements after it stay as they were.
 */
#include "Audio/VST/VSTStrings.h"

#include "Core/CString.h"

namespace zem::vst {

void copyText8(char8* target, int size, const char* text)
{
	if (size <= 0)
		return;
	int n = 0;
	if (text != nullptr)
		while (n < size - 1 && text[n] != 0)
		{
			target[n] = text[n];
			++n;
		}
	target[n] = 0;
}

void copyText8(char8* target, int size, const CString& text)
{
	if (size <= 0)
		return;
	int n = 0;
	for (; n < size - 1 && n < text.length(); ++n)
		target[n] = static_cast<char8>(text.charAt(n) & 0xFF);
	target[n] = 0;
}

void copyText16(char16* target, int size, const CString& text)
{
	if (size <= 0)
		return;
	int n = 0;
	for (int i = 0; i < text.length(); ++i)
	{
		const char32_t c = text.charAt(i);
		if (c > 0xFFFF && c <= 0x10FFFF)
		{
			// Both halves and the terminator must fit: size 3 takes a pair, size 2 gives an empty
			// text.
			if (n + 2 > size - 1)
				break;
			// U+1F600 leaves v = 0xF600, giving 0xD83D and 0xDE00.
			const char32_t v = c - 0x10000;
			target[n++] = static_cast<char16>(0xD800 + (v >> 10));
			target[n++] = static_cast<char16>(0xDC00 + (v & 0x3FF));
			continue;
		}
		if (n + 1 > size - 1)
			break;
		target[n++] = c > 0x10FFFF ? char16(0xFFFD) : static_cast<char16>(c);
	}
	target[n] = 0;
}

void copyText16(char16* target, int size, const char* text)
{
	if (size <= 0)
		return;
	int n = 0;
	if (text != nullptr)
		for (; n < size - 1 && text[n] != 0; ++n)
			target[n] = static_cast<char16>(static_cast<unsigned char>(text[n]));
	target[n] = 0;
}

int textLength16(const char16* text, int size)
{
	int n = 0;
	if (text != nullptr)
		while (n < size && text[n] != 0)
			++n;
	return n;
}

CString stringFromText16(const char16* text, int size)
{
	const int units = textLength16(text, size);
	CString result;
	if (units == 0)
		return result;
	result.makeWide(0);
	char32_t* chars = static_cast<char32_t*>(result.setLength(units, false));
	int n = 0;
	for (int i = 0; i < units; ++i)
	{
		const char32_t unit = text[i];
		if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < units && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000)
		{
			chars[n++] = 0x10000 + ((unit - 0xD800) << 10) + (text[i + 1] - 0xDC00);
			++i;
		}
		else if (unit >= 0xD800 && unit < 0xE000)
			chars[n++] = 0xFFFD;
		else
			chars[n++] = unit;
	}
	// Each joined pair leaves one character fewer than the units reserved, so the length is set
	// again.
	result.setLength(n, true);
	return result;
}

} // namespace zem::vst
