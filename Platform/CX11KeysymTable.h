#pragma once

#include <cstdint>

namespace zem {

// The characters of the legacy X keysym sets (Latin 2 to 9, Cyrillic, Greek, Hebrew, Arabic,
// Thai, Katakana, Korean, technical and publishing symbols): keyboards with such layouts report
// these keysyms rather than the Unicode form 0x01000000 + code point. Any thread.
class CX11KeysymTable
{
public:
	// The code point the keysym types, 0 when it is not in the legacy sets.
	static std::uint32_t toUnicode(unsigned long keysym);
};

} // namespace zem
