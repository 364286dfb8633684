/*
 * Relays pointer events from a view to up to two receivers, its parent and a separately named
 * target. init() reads the configuration once into parentReceiver and eventNames and binds
 * targetView. From then on the mouse handlers go through forwardEvent() or
 * forwardEventWithParams(), and both end in forward(), which differs only in whether a parameter
 * map is handed along.
 */
#include "UI/Controls/CMouseMoveNotifier.h"

#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"

#include <string>

namespace zem {

ZEM_ERROR_SOURCE("UI/Controls/CMouseMoveNotifier");

namespace {

// Indexed by EEvent, so the order must match the enumerators. A name out of place would send the
// wrong event and make init() read the wrong attribute for it.
constexpr const char* kFixedNames[CMouseMoveNotifier::kEventCount] = {"mouse-cancel", "mouse-cancel-r",
	"mouse-enter", "mouse-enter-top", "mouse-exit", "mouse-exit-top", "mouse-move", "mouse-press", "mouse-press-r",
	"mouse-release", "mouse-release-r", "mouse-top-exit", "mouse-wheel", "mouse-xbutton-press",
	"mouse-xbutton-release"};

} // namespace

CMouseMoveNotifier::~CMouseMoveNotifier()
{
	targetView.reset();
}

const char* CMouseMoveNotifier::fixedName(EEvent event)
{
	return kFixedNames[event];
}

CErrorChain* CMouseMoveNotifier::init()
{
	if (CErrorChain* error = CView::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	parentReceiver = getAttrBool("is-send-to-parent") ? getParentView() : nullptr;
	// kPress reads "mouse-press-event"; an empty result makes forward() skip the target for that
	// event.
	for (int i = 0; i < kEventCount; ++i)
		eventNames[i] = getAttrString((std::string(kFixedNames[i]) + "-event").c_str());
	targetView.bind(this, CString(), CString(), nullptr, CString("target-view"));
	return nullptr;
}

CErrorChain* CMouseMoveNotifier::forward(EEvent event, CAttrMap* params)
{
	if (parentReceiver != nullptr)
	{
		const CString name(kFixedNames[event]);
		CErrorChain* error = params != nullptr ? parentReceiver->runEvent(name, *params) : parentReceiver->runEvent(name);
		if (error != nullptr)
			return ZEM_PASS_UP_OBJ(error, getFullName());
	}
	CView* target = targetView.get();
	if (target == nullptr || eventNames[event].isEmpty())
		return nullptr;
	CErrorChain* error =
		params != nullptr ? target->runEvent(eventNames[event], *params) : target->runEvent(eventNames[event]);
	return ZEM_PASS_UP_OBJ(error, getFullName());
}

CErrorChain* CMouseMoveNotifier::forwardEvent(EEvent event)
{
	return forward(event, nullptr);
}

CErrorChain* CMouseMoveNotifier::forwardEventWithParams(EEvent event, CAttrMap& params)
{
	return forward(event, &params);
}

} // namespace zem
