#pragma once

namespace zem {

// The host's side of an embedded editor window: the host sizes its window to the editor's
// when asked (it answers later through the editor view). Registered per host window while the
// editor view is attached to it. Main thread.
class CNativeHostFrame
{
public:
	virtual ~CNativeHostFrame() = default;
	virtual void resizeView(int width, int height) = 0;

	// The frame of that host window, or null.
	static CNativeHostFrame* find(unsigned long parentWindow);
	// Null removes the window's frame.
	static void set(unsigned long parentWindow, CNativeHostFrame* frame);
};

} // namespace zem
