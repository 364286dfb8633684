// The whole editor over a real instance, as a musician meets it: every place of the main window
// painted with live meters and spectrum, and a session by pointer (a factory preset from the
// drop-down, a knob dragged, undone, a key-filter band dragged, the editor closed), headless and
// through a real X server.
#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioInterfaceBase.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioThread.h"
#include "Audio/CAudioVizCollector.h"
#include "Audio/CAudioVizDataMeter.h"
#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "Core/CObject.h"
#include "Core/CStringList.h"
#include "Core/CAppData.h"
#include "Core/CAppDataStrings.h"
#include "Core/ZemSanitizers.h"
#include "Other/CLinearBitmap.h"
#include "Other/CParamInterfaceClientConnector.h"
#include "Platform/CHeadlessWindow.h"
#include "Platform/CMainLoop.h"
#include "Platform/CNativeWindow.h"
#include "Platform/CX11Display.h"
#include "UI/CDynListPresets.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "UI/CKeyCodes.h"
#include "UI/CSectorMap.h"
#include "UI/CView.h"
#include "UI/CViewArea.h"
#include "UI/CVizExchange.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CControlSurfaceBase.h"
#include "UI/Controls/CControlSurfaceStructs.h"
#include "UI/CLevelMeterListener.h"
#include "UI/Controls/CLevelMeterBase.h"
#include "UI/Controls/CSpectrum.h"
#include "UI/Controls/CSpectrumContainer.h"
#include "support/AllocationHook.h"
#include "support/EditorOnX.h"
#include "support/EditorTree.h"
#include "support/ErrorText.h"
#include "support/HostRecordingInstance.h"
#include "support/KeyFilterBands.h"
#include "support/LogCapture.h"
#include "support/PaletteColors.h"
#include "support/PngWriter.h"
#include "support/X11WindowSupport.h"
#include "support/ThreadTest.h"
#include "support/VizCollectorFixture.h"

#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>

#include <malloc.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#if ZEM_HAS_ASAN
// The sanitizer runtime's count of the bytes in use (its header is not installed everywhere).
extern "C" std::size_t __sanitizer_get_current_allocated_bytes();
#endif

namespace ZEM_UNITY_ID {
namespace {

constexpr double kPi = 3.14159265358979323846;

// The heap in use: without the sanitizer's quarantine, which holds freed blocks for a while.
std::size_t heapInUse()
{
#if ZEM_HAS_ASAN
	return __sanitizer_get_current_allocated_bytes();
#else
	return mallinfo2().uordblks;
#endif
}

int threadCount()
{
	return static_cast<int>(std::distance(std::filesystem::directory_iterator("/proc/self/task"), std::filesystem::directory_iterator()));
}

// Every window renderer below the object (the main window and its open popups).
void collectWindows(zem::CObject* object, std::vector<zem::CWindowRenderer*>& windows)
{
	for (int i = 0; i < object->getChildCount(); ++i)
	{
		zem::CObject* child = object->getChild(i);
		if (auto* window = dynamic_cast<zem::CWindowRenderer*>(child))
			windows.push_back(window);
		collectWindows(child, windows);
	}
}

// The text view of an open popup window (not the main one) that lists the item, laid out; null
// when none does.
zem::CTextView* popupListing(zem::CObject* object, const zem::CWindowRenderer* main, const std::string& item, int& paragraph)
{
	for (int i = 0; i < object->getChildCount(); ++i)
	{
		zem::CObject* child = object->getChild(i);
		auto* list = dynamic_cast<zem::CTextView*>(child);
		zem::CWindowRenderer* window = list != nullptr ? list->getWindowRenderer() : nullptr;
		if (list != nullptr && list->wrapper != nullptr && window != nullptr && window != main && window->paintCount >= 2)
			for (int p = 0; p < list->wrapper->getParagraphCount(); ++p)
				if (zem_test::text(list->wrapper->getParagraph(p).text) == item && !list->wrapper->getParagraph(p).lines.isEmpty())
				{
					paragraph = p;
					return list;
				}
		if (zem::CTextView* found = popupListing(child, main, item, paragraph))
			return found;
	}
	return nullptr;
}

std::string staleBandMarkers(zem_test::CHostRecordingInstance& instance, zem::CControlSurfaceBase* surface);

// The editor over a real instance, its pointer either the window's own events (headless) or the
// X server's (XTest against the X11 window).
class CUserInterfaceRunThrough : public zem_test::CEditorOnX
{
protected:
	void SetUp() override
	{
		zem_test::freshPreferencesIn(tmp);
		ASSERT_EQ("", instance.initError);
		instance.connectInterface();
		instance.start(48000.0, 2);
		instanceRoot = instance.getInstanceRoot();
	}

	// Headless at the scale, or embedded into a host window under X (scale 1).
	void open(bool underX, double scale = 1.0)
	{
		isUnderX = underX;
		if (underX)
		{
			if (server.display().empty())
				GTEST_SKIP() << "no Xvfb";
			openEditor(&instanceRoot);
		}
		else
		{
			ASSERT_NO_FATAL_FAILURE(runTimersOnMainLoop());
			ASSERT_EQ("", zem_test::loadEditorTreeOver(root, instanceRoot, scale));
			main = renderer("ui.main-window.window-renderer");
			ASSERT_NE(nullptr, main);
		}
		if (HasFatalFailure())
			return;
		connector = dynamic_cast<zem::CParamInterfaceClientConnector*>(root->findObject(zem::CString("ui.interface-client-connector")));
		ASSERT_NE(nullptr, connector);
		ASSERT_TRUE(settleUntil([&] { return main->paintCount >= 2; }));
	}
	void close()
	{
		root->release();
		root = nullptr;
		main = nullptr;
		connector = nullptr;
	}

	// One round of what a host's loop does for the editor: the registry's and the hub's answers
	// fetched, bridged events delivered, the windows ticked and painted.
	void step()
	{
		connector->pollBaseData();
		for (int i = 0; i < 100 && loop->processReady() > 0; ++i)
		{
		}
		if (isUnderX)
		{
			loop->pump(20'000'000);
			return;
		}
		std::vector<zem::CWindowRenderer*> windows;
		collectWindows(root, windows);
		for (zem::CWindowRenderer* window : windows)
			if (auto* headless = dynamic_cast<zem::CHeadlessWindow*>(window->nativeWindow))
			{
				if (window->paintCount == 0)
					headless->invalidate(0, 0, headless->frame().width, headless->frame().height);
				headless->paintInvalidated();
				zem::CErrorChain::logAndRelease(window->onRenderTimer());
				headless->paintInvalidated();
			}
	}
	// Rounds until done holds, for ten seconds at most; whether it holds.
	bool settleUntil(const std::function<bool()>& done)
	{
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		while (!done() && std::chrono::steady_clock::now() < deadline)
			step();
		return done();
	}

	// ---- The pointer, at a point of a window in its own pixels ----
	void pointerTo(zem::CWindowRenderer* window, double x, double y)
	{
		lastWindow = window;
		lastX = x;
		lastY = y;
		if (isUnderX)
		{
			const auto [left, top] = screenPosition(window);
			moveTo(left + static_cast<int>(x), top + static_cast<int>(y));
			loop->pump(20'000'000);
			return;
		}
		zem::CAttrMap params = pointerParams(window, x, y);
		// A move with the button held says so, as the window's own moves do.
		if (isButtonDown)
			params.findOrInsertCStr("is-button-l")->value.setInt(1);
		EXPECT_EQ("", zem_test::takeText(window->runEvent(zem::CString("mouse-move"), params)));
	}
	// Under X the pointer moves by so many pixels, as a mouse does (the editor may put it back
	// during a drag); headless the next event comes that far from the last.
	void pointerBy(double dx, double dy)
	{
		if (!isUnderX)
		{
			pointerTo(lastWindow, lastX + dx, lastY + dy);
			return;
		}
		XTestFakeRelativeMotionEvent(driver, static_cast<int>(dx), static_cast<int>(dy), 0);
		XFlush(driver);
		loop->pump(20'000'000);
	}
	void pointerButton(bool down, bool isRight = false)
	{
		isButtonDown = down && !isRight;
		if (isUnderX)
		{
			button(isRight ? 3 : 1, down);
			loop->pump(20'000'000);
			return;
		}
		zem::CAttrMap params = pointerParams(lastWindow, lastX, lastY);
		params.findOrInsertCStr("button")->value.setInt(isRight ? 82 : 76);
		params.findOrInsertCStr("is-button-down")->value.setInt(down ? 1 : 0);
		if (down && isSecondClick)
			params.findOrInsertCStr("is-double-click")->value.setInt(1);
		EXPECT_EQ("", zem_test::takeText(lastWindow->runEvent(zem::CString("mouse-button"), params)));
	}
	// Two clicks of the left button at one place. Under X the four button events go out at once,
	// so that the server stamps them as one double-click whatever the machine's speed.
	void doubleClickAt(zem::CWindowRenderer* window, double x, double y)
	{
		pointerTo(window, x, y);
		if (isUnderX)
		{
			for (const bool down : {true, false, true, false})
				XTestFakeButtonEvent(driver, 1, down ? True : False, 0);
			XFlush(driver);
			loop->pump(20'000'000);
			return;
		}
		pointerButton(true);
		pointerButton(false);
		isSecondClick = true;
		pointerButton(true);
		isSecondClick = false;
		pointerButton(false);
	}
	void clickAt(zem::CWindowRenderer* window, double x, double y)
	{
		pointerTo(window, x, y);
		pointerButton(true);
		pointerButton(false);
	}
	void clickOn(zem::CView* view)
	{
		const zem::CAreaRect& r = view->viewArea()->totalRect();
		clickAt(view->getWindowRenderer(), r.x + r.width / 2, r.y + r.height / 2);
	}
	// A click on the paragraph of the popup list that shows the item, once it is shown.
	bool choose(const std::string& item)
	{
		int paragraph = -1;
		zem::CTextView* list = nullptr;
		if (!settleUntil([&] { return (list = popupListing(root, main, item, paragraph)) != nullptr; }))
			return false;
		const zem::CAreaRect& area = list->viewArea()->totalRect();
		const zem::CTextLine* line = list->wrapper->getParagraph(paragraph).lines[0];
		clickAt(list->getWindowRenderer(), area.x + 10.0, area.y + line->startY + line->height / 2.0);
		return true;
	}
	static zem::CAttrMap pointerParams(zem::CWindowRenderer* window, double x, double y)
	{
		const zem::CNativeWindowFrame frame = window->nativeWindow->frame();
		zem::CAttrMap params;
		params.findOrInsertCStr("x")->value.setDouble(frame.x + x);
		params.findOrInsertCStr("y")->value.setDouble(frame.y + y);
		return params;
	}

	zem::CView* place(const char* path) const
	{
		return view((std::string("ui.main-window.c.") + path).c_str());
	}
	std::vector<std::string> history()
	{
		zem::CStringList labels;
		std::int32_t position = 0;
		instance.getInterfaceBase()->getHistory(labels, position);
		std::vector<std::string> out;
		for (const zem::CString* label : labels)
			out.push_back(zem_test::text(*label));
		return out;
	}
	int historyPosition()
	{
		zem::CStringList labels;
		std::int32_t position = 0;
		instance.getInterfaceBase()->getHistory(labels, position);
		return position;
	}
	// Whether the history's last step names the label and the position is on it.
	bool historyEndsAt(const char* label)
	{
		const std::vector<std::string> now = history();
		return !now.empty() && now.back().find(label) != std::string::npos && historyPosition() + 1 == static_cast<int>(now.size());
	}
	// The threshold as the host sees it.
	zem::CAudioExtParam* hostThreshold() const
	{
		zem::CAudioExtParamList* list = instance.getExtParamList();
		for (int i = 0; i < list->count(); ++i)
			if (list->at(i)->getExtName().equals("1Thresh"))
				return list->at(i);
		return nullptr;
	}
	double threshold() const { return instance.value("modKespCompressor.threshold"); }
	std::string presetButtonTitle() const
	{
		auto* label = dynamic_cast<zem::CTextView*>(place("buttons.preset.list.label"));
		return label != nullptr && label->wrapper != nullptr && label->wrapper->getParagraphCount() > 0
			? zem_test::text(label->wrapper->getParagraph(0).text)
			: std::string();
	}

	// The session: "Factory ROM" → "Drum Slam" from the preset drop-down, the threshold knob
	// dragged 40 pixels down, the drag undone, band 0 of the key filter dragged.
	void runSession()
	{
		clickOn(place("buttons.preset.list"));
		ASSERT_TRUE(choose("Factory ROM")) << "the preset drop-down's banks";
		ASSERT_TRUE(choose("Drum Slam")) << "the factory presets";
		ASSERT_TRUE(settleUntil([&] { return threshold() == -30.0 && presetButtonTitle() == "Drum Slam"; }))
			<< threshold() << " " << presetButtonTitle();
		EXPECT_DOUBLE_EQ(1.0 / 8.0, instance.value("modKespCompressor.ratio")) << "8:1";
		const double preset = threshold();

		// The knob's face, above its value readout.
		const std::vector<std::string> before = history();
		const double presetNormalized = hostThreshold()->getNormalizedValue();
		zem::CView* knob = place("body.knobs.row-1.threshold.knob");
		ASSERT_NE(nullptr, knob);
		const zem::CAreaRect& r = knob->viewArea()->totalRect();
		const double scale = r.width / 74.0;
		pointerTo(knob->getWindowRenderer(), r.x + r.width / 2, r.y + r.height / 2 - 4 * scale);
		pointerButton(true);
		for (int i = 0; i < 4; ++i)
			pointerBy(0, 10);
		pointerButton(false);
		// One new step at the end (at the history's capacity the oldest step after the start
		// makes room).
		ASSERT_TRUE(settleUntil([&] { return historyEndsAt("Threshold"); })) << ::testing::PrintToString(history());
		const std::vector<std::string> after = history();
		ASSERT_LE(after.size(), before.size() + 1);
		ASSERT_GE(after.size(), 2u);
		const auto evicted = static_cast<std::ptrdiff_t>(before.size() + 1 - after.size());
		EXPECT_TRUE(std::equal(after.begin() + 1, after.end() - 1, before.begin() + 1 + evicted))
			<< ::testing::PrintToString(before) << " then " << ::testing::PrintToString(after);
		EXPECT_LT(threshold(), preset);
		// 40 pixels of the knob's drag (at any scale): 0.0021867 of the range each, as inside a host.
		EXPECT_NEAR(presetNormalized - 40 * 0.0021867241, hostThreshold()->getNormalizedValue(), 0.001);
		zem::CView* undo = place("buttons.history.button-undo");
		zem::CView* redo = place("buttons.history.button-redo");
		// The undo bar has heard of the new step.
		zem::CView* select = place("buttons.history.button-select");
		const int last = static_cast<int>(after.size()) - 1;
		ASSERT_TRUE(settleUntil([&] { return !undo->isDisabled() && select->getAttrInt("selected-item") == last; }));

		clickOn(undo);
		ASSERT_TRUE(settleUntil([&] { return threshold() == preset && !redo->isDisabled(); }))
			<< threshold() << " " << preset << " redo disabled " << redo->isDisabled() << " history " << ::testing::PrintToString(history()) << " pos " << historyPosition();
		EXPECT_EQ(preset, threshold());

		// Band 0's point on the key filter's curve surface (its point view, in the surface's
		// pixels) dragged 30 pixels to the right: one "Control point position change", band 0's
		// frequency higher.
		auto* surface = dynamic_cast<zem::CControlSurfaceBase*>(place("body.keyfilter.plot.control-surface"));
		ASSERT_NE(nullptr, surface);
		const zem::CControlSurfaceStructs::CPointView* band0 = nullptr;
		ASSERT_TRUE(settleUntil([&] {
			band0 = nullptr;
			for (const zem::CControlSurfaceStructs::CPointView& point : surface->getPointViews())
				if (point.layer == 0 && point.point == 0)
					band0 = &point;
			return band0 != nullptr;
		}));
		const int position = historyPosition();
		const double frequency = instance.value("modKespCompressor.eq-params.freq");
		const zem::CAreaRect& plot = surface->viewArea()->totalRect();
		pointerTo(surface->getWindowRenderer(), plot.x + band0->x, plot.y + band0->y);
		pointerButton(true);
		for (int i = 0; i < 3; ++i)
			pointerBy(10, 0);
		pointerButton(false);
		// The new steps replace the undone threshold change (the redo tail).
		ASSERT_TRUE(settleUntil([&] { return historyEndsAt("Control point position change"); })) << ::testing::PrintToString(history());
		// One position change; a band that was off is switched on first, a step of its own.
		const std::vector<std::string> now = history();
		const std::vector<std::string> steps(now.begin() + position + 1, now.end());
		const auto moves = std::count_if(steps.begin(), steps.end(),
			[](const std::string& label) { return label.find("Control point position change") == 0; });
		EXPECT_EQ(1, moves) << ::testing::PrintToString(steps);
		EXPECT_TRUE(steps.size() == 1 || (steps.size() == 2 && steps[0].find("Filter type change") == 0))
			<< ::testing::PrintToString(steps);
		EXPECT_GT(instance.value("modKespCompressor.eq-params.freq"), frequency);
	}

	// The key filter's five bands by pointer: all start "Off" at their own frequencies; a
	// double-click on band 1 (125 Hz) switches it on with its frequency's type ("Peaking") and
	// another switches it off, remembering that type, each one undo step named alike as a type
	// change (switching off also rewrites the remembered type); a right click on band
	// 3, switched on the same way, lists the eleven types with its own marked, and a choice
	// retypes it in one undo step; the undo button, clicked at once, takes back one step a click.
	void runBandSession()
	{
		const std::string eq = "modKespCompressor.eq-params.";
		auto* surface = dynamic_cast<zem::CControlSurfaceBase*>(place("body.keyfilter.plot.control-surface"));
		ASSERT_NE(nullptr, surface);
		EXPECT_EQ(5.0, instance.value(eq + "band-count"));
		ASSERT_TRUE(settleUntil([&] { return surface->getPointViews().count() == 5; })) << surface->getPointViews().count();
		const double hz[] = {31.0, 125.0, 500.0, 2000.0, 8000.0};
		for (int band = 0; band < 5; ++band)
		{
			EXPECT_EQ(0.0, instance.value(eq + "mode", 0, band)) << band;
			EXPECT_NEAR(hz[band], instance.value(eq + "freq", 0, band), 1e-9) << band;
		}
		EXPECT_EQ("", staleBandMarkers(instance, surface));
		// The window pixels of a band's marker.
		const auto marker = [&](int band) {
			for (const zem::CControlSurfaceStructs::CPointView& view : surface->getPointViews())
				if (view.layer == 0 && view.point == band)
					return std::pair<double, double>{view.windowX, view.windowY};
			ADD_FAILURE() << "no marker for band " << band;
			return std::pair<double, double>{0.0, 0.0};
		};
		zem::CWindowRenderer* window = surface->getWindowRenderer();

		std::vector<std::string> switches;
		for (const double type : {1.0, 0.0})
		{
			SCOPED_TRACE(type);
			const int position = historyPosition();
			const auto [x, y] = marker(1);
			doubleClickAt(window, x, y);
			ASSERT_TRUE(settleUntil([&] { return instance.value(eq + "mode", 0, 1) == type && historyPosition() == position + 1; }))
				<< instance.value(eq + "mode", 0, 1) << " " << ::testing::PrintToString(history());
			EXPECT_EQ(1.0 - type, instance.value(eq + "prevmode", 0, 1)) << "switched off, the band keeps its type for the next switch";
			for (const int other : {0, 2, 3, 4})
				EXPECT_EQ(0.0, instance.value(eq + "mode", 0, other)) << other;
			switches.push_back(history().back());
		}
		EXPECT_EQ(0u, switches[0].find("Filter type change")) << switches[0];
		EXPECT_EQ(switches[0], switches[1]) << "on and off are the same kind of step";

		// Band 3 (2 kHz) switched on, "Peaking", then retyped from its popup.
		{
			const int position = historyPosition();
			const auto [x, y] = marker(3);
			doubleClickAt(window, x, y);
			ASSERT_TRUE(settleUntil([&] { return instance.value(eq + "mode", 0, 3) == 1.0 && historyPosition() == position + 1; }))
				<< instance.value(eq + "mode", 0, 3) << " " << ::testing::PrintToString(history());
		}
		const std::vector<std::string> types = {"Off", "Peaking", "Lo-shelf", "Hi-shelf", "Lo-pass 12", "Hi-pass 12",
			"Lo-pass 24", "Hi-pass 24", "Bandpass", "Lo-pass 6", "Hi-pass 6"};
		// A right click on band 3's marker; the list once shown (null when it is not).
		int paragraph = -1;
		const auto openTypes = [&] {
			const auto [x, y] = marker(3);
			pointerTo(window, x, y);
			pointerButton(true, true);
			pointerButton(false, true);
			zem::CTextView* shown = nullptr;
			settleUntil([&] { return (shown = popupListing(root, main, "Hi-pass 6", paragraph)) != nullptr; });
			return shown;
		};
		const int position = historyPosition();
		zem::CTextView* list = openTypes();
		ASSERT_NE(nullptr, list);
		std::vector<std::string> shown;
		for (int i = 0; i < list->wrapper->getParagraphCount(); ++i)
			shown.push_back(zem_test::text(list->wrapper->getParagraph(i).text));
		EXPECT_EQ(types, shown);
		EXPECT_EQ(1, list->wrapper->selectedParagraph) << "the band's own type is marked";
		ASSERT_TRUE(choose("Hi-shelf"));
		ASSERT_TRUE(settleUntil([&] { return instance.value(eq + "mode", 0, 3) == 3.0 && historyPosition() == position + 1; }))
			<< instance.value(eq + "mode", 0, 3) << " " << ::testing::PrintToString(history());
		EXPECT_TRUE(historyEndsAt("Filter type change")) << ::testing::PrintToString(history());
		EXPECT_TRUE(settleUntil([&] { return popupListing(root, main, "Hi-pass 6", paragraph) == nullptr; })) << "the choice closes the popup";

		// The editor's undo button takes the retype back to "Peaking", a second click the
		// switch-on back to "Off"; redo brings the band back on. The first click comes at once,
		// the others once the editor shows the band's type.
		const zem::CControlSurfaceStructs::CPointRef band3{0, 3};
		const auto shows = [&](double type) {
			return instance.value(eq + "mode", 0, 3) == type && surface->getPointFilterType(band3) == type;
		};
		zem::CView* undo = place("buttons.history.button-undo");
		zem::CView* redo = place("buttons.history.button-redo");
		ASSERT_NE(nullptr, undo);
		ASSERT_NE(nullptr, redo);
		for (const auto& [type, at] : {std::pair{1.0, position}, std::pair{0.0, position - 1}})
		{
			SCOPED_TRACE(type);
			ASSERT_TRUE(settleUntil([&] { return !undo->isDisabled(); }));
			clickOn(undo);
			ASSERT_TRUE(settleUntil([&] { return historyPosition() == at; })) << historyPosition() << " " << ::testing::PrintToString(history());
			EXPECT_TRUE(settleUntil([&] { return shows(type); })) << instance.value(eq + "mode", 0, 3);
		}
		ASSERT_TRUE(settleUntil([&] { return !redo->isDisabled(); }));
		clickOn(redo);
		ASSERT_TRUE(settleUntil([&] { return historyPosition() == position; })) << historyPosition() << " " << ::testing::PrintToString(history());
		EXPECT_TRUE(settleUntil([&] { return shows(1.0); })) << instance.value(eq + "mode", 0, 3);

		// The popup a second time, the band's type marked again; the choice replaces the redo
		// tail. Then a third time at once, while the closed one is still on its way out.
		for (const auto& [marked, choice, type, steps] : {std::tuple{1, "Lo-shelf", 2.0, 1}, std::tuple{2, "Bandpass", 8.0, 2}})
		{
			SCOPED_TRACE(choice);
			list = openTypes();
			ASSERT_NE(nullptr, list) << "the popup opens again";
			EXPECT_EQ(marked, list->wrapper->selectedParagraph);
			ASSERT_TRUE(choose(choice));
			ASSERT_TRUE(settleUntil([&] { return instance.value(eq + "mode", 0, 3) == type && historyPosition() == position + steps; }))
				<< instance.value(eq + "mode", 0, 3) << " " << ::testing::PrintToString(history());
			EXPECT_TRUE(historyEndsAt("Filter type change")) << ::testing::PrintToString(history());
		}
		EXPECT_TRUE(settleUntil([&] { return popupListing(root, main, "Hi-pass 6", paragraph) == nullptr; }));
	}

	zem_test::CHostRecordingInstance instance;
	zem::CObject* instanceRoot = nullptr;
	zem::CParamInterfaceClientConnector* connector = nullptr;
	bool isUnderX = false;
	bool isButtonDown = false;
	bool isSecondClick = false;
	zem::CWindowRenderer* lastWindow = nullptr;
	double lastX = 0.0;
	double lastY = 0.0;
};

// ---- Live data and the pictures ----

// Blocks of a 1 kHz sine at -12 dBFS over a faint noise floor through the instance, the hub
// asking for the displays' packets between them as its timer does, for about a second.
void runLive(zem_test::CHostRecordingInstance& instance, zem::CObject* root, const std::function<void()>& step)
{
	auto* hub = dynamic_cast<zem::CVizExchange*>(root->findObject(zem::CString("ui.viz-exchange")));
	ASSERT_NE(nullptr, hub);
	instance.getInterfaceBase()->startViz(-1);
	std::uint32_t noise = 12345;
	const double amplitude = std::pow(10.0, -12.0 / 20.0);
	for (int block = 0; block < 48; ++block)
	{
		instance.run(
			[&](int, std::int64_t frame) {
				noise = noise * 1664525u + 1013904223u;
				const double white = (static_cast<double>(noise >> 8) / 16777216.0 - 0.5) * 0.02;
				return amplitude * std::sin(2.0 * kPi * 1000.0 * static_cast<double>(frame) / 48000.0) + white;
			},
			1024);
		ASSERT_EQ("", zem_test::takeText(hub->onTimer()));
		step();
	}
}

// What of the key filter's surface disagrees with the engine's bands: each band's marker sits
// where its frequency (log axis, 20 Hz to 16 kHz) and gain (-15..15 dB) put it, within a pixel.
// Empty when every band is shown where the engine has it.
std::string staleBandMarkers(zem_test::CHostRecordingInstance& instance, zem::CControlSurfaceBase* surface)
{
	const std::string eq = "modKespCompressor.eq-params.";
	const int bands = static_cast<int>(std::lround(instance.value(eq + "band-count")));
	const zem::CAreaRect total = surface->viewArea()->totalRect();
	std::string stale;
	int shown = 0;
	for (const zem::CControlSurfaceStructs::CPointView& marker : surface->getPointViews())
	{
		if (marker.layer != 0)
			continue;
		++shown;
		const double hz = instance.value(eq + "freq", 0, marker.point);
		const double db = 20.0 * std::log10(instance.value(eq + "gain", 0, marker.point));
		const double x = total.x + std::log(hz / 20.0) / std::log(800.0) * (total.width - 1.0);
		const double y = total.y + (1.0 - (db + 15.0) / 30.0) * total.height;
		if (std::abs(x - marker.windowX) > 1.0 || std::abs(y - marker.windowY) > 1.0)
			stale += "band " + std::to_string(marker.point) + " (" + std::to_string(hz) + " Hz " + std::to_string(db) + " dB) at "
				+ std::to_string(marker.windowX) + "," + std::to_string(marker.windowY) + " not " + std::to_string(x) + ","
				+ std::to_string(y) + "; ";
	}
	if (shown != bands)
		stale += std::to_string(shown) + " markers for " + std::to_string(bands) + " bands";
	return stale;
}

// Every place of the main window, in points: a probe of each centre must show something other
// than the plain panel.
const char* const kPlaces[] = {
	"title-bar.title",
	"title-bar.instance-name",
	"title-bar.colour-editor",
	"title-bar.selector-group-minimal2.value-selector.object0.button",
	"title-bar.selector-group-minimal2.copy",
	"buttons.preset.list",
	"buttons.preset.manager",
	"buttons.ab",
	"buttons.ab-copy",
	"buttons.history.button-undo",
	"buttons.history.button-redo",
	"buttons.history.button-select",
	"buttons.oversampling.object0.button",
	"buttons.bypass",
	"buttons.vintage",
	"buttons.feedback",
	"buttons.settings",
	"buttons.help",
	"body.knobs.row-1.threshold.knob",
	"body.knobs.row-1.ratio.knob",
	"body.knobs.row-1.knee.knob",
	"body.knobs.row-1.attack.knob",
	"body.knobs.row-2.release.knob",
	"body.knobs.row-2.punch.knob",
	"body.knobs.row-2.outgain.knob",
	"body.knobs.row-2.drymix.knob",
	"body.meters.input-meter.meter",
	"body.meters.gain-reduction-meter.meter",
	"body.meters.output-meter.meter",
	"body.keyfilter.plot",
	"body.keyfilter.title.presets",
	"body.keyfilter.ruler-freq",
	"window-status.frame",
};

TEST_F(CUserInterfaceRunThrough, TheWholeEditorIsPaintedWithLiveDisplaysAPresetAndThreeKeyFilterBands)
{
	for (const auto& [scale, file] : {std::pair{1.0, "editor-full.png"}, std::pair{2.0, "editor-full-x2.png"}})
	{
		zem_test::CLogCapture log;
		open(false, scale);
		ASSERT_FALSE(HasFatalFailure());
		ASSERT_NO_FATAL_FAILURE(runSession());
		// The pointer rests between the panels: the hint line empties and its fade ends.
		pointerTo(main, 3 * scale, 272 * scale);
		zem::CView* hint = place("window-status.frame.label");
		ASSERT_NE(nullptr, hint);
		EXPECT_TRUE(settleUntil([&] {
			return zem_test::text(hint->getAttrString("title")).empty() && main->sectorMap != nullptr && main->sectorMap->dirtySectors.isEmpty();
		}));
		zem_test::setThreeKeyFilterBands(instance);
		ASSERT_NO_FATAL_FAILURE(runLive(instance, root, [&] { step(); }));
		for (int i = 0; i < 4; ++i)
			step();
		// The band drag's hold (0.2 s after its release) delays the host's bands on the surface:
		// the picture is taken once its timer has released them, every marker on its band.
		auto* surface = dynamic_cast<zem::CControlSurfaceBase*>(place("body.keyfilter.plot.control-surface"));
		ASSERT_NE(nullptr, surface);
		EXPECT_TRUE(settleUntil([&] { return !surface->isUnholdTimerRunning(); }));
		for (int i = 0; i < 2; ++i)
			step();
		EXPECT_EQ("", staleBandMarkers(instance, surface)) << file;
		// The whole window painted anew shows what the session's partial paints left: every
		// place paints its background (a plain view painted nothing, and old hints and the
		// edges of texts and corners painted again and again piled up there).
		auto* window = dynamic_cast<zem::CHeadlessWindow*>(main->nativeWindow);
		ASSERT_NE(nullptr, window);
		const zem::CLinearBitmap& screen = main->nativeWindow->presentView()->screen;
		zem::CLinearBitmap partial;
		zem::CErrorChain::release(partial.resize(screen.width, screen.height, true));
		partial.copyRect(screen, 0, 0, {0, 0, screen.width, screen.height});
		window->invalidate(0, 0, window->frame().width, window->frame().height);
		window->paintInvalidated();
		int differing = 0;
		for (int y = 0; y < screen.height; ++y)
			for (int x = 0; x < screen.width; ++x)
				differing += (screen.pixelWord(x, y) & 0x00FFFFFFu) != (partial.pixelWord(x, y) & 0x00FFFFFFu) ? 1 : 0;
		EXPECT_EQ(0, differing) << file;

		const int width = static_cast<int>(598 * scale);
		const int height = static_cast<int>(476 * scale);
		zem::CLinearBitmap picture;
		zem::CErrorChain::release(picture.resize(width, height, true));
		picture.copyRect(screen, 0, 0, {0, 0, width, height});
		for (int y = 0; y < height; ++y)
			for (int x = 0; x < width; ++x)
				picture.pixelAt(x, y)[3] = 255;
		EXPECT_TRUE(zem_test::writePngRgba(std::string(ZEM_TEST_OUTPUT_DIR "/") + file, picture));

		const std::uint32_t panel = zem_test::paletteRgb(root, "Panel");
		for (const char* path : kPlaces)
		{
			zem::CView* shown = place(path);
			ASSERT_NE(nullptr, shown) << path;
			const zem::CAreaRect& r = shown->viewArea()->totalRect();
			const int x = static_cast<int>(r.x + r.width / 2);
			const int y = static_cast<int>(r.y + r.height / 2);
			EXPECT_NE(panel, zem_test::rgbAt(picture, x, y)) << path << " at " << x << "," << y << " in " << file;
		}
		for (const std::string& line : log.lines)
		{
			EXPECT_EQ(std::string::npos, line.find("Color not found")) << line;
			EXPECT_EQ(std::string::npos, line.find("Target object not found")) << line;
		}
		close();
	}
}

// A band dragged on the surface, then the host sets three bands (the count first, then each
// band's elements): while the gesture's hold is in force (the first 0.2 s after the release) and
// after its timer has released it. Every marker ends where the engine has its band, the dragged
// band's included, and the hold ends: the timer's tick is waited for, bounded by seconds.
TEST_F(CUserInterfaceRunThrough, AfterABandDragTheMarkersFollowTheHostsBands)
{
	for (const bool isDuringHold : {true, false})
	{
		SCOPED_TRACE(isDuringHold ? "during the hold" : "after the hold");
		open(false);
		ASSERT_FALSE(HasFatalFailure());
		ASSERT_NO_FATAL_FAILURE(runSession());
		auto* surface = dynamic_cast<zem::CControlSurfaceBase*>(place("body.keyfilter.plot.control-surface"));
		ASSERT_NE(nullptr, surface);
		if (!isDuringHold)
		{
			ASSERT_TRUE(settleUntil([&] { return !surface->isUnholdTimerRunning(); }));
		}
		zem_test::setThreeKeyFilterBands(instance);
		EXPECT_TRUE(settleUntil([&] { return !surface->isUnholdTimerRunning() && staleBandMarkers(instance, surface).empty(); }))
			<< staleBandMarkers(instance, surface) << " hold timer running " << surface->isUnholdTimerRunning();
		close();
	}
}

TEST_F(CUserInterfaceRunThrough, APresetAKnobDragAndAnUndoByPointerHeadless)
{
	const int timers = zem::CMainLoop::main()->timerCount();
	open(false);
	ASSERT_FALSE(HasFatalFailure());
	ASSERT_NO_FATAL_FAILURE(runSession());
	close();
	EXPECT_EQ(timers, zem::CMainLoop::main()->timerCount());
}

TEST_F(CUserInterfaceRunThrough, APresetAKnobDragAndAnUndoByPointerUnderX)
{
	if (server.display().empty())
		GTEST_SKIP() << "no Xvfb";
	const int threads = threadCount();
	open(true);
	ASSERT_FALSE(HasFatalFailure());
	const int timers = loop->timerCount();
	const int watches = loop->watchCount();
	ASSERT_NO_FATAL_FAILURE(runSession());
	close();
	// Nothing of the editor's is left: no window in the host's, no connection, no timer or
	// descriptor on the loop, no thread.
	EXPECT_TRUE(zem_test::childWindows(driver, host).empty());
	EXPECT_EQ(nullptr, zem::CX11Display::current());
	EXPECT_GE(timers, loop->timerCount());
	EXPECT_GE(watches, loop->watchCount());
	EXPECT_EQ(threads, threadCount());
}

// The picture of the editor a musician first sees, through a real X server: "Drum Slam" chosen
// from the preset drop-down, then a second of signal with the meters and the key spectrum
// live. It lands in build/test-output/editor-x.png (scripts/editor-picture.sh copies it into
// docs/editor.png).
TEST_F(CUserInterfaceRunThrough, UnderXDrumSlamPlaysWithLiveMetersAndSpectrum)
{
	if (server.display().empty())
		GTEST_SKIP() << "no Xvfb";
	open(true);
	ASSERT_FALSE(HasFatalFailure());
	clickOn(place("buttons.preset.list"));
	ASSERT_TRUE(choose("Factory ROM"));
	ASSERT_TRUE(choose("Drum Slam"));
	ASSERT_TRUE(settleUntil([&] { return threshold() == -30.0 && presetButtonTitle() == "Drum Slam"; }));
	// The pointer rests beside the window, so no hover or hint shows.
	const auto [left, top] = screenPosition(main);
	moveTo(left + 700, top + 200);
	ASSERT_NO_FATAL_FAILURE(runLive(instance, root, [&] { step(); }));
	const auto level = [&](const char* meter) {
		auto* shown = dynamic_cast<zem::CLevelMeterBase*>(place((std::string("body.meters.") + meter + ".meter").c_str()));
		return shown != nullptr && !shown->getListeners().isEmpty() && shown->getListeners()[0]->getChannelCount() > 0
			? shown->getListeners()[0]->channelLevel[0]
			: -200.0;
	};
	EXPECT_GT(level("input-meter"), -40.0);
	EXPECT_GT(level("output-meter"), -40.0);
	auto* spectrum = dynamic_cast<zem::CSpectrumContainer*>(place("body.keyfilter.plot.switched-view"));
	ASSERT_NE(nullptr, spectrum);
	ASSERT_NE(nullptr, spectrum->getLiveSlot().view);
	EXPECT_TRUE(spectrum->getLiveSlot().view->hasData());
	EXPECT_TRUE(settleUntil([&] { return main->sectorMap != nullptr && main->sectorMap->dirtySectors.isEmpty(); }));
	XSync(driver, False);
	EXPECT_TRUE(writePicture(main, "editor-x.png"));
	close();
}

TEST_F(CUserInterfaceRunThrough, KeyFilterBandsSwitchAndRetypeByPointerHeadless)
{
	open(false);
	ASSERT_FALSE(HasFatalFailure());
	ASSERT_NO_FATAL_FAILURE(runBandSession());
	close();
}

TEST_F(CUserInterfaceRunThrough, KeyFilterBandsSwitchAndRetypeByPointerUnderX)
{
	if (server.display().empty())
		GTEST_SKIP() << "no Xvfb";
	open(true);
	ASSERT_FALSE(HasFatalFailure());
	ASSERT_NO_FATAL_FAILURE(runBandSession());
	close();
}

// The knee knob dragged by pointer: one undo step named after it, kept by a state save and
// restore, and undone by the undo button. A state kept before the knee was stored reads 6 dB.
TEST_F(CUserInterfaceRunThrough, AKneeDragIsOneUndoStepThatTheStateKeeps)
{
	open(false);
	ASSERT_FALSE(HasFatalFailure());
	const std::string knee = "modKespCompressor.knee";
	ASSERT_EQ(6.0, instance.value(knee));
	const int position = historyPosition();
	zem::CView* knob = place("body.knobs.row-1.knee.knob");
	ASSERT_NE(nullptr, knob);
	const zem::CAreaRect& r = knob->viewArea()->totalRect();
	pointerTo(main, r.x + r.width / 2, r.y + r.height / 2 - 4);
	pointerButton(true);
	for (int i = 0; i < 4; ++i)
		pointerBy(0, -10);
	pointerButton(false);
	ASSERT_TRUE(settleUntil([&] { return historyEndsAt("Knee"); })) << ::testing::PrintToString(history());
	EXPECT_EQ(position + 1, historyPosition()) << ::testing::PrintToString(history());
	const double dragged = instance.value(knee);
	EXPECT_GT(dragged, 6.0);

	zem::CBuffer<std::uint8_t> state;
	ASSERT_EQ("", zem_test::takeFirstLine(instance.saveState(state, true, false)));
	instance.set(knee, 20.0);
	ASSERT_EQ("", zem_test::takeFirstLine(instance.loadState(state.data(), static_cast<std::int32_t>(state.size()), true, false)));
	EXPECT_EQ(dragged, instance.value(knee)) << "restored with the state";

	std::ifstream file(ZEM_TEST_SOURCE_ROOT "/tests/data/state/key-filter-before-band-count.aprs", std::ios::binary);
	const std::vector<std::uint8_t> old((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
	ASSERT_FALSE(old.empty());
	ASSERT_EQ("", zem_test::takeFirstLine(instance.loadState(old.data(), static_cast<std::int32_t>(old.size()), true, false)));
	EXPECT_EQ(6.0, instance.value(knee)) << "an older state without the knee";
	EXPECT_EQ(5.0, instance.value("modKespCompressor.eq-params.band-count")) << "nor does a state set the band count";
}

// The key source and the key gain by pointer, beside the key filter: a click on the key source
// steps it from "Int" to "Ext" and a drag on the key gain knob raises the gain, one undo step
// each, which the undo and redo buttons take back and bring again. The values go with a state
// save and restore and stay with their program when another program is picked and this one
// again.
TEST_F(CUserInterfaceRunThrough, TheKeySourceAndKeyGainByPointerAreUndoneAndKept)
{
	open(false);
	ASSERT_FALSE(HasFatalFailure());
	const std::string source = "modKespCompressor.keysrc";
	const std::string gain = "modKespCompressor.keygain";
	ASSERT_EQ(0.0, instance.value(source));
	ASSERT_EQ(1.0, instance.value(gain));
	zem::CView* selector = place("body.keyfilter.title.keysrc.object0.button");
	zem::CView* knob = place("body.keyfilter.key.key-gain.knob");
	ASSERT_NE(nullptr, selector);
	ASSERT_NE(nullptr, knob);
	const auto shown = [&] { return zem_test::text(selector->getAttrString("title")); };
	ASSERT_TRUE(settleUntil([&] { return shown() == "Int"; })) << shown();
	const int position = historyPosition();

	clickOn(selector);
	ASSERT_TRUE(settleUntil([&] { return historyEndsAt("Key signal source"); })) << ::testing::PrintToString(history());
	EXPECT_EQ(1.0, instance.value(source));
	EXPECT_TRUE(settleUntil([&] { return shown() == "Ext"; })) << shown();

	const zem::CAreaRect& r = knob->viewArea()->totalRect();
	pointerTo(main, r.x + r.width / 2, r.y + r.height / 2 - 4);
	pointerButton(true);
	for (int i = 0; i < 4; ++i)
		pointerBy(0, -10);
	pointerButton(false);
	ASSERT_TRUE(settleUntil([&] { return historyEndsAt("Key signal gain"); })) << ::testing::PrintToString(history());
	EXPECT_EQ(position + 2, historyPosition()) << ::testing::PrintToString(history());
	const double raised = instance.value(gain);
	EXPECT_GT(raised, 1.0);

	zem::CView* undo = place("buttons.history.button-undo");
	zem::CView* redo = place("buttons.history.button-redo");
	const auto at = [&](double keySource, double keyGain) {
		return instance.value(source) == keySource && instance.value(gain) == keyGain;
	};
	ASSERT_TRUE(settleUntil([&] { return !undo->isDisabled(); }));
	clickOn(undo);
	ASSERT_TRUE(settleUntil([&] { return at(1.0, 1.0); })) << instance.value(gain);
	clickOn(undo);
	ASSERT_TRUE(settleUntil([&] { return at(0.0, 1.0) && shown() == "Int"; })) << instance.value(source) << " " << shown();
	clickOn(redo);
	ASSERT_TRUE(settleUntil([&] { return at(1.0, 1.0); })) << instance.value(source);
	clickOn(redo);
	ASSERT_TRUE(settleUntil([&] { return at(1.0, raised); })) << instance.value(gain);

	zem::CBuffer<std::uint8_t> state;
	ASSERT_EQ("", zem_test::takeFirstLine(instance.saveState(state, true, false)));
	instance.set(source, 0.0);
	instance.set(gain, 0.5);
	ASSERT_EQ("", zem_test::takeFirstLine(instance.loadState(state.data(), static_cast<std::int32_t>(state.size()), true, false)));
	EXPECT_TRUE(at(1.0, raised)) << "restored with the state";

	zem::CAudioParamRegistry* registry = instance.masterRegistry();
	const std::int32_t program = registry->getCurrentProgram();
	registry->setCurrentProgram(program + 1, nullptr);
	EXPECT_TRUE(at(0.0, 1.0)) << "the other program's own";
	registry->setCurrentProgram(program, nullptr);
	EXPECT_TRUE(at(1.0, raised)) << "the program kept them";
	EXPECT_TRUE(settleUntil([&] { return shown() == "Ext"; })) << shown();
}

// The key filter's "Reset" by pointer: every band of the group shown goes back to its default
// in one undo step named after the key filter, the button acknowledges with "OK", and the undo
// button brings every band back at once.
TEST_F(CUserInterfaceRunThrough, TheKeyFilterResetButtonRestoresEveryBandInOneUndoStep)
{
	open(false);
	ASSERT_FALSE(HasFatalFailure());
	const std::string eq = "modKespCompressor.eq-params.";
	const char* const names[] = {"mode", "freq", "gain", "bw"};
	const auto bands = [&] {
		std::vector<double> values;
		for (const char* name : names)
			for (int band = 0; band < 5; ++band)
				values.push_back(instance.value(eq + name, 0, band));
		return values;
	};
	const std::vector<double> defaults = bands();
	for (int band = 0; band < 5; ++band)
	{
		instance.setElement(eq + "mode", band, 1.0);
		instance.setElement(eq + "freq", band, 700.0 + 100.0 * band);
		instance.setElement(eq + "gain", band, 2.0);
		instance.setElement(eq + "bw", band, 0.5);
	}
	const std::vector<double> edited = bands();
	ASSERT_NE(defaults, edited);
	auto* button = dynamic_cast<zem::CButton*>(place("body.keyfilter.title.param-reset-button"));
	ASSERT_NE(nullptr, button);
	ASSERT_TRUE(settleUntil([&] { return button->viewArea()->totalRect().width > 0; }));
	const int position = historyPosition();
	clickOn(button);
	ASSERT_TRUE(settleUntil([&] { return bands() == defaults; })) << ::testing::PrintToString(bands());
	ASSERT_TRUE(settleUntil([&] { return historyEndsAt("Key filter"); })) << ::testing::PrintToString(history());
	EXPECT_EQ(position + 1, historyPosition()) << ::testing::PrintToString(history());
	EXPECT_EQ("OK", zem_test::text(button->getAttrString("title"))) << "the button acknowledges";

	zem::CView* undo = place("buttons.history.button-undo");
	ASSERT_TRUE(settleUntil([&] { return !undo->isDisabled(); }));
	clickOn(undo);
	EXPECT_TRUE(settleUntil([&] { return bands() == edited; })) << "one undo step brings every band back";
	EXPECT_EQ(position, historyPosition());
}

// The selected band's value boxes by pointer: a click on a band's marker shows its frequency,
// gain and width in a frame of the band's colour; a value typed into each box moves the band in
// one undo step and its marker follows; a click on empty space hides the boxes again.
TEST_F(CUserInterfaceRunThrough, TheSelectedBandsValuesAreShownInItsColourAndTypedInOneStepEach)
{
	open(false);
	ASSERT_FALSE(HasFatalFailure());
	const std::string eq = "modKespCompressor.eq-params.";
	auto* surface = dynamic_cast<zem::CControlSurfaceBase*>(place("body.keyfilter.plot.control-surface"));
	zem::CView* frame = place("body.keyfilter.plot.frame");
	ASSERT_NE(nullptr, surface);
	ASSERT_NE(nullptr, frame);
	ASSERT_TRUE(settleUntil([&] { return surface->getPointViews().count() == 5; }));
	EXPECT_FALSE(frame->viewArea()->effectiveVisible()) << "no band selected, no boxes";
	const auto marker = [&](int band) {
		for (const zem::CControlSurfaceStructs::CPointView& view : surface->getPointViews())
			if (view.layer == 0 && view.point == band)
				return std::pair<double, double>{view.windowX, view.windowY};
		ADD_FAILURE() << "no marker for band " << band;
		return std::pair<double, double>{0.0, 0.0};
	};
	const auto shown = [&](const char* box) {
		auto* readout = dynamic_cast<zem::CTextView*>(place((std::string("body.keyfilter.plot.frame.") + box).c_str()));
		return readout != nullptr && readout->wrapper->getParagraphCount() > 0 ? zem_test::text(readout->wrapper->getParagraph(0).text)
																				: std::string();
	};
	zem::CWindowRenderer* window = surface->getWindowRenderer();
	zem_test::CLogCapture log;
	const auto [x2, y2] = marker(2);
	clickAt(window, x2, y2);
	ASSERT_TRUE(settleUntil([&] { return frame->viewArea()->effectiveVisible() && shown("freq").rfind("500", 0) == 0; }))
		<< "band 2's frequency in its box: '" << shown("freq") << "'";
	EXPECT_FALSE(shown("gain").empty());
	EXPECT_FALSE(shown("bw").empty());
	const std::string colour = zem_test::text(surface->getAttrString("curpos-active-color"));
	EXPECT_FALSE(colour.empty());
	EXPECT_NE("Default", colour) << "the colour the band's point is drawn in";
	EXPECT_EQ(colour, zem_test::text(frame->getAttrString("color"))) << "the frame takes the band's colour";
	{
		// The window with the boxes shown, for a person to look at.
		step();
		const zem::CLinearBitmap& screen = window->nativeWindow->presentView()->screen;
		zem::CLinearBitmap picture;
		zem::CErrorChain::release(picture.resize(screen.width, screen.height, true));
		picture.copyRect(screen, 0, 0, {0, 0, screen.width, screen.height});
		for (int y = 0; y < picture.height; ++y)
			for (int x = 0; x < picture.width; ++x)
				picture.pixelAt(x, y)[3] = 255;
		EXPECT_TRUE(zem_test::writePngRgba(ZEM_TEST_OUTPUT_DIR "/editor-band-values.png", picture));
	}
	// The frame's picture has two layers, and each finds its colour.
	for (const std::string& line : log.lines)
		EXPECT_EQ(std::string::npos, line.find("WRONG SLOT INDEX")) << line;

	// Each box typed by the keys: one undo step, the band's value, the marker moved.
	const struct
	{
		const char* box;
		const char* typed;
		const char* param;
		double expected;
	} boxes[] = {{"freq", "1000", "freq", 1000.0}, {"gain", "-6", "gain", std::pow(10.0, -6.0 / 20.0)}, {"bw", "2", "bw", 2.0}};
	for (const auto& box : boxes)
	{
		SCOPED_TRACE(box.box);
		auto* readout = dynamic_cast<zem::CTextView*>(place((std::string("body.keyfilter.plot.frame.") + box.box).c_str()));
		ASSERT_NE(nullptr, readout);
		const auto before = marker(2);
		const int position = historyPosition();
		clickOn(readout);
		zem::CTextView* editBox = nullptr;
		ASSERT_TRUE(settleUntil([&] {
			editBox = readout->editBoxPath.isEmpty()
				? nullptr
				: dynamic_cast<zem::CTextView*>(readout->findObject(readout->editBoxPath + zem::CString(".readout")));
			return editBox != nullptr && editBox->isFocused;
		})) << "the click opens the box";
		const auto key = [&](std::int32_t code) {
			zem::CAttrMap params;
			params.findOrInsertCStr("keycode")->value.setInt(code);
			EXPECT_EQ("", zem_test::takeText(editBox->getWindowRenderer()->runEvent(zem::CString("key-press"), params)));
		};
		for (const char* c = box.typed; *c != '\0'; ++c)
			key(*c);
		key(zem::kKeyReturn);
		ASSERT_TRUE(settleUntil([&] { return std::abs(instance.value(eq + box.param, 0, 2) - box.expected) < 1e-3 * std::abs(box.expected); }))
			<< instance.value(eq + box.param, 0, 2);
		ASSERT_TRUE(settleUntil([&] { return historyPosition() == position + 1; })) << ::testing::PrintToString(history());
		if (std::string(box.box) != "bw")
		{
			EXPECT_TRUE(settleUntil([&] { return marker(2) != before; })) << "the marker follows";
		}
	}
	EXPECT_NEAR(125.0, instance.value(eq + "freq", 0, 1), 1e-9) << "band 1 kept its place";
}

namespace {

// The first object below `object` whose full name ends with the suffix.
zem::CObject* findBySuffix(zem::CObject* object, const std::string& suffix)
{
	const std::string name = zem_test::text(object->getFullName());
	if (name.size() >= suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0)
		return object;
	for (int i = 0; i < object->getChildCount(); ++i)
		if (zem::CObject* found = findBySuffix(object->getChild(i), suffix))
			return found;
	return nullptr;
}

// What the output meter shows of channel 0 at a time after the start of a burst: its level and
// held peak.
struct CMeterReading
{
	double level = 0.0;
	double peak = 0.0;
};

} // namespace

// The meter settings knobs of the Settings window, turned by pointer: each changes how the
// output meter answers a burst (its rise, its fall-back, how long it holds the peak) as the
// meter module computes it, and the user's setting is kept in the user's application data,
// from which a new instance starts.
TEST_F(CUserInterfaceRunThrough, TheMeterKnobsSetTheMetersTimesForEveryInstanceOfTheUser)
{
	open(false);
	ASSERT_FALSE(HasFatalFailure());
	zem::CAudioVizCollector& viz = *instance.vizCollector();
	viz.addVizListener(viz.acquireVizEntry(zem::CString("plugin.modMain.modMeterOut")));
	// 0.2 s of a 1 kHz tone at -20 dBFS after silence, then silence: the meter's readings 50 ms
	// into the tone (rise), 150 ms after its end (fall-back) and 400 ms after it (peak hold).
	const auto answer = [&](CMeterReading& rise, CMeterReading& fall, CMeterReading& held) {
		const double rate = 48000.0;
		std::int64_t base = -1;
		const auto tone = [&](int, std::int64_t frame) {
			if (base < 0)
				base = frame;
			const double t = double(frame - base) / rate;
			return t >= 0.1 && t < 0.3 ? 0.1 * std::sin(2.0 * 3.14159265358979 * 1000.0 * t) : 0.0;
		};
		zem_test::CVizBody drained;
		zem_test::requestVizData(&viz, drained);
		// Each block's last reading, at the block's end.
		std::vector<std::pair<double, CMeterReading>> readings;
		for (std::int64_t frame = 0; frame < static_cast<std::int64_t>(0.8 * rate); frame += 256)
		{
			instance.run(tone, 256);
			zem_test::CVizBody body;
			zem_test::requestVizData(&viz, body);
			for (const zem_test::CVizRecord& record : body.records)
				for (zem::CAudioVizData* packet : record.packets)
					if (auto* meter = dynamic_cast<zem::CAudioVizDataMeter*>(packet);
						meter != nullptr && meter->channel == 0 && record.name == "plugin.modMain.modMeterOut")
						readings.push_back({double(frame + 256) / rate, CMeterReading{meter->level, meter->peak}});
		}
		const auto at = [&](double t) {
			CMeterReading nearest;
			double distance = 1.0;
			for (const auto& [time, reading] : readings)
				if (std::abs(time - t) < distance)
				{
					distance = std::abs(time - t);
					nearest = reading;
				}
			return nearest;
		};
		rise = at(0.15);
		fall = at(0.45);
		held = at(0.7);
	};
	CMeterReading rise0, fall0, held0;
	answer(rise0, fall0, held0);
	ASSERT_GT(rise0.level, 0.0);

	clickOn(place("buttons.settings"));
	const struct
	{
		const char* knob;
		const char* param;
		double dy;
	} knobs[] = {{"rmstime", "meter-rmstime", -120.0}, {"releasetime", "meter-releasetime", 120.0}, {"peaktime", "meter-peaktime", 120.0}};
	std::vector<double> turned;
	for (const auto& knob : knobs)
	{
		SCOPED_TRACE(knob.knob);
		zem::CView* view = nullptr;
		ASSERT_TRUE(settleUntil([&] {
			view = dynamic_cast<zem::CView*>(findBySuffix(root, std::string(".meters.") + knob.knob + ".knob.knob-base"));
			return view != nullptr && view->viewArea()->totalRect().width > 0 && view->getWindowRenderer()->paintCount > 0;
		})) << "the Settings window shows the knob";
		// Below the knob, the ends of its range.
		std::vector<std::string> ends;
		for (const char* end : {"label-min", "label-max"})
		{
			auto* label = dynamic_cast<zem::CView*>(findBySuffix(root, std::string(".meters.") + knob.knob + ".knob.labels.ends." + end));
			ASSERT_NE(nullptr, label) << end;
			ends.push_back(zem_test::text(label->getAttrString("title")));
		}
		EXPECT_NE("", ends[0]);
		EXPECT_NE("", ends[1]);
		EXPECT_NE(ends[0], ends[1]);
		const double before = instance.value(knob.param);
		const zem::CAreaRect& r = view->viewArea()->totalRect();
		pointerTo(view->getWindowRenderer(), r.x + r.width / 2, r.y + r.height / 2 - 8);
		pointerButton(true);
		for (int i = 0; i < 4; ++i)
			pointerBy(0, knob.dy / 4);
		pointerButton(false);
		ASSERT_TRUE(settleUntil([&] { return instance.value(knob.param) != before; })) << before;
		turned.push_back(instance.value(knob.param));
	}
	EXPECT_GT(turned[0], 0.002) << "a longer integration";
	EXPECT_LT(turned[1], 0.75) << "a faster fall-back";
	EXPECT_LT(turned[2], 1.0) << "a shorter peak hold";

	CMeterReading rise, fall, held;
	answer(rise, fall, held);
	EXPECT_LT(rise.level, 0.9 * rise0.level) << "the longer integration rises slower";
	EXPECT_LT(fall.level, 0.9 * fall0.level) << "the faster release falls back sooner";
	EXPECT_LT(held.peak, 0.9 * held0.peak) << "the shorter hold lets the peak go";

	// The user's setting, not the instance's: kept in the user's application data (in ms), once
	// the main loop has run the write the change posted.
	const char* const stored[] = {"integration-time", "release-time", "peak-level-hold-time"};
	const auto storedMs = [&](std::size_t i) {
		const std::string text = zem_test::text(zem::loadAppDataString(*zem::CAppData::getLocalScope(), zem::CString(stored[i]), zem::CString()));
		return text.empty() ? -1.0 : std::atof(text.c_str());
	};
	ASSERT_TRUE(settleUntil([&] { return std::abs(storedMs(2) - turned[2] * 1000.0) < 0.5; })) << "written once the knob is let go";
	for (std::size_t i = 0; i < turned.size(); ++i)
		EXPECT_NEAR(turned[i] * 1000.0, storedMs(i), 0.5) << stored[i];
	// A new instance of the host starts from the user's settings.
	zem_test::CCompressorInstance other;
	ASSERT_EQ("", other.initError);
	other.start(48000.0, 2);
	for (std::size_t i = 0; i < turned.size(); ++i)
		EXPECT_NEAR(turned[i], other.value(knobs[i].param), 0.0005) << knobs[i].param << ", kept to the ms";
}

// The look check boxes of Global Settings, clicked on their labels as a user does: each stores
// its shared setting for every instance and the style turns it into what the windows draw.
TEST_F(CUserInterfaceRunThrough, TheLookCheckBoxesOfGlobalSettingsSwitchWhatTheWindowsDraw)
{
	open(false);
	ASSERT_FALSE(HasFatalFailure());
	clickOn(place("buttons.settings"));
	zem::CView* opener = nullptr;
	ASSERT_TRUE(settleUntil([&] {
		opener = dynamic_cast<zem::CView*>(findBySuffix(root, ".options.global.button"));
		return opener != nullptr && opener->getWindowRenderer()->paintCount > 0;
	})) << "the Settings window shows its Global Settings button";
	clickOn(opener);
	zem::CObject* style = root->findObject(zem::CString("ui.style"));
	ASSERT_NE(nullptr, style);
	zem::CObject* meter = findBySuffix(root, ".output-meter.meter");
	ASSERT_NE(nullptr, meter);
	const struct
	{
		const char* box;
		const char* setting;
		// What the look reads from the setting, by its default on.
		std::function<bool()> isOn;
	} boxes[] = {
		{".look.left.ui-shadows", "ui-shadows", [&] { return style->getAttrInt("is-shadow-hidden") == 0; }},
		{".look.left.ui-textures", "ui-textures", [&] { return style->getAttrDouble("overlay-texture-opacity-bg") == 1.0; }},
		{".look.right.ui-spotlight", "ui-spotlight", [&] { return style->getAttrInt("is-global-light-hidden") == 0; }},
		{".look.right.ui-flat-meters", "ui-flat-meters", [&] { return meter->getAttrBool("is-flat"); }},
	};
	for (const auto& box : boxes)
	{
		SCOPED_TRACE(box.setting);
		zem::CView* label = nullptr;
		ASSERT_TRUE(settleUntil([&] {
			label = dynamic_cast<zem::CView*>(findBySuffix(root, std::string(box.box) + ".caption"));
			return label != nullptr && label->viewArea()->totalRect().width > 0 && label->getWindowRenderer()->paintCount > 0;
		})) << "Global Settings shows the box";
		const bool before = box.isOn();
		clickOn(label);
		ASSERT_TRUE(settleUntil([&] { return box.isOn() != before; })) << "the click switches the look";
		auto* tick = dynamic_cast<zem::CView*>(findBySuffix(root, std::string(box.box) + ".box"));
		ASSERT_NE(nullptr, tick);
		EXPECT_TRUE(settleUntil([&] { return tick->getAttrBool("is-active") == box.isOn(); })) << "the box shows the setting";
	}
}

// The A/B copy button by pointer: the state in front is copied over the other one, so that the
// next switch shows the same values; without the copy the other state keeps its own.
TEST_F(CUserInterfaceRunThrough, TheABCopyByPointerGivesTheOtherStateTheCurrentValues)
{
	open(false);
	ASSERT_FALSE(HasFatalFailure());
	const auto threshold = [&] { return instance.value("modKespCompressor.threshold"); };
	const auto switchTo = [&](double state) {
		clickOn(place("buttons.ab"));
		return settleUntil([&] { return instance.value("ab-state") == state; });
	};
	instance.set("modKespCompressor.threshold", -30.0);
	ASSERT_TRUE(switchTo(1.0));
	instance.set("modKespCompressor.threshold", -6.0);
	ASSERT_TRUE(switchTo(0.0));
	ASSERT_EQ(-30.0, threshold()) << "A and B hold their own values";
	clickOn(place("buttons.ab-copy"));
	ASSERT_TRUE(switchTo(1.0));
	EXPECT_TRUE(settleUntil([&] { return threshold() == -30.0; })) << "B took A's threshold: " << threshold();
	ASSERT_TRUE(switchTo(0.0));
	EXPECT_EQ(-30.0, threshold());
}

// The undo bar's drop-down asks for 16 items at most: a history of 21 steps shows about that
// many lines, opens on the present step (the last, marked) and scrolls on the wheel.
TEST_F(CUserInterfaceRunThrough, ALongHistoryDropDownShowsSixteenStepsAndScrolls)
{
	open(false);
	ASSERT_FALSE(HasFatalFailure());
	zem::CView* knob = place("body.knobs.row-1.threshold.knob");
	ASSERT_NE(nullptr, knob);
	const zem::CAreaRect& r = knob->viewArea()->totalRect();
	for (int i = 0; i < 20; ++i)
	{
		pointerTo(main, r.x + r.width / 2, r.y + r.height / 2 - 4);
		pointerButton(true);
		pointerBy(0, 3);
		pointerButton(false);
	}
	ASSERT_TRUE(settleUntil([&] { return history().size() == 21; })) << history().size();
	zem::CView* select = place("buttons.history.button-select");
	ASSERT_TRUE(settleUntil([&] { return select->getAttrInt("selected-item") == 20; })) << "the undo bar has heard of the last step";
	clickOn(select);
	int paragraph = -1;
	zem::CTextView* list = nullptr;
	ASSERT_TRUE(settleUntil([&] { return (list = popupListing(root, main, history().front(), paragraph)) != nullptr; }));
	ASSERT_EQ(21, list->wrapper->getParagraphCount());
	const double line = list->wrapper->getParagraph(1).startY - list->wrapper->getParagraph(0).startY;
	double textWidth = 0.0;
	double textHeight = 0.0;
	list->wrapper->getTextSize(textWidth, textHeight);
	const double shown = list->viewArea()->clipRect().height;
	EXPECT_GT(shown, 15.5 * line);
	EXPECT_LT(shown, 17.5 * line);
	EXPECT_LT(shown, textHeight);

	EXPECT_EQ(20, list->wrapper->selectedParagraph);
	const double opened = list->getAttrDouble("offset-y");
	EXPECT_GT(opened, 0.0) << "the marked last step is in view";

	// The wheel turned up over the list scrolls it towards the start.
	zem::CWindowRenderer* popup = list->getWindowRenderer();
	const zem::CAreaRect& area = list->viewArea()->totalRect();
	pointerTo(popup, area.x + area.width / 2, area.y + area.height / 2);
	zem::CAttrMap wheel = pointerParams(popup, area.x + area.width / 2, area.y + area.height / 2);
	wheel.findOrInsertCStr("delta")->value.setInt(1);
	for (int i = 0; i < 3; ++i)
		EXPECT_EQ("", zem_test::takeText(popup->runEvent(zem::CString("mouse-wheel"), wheel)));
	step();
	EXPECT_LT(list->getAttrDouble("offset-y"), opened);
}

// With the editor open and painting, its displays fed through the hub, the audio thread (a
// thread of its own here, as in a host) calls the system heap not once and waits on no lock.
ZEM_THREAD_TEST_F(CUserInterfaceRunThrough, TheAudioThreadCallsNoHeapWithTheEditorOpen)
{
	if (!zem_test::allocationHookActive())
		GTEST_SKIP() << "no allocation hook in this build";
	open(false);
	ASSERT_FALSE(HasFatalFailure());
	zem_test::setThreeKeyFilterBands(instance);
	// The editor's listeners reach the audio side and the first packets come back.
	ASSERT_NO_FATAL_FAILURE(runLive(instance, root, [&] { step(); }));
	auto* hub = dynamic_cast<zem::CVizExchange*>(root->findObject(zem::CString("ui.viz-exchange")));
	ASSERT_NE(nullptr, hub);
	instance.isRecording = false;
	std::atomic<bool> done{false};
	zem_test::CAllocationCounts counted;
	std::thread audio([&] {
		zem::CAudioThread::mark(true);
		const double amplitude = std::pow(10.0, -12.0 / 20.0);
		for (int block = 0; block < 600; ++block)
		{
			zem_test::CAllocationScope scope;
			instance.run([&](int, std::int64_t frame) { return amplitude * std::sin(0.13 * static_cast<double>(frame)); }, 512);
			if (block >= 100)
			{
				counted.heapCalls += scope.counts().heapCalls;
				counted.mutexWaits += scope.counts().mutexWaits;
			}
		}
		zem::CAudioThread::mark(false);
		done = true;
	});
	int frames = 0;
	while (!done)
	{
		zem::CErrorChain::logAndRelease(hub->onTimer());
		step();
		++frames;
	}
	audio.join();
	EXPECT_GT(frames, 0);
	EXPECT_EQ(0u, counted.heapCalls);
	EXPECT_EQ(0u, counted.mutexWaits);
}

// Twenty sessions in one process: the heap in use after the last is where it was after the
// second (the first fills caches that stay: fonts, images, the pools), give or take the
// instance's undo history, which keeps one more step a session up to its capacity.
TEST_F(CUserInterfaceRunThrough, TwentySessionsKeepTheHeapFlat)
{
	std::size_t settled = 0;
	int threads = 0;
	const int timers = zem::CMainLoop::main()->timerCount();
	for (int run = 0; run < 20; ++run)
	{
		open(false);
		ASSERT_FALSE(HasFatalFailure());
		ASSERT_NO_FATAL_FAILURE(runSession());
		close();
		EXPECT_EQ(timers, zem::CMainLoop::main()->timerCount()) << run;
		if (run == 1)
		{
			settled = heapInUse();
			threads = threadCount();
		}
	}
	const std::size_t last = heapInUse();
	std::printf("heap in use after session 2: %zu, after session 20: %zu\n", settled, last);
	EXPECT_LT(last, settled + 8u * 1024u * 1024u);
	EXPECT_EQ(threads, threadCount());
}

} // namespace
} // namespace ZEM_UNITY_ID
