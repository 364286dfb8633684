#pragma once

#include <cstdint>

namespace zem {

// The editor's own key codes: special keys from the native key maps and the edit commands the
// text edit box understands. Printable keys use their character code instead.
enum : std::int32_t
{
	kKeyEscape = 0xE001,
	// Copy with the control modifier, paste with shift; no key of this system sends it.
	kKeyInsert = 0xE002,
	kKeyForwardDelete = 0xE003,
	kKeyBackspace = 0xE004,
	kKeyTab = 0xE005,
	kKeyReturn = 0xE006,
	kKeyHome = 0xE007,
	kKeyEnd = 0xE008,
	kKeyPageUp = 0xE009,
	kKeyPageDown = 0xE00A,
	kKeyLeft = 0xE00B,
	kKeyRight = 0xE00C,
	kKeyUp = 0xE00D,
	kKeyDown = 0xE00E,
	// Two codes that never reach a view.
	kKeyNoEvent1 = 0xE00F,
	kKeyNoEvent2 = 0xE010,
	kKeySelectAll = 0xE014,
	kKeyCut = 0xE015,
	kKeyCopy = 0xE016,
	kKeyPaste = 0xE017,
	kKeyUndo = 0xE018,
	kKeyRedo = 0xE019,
};

// The code a view receives for a native key code and modifiers; 0: no event.
std::int32_t translateKeyCode(std::int32_t code, bool ctrl, bool shift);

} // namespace zem
