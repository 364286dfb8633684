#pragma once

#include "Core/CCheckedObject.h"

namespace zem {

class CAttrMap;
class CErrorChain;

// Carries events to the thread that owns a subtree: postEvent copies the parameters and later,
// on the bridge's own thread, hands the copy to its bridge handler's onBridgedEvent.
class CObjectEventBridge : public CCheckedObject
{
public:
	// Any thread.
	[[nodiscard]] virtual CErrorChain* postEvent(CAttrMap& params) = 0;
};

} // namespace zem
