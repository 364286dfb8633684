#include "UI/CWindowRenderer.h"

#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "Core/CStringList.h"
#include "Platform/CHeadlessWindow.h"
#include "Platform/CNativeScreens.h"
#include "Platform/CX11Display.h"
#include "Platform/CX11Window.h"
#include "UI/CHIDInfoUpdateHandler.h"
#include "UI/CKeyCodes.h"
#include "UI/CTextView.h"
#include "UI/CView.h"
#include "support/WindowlessRenderer.h"
#include "support/ErrorText.h"
#include "support/FakeWindow.h"
#include "support/LogCapture.h"
#include "support/PrivateXServer.h"
#include "support/ViewPaintHarness.h"
#include "support/ViewTree.h"

#include <gtest/gtest.h>

// After gtest: Xlib defines macros that clash with its names.
#include "support/X11WindowSupport.h"

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

namespace {

// Every event a view receives, as "view:event" (with a few parameters where they matter).
std::vector<std::string> g_events;

void note(const zem::CObject* view, const std::string& text)
{
	g_events.push_back(zem_test::text(view->getShortName()) + ":" + text);
}

std::string param(zem::CAttrMap& params, const char* name)
{
	zem::CAttrValue* value = params.findValueCStr(name);
	return value != nullptr ? zem_test::text(value->getString()) : "<absent>";
}

// A number parameter without its fraction.
std::string whole(zem::CAttrMap& params, const char* name)
{
	zem::CAttrValue* value = params.findValueCStr(name);
	return value != nullptr ? std::to_string(static_cast<long>(value->getDouble())) : "<absent>";
}

template <class Base>
class CRecording : public Base
{
public:
	zem::CErrorChain* onMousePress(zem::CAttrMap& p) override { return add("mouse-press", p); }
	zem::CErrorChain* onMousePressR(zem::CAttrMap& p) override { return add("mouse-press-r", p); }
	zem::CErrorChain* onMouseRelease(zem::CAttrMap& p) override { return add("mouse-release", p); }
	zem::CErrorChain* onMouseReleaseR(zem::CAttrMap& p) override { return add("mouse-release-r", p); }
	zem::CErrorChain* onMouseXbuttonPress(zem::CAttrMap& p) override
	{
		note(this, "mouse-xbutton-press xbutton=" + param(p, "xbutton"));
		return nullptr;
	}
	zem::CErrorChain* onMouseXbuttonRelease(zem::CAttrMap& p) override
	{
		note(this, "mouse-xbutton-release xbutton=" + param(p, "xbutton"));
		return nullptr;
	}
	zem::CErrorChain* onMouseCancel() override { return add("mouse-cancel"); }
	zem::CErrorChain* onMouseCancelR() override { return add("mouse-cancel-r"); }
	zem::CErrorChain* onMouseMove(zem::CAttrMap& p) override { return add("mouse-move", p); }
	zem::CErrorChain* onMouseWheel(zem::CAttrMap& p) override
	{
		note(this, "mouse-wheel delta=" + param(p, "delta") + " button=" + param(p, "button"));
		return nullptr;
	}
	zem::CErrorChain* onKeyPress(zem::CAttrMap& p) override
	{
		note(this, "key-press " + param(p, "keycode") + " ctrl=" + param(p, "is-ctrl"));
		return nullptr;
	}
	zem::CErrorChain* onCloseWindow() override { return add("close-window"); }
	zem::CErrorChain* onDropFiles(zem::CAttrMap& p) override
	{
		note(this, "drop-files " + param(p, "count") + " " + param(p, "0") + param(p, "1") + param(p, "2") + " at " +
				whole(p, "x") + "," + whole(p, "y"));
		return nullptr;
	}
	zem::CErrorChain* onMouseEnter() override { return nullptr; }
	zem::CErrorChain* onMouseExit() override { return nullptr; }

	// Pointer positions in the view's coordinates of the last event.
	double x = -1.0, y = -1.0;

private:
	zem::CErrorChain* add(const char* event)
	{
		note(this, event);
		return nullptr;
	}
	zem::CErrorChain* add(const char* event, zem::CAttrMap& p)
	{
		x = p.findValueCStr("x")->getDouble();
		y = p.findValueCStr("y")->getDouble();
		return add(event);
	}
};

class CRecordingTextView : public CRecording<zem::CTextView>
{
public:
	zem::CErrorChain* onAutoClick(zem::CAttrMap&) override
	{
		note(this, "auto-click");
		return nullptr;
	}
};


class CWarpListener : public zem::CHIDInfoUpdateHandler
{
public:
	explicit CWarpListener(const zem::CHIDInfo& pointer) : m_pointer(pointer) {}
	void onCursorWarped() override
	{
		g_events.push_back("warped " + std::to_string(int(m_pointer.pointerX)) + "," + std::to_string(int(m_pointer.pointerY)));
	}

private:
	const zem::CHIDInfo& m_pointer;
};

std::string windowRoot(const std::string& name, const std::string& attributes, const std::string& inside)
{
	return "<test:input-view name='" + name + "' is-root-view='true' window='" + name + ".window-renderer' " +
		attributes + "><test:input-renderer name='window-renderer'/>" + inside + "</test:input-view>";
}

// Main window at (100, 50), 200 × 100 points; its popup window at (400, 50), 100 × 100.
const std::string kMain = windowRoot("main", "",
	"<test:input-view name='a' is-focusable='true'><test:input-view name='child'/></test:input-view>"
	"<test:input-view name='b'/>"
	"<test:input-view name='grab' is-intercepting='true'><test:input-view name='inner'/></test:input-view>"
	"<test:input-view name='opener' is-drop-files-enabled='true'><test:input-text name='text' is-focusable='true'/>"
	"</test:input-view>");
// The popup holds a helper window of its own ("keys", as an on-screen keyboard opened by a field
// of the popup), opened only by the tests that need it.
const std::string kPopup = windowRoot("popup", "is-popup-window='true' opener='main.opener'",
	"<test:input-view name='item'/>"
	"<test:input-view name='keys' is-root-view='true' is-helper-window='true' window='popup.keys.window-renderer'>"
	"<test:input-renderer name='window-renderer'/><test:input-view name='key'/></test:input-view>");

class CWindowRendererInput : public ::testing::Test
{
protected:
	void SetUp() override
	{
		zem_test::registerFakeWindowTags();
		zem_test::registerViewTag<CRecording<zem::CView>>("test:input-view");
		zem_test::registerTag("test:input-text", &zem_test::createObject<CRecordingTextView>,
			[](zem::CClassDescriptor& descriptor) {
				descriptor = *zem::CClassRegistry::findCreator(zem::CString("ui:textview"))->descriptor;
			});
		zem_test::registerWindowlessRenderer("test:input-renderer");
		root = zem_test::loadViewTree("test/ui/renderer-input.xml", kMain + kPopup, error);
		ASSERT_EQ("", error);
		zem_test::placeView(view("main.a"), 10, 10, 40, 40);
		zem_test::placeView(view("main.a.child"), 5, 5, 10, 10);
		zem_test::placeView(view("main.b"), 60, 10, 40, 40);
		zem_test::placeView(view("main.grab"), 110, 10, 40, 40);
		zem_test::placeView(view("main.grab.inner"), 5, 5, 10, 10);
		zem_test::placeView(view("main.opener"), 10, 60, 60, 30);
		zem_test::placeView(view("main.opener.text"), 40, 5, 15, 15);
		zem_test::placeView(view("popup.item"), 10, 10, 50, 50);
		open("main", 200, 100, 100, 50);
		open("popup", 100, 100, 400, 50);
		shared()->setPopup(nullptr, nullptr);
		g_events.clear();
	}
	void TearDown() override
	{
		harnesses.clear();
		if (root != nullptr)
			root->release();
	}

	void open(const char* name, double width, double height, double x, double y)
	{
		zem::CView* rootView = view(name);
		zem::CWindowRenderer* window = rootView->getWindowRenderer();
		window->sectorMap = rootView->getSectorMap();
		harnesses.push_back(std::make_unique<zem_test::CViewPaintHarness>(rootView, 0));
		harnesses.back()->openWindow(width, height, 1.0);
		window->actualX = x;
		window->actualY = y;
	}
	// Lays the main window out again at the visual scale and the backing scale (2: retina):
	// the views keep their places in design units, the window is 200 × 100 design units, so
	// visual × 200 by visual × 100 points.
	void scaleMain(double visual, double backing)
	{
		const double f = visual * backing;
		zem::CView* rootView = view("main");
		rootView->viewArea()->setScales(f, backing);
		const struct
		{
			const char* path;
			double x, y, width, height;
		} places[] = {{"main.a", 10, 10, 40, 40}, {"main.a.child", 5, 5, 10, 10}, {"main.b", 60, 10, 40, 40},
			{"main.grab", 110, 10, 40, 40}, {"main.grab.inner", 5, 5, 10, 10}, {"main.opener", 10, 60, 60, 30},
			{"main.opener.text", 40, 5, 15, 15}};
		for (const auto& place : places)
			zem_test::placeView(view(place.path), place.x * f, place.y * f, place.width * f, place.height * f);
		rootView->viewArea()->setWidth(200 * f);
		rootView->viewArea()->setHeight(100 * f);
		EXPECT_EQ("", harnesses[0]->layout());
		rootView->getSectorMap()->setupViewSurface(rootView, 200 * f, 100 * f, backing);
	}
	zem::CView* view(const char* path) const { return zem_test::findIn(root, path); }
	zem::CWindowSharedData* shared() const { return zem_test::sharedDataOf(root); }
	zem::CWindowRenderer* main() const { return view("main")->getWindowRenderer(); }
	void openPopup() { shared()->setPopup(view("main.opener"), view("popup")->getWindowRenderer()); }

	// A native button event at window point (x, y) of the main window.
	void button(double x, double y, int code, bool down, std::initializer_list<const char*> flags = {})
	{
		zem::CAttrMap params;
		params.findOrInsertCStr("x")->value.setDouble(100 + x);
		params.findOrInsertCStr("y")->value.setDouble(50 + y);
		params.findOrInsertCStr("button")->value.setInt(code);
		params.findOrInsertCStr("is-button-down")->value.setInt(down ? 1 : 0);
		for (const char* flag : flags)
			params.findOrInsertCStr(flag)->value.setInt(1);
		EXPECT_EQ("", zem_test::takeText(main()->runEvent(zem::CString("mouse-button"), params)));
	}
	void move(double x, double y, int delta = 0)
	{
		zem::CAttrMap params;
		params.findOrInsertCStr("x")->value.setDouble(100 + x);
		params.findOrInsertCStr("y")->value.setDouble(50 + y);
		if (delta != 0)
			params.findOrInsertCStr("delta")->value.setInt(delta);
		EXPECT_EQ("", zem_test::takeText(main()->runEvent(zem::CString(delta != 0 ? "mouse-wheel" : "mouse-move"), params)));
	}
	std::vector<std::string> take()
	{
		std::vector<std::string> events = std::move(g_events);
		g_events.clear();
		return events;
	}

	zem_test::CSharedObjectScope scope;
	zem_test::CLogCapture log;
	zem::CObject* root = nullptr;
	std::string error;
	std::vector<std::unique_ptr<zem_test::CViewPaintHarness>> harnesses;
};

using Events = std::vector<std::string>;

TEST_F(CWindowRendererInput, PairsPressAndReleaseOfOneButton)
{
	// A simulated right click: press 82 flagged, release as 76.
	button(40, 40, 82, true, {"is-right-click-simulated"});
	button(40, 40, 76, false);
	EXPECT_EQ((Events{"a:mouse-press-r", "a:mouse-release-r"}), take());
	EXPECT_EQ(zem::CWindowSharedData::kNoButton, shared()->heldButton);

	// Right press while the left is held: nothing, and its release neither.
	button(40, 40, 76, true);
	button(40, 40, 82, true);
	button(40, 40, 82, false);
	EXPECT_EQ((Events{"a:mouse-press"}), take());
	button(40, 40, 76, false);
	EXPECT_EQ((Events{"a:mouse-release"}), take());

	// The middle button (2) routes as the right one; an extra button (3: X button 8, its
	// "xbutton" 2) as its own event.
	button(40, 40, 2, true);
	button(40, 40, 2, false);
	EXPECT_EQ((Events{"a:mouse-press-r", "a:mouse-release-r"}), take());
	for (const bool down : {true, false})
	{
		zem::CAttrMap params;
		params.findOrInsertCStr("x")->value.setDouble(100 + 40);
		params.findOrInsertCStr("y")->value.setDouble(50 + 40);
		params.findOrInsertCStr("button")->value.setInt(3);
		params.findOrInsertCStr("xbutton")->value.setInt(2);
		params.findOrInsertCStr("is-xbutton2")->value.setInt(1);
		params.findOrInsertCStr("is-button-down")->value.setInt(down ? 1 : 0);
		EXPECT_EQ("", zem_test::takeText(main()->runEvent(zem::CString("mouse-xbutton"), params)));
	}
	EXPECT_EQ((Events{"a:mouse-xbutton-press xbutton=2", "a:mouse-xbutton-release xbutton=2"}), take());

	// A release with nothing held ends a stale capture and routes nothing.
	shared()->pressedViewPath = view("main.grab")->getFullName();
	button(40, 40, 76, false);
	EXPECT_TRUE(shared()->pressedViewPath.isEmpty());
	EXPECT_EQ(Events{}, take());
}

TEST_F(CWindowRendererInput, ReleasesElsewhereCancelThePress)
{
	const struct
	{
		const char* name;
		double pressX, pressY, releaseX, releaseY;
		Events expected;
	} rows[] = {
		{"sibling", 20, 40, 70, 20, {"a:mouse-press", "a:mouse-cancel"}},
		{"child", 40, 40, 17, 17, {"a:mouse-press", "a:mouse-cancel", "a:mouse-release"}},
		{"intercepting", 120, 12, 70, 20, {"grab:mouse-press", "grab:mouse-release"}},
		{"intercepting, off the window", 120, 12, 500, 500, {"grab:mouse-press", "grab:mouse-release"}},
		{"same view", 20, 40, 45, 45, {"a:mouse-press", "a:mouse-release"}},
	};
	for (const auto& row : rows)
	{
		button(row.pressX, row.pressY, 76, true);
		button(row.releaseX, row.releaseY, 76, false);
		EXPECT_EQ(row.expected, take()) << row.name;
		EXPECT_TRUE(shared()->cancelViewPath.isEmpty()) << row.name;
	}

	// A disabled pressed view gets nothing, not even the cancel, yet the press still pairs.
	EXPECT_EQ("", zem_test::takeText(view("main.a")->setDisabled(true)));
	button(20, 40, 76, true);
	EXPECT_EQ(76, shared()->heldButton);
	EXPECT_EQ(view("main.a")->getFullName(), shared()->cancelViewPath);
	button(70, 20, 76, false);
	EXPECT_EQ(Events{}, take());
}

TEST_F(CWindowRendererInput, PressesReportViewCoordinatesAndTakeFocus)
{
	button(37, 43, 76, true);
	button(37, 43, 76, false);
	auto* a = dynamic_cast<CRecording<zem::CView>*>(view("main.a"));
	EXPECT_EQ(27.0, a->x);
	EXPECT_EQ(33.0, a->y);
	EXPECT_EQ(view("main.a"), shared()->getKeyFocusView());
}

// X events as the main window's server would send them (root coordinates).
XEvent xButton(unsigned int button, bool down, int x, int y, unsigned long time)
{
	XEvent event{};
	event.xbutton.type = down ? ButtonPress : ButtonRelease;
	event.xbutton.button = button;
	event.xbutton.x_root = 100 + x;
	event.xbutton.y_root = 50 + y;
	event.xbutton.time = time;
	return event;
}

XEvent xMotion(int x, int y)
{
	XEvent event{};
	event.xmotion.type = MotionNotify;
	event.xmotion.x_root = 100 + x;
	event.xmotion.y_root = 50 + y;
	return event;
}

TEST_F(CWindowRendererInput, AHeadlessWindowsTranslatedInputRoutesLikeAServersInput)
{
	auto* window = zem::zemNew<zem::CHeadlessWindow>(zem::CNativeWindowFrame{100, 50, 200, 100});
	window->setSink(main());
	window->enableFileDrops();
	// Owned by the renderer from here on.
	main()->nativeWindow = window;
	EXPECT_EQ("", zem_test::takeText(shared()->setKeyFocus(view("main.a"), false)));
	take();
	// Presses a second apart: none continues a click.
	const struct
	{
		const char* name;
		std::vector<XEvent> events;
		Events expected;
	} rows[] = {
		{"press, drag onto a sibling, release", {xButton(1, true, 40, 40, 1000), xMotion(70, 20), xButton(1, false, 70, 20, 1100)},
			{"a:mouse-press", "b:mouse-move", "a:mouse-cancel"}},
		{"middle button", {xButton(2, true, 70, 20, 3000), xButton(2, false, 70, 20, 3100)},
			{"b:mouse-press-r", "b:mouse-release-r"}},
		{"X button 8", {xButton(8, true, 70, 20, 5000), xButton(8, false, 70, 20, 5100)},
			{"b:mouse-xbutton-press xbutton=2", "b:mouse-xbutton-release xbutton=2"}},
		{"wheel down", {xButton(5, true, 70, 20, 7000)}, {"b:mouse-wheel delta=-1 button=63"}},
	};
	for (const auto& row : rows)
	{
		for (const XEvent& event : row.events)
			window->inject(event);
		EXPECT_EQ(row.expected, take()) << row.name;
	}
	window->injectKey(XK_c, ControlMask);
	EXPECT_EQ((Events{"a:key-press " + std::to_string(zem::kKeyCopy) + " ctrl=1"}), take());
	zem::CStringList paths;
	for (const char* path : {"a", "b", "c"})
		paths.add(path);
	window->injectDrop(paths, 155, 120);
	EXPECT_EQ((Events{"opener:drop-files 3 abc at 155,120"}), take());
}

// Window scales a press must hit the same view at: the editor's visual scale with the
// window's backing scale (2 in retina mode, where the window draws at twice the size).
const struct SScaleCase
{
	const char* name;
	double visual, backing;
} kScales[] = {{"visual 1", 1.0, 1.0}, {"visual 2", 2.0, 1.0}, {"visual 1.5", 1.5, 1.0}, {"retina", 1.0, 2.0},
	{"retina, visual 1.5", 1.5, 2.0}};

TEST_F(CWindowRendererInput, PressesHitTheViewUnderThePointerAtEveryScale)
{
	for (const SScaleCase& scale : kScales)
	{
		SCOPED_TRACE(scale.name);
		scaleMain(scale.visual, scale.backing);
		// 10 design units right of b's left edge and below its top edge, 10 left of a's right
		// edge in the other axis: a mix-up of the scales hits a or reads other coordinates.
		button(70 * scale.visual, 20 * scale.visual, 76, true);
		button(70 * scale.visual, 20 * scale.visual, 76, false);
		EXPECT_EQ((Events{"b:mouse-press", "b:mouse-release"}), take());
		auto* b = dynamic_cast<CRecording<zem::CView>*>(view("main.b"));
		const double f = scale.visual * scale.backing;
		EXPECT_DOUBLE_EQ(10 * f, b->x);
		EXPECT_DOUBLE_EQ(10 * f, b->y);
		move(35 * scale.visual, 35 * scale.visual);
		EXPECT_EQ((Events{"a:mouse-move"}), take());
		auto* a = dynamic_cast<CRecording<zem::CView>*>(view("main.a"));
		EXPECT_DOUBLE_EQ(25 * f, a->x);
	}
}

TEST_F(CWindowRendererInput, CapturedMovesFollowTheInterceptingView)
{
	button(120, 12, 76, true);
	take();
	move(70, 20);
	move(500, 500); // outside the window
	EXPECT_EQ((Events{"grab:mouse-move", "grab:mouse-move"}), take());
	// Leaving the window during a capture changes nothing.
	main()->isPointerInside = true;
	EXPECT_EQ("", zem_test::takeText(main()->runEvent(zem::CString("mouse-exit"))));
	EXPECT_TRUE(main()->isPointerInside);
	button(70, 20, 76, false);
	take();

	// Without a capture the view under the pointer moves, and a wheel turn is one step.
	move(70, 20);
	move(70, 20, -3);
	EXPECT_EQ((Events{"b:mouse-move", "b:mouse-wheel delta=-1 button=63"}), take());
	main()->onHostMouseWheel(false);
	EXPECT_EQ((Events{"b:mouse-wheel delta=1 button=63"}), take()) << "headless: the pointer stays";
}

TEST_F(CWindowRendererInput, CapturesMayLetChildrenAndHoveredViewsHaveMoves)
{
	const struct
	{
		const char* flag;
		Events expected;
	} rows[] = {
		{"is-intercepting-allow-childs", {"inner:mouse-move", "grab:mouse-move"}},
		{"is-intercepting-hover-other", {"grab:mouse-move", "inner:mouse-move", "grab:mouse-move", "b:mouse-move"}},
	};
	for (const auto& row : rows)
	{
		auto* grab = dynamic_cast<zem::CView*>(view("main.grab"));
		grab->isInterceptingAllowChilds = std::string(row.flag) == "is-intercepting-allow-childs";
		grab->isInterceptingHoverOther = !grab->isInterceptingAllowChilds;
		button(112, 12, 76, true);
		take();
		move(117, 17); // over the inner view
		move(70, 20);  // over the sibling
		EXPECT_EQ(row.expected, take()) << row.flag;
		button(70, 20, 76, false);
		take();
	}
}

TEST_F(CWindowRendererInput, PopupsBehaveAsDropDowns)
{
	// Press on the opener (which opens its popup), release over the popup: the popup's item
	// takes the release.
	button(20, 70, 76, true);
	openPopup();
	zem::CAttrMap params;
	params.findOrInsertCStr("x")->value.setDouble(420);
	params.findOrInsertCStr("y")->value.setDouble(70);
	params.findOrInsertCStr("button")->value.setInt(76);
	EXPECT_EQ("", zem_test::takeText(main()->runEvent(zem::CString("mouse-button"), params)));
	EXPECT_EQ((Events{"opener:mouse-press", "item:mouse-release"}), take());

	// Release over the opener itself: swallowed, unless drop-down behaviour is off.
	for (const bool disabled : {false, true})
	{
		EXPECT_EQ("", zem_test::takeText(view("main.opener")->setAttrInt(
						  zem::CString("is-drop-down-behavior-disabled"), disabled ? 1 : 0, true)));
		button(20, 70, 76, true);
		openPopup();
		take();
		button(25, 75, 76, false);
		EXPECT_EQ(disabled ? Events{"opener:mouse-release"} : Events{}, take());
	}

	// A press outside the popup closes it and is routed; on nothing it only closes it.
	openPopup();
	button(70, 20, 76, true);
	button(70, 20, 76, false);
	EXPECT_EQ((Events{"popup:close-window", "b:mouse-press", "b:mouse-release"}), take());
	button(190, 95, 76, true);
	button(190, 95, 76, false);
	EXPECT_EQ((Events{"popup:close-window", "main:mouse-press", "main:mouse-release"}), take()) << "the root view";
	openPopup();
	button(500, 500, 76, true);
	EXPECT_EQ((Events{"popup:close-window"}), take());
}

// A window opened from inside the popup lies above it: where it covers the popup, the events it
// gets go to its own views, not to the popup's views below, and close nothing.
TEST_F(CWindowRendererInput, AWindowOpenedFromThePopupTakesItsClicksOverThePopup)
{
	zem_test::placeView(view("popup.keys.key"), 10, 10, 30, 30);
	open("popup.keys", 100, 50, 430, 80);
	openPopup();
	zem::CWindowRenderer* keys = view("popup.keys")->getWindowRenderer();
	const auto buttonIn = [](zem::CWindowRenderer* window, double x, double y, bool down) {
		zem::CAttrMap params;
		params.findOrInsertCStr("x")->value.setDouble(x);
		params.findOrInsertCStr("y")->value.setDouble(y);
		params.findOrInsertCStr("button")->value.setInt(76);
		params.findOrInsertCStr("is-button-down")->value.setInt(down ? 1 : 0);
		EXPECT_EQ("", zem_test::takeText(window->runEvent(zem::CString("mouse-button"), params)));
	};
	// (450, 100) is over the key and over the popup's item below it.
	buttonIn(keys, 450, 100, true);
	buttonIn(keys, 450, 100, false);
	EXPECT_EQ((Events{"key:mouse-press", "key:mouse-release"}), take());
	EXPECT_EQ(view("popup.keys.key"), shared()->findViewAtPointer(keys, false, false));
	// Where only the popup is, the popup's view; outside both, the popup closes.
	buttonIn(view("popup")->getWindowRenderer(), 420, 65, true);
	buttonIn(view("popup")->getWindowRenderer(), 420, 65, false);
	EXPECT_EQ((Events{"item:mouse-press", "item:mouse-release"}), take());
	button(70, 20, 76, true);
	button(70, 20, 76, false);
	EXPECT_EQ((Events{"popup:close-window", "b:mouse-press", "b:mouse-release"}), take());
	// An event of another window (the main window's, during a press there) still finds the
	// popup first where the popup is.
	openPopup();
	shared()->hidInfo.pointerX = 450;
	shared()->hidInfo.pointerY = 100;
	EXPECT_EQ(view("popup.item"), shared()->findViewAtPointer(main(), false, false));
}

// A click on a view whose hint is its parent's (as a meter's channel label names the meter's
// channels) changes the hint view without moving the pointer; the pointer leaving the window
// then still takes the hint and the hover with it. The popup's views keep theirs when the
// pointer went on to the popup before the main window heard it leave.
TEST_F(CWindowRendererInput, LeavingTheWindowAfterAClickTakesTheHintAndTheHoverAlong)
{
	ASSERT_EQ("", zem_test::takeText(view("main.a")->setAttr(zem::CString("hint"), zem::CString("Channels: L, R"), true)));
	const auto shownHint = [&](const char* window) { return zem_test::text(view(window)->getAttrString("title")); };
	move(20, 20); // over a.child
	button(20, 20, 76, true);
	button(20, 20, 76, false);
	EXPECT_EQ("Channels: L, R", shownHint("main"));
	ASSERT_FALSE(shared()->getHoverChain().isEmpty());
	EXPECT_EQ("", zem_test::takeText(main()->runEvent(zem::CString("mouse-exit"))));
	EXPECT_EQ("", shownHint("main"));
	EXPECT_TRUE(shared()->getHoverChain().isEmpty());
	EXPECT_FALSE(main()->isPointerInside);

	// The same click, then the pointer over the popup before the main window's leave arrives.
	ASSERT_EQ("", zem_test::takeText(view("popup.item")->setAttr(zem::CString("hint"), zem::CString("Item"), true)));
	move(20, 20);
	button(20, 20, 76, true);
	button(20, 20, 76, false);
	openPopup();
	zem::CAttrMap params;
	params.findOrInsertCStr("x")->value.setDouble(420);
	params.findOrInsertCStr("y")->value.setDouble(70);
	EXPECT_EQ("", zem_test::takeText(view("popup")->getWindowRenderer()->runEvent(zem::CString("mouse-move"), params)));
	EXPECT_EQ("Item", shownHint("popup"));
	EXPECT_EQ("", zem_test::takeText(main()->runEvent(zem::CString("mouse-exit"))));
	EXPECT_EQ("Item", shownHint("popup"));
	ASSERT_FALSE(shared()->getHoverChain().isEmpty());
	EXPECT_EQ(view("popup.item")->getFullName(), *shared()->getHoverChain()[0]);
}

TEST_F(CWindowRendererInput, BlockedWindowsTakeNoPointerEvents)
{
	EXPECT_EQ("", zem_test::takeText(main()->setAttrInt(zem::CString("is-blocked"), 1, true)));
	button(20, 20, 76, true);
	button(20, 20, 76, false);
	move(20, 20);
	EXPECT_EQ(Events{}, take());
}

TEST_F(CWindowRendererInput, WrapsThePointerAroundTheMonitorAfterTellingListeners)
{
	zem::CArray<zem::CNativeScreen> screens;
	screens.add({{0, 0, 1920, 1080}, {0, 0, 1920, 1080}});
	zem::CNativeScreens::setHeadless(screens);
	CWarpListener listener(shared()->hidInfo);
	shared()->hidInfo.addListener(&listener);
	const struct
	{
		double x, y;
		const char* expected;
	} rows[] = {{1900, 500, "warped 120,500"}, {1900, 1050, "warped 120,110"}, {100, 500, nullptr}};
	for (const auto& row : rows)
	{
		shared()->hidInfo.pointerX = row.x;
		shared()->hidInfo.pointerY = row.y;
		EXPECT_EQ("", zem_test::takeText(main()->runEvent(zem::CString("wrap-around-mouse-cursor"))));
		EXPECT_EQ(row.expected != nullptr ? Events{row.expected} : Events{}, take()) << row.x << "," << row.y;
	}
	shared()->hidInfo.removeListener(&listener);
	zem::CNativeScreens::setHeadless(zem::CArray<zem::CNativeScreen>());
}

TEST_F(CWindowRendererInput, AutoClicksOnlyTextViewsOnceTheDeadlinePasses)
{
	EXPECT_EQ("", zem_test::takeText(view("main")->setAttrDouble(zem::CString("auto-click-timeout"), 0.5, true)));
	zem::CWindowRenderer* window = main();
	shared()->hidInfo.pointerX = 100 + 55;
	shared()->hidInfo.pointerY = 50 + 70;
	const struct
	{
		double now;
		bool click;
	} ticks[] = {{10.0, false}, {10.4, false}, {10.5, true}, {10.7, false}, {11.0, true}};
	for (const auto& tick : ticks)
	{
		shared()->frameTime = tick.now;
		EXPECT_EQ("", zem_test::takeText(window->runEvent(zem::CString("auto-click-timer"))));
		EXPECT_EQ(tick.click ? Events{"text:auto-click"} : Events{}, take()) << tick.now;
	}
	// A reset pushes the deadline; a view that is not a text view is never clicked.
	shared()->frameTime = 11.2;
	EXPECT_EQ("", zem_test::takeText(window->runEvent(zem::CString("reset-auto-click"))));
	EXPECT_DOUBLE_EQ(11.7, window->autoClickDeadline);
	shared()->hidInfo.pointerX = 100 + 20;
	shared()->frameTime = 20.0;
	EXPECT_EQ("", zem_test::takeText(window->runEvent(zem::CString("auto-click-timer"))));
	EXPECT_EQ(Events{}, take());
}

TEST_F(CWindowRendererInput, DroppedFilesReachTheNearestFlaggedView)
{
	const struct
	{
		double x, y;
		Events expected;
	} rows[] = {{55, 70, {"opener:drop-files 3 abc at 155,120"}}, {20, 20, {}}};
	for (const auto& row : rows)
	{
		zem::CAttrMap params;
		params.findOrInsertCStr("x")->value.setDouble(100 + row.x);
		params.findOrInsertCStr("y")->value.setDouble(50 + row.y);
		params.findOrInsertCStr("count")->value.setInt(3);
		params.findOrInsertCStr("0")->value.setFromCString("a");
		params.findOrInsertCStr("1")->value.setFromCString("b");
		params.findOrInsertCStr("2")->value.setFromCString("c");
		EXPECT_EQ("", zem_test::takeText(main()->runEvent(zem::CString("drop-files"), params)));
		EXPECT_EQ(row.expected, take()) << row.x;
	}
}

TEST_F(CWindowRendererInput, KeysBecomeEditCommandsWithControl)
{
	EXPECT_EQ("", zem_test::takeText(shared()->setKeyFocus(view("main.a"), false)));
	take();
	const struct
	{
		int code;
		bool ctrl, shift;
		int expected; // 0: no event
	} rows[] = {
		{'c', true, false, zem::kKeyCopy},
		{'Z', true, true, zem::kKeyRedo},
		{'y', true, false, zem::kKeyRedo},
		{'z', true, false, zem::kKeyUndo},
		{'a', true, false, zem::kKeySelectAll},
		{zem::kKeyLeft, true, false, zem::kKeyLeft},
		{zem::kKeyUp, true, false, 0},
		{'q', true, false, 0},
		{zem::kKeyTab, true, false, 0},
		{'5', true, false, 0},
		{zem::kKeyTab, false, false, zem::kKeyTab},
		{zem::kKeyInsert, false, true, zem::kKeyPaste},
		{zem::kKeyNoEvent1, false, false, 0},
		{'b', false, false, 'b'},
	};
	for (const auto& row : rows)
	{
		zem::CAttrMap params;
		params.findOrInsertCStr("keycode")->value.setInt(row.code);
		params.findOrInsertCStr("is-ctrl")->value.setInt(row.ctrl ? 1 : 0);
		params.findOrInsertCStr("is-shift")->value.setInt(row.shift ? 1 : 0);
		EXPECT_EQ("", zem_test::takeText(main()->runEvent(zem::CString("key-press"), params)));
		const Events expected = row.expected != 0
			? Events{"a:key-press " + std::to_string(row.expected) + " ctrl=" + (row.ctrl ? "1" : "0")}
			: Events{};
		EXPECT_EQ(expected, take()) << row.code << " ctrl " << row.ctrl << " shift " << row.shift;
	}
}

TEST_F(CWindowRendererInput, KeysStopAtDisabledViewsAndBlockedWindows)
{
	EXPECT_EQ("", zem_test::takeText(shared()->setKeyFocus(view("main.opener.text"), false)));
	take();
	zem::CAttrMap params;
	params.findOrInsertCStr("keycode")->value.setInt('x');
	const auto press = [&](zem::CWindowRenderer* window) {
		EXPECT_EQ("", zem_test::takeText(window->runEvent(zem::CString("key-press"), params)));
		return take();
	};
	EXPECT_EQ((Events{"text:key-press 120 ctrl=0"}), press(main()));

	EXPECT_EQ("", zem_test::takeText(view("main.opener")->setDisabled(true)));
	EXPECT_EQ(Events{}, press(main())) << "disabled parent";
	EXPECT_EQ("", zem_test::takeText(view("main.opener")->setDisabled(false)));

	// Received by another window, aimed at a focused view whose own window is blocked.
	EXPECT_EQ("", zem_test::takeText(main()->setAttrInt(zem::CString("is-blocked"), 1, true)));
	EXPECT_EQ(Events{}, press(view("popup")->getWindowRenderer()));
	EXPECT_EQ(Events{}, press(main()));
}

TEST_F(CWindowRendererInput, FocusChangesByPathAndLossWaitsForTheNextFrame)
{
	zem::CWindowRenderer* window = main();
	zem::CAttrMap params;
	params.findOrInsertCStr("key-focus-view")->value.setFromCString("main.a");
	EXPECT_EQ("", zem_test::takeText(window->runEvent(zem::CString("change-key-focus"), params)));
	EXPECT_EQ(view("main.a"), shared()->getKeyFocusView());

	shared()->frameTime = 5.0;
	window->keyFocusTime = 5.0;
	EXPECT_EQ("", zem_test::takeText(window->runEvent(zem::CString("focus-lost"))));
	EXPECT_EQ(view("main.a"), shared()->getKeyFocusView()) << "taken in this frame";
	shared()->frameTime = 5.025;
	EXPECT_EQ("", zem_test::takeText(window->runEvent(zem::CString("focus-lost"))));
	EXPECT_EQ(nullptr, shared()->getKeyFocusView());

	EXPECT_EQ("", zem_test::takeText(window->runEvent(zem::CString("change-key-focus"), params)));
	params.findOrInsertCStr("key-focus-view")->value.setFromCString("main.nothing");
	EXPECT_EQ("", zem_test::takeText(window->runEvent(zem::CString("change-key-focus"), params)));
	EXPECT_EQ(nullptr, shared()->getKeyFocusView());
}

TEST_F(CWindowRendererInput, ATextViewTakingTheFocusKeepsItForItsFrame)
{
	zem::CWindowRenderer* window = main();
	const struct
	{
		const char* name;
		std::function<void()> focus;
	} ways[] = {
		{"left press", [&] { button(55, 70, 76, true); button(55, 70, 76, false); }},
		{"change-key-focus",
			[&] {
				zem::CAttrMap params;
				params.findOrInsertCStr("key-focus-view")->value.setFromCString("main.opener.text");
				EXPECT_EQ("", zem_test::takeText(window->runEvent(zem::CString("change-key-focus"), params)));
			}},
	};
	double now = 7.0;
	for (const auto& way : ways)
	{
		SCOPED_TRACE(way.name);
		now += 1.0;
		shared()->frameTime = now;
		way.focus();
		EXPECT_EQ(view("main.opener.text"), shared()->getKeyFocusView());
		EXPECT_EQ(now, window->keyFocusTime);
		// The press that focused the text view may also make its old owner let go, in the same
		// frame: the text view keeps the focus. Later a release of the focus takes effect.
		EXPECT_EQ("", zem_test::takeText(window->runEvent(zem::CString("focus-lost"))));
		EXPECT_EQ(view("main.opener.text"), shared()->getKeyFocusView());
		shared()->frameTime = now + 0.025;
		EXPECT_EQ("", zem_test::takeText(window->runEvent(zem::CString("focus-lost"))));
		EXPECT_EQ(nullptr, shared()->getKeyFocusView());
	}
	// Other views taking the focus leave the time alone.
	shared()->frameTime = 30.0;
	button(40, 40, 76, true);
	button(40, 40, 76, false);
	EXPECT_EQ(view("main.a"), shared()->getKeyFocusView());
	EXPECT_EQ(now, window->keyFocusTime);
}

// The main window as a real X window on a server of the test's own, driven through XTest: the
// renderer opens it as the plug-in does, embedded into a window of the "host" at (100, 50).
class CWindowRendererInputOnX11 : public CWindowRendererInput
{
protected:
	void SetUp() override
	{
		CWindowRendererInput::SetUp();
		if (server.display().empty())
			GTEST_SKIP() << "no Xvfb";
		driver = XOpenDisplay(server.display().c_str());
		ASSERT_NE(nullptr, driver);
		// Large enough for the main window at every scale the tests use.
		const Window host = XCreateSimpleWindow(driver, DefaultRootWindow(driver), 100, 50, 400, 200, 0, 0, 0);
		XMapWindow(driver, host);
		XSync(driver, False);
		display = std::make_unique<zem_test::CDisplayVariable>(server.display());
		ASSERT_EQ("", zem_test::takeText(root->setAttrPtr(zem::CString("ParentWindow"), reinterpret_cast<void*>(host), true)));
		zem::CWindowRenderer* window = main();
		window->isMainWindow = true;
		const std::int32_t frame[4] = {0, 0, 400, 200};
		std::copy(frame, frame + 4, window->appliedFrame);
		ASSERT_EQ("", zem_test::takeText(window->createNativeView()));
		ASSERT_NE(nullptr, window->nativeWindow);
		ASSERT_FALSE(window->nativeWindow->isHeadless());
		connection = static_cast<zem::CX11Window*>(window->nativeWindow)->connection();
		XSync(connection->display(), False);
	}
	void TearDown() override
	{
		if (root != nullptr)
			main()->destroyWindow(true);
		if (driver != nullptr)
			XCloseDisplay(driver);
		CWindowRendererInput::TearDown();
	}
	bool pumpUntilSeen(const std::string& event)
	{
		return zem_test::pumpUntil(*connection, [&] { return std::find(g_events.begin(), g_events.end(), event) != g_events.end(); });
	}
	// Where the server has the pointer.
	std::pair<int, int> systemPointer() const
	{
		Window rootWindow = 0, child = 0;
		int x = 0, y = 0, windowX = 0, windowY = 0;
		unsigned int mask = 0;
		XQueryPointer(driver, DefaultRootWindow(driver), &rootWindow, &child, &x, &y, &windowX, &windowY, &mask);
		return {x, y};
	}
	std::vector<std::string> takeButtons()
	{
		Events buttons;
		for (const std::string& event : take())
			if (event.find("mouse-move") == std::string::npos)
				buttons.push_back(event);
		return buttons;
	}

	zem_test::CPrivateXServer server;
	std::unique_ptr<zem_test::CDisplayVariable> display;
	zem::CX11Display* connection = nullptr;
	Display* driver = nullptr;
};

TEST_F(CWindowRendererInputOnX11, ReleaseOverASiblingCancelsThePress)
{
	XTestFakeMotionEvent(driver, -1, 100 + 40, 50 + 40, 0);
	XTestFakeButtonEvent(driver, 1, True, 0);
	XTestFakeMotionEvent(driver, -1, 100 + 70, 50 + 20, 0);
	XTestFakeButtonEvent(driver, 1, False, 0);
	XFlush(driver);
	ASSERT_TRUE(pumpUntilSeen("a:mouse-cancel"));
	EXPECT_EQ((Events{"a:mouse-press", "a:mouse-cancel"}), takeButtons());
}

TEST_F(CWindowRendererInputOnX11, PressesHitTheViewUnderThePointerAtEveryScale)
{
	for (const SScaleCase& scale : kScales)
	{
		SCOPED_TRACE(scale.name);
		scaleMain(scale.visual, scale.backing);
		const int x = int(100 + 70 * scale.visual), y = int(50 + 20 * scale.visual);
		XTestFakeMotionEvent(driver, -1, x, y, 0);
		XTestFakeButtonEvent(driver, 1, True, 0);
		XTestFakeButtonEvent(driver, 1, False, 0);
		XFlush(driver);
		ASSERT_TRUE(pumpUntilSeen("b:mouse-release"));
		EXPECT_EQ((Events{"b:mouse-press", "b:mouse-release"}), takeButtons());
		const double f = scale.visual * scale.backing;
		EXPECT_DOUBLE_EQ(10 * f, dynamic_cast<CRecording<zem::CView>*>(view("main.b"))->x);
	}
}

TEST_F(CWindowRendererInputOnX11, WarpsMoveTheSystemPointerAndOlderMotionIsDropped)
{
	zem::CHIDInfo& pointer = shared()->hidInfo;
	ASSERT_NE(nullptr, pointer.systemPointer) << "the window's connection gives the record its system pointer";
	// A drag measuring each motion against the position it saw last; a warp restarts it.
	struct CDragProbe : zem::CHIDInfoUpdateHandler
	{
		explicit CDragProbe(const zem::CHIDInfo& hid) : hid(hid) {}
		void onCursorWarped() override
		{
			lastX = hid.eventX;
			lastY = hid.eventY;
		}
		const zem::CHIDInfo& hid;
		double lastX = 0.0, lastY = 0.0;
	} drag(pointer);
	pointer.addListener(&drag);

	// Motion over a that the editor has not read yet when it warps the pointer onto b.
	XTestFakeMotionEvent(driver, -1, 100 + 20, 50 + 20, 0);
	XSync(driver, False);
	zem::CAttrMap params;
	params.findOrInsertCStr("x")->value.setDouble(100 + 70);
	params.findOrInsertCStr("y")->value.setDouble(50 + 20);
	EXPECT_EQ("", zem_test::takeText(main()->runEvent(zem::CString("move-mouse-cursor"), params)));
	EXPECT_EQ((std::pair<int, int>{170, 70}), systemPointer());
	// The warp's own motion arrives; the older one over a never reaches a view.
	ASSERT_TRUE(pumpUntilSeen("b:mouse-move"));
	EXPECT_EQ((Events{"b:mouse-move"}), take());
	EXPECT_EQ(0.0, pointer.eventX - drag.lastX);
	EXPECT_EQ(0.0, pointer.eventY - drag.lastY);

	// Wrap-around on the server's one monitor (1440 × 900): from near the right edge to the
	// margin inside the left one.
	params.findOrInsertCStr("x")->value.setDouble(1420);
	params.findOrInsertCStr("y")->value.setDouble(400);
	EXPECT_EQ("", zem_test::takeText(main()->runEvent(zem::CString("move-mouse-cursor"), params)));
	EXPECT_EQ("", zem_test::takeText(main()->runEvent(zem::CString("wrap-around-mouse-cursor"))));
	EXPECT_EQ((std::pair<int, int>{120, 400}), systemPointer());
	EXPECT_EQ(120.0, drag.lastX);
	pointer.removeListener(&drag);
}

TEST_F(CWindowRendererInputOnX11, TheSystemPointerLastsAsLongAsAnXWindow)
{
	zem::CHIDInfo& pointer = shared()->hidInfo;
	ASSERT_NE(nullptr, pointer.systemPointer);
	EXPECT_EQ(connection->display(), pointer.systemPointer->display());
	EXPECT_EQ(1, pointer.systemPointer->connectionUses());
	main()->destroyWindow(true);
	EXPECT_EQ(nullptr, pointer.systemPointer);
	EXPECT_EQ(nullptr, zem::CX11Display::current()) << "the last holder let the connection go";
	// Headless, warps only move the record.
	zem::CAttrMap params;
	params.findOrInsertCStr("x")->value.setDouble(300);
	params.findOrInsertCStr("y")->value.setDouble(200);
	EXPECT_EQ("", zem_test::takeText(main()->runEvent(zem::CString("move-mouse-cursor"), params)));
	EXPECT_EQ(300.0, pointer.pointerX);
}

TEST_F(CWindowRendererInputOnX11, TheKeyOwnerWindowTypesIntoTheFocusedView)
{
	EXPECT_EQ("", zem_test::takeText(shared()->setKeyFocus(view("main.a"), false)));
	XSync(connection->display(), False);
	take();
	for (const KeySym key : {XK_a, XK_b})
	{
		const KeyCode code = XKeysymToKeycode(driver, key);
		XTestFakeKeyEvent(driver, code, True, 0);
		XTestFakeKeyEvent(driver, code, False, 0);
	}
	XFlush(driver);
	ASSERT_TRUE(pumpUntilSeen("a:key-press 98 ctrl=0"));
	EXPECT_EQ((Events{"a:key-press 97 ctrl=0", "a:key-press 98 ctrl=0"}), take());
}

} // namespace

} // namespace
} // namespace ZEM_UNITY_ID
