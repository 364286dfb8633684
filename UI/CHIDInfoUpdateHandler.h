#pragma once

#include "Core/CCheckedObject.h"

namespace zem {

// Hears when the editor itself has moved the pointer. Main thread.
class CHIDInfoUpdateHandler : public CCheckedObject
{
public:
	// The new position is already in the window's CHIDInfo.
	virtual void onCursorWarped() = 0;
};

} // namespace zem
