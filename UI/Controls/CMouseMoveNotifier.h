#pragma once

#include "Core/CString.h"
#include "Core/CTarget.h"
#include "UI/CView.h"

namespace zem {

// An invisible view over another one that turns the pointer input it receives into named
// events: each of the fifteen pointer events goes under its own name to the parent view (with
// "is-send-to-parent") and under a configured name ("mouse-press-event" and kin) to the view
// named by "target-view". A check box's label passes everything to the box this way; a knob's
// readout tells its knob that the pointer entered or left it. It runs no commands of its own,
// keeps no "hover" and draws nothing. Main thread.
class CMouseMoveNotifier : public CView
{
public:
	// The pointer events in handler order: the fixed name and the attribute naming the target's event.
	enum EEvent
	{
		kCancel,
		kCancelR,
		kEnter,
		kEnterTop,
		kExit,
		kExitTop,
		kMove,
		kPress,
		kPressR,
		kRelease,
		kReleaseR,
		kTopExit,
		kWheel,
		kXbuttonPress,
		kXbuttonRelease,
		kEventCount
	};

	CMouseMoveNotifier() = default;
	~CMouseMoveNotifier() override;

	[[nodiscard]] CErrorChain* init() override;

	[[nodiscard]] CErrorChain* onMouseCancel() override { return forwardEvent(kCancel); }
	[[nodiscard]] CErrorChain* onMouseCancelR() override { return forwardEvent(kCancelR); }
	[[nodiscard]] CErrorChain* onMouseEnter() override { return forwardEvent(kEnter); }
	[[nodiscard]] CErrorChain* onMouseEnterTop() override { return forwardEvent(kEnterTop); }
	[[nodiscard]] CErrorChain* onMouseExit() override { return forwardEvent(kExit); }
	[[nodiscard]] CErrorChain* onMouseExitTop() override { return forwardEvent(kExitTop); }
	[[nodiscard]] CErrorChain* onMouseTopExit() override { return forwardEvent(kTopExit); }
	[[nodiscard]] CErrorChain* onMouseMove(CAttrMap& params) override { return forwardEventWithParams(kMove, params); }
	[[nodiscard]] CErrorChain* onMousePress(CAttrMap& params) override { return forwardEventWithParams(kPress, params); }
	[[nodiscard]] CErrorChain* onMousePressR(CAttrMap& params) override { return forwardEventWithParams(kPressR, params); }
	[[nodiscard]] CErrorChain* onMouseRelease(CAttrMap& params) override
	{
		return forwardEventWithParams(kRelease, params);
	}
	[[nodiscard]] CErrorChain* onMouseReleaseR(CAttrMap& params) override
	{
		return forwardEventWithParams(kReleaseR, params);
	}
	[[nodiscard]] CErrorChain* onMouseWheel(CAttrMap& params) override { return forwardEventWithParams(kWheel, params); }
	[[nodiscard]] CErrorChain* onMouseXbuttonPress(CAttrMap& params) override
	{
		return forwardEventWithParams(kXbuttonPress, params);
	}
	[[nodiscard]] CErrorChain* onMouseXbuttonRelease(CAttrMap& params) override
	{
		return forwardEventWithParams(kXbuttonRelease, params);
	}

	// The parent first (a failure there stops the target), then the target when it resolves
	// and has a name for the event.
	[[nodiscard]] CErrorChain* forwardEvent(EEvent event);
	[[nodiscard]] CErrorChain* forwardEventWithParams(EEvent event, CAttrMap& params);

	static const char* fixedName(EEvent event);
	const CString& targetEventName(EEvent event) const { return eventNames[event]; }

	CString eventNames[kEventCount];
	CView* parentReceiver = nullptr;
	CTarget<CView*> targetView;

private:
	[[nodiscard]] CErrorChain* forward(EEvent event, CAttrMap* params);
};

} // namespace zem
