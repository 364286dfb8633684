// The selectors as the editor has them, headless over the real instance with L and R in groups 1
// and 2: the title bar's channel-group selector and its "Copy", the settings window's scale and
// the global settings window's frame rate and check boxes, and what the check boxes' settings do
// in every open editor; build/test-output/settings-windows.png shows both settings windows at
// scales 1 and 2.
#include "UI/Controls/CSelector.h"

#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamDef.h"
#include "Audio/CAudioParamInfo.h"
#include "Core/CAppData.h"
#include "Core/CAppDataStrings.h"
#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "Core/CSharedAttribute.h"
#include "Core/CStringList.h"
#include "Other/CIntRect.h"
#include "KespCompressor/CStaticInit.h"
#include "Other/CLinearBitmap.h"
#include "Platform/CHeadlessWindow.h"
#include "Platform/CMainLoop.h"
#include "Platform/CMainTimers.h"
#include "Platform/CNativeWindow.h"
#include "UI/CGlobalSettings.h"
#include "UI/CParamBridge.h"
#include "UI/CParamGroupSelector.h"
#include "UI/CSectorMap.h"
#include "UI/CTextParagraph.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "UI/CUIParam.h"
#include "UI/CUpdateTimer.h"
#include "UI/CValueList.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CButtonOK.h"
#include "UI/Controls/CKnob.h"
#include "UI/Controls/CSelectorFPS.h"
#include "UI/Controls/CSelectorGroupMinimal.h"
#include "UI/Controls/CSelectorScale.h"
#include "support/EditorTree.h"
#include "support/ErrorText.h"
#include "support/HostRecordingInstance.h"
#include "support/ParamControllerTree.h"
#include "support/PngWriter.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

// Every setting the compressor holds per channel group, its key filter's among them: the
// stored definitions below the compressor that are not single-group, by their names below it
// ("knee", "eq-params.freq"). The parameters of the processes inside it belong to those
// processes, not to the plug-in.
std::vector<std::string> perGroupSettings()
{
	std::vector<std::string> names;
	const CObject* compressor = CObject::sharedObject()->findObject(CString("audio.modMain.modKespCompressor"));
	if (compressor == nullptr)
		return names;
	const std::function<void(const CObject&, const std::string&)> walk = [&](const CObject& parent, const std::string& prefix) {
		for (int i = 0; i < parent.getChildCount(); ++i)
		{
			const CObject* child = parent.getChild(i);
			const std::string name = prefix + zem_test::text(child->getShortName());
			if (const auto* definition = dynamic_cast<const CAudioParamDef*>(child))
			{
				const CAudioParamInfo& info = definition->getInfo();
				if (info.isStorable && !info.isSingleGroup)
					names.push_back(name);
			}
			else if (child->getTag().equals("core:object"))
				walk(*child, name + ".");
		}
	};
	walk(*compressor, "");
	return names;
}

class CSelectorEditor : public ::testing::Test
{
protected:
	static void SetUpTestSuite() { staticInit(); }
	static void TearDownTestSuite() { staticShutdown(); }

	void SetUp() override
	{
		zem_test::keepPreferencesIn(tmp);
		loop = CMainLoop::main();
		ASSERT_NE(nullptr, loop);
		// The editor's timers (the window opener's among them) run on the main loop, as a
		// host's run loop would run them.
		keptTimers = CMainTimers::attached();
		timersAttached = true;
		ASSERT_EQ("", zem_test::takeText(CMainTimers::attach(loop)));
	}
	void TearDown() override
	{
		if (second != nullptr)
			second->release();
		second = nullptr;
		if (root != nullptr)
			root->release();
		root = nullptr;
		if (timersAttached)
			CErrorChain::logAndRelease(CMainTimers::attach(keptTimers));
	}

	std::string open()
	{
		instance.connectInterface();
		instance.start(48000.0, 2);
		// L stays in group 1, R goes to group 2 of its own.
		instance.setElement("io-params.grouping", 1, 1.0);
		instance.set("io-params.show-all-channels", 1.0);
		instance.set("modKespCompressor.threshold", -20.0, 0);
		instance.set("modKespCompressor.threshold", -30.0, 1);
		instance.set("modKespCompressor.ratio", 2.0, 0);
		instance.set("modKespCompressor.ratio", 4.0, 1);
		zem_test::registerControlTags();
		std::string failed = zem_test::loadEditorTreeOver(root, instance.getInstanceRoot());
		if (!failed.empty())
			return failed;
		main = renderer("ui.main-window.window-renderer");
		if (main == nullptr)
			return "no renderer";
		failed = zem_test::takeText(main->getRootView()->updateLayout());
		for (int i = 0; i < 4 && failed.empty(); ++i)
			failed = zem_test::takeText(main->onRenderTimer());
		return failed;
	}
	CWindowRenderer* renderer(const char* path) const
	{
		return dynamic_cast<CWindowRenderer*>(root->findObject(CString(path)));
	}
	CView* view(const std::string& path) const
	{
		return dynamic_cast<CView*>(root->findObject(CString(("ui.main-window.c." + path).c_str())));
	}
	bool pumpUntil(const std::function<bool()>& done) const
	{
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		while (!done() && std::chrono::steady_clock::now() < deadline)
			loop->pump(20'000'000);
		return done();
	}
	// The popup that a release (or `event`) over `trigger` opens below `opener` (the trigger
	// itself when null), once its window exists.
	CView* openPopup(CView* trigger, CView* opener = nullptr, const char* event = "mouse-release")
	{
		if (opener == nullptr)
			opener = trigger;
		if (trigger == nullptr || !zem_test::takeText(trigger->runCommand(CString(event))).empty())
			return nullptr;
		CView* popup = nullptr;
		pumpUntil([&] {
			for (int i = opener->getChildCount() - 1; i >= 0 && popup == nullptr; --i)
			{
				auto* candidate = dynamic_cast<CView*>(opener->getChild(i));
				if (candidate != nullptr && candidate->getAttrBool("is-root-view") && candidate->getWindowRenderer() != nullptr &&
					candidate->getWindowRenderer()->isCreated)
					popup = candidate;
			}
			return popup != nullptr;
		});
		return popup;
	}
	// The list of the popup list that a press on the drop-down opens, once it shows its items;
	// null when none opens.
	CTextView* openPopupList(CView* dropDown)
	{
		CView* popup = openPopup(dropDown, nullptr, "mouse-press");
		auto* list = popup != nullptr ? dynamic_cast<CTextView*>(popup->findObject(CString(".list"))) : nullptr;
		if (list == nullptr || !pumpUntil([&] { return list->wrapper != nullptr && list->wrapper->getParagraphCount() > 0; }))
			return nullptr;
		return list;
	}
	// The shown entries of a popup list, those it does not offer marked "(n/a)".
	static std::vector<std::string> entriesOf(const CTextView& list)
	{
		std::vector<std::string> entries;
		for (int i = 0; i < list.wrapper->getParagraphCount(); ++i)
		{
			const CTextParagraph& paragraph = list.wrapper->getParagraph(i);
			entries.push_back(zem_test::text(paragraph.text) + (paragraph.unavailable ? " (n/a)" : ""));
		}
		return entries;
	}
	// The editor's bridge of "plugin.modMain.<name>"; null when it has none.
	CParamBridge* bridgeOf(const std::string& name) const
	{
		const CString param(("plugin.modMain." + name).c_str());
		const CObject* ui = root->findObject(CString("ui"));
		for (int i = 0; ui != nullptr && i < ui->getChildCount(); ++i)
			if (auto* bridge = dynamic_cast<CParamBridge*>(ui->getChild(i)); bridge != nullptr && bridge->getAttrString("param").equals(param))
				return bridge;
		return nullptr;
	}
	// The group list's item naming the group (counted from 0).
	std::string itemOf(std::int32_t group) const
	{
		auto* list = dynamic_cast<CValueList*>(
			root->findObject(CString("ui.main-window.c.title-bar.selector-group-minimal2.audio-group-list")));
		for (int i = 0; list != nullptr && i < list->getValues().count(); ++i)
			if (CParamGroupSelector::parseItemGroupIndex(*list->getValues()[i]) == group)
				return zem_test::text(*list->getValues()[i]);
		return "";
	}
	// A second editor over the same instance, drawn at `scale`, as a host opens another one.
	std::string openSecond(double scale = 1.0)
	{
		return zem_test::loadEditorTreeOver(second, instance.getInstanceRoot(), scale);
	}
	// The global settings window of an editor (its root), opened from the settings window as a
	// user opens it; null when it does not open.
	CView* openGlobalSettings(CObject* editor)
	{
		auto* button = dynamic_cast<CView*>(editor->findObject(CString("ui.main-window.c.buttons.settings")));
		CView* settings = button != nullptr ? openPopup(button) : nullptr;
		if (settings == nullptr)
			return nullptr;
		return openPopup(dynamic_cast<CView*>(settings->findObject(CString(".options.global.button"))), button);
	}
	// The global setting's value as the editor's shared attribute holds it: "true" or "false".
	static std::string settingOf(CObject* editor, const std::string& name)
	{
		const CObject* shared = editor->findObject(CString(("ui.global-data." + name).c_str()));
		return shared != nullptr ? zem_test::text(shared->getAttrString(name.c_str())) : "missing";
	}
	// Stores a global setting as its check box would.
	static std::string storeSetting(CObject* editor, const std::string& name, bool on)
	{
		auto* shared = dynamic_cast<CSharedAttribute*>(editor->findObject(CString(("ui.global-data." + name).c_str())));
		if (shared == nullptr)
			return "no shared attribute " + name;
		return zem_test::takeText(shared->storeValue(CString(on ? "true" : "false")));
	}
	// A pointer event of the main window at a point of its pixels, as the window's events carry it.
	std::string pointerEvent(const char* name, double x, double y, int buttonDown = -1) const
	{
		const CNativeWindowFrame frame = main->nativeWindow->frame();
		CAttrMap params;
		params.findOrInsertCStr("x")->value.setDouble(frame.x + x);
		params.findOrInsertCStr("y")->value.setDouble(frame.y + y);
		if (buttonDown >= 0)
		{
			params.findOrInsertCStr("button")->value.setInt(76);
			params.findOrInsertCStr("is-button-down")->value.setInt(buttonDown);
		}
		return zem_test::takeText(main->runEvent(CString(name), params));
	}
	// A drag by the left button from (x, y) of the main window, dy pixels down in steps of one.
	std::string dragInMain(double x, double y, int dy) const
	{
		std::string error = pointerEvent("mouse-move", x, y);
		if (error.empty())
			error = pointerEvent("mouse-button", x, y, 1);
		for (int step = 1; step <= std::abs(dy) && error.empty(); ++step)
			error = pointerEvent("mouse-move", x, y + (dy < 0 ? -step : step));
		if (error.empty())
			error = pointerEvent("mouse-button", x, y + dy, 0);
		return error;
	}
	// A choice of the popup list, as the list hands it to the button that opened it.
	static std::string choose(CView* opener, std::int32_t index, const std::string& text)
	{
		CAttrMap params;
		params.findOrInsertCStr("index")->value.setInt(index);
		params.findOrInsertCStr("text")->value.setFromString(CString(text.c_str()));
		return zem_test::takeText(opener->runEvent(CString("popup-result"), params));
	}
	// The window painted headless as its timer would, its pixels opaque.
	static bool paint(CWindowRenderer& window, CLinearBitmap& picture)
	{
		auto* native = dynamic_cast<CHeadlessWindow*>(window.nativeWindow);
		if (native == nullptr)
			return false;
		const CNativeWindowFrame frame = native->frame();
		native->invalidate(0, 0, frame.width, frame.height);
		native->paintInvalidated();
		for (int tick = 0; tick < 3; ++tick)
		{
			CErrorChain::logAndRelease(window.onRenderTimer());
			native->paintInvalidated();
		}
		const CLinearBitmap& screen = native->presentView()->screen;
		CErrorChain::release(picture.resize(screen.width, screen.height, true));
		picture.copyRect(screen, 0, 0, {0, 0, screen.width, screen.height});
		for (int y = 0; y < picture.height; ++y)
			for (int x = 0; x < picture.width; ++x)
				picture.pixelAt(x, y)[3] = 255;
		return true;
	}
	double thresholdOf(std::int32_t group) const { return instance.value("modKespCompressor.threshold", group); }
	std::vector<std::string> undoLabels()
	{
		CStringList labels;
		std::int32_t position = 0;
		instance.getInterfaceBase()->getHistory(labels, position);
		std::vector<std::string> result;
		for (const CString* label : labels)
			result.push_back(zem_test::text(*label));
		return result;
	}

	zem_test::TempFolder tmp;
	zem_test::CHostRecordingInstance instance;
	CObject* root = nullptr;
	// A second editor's root (null: none).
	CObject* second = nullptr;
	CWindowRenderer* main = nullptr;
	CMainLoop* loop = nullptr;
	CTimerScheduler* keptTimers = nullptr;
	bool timersAttached = false;
};

TEST_F(CSelectorEditor, TheSecondGroupPickedShowsItsValuesAndCopyTakesTheFirstInOneStep)
{
	ASSERT_EQ("", instance.initError);
	ASSERT_EQ("", open());
	auto* selector = dynamic_cast<CSelectorGroupMinimal*>(view("title-bar.selector-group-minimal2"));
	ASSERT_NE(nullptr, selector);
	auto* groups = dynamic_cast<CParamGroupSelector*>(root->findObject(CString("ui.groupsel")));
	ASSERT_NE(nullptr, groups);
	EXPECT_EQ(0, groups->getGroupIndex());
	EXPECT_TRUE(pumpUntil([&] {
		CErrorChain::logAndRelease(main->onRenderTimer());
		return !itemOf(1).empty();
	}));
	const std::string second = itemOf(1);
	ASSERT_FALSE(second.empty()) << "R's group is active";
	EXPECT_EQ("Channel group selector. Channels in the current group: L[SUP]1[/SUP]", zem_test::text(selector->getAttrString("hint")));

	// The element's drop-down hands the popup's choice to the array, which hands it here.
	CView* dropDown = view("title-bar.selector-group-minimal2.value-selector.object0.button");
	ASSERT_NE(nullptr, dropDown);
	ASSERT_EQ("", choose(dropDown, 1, second));
	EXPECT_EQ(1, groups->getGroupIndex());
	EXPECT_EQ(1, selector->getShownGroup());
	auto* knob = dynamic_cast<CKnob*>(zem_test::findViewEndingWith(root, ".threshold.knob.knob-base"));
	ASSERT_NE(nullptr, knob);
	auto* param = dynamic_cast<CUIParam*>(knob->findObject(CString(".ui-param")));
	ASSERT_NE(nullptr, param);
	EXPECT_TRUE(pumpUntil([&] {
		CErrorChain::logAndRelease(main->onRenderTimer());
		return std::fabs(param->getValue()[0] + 30.0) < 1e-9;
	})) << "the knob shows group 2's threshold: " << param->getValue()[0];
	// The hint follows the channel list of the new group.
	auto* channels = dynamic_cast<CValueList*>(
		root->findObject(CString("ui.main-window.c.title-bar.selector-group-minimal2.audio-channel-list")));
	ASSERT_NE(nullptr, channels);
	const auto hintOfList = [&] {
		CString names;
		for (int i = 0; i < channels->getValues().count(); ++i)
			names.append((i > 0 ? CString(", ") : CString()) + *channels->getValues()[i]);
		return CSelectorGroupMinimal::fillTemplate(
			CString("Channel group selector. Channels in the current group: %s"), names.isEmpty() ? CString("N/A") : names);
	};
	EXPECT_TRUE(pumpUntil([&] { return selector->getAttrString("hint").equals(hintOfList()); }))
		<< zem_test::text(selector->getAttrString("hint"));
	EXPECT_FALSE(selector->getAttrString("hint").find("L[SUP]1[/SUP]") >= 0) << "group 1's channel is gone";
	EXPECT_EQ(second.substr(0, second.rfind(';')), zem_test::text(dropDown->getAttrString("title")));

	// "Copy" from group 1: one step, host edits on group 2's parameters only.
	auto* copy = dynamic_cast<CButtonOK*>(view("title-bar.selector-group-minimal2.copy"));
	ASSERT_NE(nullptr, copy);
	const std::size_t steps = undoLabels().size();
	instance.hostCalls.clear();
	ASSERT_EQ("", choose(copy, 0, itemOf(0)));
	EXPECT_NEAR(-20.0, thresholdOf(1), 1e-9);
	EXPECT_NEAR(2.0, instance.value("modKespCompressor.ratio", 1), 1e-9);
	EXPECT_NEAR(-20.0, thresholdOf(0), 1e-9);
	const std::vector<std::string> labels = undoLabels();
	ASSERT_EQ(steps + 1, labels.size());
	EXPECT_EQ("Group 1 to 2 copy", labels.back());
	EXPECT_TRUE(copy->isShowingOkTitle());
	EXPECT_EQ("OK", zem_test::text(copy->getAttrString("title")));
	std::vector<std::string> edited;
	for (const std::string& call : instance.hostCalls)
		if (call.rfind("perform ", 0) == 0)
			edited.push_back(call.substr(8, call.find(' ', 8) - 8));
	ASSERT_FALSE(edited.empty());
	for (const char* name : {"2Thresh", "2Ratio"})
		EXPECT_NE(edited.end(), std::find(edited.begin(), edited.end(), std::to_string(instance.hostIndex(name)))) << name;
	for (const char* name : {"1Thresh", "1Ratio", "Bypass", "Oversmp"})
		EXPECT_EQ(edited.end(), std::find(edited.begin(), edited.end(), std::to_string(instance.hostIndex(name)))) << name;
	for (const std::string& index : edited)
	{
		bool isGroupTwo = false;
		for (const char* name : {"2Vintag", "2Thresh", "2Ratio", "2Attack", "2Releas", "2OGain", "2Punch", "2Fback", "2DryMix"})
			isGroupTwo = isGroupTwo || index == std::to_string(instance.hostIndex(name));
		EXPECT_TRUE(isGroupTwo) << "host parameter " << index;
	}
}

// With L in group 1 and R in group 2, "Copy" in group 2 offers group 1 and shows group 2 as not
// offered (groups 3 and 4 hold no fed channel); the copy from group 1 takes every setting the
// compressor holds per group, knee and remembered band types included, in one undo step.
TEST_F(CSelectorEditor, CopyOffersTheOtherGroupsInUseAndTakesEveryPerGroupSetting)
{
	ASSERT_EQ("", instance.initError);
	ASSERT_EQ("", open());
	const std::vector<std::string> settings = perGroupSettings();
	for (const char* name : {"threshold", "knee", "eq-params.mode", "eq-params.prevmode", "eq-params.freq"})
		EXPECT_NE(settings.end(), std::find(settings.begin(), settings.end(), name)) << name;
	const auto bands = static_cast<std::int32_t>(instance.value("modKespCompressor.eq-params.band-count"));
	ASSERT_EQ(5, bands);
	// Group 1's settings, every element apart from group 2's; the key filter's hold one per band.
	struct CSetting
	{
		std::string name;
		std::int32_t element;
		double value;
		const CParamBridge* bridge;
	};
	std::vector<CSetting> written;
	for (const std::string& name : settings)
	{
		const std::string full = "modKespCompressor." + name;
		const CAudioParamInfo& info = *instance.param(full)->getInfo();
		const double low = info.minValues[0];
		const double high = info.maxValues[0];
		bool isStepped = false;
		for (const CString* converter : info.converterNames)
			isStepped = isStepped || converter->find("enum") >= 0;
		const CParamBridge* bridge = bridgeOf(full);
		ASSERT_NE(nullptr, bridge) << name << ": the editor cannot copy what it has no bridge for";
		for (std::int32_t e = 0; e < (name.rfind("eq-params.", 0) == 0 ? bands : 1); ++e)
		{
			double value = low + (high - low) * (0.3 + 0.08 * e);
			if (isStepped)
				value = std::round(value);
			if (value == instance.value(full, 1, e))
				value = value == high ? low : high;
			instance.setElement(full, e, value, 0);
			ASSERT_NE(instance.value(full, 0, e), instance.value(full, 1, e)) << name << " " << e;
			written.push_back({full, e, instance.value(full, 0, e), bridge});
		}
	}
	// The editor hears of them before the copy: it copies what its bridges hold.
	ASSERT_TRUE(pumpUntil([&] {
		return std::all_of(written.begin(), written.end(), [](const CSetting& setting) {
			const double* shown = setting.bridge->getStorage().getElement(0, setting.element);
			return shown != nullptr && *shown == setting.value;
		});
	}));

	ASSERT_TRUE(pumpUntil([&] { return !itemOf(1).empty(); }));
	CView* dropDown = view("title-bar.selector-group-minimal2.value-selector.object0.button");
	ASSERT_NE(nullptr, dropDown);
	ASSERT_EQ("", choose(dropDown, 1, itemOf(1)));
	auto* groups = dynamic_cast<CParamGroupSelector*>(root->findObject(CString("ui.groupsel")));
	ASSERT_NE(nullptr, groups);
	ASSERT_EQ(1, groups->getGroupIndex());
	const auto nameOf = [&](std::int32_t group) {
		const std::string item = itemOf(group);
		return item.substr(0, item.rfind(';'));
	};
	auto* copy = dynamic_cast<CButtonOK*>(view("title-bar.selector-group-minimal2.copy"));
	ASSERT_NE(nullptr, copy);
	CTextView* offered = openPopupList(copy);
	ASSERT_NE(nullptr, offered);
	EXPECT_EQ((std::vector<std::string>{nameOf(0), nameOf(1) + " (n/a)"}), entriesOf(*offered));

	const std::size_t steps = undoLabels().size();
	ASSERT_EQ("", choose(copy, 0, itemOf(0)));
	EXPECT_TRUE(pumpUntil([&] {
		return std::all_of(written.begin(), written.end(),
			[&](const CSetting& setting) { return instance.value(setting.name, 1, setting.element) == setting.value; });
	}));
	for (const CSetting& setting : written)
		EXPECT_EQ(setting.value, instance.value(setting.name, 1, setting.element)) << setting.name << " " << setting.element;
	const std::vector<std::string> labels = undoLabels();
	ASSERT_EQ(steps + 1, labels.size());
	EXPECT_EQ("Group 1 to 2 copy", labels.back());
}

// Each drop-down's popup list marks the entry its button stands for: the channel group (the
// second one, chosen), the oversampling factor, the undo history's present step and the scale.
TEST_F(CSelectorEditor, EachDropDownsPopupMarksItsCurrentEntry)
{
	ASSERT_EQ("", instance.initError);
	ASSERT_EQ("", open());
	ASSERT_TRUE(pumpUntil([&] { return !itemOf(1).empty(); }));
	// The marked entry and its text, or the reason there is none.
	const auto marked = [&](CView* dropDown) -> std::string {
		CTextView* list = openPopupList(dropDown);
		if (list == nullptr)
			return "no popup list";
		const std::int32_t at = list->wrapper->selectedParagraph;
		if (at < 0 || at >= list->wrapper->getParagraphCount())
			return "none marked: " + std::to_string(at);
		return std::to_string(at) + " " + zem_test::text(list->wrapper->getParagraph(at).text);
	};

	CView* group = view("title-bar.selector-group-minimal2.value-selector.object0.button");
	ASSERT_NE(nullptr, group);
	ASSERT_EQ("", choose(group, 1, itemOf(1)));
	ASSERT_TRUE(pumpUntil([&] { return group->getAttrInt("selected-item") == 1; }));
	const std::string second = itemOf(1);
	EXPECT_EQ("1 " + second.substr(0, second.rfind(';')), marked(group));

	CView* oversampling = view("buttons.oversampling.object0.button");
	ASSERT_NE(nullptr, oversampling);
	const std::int32_t factor = oversampling->getAttrInt("selected-item");
	EXPECT_GT(factor, 0);
	EXPECT_EQ(std::to_string(factor) + " " + zem_test::text(oversampling->getAttrString("title")), marked(oversampling));

	// One step made (a copy from group 1): the history's last entry is the present.
	auto* copy = dynamic_cast<CButtonOK*>(view("title-bar.selector-group-minimal2.copy"));
	ASSERT_NE(nullptr, copy);
	ASSERT_EQ("", choose(copy, 0, itemOf(0)));
	CView* history = view("buttons.history.button-select");
	ASSERT_NE(nullptr, history);
	const auto last = static_cast<std::int32_t>(undoLabels().size()) - 1;
	ASSERT_GT(last, 0);
	ASSERT_TRUE(pumpUntil([&] { return history->getAttrInt("selected-item") == last; }));
	EXPECT_EQ(std::to_string(last) + " Group 1 to 2 copy", marked(history));

	CView* settings = openPopup(view("buttons.settings"));
	ASSERT_NE(nullptr, settings);
	auto* scale = dynamic_cast<CView*>(settings->findObject(CString(".options.scale.ui-scale-selector2.button")));
	ASSERT_NE(nullptr, scale);
	EXPECT_EQ("2 100%", marked(scale));
}

TEST_F(CSelectorEditor, TheScaleWithoutAHostScaleResizesTheMainWindow)
{
	ASSERT_EQ("", instance.initError);
	ASSERT_EQ("", open());
	ASSERT_EQ(598, main->nativeWindow->frame().width);
	CView* settings = openPopup(view("buttons.settings"));
	ASSERT_NE(nullptr, settings);
	EXPECT_EQ("ui:window-drag", zem_test::text(settings->getTag()));
	auto* scale = dynamic_cast<CSelectorScale*>(settings->findObject(CString(".options.scale.ui-scale-selector2")));
	ASSERT_NE(nullptr, scale);
	CView* dropDown = dynamic_cast<CView*>(scale->findObject(CString(".button")));
	ASSERT_NE(nullptr, dropDown);
	EXPECT_EQ("100%", zem_test::text(dropDown->getAttrString("title")));

	// The button's popup lists the scales by their percentages; a choice comes back whole.
	ASSERT_EQ("", zem_test::takeText(dropDown->runCommand(CString("mouse-press"))));
	ASSERT_EQ("", choose(dropDown, 5, "150%;1.5"));
	EXPECT_TRUE(pumpUntil([&] {
		const CNativeWindowFrame frame = main->nativeWindow->frame();
		return frame.width == 897 && frame.height == 714;
	})) << main->nativeWindow->frame().width << " x " << main->nativeWindow->frame().height;
	EXPECT_TRUE(pumpUntil([&] { return dropDown->getAttrString("title").equals("150%"); }));
	EXPECT_EQ(5, dropDown->getAttrInt("selected-item"));
	EXPECT_EQ("1.5000", zem_test::text(root->findObject(CString("ui.local-data.ui-scale"))->getAttrString("scale")));

	ASSERT_EQ("", choose(dropDown, 2, "100%;1.0"));
	EXPECT_TRUE(pumpUntil([&] { return main->nativeWindow->frame().width == 598; }));
}

TEST_F(CSelectorEditor, SixtyFramesASecondStoredTickTheRenderersAtSixty)
{
	ASSERT_EQ("", instance.initError);
	ASSERT_EQ("", open());
	CView* settings = openPopup(view("buttons.settings"));
	ASSERT_NE(nullptr, settings);
	CView* global = openPopup(dynamic_cast<CView*>(settings->findObject(CString(".options.global.button"))), view("buttons.settings"));
	ASSERT_NE(nullptr, global);

	EXPECT_TRUE(global->getAttrBool("is-window-draggable"));
	auto* fps = dynamic_cast<CSelectorFPS*>(global->findObject(CString(".sliders.frame-rate.selector-fps")));
	ASSERT_NE(nullptr, fps);
	ASSERT_EQ(6, fps->getButtonCount());
	EXPECT_EQ(2, fps->getActiveIndex()) << "the default 40";
	auto* oversampling = dynamic_cast<CSelector*>(global->findObject(CString(".sliders.oversampling.selector-oversampling")));
	ASSERT_NE(nullptr, oversampling);
	EXPECT_EQ(2, oversampling->getActiveIndex()) << "the default level 1 is 4X";

	ASSERT_EQ("", zem_test::takeText(fps->getButton(4)->runCommand(CString("mouse-release"))));
	CObject* rate = root->findObject(CString("ui.global-data.frames-per-second"));
	EXPECT_TRUE(pumpUntil([&] { return rate->getAttrString("frames-per-second").equals("60"); }));
	auto* timer = dynamic_cast<CUpdateTimer*>(root->findObject(CString("ui.main-window.window-renderer.render-timer")));
	ASSERT_NE(nullptr, timer);
	EXPECT_TRUE(pumpUntil([&] { return timer->getPeriodMs() == 16 || timer->getPeriodMs() == 17; })) << timer->getPeriodMs();
	EXPECT_EQ(4, fps->getActiveIndex());
	EXPECT_EQ(1, fps->getButton(4)->getAttrInt("is-active"));

	ASSERT_EQ("", zem_test::takeText(fps->getButton(2)->runCommand(CString("mouse-release"))));
	EXPECT_TRUE(pumpUntil([&] { return timer->getPeriodMs() == 25; }));
}

// build/test-output/settings-windows.png: the settings window (scale, filter phase, the button to
// the global settings) beside the global settings window (precisions, group names, frame rate,
// oversampling and the check boxes of the on/off settings), at scale 1 above scale 2.
TEST_F(CSelectorEditor, TheSettingsWindowsShowTheirSelectors)
{
	ASSERT_EQ("", instance.initError);
	ASSERT_EQ("", open());
	ASSERT_EQ("", openSecond(2.0));
	CLinearBitmap rows[2];
	CObject* const editors[2] = {root, second};
	for (int scale = 0; scale < 2; ++scale)
	{
		CObject* editor = editors[scale];
		auto* button = dynamic_cast<CView*>(editor->findObject(CString("ui.main-window.c.buttons.settings")));
		ASSERT_NE(nullptr, button);
		CView* settings = openPopup(button);
		ASSERT_NE(nullptr, settings);
		auto* phase = dynamic_cast<CSelector*>(settings->findObject(CString(".options.filters.selector-shared-attr")));
		ASSERT_NE(nullptr, phase);
		ASSERT_EQ(2, phase->getButtonCount());
		EXPECT_EQ("Min-Phase", zem_test::text(phase->getButton(0)->getAttrString("title")));
		EXPECT_EQ(0, phase->getActiveIndex()) << "the default 0";
		CLinearBitmap left;
		ASSERT_TRUE(paint(*settings->getWindowRenderer(), left));
		CView* global = openPopup(dynamic_cast<CView*>(settings->findObject(CString(".options.global.button"))), button);
		ASSERT_NE(nullptr, global);
		CLinearBitmap right;
		ASSERT_TRUE(paint(*global->getWindowRenderer(), right));
		// Every check box and its label lie inside the window, below the oversampling row.
		const CIntRect window{0, 0, right.width, right.height};
		const CView* above = dynamic_cast<CView*>(global->findObject(CString(".sliders.oversampling")));
		ASSERT_NE(nullptr, above);
		for (const char* name : {"left.is-curve-drag-adds-points", "left.is-eq-auto-click", "left.is-mouse-wheel-on-lists",
				 "left.radial-knob-mode", "right.show-knob-labels", "right.show-preset-selector", "right.show-virtual-keyboard",
				 "right.tablet-mode"})
			for (const char* part : {".box", ".caption"})
			{
				const auto* view = dynamic_cast<CView*>(global->findObject(CString((std::string(".sliders.options.") + name + part).c_str())));
				ASSERT_NE(nullptr, view) << name << part;
				const CIntRect rect = view->getDrawRegion(1)->rect;
				EXPECT_GT(rect.width, 0) << name << part;
				EXPECT_GE(rect.y, above->getDrawRegion(1)->rect.y + above->getDrawRegion(1)->rect.height) << name << part;
				EXPECT_LE(rect.x + rect.width, window.width) << name << part;
				EXPECT_LE(rect.y + rect.height, window.height) << name << part;
			}

		const int gap = 16;
		CLinearBitmap& row = rows[scale];
		ASSERT_EQ(nullptr, row.resize(left.width + gap + right.width, std::max(left.height, right.height) + gap, true));
		for (int y = 0; y < row.height; ++y)
			for (int x = 0; x < row.width; ++x)
			{
				std::uint8_t* p = row.pixelAt(x, y);
				p[0] = p[1] = p[2] = 40;
				p[3] = 255;
			}
		row.copyRect(left, 0, 0, {0, 0, left.width, left.height});
		row.copyRect(right, left.width + gap, 0, {0, 0, right.width, right.height});
	}
	EXPECT_EQ(rows[0].width * 2 - 16, rows[1].width) << "the larger editor's windows at twice the size";
	CLinearBitmap both;
	ASSERT_EQ(nullptr, both.resize(std::max(rows[0].width, rows[1].width), rows[0].height + rows[1].height, true));
	for (int y = 0; y < both.height; ++y)
		for (int x = 0; x < both.width; ++x)
		{
			std::uint8_t* p = both.pixelAt(x, y);
			p[0] = p[1] = p[2] = 40;
			p[3] = 255;
		}
	both.copyRect(rows[0], 0, 0, {0, 0, rows[0].width, rows[0].height});
	both.copyRect(rows[1], 0, rows[0].height, {0, 0, rows[1].width, rows[1].height});
	EXPECT_TRUE(zem_test::writePngRgba(std::string(ZEM_TEST_OUTPUT_DIR "/settings-windows.png"), both));
}

// Puts the global settings back to their defaults when a test ends: the process keeps them for
// the editors of later tests.
struct CDefaultSettings
{
	explicit CDefaultSettings(CObject*& editor) : editor(editor) {}
	~CDefaultSettings()
	{
		if (editor == nullptr)
			return;
		for (const auto& [name, on] : kDefaults)
			CErrorChain::logAndRelease(
				dynamic_cast<CSharedAttribute*>(editor->findObject(CString((std::string("ui.global-data.") + name).c_str())))
					->storeValue(CString(on ? "true" : "false")));
	}
	CDefaultSettings(const CDefaultSettings&) = delete;
	CDefaultSettings& operator=(const CDefaultSettings&) = delete;
	static constexpr std::pair<const char*, bool> kDefaults[] = {{"is-curve-drag-adds-points", true}, {"is-eq-auto-click", false},
		{"is-mouse-wheel-on-lists", false}, {"radial-knob-mode", false}, {"show-knob-labels", true}, {"show-preset-selector", false},
		{"show-virtual-keyboard", false}, {"tablet-mode", false}};
	CObject*& editor;
};

// Each check box of the global settings window shows its setting (the default at first); a
// click stores the opposite in the global application data, a second open editor takes it, and a
// second click stores the default again.
TEST_F(CSelectorEditor, EachGlobalCheckBoxStoresItsSettingForEveryOpenEditor)
{
	ASSERT_EQ("", instance.initError);
	ASSERT_EQ("", open());
	CDefaultSettings restore(root);
	ASSERT_EQ("", openSecond());
	auto* settings = dynamic_cast<CGlobalSettings*>(second->findObject(CString("ui.global-settings")));
	ASSERT_NE(nullptr, settings);
	CView* global = openGlobalSettings(root);
	ASSERT_NE(nullptr, global);
	using CField = bool (*)(const CGlobalSettings&);
	struct CCase
	{
		const char* box;
		const char* name;
		CField field;
	};
	const CCase cases[] = {
		{"left.is-curve-drag-adds-points", "is-curve-drag-adds-points", [](const CGlobalSettings& s) { return s.isCurveDragAddsPoints(); }},
		{"left.is-eq-auto-click", "is-eq-auto-click", [](const CGlobalSettings& s) { return s.isEqAutoClick(); }},
		{"left.is-mouse-wheel-on-lists", "is-mouse-wheel-on-lists", [](const CGlobalSettings& s) { return s.isMouseWheelOnLists(); }},
		{"left.radial-knob-mode", "radial-knob-mode", [](const CGlobalSettings& s) { return s.getRadialKnobMode() != 0; }},
		{"right.show-knob-labels", "show-knob-labels", [](const CGlobalSettings& s) { return s.getShowKnobLabels(); }},
		{"right.show-preset-selector", "show-preset-selector", [](const CGlobalSettings& s) { return s.getShowPresetSelector(); }},
		{"right.show-virtual-keyboard", "show-virtual-keyboard", [](const CGlobalSettings& s) { return s.getShowVirtualKeyboard(); }},
		{"right.tablet-mode", "tablet-mode", [](const CGlobalSettings& s) { return s.getTabletMode(); }},
	};
	ASSERT_EQ(std::size(CDefaultSettings::kDefaults), std::size(cases));
	for (std::size_t i = 0; i < std::size(cases); ++i)
	{
		const CCase& c = cases[i];
		const bool byDefault = CDefaultSettings::kDefaults[i].second;
		SCOPED_TRACE(c.name);
		auto* box = dynamic_cast<CButton*>(global->findObject(CString((std::string(".sliders.options.") + c.box + ".box").c_str())));
		ASSERT_NE(nullptr, box);
		EXPECT_EQ(byDefault, box->getAttrBool("is-active"));
		EXPECT_EQ(byDefault, c.field(*settings));
		for (const bool on : {!byDefault, byDefault})
		{
			ASSERT_EQ("", zem_test::takeText(box->runCommand(CString("mouse-press"))));
			ASSERT_EQ("", zem_test::takeText(box->runCommand(CString("mouse-release"))));
			const std::string stored = on ? "true" : "false";
			EXPECT_TRUE(pumpUntil([&] { return settingOf(root, c.name) == stored; })) << settingOf(root, c.name);
			EXPECT_TRUE(pumpUntil([&] { return c.field(*settings) == on; })) << "the second editor follows";
			EXPECT_TRUE(pumpUntil([&] { return box->getAttrBool("is-active") == on; })) << "the box shows it";
			EXPECT_EQ(stored, zem_test::text(loadAppDataString(*CAppData::getGlobalScope(), CString(c.name), CString("none"))));
		}
	}
}

// The readers of the settings in the editors: the title bar's instance preset selector shows,
// knob labels stay hidden under the pointer, a press on a knob's ring in radial mode sets the
// value of the pointer's angle, and a drag in tablet mode leaves the pointer where it ends.
TEST_F(CSelectorEditor, TheGlobalSettingsReachTheirReadersInEveryOpenEditor)
{
	ASSERT_EQ("", instance.initError);
	ASSERT_EQ("", open());
	CDefaultSettings restore(root);
	ASSERT_EQ("", openSecond());
	const auto settingsOf = [](CObject* editor) { return dynamic_cast<CGlobalSettings*>(editor->findObject(CString("ui.global-settings"))); };
	ASSERT_NE(nullptr, settingsOf(second));

	// The preset selector in both title bars.
	const auto presetSelectorShown = [](CObject* editor) {
		const CObject* selector = editor->findObject(CString("ui.main-window.c.title-bar.instance-preset-selector"));
		return selector != nullptr && selector->getAttrBool("is-visible");
	};
	EXPECT_FALSE(presetSelectorShown(root));
	EXPECT_FALSE(presetSelectorShown(second));
	ASSERT_EQ("", storeSetting(second, "show-preset-selector", true));
	EXPECT_TRUE(pumpUntil([&] { return presetSelectorShown(root) && presetSelectorShown(second); }));

	// The knob labels under the pointer.
	auto* knob = dynamic_cast<CKnob*>(zem_test::findViewEndingWith(root, ".threshold.knob.knob-base"));
	ASSERT_NE(nullptr, knob);
	const auto hover = [&](bool on) {
		CAttrMap params;
		params.findOrInsertCStr("x")->value.setDouble(on ? knob->getCenterXPixels() : -100.0);
		params.findOrInsertCStr("y")->value.setDouble(on ? knob->getCenterYPixels() : -100.0);
		CErrorChain::logAndRelease(on ? knob->onMouseMove(params) : knob->onMouseExit());
		return knob->getKnobLabelsView() != nullptr;
	};
	EXPECT_TRUE(hover(true)) << "labels by default";
	hover(false);
	ASSERT_EQ("", storeSetting(second, "show-knob-labels", false));
	ASSERT_TRUE(pumpUntil([&] { return !settingsOf(root)->getShowKnobLabels(); }));
	EXPECT_TRUE(knob->isHovered() || !hover(true));
	EXPECT_TRUE(knob->isHovered()) << "the knob still lights under the pointer";
	EXPECT_EQ(nullptr, knob->getKnobLabelsView()) << "without its labels";
	hover(false);

	// A press on the ring at the top of the knob, then the pointer to its right: radial mode
	// takes the angles' values, the linear drag leaves the value to the pointer's travel.
	auto* param = dynamic_cast<CUIParam*>(knob->findObject(CString(".ui-param")));
	ASSERT_NE(nullptr, param);
	const double ring = (knob->getInnerRadiusPixels() + knob->getOuterRadiusPixels()) / 2.0;
	const double cx = knob->getCenterXPixels(), cy = knob->getCenterYPixels();
	const auto pressAndMove = [&](double fromX, double fromY, double toX, double toY) {
		CAttrMap press;
		press.findOrInsertCStr("x")->value.setDouble(fromX);
		press.findOrInsertCStr("y")->value.setDouble(fromY);
		CErrorChain::logAndRelease(knob->onMousePress(press));
		const double pressed = param->getNormValue()[0];
		CAttrMap move;
		move.findOrInsertCStr("x")->value.setDouble(toX);
		move.findOrInsertCStr("y")->value.setDouble(toY);
		CErrorChain::logAndRelease(knob->onMouseMove(move));
		const double moved = param->getNormValue()[0];
		CErrorChain::logAndRelease(knob->onMouseRelease(move));
		return std::make_pair(pressed, moved);
	};
	const double before = param->getNormValue()[0];
	EXPECT_EQ(before, pressAndMove(cx, cy - ring, cx, cy - ring).first) << "a linear press keeps the value";
	ASSERT_EQ("", storeSetting(second, "radial-knob-mode", true));
	ASSERT_TRUE(pumpUntil([&] { return settingsOf(root)->getRadialKnobMode() != 0; }));
	const auto [atTop, atRight] = pressAndMove(cx, cy - ring, cx + ring, cy);
	EXPECT_NEAR(knob->mapAngleToValue(cx, cy - ring), atTop, 1e-6);
	EXPECT_GT(std::fabs(atTop - before), 0.05) << "the top's value is not the one before";
	EXPECT_NEAR(knob->mapAngleToValue(cx + ring, cy), atRight, 1e-6);
	EXPECT_GT(std::fabs(atRight - atTop), 0.05);
	ASSERT_EQ("", storeSetting(second, "radial-knob-mode", false));
	ASSERT_TRUE(pumpUntil([&] { return settingsOf(root)->getRadialKnobMode() == 0; }));

	// A drag of the knob 40 pixels up by the window's pointer events: the editor puts the pointer
	// back where the press was, in tablet mode it stays where the drag ended.
	auto* shared = dynamic_cast<CWindowSharedData*>(root->findObject(CString("ui.window-shared-data")));
	ASSERT_NE(nullptr, shared);
	const CIntRect place = knob->getDrawRegion(1)->rect;
	const double x = place.x + cx, y = place.y + cy;
	const CNativeWindowFrame frame = main->nativeWindow->frame();
	for (const bool tablet : {false, true})
	{
		SCOPED_TRACE(tablet ? "tablet mode" : "mouse");
		ASSERT_EQ("", storeSetting(second, "tablet-mode", tablet));
		ASSERT_TRUE(pumpUntil([&] { return settingsOf(root)->getTabletMode() == tablet; }));
		const double start = param->getNormValue()[0];
		ASSERT_EQ("", dragInMain(x, y, -40));
		EXPECT_GT(param->getNormValue()[0], start) << "the drag moves the value";
		EXPECT_EQ(frame.x + x, shared->hidInfo.pointerX);
		EXPECT_EQ(frame.y + y - (tablet ? 40.0 : 0.0), shared->hidInfo.pointerY);
		EXPECT_EQ(tablet ? 0 : shared->hidInfo.cursorHideCount, shared->hidInfo.cursorHideCount);
		EXPECT_FALSE(shared->hidInfo.isCursorHidden) << "shown again after the drag";
	}
}

} // namespace
} // namespace ZEM_UNITY_ID
