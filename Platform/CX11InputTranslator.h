#pragma once

#include <cstdint>

union _XEvent;

namespace zem {

class CNativeEventSink;

// Turns X events into the window renderer's events, the same for real windows and headless
// ones fed with X-shaped events. Positions are root (screen) coordinates in points; X's
// coordinates need no flip. Main thread.
class CX11InputTranslator
{
public:
	// Presses of one button closer than this in time and distance count as one run of clicks.
	static constexpr std::uint32_t kClickIntervalMs = 400;
	static constexpr int kClickDistance = 4;

	// Buttons, motion, leaving and exposure; keys go through translateKey. Events of other
	// kinds raise nothing.
	void translate(const _XEvent& event, CNativeEventSink& sink);
	// A key press with its keysym, looked up without the Control modifier. Only the window
	// that owns the keyboard raises "key-press"; a key without a code raises nothing.
	void translateKey(unsigned long keysym, unsigned int state, bool ownsKeys, CNativeEventSink& sink) const;

	// The editor's code for a keysym: the private-use codes of the navigation and editing
	// keys, else the character's code point; 0 when it has none.
	static std::uint32_t keyCode(unsigned long keysym);

private:
	void translateButton(const _XEvent& event, CNativeEventSink& sink);
	int countClick(unsigned int button, std::uint32_t time, int x, int y);

	unsigned int m_lastButton = 0;
	std::uint32_t m_lastPressTime = 0;
	int m_lastX = 0;
	int m_lastY = 0;
	int m_clickCount = 0;
};

} // namespace zem
