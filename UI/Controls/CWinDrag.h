#pragma once

#include "Core/CTarget.h"
#include "UI/Controls/CFrame.h"

namespace zem {

// A frame that moves its native window while the left button drags it: the root of the
// editor's popup windows (and of the main window, where "is-window-draggable" is false), or a
// band inside a window that serves as its drag handle. The window keeps the offset to the
// pointer it had at the press; every release of an enabled one pulls a window lying mostly off
// the screen back into view. Main thread.
class CWinDrag : public CFrame
{
public:
	CWinDrag() = default;
	~CWinDrag() override;

	[[nodiscard]] CErrorChain* init() override;
	[[nodiscard]] CErrorChain* onMouseMove(CAttrMap& params) override;
	[[nodiscard]] CErrorChain* onMousePress(CAttrMap& params) override;
	[[nodiscard]] CErrorChain* onMouseRelease(CAttrMap& params) override;

	bool isDragEnabled() const { return dragEnabled; }
	bool isDragging() const { return dragging; }

	// Screen points at the press.
	double pressPointerX = 0.0;
	double pressPointerY = 0.0;
	// Fixed at init from the root view's "is-window-draggable".
	bool dragEnabled = false;
	bool dragging = false;
	// The window renderer: the root view's "window".
	CTarget<CObject*> window;
	double pressWindowX = 0.0;
	double pressWindowY = 0.0;

private:
	// The pointer in screen points from the window's input record; false without one.
	bool pointerPosition(double& x, double& y) const;
};

} // namespace zem
