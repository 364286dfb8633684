#include "Platform/CX11InputTranslator.h"

#include "Core/CAttrMap.h"
#include "Platform/CNativeEventSink.h"
#include "Platform/CX11KeysymTable.h"

#include <X11/Xlib.h>
#include <X11/keysym.h>

#include <cstdlib>

namespace zem {

namespace {

// The editor's button codes: 'L', 'R', the middle button's X number, and the two extra
// buttons as 3 (back) and 4 (forward).
constexpr int kButtonLeft = 76;
constexpr int kButtonRight = 82;

struct CKeysymCode
{
	unsigned long keysym;
	std::uint32_t code;
};

constexpr CKeysymCode kKeyTable[] = {
	{XK_Escape, 0xE001}, {XK_Delete, 0xE003}, {XK_KP_Delete, 0xE003}, {XK_BackSpace, 0xE004},
	{XK_Tab, 0xE005}, {XK_ISO_Left_Tab, 0xE005}, {XK_KP_Tab, 0xE005}, {XK_Return, 0xE006},
	{XK_KP_Enter, 0xE006}, {XK_Home, 0xE007}, {XK_KP_Home, 0xE007}, {XK_End, 0xE008},
	{XK_KP_End, 0xE008}, {XK_Prior, 0xE009}, {XK_KP_Prior, 0xE009}, {XK_Next, 0xE00A},
	{XK_KP_Next, 0xE00A}, {XK_Left, 0xE00B}, {XK_KP_Left, 0xE00B}, {XK_Right, 0xE00C},
	{XK_KP_Right, 0xE00C}, {XK_Up, 0xE00D}, {XK_KP_Up, 0xE00D}, {XK_Down, 0xE00E}, {XK_KP_Down, 0xE00E},
};

// Keypad keys that type a character when looked up with Num Lock.
std::uint32_t keypadCharacter(unsigned long keysym)
{
	if (keysym >= XK_KP_0 && keysym <= XK_KP_9)
		return static_cast<std::uint32_t>('0' + (keysym - XK_KP_0));
	switch (keysym)
	{
	case XK_KP_Space: return ' ';
	case XK_KP_Equal: return '=';
	case XK_KP_Multiply: return '*';
	case XK_KP_Add: return '+';
	case XK_KP_Separator: return ',';
	case XK_KP_Subtract: return '-';
	case XK_KP_Decimal: return '.';
	case XK_KP_Divide: return '/';
	default: return 0;
	}
}

void addFlag(CAttrMap& params, const char* name, bool value)
{
	params.findOrInsertCStr(name)->value.setInt(value ? 1 : 0);
}

void addModifiers(CAttrMap& params, unsigned int state)
{
	addFlag(params, "is-alt", (state & Mod1Mask) != 0);
	addFlag(params, "is-ctrl", (state & ControlMask) != 0);
	addFlag(params, "is-shift", (state & ShiftMask) != 0);
}

void addPointer(CAttrMap& params, unsigned int state, int rootX, int rootY)
{
	addFlag(params, "is-button-l", (state & Button1Mask) != 0);
	addFlag(params, "is-button-r", (state & Button3Mask) != 0);
	addModifiers(params, state);
	params.findOrInsertCStr("x")->value.setDouble(rootX);
	params.findOrInsertCStr("y")->value.setDouble(rootY);
}

unsigned int buttonMask(unsigned int button)
{
	switch (button)
	{
	case Button1: return Button1Mask;
	case Button2: return Button2Mask;
	case Button3: return Button3Mask;
	default: return 0;
	}
}

} // namespace

std::uint32_t CX11InputTranslator::keyCode(unsigned long keysym)
{
	for (const CKeysymCode& entry : kKeyTable)
		if (entry.keysym == keysym)
			return entry.code;
	if ((keysym >= 0x20 && keysym <= 0x7E) || (keysym >= 0xA0 && keysym <= 0xFF))
		return static_cast<std::uint32_t>(keysym);
	// Keysyms of the form 0x01000000 + code point name Unicode characters directly.
	if (keysym >= 0x01000100 && keysym <= 0x0110FFFF)
		return static_cast<std::uint32_t>(keysym - 0x01000000);
	if (const std::uint32_t legacy = CX11KeysymTable::toUnicode(keysym))
		return legacy;
	return keypadCharacter(keysym);
}

void CX11InputTranslator::translate(const XEvent& event, CNativeEventSink& sink)
{
	switch (event.type)
	{
	case ButtonPress:
	case ButtonRelease: translateButton(event, sink); return;
	case MotionNotify:
	{
		CAttrMap params;
		addPointer(params, event.xmotion.state, event.xmotion.x_root, event.xmotion.y_root);
		// Lets the receiver drop motion the server generated before the editor's last warp.
		params.findOrInsertCStr("serial")->value.setDouble(static_cast<double>(event.xmotion.serial));
		sink.runNativeEvent("mouse-move", &params);
		return;
	}
	case LeaveNotify:
		// Moving into a child window of ours is not leaving.
		if (event.xcrossing.detail != NotifyInferior)
			sink.runNativeEvent("mouse-exit", nullptr);
		return;
	case Expose:
	{
		CAttrMap params;
		params.findOrInsertCStr("x")->value.setDouble(event.xexpose.x);
		params.findOrInsertCStr("y")->value.setDouble(event.xexpose.y);
		params.findOrInsertCStr("width")->value.setDouble(event.xexpose.width);
		params.findOrInsertCStr("height")->value.setDouble(event.xexpose.height);
		sink.runNativeEvent("paint", &params);
		return;
	}
	default: return;
	}
}

void CX11InputTranslator::translateButton(const XEvent& event, CNativeEventSink& sink)
{
	const XButtonEvent& button = event.xbutton;
	const bool isDown = event.type == ButtonPress;
	// X reports the state before the event: a press lacks its own button, a release still
	// holds it. The editor wants the buttons held after the event.
	const unsigned int state = isDown ? button.state | buttonMask(button.button) : button.state & ~buttonMask(button.button);

	CAttrMap params;
	if (button.button == Button4 || button.button == Button5)
	{
		// Wheel steps come as presses of buttons 4 (up) and 5 (down); their releases say nothing.
		if (!isDown)
			return;
		params.findOrInsertCStr("delta")->value.setInt(button.button == Button4 ? 1 : -1);
		addPointer(params, state, button.x_root, button.y_root);
		sink.runNativeEvent("mouse-wheel", &params);
		return;
	}

	int code = 0;
	int xbutton = 0;
	switch (button.button)
	{
	case Button1: code = kButtonLeft; break;
	case Button2: code = 2; break;
	case Button3: code = kButtonRight; break;
	case 8: code = 3; xbutton = 2; break;
	case 9: code = 4; xbutton = 1; break;
	default: return; // horizontal wheel and beyond
	}

	const int clickCount = isDown ? countClick(button.button, static_cast<std::uint32_t>(button.time), button.x_root, button.y_root)
								  : (button.button == m_lastButton ? m_clickCount : 1);
	params.findOrInsertCStr("button")->value.setInt(code);
	addFlag(params, "is-button-down", isDown);
	addFlag(params, "is-double-click", clickCount % 2 == 0);
	addPointer(params, state, button.x_root, button.y_root);
	if (xbutton != 0)
	{
		params.findOrInsertCStr("xbutton")->value.setInt(xbutton);
		sink.runNativeEvent("mouse-xbutton", &params);
		return;
	}
	sink.runNativeEvent("mouse-button", &params);
}

int CX11InputTranslator::countClick(unsigned int button, std::uint32_t time, int x, int y)
{
	// Server times are milliseconds that wrap after 49 days: the difference is taken unsigned.
	const bool continues = m_clickCount > 0 && button == m_lastButton && time - m_lastPressTime <= kClickIntervalMs
		&& std::abs(x - m_lastX) <= kClickDistance && std::abs(y - m_lastY) <= kClickDistance;
	m_clickCount = continues ? m_clickCount + 1 : 1;
	m_lastButton = button;
	m_lastPressTime = time;
	m_lastX = x;
	m_lastY = y;
	return m_clickCount;
}

void CX11InputTranslator::translateKey(unsigned long keysym, unsigned int state, bool ownsKeys, CNativeEventSink& sink) const
{
	if (!ownsKeys)
		return;
	const std::uint32_t code = keyCode(keysym);
	if (code == 0)
		return;
	CAttrMap params;
	addModifiers(params, state);
	params.findOrInsertCStr("keycode")->value.setInt(static_cast<std::int32_t>(code));
	sink.runNativeEvent("key-press", &params);
}

} // namespace zem
