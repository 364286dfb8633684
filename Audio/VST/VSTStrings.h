#pragma once

// Text in the forms VST3 structs carry: 8-bit arrays and NUL-terminated UTF-16, always cut to
// their array and terminated.
#include "Audio/VST/VSTTypes.h"

namespace zem {

class CString;

namespace vst {

// Copies at most size - 1 bytes and terminates; a null text gives an empty one.
void copyText8(char8* target, int size, const char* text);
// The 8-bit form of a framework string (low byte of each character) into a fixed array.
void copyText8(char8* target, int size, const CString& text);
// UTF-16 of a framework string (code points beyond 16 bits as surrogate pairs) or an ASCII text;
// a pair that would not fit whole is left out.
void copyText16(char16* target, int size, const CString& text);
void copyText16(char16* target, int size, const char* text);
// Code units before the terminator, at most size.
int textLength16(const char16* text, int size);
// A UTF-16 text up to its NUL (at most size units) as a 32-bit-character framework string;
// surrogate pairs are joined, lone surrogates become U+FFFD.
CString stringFromText16(const char16* text, int size);

} // namespace vst
} // namespace zem
