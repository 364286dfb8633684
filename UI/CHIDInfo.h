#pragma once

#include "Core/CArray.h"

namespace zem {

class CAttrMap;
class CHIDInfoUpdateHandler;
class CX11Pointer;

// The pointer and modifier state of a window (kept by its shared data): the last pointer
// position in screen points, the buttons, the modifier keys, the counted pointer hiding and
// the drags that must hear when the editor moves the pointer. Main thread.
struct CHIDInfo
{
	bool isAlt = false;
	// Control: the editor's control modifier on this system.
	bool isCtrl = false;
	bool isButtonL = false;
	bool isButtonR = false;
	bool isShift = false;
	// As last read.
	double pointerX = 0.0;
	double pointerY = 0.0;
	// As of the last full update (event or pointer move): what drags measure from.
	double eventX = 0.0;
	double eventY = 0.0;
	// Not owned.
	CArray<CHIDInfoUpdateHandler*> listeners;
	int cursorHideCount = 0;
	bool isCursorHidden = false;
	// The system's pointer; null (or not connected) when headless. Not owned.
	CX11Pointer* systemPointer = nullptr;

	// Asks the system: the position when readPosition, always the buttons and modifiers (all
	// false without a system pointer; the position then stays). With both flags the event
	// position follows.
	void updateFromSystem(bool readPosition, bool syncEventPosition);
	// From a window mouse event: "x", "y" and, unless positionOnly, "is-button-l",
	// "is-button-r" and the modifiers; unconvertible values read as 0 or false.
	void updateFromEvent(CAttrMap& params, bool positionOnly);
	// "is-alt", "is-ctrl", "is-shift" of a key event.
	void updateModifiersFromEvent(CAttrMap& params);

	// Adds a listener unless it is there already.
	void addListener(CHIDInfoUpdateHandler* listener);
	// The first matching entry; later entries move up.
	void removeListener(CHIDInfoUpdateHandler* listener);
	// The editor moves the pointer to (x, y): both positions are set and the listeners told,
	// then the system pointer moves. Where the system puts it elsewhere (a refused warp), the
	// positions follow the real one and the listeners are told again.
	void warpTo(double x, double y);
	// Whether a motion event of that serial predates the last warp and must be dropped.
	bool isMotionBeforeWarp(unsigned long serial) const;

private:
	void setBothPositions(double x, double y);
	void notifyWarped();
};

} // namespace zem
