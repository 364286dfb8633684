#pragma once

#include "Core/CCheckedObject.h"

namespace zem {

class CAttrMap;
class CErrorChain;
class CString;

// Carries events to the thread that owns a subtree: postEvent copies the parameters and later,
// on the bridge's own thread, hands the copy to its bridge handler's onBridgedEvent.
class CObjectEventBridge : public CCheckedObject
{
public:
	// Any thread.
	[[nodiscard]] virtual CErrorChain* postEvent(CAttrMap& params) = 0;
	// Drops the copies of that sender's event posted and not yet delivered (a sender that
	// goes away takes back what it said last). A bridge that delivers at once has none.
	virtual void dropPosted(const CString& sender, const CString& event);
};

} // namespace zem
