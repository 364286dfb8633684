// Popups opened from popups, under a real X server and clicked through XTest: the preset
// manager's question window takes its own clicks, its answer closes only the question, the
// manager then closes on a click outside it again, and a click outside the whole chain closes
// every window of it.
#include "UI/CWindowRenderer.h"

#include "Audio/CAudioPreset.h"
#include "Core/CAppData.h"
#include "Core/CBuffer.h"
#include "Core/CObject.h"
#include "UI/CPresetManager.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "UI/CWindowSharedData.h"
#include "support/EditorOnX.h"
#include "support/EditorTree.h"
#include "support/ErrorText.h"
#include "support/HostRecordingInstance.h"
#include "support/ParamControllerTree.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

class CWindowRendererPopupChain : public zem_test::CEditorOnX
{
protected:
	void SetUp() override
	{
		if (server.display().empty())
			GTEST_SKIP() << "no Xvfb";
		zem_test::freshPreferencesIn(tmp);
		ASSERT_EQ("", instance.initError);
		instance.connectInterface();
		instance.start(48000.0, 2);
		instanceRoot = instance.getInstanceRoot();
		openEditor(&instanceRoot);
	}

	CWindowSharedData* shared() const
	{
		return dynamic_cast<CWindowSharedData*>(root->findObject(CString("ui.window-shared-data")));
	}
	// The first object below `from` that is a T.
	template <class T>
	static T* findBelow(CObject* from)
	{
		for (int i = 0; i < from->getChildCount(); ++i)
		{
			if (auto* found = dynamic_cast<T*>(from->getChild(i)))
				return found;
			if (T* found = findBelow<T>(from->getChild(i)))
				return found;
		}
		return nullptr;
	}
	static bool isShown(CWindowRenderer* window) { return window != nullptr && window->isCreated && window->paintCount >= 2; }
	// The preset manager, opened by a click on the "..." button of the preset place.
	CPresetManager* openManager()
	{
		CView* button = zem_test::findViewEndingWith(root, "buttons.preset.manager");
		if (button == nullptr)
		{
			ADD_FAILURE() << "no preset manager button";
			return nullptr;
		}
		click(button);
		CPresetManager* manager = nullptr;
		pumpUntil([&] {
			manager = findBelow<CPresetManager>(button);
			return manager != nullptr && isShown(manager->getWindowRenderer());
		});
		return manager;
	}
	// The question window a click on the button opened, once it is on the screen.
	CView* ask(CView* button)
	{
		click(button);
		CView* window = nullptr;
		pumpUntil([&] {
			window = nullptr;
			for (int i = 0; i < button->getChildCount() && window == nullptr; ++i)
				if (auto* child = dynamic_cast<CView*>(button->getChild(i)); child != nullptr && child->getRootView() == child)
					window = child;
			return window != nullptr && isShown(window->getWindowRenderer());
		});
		return window;
	}
	// Frames go by (at least `frames` ticks of the windows' timers, which set the frame time),
	// or the window closes meanwhile; it is looked up anew each time.
	void letFramesPass(const CString& windowPath, int frames)
	{
		double seen = shared()->frameTime;
		int ticks = 0;
		pumpUntil([&] {
			if (shared()->frameTime != seen)
			{
				seen = shared()->frameTime;
				++ticks;
			}
			auto* window = dynamic_cast<CWindowRenderer*>(root->findObject(windowPath));
			return window == nullptr || !window->isCreated || ticks >= frames;
		});
	}
	// A click a few points into the window from its top-left corner.
	void clickInto(CWindowRenderer* window, int x, int y)
	{
		const auto [left, top] = screenPosition(window);
		clickAt(left + x, top + y);
	}
	bool isGone(const CString& path) const { return root->findObject(path) == nullptr; }
	static bool hasDefaultPreset()
	{
		CBuffer<std::uint8_t> bytes;
		CAppData::getLocalScope()->readData(CString(CPresetManager::kDefaultPresetKey), bytes, CAudioPreset::kChunkId, true);
		return bytes.size() != 0;
	}

	zem_test::CHostRecordingInstance instance;
	CObject* instanceRoot = nullptr;
};

TEST_F(CWindowRendererPopupChain, TheManagersQuestionTakesRealClicksAndItsAnswerClosesOnlyIt)
{
	CPresetManager* manager = openManager();
	ASSERT_NE(nullptr, manager);
	CWindowRenderer* managerWindow = manager->getWindowRenderer();
	EXPECT_EQ(managerWindow, shared()->getPopupWindow());
	const CString managerPath = manager->getFullName();
	const CString managerWindowPath = managerWindow->getFullName();

	// A preset of the session bank, selected by a click into the list.
	CTextView* presets = manager->getPresetList();
	ASSERT_NE(nullptr, presets);
	const CAreaRect& list = presets->viewArea()->totalRect();
	clickInto(managerWindow, static_cast<int>(list.x + 20), static_cast<int>(list.y + 8));
	ASSERT_TRUE(pumpUntil([&] { return presets->wrapper->selectedParagraph >= 0; }));
	auto* setDefault = dynamic_cast<CView*>(manager->findObject(CString(".c.presets.buttons.set-default")));
	ASSERT_NE(nullptr, setDefault);
	ASSERT_FALSE(setDefault->isDisabled());

	// Cancel: the question goes, the manager stays, nothing is stored; the manager's frames
	// while the question was open did not close it.
	CView* asked = ask(setDefault);
	ASSERT_NE(nullptr, asked);
	EXPECT_EQ(asked->getWindowRenderer(), shared()->getPopupWindow());
	letFramesPass(managerWindowPath, 10);
	ASSERT_FALSE(isGone(managerPath)) << "the manager closed while it asked";
	CString askedPath = asked->getFullName();
	click(dynamic_cast<CView*>(asked->findObject(CString(".c.buttons.cancel"))));
	ASSERT_TRUE(pumpUntil([&] { return isGone(askedPath); }));
	letFramesPass(managerWindowPath, 3);
	ASSERT_FALSE(isGone(managerPath));
	EXPECT_FALSE(hasDefaultPreset());
	EXPECT_EQ(managerWindow, shared()->getPopupWindow()) << "the manager is the popup again";

	// OK runs the change and closes only the question.
	asked = ask(setDefault);
	ASSERT_NE(nullptr, asked);
	askedPath = asked->getFullName();
	click(dynamic_cast<CView*>(asked->findObject(CString(".c.buttons.ok"))));
	ASSERT_TRUE(pumpUntil([&] { return isGone(askedPath); }));
	EXPECT_TRUE(pumpUntil(&hasDefaultPreset));
	letFramesPass(managerWindowPath, 3);
	ASSERT_FALSE(isGone(managerPath));

	// A click into the manager outside its question closes the question only; a click on the
	// main window outside the chain closes the question and the manager.
	asked = ask(setDefault);
	ASSERT_NE(nullptr, asked);
	askedPath = asked->getFullName();
	clickInto(managerWindow, 12, 40);
	ASSERT_TRUE(pumpUntil([&] { return isGone(askedPath); }));
	ASSERT_FALSE(isGone(managerPath));
	asked = ask(setDefault);
	ASSERT_NE(nullptr, asked);
	askedPath = asked->getFullName();
	clickInto(main, 4, 4);
	EXPECT_TRUE(pumpUntil([&] { return isGone(askedPath) && isGone(managerPath); }));
	EXPECT_EQ(nullptr, shared()->getPopupWindow());
}

} // namespace
} // namespace ZEM_UNITY_ID
