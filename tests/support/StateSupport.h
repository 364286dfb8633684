#pragma once

// Views with states and commands for tests: a view class that records the "note" events it
// receives (with their parameters) and a tree with a recording window renderer whose "render"
// the test raises frame by frame on the shared data's frame clock.
#include "Core/CErrorChain.h"
#include "UI/CView.h"
#include "UI/CWindowSharedData.h"
#include "support/ErrorText.h"
#include "support/FakeWindow.h"
#include "support/LogCapture.h"
#include "support/ViewTree.h"

#include <string>
#include <vector>

namespace zem_test {

class CNoteView : public zem::CView
{
public:
	zem::CErrorChain* onNote(zem::CAttrMap& params)
	{
		std::string line = text(getShortName());
		for (auto& entry : params)
			line += " " + text(entry.key) + "=" + text(entry.value.getString());
		notes.push_back(line);
		if (stateAtNote != nullptr)
			line += isStateActive(zem::CString(stateAtNote)) ? " [active]" : " [inactive]";
		seen.push_back(line);
		return nullptr;
	}

	std::vector<std::string> notes;
	std::vector<std::string> seen;
	const char* stateAtNote = nullptr;
};

inline void registerNoteView()
{
	registerFakeWindowTags();
	registerTag("test:note-view", &createObject<CNoteView>, [](zem::CClassDescriptor& descriptor) {
		descriptor = *zem::CClassRegistry::findCreator(zem::CString("ui:view"))->descriptor;
		descriptor.bindEventParams("note", [](zem::CObject* object, zem::CAttrMap& params) {
			return static_cast<CNoteView*>(object)->onNote(params);
		});
	});
}

// A window "main" (root view with a fake renderer) holding the body; frames advance the
// shared data's frame time and raise "render".
struct CStateTree
{
	explicit CStateTree(const std::string& body)
	{
		registerNoteView();
		root = loadViewTree("test/ui/states.xml",
			"<test:note-view name='main' window='main.window-renderer'><test:window-renderer name='window-renderer'/>" +
				body + "</test:note-view>",
			error);
		if (root != nullptr && sharedDataOf(root) != nullptr)
			sharedDataOf(root)->frameTime = 10.0;
	}
	~CStateTree()
	{
		if (root != nullptr)
			root->release();
	}
	CStateTree(const CStateTree&) = delete;
	CStateTree& operator=(const CStateTree&) = delete;

	CNoteView* view(const char* path) const { return findIn<CNoteView>(root, path); }
	zem::CObject* renderer() const { return root->findObject(zem::CString("main.window-renderer")); }
	double now() const { return sharedDataOf(root)->frameTime; }
	// One frame at the given time; the error text of the frame ("" when none).
	std::string frameAt(double time) const
	{
		sharedDataOf(root)->frameTime = time;
		return takeFirstLine(renderer()->raiseEvent(zem::CString("render"), false));
	}
	bool isOnFrames(const char* path) const
	{
		return view(path)->isListening(renderer()->getFullName(), zem::CString("render"));
	}
	std::vector<std::string> lines() const { return log.linesButLoading(); }

	CSharedObjectScope scope;
	CLogCapture log;
	zem::CObject* root = nullptr;
	std::string error;
};

} // namespace zem_test
