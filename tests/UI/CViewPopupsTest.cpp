/*
 * Checks how views open, toggle and close popup windows, pass on popup results, show errors,
 * answer window closing and convert pointer positions. The tree is real, but the opener, closer
 * and window renderers are fakes that record what they are asked, so no window ever appears. A
 * test sends an event to a view and then reads the recorded requests and events. Where the program
 * would normally report back, as when a popup has been created, the test sends that event itself.
 * Tests that depend on geometry must call CWindows::open first, since the layout and the window
 * position are zero before it.
 */
#include "UI/CView.h"

#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "Core/CLogWriter.h"
#include "UI/CViewArea.h"
#include "UI/CViewScale.h"
#include "support/ErrorText.h"
#include "support/FakeWindow.h"
#include "support/LogCapture.h"
#include "support/ViewPaintHarness.h"
#include "support/ViewTree.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CAttrMap;
using zem::CErrorChain;
using zem::CObject;
using zem::CString;
using zem::CView;
using zem_test::CFakeWindowCloser;
using zem_test::CFakeWindowOpener;
using zem_test::CFakeWindowRenderer;

namespace {

// Counts the commands run for "popup-result" and what they were given.
class CCommandView : public CView
{
public:
	// Records "popup-result" and accepts the other commands without acting on them. It does not
	// call the base class, so no default command handling runs in these views.
	zem::CErrorChain* runCommand(const CString& event, CAttrMap& params) override
	{
		if (event.equals("popup-result"))
			results.push_back(zem_test::recordEvent("popup-result", &params));
		return nullptr;
	}
	std::vector<zem_test::CRecordedEvent> results;
};

// A main window with a button, an open popup window and a child window, all with fake
// renderers; the shared data holds a fake opener and closer. The main window is at (100, 50)
// screen points with a pixel scale of 2 and a backing scale of 2.
const char kWindows[] = "<ui:view name='main' window='main.window-renderer'>"
						"<test:window-renderer name='window-renderer'/>"
						"<test:command-view name='button' win-error-message-tag='ui:win-message'/>"
						"<test:command-view name='list'/>"
						"<ui:view name='popup' is-root-view='true' window='main.popup.window-renderer'>"
						"<test:window-renderer name='window-renderer'/></ui:view>"
						"<ui:view name='child' is-root-view='true' window='main.child.window-renderer'>"
						"<test:window-renderer name='window-renderer'/><ui:view name='inner'/></ui:view>"
						"</ui:view>";

// Owns a tree with fake windows; root is released in the destructor, so it cannot be copied. After
// construction, error has to be checked before the views are used.
struct CWindows
{
	explicit CWindows(const char* body = kWindows)
	{
		// Both kinds of tag must be known before loadViewTree meets them in the markup.
		zem_test::registerFakeWindowTags();
		zem_test::registerViewTag<CCommandView>("test:command-view");
		// The extra markup becomes part of the window's shared data, where the opener and closer
		// are found under "ui.window-shared-data".
		root = zem_test::loadViewTree("test/views/windows.xml", body, error,
			"<test:window-opener name='window-opener'/><test:window-closer name='window-closer'/>");
	}
	~CWindows()
	{
		if (root != nullptr)
			root->release();
	}
	CWindows(const CWindows&) = delete;
	CWindows& operator=(const CWindows&) = delete;

	// Lays the main window out: the button at (10, 20) logical units, 100 × 15.
	void open()
	{
		CView* main = view("main");
		zem_test::placeView(view("main.button"), 10, 20, 100, 15);
		// The harness is only needed to lay the window out. It ends with this method, while the
		// areas it computed stay in the views.
		zem_test::CViewPaintHarness harness(main, 0);
		harness.openWindow(400, 300, 2.0);
		zem::CViewScale& scale = *main->viewArea()->viewScale();
		// The two values are reciprocals and have to be changed together. With a backing scale of
		// 2, one screen point is two window pixels.
		scale.backingScale = 2.0;
		scale.inverseBackingScale = 0.5;
		CFakeWindowRenderer* window = renderer("main");
		window->isCreated = true;
		window->actualX = 100.0;
		window->actualY = 50.0;
		// Runs after the position has been written, so that the renderer takes over the new
		// values.
		EXPECT_EQ(nullptr, window->updateActualPosition(false));
	}
	CView* view(const char* path) const { return zem_test::findIn(root, path); }
	CCommandView* commandView(const char* path) const { return zem_test::findIn<CCommandView>(root, path); }
	CFakeWindowRenderer* renderer(const char* window) const
	{
		return zem_test::findIn<CFakeWindowRenderer>(root, (std::string(window) + ".window-renderer").c_str());
	}
	CFakeWindowOpener* opener() const
	{
		return zem_test::findIn<CFakeWindowOpener>(root, "ui.window-shared-data.window-opener");
	}
	std::string run(const char* path, const char* event, CAttrMap& params) const
	{
		return zem_test::takeText(view(path)->runEvent(CString(event), params));
	}

	zem_test::CSharedObjectScope shared;
	CObject* root = nullptr;
	std::string error;
};

// Builds an attribute map from text pairs. A key given twice keeps the last value, because the
// entry is found again and overwritten.
CAttrMap params(std::initializer_list<std::pair<const char*, const char*>> entries)
{
	CAttrMap map;
	for (const auto& [name, text] : entries)
		map.findOrInsertCStr(name)->value.setFromCString(text);
	return map;
}

// True only if strtod consumes the whole text, so "104" is a number while "compact" and "<absent>"
// are not. The check for emptiness is needed because an empty text also ends at once.
bool isNumber(const std::string& text)
{
	char* end = nullptr;
	std::strtod(text.c_str(), &end);
	return !text.empty() && *end == 0;
}

int countLines(const std::vector<std::string>& lines, const std::string& text)
{
	return static_cast<int>(std::count(lines.begin(), lines.end(), text));
}

} // namespace

// Follows one counter and one popup through a series of toggles. The steps build on each other:
// the number of close events and requests carries over from step to step, so a step inserted in
// the middle shifts the later counts.
TEST(CViewPopups, ToggleOpensClosesReopensAndCountsNames)
{
	CWindows windows;
	ASSERT_EQ("", windows.error);
	windows.open();
	CFakeWindowOpener& opener = *windows.opener();
	CFakeWindowRenderer& popup = *windows.renderer("main.popup");

	auto toggle = params({{"popup-tag", "ui:win-list"}});
	EXPECT_EQ("", windows.run("main.button", "popup-toggle", toggle));
	ASSERT_EQ(1u, opener.requests.size());
	EXPECT_EQ("main.button", opener.requests[0].owner);
	EXPECT_EQ("ui:win-list", opener.requests[0].templateName);
	EXPECT_EQ("popup-1", opener.requests[0].name);
	EXPECT_EQ("", opener.requests[0].waitFor);

	// The opener reports the popup window; the next toggle of the tag closes it.
	auto created = params({{"window-tag", "ui:win-list"}, {"is-local-popup", "0"}, {"window", "main.popup.window-renderer"}});
	EXPECT_EQ("", windows.run("main.button", "popup-created", created));
	EXPECT_EQ("", windows.run("main.button", "popup-toggle", toggle));
	EXPECT_EQ(std::vector<std::string>{"close-window"}, popup.names());
	EXPECT_EQ(1u, opener.requests.size());

	// Always-create closes and asks for a new one that waits for the closed window.
	auto again = params({{"popup-tag", "ui:win-list"}, {"is-popup-toggle-always-create", "1"}});
	// The button opened the popup but the list toggles it, so a popup that is not local is found
	// by its tag, whichever view asks. The fake window only records the close, and is therefore
	// found and closed a second time.
	EXPECT_EQ("", windows.run("main.list", "popup-toggle", again));
	EXPECT_EQ(2u, popup.events.size());
	ASSERT_EQ(2u, opener.requests.size());
	// The number rises with each request and is shared by the views. The toggle that only closed
	// the popup did not use one up.
	EXPECT_EQ("popup-2", opener.requests[1].name);
	EXPECT_EQ("main.popup.window-renderer", opener.requests[1].waitFor);

	// The spectrum editor belongs to the top-level window even when a child window asks.
	auto spectrum = params({{"popup-tag", "ui:spectrum-editor"}});
	// The request comes from inside the child window, which is a root view of its own. The owner
	// is still the top window, and the asking view is kept in "opener".
	EXPECT_EQ("", windows.run("main.child.inner", "popup-toggle", spectrum));
	ASSERT_EQ(3u, opener.requests.size());
	EXPECT_EQ("main", opener.requests[2].owner);
	EXPECT_EQ("popup-3", opener.requests[2].name);
	EXPECT_EQ("main.child.inner", opener.requests[2].params["opener"]);

	// A local popup is closed by the view that opened it, and forgotten.
	auto local = params({{"window-tag", "ui:menu"}, {"is-local-popup", "1"}, {"window", "main.popup.window-renderer"}});
	EXPECT_EQ("", windows.run("main.list", "popup-created", local));
	EXPECT_TRUE(windows.view("main.list")->isLocalPopupOpen);
	auto menu = params({{"popup-tag", "ui:menu"}});
	EXPECT_EQ("", windows.run("main.list", "popup-toggle", menu));
	// The event count rises from 2 to 3 while the requests stay at 3: the toggle closed the local
	// popup and did not ask for a new one.
	EXPECT_EQ(3u, popup.events.size());
	EXPECT_FALSE(windows.view("main.list")->isLocalPopupOpen);
	EXPECT_EQ(nullptr, windows.view("main.list")->localPopupPath);
	EXPECT_EQ(3u, opener.requests.size());
}

TEST(CViewPopups, RequestPositionsAndWidths)
{
	CWindows windows;
	ASSERT_EQ("", windows.error);
	windows.open();
	// open placed the button at 10, 20 with 100 × 15 units; the pixel scale of 2 doubles all four
	// values.
	const zem::CAreaRect& button = windows.view("main.button")->viewArea()->totalRect();
	ASSERT_EQ(20.0, button.x);
	ASSERT_EQ(40.0, button.y);
	ASSERT_EQ(200.0, button.width);
	ASSERT_EQ(30.0, button.height);

	struct SCase
	{
		const char* name;
		std::initializer_list<std::pair<const char*, const char*>> given;
		std::map<std::string, std::string> expected;
	};
	// Popup positions are in screen points. The lower-left corner of the button is 100 + 20 / 2 =
	// 110 and 50 + (40 + 30) / 2 = 85, and shifts are added in points: 85 - 4 = 81. Manual
	// coordinates ignore the button and start at the window, 100 + 5 = 105. The same width is 200
	// / 2 = 100 points, plus 4. "<absent>" stands for a key the request does not hold.
	const SCase cases[] = {
		{"below the lower-left corner",
			{{"shift-x", "0"}, {"shift-y", "0"}},
			{{"window-x", "110"}, {"window-y", "85"}, {"popup-width", "compact"}, {"is-manual-coords", "<absent>"}}},
		{"shifted",
			{{"shift-x", "3"}, {"shift-y", "-4"}},
			{{"window-x", "113"}, {"window-y", "81"}}},
		{"manual",
			{{"is-manual-coords", "1"}, {"shift-x", "5"}, {"shift-y", "7"}},
			{{"window-x", "105"}, {"window-y", "57"}, {"is-manual-coords", "1"}}},
		{"same width",
			{{"is-same-width", "1"}, {"width-modif", "4"}},
			{{"popup-width", "104"}}},
		{"passed on and removed",
			{{"tag", "x"}, {"do-showerror", "1"}, {"title", "Pick"}},
			{{"title", "Pick"}, {"tag", "<absent>"}, {"do-showerror", "<absent>"}, {"is-same-width", "<absent>"},
				{"width-modif", "<absent>"}, {"shift-x", "<absent>"}, {"opener", "main.button"},
				{"window-tag", "ui:win-list"}}},
	};
	CFakeWindowOpener& opener = *windows.opener();
	for (const SCase& c : cases)
	{
		SCOPED_TRACE(c.name);
		CAttrMap toggle = params(c.given);
		toggle.findOrInsertCStr("popup-tag")->value.setFromCString("ui:win-list");
		// Makes each case produce its own request, so that the last recorded one belongs to the
		// case being checked.
		toggle.findOrInsertCStr("is-popup-toggle-always-create")->value.setInt(1);
		EXPECT_EQ("", windows.run("main.button", "popup-toggle", toggle));
		ASSERT_FALSE(opener.requests.empty());
		const zem_test::COpenRequest& request = opener.requests.back();
		for (const auto& [key, value] : c.expected)
			if (isNumber(value))
				EXPECT_DOUBLE_EQ(std::stod(value), std::stod(request.params[key])) << key;
			else
				EXPECT_EQ(value, request.params[key]) << key;
	}
	// Only the last case passes do-showerror, and the first request comes from the first case,
	// which does not.
	EXPECT_TRUE(opener.requests.back().showErrors);
	EXPECT_FALSE(opener.requests.front().showErrors);
}

// Follows a result along popup-result-target. Each view that receives it runs its own command,
// asks its window to close the popup and passes the result on; a target that leads back must end
// in a log line and not in endless recursion.
TEST(CViewPopups, ResultsForwardRunCommandsAndClose)
{
	CWindows windows("<ui:view name='main' window='main.window-renderer'>"
					 "<test:window-renderer name='window-renderer'/>"
					 "<test:command-view name='self' popup-result-target='main.self'/>"
					 "<test:command-view name='a' popup-result-target='main.b'/>"
					 "<test:command-view name='b' popup-result-target='main.a'/>"
					 "<test:command-view name='forward' popup-result-target='main.end'/>"
					 "<test:command-view name='end'/>"
					 "</ui:view>");
	ASSERT_EQ("", windows.error);
	CFakeWindowRenderer& window = *windows.renderer("main");
	const std::string loop = "Infinite loop caused by popup-result-target // ";

	{
		zem_test::CLogCapture log;
		auto result = params({{"value", "3"}});
		EXPECT_EQ("", windows.run("main.forward", "popup-result", result));
		ASSERT_EQ(1u, windows.commandView("main.end")->results.size());
		// The source is added when the result is forwarded: the end view sees who passed it on,
		// while the first view got the result directly and has none.
		EXPECT_EQ("main.forward", windows.commandView("main.end")->results[0]["source"]);
		EXPECT_EQ("3", windows.commandView("main.end")->results[0]["value"]);
		EXPECT_EQ("<absent>", windows.commandView("main.forward")->results[0]["source"]);
		EXPECT_EQ(2, countLines(window.names(), "popup-close"));
		EXPECT_EQ(0, static_cast<int>(log.lines.size()));
	}
	{
		zem_test::CLogCapture log;
		// The blocks share one window renderer, so its record is emptied to count only the closes
		// of this block.
		window.events.clear();
		auto result = params({{"value", "1"}});
		EXPECT_EQ("", windows.run("main.self", "popup-result", result));
		// A view naming itself is caught before the first hop, so the command runs once and the
		// popup is closed once.
		EXPECT_EQ(1, countLines(log.lines, loop + "main.self"));
		EXPECT_EQ(1u, windows.commandView("main.self")->results.size());
		EXPECT_EQ(1, countLines(window.names(), "popup-close"));
	}
	{
		// Two views naming each other: the chain stops after a bounded number of hops.
		zem_test::CLogCapture log;
		window.events.clear();
		auto result = params({{"value", "2"}});
		EXPECT_EQ("", windows.run("main.a", "popup-result", result));
		EXPECT_EQ(1u, log.lines.size());
		EXPECT_NE(std::string::npos, log.lines[0].find("Infinite loop caused by popup-result-target"));
		const size_t hops = windows.commandView("main.a")->results.size() + windows.commandView("main.b")->results.size();
		// The first delivery plus 16 forwards make 17 runs, 9 in a and 8 in b, each with one
		// popup-close. A change to the hop limit changes this number and the count below.
		EXPECT_EQ(17u, hops);
		EXPECT_EQ(17, countLines(window.names(), "popup-close"));
	}
}

TEST(CViewPopups, ShowErrorOpensTheErrorPopup)
{
	CWindows windows;
	ASSERT_EQ("", windows.error);
	windows.open();
	CView* button = windows.view("main.button");
	CFakeWindowOpener& opener = *windows.opener();
	// Without an error there is nothing to show: the result is false and no request is made.
	EXPECT_FALSE(button->showError(nullptr, CString("Title"), true));
	EXPECT_TRUE(opener.requests.empty());

	CErrorChain* error = CErrorChain::add(nullptr, CString("UI/Test"), 12, CString("main.button"), CString("Disk full"));
	EXPECT_TRUE(button->showError(error, CString("  Saving failed "), false));
	ASSERT_EQ(1u, opener.requests.size());
	const zem_test::COpenRequest& request = opener.requests[0];
	// The template comes from the button's win-error-message-tag attribute, not from the caller.
	EXPECT_EQ("ui:win-message", request.templateName);
	EXPECT_FALSE(request.showErrors);
	// The spaces around the title passed in are trimmed.
	EXPECT_EQ("Saving failed", request.params["title"]);
	// The place of the error, its file, number and object, is added on a second line only when the
	// log file is enabled, so the expected text depends on that setting.
	EXPECT_EQ(zem::isLogFileEnabled() ? "Disk full\nUI/Test( 12 ) // main.button" : "Disk full",
		request.params["title-message"]);
	EXPECT_EQ("1", request.params["is-copy-to-clipboard-hidden"]);
	EXPECT_EQ("main", request.params["owner-window"]);
	EXPECT_EQ("1", request.params["is-popup-toggle-always-create"]);
}

TEST(CViewPopups, WindowOperationsAndClosing)
{
	CWindows windows;
	ASSERT_EQ("", windows.error);
	windows.open();
	CFakeWindowRenderer& window = *windows.renderer("main");
	CFakeWindowCloser* closer = zem_test::findIn<CFakeWindowCloser>(windows.root, "ui.window-shared-data.window-closer");
	ASSERT_NE(nullptr, closer);

	// The event is sent to the button, but the renderer of the window around it has to receive the
	// operation.
	EXPECT_EQ("", zem_test::takeText(windows.view("main.button")->runEvent(CString("close-window"))));
	EXPECT_EQ("", zem_test::takeText(windows.view("main.button")->runEvent(CString("minimize-window"))));
	EXPECT_EQ((std::vector<std::string>{"close-window", "minimize-window"}), window.names());

	// The question names the object to answer. The view replies there with confirm-close-window,
	// repeating the queue-id so that the closer can match answer and question.
	auto question = params({{"queue-id", "7"}, {"window-closer", "ui.window-shared-data.window-closer"}});
	EXPECT_EQ("", windows.run("main", "pre-close-window", question));
	ASSERT_EQ(1u, closer->answers.size());
	EXPECT_EQ("confirm-close-window", closer->answers[0].name);
	EXPECT_EQ("7", closer->answers[0]["queue-id"]);
	EXPECT_EQ("main", closer->answers[0]["window"]);

	auto noCloser = params({{"queue-id", "8"}, {"window-closer", "ui.nothing"}});
	// A closer path that leads nowhere returns an error text, and the count below shows that no
	// answer went to the real closer.
	EXPECT_NE(std::string::npos, windows.run("main", "pre-close-window", noCloser).find("Unable to find object"));
	EXPECT_EQ(1u, closer->answers.size());

	// The pixel scale of 2 and the backing scale of 2 from open cancel out to 1.
	EXPECT_EQ(1.0, windows.view("main.button")->getWindowScale());
	EXPECT_EQ(windows.view("main"), windows.view("main.child.inner")->getTopWindowRootView());
}

TEST(CViewPopups, PointerPositionAndMoves)
{
	CWindows windows;
	ASSERT_EQ("", windows.error);
	CView* button = windows.view("main.button");
	double x = 0.0, y = 0.0;
	// open has not run yet, so there is no created window to measure against; both coordinates are
	// set to -1 and the result is false.
	EXPECT_FALSE(button->getMousePos(x, y, false, true));
	EXPECT_EQ(-1.0, x);
	EXPECT_EQ(-1.0, y);

	windows.open();
	CFakeWindowRenderer& window = *windows.renderer("main");
	zem::CHIDInfo& pointer = *button->getHIDInfo();
	struct SCase
	{
		double pixelX;
		double pixelY;
		bool inside;
	};
	// The button covers window pixels 20 … 220 × 40 … 70; a hundredth of a pixel counts.
	for (const SCase& c : {SCase{19.995, 50.0, true}, SCase{19.98, 50.0, false}, SCase{220.005, 69.995, true},
			 SCase{120.0, 70.02, false}})
	{
		// The pointer is kept in screen points, so a window pixel is halved and added to the
		// window's position: 19.995 becomes 109.9975. The coordinates read back are relative to
		// the button and are written even when the point lies outside.
		pointer.pointerX = 100.0 + c.pixelX / 2.0;
		pointer.pointerY = 50.0 + c.pixelY / 2.0;
		EXPECT_EQ(c.inside, button->getMousePos(x, y, false, true)) << c.pixelX << ", " << c.pixelY;
		EXPECT_NEAR(c.pixelX - 20.0, x, 1e-9);
		EXPECT_NEAR(c.pixelY - 40.0, y, 1e-9);
	}
	EXPECT_GT(window.measures, 0);
	window.isPointerInside = true;
	// With the last argument false, the renderer's own flag decides and the position is relative
	// to the window. The pointer is still at pixel 120, 70.02, below the button, yet the result is
	// true and x is 120 instead of 100.
	EXPECT_TRUE(button->getMousePos(x, y, false, false));
	EXPECT_NEAR(120.0, x, 1e-9);

	// Window pixels to screen points; relative to the view; in screen points.
	window.events.clear();
	// Window pixels 40, 10 become 100 + 40 / 2 = 120 and 50 + 10 / 2 = 55. The next call adds the
	// button's origin first, (20 + 4) / 2 + 100 = 112 and (40 + 6) / 2 + 50 = 73. The last one
	// takes screen points as they are.
	button->moveMouseCursor(40.0, 10.0);
	button->moveMouseCursorInView(4.0, 6.0);
	button->moveMouseCursorTo(300.0, 200.0);
	ASSERT_EQ(3u, window.events.size());
	EXPECT_EQ(120.0, std::stod(window.events[0]["x"]));
	EXPECT_EQ(55.0, std::stod(window.events[0]["y"]));
	EXPECT_EQ(112.0, std::stod(window.events[1]["x"]));
	EXPECT_EQ(73.0, std::stod(window.events[1]["y"]));
	EXPECT_EQ(300.0, std::stod(window.events[2]["x"]));
	// The stored pointer position follows the move at once, without waiting for a mouse event.
	EXPECT_EQ(300.0, pointer.eventX);
	EXPECT_EQ(200.0, pointer.pointerY);
}

TEST(CViewPopups, CursorHidingIsCounted)
{
	CWindows windows;
	ASSERT_EQ("", windows.error);
	CView* button = windows.view("main.button");
	zem::CHIDInfo& pointer = *button->getHIDInfo();
	zem_test::CLogCapture log;
	// Two hides need two shows: the count goes 1, 2, 1, 0, and the cursor returns only at 0.
	button->showCursor(false);
	button->showCursor(false);
	button->showCursor(true);
	EXPECT_TRUE(pointer.isCursorHidden);
	button->showCursor(true);
	EXPECT_FALSE(pointer.isCursorHidden);
	EXPECT_TRUE(log.lines.empty());
	// One show too many is logged but still counted, so the count becomes -1. The next hide merely
	// brings it back to 0 and leaves the cursor visible.
	button->showCursor(true);
	EXPECT_EQ(-1, pointer.cursorHideCount);
	ASSERT_EQ(1u, log.lines.size());
	EXPECT_EQ("ERROR: Number of cursor hide/show calls mismatch // ui.window-shared-data", log.lines[0]);
	button->showCursor(false);
	EXPECT_EQ(0, pointer.cursorHideCount);
	EXPECT_FALSE(pointer.isCursorHidden);
}

TEST(CViewPopups, DumpFramesChildrenAndAttributes)
{
	CWindows windows("<ui:view name='main' color='Panel'><ui:view name='a'/><core:object name='b' size='3'/></ui:view>");
	ASSERT_EQ("", windows.error);
	zem_test::CLogCapture log;
	EXPECT_EQ(nullptr, windows.view("main")->dumpViewTree(nullptr, 0, nullptr));
	// open is not called here, so each area value is still zero.
	const std::vector<std::string> area = {"* COMPACT-SIZE: 0.0 0.0 (AUTO 1 1)", "* CLIP-AREA: 0.0 0.0 0.0 0.0",
		"* INNER-BORDER: 0.0 0.0 0.0 0.0", "* OUTER-BORDER: 0.0 0.0 0.0 0.0", "* PLACEMENT: 0.0 0.0 0.0 0.0 | 0.0 0.0"};
	std::vector<std::string> expected = {"<ui:view> // main"};
	for (const std::string& line : area)
		expected.push_back("    " + line);
	// Attributes come in alphabetical order, children are indented by four more spaces, and the
	// tags of children end in four spaces that the comparison needs exactly.
	expected.insert(expected.end(), {"    color=\"Panel\"", "    full-name=\"main\"", "    <ui:view>    "});
	for (const std::string& line : area)
		expected.push_back("        " + line);
	// A plain object is listed with its attributes but without the area lines, which only views
	// have.
	expected.insert(expected.end(), {"        full-name=\"main.a\"", "    </ui:view>    ", "    <core:object>    ",
										"        full-name=\"main.b\"", "        size=\"3\"", "    </core:object>    ",
										"</ui:view>"});
	EXPECT_EQ(expected, log.lines);
}

} // namespace
} // namespace ZEM_UNITY_ID
