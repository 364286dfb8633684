#pragma once

#include <cstdint>

namespace zem {

class CAttrMap;
class CErrorChain;
class CString;
class CView;

// The on-screen keyboard of text fields: a popup below the field ("virtual-keyboard-tag"),
// one per window, whose keys report their labels back through "virtual-keyboard-press". Shared
// by every kind of text field; main thread only.
class CVirtualKeyboard
{
public:
	// Closes the keyboard this window opened last, then opens the field's own below it and
	// notes it on the window renderer ("last-virtual-keyboard").
	[[nodiscard]] static CErrorChain* open(CView& field);
	// A key of the keyboard: its label ("key") becomes a key code that the field gets as its
	// own "key-press"; "CAPS" toggles the caps button ("caps-button") instead.
	[[nodiscard]] static CErrorChain* press(CView& field, CAttrMap& params);
	// The key code of a label: "OK", "Cancel", "Bkspace", "Tab" name keys, any other label is
	// its first character, lower case unless caps; -1 for none.
	static std::int32_t keyCode(const CString& key, bool caps);
};

} // namespace zem
