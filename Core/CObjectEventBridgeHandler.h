#pragma once

#include "Core/CObject.h"

namespace zem {

// The event bridge of itself and its subtree: events for listeners below it arrive here on its
// own thread and go to the addressee named in them.
class CObjectEventBridgeHandler : public CObject
{
public:
	// Runs "listener-proc" of the object named by "listener" when that object still carries
	// "listener-id"; otherwise the addressee is gone (or another object took its name) and the
	// event is dropped.
	[[nodiscard]] virtual CErrorChain* onBridgedEvent(CAttrMap& params);
};

} // namespace zem
