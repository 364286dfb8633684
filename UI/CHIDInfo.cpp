/*
 * Tracks the pointer, the buttons and the modifier keys from two sources: a query of the system
 * pointer or the attributes of a window event. The event position is a second copy of the pointer
 * position, which updateFromSystem can leave behind on request. When the editor moves the pointer,
 * warpTo sets both copies, tells the listeners and repeats this if the system reports another
 * place.
 */
#include "UI/CHIDInfo.h"

#include "Core/CAttrMap.h"
#include "Platform/CX11Pointer.h"
#include "UI/CHIDInfoUpdateHandler.h"

namespace zem {

namespace {

double readDouble(CAttrMap& params, const char* name)
{
	CAttrValue* value = params.findValueCStr(name);
	return value != nullptr ? value->getDouble() : 0.0;
}

bool readBool(CAttrMap& params, const char* name)
{
	CAttrValue* value = params.findValueCStr(name);
	return value != nullptr && value->getBool();
}

} // namespace

void CHIDInfo::updateFromSystem(bool readPosition, bool syncEventPosition)
{
	CPointerState state;
	const bool isRead = systemPointer != nullptr && systemPointer->query(state);
	if (readPosition && isRead)
	{
		pointerX = state.x;
		pointerY = state.y;
	}
	isAlt = state.isAlt;
	isCtrl = state.isCtrl;
	isShift = state.isShift;
	isButtonL = state.isButtonL;
	isButtonR = state.isButtonR;
	// This does not depend on isRead: after a failed query the event position still takes the last
	// known pointer position.
	if (readPosition && syncEventPosition)
	{
		eventX = pointerX;
		eventY = pointerY;
	}
}

void CHIDInfo::updateFromEvent(CAttrMap& params, bool positionOnly)
{
	pointerX = readDouble(params, "x");
	pointerY = readDouble(params, "y");
	if (!positionOnly)
	{
		isButtonL = readBool(params, "is-button-l");
		isButtonR = readBool(params, "is-button-r");
		updateModifiersFromEvent(params);
	}
	eventX = pointerX;
	eventY = pointerY;
}

void CHIDInfo::updateModifiersFromEvent(CAttrMap& params)
{
	isAlt = readBool(params, "is-alt");
	isCtrl = readBool(params, "is-ctrl");
	isShift = readBool(params, "is-shift");
}

void CHIDInfo::addListener(CHIDInfoUpdateHandler* listener)
{
	for (CHIDInfoUpdateHandler* entry : listeners)
		if (entry == listener)
			return;
	listeners.add(listener);
}

void CHIDInfo::removeListener(CHIDInfoUpdateHandler* listener)
{
	for (int i = 0; i < listeners.count(); ++i)
		if (listeners[i] == listener)
		{
			listeners.removeAt(i);
			return;
		}
}

void CHIDInfo::setBothPositions(double x, double y)
{
	pointerX = eventX = x;
	pointerY = eventY = y;
}

void CHIDInfo::notifyWarped()
{
	// A listener may leave the list while it is told (a drag that stops).
	for (int i = 0; i < listeners.count(); ++i)
	{
		CHIDInfoUpdateHandler* listener = listeners[i];
		listener->onCursorWarped();
		// If the listener removed itself, the next one has moved into slot i, so the index steps
		// back to meet it: with A, B, C and A leaving at 0, B is told next.
		if (i < listeners.count() && listeners[i] != listener)
			--i;
	}
}

void CHIDInfo::warpTo(double x, double y)
{
	setBothPositions(x, y);
	notifyWarped();
	double actualX = x, actualY = y;
	if (systemPointer == nullptr || !systemPointer->warp(x, y, actualX, actualY))
		return;
	// The listeners hear a second time only if the real position differs from the one they were
	// just told.
	if (actualX == x && actualY == y)
		return;
	setBothPositions(actualX, actualY);
	notifyWarped();
}

bool CHIDInfo::isMotionBeforeWarp(unsigned long serial) const
{
	return systemPointer != nullptr && systemPointer->isBeforeLastWarp(serial);
}

} // namespace zem
