/*
 * Lets view code run without native windows and keeps what it asked for in plain vectors that a
 * test can compare. registerFakeWindowTags has to run before a tree naming the test: tags is
 * loaded; events then reach the overrides here, which append a record and return null, meaning no
 * error. Pointer moves go further and change the pointer state in the tree's shared window data.
 * The records are never cleared here, so they build up over the life of each fake.
 */
#pragma once

// Stand-ins for the window objects a view talks to: a renderer, an opener and a closer that
// record every event and parameter they receive. The renderer moves the pointer as the real
// one does (both positions, then the drags hear of it) on a display of the given bounds.
#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "Platform/CPointerRect.h"
#include "UI/CHIDInfo.h"
#include "UI/CWindowCloser.h"
#include "UI/CWindowOpener.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"
#include "support/TestTags.h"
#include "support/ViewTree.h"

#include <map>
#include <string>
#include <vector>

namespace zem_test {

// One received event: its name and its parameters as text.
struct CRecordedEvent
{
	std::string name;
	// Values are kept as text, so numbers and flags are compared as strings too.
	std::map<std::string, std::string> params;

	// The marker tells a parameter that was not sent from one sent empty, and unlike the map's own
	// operator this lookup adds no entry.
	std::string operator[](const std::string& key) const
	{
		auto found = params.find(key);
		return found != params.end() ? found->second : std::string("<absent>");
	}
};

// Copies keys and values into strings of its own, so the record stays valid after the caller's map
// is gone. Null params give an empty map.
inline CRecordedEvent recordEvent(const char* name, zem::CAttrMap* params)
{
	CRecordedEvent event{name, {}};
	if (params != nullptr)
		for (auto& entry : *params)
			event.params[entry.key.toNarrow().c_str()] = entry.value.getString().toNarrow().c_str();
	return event;
}

class CFakeWindowRenderer : public zem::CWindowRenderer
{
public:
	// Only the object's own start-up: the views under test need no window.
	zem::CErrorChain* init() override { return zem::CObject::init(); }
	zem::CErrorChain* postInit() override { return zem::CObject::postInit(); }
	zem::CErrorChain* initChilds() override { return zem::CObject::initChilds(); }
	// Skips the window renderer's own detaching, in line with the start-up steps it skips above.
	void detachFromParent() override { zem::CObject::detachFromParent(); }
	// Opens no native window: tests say when a window counts as created.
	zem::CErrorChain* onContentReady() override { return nullptr; }
	zem::CErrorChain* onCloseWindow() override { return record("close-window", nullptr); }
	zem::CErrorChain* onMinimizeWindow() override { return record("minimize-window", nullptr); }
	zem::CErrorChain* onPopupClose() override { return record("popup-close", nullptr); }
	zem::CErrorChain* onFocusLost() override { return record("focus-lost", nullptr); }
	zem::CErrorChain* onMoveMouseCursor(zem::CAttrMap& params) override
	{
		// Recorded before the pointer lookup, so the event is kept even in a tree without shared
		// window data. When that data exists, params must hold both x and y.
		record("move-mouse-cursor", &params);
		if (zem::CHIDInfo* pointer = pointerRecord())
			pointer->warpTo(params.findValueCStr("x")->getDouble(), params.findValueCStr("y")->getDouble());
		return nullptr;
	}
	zem::CErrorChain* onWrapAroundMouseCursor() override
	{
		record("wrap-around-mouse-cursor", nullptr);
		zem::CHIDInfo* pointer = pointerRecord();
		double x = 0.0, y = 0.0;
		// The null test comes first because the others read the pointer. If the pointer lies
		// outside the display, or wrapAround finds nowhere to move it, only the wrap request stays
		// recorded.
		if (pointer == nullptr || !display.contains(pointer->eventX, pointer->eventY) ||
			!display.wrapAround(pointer->eventX, pointer->eventY, x, y))
			return nullptr;
		zem::CAttrMap params;
		params.findOrInsertCStr("x")->value.setDouble(x);
		params.findOrInsertCStr("y")->value.setDouble(y);
		params.findOrInsertCStr("is-skip-update")->value.setInt(1);
		params.findOrInsertCStr("is-wrap-around")->value.setInt(1);
		// Sent as an event instead of a direct call, so it takes the same route as a move
		// requested by a view. A wrap that succeeds therefore leaves two records, the wrap request
		// and then the move with its two flags.
		return runEvent(zem::CString("move-mouse-cursor"), params);
	}
	zem::CErrorChain* updateActualPosition(bool computeOnly) override
	{
		// Counted apart from events: calls with true, true, false give measures 2 and publishes 1.
		// The real computation still runs afterwards.
		++(computeOnly ? measures : publishes);
		return zem::CWindowRenderer::updateActualPosition(computeOnly);
	}

	// Event names in order of arrival, for checking a whole sequence at once.
	std::vector<std::string> names() const
	{
		std::vector<std::string> list;
		for (const CRecordedEvent& event : events)
			list.push_back(event.name);
		return list;
	}

	std::vector<CRecordedEvent> events;
	zem::CPointerRect display{0.0, 0.0, 1440.0, 900.0};
	int measures = 0;
	int publishes = 0;

private:
	zem::CErrorChain* record(const char* name, zem::CAttrMap* params)
	{
		events.push_back(recordEvent(name, params));
		return nullptr;
	}
	zem::CHIDInfo* pointerRecord() const
	{
		// Looked up on each call and null when the object is absent or of another type, which
		// callers must check. The result points into the shared data and lives no longer than it
		// does.
		auto* shared = dynamic_cast<zem::CWindowSharedData*>(findObject(zem::CString("ui.window-shared-data")));
		return shared != nullptr ? &shared->hidInfo : nullptr;
	}
};

// queueOpen fills this by position, so the field order must match its initialiser; swapping two of
// the strings would still compile.
struct COpenRequest
{
	std::string owner;
	std::string templateName;
	std::string name;
	CRecordedEvent params;
	bool showErrors = false;
	std::string waitFor;
};

class CFakeWindowOpener : public zem::CWindowOpener
{
public:
	zem::CErrorChain* queueOpen(const zem::CString& ownerPath, const zem::CString& templateName,
		const zem::CString& name, zem::CAttrMap& params, bool showErrors, const zem::CString& waitForPath) override
	{
		// Nothing is opened or waited for: the wait path is only noted, and the parameters are
		// stored under the fixed event name "open".
		requests.push_back({ownerPath.toNarrow().c_str(), templateName.toNarrow().c_str(), name.toNarrow().c_str(),
			recordEvent("open", &params), showErrors, waitForPath.toNarrow().c_str()});
		return nullptr;
	}

	std::vector<COpenRequest> requests;
};

class CFakeWindowCloser : public zem::CWindowCloser
{
public:
	zem::CErrorChain* onConfirmCloseWindow(zem::CAttrMap& params) override
	{
		answers.push_back(recordEvent("confirm-close-window", &params));
		return nullptr;
	}
	zem::CErrorChain* onDenyCloseWindow(zem::CAttrMap& params) override
	{
		answers.push_back(recordEvent("deny-close-window", &params));
		return nullptr;
	}

	// Confirmations and denials share one list, so their relative order is kept and the event name
	// tells them apart.
	std::vector<CRecordedEvent> answers;
};

// The fakes under "test:window-renderer", "test:window-opener" and "test:window-closer", with
// the handlers of the real tags.
inline void registerFakeWindowTags()
{
	registerViewTreeTags();
	// The real tag's whole descriptor is copied, so the fake needs no handler list of its own.
	// findCreator's result is dereferenced directly, so the ui: tag must be registered by the time
	// this runs; the same holds for the two below.
	registerTag("test:window-renderer", &createObject<CFakeWindowRenderer>, [](zem::CClassDescriptor& descriptor) {
		descriptor = *zem::CClassRegistry::findCreator(zem::CString("ui:window-renderer"))->descriptor;
	});
	registerTag("test:window-opener", &createObject<CFakeWindowOpener>, [](zem::CClassDescriptor& descriptor) {
		descriptor = *zem::CClassRegistry::findCreator(zem::CString("ui:window-opener"))->descriptor;
	});
	registerTag("test:window-closer", &createObject<CFakeWindowCloser>, [](zem::CClassDescriptor& descriptor) {
		descriptor = *zem::CClassRegistry::findCreator(zem::CString("ui:window-closer"))->descriptor;
	});
}

} // namespace zem_test
