// The editor's description, "UserInterface.xml", loaded as a host opens the editor.
#include "Core/CAppData.h"
#include "Core/CAppDataStrings.h"
#include "Core/CAttrMap.h"
#include "Core/CApplication.h"
#include "Core/CErrorChain.h"
#include "Core/CObject.h"
#include "Core/CSharedAttribute.h"
#include "Platform/CMainLoop.h"
#include "Platform/CMainTimers.h"
#include "KespCompressor/CStaticInit.h"
#include "Platform/CHeadlessWindow.h"
#include "Platform/CNativeWindow.h"
#include "Platform/CX11Display.h"
#include "Platform/CX11Window.h"
#include "UI/CGlobalSettings.h"
#include "UI/CKeyCodes.h"
#include "UI/CUpdateTimer.h"
#include "UI/CControlArray.h"
#include "UI/CDynListPresets.h"
#include "UI/CPresetBankStore.h"
#include "UI/CPresetListItems.h"
#include "UI/CPresetManager.h"
#include "UI/Controls/CQuickPresetSelector.h"
#include "Audio/CAudioPresetBank.h"
#include "Core/CTypeCode.h"
#include "support/ParamControllerTree.h"
#include "UI/CDynListValueList.h"
#include "UI/CPluginControl.h"
#include "UI/CStateSwitch.h"
#include "UI/CViewCommand.h"
#include "UI/CSectorMap.h"
#include "UI/CColorSlotTable.h"
#include "UI/CTextView.h"
#include "UI/CTextWrapper.h"
#include "Other/CFont.h"
#include "UI/Resources/CFontObject.h"
#include "UI/CView.h"
#include "UI/CViewBaseState.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"
#include "UI/Controls/CCaption.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CButtonAB.h"
#include "UI/Controls/CColorPicker.h"
#include "Other/CLinearBitmap.h"
#include "UI/CValueList.h"
#include "UI/Controls/CColorFill.h"
#include "UI/Controls/CFrame.h"
#include "UI/Controls/CLastCheckDate.h"
#include "UI/Controls/CGradientBase.h"
#include "UI/Controls/CSpotlightBase.h"
#include "UI/Controls/CGraph.h"
#include "UI/Controls/CGraphLogLines.h"
#include "UI/Controls/CGraphSampleRate.h"
#include "UI/Controls/CHistory.h"
#include "UI/Controls/CInstancePresetSelector.h"
#include "UI/Controls/CControlSurface.h"
#include "UI/Controls/CControlSurfaceLayer.h"
#include "UI/CFilterResponse.h"
#include "UI/Controls/CKnob.h"
#include "UI/Controls/CReadOut.h"
#include "UI/Controls/CKnobLabels.h"
#include "Other/CImageBlit.h"
#include "UI/Controls/CPicture.h"
#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioInterfaceBase.h"
#include "Other/CParamInterfaceClientConnector.h"
#include "UI/CDynamicPalette.h"
#include "UI/CDynamicColor.h"
#include "UI/CUIParam.h"
#include "UI/CCaptionText.h"
#include "UI/Controls/CLevelMeter.h"
#include "UI/Controls/CRuler.h"
#include "UI/Controls/CSpectrumContainer.h"
#include "support/HostRecordingInstance.h"
#include "support/CompressorInstance.h"
#include "support/ErrorText.h"
#include "support/EditorTree.h"
#include "support/LogCapture.h"
#include "support/PaintedDescription.h"
#include "support/PaletteColors.h"
#include "support/PngWriter.h"
#include "support/ViewPaintHarness.h"
#include "support/RecordingSpawner.h"
#include "support/ResourceBlobs.h"
#include "support/TestViews.h"
#include "support/PrivateXServer.h"
#include "support/TempFolder.h"
#include "support/UIParamTree.h"
#include "support/ValueListTree.h"
#include "UI/CParamGroupSelector.h"
#include "UI/CSampleRateMonitor.h"
#include "UI/CValueListAudio.h"
#include "Other/CParamInterfaceClientConnector.h"

#include <gtest/gtest.h>

// After gtest: Xlib defines macros that clash with its names.
#include "support/X11WindowSupport.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <string>
#include <typeinfo>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

namespace {

class CUserInterface : public ::testing::Test
{
protected:
	static void SetUpTestSuite() { zem::staticInit(); }
	static void TearDownTestSuite() { zem::staticShutdown(); }

	// Preferences the editors store go to a folder of the test's own.
	void SetUp() override
	{
		for (zem::CAppData* scope : {zem::CAppData::getGlobalScope(), zem::CAppData::getGroupScope(), zem::CAppData::getLocalScope()})
			if (scope != nullptr)
				scope->setBaseFolders(zem::CString(), tmp.string("prefs/"));
	}

	// The editor's tree over a started instance, its interface client connected and its base data
	// read: empty, or what failed.
	std::string openOverStartedInstance(zem_test::CCompressorInstance& instance)
	{
		if (!instance.initError.empty())
			return instance.initError;
		instance.connectInterface();
		instance.start(48000.0, 2);
		const std::string error = zem_test::loadEditorTreeOver(root, instance.getInstanceRoot());
		if (!error.empty())
			return error;
		connector = dynamic_cast<zem::CParamInterfaceClientConnector*>(root->findObject(zem::CString("ui.interface-client-connector")));
		if (connector == nullptr)
			return "no interface client connector";
		connector->pollBaseData();
		return "";
	}
	zem::CParamInterfaceClientConnector* connector = nullptr;

	// The tree as the VST3 view builds it; parentWindow names the host's window (0: none).
	std::string open(unsigned long parentWindow)
	{
		EXPECT_EQ("", zem_test::takeText(zem::theApplication->initRootObject(root, zem::CString())));
		if (root == nullptr)
			return "no root";
		if (parentWindow != 0)
		{
			EXPECT_EQ(nullptr, root->setAttrPtr(zem::CString("ParentWindow"), reinterpret_cast<void*>(parentWindow), true));
		}
		return zem_test::takeText(root->loadXMLData(zem::CString("UserInterface.xml"), true));
	}
	void TearDown() override
	{
		if (root != nullptr)
			root->release();
	}
	zem::CWindowRenderer* renderer() const
	{
		return dynamic_cast<zem::CWindowRenderer*>(root->findObject(zem::CString("ui.main-window.window-renderer")));
	}

	// A mapped window of the host's on its X server, for the editor to embed into.
	static Window hostWindow(Display* host)
	{
		const Window parent = XCreateSimpleWindow(host, DefaultRootWindow(host), 0, 0, 800, 600, 0, 0, 0);
		XMapWindow(host, parent);
		XSync(host, False);
		return parent;
	}

	zem_test::TempFolder tmp;
	zem::CObject* root = nullptr;
};

using zem_test::CHostRecordingInstance;

// A UI parameter on one of the editor's bridges ("ui.<bridge>"), held by a recording handler
// "ui.<handler>" as a control on it would hold it: the test sets the parameter through the
// interface client as the control does. Null with error set when it cannot be made.
zem::CUIParam* addBridgedParam(zem::CObject* root, const char* handler, const char* bridge, std::string& error)
{
	zem_test::registerUIParamTestTags();
	zem::CObject* holder = nullptr;
	error = zem_test::takeText(root->findObject(zem::CString("ui"))->createChild(holder, zem::CString("test:param-handler"),
		zem::CString(handler), false));
	if (!error.empty())
		return nullptr;
	zem::CAttrMap attrs;
	attrs.findOrInsertCStr("bridge")->value.setFromString(zem::CString((std::string("ui.") + bridge).c_str()));
	zem::CUIParam* param = nullptr;
	error = zem_test::takeText(holder->createChild(param, zem::CString("ui:ui-param"), zem::CString("ui-param"), false, nullptr, &attrs));
	return param;
}

// The pointer at a point of the window (its pixels), as the window's events carry it.
zem::CAttrMap pointerAt(zem::CWindowRenderer* window, double x, double y)
{
	const zem::CNativeWindowFrame frame = window->nativeWindow->frame();
	zem::CAttrMap params;
	params.findOrInsertCStr("x")->value.setDouble(frame.x + x);
	params.findOrInsertCStr("y")->value.setDouble(frame.y + y);
	return params;
}

// A left click at a point of the window: the move there, the press and the release.
void clickAt(zem::CWindowRenderer* window, double x, double y)
{
	zem::CAttrMap move = pointerAt(window, x, y);
	EXPECT_EQ("", zem_test::takeText(window->runEvent(zem::CString("mouse-move"), move)));
	for (bool down : {true, false})
	{
		zem::CAttrMap params = pointerAt(window, x, y);
		params.findOrInsertCStr("button")->value.setInt(76);
		params.findOrInsertCStr("is-button-down")->value.setInt(down ? 1 : 0);
		EXPECT_EQ("", zem_test::takeText(window->runEvent(zem::CString("mouse-button"), params)));
	}
}

} // namespace

TEST_F(CUserInterface, OpensTheMainWindowHeadlessWithoutAHostWindow)
{
	ASSERT_EQ("", open(0));
	zem::CWindowRenderer* main = renderer();
	ASSERT_NE(nullptr, main);
	EXPECT_TRUE(main->isMainWindow);
	EXPECT_TRUE(main->isCreated);
	ASSERT_NE(nullptr, main->nativeWindow);
	EXPECT_TRUE(main->nativeWindow->isHeadless());
	EXPECT_EQ(598, main->nativeWindow->frame().width);
	EXPECT_EQ(476, main->nativeWindow->frame().height);
	EXPECT_NE(nullptr, main->renderTimer);
	EXPECT_EQ(nullptr, main->autoClickTimer);
	EXPECT_EQ(main, dynamic_cast<zem::CWindowSharedData*>(root->findObject(zem::CString("ui.window-shared-data")))->getMainWindow());
	// The renderer's rate comes from the stored preference, 40 by default.
	EXPECT_EQ(40, main->getAttrInt("fps"));
	auto* settings = dynamic_cast<zem::CGlobalSettings*>(root->findObject(zem::CString("ui.global-settings")));
	ASSERT_NE(nullptr, settings);
	EXPECT_EQ(40, settings->getFramesPerSecond());
}

TEST_F(CUserInterface, WithoutAnInstanceEveryParameterStaysInactive)
{
	zem_test::CLogCapture log;
	ASSERT_EQ("", open(0));
	auto* palette = dynamic_cast<zem::CDynamicPalette*>(root->findObject(zem::CString("ui.palette")));
	ASSERT_NE(nullptr, palette);
	EXPECT_FALSE(palette->isUIParamActive());
	auto* bridge = dynamic_cast<zem::CParamBridge*>(root->findObject(zem::CString("ui.threshold-bridge")));
	ASSERT_NE(nullptr, bridge);
	EXPECT_FALSE(bridge->hasDescription());
	int unconnected = 0;
	for (const std::string& line : log.lines)
		unconnected += line.find("stays unconnected") != std::string::npos ? 1 : 0;
	EXPECT_EQ(1, unconnected);
}

TEST_F(CUserInterface, JoinsItsInstanceThroughTheBridges)
{
	CHostRecordingInstance instance;
	ASSERT_EQ("", instance.initError);
	// As the adapter connects it; the graph defines its parameters in its first block.
	instance.connectInterface();
	instance.start(48000.0, 2);
	zem::CObject* instanceRoot = instance.getInstanceRoot();
	ASSERT_EQ("", zem_test::takeText(zem::theApplication->initRootObject(root, zem::CString())));
	ASSERT_EQ(nullptr, root->setAttrPtr(zem::CString("BaseConnectorRootPtr"), &instanceRoot, true));
	ASSERT_EQ("", zem_test::takeText(root->loadXMLData(zem::CString("UserInterface.xml"), true)));
	// The main window delivered the audio side's answers at its init.
	auto* palette = dynamic_cast<zem::CDynamicPalette*>(root->findObject(zem::CString("ui.palette")));
	ASSERT_NE(nullptr, palette);
	EXPECT_TRUE(palette->isUIParamActive());
	auto* paletteParam = dynamic_cast<zem::CUIParam*>(root->findObject(zem::CString("ui.palette.ui-param-palette")));
	ASSERT_NE(nullptr, paletteParam);
	EXPECT_TRUE(paletteParam->isUIParamActive());
	for (const char* name : {"threshold", "ratio", "knee", "attack", "release", "punch", "outgain", "drymix", "oversampling",
			 "host-oversampling-mode", "host-offline", "groupsel", "group-names", "in-channel-names", "grouping", "in-routing",
			 "ms-pairs", "sidechain", "sidechain-mute"})
	{
		auto* bridge = dynamic_cast<zem::CParamBridge*>(root->findObject(zem::CString((std::string("ui.") + name + "-bridge").c_str())));
		ASSERT_NE(nullptr, bridge) << name;
		EXPECT_TRUE(bridge->hasDescription()) << name;
	}

	// A knob's drag on the threshold (the knobs themselves come with their own work).
	std::string error;
	zem::CUIParam* threshold = addBridgedParam(root, "test-knob", "threshold-bridge", error);
	ASSERT_EQ("", error);
	ASSERT_NE(nullptr, threshold);
	ASSERT_TRUE(threshold->isUIParamActive());
	EXPECT_NEAR(-15.0, threshold->getValue()[0], 1e-9);
	zem::CStringList labels;
	std::int32_t position = 0;
	instance.getInterfaceBase()->getHistory(labels, position);
	const int steps = labels.count();
	instance.hostCalls.clear();
	threshold->beginEdit();
	for (int i = 1; i <= 10; ++i)
		threshold->setNormValue(0, -1, 0.6 - i * 0.01);
	threshold->endEdit();
	EXPECT_NEAR(-27.0, instance.value("modKespCompressor.threshold"), 1e-9);
	EXPECT_NEAR(-27.0, threshold->getValue()[0], 1e-9);
	instance.getInterfaceBase()->getHistory(labels, position);
	ASSERT_EQ(steps + 1, labels.count());
	EXPECT_EQ("Threshold change (1)", zem_test::text(*labels[labels.count() - 1]));

	// The host sees one gesture on the first group's threshold: every value of the drag between
	// its begin and its end, the last one where the drag ended.
	const std::int32_t hostIndex = instance.hostIndex("1Thresh");
	ASSERT_GE(hostIndex, 0);
	const std::string index = std::to_string(hostIndex);
	ASSERT_GE(instance.hostCalls.size(), 3u);
	EXPECT_EQ("begin " + index, instance.hostCalls.front());
	EXPECT_EQ("end " + index, instance.hostCalls.back());
	for (std::size_t i = 1; i + 1 < instance.hostCalls.size(); ++i)
		EXPECT_EQ(0u, instance.hostCalls[i].rfind("perform " + index + " ", 0)) << instance.hostCalls[i];
	EXPECT_EQ("perform " + index + " 0.5000", instance.hostCalls[instance.hostCalls.size() - 2]);

	// Undoing the step brings the threshold back, in the engine and in the editor's copy.
	instance.getInterfaceBase()->setPosition(position - 1, true);
	EXPECT_NEAR(-15.0, instance.value("modKespCompressor.threshold"), 1e-9);
	// The editor hears of it at its connector's next tick, on the main loop as a host drives it.
	zem::CMainLoop* loop = zem::CMainLoop::main();
	ASSERT_NE(nullptr, loop);
	zem::CTimerScheduler* scheduler = zem::CMainTimers::attached();
	ASSERT_EQ("", zem_test::takeText(zem::CMainTimers::attach(loop)));
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while (std::abs(threshold->getValue()[0] + 15.0) > 1e-9 && std::chrono::steady_clock::now() < deadline)
		loop->pump(20'000'000);
	EXPECT_NEAR(-15.0, threshold->getValue()[0], 1e-9);
	zem::CErrorChain::logAndRelease(zem::CMainTimers::attach(scheduler));
	// The editor goes before its instance.
	root->release();
	root = nullptr;
}

TEST_F(CUserInterface, TheGroupSelectorFollowsTheInstancesGroupSelection)
{
	zem_test::CCompressorInstance instance;
	ASSERT_EQ("", instance.initError);
	instance.connectInterface();
	instance.start(48000.0, 2);
	zem::CObject* instanceRoot = instance.getInstanceRoot();
	ASSERT_EQ("", zem_test::takeText(zem::theApplication->initRootObject(root, zem::CString())));
	ASSERT_EQ(nullptr, root->setAttrPtr(zem::CString("BaseConnectorRootPtr"), &instanceRoot, true));
	ASSERT_EQ("", zem_test::takeText(root->loadXMLData(zem::CString("UserInterface.xml"), true)));
	auto* selector = dynamic_cast<zem::CParamGroupSelector*>(root->findObject(zem::CString("ui.groupsel")));
	ASSERT_NE(nullptr, selector);
	EXPECT_TRUE(selector->isUIParamActive());
	EXPECT_EQ(0, selector->getGroupIndex());
	// The groups in use, those an input feeds: the default grouping puts both inputs' channels
	// into the first group (the others hold only channels without an input).
	auto* active = dynamic_cast<zem::CValueListAudio*>(root->findObject(zem::CString("ui.groupsel.active-groups-list")));
	ASSERT_NE(nullptr, active);
	EXPECT_EQ(zem_test::textsOf(active->getValues()), (zem_test::Texts{"1;1"}));
	// The right channel in a group of its own: two groups in use.
	instance.setElement("io-params.grouping", 1, 1.0);
	instance.run([](int, std::int64_t) { return 0.0; }, 64);
	auto* poller = dynamic_cast<zem::CParamInterfaceClientConnector*>(root->findObject(zem::CString("ui.interface-client-connector")));
	ASSERT_NE(nullptr, poller);
	poller->pollBaseData();
	EXPECT_EQ(zem_test::textsOf(active->getValues()), (zem_test::Texts{"1;1", "2;2"}));

	zem::CObject* ui = root->findObject(zem::CString("ui"));
	zem::CObject* listener = zem_test::listenGroups(ui, "test-group-listener", selector);
	zem::CAttrMap attrs;
	attrs.findOrInsertCStr("mode")->value.setFromString(zem::CString("audio-curgroup"));
	attrs.findOrInsertCStr("ui-param-tag")->value.setFromString(zem::CString("ui:ui-param"));
	attrs.findOrInsertCStr("group-selector")->value.setFromString(zem::CString("ui.groupsel"));
	zem::CValueListAudio* current = nullptr;
	ASSERT_EQ("", zem_test::takeText(ui->createChild(current, zem::CString("ui:value-list"), zem::CString("test-current-group"), false, &attrs)));
	EXPECT_EQ(zem_test::textsOf(current->getValues()), (zem_test::Texts{"1"}));

	// The host (or a preset) selects the second group; the editor hears it at its next poll.
	instance.set("groupsel", 1.0);
	instance.run([](int, std::int64_t) { return 0.0; }, 64);
	auto* connector = dynamic_cast<zem::CParamInterfaceClientConnector*>(root->findObject(zem::CString("ui.interface-client-connector")));
	ASSERT_NE(nullptr, connector);
	connector->pollBaseData();
	EXPECT_EQ(1, listener->getAttrInt("count"));
	EXPECT_EQ(1, listener->getAttrInt("index"));
	EXPECT_EQ(1, selector->getGroupIndex());
	EXPECT_EQ(zem_test::textsOf(current->getValues()), (zem_test::Texts{"2"}));
	// The editor goes before its instance.
	root->release();
	root = nullptr;
}

// A private X server for one test: DISPLAY names it and `host` is the test's own connection;
// `runTimersOnMainLoop` lets the main loop tick the render timers, as a host's run loop would.
// What was in force before comes back when the test ends, also when an assertion ends it early.
class CXServerSession
{
public:
	explicit CXServerSession(const char* screen = "1440x900x24") : server(screen)
	{
		if (server.display().empty())
			return;
		host = XOpenDisplay(server.display().c_str());
		const char* previous = std::getenv("DISPLAY");
		hadDisplay = previous != nullptr;
		keptDisplay = hadDisplay ? previous : "";
		setenv("DISPLAY", server.display().c_str(), 1);
	}
	~CXServerSession()
	{
		if (host != nullptr)
			XCloseDisplay(host);
		if (timersAttached)
			zem::CErrorChain::logAndRelease(zem::CMainTimers::attach(keptTimers));
		if (server.display().empty())
			return;
		if (hadDisplay)
			setenv("DISPLAY", keptDisplay.c_str(), 1);
		else
			unsetenv("DISPLAY");
	}
	CXServerSession(const CXServerSession&) = delete;
	CXServerSession& operator=(const CXServerSession&) = delete;

	bool hasServer() const { return !server.display().empty(); }
	// The error text, empty once the timers run on the main loop.
	std::string runTimersOnMainLoop(zem::CMainLoop* loop)
	{
		keptTimers = zem::CMainTimers::attached();
		timersAttached = true;
		return zem_test::takeText(zem::CMainTimers::attach(loop));
	}
	// Runs the main loop until `done` holds, for at most ten seconds; whether it holds.
	static bool pumpUntil(zem::CMainLoop* loop, const std::function<bool()>& done)
	{
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		while (!done() && std::chrono::steady_clock::now() < deadline)
			loop->pump(20'000'000);
		return done();
	}

	zem_test::CPrivateXServer server;
	Display* host = nullptr;

private:
	std::string keptDisplay;
	bool hadDisplay = false;
	zem::CTimerScheduler* keptTimers = nullptr;
	bool timersAttached = false;
};

TEST_F(CUserInterface, EmbedsIntoTheHostWindowUnderX)
{
	CXServerSession xServer;
	if (!xServer.hasServer())
		GTEST_SKIP() << "no Xvfb";
	Display* host = xServer.host;
	ASSERT_NE(nullptr, host);
	const Window parent = hostWindow(host);

	ASSERT_EQ("", open(parent));
	zem::CWindowRenderer* main = renderer();
	ASSERT_NE(nullptr, main);
	ASSERT_NE(nullptr, main->nativeWindow);
	EXPECT_FALSE(main->nativeWindow->isHeadless());
	EXPECT_TRUE(main->isEmbedded);
	const std::vector<Window> children = zem_test::childWindows(host, parent);
	ASSERT_EQ(1u, children.size());
	XWindowAttributes attributes;
	ASSERT_NE(0, XGetWindowAttributes(host, children[0], &attributes));
	EXPECT_EQ(598, attributes.width);
	EXPECT_EQ(476, attributes.height);

	// The editor moves the real pointer (a drag's wrap-around, a control's reset).
	auto* shared = dynamic_cast<zem::CWindowSharedData*>(root->findObject(zem::CString("ui.window-shared-data")));
	ASSERT_NE(nullptr, shared);
	ASSERT_NE(nullptr, shared->hidInfo.systemPointer);
	zem::CAttrMap params;
	params.findOrInsertCStr("x")->value.setDouble(321);
	params.findOrInsertCStr("y")->value.setDouble(123);
	EXPECT_EQ("", zem_test::takeText(main->runEvent(zem::CString("move-mouse-cursor"), params)));
	Window rootWindow = 0, child = 0;
	int x = 0, y = 0, windowX = 0, windowY = 0;
	unsigned int mask = 0;
	ASSERT_TRUE(XQueryPointer(host, DefaultRootWindow(host), &rootWindow, &child, &x, &y, &windowX, &windowY, &mask));
	EXPECT_EQ(321, x);
	EXPECT_EQ(123, y);

	// Releasing the tree takes the window away, and nothing holds the connection any more.
	root->release();
	root = nullptr;
	EXPECT_TRUE(zem_test::childWindows(host, parent).empty());
	EXPECT_EQ(nullptr, zem::CX11Display::current());
}

TEST_F(CUserInterface, AGlobalSettingChangedInOneEditorReachesAnother)
{
	ASSERT_EQ("", open(0));
	zem::CObject* second = nullptr;
	ASSERT_EQ("", zem_test::takeText(zem::theApplication->initRootObject(second, zem::CString())));
	ASSERT_EQ("", zem_test::takeText(second->loadXMLData(zem::CString("UserInterface.xml"), true)));
	auto* secondSettings = dynamic_cast<zem::CGlobalSettings*>(second->findObject(zem::CString("ui.global-settings")));
	ASSERT_NE(nullptr, secondSettings);
	const bool before = secondSettings->getTabletMode();

	auto* shared = dynamic_cast<zem::CSharedAttribute*>(root->findObject(zem::CString("ui.global-data.tablet-mode")));
	ASSERT_NE(nullptr, shared);
	ASSERT_EQ(nullptr, shared->storeValue(zem::CString(before ? "false" : "true")));
	zem::CMainLoop* loop = zem::CMainLoop::main();
	ASSERT_NE(nullptr, loop);
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while (secondSettings->getTabletMode() == before && std::chrono::steady_clock::now() < deadline)
		loop->pump(20'000'000);
	EXPECT_NE(before, secondSettings->getTabletMode());
	second->release();
}

TEST_F(CUserInterface, ASharedUIParameterStoresAndFollowsItsSetting)
{
	ASSERT_EQ("", open(0));
	zem_test::registerUIParamTestTags();
	zem::CObject* control = nullptr;
	ASSERT_EQ("", zem_test::takeText(root->findObject(zem::CString("ui"))->createChild(control, zem::CString("test:param-handler"),
					  zem::CString("test-control"), false)));
	zem::CAttrMap attrs;
	attrs.findOrInsertCStr("shared-attribute")->value.setFromString(zem::CString("ui.global-data.mouse-wheel-precision"));
	attrs.findOrInsertCStr("shared-attribute-value")
		->value.setFromString(zem::CString("{*/ui.global-data.mouse-wheel-precision mouse-wheel-precision}"));
	zem::CUIParam* param = nullptr;
	ASSERT_EQ("", zem_test::takeText(control->createChild(param, zem::CString("ui:ui-param"), zem::CString("ui-param"), false, nullptr, &attrs)));
	EXPECT_TRUE(param->isUIParamActive());
	EXPECT_DOUBLE_EQ(0.5, param->getValue()[0]);
	zem::CMainLoop* loop = zem::CMainLoop::main();
	ASSERT_NE(nullptr, loop);
	const auto settle = [&](double expected) {
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		while (param->getValue()[0] != expected && std::chrono::steady_clock::now() < deadline)
			loop->pump(20'000'000);
		return param->getValue()[0];
	};
	// A shared value takes the number as it is, through the application data.
	param->setNormValue(0, -1, 0.3);
	EXPECT_EQ(0.3, settle(0.3));
	EXPECT_EQ("0.3000", zem_test::text(param->getValueTextRaw()));
	param->resetValue();
	EXPECT_EQ(0.5, settle(0.5));
}

TEST_F(CUserInterface, ADamagedStoredFrameRateRendersAtForty)
{
	ASSERT_EQ("", open(0));
	auto* shared = dynamic_cast<zem::CSharedAttribute*>(root->findObject(zem::CString("ui.global-data.frames-per-second")));
	ASSERT_NE(nullptr, shared);
	ASSERT_EQ(nullptr, shared->storeValue(zem::CString("abc")));
	// The next editor opens with the damaged preference stored.
	zem::CObject* second = nullptr;
	zem::CMainLoop* loop = zem::CMainLoop::main();
	ASSERT_NE(nullptr, loop);
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while (root->findObject(zem::CString("ui.global-data.frames-per-second"))->getAttrString("frames-per-second") != zem::CString("abc")
		&& std::chrono::steady_clock::now() < deadline)
		loop->pump(20'000'000);
	ASSERT_EQ("", zem_test::takeText(zem::theApplication->initRootObject(second, zem::CString())));
	ASSERT_EQ("", zem_test::takeText(second->loadXMLData(zem::CString("UserInterface.xml"), true)));
	for (zem::CObject* tree : {root, second})
	{
		auto* timer = dynamic_cast<zem::CUpdateTimer*>(tree->findObject(zem::CString("ui.main-window.window-renderer.render-timer")));
		ASSERT_NE(nullptr, timer);
		EXPECT_EQ(25, timer->getPeriodMs());
		EXPECT_EQ(40, dynamic_cast<zem::CGlobalSettings*>(tree->findObject(zem::CString("ui.global-settings")))->getFramesPerSecond());
	}
	second->release();
}

namespace {

// Paints a headless editor as its window would: the first paint sets up, the next tick asks
// for the paint that draws.
void paintHeadless(zem::CWindowRenderer& renderer)
{
	auto* window = dynamic_cast<zem::CHeadlessWindow*>(renderer.nativeWindow);
	ASSERT_NE(nullptr, window);
	const zem::CNativeWindowFrame frame = window->frame();
	window->invalidate(0, 0, frame.width, frame.height);
	window->paintInvalidated();
	for (int tick = 0; tick < 3; ++tick)
	{
		ASSERT_EQ("", zem_test::takeText(renderer.onRenderTimer()));
		window->paintInvalidated();
	}
}

} // namespace

TEST_F(CUserInterface, TheMainWindowGivesEveryControlItsPlace)
{
	zem_test::CLogCapture log;
	ASSERT_EQ("", open(0));
	zem::CWindowRenderer* main = renderer();
	ASSERT_NE(nullptr, main);
	ASSERT_NO_FATAL_FAILURE(paintHeadless(*main));
	EXPECT_GE(main->paintCount, 2);

	struct CPlace
	{
		const char* path;
		int x, y, width, height;
	};
	const CPlace places[] = {
		{"title-bar", 0, 0, 598, 24},
		{"title-bar.colour-editor", 574, 0, 24, 24},
		// The instance preset selector is hidden unless the global setting shows it: its place is
		// checked where it is shown (TheUndoBarMovesThroughTheInstancesHistory).
		{"title-bar.selector-group-minimal2.value-selector.object0.button", 463, 1, 62, 22},
		{"title-bar.selector-group-minimal2.copy", 528, 1, 40, 22},
		{"buttons.preset", 6, 28, 114, 22},
		{"buttons.preset.manager", 98, 28, 22, 22},
		{"buttons.preset.list", 6, 28, 92, 22},
		{"buttons.ab", 125, 28, 36, 22},
		{"buttons.ab-copy", 162, 28, 40, 22},
		{"buttons.history", 206, 28, 68, 22},
		{"buttons.history.button-undo", 206, 28, 28, 22},
		{"buttons.history.button-redo", 236, 28, 28, 22},
		{"buttons.history.button-select", 264, 28, 10, 22},
		{"buttons.oversampling.object0", 278, 28, 40, 22},
		{"buttons.oversampling.object0.button", 278, 28, 40, 22},
		{"buttons.oversampling.object0.button.label", 278, 28, 40, 22},
		{"buttons.bypass", 322, 28, 56, 22},
		{"buttons.vintage", 382, 28, 60, 22},
		{"buttons.feedback", 446, 28, 74, 22},
		{"buttons.help", 556, 28, 28, 22},
		{"body.knobs.row-1.threshold.knob", 24, 85, 74, 74},
		{"body.knobs.row-1.ratio.knob", 125, 85, 74, 74},
		{"body.knobs.row-1.knee.knob", 226, 85, 74, 74},
		{"body.knobs.row-1.attack.knob", 327, 85, 74, 74},
		{"body.knobs.row-2.release.knob", 24, 191, 74, 74},
		{"body.knobs.row-2.punch.knob", 125, 191, 74, 74},
		{"body.knobs.row-2.outgain.knob", 226, 191, 74, 74},
		{"body.knobs.row-2.drymix.knob", 327, 191, 74, 74},
		{"body.knobs.row-2.drymix.caption", 313, 265, 101, 17},
		{"body.meters.input-meter.meter", 442, 102, 14, 164},
		{"body.meters.input-meter.ruler", 456, 102, 30, 164},
		{"body.meters.input-meter.ruler-channels", 436, 266, 50, 12},
		{"body.meters.gain-reduction-meter.meter", 492, 102, 14, 164},
		{"body.meters.gain-reduction-meter.ruler-channels", 486, 266, 50, 12},
		{"body.meters.output-meter.ruler", 556, 102, 30, 164},
		{"body.meters.output-meter.ruler-channels", 536, 266, 50, 12},
		{"body.knobs.row-2.outgain.out-in.caption", 239, 177, 48, 14},
		{"body.keyfilter", 6, 289, 586, 157},
		{"body.keyfilter.title.presets", 388, 290, 150, 18},
		{"body.keyfilter.title.param-reset-button", 540, 290, 48, 18},
		{"body.keyfilter.title.keysrc.object0.button", 14, 290, 40, 18},
		{"body.keyfilter.key.key-gain.knob", 509, 324, 74, 74},
		{"body.keyfilter.key.key-gain.caption", 504, 398, 84, 17},
		{"body.keyfilter.plot", 37, 314, 438, 104},
		{"body.keyfilter.plot.switched-view", 37, 314, 438, 104},
		{"body.keyfilter.plot.grid-freq", 37, 314, 438, 104},
		{"body.keyfilter.plot.grid-gain", 37, 314, 438, 104},
		{"body.keyfilter.plot.graph", 37, 314, 438, 104},
		{"body.keyfilter.plot.sample-rate", 37, 314, 438, 104},
		{"body.keyfilter.plot.control-surface", 37, 314, 438, 104},
		// The readout row is hidden until the pointer is over the plot.
		{"body.keyfilter.plot.readout", 0, 0, 0, 0},
		{"body.keyfilter.plot.readout.x", 0, 0, 0, 0},
		{"body.keyfilter.plot.readout.x-descr", 0, 0, 0, 0},
		{"body.keyfilter.plot.readout.note", 0, 0, 0, 0},
		{"body.keyfilter.plot.readout.detune", 0, 0, 0, 0},
		{"body.keyfilter.plot.readout.detune-descr", 0, 0, 0, 0},
		{"body.keyfilter.plot.readout.y", 0, 0, 0, 0},
		{"body.keyfilter.plot.readout.y-descr", 0, 0, 0, 0},
		{"body.keyfilter.plot.readout.bw", 0, 0, 0, 0},
		{"body.keyfilter.plot.readout.bw-descr", 0, 0, 0, 0},
		{"body.keyfilter.ruler-gain", 12, 314, 25, 104},
		{"body.keyfilter.ruler-spectrum", 475, 314, 25, 104},
		{"body.keyfilter.ruler-freq", 37, 418, 438, 24},
		{"window-status.frame", 0, 448, 598, 28},
	};
	for (const CPlace& place : places)
	{
		auto* view = dynamic_cast<zem::CView*>(root->findObject(zem::CString((std::string("ui.main-window.c.") + place.path).c_str())));
		ASSERT_NE(nullptr, view) << place.path;
		const zem::CIntRect r = view->getDrawRegion(1)->rect;
		EXPECT_EQ((std::vector<int>{place.x, place.y, place.width, place.height}), (std::vector<int>{r.x, r.y, r.width, r.height}))
			<< place.path;
	}
	// Every colour the window names is in the palette.
	for (const std::string& line : log.lines)
		EXPECT_EQ(std::string::npos, line.find("Color not found")) << line;
}

TEST_F(CUserInterface, TheMeterRulersAreLabelled)
{
	zem_test::CLogCapture log;
	ASSERT_EQ("", open(0));
	zem::CWindowRenderer* main = renderer();
	ASSERT_NE(nullptr, main);
	ASSERT_NO_FATAL_FAILURE(paintHeadless(*main));
	const struct
	{
		const char* meter;
		const char* maxText;
		const char* minText;
	} meters[] = {
		{"input-meter", "6", "-54"},
		{"gain-reduction-meter", "1", "-9"},
		{"output-meter", "6", "-48"},
	};
	for (const auto& m : meters)
	{
		const std::string path = std::string("ui.main-window.c.body.meters.") + m.meter + ".ruler";
		auto* ruler = dynamic_cast<zem::CRuler*>(root->findObject(zem::CString(path.c_str())));
		ASSERT_NE(nullptr, ruler) << path;
		zem::CRulerArea* area = ruler->labelArea.get();
		ASSERT_NE(nullptr, area) << path;
		ASSERT_GE(area->captions.count(), 3) << path;
		EXPECT_EQ(m.maxText, std::string(area->captions[0]->text.toNarrow().c_str())) << path;
		EXPECT_EQ(m.minText, std::string(area->captions[1]->text.toNarrow().c_str())) << path;
		EXPECT_NE(nullptr, area->captions[0]->fontObject) << path;
		zem::CArray<double> grid;
		EXPECT_GE(ruler->getGridPositions(grid), 3) << path;
	}
	for (const std::string& line : log.lines)
		EXPECT_EQ(std::string::npos, line.find("Color not found")) << line;
}

TEST_F(CUserInterface, HintsGoToTheWindowStatusLine)
{
	ASSERT_EQ("", open(0));
	auto* shared = dynamic_cast<zem::CWindowSharedData*>(root->findObject(zem::CString("ui.window-shared-data")));
	ASSERT_NE(nullptr, shared);
	auto* button = dynamic_cast<zem::CView*>(root->findObject(zem::CString("ui.main-window.c.title-bar.colour-editor")));
	ASSERT_NE(nullptr, button);
	ASSERT_EQ("", zem_test::takeText(shared->changeHintView(button, renderer())));
	EXPECT_EQ("Open [B]UI Color Editor[/B] window.",
		std::string(root->findObject(zem::CString("ui.main-window.c.window-status"))->getAttrString("title").toNarrow().c_str()));
}

namespace {

// The text views of the main window, below "ui.main-window.c.".
const char* const kTextViews[] = {
	"title-bar.title",
};

// The panel titles (the captions of their frames) and the knob and meter captions.
const char* const kCaptions[] = {
	"body.knobs.title.text",
	"body.meters.title.text",
	"body.knobs.row-1.threshold.caption",
	"body.knobs.row-1.ratio.caption",
	"body.knobs.row-1.knee.caption",
	"body.knobs.row-1.attack.caption",
	"body.knobs.row-2.release.caption",
	"body.knobs.row-2.punch.caption",
	"body.knobs.row-2.outgain.caption",
	"body.knobs.row-2.drymix.caption",
	"body.meters.input-meter.caption",
	"body.meters.gain-reduction-meter.caption",
	"body.meters.output-meter.caption",
	"body.keyfilter.title.text",
};

// Pixels of the rectangle within 3 of the colour's full strength on every channel.
int pixelsOfColour(const zem::CLinearBitmap& bitmap, const zem::CIntRect& rect, const zem::CColor& colour)
{
	const std::uint32_t word = colour.entry(255);
	const auto* wanted = reinterpret_cast<const std::uint8_t*>(&word);
	int count = 0;
	for (int y = rect.y; y < rect.y + rect.height; ++y)
		for (int x = rect.x; x < rect.x + rect.width; ++x)
		{
			const std::uint8_t* p = bitmap.pixelAt(x, y);
			bool near = true;
			for (int c = 0; c < 3; ++c)
				near = near && std::abs(int{p[c]} - int{wanted[c]}) <= 3;
			count += near ? 1 : 0;
		}
	return count;
}

} // namespace

TEST_F(CUserInterface, CaptionsAndTitlesShowInTheirTextColours)
{
	zem_test::CLogCapture log;
	ASSERT_EQ("", open(0));
	zem::CWindowRenderer* main = renderer();
	ASSERT_NE(nullptr, main);
	ASSERT_NO_FATAL_FAILURE(paintHeadless(*main));
	const zem::CLinearBitmap& screen = main->nativeWindow->presentView()->screen;
	for (const char* path : kTextViews)
	{
		auto* view = dynamic_cast<zem::CTextView*>(root->findObject(zem::CString((std::string("ui.main-window.c.") + path).c_str())));
		ASSERT_NE(nullptr, view) << path;
		ASSERT_NE(nullptr, view->wrapper->getFont(zem::CFontObject::kRegular)) << path;
		const zem::CColor* colour = view->getColorSlots()->getSlotColor(3);
		ASSERT_NE(nullptr, colour) << path;
		EXPECT_GT(pixelsOfColour(screen, view->getDrawRegion(1)->rect, *colour), 0) << path;
	}
	for (const char* path : kCaptions)
	{
		auto* caption = dynamic_cast<zem::CCaption*>(root->findObject(zem::CString((std::string("ui.main-window.c.") + path).c_str())));
		ASSERT_NE(nullptr, caption) << path;
		ASSERT_NE(nullptr, caption->getCaptionText().fontObject) << path;
		const zem::CColor* colour = caption->getColorSlots()->getSlotColor(0);
		ASSERT_NE(nullptr, colour) << path;
		EXPECT_GT(pixelsOfColour(screen, caption->getDrawRegion(1)->rect, *colour), 0) << path;
	}
	// A glyph of a knob caption stands out from the panel beside it.
	auto* threshold = dynamic_cast<zem::CCaption*>(root->findObject(zem::CString("ui.main-window.c.body.knobs.row-1.threshold.caption")));
	ASSERT_NE(nullptr, threshold);
	ASSERT_FALSE(threshold->getCaptionText().glyphs().isEmpty());
	const zem::CIntRect band = threshold->getDrawRegion(1)->rect;
	EXPECT_NE(pixelsOfColour(screen, band, *threshold->getColorSlots()->getSlotColor(0)), band.width * band.height);
	for (const std::string& line : log.lines)
		EXPECT_EQ(std::string::npos, line.find("Color not found")) << line;
}

TEST_F(CUserInterface, ThePanelsAreFramedShadowedAndTextured)
{
	ASSERT_EQ("", open(0));
	zem::CWindowRenderer* main = renderer();
	ASSERT_NE(nullptr, main);
	ASSERT_NO_FATAL_FAILURE(paintHeadless(*main));
	for (const char* panel : {"body.knobs", "body.meters"})
	{
		const std::string path = std::string("ui.main-window.c.") + panel;
		auto* frame = dynamic_cast<zem::CFrame*>(root->findObject(zem::CString(path.c_str())));
		ASSERT_NE(nullptr, frame) << panel;
		EXPECT_TRUE(frame->isLaidOut) << panel;
		EXPECT_NE(nullptr, frame->imageSet) << panel;
		// The caption opens the top edge: the edge's left part ends before the title, its right
		// part starts after it.
		auto* title = dynamic_cast<zem::CCaption*>(root->findObject(zem::CString((path + ".title.text").c_str())));
		ASSERT_NE(nullptr, title) << panel;
		const zem::CIntRect left = frame->getDrawRegion(frame->pieceRegion(1, 0))->setRect;
		const zem::CIntRect right = frame->getDrawRegion(frame->pieceRegion(3, 0))->setRect;
		const zem::CIntRect caption = title->getDrawRegion(1)->rect;
		EXPECT_GT(right.width, 0) << panel;
		EXPECT_LE(left.x + left.width, caption.x) << panel;
		EXPECT_GE(right.x, caption.x + caption.width) << panel;
		auto* shadow = dynamic_cast<zem::CFrame*>(root->findObject(zem::CString((path + ".shadow").c_str())));
		ASSERT_NE(nullptr, shadow) << panel;
		EXPECT_TRUE(shadow->isLaidOut) << panel;
		EXPECT_LT(shadow->zOrder(), frame->zOrder()) << panel;
		auto* texture = dynamic_cast<zem::CPicture*>(root->findObject(zem::CString((path + ".texture").c_str())));
		ASSERT_NE(nullptr, texture) << panel;
		EXPECT_GT(texture->preparedImage.layerCount, 0) << panel;
	}
}

TEST_F(CUserInterface, TheStatusLineShowsTheHintWithItsBoldWords)
{
	ASSERT_EQ("", open(0));
	auto* shared = dynamic_cast<zem::CWindowSharedData*>(root->findObject(zem::CString("ui.window-shared-data")));
	auto* button = dynamic_cast<zem::CView*>(root->findObject(zem::CString("ui.main-window.c.title-bar.colour-editor")));
	auto* label = dynamic_cast<zem::CTextView*>(root->findObject(zem::CString("ui.main-window.c.window-status.frame.label")));
	ASSERT_NE(nullptr, shared);
	ASSERT_NE(nullptr, button);
	ASSERT_NE(nullptr, label);
	ASSERT_EQ("", zem_test::takeText(shared->changeHintView(button, renderer())));
	ASSERT_EQ(1, label->wrapper->getParagraphCount());
	EXPECT_EQ("Open [B]UI Color Editor[/B] window.", std::string(label->wrapper->getParagraph(0).text.toNarrow().c_str()));
	const zem::CFont* bold = label->wrapper->getFont(zem::CFontObject::kBold);
	ASSERT_NE(nullptr, bold);
	std::string styles;
	for (const zem::CTextLine* line : label->wrapper->getParagraph(0).lines)
		for (const zem::CTextGlyph& glyph : line->glyphs)
			if (glyph.isSpace == 0)
			{
				bool isBold = false;
				for (const zem::CImage* image : bold->images)
					isBold = isBold || (image != nullptr && image == glyph.image);
				styles += isBold ? 'b' : 'r';
			}
	EXPECT_EQ("rrrrbbbbbbbbbbbbbrrrrrrr", styles) << "Open | UI Color Editor | window.";
}

namespace {

// One editor: its tree, and its main window painted until it is still.
struct CPaintedEditor
{
	// parentWindow 0: headless. instanceRoot: the instance the editor joins (null: none).
	// asShipped: the description as the plug-in embeds it, without the painted places.
	std::string open(unsigned long parentWindow, double visualScale, zem::CObject** instanceRoot = nullptr, bool asShipped = false)
	{
		zem_test::registerTestViews();
		std::vector<std::uint8_t> compiled;
		std::string error;
		if (!asShipped && !zem::tools::CXmlCompiler().compile(
				zem_test::paintedDescriptionOfFile(ZEM_TEST_SOURCE_DIR "/KespCompressor/Resources/UserInterface.xml"), compiled, error))
			return error;
		if (!asShipped)
			zem_test::registerBlob("test/painted/UserInterface.xml", compiled);
		std::string text = zem_test::takeText(zem::theApplication->initRootObject(root, zem::CString()));
		if (!text.empty())
			return text;
		text = zem_test::takeText(root->setAttrDouble(zem::CString("VisualScale"), visualScale, true));
		if (parentWindow != 0 && text.empty())
			text = zem_test::takeText(root->setAttrPtr(zem::CString("ParentWindow"), reinterpret_cast<void*>(parentWindow), true));
		if (instanceRoot != nullptr && text.empty())
			text = zem_test::takeText(root->setAttrPtr(zem::CString("BaseConnectorRootPtr"), instanceRoot, true));
		if (!text.empty())
			return text;
		text = zem_test::takeText(root->loadXMLData(zem::CString(asShipped ? "UserInterface.xml" : "test/painted/UserInterface.xml"), true));
		renderer = dynamic_cast<zem::CWindowRenderer*>(root->findObject(zem::CString("ui.main-window.window-renderer")));
		return text.empty() && renderer == nullptr ? "no renderer" : text;
	}
	~CPaintedEditor()
	{
		if (root != nullptr)
			root->release();
	}
	zem::CView* view(const char* path) const
	{
		return dynamic_cast<zem::CView*>(root->findObject(zem::CString((std::string("ui.main-window.c.") + path).c_str())));
	}
	// Still: painted at least twice, no transition running, nothing dirty.
	bool isStill() const
	{
		const zem::CViewStateRecord* record = view("title-bar.colour-editor")->stateRecord();
		return renderer->paintCount >= 2 && (record == nullptr || !record->isMorphRunning) &&
			renderer->sectorMap != nullptr && renderer->sectorMap->dirtySectors.isEmpty();
	}
	std::string describe() const
	{
		const zem::CViewStateRecord* record = view("title-bar.colour-editor")->stateRecord();
		return "paints " + std::to_string(renderer->paintCount) + ", morph " +
			std::to_string(record != nullptr && record->isMorphRunning) + ", dirty sectors " +
			std::to_string(renderer->sectorMap != nullptr ? renderer->sectorMap->dirtySectors.count() : -1);
	}
	// Headless: ticks and paints as the window's loop would, until still.
	bool settleHeadless(bool& sawMorph)
	{
		auto* window = dynamic_cast<zem::CHeadlessWindow*>(renderer->nativeWindow);
		if (renderer->paintCount == 0)
			window->invalidate(0, 0, window->frame().width, window->frame().height);
		window->paintInvalidated();
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		do
		{
			zem::CErrorChain::logAndRelease(renderer->onRenderTimer());
			window->paintInvalidated();
			const zem::CViewStateRecord* record = view("title-bar.colour-editor")->stateRecord();
			sawMorph = sawMorph || (record != nullptr && record->isMorphRunning);
		} while (!isStill() && std::chrono::steady_clock::now() < deadline);
		return isStill();
	}
	// The pointer comes over the colour editor's button: its hover colour fades in and the
	// status line shows its hint, as a pointer move does it.
	std::string hoverButton()
	{
		auto* shared = dynamic_cast<zem::CWindowSharedData*>(root->findObject(zem::CString("ui.window-shared-data")));
		// The hint first: the fade starts last, so that it is seen running on a loaded machine.
		std::string text = zem_test::takeText(shared->changeHintView(view("title-bar.colour-editor"), nullptr));
		return text.empty() ? zem_test::takeText(shared->setHoverView(view("title-bar.colour-editor"))) : text;
	}
	bool isMorphRunning() const
	{
		const zem::CViewStateRecord* record = view("title-bar.colour-editor")->stateRecord();
		return record != nullptr && record->isMorphRunning;
	}
	// Headless over a running instance: opened, the instance's values taken in, painted until still.
	std::string openOverInstance(double visualScale, zem::CObject* instanceRoot)
	{
		std::string text = open(0, visualScale, &instanceRoot);
		auto* connector = dynamic_cast<zem::CParamInterfaceClientConnector*>(root->findObject(zem::CString("ui.interface-client-connector")));
		if (!text.empty() || connector == nullptr)
			return text.empty() ? "no interface client connector" : text;
		connector->pollBaseData();
		bool sawMorph = false;
		return settleHeadless(sawMorph) ? "" : "not still: " + describe();
	}

	zem::CObject* root = nullptr;
	zem::CWindowRenderer* renderer = nullptr;
};

// The window's pixels as the server holds them, bytes red, green, blue, 255.
bool readWindow(Display* display, Window window, int width, int height, zem::CLinearBitmap& bitmap)
{
	XImage* image = XGetImage(display, window, 0, 0, static_cast<unsigned>(width), static_cast<unsigned>(height), AllPlanes, ZPixmap);
	if (image == nullptr)
		return false;
	zem::CErrorChain::release(bitmap.resize(width, height, true));
	for (int y = 0; y < height; ++y)
		for (int x = 0; x < width; ++x)
		{
			const unsigned long p = XGetPixel(image, x, y);
			std::uint8_t* out = bitmap.pixelAt(x, y);
			out[0] = static_cast<std::uint8_t>((p & image->red_mask) >> (image->red_mask == 0xFF0000 ? 16 : 0));
			out[1] = static_cast<std::uint8_t>((p >> 8) & 0xFF);
			out[2] = static_cast<std::uint8_t>((p & image->blue_mask) >> (image->blue_mask == 0xFF0000 ? 16 : 0));
			out[3] = 255;
		}
	XDestroyImage(image);
	return true;
}

// The bitmap with its fourth byte set to 255, as the server shows it.
void makeOpaque(zem::CLinearBitmap& bitmap)
{
	for (int y = 0; y < bitmap.height; ++y)
		for (int x = 0; x < bitmap.width; ++x)
			bitmap.pixelAt(x, y)[3] = 255;
}

} // namespace

TEST_F(CUserInterface, TheMainEditorShowsUnderXWhatItPaintsHeadless)
{
	CXServerSession xServer("1600x1000x24");
	if (!xServer.hasServer())
		GTEST_SKIP() << "no Xvfb";
	Display* host = xServer.host;
	ASSERT_NE(nullptr, host);
	zem::CMainLoop* loop = zem::CMainLoop::main();
	ASSERT_NE(nullptr, loop);
	ASSERT_EQ("", xServer.runTimersOnMainLoop(loop));

	struct CCase
	{
		double scale;
		const char* file;
	};
	// Both editors join one real instance, so that the places on parameters show its values.
	zem_test::CCompressorInstance instance;
	ASSERT_EQ("", instance.initError);
	instance.start(48000.0, 2);
	zem::CObject* instanceRoot = instance.getInstanceRoot();
	for (const CCase& c : {CCase{1.0, "editor-main.png"}, CCase{2.0, "editor-main-x2.png"}})
	{
		const int width = static_cast<int>(598 * c.scale);
		const int height = static_cast<int>(476 * c.scale);
		const Window parent = XCreateSimpleWindow(host, DefaultRootWindow(host), 0, 0, width, height, 0, 0, 0);
		XMapWindow(host, parent);
		XSync(host, False);

		// editor-product.png: the editor as the plug-in ships it, without the painted places, as a
		// host shows it (the real-host editor test compares the host's window with it).
		if (c.scale == 1.0)
		{
			CPaintedEditor shipped;
			ASSERT_EQ("", shipped.open(parent, c.scale, &instanceRoot, true));
			const auto still = std::chrono::steady_clock::now() + std::chrono::seconds(10);
			while (!shipped.isStill() && std::chrono::steady_clock::now() < still)
				loop->pump(20'000'000);
			ASSERT_TRUE(shipped.isStill()) << shipped.describe();
			XSync(shipped.renderer->nativeWindow->presentView()->display(), False);
			zem::CLinearBitmap product;
			ASSERT_TRUE(readWindow(host, shipped.renderer->nativeWindow->windowId(), width, height, product));
			EXPECT_TRUE(zem_test::writePngRgba(std::string(ZEM_TEST_OUTPUT_DIR "/editor-product.png"), product));
		}

		zem_test::CLogCapture log;
		CPaintedEditor shown;
		ASSERT_EQ("", shown.open(parent, c.scale, &instanceRoot));
		ASSERT_FALSE(shown.renderer->nativeWindow->isHeadless());
		EXPECT_EQ(width, shown.renderer->nativeWindow->frame().width);
		EXPECT_EQ(height, shown.renderer->nativeWindow->frame().height);
		ASSERT_EQ("", shown.hoverButton());
		bool sawMorph = shown.isMorphRunning();
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		do
		{
			loop->pump(20'000'000);
			const zem::CViewStateRecord* record = shown.view("title-bar.colour-editor")->stateRecord();
			sawMorph = sawMorph || (record != nullptr && record->isMorphRunning);
		} while (!shown.isStill() && std::chrono::steady_clock::now() < deadline);
		ASSERT_TRUE(shown.isStill()) << shown.describe();
		EXPECT_TRUE(sawMorph) << "the hover fades in";
		XSync(shown.renderer->nativeWindow->presentView()->display(), False);
		zem::CLinearBitmap onScreen;
		ASSERT_TRUE(readWindow(host, shown.renderer->nativeWindow->windowId(), width, height, onScreen));
		EXPECT_TRUE(zem_test::writePngRgba(std::string(ZEM_TEST_OUTPUT_DIR "/") + c.file, onScreen));

		CPaintedEditor headless;
		ASSERT_EQ("", headless.open(0, c.scale, &instanceRoot));
		ASSERT_TRUE(headless.renderer->nativeWindow->isHeadless());
		ASSERT_TRUE(headless.settleHeadless(sawMorph));
		zem::CLinearBitmap resting;
		zem::CErrorChain::release(resting.resize(width, height, true));
		resting.copyRect(headless.renderer->nativeWindow->presentView()->screen, 0, 0, {0, 0, width, height});
		makeOpaque(resting);
		ASSERT_EQ("", headless.hoverButton());
		sawMorph = headless.isMorphRunning();
		ASSERT_TRUE(headless.settleHeadless(sawMorph));
		EXPECT_TRUE(sawMorph);
		zem::CLinearBitmap framebuffer;
		zem::CErrorChain::release(framebuffer.resize(width, height, true));
		framebuffer.copyRect(headless.renderer->nativeWindow->presentView()->screen, 0, 0, {0, 0, width, height});
		makeOpaque(framebuffer);
		// The colour editor's button lights up as a whole under the pointer; the rest of the
		// title bar stays as it was.
		const zem::CIntRect lit = headless.view("title-bar.colour-editor")->getDrawRegion(1)->rect;
		const zem::CIntRect bar = headless.view("title-bar")->getDrawRegion(1)->rect;
		int changedInside = 0;
		int changedOutside = 0;
		for (int y = bar.y; y < bar.y + bar.height; ++y)
			for (int x = bar.x; x < bar.x + bar.width; ++x)
			{
				const bool inside = x >= lit.x && x < lit.x + lit.width && y >= lit.y && y < lit.y + lit.height;
				const bool changed = resting.pixelWord(x, y) != framebuffer.pixelWord(x, y);
				(inside ? changedInside : changedOutside) += changed ? 1 : 0;
			}
		EXPECT_GT(changedInside, lit.width * lit.height / 2) << c.file;
		EXPECT_EQ(0, changedOutside) << c.file;
		int differing = 0;
		for (int y = 0; y < height; ++y)
			for (int x = 0; x < width; ++x)
				differing += onScreen.pixelWord(x, y) != framebuffer.pixelWord(x, y) ? 1 : 0;
		EXPECT_EQ(0, differing) << c.file;

		// The button has a hover colour of the theme's, and stands out from the title bar; the
		// window is painted in the theme's colours, not the palette's stand-in for unknown names.
		const zem::CView* button = shown.view("title-bar.colour-editor");
		EXPECT_NE(nullptr, dynamic_cast<const zem::CButton*>(button));
		const zem::CIntRect inside = button->getDrawRegion(1)->rect;
		const zem::CColor* hover = button->getColorSlots()->getColor(0, button->getColorSlots()->findState(zem::CString("Hover")));
		ASSERT_NE(nullptr, hover);
		EXPECT_NE(onScreen.pixelWord(inside.x - 2, inside.y + inside.height / 2),
			onScreen.pixelWord(inside.x + inside.width / 2, inside.y + inside.height / 2));
		// Every caption, title and the status line's hint show in their text colours.
		std::vector<std::string> texts(std::begin(kTextViews), std::end(kTextViews));
		texts.push_back("window-status.frame.label");
		// The oversampling button shows the instance's factor in its caption's colour.
		const zem::CView* factor = shown.view("buttons.oversampling.object0.button.label");
		ASSERT_NE(nullptr, factor);
		EXPECT_EQ("1X", zem_test::text(factor->getAttrString("title")));
		EXPECT_GT(pixelsOfColour(onScreen, factor->getDrawRegion(1)->rect, *factor->getColorSlots()->getSlotColor(0)), 0) << c.file;
		for (const std::string& path : texts)
		{
			const zem::CView* text = shown.view(path.c_str());
			ASSERT_NE(nullptr, text) << path;
			EXPECT_GT(pixelsOfColour(onScreen, text->getDrawRegion(1)->rect, *text->getColorSlots()->getSlotColor(3)), 0)
				<< path << " " << c.file;
		}
		for (const std::string& line : log.lines)
			EXPECT_EQ(std::string::npos, line.find("Color not found")) << line;
		XDestroyWindow(host, parent);
		XSync(host, False);
	}
}

// The window's light from the upper left, in the palette's "SpotlightColor", brightens the panels'
// faces near its centre. The titled panels carry the brightness gradient; with the palette's flat
// panels (the default) it is off, with realistic panels it darkens a panel's top rows and
// brightens its bottom rows: build/test-output/editor-main-realistic.png shows both.
TEST_F(CUserInterface, TheWindowIsLitAndRealisticPanelsAreShaded)
{
	zem_test::CCompressorInstance instance;
	ASSERT_EQ("", instance.initError);
	instance.start(48000.0, 2);
	zem::CObject* instanceRoot = instance.getInstanceRoot();
	// Declared after the instance: the editor goes first.
	CPaintedEditor editor;
	ASSERT_EQ("", editor.open(0, 1.0, &instanceRoot));
	const zem::CLinearBitmap& screen = editor.renderer->nativeWindow->presentView()->screen;
	const auto settle = [&] {
		editor.renderer->nativeWindow->invalidate(0, 0, 598, 476);
		bool sawMorph = false;
		EXPECT_TRUE(editor.settleHeadless(sawMorph)) << editor.describe();
	};
	// The green channel summed over a square around a window point.
	const auto brightness = [&](int cx, int cy) {
		int sum = 0;
		for (int y = cy - 8; y < cy + 8; ++y)
			for (int x = cx - 8; x < cx + 8; ++x)
				sum += screen.pixelAt(x, y)[1];
		return sum;
	};
	settle();

	// Each panel's light stands at 30 % and 20 % of the 598 by 476 window, less three quarters of
	// the panel's own place: the knobs panel's near the window's upper left, the meters' further
	// right.
	zem::CSpotlightBase* lights[2] = {};
	const char* const lit[2] = {"body.knobs", "body.meters"};
	for (int p = 0; p < 2; ++p)
	{
		lights[p] = dynamic_cast<zem::CSpotlightBase*>(editor.view((std::string(lit[p]) + ".overlay-global-light").c_str()));
		ASSERT_NE(nullptr, lights[p]) << lit[p];
		EXPECT_TRUE(lights[p]->hasDrawContent) << lit[p];
		ASSERT_NE(nullptr, lights[p]->color) << lit[p];
		EXPECT_DOUBLE_EQ(lights[p]->radius, 320.0) << lit[p];
		const zem::CAreaRect& place = lights[p]->viewArea()->totalRect();
		EXPECT_DOUBLE_EQ(lights[p]->centerX, 598 * 0.3 - 0.75 * place.x) << lit[p];
		EXPECT_DOUBLE_EQ(lights[p]->centerY, 476 * 0.2 - 0.75 * place.y) << lit[p];
		EXPECT_NEAR(lights[p]->tableScale, lights[p]->color->opacity * 0.45 * 32768.0, 1e-9) << lit[p];
		EXPECT_GT(lights[p]->zOrder(), editor.view((std::string(lit[p]) + ".overlay-gradient").c_str())->zOrder());
		EXPECT_LT(lights[p]->zOrder(), editor.view((std::string(lit[p]) + ".texture").c_str())->zOrder());
	}
	// The face between the first two knobs, near the light, and the meters panel's lower right.
	const int near = brightness(111, 120);
	const int far = brightness(580, 250);
	for (zem::CSpotlightBase* light : lights)
		ASSERT_EQ(nullptr, light->setAttr(zem::CString("is-hidden"), zem::CString("true"), true));
	settle();
	// About a tenth of the way to the light's colour near it; next to nothing far away.
	EXPECT_GT(near, brightness(111, 120) + 16 * 16 * 10);
	EXPECT_LE(far, brightness(580, 250) + 16 * 16 * 3);

	for (const char* panel : {"body.knobs", "body.meters"})
	{
		auto* gradient = dynamic_cast<zem::CGradientBase*>(editor.view((std::string(panel) + ".overlay-gradient").c_str()));
		ASSERT_NE(nullptr, gradient) << panel;
		EXPECT_EQ(0.0, gradient->getEffectiveDrawOpacity()) << panel;
		EXPECT_FALSE(gradient->hasDrawContent) << panel;
		EXPECT_EQ(gradient->zOrder(), editor.view(panel)->zOrder() + 2) << panel;
	}
	// Realistic panels: the palette's switch off. The light stays hidden while the rows are
	// compared, so that only the gradient tells them apart.
	auto* flat = dynamic_cast<zem::CDynamicColor*>(editor.root->findObject(zem::CString("ui.palette.FlatPanels")));
	ASSERT_NE(nullptr, flat);
	ASSERT_EQ(nullptr, flat->setAttrDouble(zem::CString("brightness"), -5.0, true));
	ASSERT_EQ("", zem_test::takeText(flat->updateColor()));
	settle();
	// The face between a panel's left edge and its first control, summed over a few pixels at
	// its top and bottom rows.
	const auto faceRows = [&](const char* panel, int& top, int& bottom) {
		auto* frame = dynamic_cast<zem::CFrame*>(editor.view(panel));
		ASSERT_NE(nullptr, frame) << panel;
		const zem::CIntRect r = frame->getDrawRegion(1)->rect;
		const zem::CIntRect left = frame->getDrawRegion(frame->pieceRegion(0, 1))->rect;
		const int x = left.x + left.width + 1;
		top = bottom = 0;
		for (int i = 0; i < 4; ++i)
		{
			top += screen.pixelAt(x, r.y + 10 + i)[1];
			bottom += screen.pixelAt(x, r.y + r.height - 10 + i)[1];
		}
	};
	const char* const panels[] = {"body.knobs", "body.meters"};
	int shadedTop[2] = {}, shadedBottom[2] = {};
	for (int p = 0; p < 2; ++p)
	{
		auto* gradient = dynamic_cast<zem::CGradientBase*>(editor.view((std::string(panels[p]) + ".overlay-gradient").c_str()));
		EXPECT_DOUBLE_EQ(0.66, gradient->getEffectiveDrawOpacity()) << panels[p];
		EXPECT_TRUE(gradient->hasDrawContent) << panels[p];
		ASSERT_NO_FATAL_FAILURE(faceRows(panels[p], shadedTop[p], shadedBottom[p]));
		ASSERT_EQ(nullptr, gradient->setAttr(zem::CString("is-hidden"), zem::CString("true"), true));
	}
	settle();
	// The panel art itself darkens a little toward the bottom; the gradient darkens the top
	// and brightens the bottom against it.
	for (int p = 0; p < 2; ++p)
	{
		int top = 0, bottom = 0;
		ASSERT_NO_FATAL_FAILURE(faceRows(panels[p], top, bottom));
		EXPECT_LT(shadedTop[p], top) << panels[p];
		EXPECT_GT(shadedBottom[p], bottom + 4) << panels[p];
		EXPECT_GT(shadedBottom[p] - shadedTop[p], bottom - top + 8) << panels[p];
		ASSERT_EQ(nullptr, editor.view((std::string(panels[p]) + ".overlay-gradient").c_str())
							   ->setAttr(zem::CString("is-hidden"), zem::CString("false"), true));
	}
	for (zem::CSpotlightBase* light : lights)
		ASSERT_EQ(nullptr, light->setAttr(zem::CString("is-hidden"), zem::CString("false"), true));
	settle();
	zem::CLinearBitmap picture;
	zem::CErrorChain::release(picture.resize(598, 476, true));
	picture.copyRect(screen, 0, 0, {0, 0, 598, 476});
	makeOpaque(picture);
	EXPECT_TRUE(zem_test::writePngRgba(std::string(ZEM_TEST_OUTPUT_DIR "/editor-main-realistic.png"), picture));
}

TEST_F(CUserInterface, TheColourEditorButtonOpensAndClosesTheColourEditorWindow)
{
	ASSERT_EQ("", open(0));
	auto* button = dynamic_cast<zem::CView*>(root->findObject(zem::CString("ui.main-window.c.title-bar.colour-editor")));
	ASSERT_NE(nullptr, button);
	zem::CMainLoop* loop = zem::CMainLoop::main();
	ASSERT_NE(nullptr, loop);
	auto editor = [&] {
		return dynamic_cast<zem::CWindowRenderer*>(root->findObject(zem::CString("ui.main-window.c.title-bar.colour-editor.popup-1.window-renderer")));
	};
	auto pumpUntil = [&](const std::function<bool()>& done) {
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		while (!done() && std::chrono::steady_clock::now() < deadline)
			loop->pump(20'000'000);
		return done();
	};

	// Released over the button: the colour editor opens as a popup of the main window.
	ASSERT_EQ("", zem_test::takeText(button->runCommand(zem::CString("mouse-release"))));
	ASSERT_TRUE(pumpUntil([&] { return editor() != nullptr && editor()->isCreated; }));
	EXPECT_TRUE(editor()->isPopupWindow);
	EXPECT_NE(nullptr, root->findObject(zem::CString("ui.main-window.c.title-bar.colour-editor.popup-1.color-picker")));

	// The pad shows the selected hue under its white and black gradients: white at the top left,
	// the hue itself at the top right, black along the bottom (build/test-output/color-editor.png).
	auto* fill = dynamic_cast<zem::CColorFill*>(
		root->findObject(zem::CString("ui.main-window.c.title-bar.colour-editor.popup-1.color-picker.color-editor.grad-frame.grad.color-fill")));
	ASSERT_NE(nullptr, fill);
	ASSERT_NE(nullptr, fill->color.ramp);
	ASSERT_NO_FATAL_FAILURE(paintHeadless(*editor()));
	const zem::CLinearBitmap& screen = editor()->nativeWindow->presentView()->screen;
	zem::CLinearBitmap picture;
	zem::CErrorChain::release(picture.resize(screen.width, screen.height, true));
	picture.copyRect(screen, 0, 0, {0, 0, screen.width, screen.height});
	makeOpaque(picture);
	EXPECT_TRUE(zem_test::writePngRgba(std::string(ZEM_TEST_OUTPUT_DIR "/color-editor.png"), picture));
	const zem::CIntRect pad = fill->getDrawRegion(1)->rect;
	const std::uint8_t* hue = fill->color.ramp + 4 * 255;
	const std::uint8_t* topRight = screen.pixelAt(pad.x + pad.width - 2, pad.y + 1);
	for (int c = 0; c < 3; ++c)
		EXPECT_NEAR(topRight[c], hue[c], 12) << c;
	EXPECT_GT(*std::max_element(topRight, topRight + 3) - *std::min_element(topRight, topRight + 3), 100);
	const std::uint8_t* topLeft = screen.pixelAt(pad.x + 1, pad.y + 1);
	EXPECT_GT(*std::min_element(topLeft, topLeft + 3), 230);
	const std::uint8_t* bottom = screen.pixelAt(pad.x + pad.width / 2, pad.y + pad.height - 1);
	EXPECT_LT(*std::max_element(bottom, bottom + 3), 16);

	// Released again: it closes.
	ASSERT_EQ("", zem_test::takeText(button->runCommand(zem::CString("mouse-release"))));
	EXPECT_TRUE(pumpUntil([&] { return editor() == nullptr; }));
}


// The eight knobs at 0, 0.5 and 1, then the threshold and punch knobs hovered with their value
// rings: build/test-output/knobs.png stacks the knobs panel in those four states.
TEST_F(CUserInterface, TheKnobsShowTheirValuesAndTheirLabelsOnHover)
{
	zem_test::CCompressorInstance instance;
	ASSERT_EQ("", instance.initError);
	instance.start(48000.0, 2);
	zem::CObject* instanceRoot = instance.getInstanceRoot();
	CPaintedEditor editor;
	ASSERT_EQ("", editor.open(0, 1.0, &instanceRoot));
	const char* const places[] = {"row-1.threshold", "row-1.ratio", "row-1.knee", "row-1.attack", "row-2.release",
		"row-2.punch", "row-2.outgain", "row-2.drymix"};
	std::vector<zem::CKnob*> knobs;
	for (const char* place : places)
	{
		knobs.push_back(dynamic_cast<zem::CKnob*>(editor.view((std::string("body.knobs.") + place + ".knob.knob-base").c_str())));
		ASSERT_NE(nullptr, knobs.back()) << place;
	}
	zem::CView* panel = editor.view("body.knobs");
	ASSERT_NE(nullptr, panel);
	bool sawMorph = false;
	ASSERT_TRUE(editor.settleHeadless(sawMorph)) << editor.describe();
	const zem::CIntRect rect = panel->getDrawRegion(1)->rect;
	zem::CLinearBitmap composite;
	ASSERT_EQ("", zem_test::takeText(composite.resize(rect.width, rect.height * 4, true)));
	const auto capture = [&](int row) {
		EXPECT_TRUE(editor.settleHeadless(sawMorph)) << editor.describe();
		composite.copyRect(editor.renderer->nativeWindow->presentView()->screen, -rect.x, row * rect.height - rect.y, rect);
	};
	const double values[] = {0.0, 0.5, 1.0};
	for (int row = 0; row < 3; ++row)
	{
		for (zem::CKnob* knob : knobs)
		{
			auto* param = dynamic_cast<zem::CUIParam*>(knob->findChild(zem::CString("ui-param")));
			ASSERT_NE(nullptr, param);
			param->setNormValue(0, -1, zem::CUIParamValues(values[row]));
			EXPECT_DOUBLE_EQ(values[row], knob->getValue()) << zem_test::text(knob->getFullName());
		}
		capture(row);
	}
	// Every layer of the knob's picture (body, teeth, pointer, colour ring) is centred where the
	// knob takes its presses; only the light sits off centre on purpose.
	for (int i = 0; i < knobs[0]->getLayerCount(); ++i)
	{
		const zem::CKnob::CLayer& layer = knobs[0]->getLayer(i);
		if (layer.index == 3 || layer.image.layerCount < 1 || layer.image.layers[0] == nullptr)
			continue;
		const zem::CImageBlit* blit = layer.image.layers[0];
		const zem::CIntRect place = knobs[0]->getDrawRegion(1)->rect;
		EXPECT_NEAR(place.x + knobs[0]->getCenterXPixels(), layer.x + blit->offsetX + blit->width / 2.0, 0.5) << layer.index;
		EXPECT_NEAR(place.y + knobs[0]->getCenterYPixels(), layer.y + blit->offsetY + blit->height / 2.0, 0.5) << layer.index;
	}
	for (zem::CKnob* knob : {knobs[0], knobs[5]})
	{
		zem::CAttrMap params;
		params.findOrInsertCStr("x")->value.setDouble(knob->getCenterXPixels());
		params.findOrInsertCStr("y")->value.setDouble(knob->getCenterYPixels());
		ASSERT_EQ(nullptr, knob->onMouseMove(params));
		EXPECT_TRUE(knob->isHovered());
		ASSERT_NE(nullptr, knob->getKnobLabelsView());
	}
	// The rings fade in through their state "show".
	auto* labels = dynamic_cast<zem::CKnobLabels*>(knobs[0]->getKnobLabelsView());
	ASSERT_NE(nullptr, labels);
	EXPECT_EQ(7, labels->getLabels().count());
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while (labels->getAttrDouble("opacity") < 1.0 && std::chrono::steady_clock::now() < deadline)
		zem::CErrorChain::logAndRelease(editor.renderer->onRenderTimer());
	EXPECT_EQ(1.0, labels->getAttrDouble("opacity"));
	capture(3);
	// Each ring's plate fills its labels view, which is centred on the knob: the plate is placed
	// on the knob's own image and its offsets centre it there.
	for (zem::CKnob* knob : {knobs[0], knobs[5]})
	{
		auto* ring = dynamic_cast<zem::CKnobLabels*>(knob->getKnobLabelsView());
		ASSERT_NE(nullptr, ring);
		ASSERT_EQ(1, ring->preparedImage.layerCount);
		const zem::CImageBlit* plate = ring->preparedImage.layers[0];
		ASSERT_NE(nullptr, plate);
		const zem::CIntRect drawn{ring->getImageX() + plate->offsetX, ring->getImageY() + plate->offsetY, plate->width, plate->height};
		const zem::CIntRect view = ring->getDrawRegion(1)->rect;
		const zem::CIntRect disc = knob->getDrawRegion(1)->rect;
		EXPECT_EQ(view.x, drawn.x) << zem_test::text(knob->getFullName());
		EXPECT_EQ(view.y, drawn.y);
		EXPECT_EQ(view.width, drawn.width);
		EXPECT_EQ(view.height, drawn.height);
		EXPECT_NEAR(disc.x + disc.width / 2.0, drawn.x + drawn.width / 2.0, 0.5);
		EXPECT_NEAR(disc.y + disc.height / 2.0, drawn.y + drawn.height / 2.0, 0.5);
	}
	EXPECT_TRUE(zem_test::writePngRgba(std::string(ZEM_TEST_OUTPUT_DIR "/knobs.png"), composite));
}

// Below each stereo meter a channel ruler labels its two lamp columns L and R, each label
// centred on its column; the pointer over the input meter's ruler names the channels in the
// hint line, as a pointer move over the window does it.
TEST_F(CUserInterface, TheChannelRulersLabelTheMetersColumnsAndNameThemInTheHint)
{
	zem_test::CCompressorInstance instance;
	ASSERT_EQ("", instance.initError);
	instance.connectInterface();
	instance.start(48000.0, 2);
	zem::CObject* instanceRoot = instance.getInstanceRoot();
	CPaintedEditor editor;
	ASSERT_EQ("", editor.open(0, 1.0, &instanceRoot));
	auto* connector = dynamic_cast<zem::CParamInterfaceClientConnector*>(editor.root->findObject(zem::CString("ui.interface-client-connector")));
	ASSERT_NE(nullptr, connector);
	connector->pollBaseData();
	bool sawMorph = false;
	ASSERT_TRUE(editor.settleHeadless(sawMorph)) << editor.describe();
	for (const char* column : {"input-meter", "gain-reduction-meter", "output-meter"})
	{
		SCOPED_TRACE(column);
		const std::string place = std::string("body.meters.") + column;
		auto* ruler = dynamic_cast<zem::CRuler*>(editor.view((place + ".ruler-channels").c_str()));
		zem::CView* meter = editor.view((place + ".meter").c_str());
		ASSERT_NE(nullptr, ruler);
		ASSERT_NE(nullptr, meter);
		EXPECT_TRUE(ruler->isPositionedByOwner) << "the meter sets the label ends";
		zem::CRulerArea* area = ruler->labelArea.get();
		ASSERT_NE(nullptr, area);
		ASSERT_EQ(2, area->captions.count());
		const zem::CIntRect lamps = meter->getDrawRegion(1)->rect;
		for (int c = 0; c < 2; ++c)
		{
			const zem::CCaptionText& caption = *area->captions[c];
			EXPECT_EQ(c == 0 ? "L" : "R", zem_test::text(caption.text));
			EXPECT_NEAR(lamps.x + lamps.width * (c + 0.5) / 2.0, caption.boxX + caption.boxWidth / 2.0, 1.0) << c;
			EXPECT_GE(caption.boxY, lamps.y + lamps.height) << "below the meter";
		}
	}
	zem::CView* input = editor.view("body.meters.input-meter.ruler-channels");
	const zem::CIntRect r = input->getDrawRegion(1)->rect;
	const zem::CNativeWindowFrame frame = editor.renderer->nativeWindow->frame();
	zem::CAttrMap move;
	move.findOrInsertCStr("x")->value.setDouble(frame.x + r.x + r.width / 2.0);
	move.findOrInsertCStr("y")->value.setDouble(frame.y + r.y + r.height / 2.0);
	ASSERT_EQ("", zem_test::takeText(editor.renderer->runEvent(zem::CString("mouse-move"), move)));
	zem::CObject* status = editor.root->findObject(zem::CString("ui.main-window.c.window-status"));
	EXPECT_EQ("Channels on the level meter: L, R", zem_test::text(status->getAttrString("title")));
	// New routing labels show at once while the pointer stays.
	auto* routing = dynamic_cast<zem::CValueList*>(input->findObject(zem::CString(".audio-routing-labels")));
	ASSERT_NE(nullptr, routing);
	zem::CStringList names;
	names.add("Kick");
	ASSERT_EQ("", zem_test::takeText(routing->setValues(names)));
	EXPECT_EQ("Channels on the level meter: Kick", zem_test::text(status->getAttrString("title")));
}

// The main window's state switch: while the host renders offline the meters panel is disabled
// (painted in the palette's disabled colours), in real time it is enabled; the switch edits no
// parameter, so the undo history stays as it was.
TEST_F(CUserInterface, TheHostsOfflineModeDisablesTheMeters)
{
	zem_test::CCompressorInstance instance;
	ASSERT_EQ("", instance.initError);
	instance.start(48000.0, 2);
	zem::CObject* instanceRoot = instance.getInstanceRoot();
	// Declared after the instance: the editor goes first.
	CPaintedEditor editor;
	ASSERT_EQ("", editor.open(0, 1.0, &instanceRoot));
	zem::CView* meters = editor.view("body.meters");
	zem::CView* inputMeter = editor.view("body.meters.input-meter.meter");
	zem::CView* knob = editor.view("body.knobs.row-1.threshold.knob");
	ASSERT_NE(nullptr, meters);
	ASSERT_NE(nullptr, inputMeter);
	ASSERT_NE(nullptr, knob);
	auto* connector = dynamic_cast<zem::CParamInterfaceClientConnector*>(editor.root->findObject(zem::CString("ui.interface-client-connector")));
	ASSERT_NE(nullptr, connector);
	// The centre pixels of a meter and of a knob place, as the window shows them once still.
	auto pixels = [&](const char* file) {
		bool sawMorph = false;
		EXPECT_TRUE(editor.settleHeadless(sawMorph)) << editor.describe();
		const zem::CLinearBitmap& screen = editor.renderer->nativeWindow->presentView()->screen;
		EXPECT_TRUE(zem_test::writePngRgba(std::string(ZEM_TEST_OUTPUT_DIR "/") + file, screen));
		const zem::CIntRect m = inputMeter->getDrawRegion(1)->rect;
		const zem::CIntRect k = knob->getDrawRegion(1)->rect;
		return std::vector<std::uint32_t>{
			screen.pixelWord(m.x + m.width / 2, m.y + m.height / 2), screen.pixelWord(k.x + k.width / 2, k.y + k.height / 2)};
	};
	zem::CStringList labels;
	std::int32_t position = 0;
	instance.getInterfaceBase()->getHistory(labels, position);
	const int steps = labels.count();

	EXPECT_FALSE(meters->isDisabled());
	const std::vector<std::uint32_t> online = pixels("editor-main-online.png");
	instance.setOffline(true);
	connector->pollBaseData();
	EXPECT_EQ(1.0, instance.value("host-offline"));
	EXPECT_TRUE(meters->isDisabled());
	const std::vector<std::uint32_t> offline = pixels("editor-main-offline.png");
	EXPECT_NE(online[0], offline[0]) << "the disabled meter is painted in the disabled colour";
	EXPECT_EQ(online[1], offline[1]) << "the knobs stay as they were";

	instance.setOffline(false);
	connector->pollBaseData();
	EXPECT_EQ(0.0, instance.value("host-offline"));
	EXPECT_FALSE(meters->isDisabled());
	EXPECT_EQ(online, pixels("editor-main-online.png"));
	instance.getInterfaceBase()->getHistory(labels, position);
	EXPECT_EQ(steps, labels.count());
}

// The switches over the real instance: a click is one host gesture on the switch's parameter and
// one undo step; a second click switches back. Vintage is one setting for every channel group: the
// host parameters of the other groups take the value too, as values the host did not set.
TEST_F(CUserInterface, TheSwitchesToggleTheEnginesParametersInOneStepEach)
{
	CHostRecordingInstance instance;
	ASSERT_EQ("", instance.initError);
	instance.connectInterface();
	instance.start(48000.0, 2);
	zem::CObject* instanceRoot = instance.getInstanceRoot();
	CPaintedEditor editor;
	ASSERT_EQ("", editor.open(0, 1.0, &instanceRoot));
	const struct
	{
		const char* view;
		const char* param;
		const char* host;
		std::vector<const char*> alsoTold;
		const char* undoLabel;
	} switches[] = {{"buttons.bypass", "bypass-enable", "Bypass", {}, "Bypass change"},
		{"buttons.vintage", "modKespCompressor.vintcomp", "1Vintag", {"2Vintag", "3Vintag", "4Vintag"},
			"Vintage compression enable change"},
		{"buttons.feedback", "modKespCompressor.feedback", "1Fback", {}, "Feedback change (1)"}};
	for (const auto& c : switches)
	{
		SCOPED_TRACE(c.view);
		auto* button = dynamic_cast<zem::CButton*>(editor.view(c.view));
		ASSERT_NE(nullptr, button);
		EXPECT_FALSE(button->isDisabled());
		zem::CStringList labels;
		std::int32_t position = 0;
		instance.getInterfaceBase()->getHistory(labels, position);
		const int steps = labels.count();
		const std::string index = std::to_string(instance.hostIndex(c.host));
		ASSERT_NE("-1", index);
		const auto click = [&] {
			zem::CAttrMap params;
			EXPECT_EQ("", zem_test::takeText(button->runEvent(zem::CString("mouse-press"), params)));
			EXPECT_EQ("", zem_test::takeText(button->runEvent(zem::CString("mouse-release"), params)));
		};
		for (const double value : {1.0, 0.0})
		{
			instance.hostCalls.clear();
			click();
			EXPECT_EQ(value, instance.value(c.param));
			EXPECT_EQ(value != 0.0, button->getIsActive());
			const std::string valueText = value != 0.0 ? " 1.0000" : " 0.0000";
			std::vector<std::string> expected = {"begin " + index, "perform " + index + valueText};
			for (const char* other : c.alsoTold)
				expected.push_back("perform " + std::to_string(instance.hostIndex(other)) + valueText);
			expected.push_back("end " + index);
			// The host parameters of one setting are told in no particular order.
			std::vector<std::string> told = instance.hostCalls;
			if (told.size() > 2)
				std::sort(told.begin() + 1, told.end() - 1);
			std::sort(expected.begin() + 1, expected.end() - 1);
			EXPECT_EQ(expected, told);
		}
		instance.getInterfaceBase()->getHistory(labels, position);
		ASSERT_EQ(steps + 2, labels.count());
		EXPECT_EQ(c.undoLabel, zem_test::text(*labels[labels.count() - 1]));
	}
	EXPECT_EQ(2, instance.hostIndex("1Vintag")) << "the host knows the vintage switch by its id";
}

// The A/B button over the real instance: a click exchanges the instance's states and shows B, its
// copy button follows; a second click returns to A.
TEST_F(CUserInterface, TheABButtonExchangesTheInstancesStates)
{
	CHostRecordingInstance instance;
	ASSERT_EQ("", instance.initError);
	instance.connectInterface();
	instance.start(48000.0, 2);
	zem::CObject* instanceRoot = instance.getInstanceRoot();
	CPaintedEditor editor;
	ASSERT_EQ("", editor.open(0, 1.0, &instanceRoot));
	auto* ab = dynamic_cast<zem::CButtonAB*>(editor.view("buttons.ab"));
	zem::CView* copy = editor.view("buttons.ab-copy");
	ASSERT_NE(nullptr, ab);
	ASSERT_NE(nullptr, copy);
	EXPECT_FALSE(ab->isDisabled());
	zem::CAttrMap params;
	for (const double state : {1.0, 0.0})
	{
		EXPECT_EQ("", zem_test::takeText(ab->runEvent(zem::CString("mouse-press"), params)));
		EXPECT_EQ("", zem_test::takeText(ab->runEvent(zem::CString("mouse-release"), params)));
		EXPECT_EQ(state, instance.value("ab-state"));
		EXPECT_EQ(state == 0.0, ab->getIsA());
		EXPECT_EQ(state != 0.0, copy->isStateActive(zem::CString("b-state")));
		EXPECT_EQ(state != 0.0 ? "B" : "A", zem_test::text(copy->getAttrString("title-a")));
	}
	// The states really trade places: a threshold set in A is back after a round trip through
	// B, whose own threshold comes back with the next click.
	instance.set("modKespCompressor.threshold", -30.0);
	const auto click = [&] {
		EXPECT_EQ("", zem_test::takeText(ab->runEvent(zem::CString("mouse-press"), params)));
		EXPECT_EQ("", zem_test::takeText(ab->runEvent(zem::CString("mouse-release"), params)));
	};
	click();
	instance.set("modKespCompressor.threshold", -6.0);
	click();
	EXPECT_NEAR(-30.0, instance.value("modKespCompressor.threshold"), 1e-9);
	click();
	EXPECT_NEAR(-6.0, instance.value("modKespCompressor.threshold"), 1e-9);
	EXPECT_EQ(1.0, instance.value("ab-state"));
	// The copy: B's values (in front) go over A's, so the next switch shows the same threshold.
	EXPECT_EQ("", zem_test::takeText(copy->runEvent(zem::CString("mouse-press"), params)));
	EXPECT_EQ("", zem_test::takeText(copy->runEvent(zem::CString("mouse-release"), params)));
	click();
	EXPECT_EQ(0.0, instance.value("ab-state"));
	EXPECT_NEAR(-6.0, instance.value("modKespCompressor.threshold"), 1e-9) << "A took B's threshold";
}

// The oversampling button over the real instance: it shows the engine's factor; a choice from its
// popup is one host gesture and one undo step; the right button toggles between the default and
// the factor chosen before.
TEST_F(CUserInterface, TheOversamplingButtonChoosesAndTogglesTheFactor)
{
	CHostRecordingInstance instance;
	ASSERT_EQ("", instance.initError);
	instance.connectInterface();
	instance.start(48000.0, 2);
	zem::CObject* instanceRoot = instance.getInstanceRoot();
	// Declared after the instance: the editor goes first.
	CPaintedEditor editor;
	ASSERT_EQ("", editor.open(0, 1.0, &instanceRoot));
	zem::CView* button = editor.view("buttons.oversampling.object0.button");
	zem::CView* label = editor.view("buttons.oversampling.object0.button.label");
	ASSERT_NE(nullptr, button);
	ASSERT_NE(nullptr, label);
	const auto shown = [&] { return zem_test::text(label->getAttrString("title")); };
	EXPECT_EQ("1X", shown());
	EXPECT_EQ(1.0, instance.value("oversampling"));
	EXPECT_FALSE(editor.view("buttons.oversampling")->isDisabled());
	EXPECT_FALSE(button->isStateActive(zem::CString("error")));

	zem::CStringList labels;
	std::int32_t position = 0;
	instance.getInterfaceBase()->getHistory(labels, position);
	const int steps = labels.count();
	instance.hostCalls.clear();
	// The popup list hands its result to the button that opened it, which passes it on.
	zem::CAttrMap result;
	result.findOrInsertCStr("index")->value.setInt(3);
	ASSERT_EQ("", zem_test::takeText(button->runEvent(zem::CString("popup-result"), result)));
	EXPECT_EQ(3.0, instance.value("oversampling"));
	EXPECT_EQ("4X", shown());
	instance.getInterfaceBase()->getHistory(labels, position);
	ASSERT_EQ(steps + 1, labels.count());
	EXPECT_EQ("Oversampling change", zem_test::text(*labels[labels.count() - 1]));
	const std::string index = std::to_string(instance.hostIndex("Oversmp"));
	ASSERT_NE("-1", index);
	EXPECT_EQ((std::vector<std::string>{"begin " + index, "perform " + index + " 0.7500", "end " + index}), instance.hostCalls);

	// A right click on the button, as the window delivers it: the default, then back.
	bool sawMorph = false;
	ASSERT_TRUE(editor.settleHeadless(sawMorph)) << editor.describe();
	const zem::CIntRect place = button->getDrawRegion(1)->rect;
	const zem::CNativeWindowFrame frame = editor.renderer->nativeWindow->frame();
	const auto rightClick = [&] {
		for (bool down : {true, false})
		{
			zem::CAttrMap params;
			params.findOrInsertCStr("x")->value.setDouble(frame.x + place.x + place.width / 2.0);
			params.findOrInsertCStr("y")->value.setDouble(frame.y + place.y + place.height / 2.0);
			params.findOrInsertCStr("button")->value.setInt(82);
			params.findOrInsertCStr("is-button-down")->value.setInt(down ? 1 : 0);
			EXPECT_EQ("", zem_test::takeText(editor.renderer->runEvent(zem::CString("mouse-button"), params)));
		}
	};
	rightClick();
	EXPECT_EQ(1.0, instance.value("oversampling"));
	EXPECT_EQ("1X", shown());
	rightClick();
	EXPECT_EQ(3.0, instance.value("oversampling"));
	EXPECT_EQ("4X", shown());
}


// Every title of the button row fits its button with room for the frame on both sides, at both
// scales: the factors of the oversampling drop-down as well as the switches' titles.
TEST_F(CUserInterface, TheButtonRowsTitlesFitTheirButtons)
{
	for (const double scale : {1.0, 2.0})
	{
		SCOPED_TRACE(scale);
		CPaintedEditor editor;
		ASSERT_EQ("", editor.open(0, scale));
		bool sawMorph = false;
		ASSERT_TRUE(editor.settleHeadless(sawMorph)) << editor.describe();
		const auto fits = [&](const char* buttonPath, const char* captionPath) {
			const zem::CView* button = editor.view(buttonPath);
			auto* caption = dynamic_cast<zem::CCaption*>(editor.view(captionPath));
			ASSERT_NE(nullptr, button) << buttonPath;
			ASSERT_NE(nullptr, caption) << captionPath;
			double width = 0.0;
			double height = 0.0;
			caption->getCaptionText().measure(width, height, false);
			EXPECT_GT(width, 0.0) << captionPath;
			EXPECT_LE(width + 5.0 * scale, button->getDrawRegion(1)->rect.width)
				<< captionPath << " \"" << zem_test::text(caption->getAttrString("title")) << "\"";
		};
		for (const char* name : {"bypass", "vintage", "feedback"})
			fits((std::string("buttons.") + name).c_str(), (std::string("buttons.") + name + ".label").c_str());
		// The channel-group selector shows each name the instance gives its groups whole.
		zem::CView* group = editor.view("title-bar.selector-group-minimal2.value-selector.object0.button");
		ASSERT_NE(nullptr, group);
		for (const char* name : {"STEREO", "MULTI", "MONO", "G-8"})
		{
			ASSERT_EQ("", zem_test::takeText(group->setAttr(zem::CString("title"), zem::CString(name), true)));
			ASSERT_TRUE(editor.settleHeadless(sawMorph)) << editor.describe();
			fits("title-bar.selector-group-minimal2.value-selector.object0.button",
				"title-bar.selector-group-minimal2.value-selector.object0.button.label");
		}
		zem::CView* dropDown = editor.view("buttons.oversampling.object0.button");
		ASSERT_NE(nullptr, dropDown);
		for (const char* factor : {"Auto", "1X", "2X", "4X", "8X"})
		{
			ASSERT_EQ("", zem_test::takeText(dropDown->setAttr(zem::CString("title"), zem::CString(factor), true)));
			ASSERT_TRUE(editor.settleHeadless(sawMorph)) << editor.describe();
			fits("buttons.oversampling.object0.button", "buttons.oversampling.object0.button.label");
		}
	}
}

// build/test-output/buttons.png: the editor's buttons as the product draws them at scale 2, one
// tile each: the bypass switch normal, hovered, pushed and on; the vintage switch disabled; the
// colour editor's check box off and on; the A/B button with its copy button in A and in B; the
// oversampling drop-down closed and open. Tiles of different states differ.
TEST_F(CUserInterface, TheButtonsLooksArePictured)
{
	CHostRecordingInstance instance;
	ASSERT_EQ("", instance.initError);
	instance.connectInterface();
	instance.start(48000.0, 2);
	zem::CObject* instanceRoot = instance.getInstanceRoot();
	constexpr double kScale = 2.0;
	zem_test::CLogCapture log;
	CPaintedEditor editor;
	ASSERT_EQ("", editor.open(0, kScale, &instanceRoot));
	auto* shared = dynamic_cast<zem::CWindowSharedData*>(editor.root->findObject(zem::CString("ui.window-shared-data")));
	ASSERT_NE(nullptr, shared);
	const int margin = static_cast<int>(4 * kScale);
	std::deque<zem::CLinearBitmap> tiles;
	// The rectangle of the views with a margin, cut from a picture of the window.
	const auto cut = [&](const zem::CLinearBitmap& picture, std::initializer_list<const zem::CView*> views) {
		zem::CIntRect r = views.begin()[0]->getDrawRegion(1)->rect;
		for (const zem::CView* view : views)
		{
			const zem::CIntRect v = view->getDrawRegion(1)->rect;
			const int right = std::max(r.x + r.width, v.x + v.width);
			const int bottom = std::max(r.y + r.height, v.y + v.height);
			r.x = std::min(r.x, v.x);
			r.y = std::min(r.y, v.y);
			r.width = right - r.x;
			r.height = bottom - r.y;
		}
		r = {r.x - margin, r.y - margin, r.width + 2 * margin, r.height + 2 * margin};
		zem::CLinearBitmap& tile = tiles.emplace_back();
		zem::CErrorChain::release(tile.resize(r.width, r.height, true));
		tile.copyRect(picture, -r.x, -r.y, r);
		makeOpaque(tile);
	};
	const auto mainWindowTile = [&](std::initializer_list<const zem::CView*> views) {
		bool sawMorph = false;
		ASSERT_TRUE(editor.settleHeadless(sawMorph)) << editor.describe();
		cut(editor.renderer->nativeWindow->presentView()->screen, views);
	};
	const auto differ = [&](std::size_t a, std::size_t b) {
		if (tiles[a].width != tiles[b].width || tiles[a].height != tiles[b].height)
			return true;
		int differing = 0;
		for (int y = 0; y < tiles[a].height; ++y)
			for (int x = 0; x < tiles[a].width; ++x)
				differing += tiles[a].pixelWord(x, y) != tiles[b].pixelWord(x, y) ? 1 : 0;
		return differing > 20;
	};

	auto* bypass = dynamic_cast<zem::CButton*>(editor.view("buttons.bypass"));
	ASSERT_NE(nullptr, bypass);
	mainWindowTile({bypass});
	ASSERT_EQ("", zem_test::takeText(shared->setHoverView(bypass)));
	mainWindowTile({bypass});
	zem::CAttrMap params;
	ASSERT_EQ("", zem_test::takeText(bypass->runEvent(zem::CString("mouse-press"), params)));
	mainWindowTile({bypass});
	ASSERT_EQ("", zem_test::takeText(bypass->runEvent(zem::CString("mouse-release"), params)));
	ASSERT_EQ("", zem_test::takeText(shared->setHoverView(editor.view("title-bar.title"))));
	ASSERT_TRUE(bypass->getIsActive());
	mainWindowTile({bypass});
	zem::CView* vintage = editor.view("buttons.vintage");
	ASSERT_NE(nullptr, vintage);
	ASSERT_EQ("", zem_test::takeText(vintage->setAttrInt(zem::CString("is-disabled"), 1, true)));
	mainWindowTile({vintage});
	EXPECT_TRUE(vintage->isDisabled());
	// Enabled again, only to compare: that tile leaves the picture.
	ASSERT_EQ("", zem_test::takeText(vintage->setAttrInt(zem::CString("is-disabled"), 0, true)));
	mainWindowTile({vintage});
	EXPECT_TRUE(differ(4, 5)) << "the vintage switch disabled and enabled";
	tiles.pop_back();
	for (std::size_t other : {1u, 2u, 3u, 4u})
		EXPECT_TRUE(differ(0, other)) << "tile " << other;
	EXPECT_TRUE(differ(1, 2));

	// The check box of the colour editor, on a colour that can be switched off and on.
	auto* mainWindow = dynamic_cast<zem::CView*>(editor.root->findObject(zem::CString("ui.main-window")));
	ASSERT_NE(nullptr, mainWindow);
	zem::CObject* window = nullptr;
	ASSERT_EQ("", zem_test::takeText(mainWindow->createChild(window, zem::CString("ui:uicolor-editor"), zem::CString("buttons-picture"), true)));
	auto* colourEditor = dynamic_cast<zem::CView*>(window);
	ASSERT_NE(nullptr, colourEditor);
	auto* picker = dynamic_cast<zem::CColorPicker*>(window->findObject(zem::CString(".color-picker")));
	ASSERT_NE(nullptr, picker);
	auto* entries = dynamic_cast<zem::CValueList*>(editor.root->findObject(zem::CString("ui.palette.color-list")));
	auto* list = dynamic_cast<zem::CTextView*>(picker->findObject(zem::CString(".color-selector.list")));
	ASSERT_NE(nullptr, entries);
	ASSERT_NE(nullptr, list);
	zem::CButton* checkBox = picker->enabledCheckbox.get();
	ASSERT_NE(nullptr, checkBox);
	zem_test::CViewPaintHarness harness(colourEditor, 0);
	harness.openWindow(640, 420, kScale);
	for (const char* name : {";LargerPanelBorder", ";FlatPanels"})
	{
		int row = -1;
		for (int i = 0; i < entries->getValues().count() && row < 0; ++i)
			row = zem_test::text(*entries->getValues()[i]).find(name) != std::string::npos ? i : -1;
		ASSERT_GE(row, 0) << name;
		list->wrapper->setSelectedParagraph(row);
		ASSERT_EQ("", zem_test::takeText(picker->onColorIndexUpdate()));
		harness.invalidateAll();
		EXPECT_GT(harness.paint(), 0);
		zem::CLinearBitmap picture;
		harness.compose(picture);
		cut(picture, {checkBox});
	}
	EXPECT_TRUE(checkBox->getIsActive());
	EXPECT_TRUE(differ(5, 6)) << "the check box off and on";
	window->release();

	// A/B in A, then in B after a click; the drop-down closed, then open.
	auto* ab = dynamic_cast<zem::CButtonAB*>(editor.view("buttons.ab"));
	zem::CView* copy = editor.view("buttons.ab-copy");
	ASSERT_NE(nullptr, ab);
	ASSERT_NE(nullptr, copy);
	mainWindowTile({ab, copy});
	ASSERT_EQ("", zem_test::takeText(ab->runEvent(zem::CString("mouse-press"), params)));
	ASSERT_EQ("", zem_test::takeText(ab->runEvent(zem::CString("mouse-release"), params)));
	ASSERT_FALSE(ab->getIsA());
	mainWindowTile({ab, copy});
	EXPECT_TRUE(differ(7, 8)) << "A/B in A and in B";
	auto* dropDown = dynamic_cast<zem::CButton*>(editor.view("buttons.oversampling.object0.button"));
	ASSERT_NE(nullptr, dropDown);
	mainWindowTile({dropDown});
	ASSERT_EQ("", zem_test::takeText(dropDown->runEvent(zem::CString("mouse-press"), params)));
	ASSERT_TRUE(dropDown->getIsActive());
	mainWindowTile({dropDown});
	EXPECT_TRUE(differ(9, 10)) << "the drop-down closed and open";

	// One row of tiles on the panel's colour.
	int width = margin;
	int height = 0;
	for (const zem::CLinearBitmap& tile : tiles)
	{
		width += tile.width + margin;
		height = std::max(height, tile.height);
	}
	zem::CLinearBitmap row;
	zem::CErrorChain::release(row.resize(width, height + 2 * margin, true));
	for (int y = 0; y < row.height; ++y)
		for (int x = 0; x < row.width; ++x)
			std::memcpy(row.pixelAt(x, y), tiles[0].pixelAt(0, 0), 4);
	int x = margin;
	for (const zem::CLinearBitmap& tile : tiles)
	{
		row.copyRect(tile, x, margin + (height - tile.height) / 2, {0, 0, tile.width, tile.height});
		x += tile.width + margin;
	}
	EXPECT_TRUE(zem_test::writePngRgba(std::string(ZEM_TEST_OUTPUT_DIR "/buttons.png"), row));
	// Every layer of the buttons' art finds its colour, in every state pictured. (The colour
	// editor's list asks for "Invisible" for its markers itself: not a button's.)
	for (const std::string& line : log.lines)
	{
		EXPECT_EQ(std::string::npos, line.find("WRONG")) << line;
		const bool isListMarker = line.find("'Invisible'") != std::string::npos;
		EXPECT_TRUE(isListMarker || line.find("Color not found") == std::string::npos) << line;
	}
}

// The oversampling drop-down by pointer, headless over the real instance: with the wheel on lists
// a notch down steps to the next factor as one host gesture and one undo step; a press opens the
// popup list (the button shows active while it is open) and a click on "8X" writes 1.0 and
// closes it.
TEST_F(CUserInterface, TheOversamplingDropDownStepsOnTheWheelAndPicksFromItsPopup)
{
	CHostRecordingInstance instance;
	ASSERT_EQ("", instance.initError);
	instance.connectInterface();
	instance.start(48000.0, 2);
	zem::CObject* instanceRoot = instance.getInstanceRoot();
	CPaintedEditor editor;
	ASSERT_EQ("", editor.open(0, 1.0, &instanceRoot));
	auto* button = dynamic_cast<zem::CButton*>(editor.view("buttons.oversampling.object0.button"));
	ASSERT_NE(nullptr, button);
	auto* wheelSetting = dynamic_cast<zem::CSharedAttribute*>(editor.root->findObject(zem::CString("ui.global-data.is-mouse-wheel-on-lists")));
	ASSERT_NE(nullptr, wheelSetting);
	ASSERT_EQ("", zem_test::takeText(wheelSetting->storeValue(zem::CString("true"))));
	auto* settings = dynamic_cast<zem::CGlobalSettings*>(editor.root->findObject(zem::CString("ui.global-settings")));
	ASSERT_NE(nullptr, settings);
	zem::CMainLoop* loop = zem::CMainLoop::main();
	ASSERT_NE(nullptr, loop);
	const auto pumpUntil = [&](const std::function<bool()>& done) { return CXServerSession::pumpUntil(loop, done); };
	// The stored setting reaches the editor's settings through the main loop.
	ASSERT_TRUE(pumpUntil([&] { return settings->isMouseWheelOnLists(); }));
	bool sawMorph = false;
	ASSERT_TRUE(editor.settleHeadless(sawMorph)) << editor.describe();
	EXPECT_EQ(1, button->getAttrInt("selected-item"));
	ASSERT_EQ(1, instance.hostIndex("Oversmp"));

	const zem::CIntRect place = button->getDrawRegion(1)->rect;
	const double centreX = place.x + place.width / 2.0;
	const double centreY = place.y + place.height / 2.0;
	zem::CStringList history;
	std::int32_t position = 0;
	instance.getInterfaceBase()->getHistory(history, position);
	const int steps = history.count();
	instance.hostCalls.clear();
	zem::CAttrMap notch = pointerAt(editor.renderer, centreX, centreY);
	notch.findOrInsertCStr("delta")->value.setInt(-1);
	ASSERT_EQ("", zem_test::takeText(editor.renderer->runEvent(zem::CString("mouse-wheel"), notch)));
	EXPECT_EQ(2.0, instance.value("oversampling"));
	EXPECT_EQ((std::vector<std::string>{"begin 1", "perform 1 0.5000", "end 1"}), instance.hostCalls);
	instance.getInterfaceBase()->getHistory(history, position);
	EXPECT_EQ(steps + 1, history.count());
	EXPECT_EQ(2, button->getAttrInt("selected-item"));
	EXPECT_EQ("2X", zem_test::text(button->getAttrString("title")));

	// A press opens the popup list; the release after it changes nothing.
	instance.hostCalls.clear();
	clickAt(editor.renderer, centreX, centreY);
	zem::CTextView* list = nullptr;
	for (int i = 0; i < button->getChildCount() && list == nullptr; ++i)
		list = dynamic_cast<zem::CTextView*>(button->getChild(i)->findObject(zem::CString(".list")));
	ASSERT_NE(nullptr, list);
	EXPECT_TRUE(button->getIsActive());
	EXPECT_FALSE(button->getIsPressed());
	EXPECT_TRUE(instance.hostCalls.empty());
	zem::CWindowRenderer* popup = list->getWindowRenderer();
	ASSERT_NE(nullptr, popup);
	auto* popupWindow = dynamic_cast<zem::CHeadlessWindow*>(popup->nativeWindow);
	ASSERT_NE(nullptr, popupWindow);
	zem::CErrorChain::logAndRelease(popup->onRenderTimer());
	popupWindow->paintInvalidated();
	ASSERT_EQ(5, list->wrapper->getParagraphCount());
	EXPECT_EQ("8X", zem_test::text(list->wrapper->getParagraph(4).text));
	const zem::CTextLine* line = list->wrapper->getParagraph(4).lines.isEmpty() ? nullptr : list->wrapper->getParagraph(4).lines[0];
	ASSERT_NE(nullptr, line);
	const zem::CAreaRect& area = list->viewArea()->totalRect();
	clickAt(popup, area.x + 10.0, area.y + line->startY + line->height / 2.0);
	EXPECT_EQ(4.0, instance.value("oversampling"));
	EXPECT_EQ((std::vector<std::string>{"begin 1", "perform 1 1.0000", "end 1"}), instance.hostCalls);
	instance.getInterfaceBase()->getHistory(history, position);
	EXPECT_EQ(steps + 2, history.count());
	EXPECT_EQ("8X", zem_test::text(button->getAttrString("title")));
	EXPECT_TRUE(pumpUntil([&] { return !button->getIsActive(); }));
}


// What of the main window is real and what is still a place (a plain view of its size and
// colour, for the controls to come); build/test-output/editor-main.png shows it. Real: the window
// title and the status line (text views), the two panels (frames with their captions), the eight
// knob captions and the meter captions, the three level meters and their rulers over their ranges, the oversampling
// selector (a control array whose popup list reads the factors), the eight knobs on their
// parameters, the meters panel's offline switch, the colour editor's and the settings window's
// buttons, and the plug-in control behind the A/B and reset commands.
TEST_F(CUserInterface, TheMainWindowListsWhatIsRealAndWhatStaysAPlace)
{
	ASSERT_EQ("", open(0));
	const auto find = [&](const std::string& path) {
		return root->findObject(zem::CString(("ui.main-window.c." + path).c_str()));
	};
	const std::vector<std::pair<std::string, std::string>> texts{
		{"title-bar.title", "Kesp Compressor"},
		{"window-status.frame.label", ""},
	};
	ASSERT_EQ(texts.size(), std::size(kTextViews) + 1);
	for (const auto& [path, title] : texts)
	{
		auto* view = dynamic_cast<zem::CTextView*>(find(path));
		ASSERT_NE(nullptr, view) << path;
		EXPECT_EQ(title, zem_test::text(view->getAttrString("title"))) << path;
	}
	const std::vector<std::pair<std::string, std::string>> captions{
		{"body.knobs.title.text", "Compressor"},
		{"body.meters.title.text", "Levels"},
		{"body.knobs.row-1.threshold.caption", "Threshold"},
		{"body.knobs.row-1.ratio.caption", "Ratio"},
		{"body.knobs.row-1.knee.caption", "Knee"},
		{"body.knobs.row-1.attack.caption", "Attack"},
		{"body.knobs.row-2.release.caption", "Release"},
		{"body.knobs.row-2.punch.caption", "Punch"},
		{"body.knobs.row-2.outgain.caption", "Output"},
		{"body.knobs.row-2.drymix.caption", "Dry mix"},
		{"body.meters.input-meter.caption", "In"},
		{"body.meters.gain-reduction-meter.caption", "GR"},
		{"body.meters.output-meter.caption", "Out"},
		{"body.keyfilter.title.text", "Key filter"},
	};
	ASSERT_EQ(captions.size(), std::size(kCaptions));
	for (const auto& [path, title] : captions)
	{
		auto* caption = dynamic_cast<zem::CCaption*>(find(path));
		ASSERT_NE(nullptr, caption) << path;
		EXPECT_EQ(title, zem_test::text(caption->getAttrString("title"))) << path;
	}
	for (const char* panel : {"body.knobs", "body.meters", "body.keyfilter"})
		EXPECT_NE(nullptr, dynamic_cast<zem::CFrame*>(find(panel))) << panel;
	for (const char* ruler : {"body.meters.input-meter.ruler", "body.meters.gain-reduction-meter.ruler",
			 "body.meters.output-meter.ruler", "body.keyfilter.ruler-spectrum", "body.keyfilter.ruler-freq"})
		EXPECT_NE(nullptr, dynamic_cast<zem::CRuler*>(find(ruler))) << ruler;
	EXPECT_NE(nullptr, dynamic_cast<zem::CSpectrumContainer*>(find("body.keyfilter.plot.switched-view")));
	// The three level meters, each on its stream, scaling its ruler.
	for (const char* meter : {"input-meter", "gain-reduction-meter", "output-meter"})
	{
		auto* levelMeter = dynamic_cast<zem::CLevelMeter*>(find(std::string("body.meters.") + meter + ".meter"));
		ASSERT_NE(nullptr, levelMeter) << meter;
		ASSERT_EQ(1, levelMeter->getListeners().count()) << meter;
		EXPECT_TRUE(levelMeter->isVertical()) << meter;
	}
	for (const char* ruler : {"body.keyfilter.ruler-gain"})
		EXPECT_NE(nullptr, dynamic_cast<zem::CRuler*>(find(ruler))) << ruler;
	EXPECT_NE(nullptr, dynamic_cast<zem::CGraph*>(find("body.keyfilter.plot.graph")));
	EXPECT_NE(nullptr, dynamic_cast<zem::CFilterResponse*>(find("body.keyfilter.plot.filter-response")));
	EXPECT_NE(nullptr, dynamic_cast<zem::CGraphLogLines*>(find("body.keyfilter.plot.grid-freq")));
	EXPECT_NE(nullptr, dynamic_cast<zem::CGraphLogLines*>(find("body.keyfilter.plot.grid-gain")));
	EXPECT_NE(nullptr, dynamic_cast<zem::CGraphSampleRate*>(find("body.keyfilter.plot.sample-rate")));

	auto* oversampling = dynamic_cast<zem::CControlArray*>(find("buttons.oversampling"));
	ASSERT_NE(nullptr, oversampling);
	auto* dropDown = dynamic_cast<zem::CButton*>(find("buttons.oversampling.object0.button"));
	ASSERT_NE(nullptr, dropDown);
	EXPECT_NE(nullptr, dropDown->getItemList());
	EXPECT_NE(nullptr, dynamic_cast<zem::CCaption*>(find("buttons.oversampling.object0.button.label")));
	bool hasPopupList = false;
	for (int i = 0; i < oversampling->getChildCount(); ++i)
		hasPopupList = hasPopupList || dynamic_cast<zem::CDynListValueList*>(oversampling->getChild(i)) != nullptr;
	EXPECT_TRUE(hasPopupList) << "the popup list's items";
	EXPECT_NE(nullptr, dynamic_cast<zem::CStateSwitch*>(find("body.offline-switch")));
	auto* colourEditor = dynamic_cast<zem::CViewCommand*>(find("title-bar.colour-editor.open"));
	ASSERT_NE(nullptr, colourEditor);
	EXPECT_EQ("ui:uicolor-editor", zem_test::text(find("title-bar.colour-editor.open.params")->getAttrString("popup-tag")));
	// The settings button's place opens the settings window (credits, scale, filter phase).
	EXPECT_NE(nullptr, dynamic_cast<zem::CViewCommand*>(find("buttons.settings.open")));
	EXPECT_EQ("ui:win-settings", zem_test::text(find("buttons.settings.open.params")->getAttrString("popup-tag")));
	// The preset place: the main drop-down, and the preset manager's button at its right end.
	EXPECT_NE(nullptr, dynamic_cast<zem::CDynListPresets*>(find("buttons.preset.list.presets")));
	EXPECT_NE(nullptr, dynamic_cast<zem::CViewCommand*>(find("buttons.preset.manager.open")));
	EXPECT_EQ("ui:win-preset-manager", zem_test::text(find("buttons.preset.manager.open.params")->getAttrString("popup-tag")));
	EXPECT_NE(nullptr, dynamic_cast<zem::CPluginControl*>(root->findObject(zem::CString("ui.plugin-control"))));
	EXPECT_NE(nullptr, dynamic_cast<zem::CButton*>(find("buttons.bypass")));
	EXPECT_NE(nullptr, dynamic_cast<zem::CButtonAB*>(find("buttons.ab")));
	EXPECT_NE(nullptr, dynamic_cast<zem::CButton*>(find("buttons.ab-copy")));
	EXPECT_NE(nullptr, dynamic_cast<zem::CUIParam*>(find("buttons.bypass.ui-param-activity")));
	// The eight knobs, each on its parameter's bridge with its own swatch colour.
	const char* const knobs[] = {"row-1.threshold", "row-1.ratio", "row-1.knee", "row-1.attack", "row-2.release",
		"row-2.punch", "row-2.outgain", "row-2.drymix"};
	for (int i = 0; i < 8; ++i)
	{
		const std::string path = std::string("body.knobs.") + knobs[i] + ".knob.knob-base";
		auto* knob = dynamic_cast<zem::CKnob*>(find(path));
		ASSERT_NE(nullptr, knob) << path;
		const std::string name = std::string(knobs[i]).substr(6);
		EXPECT_EQ("ui." + name + "-bridge", zem_test::text(knob->getAttrString("bridge"))) << path;
		EXPECT_EQ(i, knob->getAttrInt("color-index")) << path;
		EXPECT_NE(nullptr, knob->getController()) << path;
		// Its value readout: typed on a click, stepped by the wheel, never dragged (the knob drags).
		auto* readout = dynamic_cast<zem::CReadOut*>(find(path + ".readout"));
		ASSERT_NE(nullptr, readout) << path;
		EXPECT_EQ(knob->getAttrString("bridge"), readout->getAttrString("bridge")) << path;
		EXPECT_NE(nullptr, readout->getController()) << path;
		EXPECT_TRUE(readout->isDragDisabled()) << path;
	}
	auto* instanceName = dynamic_cast<zem::CReadOut*>(find("title-bar.instance-name"));
	ASSERT_NE(nullptr, instanceName);
	EXPECT_NE(nullptr, instanceName->getDefaultUIParam()) << "the host's track name while the name is empty";
	
	// The undo bar: undo, redo and the drop-down of every step on the history list.
	EXPECT_NE(nullptr, dynamic_cast<zem::CHistory*>(find("buttons.history")));
	EXPECT_NE(nullptr, dynamic_cast<zem::CValueList*>(find("buttons.history.history-list")));
	EXPECT_EQ("ui:window-app-popup-list", zem_test::text(find("buttons.history.button-select.open.params")->getAttrString("popup-tag")));
	EXPECT_NE(nullptr, dynamic_cast<zem::CInstancePresetSelector*>(find("title-bar.instance-preset-selector")));
	// No place is left: the settings button has its gear, the help button opens the version history.
	EXPECT_NE(nullptr, dynamic_cast<zem::CButton*>(find("buttons.settings")));
	EXPECT_NE(nullptr, dynamic_cast<zem::CButton*>(find("buttons.help")));
	EXPECT_EQ("ui:whats-new", zem_test::text(find("buttons.help.open.params")->getAttrString("popup-tag")));
	// The key filter's plot holds the spectrum container, the response graph and its grid.
	EXPECT_TRUE(typeid(*find("body.keyfilter.plot")) == typeid(zem::CView));
}

// The undo bar over the real instance: a threshold change is one step; undo brings the value
// back exactly and enables redo, redo repeats it, and the drop-down's first entry undoes all.
TEST_F(CUserInterface, TheUndoBarMovesThroughTheInstancesHistory)
{
	zem_test::CLogCapture log;
	CHostRecordingInstance instance;
	ASSERT_EQ("", instance.initError);
	instance.connectInterface();
	instance.start(48000.0, 2);
	zem::CObject* instanceRoot = instance.getInstanceRoot();
	CPaintedEditor editor;
	ASSERT_EQ("", editor.open(0, 2.0, &instanceRoot));
	auto* connector = dynamic_cast<zem::CParamInterfaceClientConnector*>(editor.root->findObject(zem::CString("ui.interface-client-connector")));
	ASSERT_NE(nullptr, connector);
	auto* history = dynamic_cast<zem::CHistory*>(editor.view("buttons.history"));
	ASSERT_NE(nullptr, history);
	zem::CView* undo = editor.view("buttons.history.button-undo");
	zem::CView* redo = editor.view("buttons.history.button-redo");
	auto* list = dynamic_cast<zem::CValueList*>(editor.root->findObject(zem::CString("ui.main-window.c.buttons.history.history-list")));
	ASSERT_NE(nullptr, list);
	connector->pollBaseData();
	EXPECT_TRUE(undo->isDisabled());
	EXPECT_TRUE(redo->isDisabled());

	// The threshold set through the interface client, as a knob's drag sets it.
	std::string error;
	zem::CUIParam* threshold = addBridgedParam(editor.root, "test-knob", "threshold-bridge", error);
	ASSERT_EQ("", error);
	ASSERT_NE(nullptr, threshold);
	ASSERT_TRUE(threshold->isUIParamActive());
	const double before = instance.value("modKespCompressor.threshold");
	threshold->beginEdit();
	threshold->setNormValue(0, -1, 0.5);
	threshold->endEdit();
	const double changed = instance.value("modKespCompressor.threshold");
	ASSERT_NE(before, changed);
	connector->pollBaseData();
	ASSERT_EQ(2, list->getValues().count());
	EXPECT_EQ("Threshold change (1)", zem_test::text(*list->getValues()[1]));
	EXPECT_FALSE(undo->isDisabled());
	EXPECT_TRUE(redo->isDisabled());

	const auto click = [](zem::CView* button) {
		zem::CAttrMap params;
		EXPECT_EQ("", zem_test::takeText(button->runEvent(zem::CString("mouse-press"), params)));
		EXPECT_EQ("", zem_test::takeText(button->runEvent(zem::CString("mouse-release"), params)));
	};
	click(undo);
	EXPECT_EQ(before, instance.value("modKespCompressor.threshold"));
	connector->pollBaseData();
	EXPECT_TRUE(undo->isDisabled());
	EXPECT_FALSE(redo->isDisabled());
	click(redo);
	EXPECT_EQ(changed, instance.value("modKespCompressor.threshold"));
	connector->pollBaseData();
	EXPECT_EQ(1, editor.view("buttons.history.button-select")->getAttrInt("selected-item"));

	// Entry 0 of the drop-down, by pointer: everything undone.
	zem::CView* select = editor.view("buttons.history.button-select");
	const zem::CIntRect place = select->getDrawRegion(1)->rect;
	clickAt(editor.renderer, place.x + place.width / 2.0, place.y + place.height / 2.0);
	zem::CTextView* entries = nullptr;
	for (int i = 0; i < select->getChildCount() && entries == nullptr; ++i)
		entries = dynamic_cast<zem::CTextView*>(select->getChild(i)->findObject(zem::CString(".list")));
	ASSERT_NE(nullptr, entries);
	zem::CWindowRenderer* popup = entries->getWindowRenderer();
	ASSERT_NE(nullptr, popup);
	zem::CErrorChain::logAndRelease(popup->onRenderTimer());
	dynamic_cast<zem::CHeadlessWindow*>(popup->nativeWindow)->paintInvalidated();
	ASSERT_EQ(2, entries->wrapper->getParagraphCount());
	EXPECT_EQ("Undo history start", zem_test::text(entries->wrapper->getParagraph(0).text));
	const zem::CTextLine* line = entries->wrapper->getParagraph(0).lines.isEmpty() ? nullptr : entries->wrapper->getParagraph(0).lines[0];
	ASSERT_NE(nullptr, line);
	const zem::CAreaRect& area = entries->viewArea()->totalRect();
	clickAt(popup, area.x + 10.0, area.y + line->startY + line->height / 2.0);
	EXPECT_EQ(before, instance.value("modKespCompressor.threshold"));
	connector->pollBaseData();
	EXPECT_EQ(0, editor.view("buttons.history.button-select")->getAttrInt("selected-item"));
	EXPECT_TRUE(undo->isDisabled());

	// The picture (build/test-output/undo-bar.png): undo dimmed, redo lit, and the title bar's
	// preset stepper shown (as the global setting shows it) beside the channel-group selector.
	zem::CView* stepper = editor.view("title-bar.instance-preset-selector");
	ASSERT_NE(nullptr, stepper);
	ASSERT_EQ("", zem_test::takeText(stepper->setAttr(zem::CString("is-visible"), zem::CString("true"), true)));
	bool sawMorph = false;
	ASSERT_TRUE(editor.settleHeadless(sawMorph)) << editor.describe();
	// Its place, in points: between the instance name and the channel-group selector.
	const auto placeOf = [&](const char* path) {
		const zem::CIntRect r = editor.view(path)->getDrawRegion(1)->rect;
		return std::vector<int>{r.x / 2, r.y / 2, r.width / 2, r.height / 2};
	};
	EXPECT_EQ((std::vector<int>{359, 0, 104, 24}), placeOf("title-bar.instance-preset-selector"));
	EXPECT_EQ((std::vector<int>{359, 1, 16, 22}), placeOf("title-bar.instance-preset-selector.prev"));
	EXPECT_EQ((std::vector<int>{375, 0, 72, 24}), placeOf("title-bar.instance-preset-selector.preset-name.readout"));
	EXPECT_EQ((std::vector<int>{447, 1, 16, 22}), placeOf("title-bar.instance-preset-selector.next"));
	EXPECT_EQ((std::vector<int>{200, 0, 155, 24}), placeOf("title-bar.instance-name"));
	EXPECT_EQ((std::vector<int>{463, 1, 62, 22}), placeOf("title-bar.selector-group-minimal2.value-selector.object0.button"));
	EXPECT_EQ("Default", zem_test::text(editor.view("title-bar.instance-preset-selector.preset-name.readout")->getAttrString("title")));
	const zem::CLinearBitmap& screen = editor.renderer->nativeWindow->presentView()->screen;
	zem::CLinearBitmap top;
	zem::CErrorChain::release(top.resize(screen.width, screen.height * 60 / 476, true));
	top.copyRect(screen, 0, 0, {0, 0, top.width, top.height});
	makeOpaque(top);
	EXPECT_TRUE(zem_test::writePngRgba(std::string(ZEM_TEST_OUTPUT_DIR "/undo-bar.png"), top));
	for (const std::string& line : log.lines)
	{
		EXPECT_EQ(std::string::npos, line.find("Color not found")) << line;
		EXPECT_EQ(std::string::npos, line.find("Target object not found")) << line;
	}
}

// The settings window stays open while its scale drop-down is stepped by the pointer's side
// buttons: the step is a result the drop-down hands itself, from no popup of its own.
TEST_F(CUserInterface, SteppingTheScaleInTheSettingsWindowKeepsTheWindowOpen)
{
	CPaintedEditor editor;
	ASSERT_EQ("", editor.open(0, 1.0));
	auto* shared = dynamic_cast<zem::CWindowSharedData*>(editor.root->findObject(zem::CString("ui.window-shared-data")));
	ASSERT_NE(nullptr, shared);
	ASSERT_EQ("", zem_test::takeText(editor.view("buttons.settings")->runCommand(zem::CString("mouse-release"))));
	zem::CWindowRenderer* settings = shared->getPopupWindow();
	ASSERT_NE(nullptr, settings);
	auto* scale = dynamic_cast<zem::CView*>(
		editor.root->findObject(zem::CString("ui.main-window.c.buttons.settings.popup-1.options.scale.ui-scale-selector2.button")));
	ASSERT_NE(nullptr, scale);
	// The process keeps the stored scale for later editors: it is put back as it was.
	zem::CAppData& local = *zem::CAppData::getLocalScope();
	const zem::CString before = zem::loadAppDataString(local, zem::CString("ui-scale"), zem::CString("1.0000"));
	const std::unique_ptr<const zem::CString, void (*)(const zem::CString*)> restore(
		&before, [](const zem::CString* kept) { zem::saveAppDataString(*zem::CAppData::getLocalScope(), zem::CString("ui-scale"), *kept, nullptr); });
	zem::CAttrMap params;
	params.findOrInsertCStr("xbutton")->value.setInt(1);
	ASSERT_EQ("", zem_test::takeText(scale->runEvent(zem::CString("mouse-xbutton-release"), params)));
	EXPECT_NE(zem_test::text(before), zem_test::text(zem::loadAppDataString(local, zem::CString("ui-scale"), zem::CString())))
		<< "the step is stored";
	EXPECT_EQ(settings, shared->getPopupWindow());
	EXPECT_TRUE(settings->isCreated);
}

// The help button by pointer: a click opens the version history (its releases listed), a second
// click closes it. build/test-output/button-row.png shows the row of buttons with "?" at its end.
TEST_F(CUserInterface, TheHelpButtonOpensTheVersionHistory)
{
	zem_test::CLogCapture log;
	CHostRecordingInstance instance;
	ASSERT_EQ("", instance.initError);
	instance.connectInterface();
	instance.start(48000.0, 2);
	CPaintedEditor editor;
	ASSERT_EQ("", editor.openOverInstance(2.0, instance.getInstanceRoot()));
	const zem::CLinearBitmap& screen = editor.renderer->nativeWindow->presentView()->screen;
	zem::CLinearBitmap row;
	zem::CErrorChain::release(row.resize(screen.width, 2 * 30, true));
	row.copyRect(screen, 0, -2 * 24, {0, 2 * 24, row.width, row.height});
	makeOpaque(row);
	EXPECT_TRUE(zem_test::writePngRgba(std::string(ZEM_TEST_OUTPUT_DIR "/button-row.png"), row));

	auto* shared = dynamic_cast<zem::CWindowSharedData*>(editor.root->findObject(zem::CString("ui.window-shared-data")));
	ASSERT_NE(nullptr, shared);
	zem::CView* help = editor.view("buttons.help");
	ASSERT_NE(nullptr, help);
	const zem::CIntRect place = help->getDrawRegion(1)->rect;
	clickAt(editor.renderer, place.x + place.width / 2.0, place.y + place.height / 2.0);
	zem::CWindowRenderer* popup = shared->getPopupWindow();
	ASSERT_NE(nullptr, popup);
	EXPECT_EQ(help, shared->getPopupOpener());
	EXPECT_TRUE(popup->isPopupWindow);
	auto* title = dynamic_cast<zem::CTextView*>(popup->getRootView()->findObject(zem::CString(".c.title-bar.title")));
	auto* list = dynamic_cast<zem::CTextView*>(popup->getRootView()->findObject(zem::CString(".c.list")));
	ASSERT_NE(nullptr, title);
	ASSERT_NE(nullptr, list);
	EXPECT_EQ("What's New", zem_test::text(title->getAttrString("title")));
	zem::CErrorChain::logAndRelease(popup->onRenderTimer());
	dynamic_cast<zem::CHeadlessWindow*>(popup->nativeWindow)->paintInvalidated();
	EXPECT_GT(list->wrapper->getParagraphCount(), 2) << "the releases";
	clickAt(editor.renderer, place.x + place.width / 2.0, place.y + place.height / 2.0);
	EXPECT_EQ(nullptr, shared->getPopupWindow());
	for (const std::string& line : log.lines)
	{
		EXPECT_EQ(std::string::npos, line.find("Color not found")) << line;
		EXPECT_EQ(std::string::npos, line.find("Target object not found")) << line;
	}
}

// The oversampling button by pointer under X: a click opens the popup list of the factors; a
// click on one sets the engine's factor as one undo step, closes the popup and shows it.
TEST_F(CUserInterface, TheOversamplingPopupListsTheFactorsAndAClickChoosesOne)
{
	CXServerSession xServer("1600x1000x24");
	if (!xServer.hasServer())
		GTEST_SKIP() << "no Xvfb";
	Display* host = xServer.host;
	ASSERT_NE(nullptr, host);
	zem::CMainLoop* loop = zem::CMainLoop::main();
	ASSERT_NE(nullptr, loop);
	ASSERT_EQ("", xServer.runTimersOnMainLoop(loop));
	const auto pumpUntil = [&](const std::function<bool()>& done) { return CXServerSession::pumpUntil(loop, done); };
	{
		CHostRecordingInstance instance;
		ASSERT_EQ("", instance.initError);
		instance.connectInterface();
		instance.start(48000.0, 2);
		zem::CObject* instanceRoot = instance.getInstanceRoot();
		const Window parent = XCreateSimpleWindow(host, DefaultRootWindow(host), 0, 0, 598, 476, 0, 0, 0);
		XMapWindow(host, parent);
		XSync(host, False);
		CPaintedEditor editor;
		ASSERT_EQ("", editor.open(parent, 1.0, &instanceRoot));
		ASSERT_TRUE(pumpUntil([&] { return editor.isStill(); })) << editor.describe();
		zem::CView* button = editor.view("buttons.oversampling.object0.button");
		zem::CView* label = editor.view("buttons.oversampling.object0.button.label");
		ASSERT_NE(nullptr, button);
		EXPECT_EQ("1X", zem_test::text(label->getAttrString("title")));
		zem::CStringList history;
		std::int32_t position = 0;
		instance.getInterfaceBase()->getHistory(history, position);
		const int steps = history.count();

		// Pointer events as the window delivers them, at a point of a window in its own pixels.
		const auto click = [&](zem::CWindowRenderer* window, double x, double y) {
			const zem::CNativeWindowFrame frame = window->nativeWindow->frame();
			zem::CAttrMap move;
			move.findOrInsertCStr("x")->value.setDouble(frame.x + x);
			move.findOrInsertCStr("y")->value.setDouble(frame.y + y);
			EXPECT_EQ("", zem_test::takeText(window->runEvent(zem::CString("mouse-move"), move)));
			for (bool down : {true, false})
			{
				zem::CAttrMap params;
				params.findOrInsertCStr("x")->value.setDouble(frame.x + x);
				params.findOrInsertCStr("y")->value.setDouble(frame.y + y);
				params.findOrInsertCStr("button")->value.setInt(76);
				params.findOrInsertCStr("is-button-down")->value.setInt(down ? 1 : 0);
				EXPECT_EQ("", zem_test::takeText(window->runEvent(zem::CString("mouse-button"), params)));
			}
		};
		const zem::CIntRect place = button->getDrawRegion(1)->rect;
		click(editor.renderer, place.x + place.width / 2.0, place.y + place.height / 2.0);
		zem::CTextView* list = nullptr;
		const auto findList = [&] {
			list = nullptr;
			for (int i = 0; i < button->getChildCount() && list == nullptr; ++i)
				list = dynamic_cast<zem::CTextView*>(button->getChild(i)->findObject(zem::CString(".list")));
			return list != nullptr;
		};
		ASSERT_TRUE(pumpUntil(findList));
		zem::CWindowRenderer* popup = list->getWindowRenderer();
		ASSERT_NE(nullptr, popup);
		std::vector<std::string> items;
		for (int i = 0; i < list->wrapper->getParagraphCount(); ++i)
			items.push_back(zem_test::text(list->wrapper->getParagraph(i).text));
		EXPECT_EQ((std::vector<std::string>{"Auto", "1X", "2X", "4X", "8X"}), items);
		ASSERT_TRUE(pumpUntil([&] { return popup->isCreated && popup->paintCount >= 2; }));
		XSync(popup->nativeWindow->presentView()->display(), False);
		const zem::CNativeWindowFrame popupFrame = popup->nativeWindow->frame();
		zem::CLinearBitmap shown;
		ASSERT_TRUE(readWindow(host, popup->nativeWindow->windowId(), popupFrame.width, popupFrame.height, shown));
		EXPECT_TRUE(zem_test::writePngRgba(std::string(ZEM_TEST_OUTPUT_DIR "/editor-popup.png"), shown));
		// The popup's root frame fills its window in the panel colour, the corners as well as
		// the room around the lines (a plain root view left the window black there).
		auto* popupRoot = dynamic_cast<zem::CFrame*>(popup->getRootView());
		ASSERT_NE(nullptr, popupRoot);
		for (const auto& [x, y] : {std::pair{1, 1}, std::pair{popupFrame.width - 2, popupFrame.height - 2}})
			EXPECT_EQ(zem_test::paletteRgb(editor.root, "Panel", popupRoot->fillShade), zem_test::rgbAt(shown, x, y)) << x << "," << y;

		// "2X": the middle of the third line.
		const zem::CAreaRect& area = list->viewArea()->totalRect();
		const zem::CTextLine* line = list->wrapper->getParagraph(2).lines.isEmpty() ? nullptr : list->wrapper->getParagraph(2).lines[0];
		ASSERT_NE(nullptr, line);
		click(popup, area.x + 10.0, area.y + line->startY + line->height / 2.0);
		EXPECT_EQ(2.0, instance.value("oversampling"));
		instance.getInterfaceBase()->getHistory(history, position);
		ASSERT_EQ(steps + 1, history.count());
		EXPECT_EQ("Oversampling change", zem_test::text(*history[history.count() - 1]));
		EXPECT_TRUE(pumpUntil([&] { return !findList(); }));
		EXPECT_EQ("2X", zem_test::text(label->getAttrString("title")));
		XDestroyWindow(host, parent);
		XSync(host, False);
	}
}

// The on-screen keyboards as the editor's description builds them: each key runs
// "virtual-keyboard-press" on the field that opened the keyboard, and "CAPS" switches the
// keyboard's caps button through that field.
// The settings button opens the settings window; a click on its update button under X asks
// xdg-open for the maker's version-check page (one argument, no shell) and the line beside it
// shows the day, which the local application data keeps for the next editor:
// build/test-output/editor-settings.png shows the window after the check.
TEST_F(CUserInterface, TheSettingsUpdateButtonOpensTheCheckPageAndShowsTheDate)
{
	CXServerSession xServer("1600x1000x24");
	if (!xServer.hasServer())
		GTEST_SKIP() << "no Xvfb";
	Display* host = xServer.host;
	ASSERT_NE(nullptr, host);
	zem::CMainLoop* loop = zem::CMainLoop::main();
	ASSERT_NE(nullptr, loop);
	ASSERT_EQ("", xServer.runTimersOnMainLoop(loop));
	const auto pumpUntil = [&](const std::function<bool()>& done) { return CXServerSession::pumpUntil(loop, done); };
	zem_test::CRecordingSpawner spawner;
	CHostRecordingInstance instance;
	ASSERT_EQ("", instance.initError);
	instance.start(48000.0, 2);
	zem::CObject* instanceRoot = instance.getInstanceRoot();
	const Window parent = XCreateSimpleWindow(host, DefaultRootWindow(host), 0, 0, 598, 476, 0, 0, 0);
	XMapWindow(host, parent);
	XSync(host, False);
	{
		CPaintedEditor editor;
		ASSERT_EQ("", editor.open(parent, 1.0, &instanceRoot));
		ASSERT_TRUE(pumpUntil([&] { return editor.isStill(); })) << editor.describe();
		// Pointer events as the window delivers them, at a point of a window in its own pixels.
		const auto click = [&](zem::CWindowRenderer* window, const zem::CView* view) {
			const zem::CNativeWindowFrame frame = window->nativeWindow->frame();
			const zem::CIntRect place = view->getDrawRegion(1)->rect;
			zem::CAttrMap move;
			move.findOrInsertCStr("x")->value.setDouble(frame.x + place.x + place.width / 2.0);
			move.findOrInsertCStr("y")->value.setDouble(frame.y + place.y + place.height / 2.0);
			EXPECT_EQ("", zem_test::takeText(window->runEvent(zem::CString("mouse-move"), move)));
			for (bool down : {true, false})
			{
				zem::CAttrMap params;
				params.findOrInsertCStr("x")->value.setDouble(frame.x + place.x + place.width / 2.0);
				params.findOrInsertCStr("y")->value.setDouble(frame.y + place.y + place.height / 2.0);
				params.findOrInsertCStr("button")->value.setInt(76);
				params.findOrInsertCStr("is-button-down")->value.setInt(down ? 1 : 0);
				EXPECT_EQ("", zem_test::takeText(window->runEvent(zem::CString("mouse-button"), params)));
			}
		};
		click(editor.renderer, editor.view("buttons.settings"));
		const auto find = [&](const char* path) {
			return editor.root->findObject(zem::CString((std::string("ui.main-window.c.buttons.settings.popup-1.") + path).c_str()));
		};
		zem::CWindowRenderer* settings = nullptr;
		ASSERT_TRUE(pumpUntil([&] {
			settings = dynamic_cast<zem::CWindowRenderer*>(find("window-renderer"));
			return settings != nullptr && settings->isCreated && settings->paintCount >= 2;
		}));
		EXPECT_TRUE(settings->isPopupWindow);
		auto* date = dynamic_cast<zem::CLastCheckDate*>(find("credits.last-check-date"));
		auto* button = dynamic_cast<zem::CView*>(find("credits.update.button"));
		ASSERT_NE(nullptr, date);
		ASSERT_NE(nullptr, button);
		EXPECT_EQ("Check for Kesp Compressor update", zem_test::text(dynamic_cast<zem::CView*>(find("credits.update.button.label"))->getAttrString("title")));
		date->clock = [] { return static_cast<std::time_t>(1796472000); }; // 5 December 2026, noon UTC

		click(settings, button);
		ASSERT_TRUE(pumpUntil([&] { return !spawner.calls.empty(); }));
		using CCalls = std::vector<std::vector<std::string>>;
		EXPECT_EQ((CCalls{{"xdg-open", "https://www.tembrix.com/version-check?product=kesp-compressor&version=1.14"}}), spawner.calls);
		EXPECT_EQ("(last checked on Dec 5, 2026)", zem_test::text(date->getAttrString("title")));
		EXPECT_EQ("Dec 5, 2026", zem_test::text(zem::loadAppDataString(*zem::CAppData::getLocalScope(), zem::CString("last-check-date"), zem::CString())));
		// Painted since: nothing left dirty.
		ASSERT_TRUE(pumpUntil([&] { return settings->sectorMap != nullptr && settings->sectorMap->dirtySectors.isEmpty(); }));
		XSync(settings->nativeWindow->presentView()->display(), False);
		const zem::CNativeWindowFrame frame = settings->nativeWindow->frame();
		zem::CLinearBitmap shown;
		ASSERT_TRUE(readWindow(host, settings->nativeWindow->windowId(), frame.width, frame.height, shown));
		EXPECT_TRUE(zem_test::writePngRgba(std::string(ZEM_TEST_OUTPUT_DIR "/editor-settings.png"), shown));
		// The date line shows in its text colour.
		EXPECT_GT(pixelsOfColour(shown, date->getDrawRegion(1)->rect, *date->getColorSlots()->getSlotColor(3)), 0);
	}
	// The next editor shows the stored day at once.
	{
		CPaintedEditor editor;
		ASSERT_EQ("", editor.open(0, 1.0, &instanceRoot));
		ASSERT_EQ("", zem_test::takeText(editor.view("buttons.settings")->runCommand(zem::CString("mouse-release"))));
		zem::CLastCheckDate* date = nullptr;
		ASSERT_TRUE(pumpUntil([&] {
			date = dynamic_cast<zem::CLastCheckDate*>(
				editor.root->findObject(zem::CString("ui.main-window.c.buttons.settings.popup-1.credits.last-check-date")));
			return date != nullptr;
		}));
		EXPECT_EQ("(last checked on Dec 5, 2026)", zem_test::text(date->getAttrString("title")));
	}
	XDestroyWindow(host, parent);
	XSync(host, False);
}

namespace {

// Every window of the editor painted anew, headless, as their loops would.
void paintEveryWindow(zem::CObject* root)
{
	auto* shared = dynamic_cast<zem::CWindowSharedData*>(root->findObject(zem::CString("ui.window-shared-data")));
	ASSERT_NE(nullptr, shared);
	for (int i = 0; i < shared->windowCount(); ++i)
	{
		zem::CWindowRenderer* window = shared->getWindow(i);
		auto* native = window != nullptr ? dynamic_cast<zem::CHeadlessWindow*>(window->nativeWindow) : nullptr;
		if (native == nullptr || window->isClosePending)
			continue;
		zem::CErrorChain::logAndRelease(window->onRenderTimer());
		native->invalidate(0, 0, native->frame().width, native->frame().height);
		native->paintInvalidated();
	}
}

// The window of the editor whose root view shows the text in its "title-message", or null.
zem::CWindowRenderer* messageWindow(zem::CObject* root, const char* text)
{
	auto* shared = dynamic_cast<zem::CWindowSharedData*>(root->findObject(zem::CString("ui.window-shared-data")));
	for (int i = 0; shared != nullptr && i < shared->windowCount(); ++i)
	{
		zem::CWindowRenderer* window = shared->getWindow(i);
		if (window != nullptr && window->rootView != nullptr &&
			zem_test::text(window->rootView->getAttrString("title-message")).find(text) != std::string::npos)
			return window;
	}
	return nullptr;
}

} // namespace

// The out/in readout sits above the output gain knob; a click on it trims the output gain by the
// difference it shows, in one undo step. Without a measurement ("-inf") a click does nothing.
TEST_F(CUserInterface, AClickOnTheOutInReadoutTrimsTheOutputGainByTheShownDifference)
{
	CHostRecordingInstance instance;
	ASSERT_EQ("", instance.initError);
	instance.connectInterface();
	instance.start(48000.0, 2);
	zem::CObject* instanceRoot = instance.getInstanceRoot();
	CPaintedEditor editor;
	ASSERT_EQ("", editor.openOverInstance(1.0, instanceRoot));
	zem::CView* readout = editor.view("body.knobs.row-2.outgain.out-in.caption");
	zem::CView* knob = editor.view("body.knobs.row-2.outgain.knob");
	zem::CView* meter = editor.view("body.knobs.row-2.outgain.out-in.level-meter");
	ASSERT_NE(nullptr, readout);
	ASSERT_NE(nullptr, knob);
	ASSERT_NE(nullptr, meter);
	const zem::CIntRect r = readout->getDrawRegion(1)->rect;
	const zem::CIntRect k = knob->getDrawRegion(1)->rect;
	EXPECT_LE(r.y + r.height, k.y);
	EXPECT_GE(r.y + r.height, k.y - 2) << "right above the knob";
	EXPECT_GE(r.x, k.x);
	EXPECT_LE(r.x + r.width, k.x + k.width);
	EXPECT_NE(std::string::npos, zem_test::text(readout->getAttrString("hint")).find("Output level over input level"));

	const double before = instance.value("modKespCompressor.outgain");
	const int stepsBefore = instance.undoSteps();
	EXPECT_EQ("-inf", zem_test::text(readout->getAttrString("title")));
	clickAt(editor.renderer, r.x + r.width / 2.0, r.y + r.height / 2.0);
	EXPECT_EQ(before, instance.value("modKespCompressor.outgain"));
	EXPECT_EQ(stepsBefore, instance.undoSteps());

	// The output measured 2.5 dB louder than the input.
	ASSERT_EQ("", zem_test::takeText(meter->setAttr(zem::CString("sum-value"), zem::CString("2.5"), true)));
	EXPECT_EQ("2.5", zem_test::text(readout->getAttrString("title")));
	clickAt(editor.renderer, r.x + r.width / 2.0, r.y + r.height / 2.0);
	instance.runMainThreadTasks();
	EXPECT_NEAR(-2.5, 20.0 * std::log10(instance.value("modKespCompressor.outgain") / before), 1e-6);
	EXPECT_EQ(stepsBefore + 1, instance.undoSteps());
}

// The hint band lies at the bottom of the window, below the panels, with its own opaque
// background; it never covers the title. The pointer coming over it sends it to the top.
TEST_F(CUserInterface, TheHintBandAtTheBottomIsOpaqueAndNeverCoversTheTitle)
{
	CPaintedEditor editor;
	ASSERT_EQ("", editor.open(0, 1.0));
	ASSERT_EQ("", editor.hoverButton());
	bool sawMorph = false;
	ASSERT_TRUE(editor.settleHeadless(sawMorph)) << editor.describe();
	zem::CView* band = editor.view("window-status.frame");
	zem::CView* title = editor.view("title-bar");
	zem::CView* body = editor.view("body.keyfilter");
	ASSERT_NE(nullptr, band);
	ASSERT_NE(nullptr, title);
	ASSERT_NE(nullptr, body);
	const zem::CIntRect b = band->getDrawRegion(1)->rect;
	const zem::CIntRect t = title->getDrawRegion(1)->rect;
	const zem::CIntRect k = body->getDrawRegion(1)->rect;
	EXPECT_EQ(476, b.y + b.height);
	EXPECT_EQ(598, b.width);
	EXPECT_GE(b.y, t.y + t.height) << "below the title";
	EXPECT_GE(b.y, k.y + k.height) << "below the key filter";
	EXPECT_EQ("LR10 TB5", zem_test::text(band->getAttrString("inner-border")));
	EXPECT_EQ("shared::is.popup", zem_test::text(band->getAttrString("image-set")));
	// Right of the hint's text the band shows its own colour, whatever lies below.
	const zem::CLinearBitmap& screen = editor.renderer->nativeWindow->presentView()->screen;
	const std::uint32_t panel = zem_test::paletteRgb(editor.root, "HintPanel");
	for (const int x : {b.x + b.width - 40, b.x + b.width - 80})
	{
		const std::uint32_t shown = zem_test::rgbAt(screen, x, b.y + b.height / 2);
		for (int shift : {0, 8, 16})
			EXPECT_NEAR(static_cast<int>(panel >> shift & 0xFFu), static_cast<int>(shown >> shift & 0xFFu), 6) << x;
	}

	// The pointer over the band: it moves out of the way, to the top, while the pointer stays
	// where the band lay; the pointer going up to the knobs brings it back.
	const auto moveTo = [&](double x, double y) {
		zem::CAttrMap move = pointerAt(editor.renderer, x, y);
		ASSERT_EQ("", zem_test::takeText(editor.renderer->runEvent(zem::CString("mouse-move"), move)));
		ASSERT_TRUE(editor.settleHeadless(sawMorph)) << editor.describe();
	};
	ASSERT_NO_FATAL_FAILURE(moveTo(b.x + b.width / 2.0, b.y + b.height / 2.0));
	EXPECT_EQ(0, band->getDrawRegion(1)->rect.y);
	ASSERT_NO_FATAL_FAILURE(moveTo(b.x + b.width / 2.0 + 20, b.y + b.height / 2.0));
	EXPECT_EQ(0, band->getDrawRegion(1)->rect.y) << "the pointer is still where the band lay";
	ASSERT_NO_FATAL_FAILURE(moveTo(300, 200));
	EXPECT_EQ(b.y, band->getDrawRegion(1)->rect.y);
}

// The pointer going from the hint band straight on, without a stop where the band lay: the band
// is back at the bottom as soon as the pointer is elsewhere, the panels or the title row.
TEST_F(CUserInterface, TheHintBandGoesBackOnceThePointerLeavesItsPlace)
{
	CPaintedEditor editor;
	ASSERT_EQ("", editor.open(0, 1.0));
	bool sawMorph = false;
	ASSERT_TRUE(editor.settleHeadless(sawMorph)) << editor.describe();
	zem::CView* band = editor.view("window-status.frame");
	ASSERT_NE(nullptr, band);
	const zem::CIntRect b = band->getDrawRegion(1)->rect;
	const auto moveTo = [&](double x, double y) {
		zem::CAttrMap move = pointerAt(editor.renderer, x, y);
		ASSERT_EQ("", zem_test::takeText(editor.renderer->runEvent(zem::CString("mouse-move"), move)));
		ASSERT_TRUE(editor.settleHeadless(sawMorph)) << editor.describe();
	};
	const struct
	{
		const char* place;
		double x;
		double y;
	} goals[] = {{"the compressor panel", 300, 200}, {"the key filter", 450, 380}, {"the buttons row", 300, 40}};
	for (const auto& goal : goals)
	{
		SCOPED_TRACE(goal.place);
		ASSERT_NO_FATAL_FAILURE(moveTo(b.x + b.width / 2.0, b.y + b.height / 2.0));
		ASSERT_EQ(0, band->getDrawRegion(1)->rect.y) << "the band made way";
		ASSERT_NO_FATAL_FAILURE(moveTo(goal.x, goal.y));
		EXPECT_EQ(b.y, band->getDrawRegion(1)->rect.y);
		EXPECT_EQ("bottom", zem_test::text(band->getAttrString("placement")));
	}
}

// The band made way for the pointer at the bottom edge, in the window's bottom-right corner, and
// lies over the title row; the pointer then comes to the colour editor's button there in one go.
// However it comes, the band leaves the button: the button is hovered and shows its hint at once,
// the band is back at the bottom by the next frame, and a click there opens the colour editor.
TEST_F(CUserInterface, TheHintBandNeverCoversTheControlUnderThePointer)
{
	enum class EWay
	{
		Jump,
		JumpAfterAStop,
		Wheel,
		BackIntoTheEditor,
		DragWithTheButtonHeld,
	};
	const struct
	{
		const char* name;
		EWay way;
	} ways[] = {
		{"a jump from the bottom edge", EWay::Jump},
		{"a jump after a stop where the band lay", EWay::JumpAfterAStop},
		{"a wheel notch at the button", EWay::Wheel},
		{"out of the editor at the bottom, back in at the button", EWay::BackIntoTheEditor},
		{"a drag from the bottom edge with the button held", EWay::DragWithTheButtonHeld},
	};
	for (const auto& way : ways)
	{
		SCOPED_TRACE(way.name);
		CPaintedEditor editor;
		ASSERT_EQ("", editor.open(0, 1.0));
		bool sawMorph = false;
		ASSERT_TRUE(editor.settleHeadless(sawMorph)) << editor.describe();
		auto* shared = dynamic_cast<zem::CWindowSharedData*>(editor.root->findObject(zem::CString("ui.window-shared-data")));
		zem::CObject* status = editor.root->findObject(zem::CString("ui.main-window.c.window-status"));
		zem::CView* band = editor.view("window-status.frame");
		zem::CView* button = editor.view("title-bar.colour-editor");
		ASSERT_NE(nullptr, shared);
		ASSERT_NE(nullptr, status);
		ASSERT_NE(nullptr, band);
		ASSERT_NE(nullptr, button);
		const zem::CIntRect b = band->getDrawRegion(1)->rect;
		const zem::CIntRect t = button->getDrawRegion(1)->rect;
		const double x = t.x + t.width / 2.0;
		const double y = t.y + t.height / 2.0;
		const auto send = [&](const char* name, zem::CAttrMap* params) {
			ASSERT_EQ("", zem_test::takeText(params != nullptr ? editor.renderer->runEvent(zem::CString(name), *params)
																: editor.renderer->runEvent(zem::CString(name))))
				<< name;
		};
		const auto pointer = [&](const char* name, double px, double py, int held) {
			zem::CAttrMap params = pointerAt(editor.renderer, px, py);
			params.findOrInsertCStr("is-button-l")->value.setInt(held);
			send(name, &params);
		};
		const auto button76 = [&](double px, double py, bool down) {
			zem::CAttrMap params = pointerAt(editor.renderer, px, py);
			params.findOrInsertCStr("button")->value.setInt(76);
			params.findOrInsertCStr("is-button-down")->value.setInt(down ? 1 : 0);
			send("mouse-button", &params);
		};

		// Onto the bottom edge: the band makes way and a frame shows it over the title row.
		const double edgeX = b.x + b.width - 12;
		const double edgeY = b.y + b.height - 1;
		ASSERT_NO_FATAL_FAILURE(pointer("mouse-move", edgeX, edgeY, 0));
		ASSERT_TRUE(editor.settleHeadless(sawMorph)) << editor.describe();
		ASSERT_EQ(0, band->getDrawRegion(1)->rect.y) << "the band made way";
		switch (way.way)
		{
		case EWay::Jump:
			ASSERT_NO_FATAL_FAILURE(pointer("mouse-move", x, y, 0));
			break;
		case EWay::JumpAfterAStop:
			ASSERT_NO_FATAL_FAILURE(pointer("mouse-move", edgeX - 30, edgeY, 0));
			ASSERT_TRUE(editor.settleHeadless(sawMorph)) << editor.describe();
			ASSERT_EQ(0, band->getDrawRegion(1)->rect.y) << "the pointer is still where the band lay";
			ASSERT_NO_FATAL_FAILURE(pointer("mouse-move", x, y, 0));
			break;
		case EWay::Wheel:
		{
			zem::CAttrMap notch = pointerAt(editor.renderer, x, y);
			notch.findOrInsertCStr("delta")->value.setInt(-1);
			ASSERT_NO_FATAL_FAILURE(send("mouse-wheel", &notch));
			break;
		}
		case EWay::BackIntoTheEditor:
			ASSERT_NO_FATAL_FAILURE(send("mouse-exit", nullptr));
			ASSERT_TRUE(editor.settleHeadless(sawMorph)) << editor.describe();
			ASSERT_NO_FATAL_FAILURE(pointer("mouse-move", x, y, 0));
			break;
		case EWay::DragWithTheButtonHeld:
			ASSERT_NO_FATAL_FAILURE(button76(edgeX, edgeY, true));
			ASSERT_NO_FATAL_FAILURE(pointer("mouse-move", x, y, 1));
			ASSERT_NO_FATAL_FAILURE(button76(x, y, false));
			break;
		}
		EXPECT_EQ(button, shared->getHoverView());
		EXPECT_EQ(zem_test::text(button->getAttrString("hint")), zem_test::text(status->getAttrString("title")));
		ASSERT_TRUE(editor.settleHeadless(sawMorph)) << editor.describe();
		EXPECT_EQ("bottom", zem_test::text(band->getAttrString("placement")));
		EXPECT_EQ(b.y, band->getDrawRegion(1)->rect.y);

		// The click there is the button's.
		ASSERT_NO_FATAL_FAILURE(button76(x, y, true));
		EXPECT_EQ(zem_test::text(button->getFullName()), zem_test::text(shared->cancelViewPath));
		ASSERT_NO_FATAL_FAILURE(button76(x, y, false));
		zem::CMainLoop* loop = zem::CMainLoop::main();
		ASSERT_NE(nullptr, loop);
		const zem::CString popup("ui.main-window.c.title-bar.colour-editor.popup-1.window-renderer");
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		while (editor.root->findObject(popup) == nullptr && std::chrono::steady_clock::now() < deadline)
			loop->pump(20'000'000);
		EXPECT_NE(nullptr, editor.root->findObject(popup)) << "the colour editor opened";
	}
}

// "Check for update" where no browser can be started: no date is stamped (nor stored), and the
// error window says why.
TEST_F(CUserInterface, CheckForUpdateWithoutABrowserShowsTheErrorAndNoDate)
{
	zem_test::CRecordingSpawner spawner;
	spawner.pid = -1;
	zem::CAppData& local = *zem::CAppData::getLocalScope();
	const zem::CString before = zem::loadAppDataString(local, zem::CString("last-check-date"), zem::CString());
	CPaintedEditor editor;
	ASSERT_EQ("", editor.open(0, 1.0));
	ASSERT_EQ("", zem_test::takeText(editor.view("buttons.settings")->runCommand(zem::CString("mouse-release"))));
	auto* date = dynamic_cast<zem::CLastCheckDate*>(
		editor.root->findObject(zem::CString("ui.main-window.c.buttons.settings.popup-1.credits.last-check-date")));
	auto* button = dynamic_cast<zem::CView*>(
		editor.root->findObject(zem::CString("ui.main-window.c.buttons.settings.popup-1.credits.update.button")));
	ASSERT_NE(nullptr, date);
	ASSERT_NE(nullptr, button);
	const std::string titleBefore = zem_test::text(date->getAttrString("title"));
	date->clock = [] { return static_cast<std::time_t>(1798804800); }; // 1 January 2027, noon UTC
	zem_test::CLogCapture log;
	ASSERT_EQ("", zem_test::takeText(button->runCommand(zem::CString("mouse-release"))));
	ASSERT_EQ(1u, spawner.calls.size());
	EXPECT_EQ(titleBefore, zem_test::text(date->getAttrString("title")));
	EXPECT_EQ(std::string::npos, zem_test::text(date->getAttrString("title")).find("Jan 1, 2027"));
	EXPECT_EQ(zem_test::text(before), zem_test::text(zem::loadAppDataString(local, zem::CString("last-check-date"), zem::CString())));
	zem::CWindowRenderer* error = messageWindow(editor.root, "Unable to start xdg-open");
	ASSERT_NE(nullptr, error) << "the error window";
	EXPECT_TRUE(error->isCreated);
}

// Every window and popup of the editor opened once and painted: each colour its views name is
// in the palette, and each view's colour slots cover the states of its image set.
TEST_F(CUserInterface, EveryWindowAndPopupFindsItsColoursAndSlots)
{
	zem_test::CRecordingSpawner spawner;
	CHostRecordingInstance instance;
	ASSERT_EQ("", instance.initError);
	instance.connectInterface();
	instance.start(48000.0, 2);
	zem::CObject* instanceRoot = instance.getInstanceRoot();
	zem_test::CLogCapture log;
	CPaintedEditor editor;
	ASSERT_EQ("", editor.openOverInstance(1.0, instanceRoot));
	const auto press = [&](const char* path, const char* event) {
		// The settings window's views lie below the popup the settings button opened last.
		std::string full = std::string("ui.main-window.c.") + path;
		if (const std::size_t at = full.find("{settings}"); at != std::string::npos)
		{
			zem::CObject* button = editor.root->findObject(zem::CString("ui.main-window.c.buttons.settings"));
			ASSERT_NE(nullptr, button);
			std::string popup;
			for (int i = 0; i < button->getChildCount(); ++i)
			{
				const std::string name = zem_test::text(button->getChild(i)->getFullName());
				if (name.find(".popup-") != std::string::npos)
					popup = name;
			}
			ASSERT_FALSE(popup.empty()) << "the settings window is open";
			full = popup + full.substr(at + std::string("{settings}").size());
		}
		auto* view = dynamic_cast<zem::CView*>(editor.root->findObject(zem::CString(full.c_str())));
		ASSERT_NE(nullptr, view) << full;
		EXPECT_EQ("", zem_test::takeText(view->runCommand(zem::CString(event)))) << path;
		ASSERT_NO_FATAL_FAILURE(paintEveryWindow(editor.root));
	};
	// Each opener opens its window or popup; the next one closes it (or opens beside it).
	const struct
	{
		const char* path;
		const char* event;
	} openers[] = {
		{"title-bar.colour-editor", "mouse-release"},
		{"title-bar.colour-editor", "mouse-release"},
		{"title-bar.selector-group-minimal2.value-selector.object0.button", "mouse-press"},
		{"title-bar.selector-group-minimal2.copy", "mouse-press"},
		{"buttons.preset.list", "mouse-press"},
		{"buttons.preset.manager", "mouse-release"},
		{"buttons.history.button-select", "mouse-press"},
		{"buttons.oversampling.object0.button", "mouse-press"},
		{"buttons.help", "mouse-release"},
		{"buttons.settings", "mouse-release"},
		{"{settings}.options.scale.ui-scale-selector2.button", "mouse-press"},
		{"{settings}.options.global.button", "mouse-release"},
	};
	for (const auto& opener : openers)
		ASSERT_NO_FATAL_FAILURE(press(opener.path, opener.event));
	for (const std::string& line : log.lines)
	{
		EXPECT_EQ(std::string::npos, line.find("Color not found")) << line;
		EXPECT_EQ(std::string::npos, line.find("WRONG SLOT INDEX")) << line;
		EXPECT_EQ(std::string::npos, line.find("not found")) << line;
	}
}

// Without a scale from the host, a scale chosen in the settings window applies to the open
// editor at once: its window takes the new size.
TEST_F(CUserInterface, AScaleChosenWithoutAHostScaleResizesTheOpenWindow)
{
	zem::CAppData& local = *zem::CAppData::getLocalScope();
	const zem::CString before = zem::loadAppDataString(local, zem::CString("ui-scale"), zem::CString("1.0000"));
	const std::unique_ptr<const zem::CString, void (*)(const zem::CString*)> restore(
		&before, [](const zem::CString* kept) { zem::saveAppDataString(*zem::CAppData::getLocalScope(), zem::CString("ui-scale"), *kept, nullptr); });
	zem::saveAppDataString(local, zem::CString("ui-scale"), zem::CString("1.0000"), nullptr);
	CPaintedEditor editor;
	ASSERT_EQ("", editor.open(0, 0.0));
	bool sawMorph = false;
	ASSERT_TRUE(editor.settleHeadless(sawMorph)) << editor.describe();
	EXPECT_EQ(598, editor.renderer->nativeWindow->frame().width);
	ASSERT_EQ("", zem_test::takeText(editor.view("buttons.settings")->runCommand(zem::CString("mouse-release"))));
	auto* selector = editor.root->findObject(zem::CString("ui.main-window.c.buttons.settings.popup-1.options.scale.ui-scale-selector2"));
	ASSERT_NE(nullptr, selector);
	zem::CAttrMap params;
	params.findOrInsertCStr("text")->value.setFromString(zem::CString("150%;1.5"));
	ASSERT_EQ("", zem_test::takeText(selector->runEvent(zem::CString("select-scale"), params)));
	// The new frame goes out with the next frame's drawing.
	ASSERT_TRUE(editor.settleHeadless(sawMorph)) << editor.describe();
	EXPECT_EQ(897, editor.renderer->nativeWindow->frame().width);
	EXPECT_EQ(714, editor.renderer->nativeWindow->frame().height);
	EXPECT_EQ(897, editor.view("title-bar")->getDrawRegion(1)->rect.width);
}

TEST_F(CUserInterface, TheVirtualKeyboardsKeysReachTheFieldThatOpenedThem)
{
	CPaintedEditor editor;
	ASSERT_EQ("", editor.open(0, 1.0));
	zem::CView* field = editor.view("title-bar.title");
	ASSERT_NE(nullptr, field);
	for (const char* tag : {"ui:virtual-keyboard", "ui:virtual-keyboard-numeric"})
	{
		SCOPED_TRACE(tag);
		zem::CAttrMap attrs;
		attrs.findOrInsertCStr("opener")->value.setFromString(field->getFullName());
		zem::CObject* keyboard = nullptr;
		ASSERT_EQ("", zem_test::takeText(field->createChild(keyboard, zem::CString(tag), zem::CString("keyboard"), true, &attrs)));
		for (const char* key : {".numbers.row-1.k-7", ".commands.row-3.k-OK"})
			EXPECT_NE(nullptr, dynamic_cast<zem::CView*>(keyboard->findObject(zem::CString(key)))) << key;
		if (std::string(tag) == "ui:virtual-keyboard")
		{
			auto* caps = dynamic_cast<zem::CView*>(keyboard->findObject(zem::CString(".letters.row-3.caps")));
			ASSERT_NE(nullptr, caps);
			EXPECT_FALSE(caps->getAttrBool("is-active"));
			ASSERT_EQ("", zem_test::takeText(caps->runCommand(zem::CString("mouse-release"))));
			EXPECT_TRUE(caps->getAttrBool("is-active"));
			EXPECT_NE(nullptr, keyboard->findObject(zem::CString(".letters.row-1.k-Q")));
		}
		keyboard->release();
	}
}

// The key filter's curves over a real instance: the editor hears the bands' settings at its poll
// and the graph redraws them at the next frame.
TEST_F(CUserInterface, TheKeyFilterCurvesFollowTheInstancesBands)
{
	zem_test::CCompressorInstance instance;
	ASSERT_EQ("", instance.initError);
	instance.connectInterface();
	instance.start(48000.0, 2);
	zem::CObject* instanceRoot = instance.getInstanceRoot();
	ASSERT_EQ("", zem_test::takeText(zem::theApplication->initRootObject(root, zem::CString())));
	ASSERT_EQ(nullptr, root->setAttrPtr(zem::CString("BaseConnectorRootPtr"), &instanceRoot, true));
	ASSERT_EQ("", zem_test::takeText(root->loadXMLData(zem::CString("UserInterface.xml"), true)));
	auto* connector = dynamic_cast<zem::CParamInterfaceClientConnector*>(root->findObject(zem::CString("ui.interface-client-connector")));
	ASSERT_NE(nullptr, connector);
	connector->pollBaseData();
	zem::CWindowRenderer* main = renderer();
	ASSERT_NE(nullptr, main);
	auto* graph = dynamic_cast<zem::CGraph*>(root->findObject(zem::CString("ui.main-window.c.body.keyfilter.plot.graph")));
	ASSERT_NE(nullptr, graph);
	const auto bandCurves = [&] {
		int bands = 0;
		for (const zem::CGraphCurve* curve : graph->getCurves())
			bands += curve->band >= 0 ? 1 : 0;
		return bands;
	};
	const auto summary = [&]() -> const zem::CGraphCurve* {
		for (const zem::CGraphCurve* curve : graph->getCurves())
			if (curve->isSummary)
				return curve;
		return nullptr;
	};
	ASSERT_NO_FATAL_FAILURE(paintHeadless(*main));
	EXPECT_EQ(5, bandCurves()) << "the five bands";

	// Band 0: Peaking at 1 kHz, +12 dB, one octave wide.
	const std::string eq = "modKespCompressor.eq-params.";
	instance.setElement(eq + "mode", 0, 1.0);
	instance.setElement(eq + "freq", 0, 1000.0);
	// The parameter holds the linear factor; its converter shows it in dB.
	instance.setElement(eq + "gain", 0, std::pow(10.0, 12.0 / 20.0));
	instance.setElement(eq + "bw", 0, 1.0);
	connector->pollBaseData();
	ASSERT_NO_FATAL_FAILURE(paintHeadless(*main));
	const zem::CAreaRect total = graph->viewArea()->totalRect();
	const zem::CGraphCurve* sum = summary();
	ASSERT_NE(nullptr, sum);
	ASSERT_EQ(static_cast<int>(total.width), sum->points.count());
	const int column = static_cast<int>(std::lround((total.width - 1.0) * std::log(1000.0 / 20.0) / std::log(16000.0 / 20.0)));
	EXPECT_NEAR(total.y + 0.1 * total.height, sum->points[column].y, 1.0);
	EXPECT_LT(sum->points[column].y, sum->points[0].y - 0.3 * total.height) << "the peak stands out";

	// Three bands set through the editor's band count: the engine runs three and the graph draws
	// three band curves. The count is no part of the state: no undo step.
	std::string error;
	zem::CUIParam* count = addBridgedParam(root, "test-band-count", "eq-band-count-bridge", error);
	ASSERT_EQ("", error);
	ASSERT_NE(nullptr, count);
	ASSERT_TRUE(count->isUIParamActive());
	zem::CStringList labels;
	std::int32_t position = 0;
	instance.getInterfaceBase()->getHistory(labels, position);
	const int steps = labels.count();
	count->beginEdit();
	count->setValue(0, -1, 3.0);
	count->endEdit();
	EXPECT_EQ(3.0, instance.value(eq + "band-count"));
	instance.getInterfaceBase()->getHistory(labels, position);
	EXPECT_EQ(steps, labels.count());
	connector->pollBaseData();
	ASSERT_NO_FATAL_FAILURE(paintHeadless(*main));
	EXPECT_EQ(3, bandCurves());

	// A state kept when the count was stored leaves the count as it is.
	std::ifstream file(ZEM_TEST_SOURCE_ROOT "/tests/data/state/key-filter-before-band-count.aprs", std::ios::binary);
	const std::vector<std::uint8_t> before{std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>()};
	ASSERT_FALSE(before.empty());
	ASSERT_EQ("", zem_test::takeFirstLine(instance.loadState(before.data(), std::int32_t(before.size()), true, false)));
	connector->pollBaseData();
	ASSERT_NO_FATAL_FAILURE(paintHeadless(*main));
	EXPECT_EQ(3, bandCurves());
	EXPECT_EQ(3.0, count->getValue()[0]);
	root->release();
	root = nullptr;
}

TEST_F(CUserInterface, TheSampleRateMonitorFollowsTheInstancesRateAndOversampling)
{
	zem_test::CCompressorInstance instance;
	ASSERT_EQ("", instance.initError);
	instance.connectInterface();
	instance.start(48000.0, 2);
	zem::CObject* instanceRoot = instance.getInstanceRoot();
	ASSERT_EQ("", zem_test::takeText(zem::theApplication->initRootObject(root, zem::CString())));
	ASSERT_EQ(nullptr, root->setAttrPtr(zem::CString("BaseConnectorRootPtr"), &instanceRoot, true));
	ASSERT_EQ("", zem_test::takeText(root->loadXMLData(zem::CString("UserInterface.xml"), true)));
	auto* monitor = dynamic_cast<zem::CSampleRateMonitor*>(root->findObject(zem::CString("ui.sample-rate-monitor")));
	ASSERT_NE(nullptr, monitor);
	auto* connector = dynamic_cast<zem::CParamInterfaceClientConnector*>(root->findObject(zem::CString("ui.interface-client-connector")));
	ASSERT_NE(nullptr, connector);
	connector->pollBaseData();
	EXPECT_EQ(48000.0, monitor->getSampleRate());
	EXPECT_EQ(48000.0, monitor->getProcessingSampleRate()) << "the default 1X";

	// 4X chosen by the host: the editor hears it at its next poll.
	instance.set("oversampling", 3.0);
	instance.run([](int, std::int64_t) { return 0.0; }, 64);
	connector->pollBaseData();
	EXPECT_EQ(48000.0, monitor->getSampleRate());
	EXPECT_EQ(192000.0, monitor->getProcessingSampleRate());
	// The editor goes before its instance.
	root->release();
	root = nullptr;
}

// The curve surface over a real instance: one point per key-filter band, at the band's
// frequency, and as many as the instance runs.
TEST_F(CUserInterface, TheCurveSurfaceShowsOnePointPerKeyFilterBand)
{
	zem_test::CLogCapture log;
	zem_test::CCompressorInstance instance;
	ASSERT_EQ("", openOverStartedInstance(instance));
	const std::string plot = "ui.main-window.c.body.keyfilter.plot.";
	auto* surface = dynamic_cast<zem::CControlSurface*>(root->findObject(zem::CString((plot + "control-surface").c_str())));
	ASSERT_NE(nullptr, surface);
	auto* layer = dynamic_cast<zem::CControlSurfaceLayer*>(root->findObject(zem::CString((plot + "control-surface.group-main").c_str())));
	ASSERT_NE(nullptr, layer);
	ASSERT_EQ(0, layer->getLayerIndex());
	const zem::CControlSurfaceStructs::CLayerData* data = surface->getLayer(0);
	ASSERT_NE(nullptr, data);
	// Where a frequency lies on the 20..16000 Hz logarithmic axis.
	const auto position = [](double hz) { return std::log(hz / 20.0) / std::log(16000.0 / 20.0); };
	const auto pointAt = [&](int i) { return surface->getPoint(zem::CControlSurfaceStructs::CPointRef{0, i}); };

	// Five bands, all "Off", at their own frequencies: the surface's swatch draws such points in
	// its colour 0.
	ASSERT_EQ(5, data->pointCount);
	const double defaults[] = {31.0, 125.0, 500.0, 2000.0, 8000.0};
	for (int i = 0; i < 5; ++i)
	{
		ASSERT_NE(nullptr, pointAt(i)) << i;
		EXPECT_NEAR(position(defaults[i]), pointAt(i)->x, 1e-9) << i;
		EXPECT_NEAR(0.5, pointAt(i)->y, 1e-9) << "0 dB in the middle";
		EXPECT_EQ(0, pointAt(i)->filterType) << i;
	}
	auto* swatch = dynamic_cast<zem::CColorSwatch*>(root->findObject(zem::CString("ui.color-swatch-csurface")));
	ASSERT_NE(nullptr, swatch);
	ASSERT_NE(nullptr, swatch->colorNames.findValue(0));
	EXPECT_EQ("CSPointOff", zem_test::text(*swatch->colorNames.findValue(0)));
	EXPECT_EQ(nullptr, surface->getPoint(zem::CControlSurfaceStructs::CPointRef{0, 5})) << "no point the engine does not know";

	// Three bands from the instance: three points at the bands' default frequencies.
	instance.set("modKespCompressor.eq-params.band-count", 3.0);
	connector->pollBaseData();
	ASSERT_EQ(3, data->pointCount);
	const double hz[] = {31.0, 125.0, 500.0};
	for (int i = 0; i < 3; ++i)
	{
		ASSERT_NE(nullptr, pointAt(i)) << i;
		EXPECT_NEAR(position(hz[i]), pointAt(i)->x, 1e-9) << i;
	}
	// Positions and the frequency parameter's normalised values map both ways on the log axis.
	auto* x = dynamic_cast<zem::CUIParam*>(root->findObject(zem::CString((plot + "control-surface.group-main.ui-param-x").c_str())));
	ASSERT_NE(nullptr, x);
	EXPECT_NEAR(x->getNormValue(2)[0], surface->positionToNorm(0, 0, position(500.0)), 1e-9);
	for (double p : {0.0, 0.3, 1.0})
		EXPECT_NEAR(p, surface->normToPosition(0, 0, surface->positionToNorm(0, 0, p)), 1e-9) << p;
	// Selecting a band is the editor's own: the surface waits for band 2, the instance keeps its
	// history and state.
	auto* sel = dynamic_cast<zem::CUIParam*>(root->findObject(zem::CString((plot + "control-surface.group-main.ui-param-sel").c_str())));
	ASSERT_NE(nullptr, sel);
	zem::CStringList labels;
	std::int32_t historyPosition = 0;
	instance.getInterfaceBase()->getHistory(labels, historyPosition);
	const int steps = labels.count();
	zem::CBuffer<std::uint8_t> before;
	ASSERT_EQ("", zem_test::takeFirstLine(instance.saveState(before, true, false)));
	sel->beginEdit();
	sel->setValue(0, -1, 2.0);
	sel->endEdit();
	connector->pollBaseData();
	ASSERT_NE(nullptr, surface->getSelection());
	EXPECT_EQ(1, surface->getSelection()->getPendingPoint().point);
	instance.getInterfaceBase()->getHistory(labels, historyPosition);
	EXPECT_EQ(steps, labels.count());
	zem::CBuffer<std::uint8_t> after;
	ASSERT_EQ("", zem_test::takeFirstLine(instance.saveState(after, true, false)));
	EXPECT_TRUE(before.size() == after.size() && std::equal(before.data(), before.data() + before.size(), after.data()));
	// The graph is told no band is current until the surface names one.
	auto* graph = dynamic_cast<zem::CGraph*>(root->findObject(zem::CString((plot + "graph").c_str())));
	ASSERT_NE(nullptr, graph);
	EXPECT_EQ(-1, graph->getCurrentGraph());
	for (const std::string& line : log.lines)
		EXPECT_EQ(std::string::npos, line.find("Color not found")) << line;
	root->release();
	root = nullptr;
}

// An edit on the curve surface writes the instance's band, as one undo step; the undo moves the
// point back. The editor's axes map 1 kHz and 0 dB where a musician reads them.
TEST_F(CUserInterface, ACurveSurfaceEditWritesTheBandAndAnUndoMovesThePoint)
{
	zem_test::CCompressorInstance instance;
	ASSERT_EQ("", openOverStartedInstance(instance));
	auto* surface = dynamic_cast<zem::CControlSurface*>(root->findObject(zem::CString("ui.main-window.c.body.keyfilter.plot.control-surface")));
	ASSERT_NE(nullptr, surface);
	const zem::CControlSurfaceStructs::CPointRef band0{0, 0};
	ASSERT_NE(nullptr, surface->getPoint(band0));

	const double kHz = std::log(50.0) / std::log(800.0);
	EXPECT_NEAR(kHz, surface->normToPosition(0, 0, surface->positionToNorm(0, 0, kHz)), 1e-12);
	for (double p : {0.0, 0.25, 1.0})
		EXPECT_NEAR(p, surface->normToPosition(0, 0, surface->positionToNorm(0, 0, p)), 1e-12) << p;

	zem::CStringList labels;
	std::int32_t position = 0;
	instance.getInterfaceBase()->getHistory(labels, position);
	const double before = instance.value("modKespCompressor.eq-params.freq");
	const double beforeX = surface->getPoint(band0)->x;
	surface->getPoint(band0)->rawX = kHz;
	surface->markPointMoved(band0);
	ASSERT_EQ("", zem_test::takeText(surface->commitPendingMoves()));
	surface->getUndoGroup().commit(zem::CString("Control point position change"));
	connector->pollBaseData();
	EXPECT_NEAR(1000.0, instance.value("modKespCompressor.eq-params.freq"), 1e-6);
	EXPECT_NEAR(0.5, surface->getPoint(band0)->y, 1e-9) << "0 dB in the middle";
	zem::CStringList after;
	std::int32_t afterPosition = 0;
	instance.getInterfaceBase()->getHistory(after, afterPosition);
	ASSERT_EQ(position + 1, afterPosition) << "one undo step";

	instance.getInterfaceBase()->setPosition(afterPosition - 1, true);
	EXPECT_NEAR(before, instance.value("modKespCompressor.eq-params.freq"), 1e-9);
	connector->pollBaseData();
	EXPECT_NEAR(beforeX, surface->getPoint(band0)->x, 1e-9) << "the undo moved the point back";
	root->release();
	root = nullptr;
}

// The wheel on a hovered band widens it and the back button steps its filter type, each one undo
// step of the instance.
TEST_F(CUserInterface, TheWheelAndTheExtraButtonsEditTheHoveredBand)
{
	zem_test::CCompressorInstance instance;
	ASSERT_EQ("", openOverStartedInstance(instance));
	auto* surface = dynamic_cast<zem::CControlSurface*>(root->findObject(zem::CString("ui.main-window.c.body.keyfilter.plot.control-surface")));
	auto* settings = dynamic_cast<zem::CGlobalSettings*>(root->findObject(zem::CString("ui.global-settings")));
	ASSERT_NE(nullptr, surface);
	ASSERT_NE(nullptr, settings);
	const zem::CControlSurfaceStructs::CPointRef band0{0, 0};
	ASSERT_NE(nullptr, surface->getPoint(band0));
	surface->setHoveredPoint(band0);
	const auto historyPosition = [&instance] {
		zem::CStringList labels;
		std::int32_t position = 0;
		instance.getInterfaceBase()->getHistory(labels, position);
		return position;
	};
	const std::int32_t start = historyPosition();
	const double bandwidth = surface->getPoint(band0)->bandwidth;
	const double bw = instance.value("modKespCompressor.eq-params.bw");
	zem::CAttrMap wheel;
	wheel.findOrInsertCStr("delta")->value.setFromString(zem::CString("-1"));
	ASSERT_EQ("", zem_test::takeText(surface->runEvent(zem::CString("mouse-wheel"), wheel)));
	connector->pollBaseData();
	EXPECT_NEAR(bandwidth - settings->getMouseWheelPrecision(), surface->getPoint(band0)->bandwidth, 1e-9);
	EXPECT_LT(instance.value("modKespCompressor.eq-params.bw"), bw);
	EXPECT_EQ(start + 1, historyPosition());

	const double type = instance.value("modKespCompressor.eq-params.mode");
	zem::CAttrMap back;
	back.findOrInsertCStr("xbutton")->value.setFromString(zem::CString("2"));
	ASSERT_EQ("", zem_test::takeText(surface->runEvent(zem::CString("mouse-xbutton-release"), back)));
	connector->pollBaseData();
	// Back from "Off" wraps to the last entry of the layer's filter-type list: the last named type
	// ("Hi-pass 6"); the parameter's reserved values above it are not listed.
	auto* types = dynamic_cast<zem::CValueList*>(
		root->findObject(zem::CString("ui.main-window.c.body.keyfilter.plot.control-surface.group-main.filter-mode-values")));
	ASSERT_NE(nullptr, types);
	const double last = types->getValues().count() - types->getLeadingCount() - 1;
	EXPECT_EQ(10.0, last);
	EXPECT_EQ("Hi-pass 6", zem_test::text(*types->getValues()[types->getLeadingCount() + 10]));
	EXPECT_EQ(type == 0.0 ? last : type - 1.0, instance.value("modKespCompressor.eq-params.mode"));
	EXPECT_EQ(start + 2, historyPosition());
	instance.getInterfaceBase()->setPosition(start, true);
	EXPECT_NEAR(bw, instance.value("modKespCompressor.eq-params.bw"), 1e-9);
	EXPECT_EQ(type, instance.value("modKespCompressor.eq-params.mode"));
	root->release();
	root = nullptr;
}

// The key filter's control surface over a real instance, driven through its own calls rather
// than pointer events: a readout position set on the plot shows the frequency, note and detune
// of that pixel, and a hovered band its gain and width (build/test-output/keyfilter-readout.png).
// A band that addPoint() adds reaches the engine as one undo step; a sweep's band is in the key
// while it runs and leaves no step.
TEST_F(CUserInterface, TheKeyFilterSurfacesReadoutAddPointAndSweepReachTheEngine)
{
	zem_test::CCompressorInstance instance;
	ASSERT_EQ("", instance.initError);
	instance.connectInterface();
	instance.start(48000.0, 2);
	zem::CObject* instanceRoot = instance.getInstanceRoot();
	CPaintedEditor editor;
	ASSERT_EQ("", editor.open(0, 1.0, &instanceRoot));
	auto* connector = dynamic_cast<zem::CParamInterfaceClientConnector*>(editor.root->findObject(zem::CString("ui.interface-client-connector")));
	ASSERT_NE(nullptr, connector);
	connector->pollBaseData();
	auto* surface = dynamic_cast<zem::CControlSurface*>(editor.view("body.keyfilter.plot.control-surface"));
	ASSERT_NE(nullptr, surface);
	const auto title = [&](const char* caption) {
		auto* view = editor.view((std::string("body.keyfilter.plot.readout.") + caption).c_str());
		return view != nullptr ? zem_test::text(view->getAttrString("title")) : std::string("no ") + caption;
	};
	const auto settle = [&] {
		editor.renderer->nativeWindow->invalidate(0, 0, 598, 476);
		bool sawMorph = false;
		EXPECT_TRUE(editor.settleHeadless(sawMorph)) << editor.describe();
	};
	// Window pixels of a frequency and a gain on the plot (20 Hz .. 16 kHz, -15 .. 15 dB); the
	// readouts span the width less one pixel.
	const double plotX = surface->getPlotX();
	const double plotY = surface->getPlotY();
	const double width = surface->getPlotWidth();
	const double height = surface->getPlotHeight();
	const auto xOf = [&](double hertz, double span) { return plotX + std::log(hertz / 20.0) / std::log(800.0) * span; };
	const auto yOf = [&](double dB) { return plotY + (15.0 - dB) / 30.0 * height; };

	surface->setReadoutPointer(xOf(1000.0, width - 1.0), yOf(6.0), false);
	ASSERT_EQ("", zem_test::takeText(surface->runEvent(zem::CString("update-exported-readouts"))));
	std::int32_t cents = 0;
	EXPECT_EQ("B5", zem_test::text(zem::CControlSurfaceBase::getNoteName(1000.0, cents)));
	EXPECT_EQ("B5", title("note"));
	EXPECT_EQ(std::to_string(cents), title("detune"));
	EXPECT_EQ("Hz", title("x-descr"));
	EXPECT_NE(std::string::npos, title("x").find("1"));
	EXPECT_EQ("", title("bw")) << "no band under the pointer";
	auto* row = editor.view("body.keyfilter.plot.readout");
	EXPECT_FALSE(row->getAttrBool("is-hidden"));
	EXPECT_EQ("top", zem_test::text(row->getAttrString("placement")));

	// Over band 0 (31 Hz, 0 dB, "Off"): its gain and width.
	surface->setHoveredPoint(zem::CControlSurfaceStructs::CPointRef{0, 0});
	ASSERT_EQ("", zem_test::takeText(surface->updateReadouts()));
	EXPECT_NE("", title("y"));
	EXPECT_NE("", title("bw"));
	EXPECT_EQ(1.0, editor.view("body.keyfilter.plot.readout.bw-descr")->getAttrDouble("draw-opacity"));
	settle();
	EXPECT_TRUE(zem_test::writePngRgba(std::string(ZEM_TEST_OUTPUT_DIR "/keyfilter-readout.png"),
		editor.renderer->nativeWindow->presentView()->screen));
	surface->setHoveredPoint(zem::CControlSurfaceStructs::CPointRef{});

	// A band at 2 kHz, +6 dB after the five: the engine's element 5, one undo step.
	zem::CStringList labels;
	std::int32_t position = 0;
	instance.getInterfaceBase()->getHistory(labels, position);
	ASSERT_EQ("", zem_test::takeText(surface->addPoint(0, false, -1, xOf(2000.0, width), yOf(6.0))));
	connector->pollBaseData();
	EXPECT_EQ(6.0, instance.value("modKespCompressor.eq-params.band-count"));
	EXPECT_NEAR(2000.0, instance.value("modKespCompressor.eq-params.freq", 0, 5), 1.0);
	EXPECT_NEAR(6.0, 20.0 * std::log10(instance.value("modKespCompressor.eq-params.gain", 0, 5)), 0.01) << "kept as an amplitude";
	EXPECT_EQ(1.0, instance.value("modKespCompressor.eq-params.mode", 0, 5)) << "2 kHz: Peaking";
	zem::CStringList after;
	std::int32_t afterPosition = 0;
	instance.getInterfaceBase()->getHistory(after, afterPosition);
	EXPECT_EQ(position + 1, afterPosition) << "one undo step";

	// A sweep at 500 Hz: its band is in the key while it runs, gone after; no step.
	auto* graph = dynamic_cast<zem::CGraph*>(editor.view("body.keyfilter.plot.graph"));
	ASSERT_NE(nullptr, graph);
	ASSERT_EQ("", zem_test::takeText(surface->getSweep().begin(xOf(500.0, width), yOf(0.0))));
	connector->pollBaseData();
	EXPECT_EQ(7.0, instance.value("modKespCompressor.eq-params.band-count"));
	EXPECT_NEAR(500.0, instance.value("modKespCompressor.eq-params.freq", 0, 6), 1.0);
	EXPECT_EQ(8.0, instance.value("modKespCompressor.eq-params.mode", 0, 6));
	EXPECT_EQ(1, graph->getAttrInt("is-sum-ignores-current-graph"));
	ASSERT_EQ("", zem_test::takeText(surface->getSweep().end()));
	connector->pollBaseData();
	EXPECT_EQ(6.0, instance.value("modKespCompressor.eq-params.band-count"));
	EXPECT_EQ(0, graph->getAttrInt("is-sum-ignores-current-graph"));
	EXPECT_EQ("Hz", title("x-descr"));
	EXPECT_EQ("dB", title("y-descr"));
	instance.getInterfaceBase()->getHistory(after, afterPosition);
	EXPECT_EQ(position + 1, afterPosition) << "the sweep made no step";

	// The pointer moves on: the readouts follow the posted update, not the call.
	const std::string shown = title("note");
	surface->setReadoutPointer(xOf(2000.0, width - 1.0), yOf(0.0), false);
	for (int i = 0; i < 3; ++i)
		surface->postUpdateExportedReadouts();
	EXPECT_EQ(shown, title("note")) << "not before the post arrives";
	zem::CMainLoop* loop = zem::CMainLoop::main();
	ASSERT_NE(nullptr, loop);
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while (title("note") != "B6" && std::chrono::steady_clock::now() < deadline)
		loop->pump(20'000'000);
	EXPECT_EQ("B6", title("note"));
}

// The key filter's bands as a musician sees them: a marker where each band's frequency and gain
// put it, the current band outlined, the switched-off band grey. The panel at scales 1 and 2 is in
// build/test-output/editor-keyfilter-bands.png.
TEST_F(CUserInterface, TheKeyFilterPanelShowsAMarkerPerBand)
{
	zem_test::CCompressorInstance instance;
	ASSERT_EQ("", instance.initError);
	instance.start(48000.0, 2);
	const std::string eq = "modKespCompressor.eq-params.";
	instance.set(eq + "band-count", 3.0);
	const double hz[] = {120.0, 1000.0, 6000.0};
	const double db[] = {6.0, -9.0, 0.0};
	const double modes[] = {1.0, 1.0, 0.0};
	for (int i = 0; i < 3; ++i)
	{
		instance.setElement(eq + "mode", i, modes[i]);
		instance.setElement(eq + "freq", i, hz[i]);
		instance.setElement(eq + "gain", i, std::pow(10.0, db[i] / 20.0));
		instance.setElement(eq + "bw", i, 1.0);
	}
	zem::CObject* instanceRoot = instance.getInstanceRoot();
	zem::CLinearBitmap sheet;
	for (const double scale : {1.0, 2.0})
	{
		SCOPED_TRACE(scale);
		zem_test::CLogCapture log;
		CPaintedEditor editor;
		ASSERT_EQ("", editor.open(0, scale, &instanceRoot));
		const zem::CLinearBitmap& screen = editor.renderer->nativeWindow->presentView()->screen;
		const auto settle = [&] {
			editor.renderer->nativeWindow->invalidate(0, 0, 598 * scale, 476 * scale);
			bool sawMorph = false;
			EXPECT_TRUE(editor.settleHeadless(sawMorph)) << editor.describe();
		};
		settle();
		auto* surface = dynamic_cast<zem::CControlSurface*>(editor.view("body.keyfilter.plot.control-surface"));
		ASSERT_NE(nullptr, surface);
		ASSERT_NE(nullptr, surface->imageSet);
		EXPECT_EQ(zem_test::takeText(surface->getSelection()->setCurrentPoint(zem::CControlSurfaceStructs::CPointRef{0, 1})), "");
		surface->invalidateChangedPoints();
		settle();
		const auto& views = surface->getPointViews();
		ASSERT_EQ(3, views.count());
		// Each marker sits where its band's frequency (log axis) and gain (-15..15 dB) put it.
		const zem::CAreaRect total = surface->viewArea()->totalRect();
		std::vector<std::uint32_t> shown;
		for (int i = 0; i < 3; ++i)
		{
			const double x = total.x + std::log(hz[i] / 20.0) / std::log(800.0) * (total.width - 1.0);
			const double y = total.y + (1.0 - (db[i] + 15.0) / 30.0) * total.height;
			EXPECT_NEAR(x, views[i].windowX, 1.0) << i;
			EXPECT_NEAR(y, views[i].windowY, 1.0) << i;
			EXPECT_EQ(std::string(i == 2 ? "CSPointOff" : "CSPoint"), zem_test::text(*views[i].colorName)) << i;
			shown.push_back(zem_test::rgbAt(screen, views[i].windowX, views[i].windowY));
		}
		// The current band's ring is painted around its marker, clear of the disc.
		const double ring = surface->getDrawItem(surface->getDrawItemCount() - 1).image.width / 2.0 - 1.0;
		EXPECT_NE(zem_test::rgbAt(screen, views[1].windowX + static_cast<int>(ring), views[1].windowY),
			zem_test::rgbAt(screen, views[1].windowX + static_cast<int>(ring) + 3, views[1].windowY));
		bool outlined = false;
		for (std::int32_t k = 0; k < surface->getDrawItemCount(); ++k)
		{
			const zem::CControlSurfaceVisual::CDrawItem& item = surface->getDrawItem(k);
			outlined = outlined || (item.imageIndex == 20 && item.x == views[1].windowX && item.image.layerCount == 1);
		}
		EXPECT_TRUE(outlined);
		const zem::CIntRect panel = editor.view("body.keyfilter")->getDrawRegion(1)->rect;
		if (scale == 1.0)
		{
			ASSERT_EQ(nullptr, sheet.resize(panel.width * 2, panel.height * 3, true));
		}
		sheet.copyRect(screen, -panel.x, (scale == 1.0 ? 0 : panel.height / 2) - panel.y, panel);
		// A hovered band takes the palette's hover colour of its own.
		surface->setHoveredPoint(zem::CControlSurfaceStructs::CPointRef{0, 0});
		surface->invalidate();
		settle();
		EXPECT_NE(shown[0], zem_test::rgbAt(screen, views[0].windowX, views[0].windowY));
		surface->setHoveredPoint(zem::CControlSurfaceStructs::CPointRef{});
		ASSERT_EQ(nullptr, surface->setAttr(zem::CString("is-hidden"), zem::CString("true"), true));
		settle();
		for (int i = 0; i < 3; ++i)
			EXPECT_NE(shown[static_cast<std::size_t>(i)], zem_test::rgbAt(screen, views[i].windowX, views[i].windowY)) << i;
		for (const std::string& line : log.lines)
			EXPECT_EQ(std::string::npos, line.find("Color not found")) << line;
	}
	makeOpaque(sheet);
	EXPECT_TRUE(zem_test::writePngRgba(std::string(ZEM_TEST_OUTPUT_DIR "/editor-keyfilter-bands.png"), sheet));
}

namespace {

// A stereo track's speakers as a host names them.
zem::CStringList stereoSpeakers()
{
	zem::CStringList names;
	names.add(zem::CString("L"));
	names.add(zem::CString("R"));
	return names;
}

// The popup window the opener opened last (its child "popup-N"), or null.
zem::CView* lastPopupOf(zem::CObject* opener)
{
	zem::CView* found = nullptr;
	for (int i = 0; opener != nullptr && i < opener->getChildCount(); ++i)
		if (zem_test::text(opener->getChild(i)->getShortName()).rfind("popup-", 0) == 0)
			if (auto* v = dynamic_cast<zem::CView*>(opener->getChild(i)))
				found = v;
	return found;
}

// What the list of an open popup shows: its one line's text and flag, how far its drawn pixels
// stand off the list's background (the largest channel difference, 0 for a flat box), and the
// popup window's size.
struct CShownList
{
	std::string text;
	bool isUnavailable = false;
	int ink = 0;
	int width = 0;
	int height = 0;
};

// Opens the Copy button's list as a press does, paints it, writes its picture (the popup window
// alone) and closes it again; what is shown is that of the line of the group named.
CShownList openCopyList(CPaintedEditor& editor, const std::string& picture, int lines, const std::string& group)
{
	CShownList shown;
	zem::CView* copy = editor.view("title-bar.selector-group-minimal2.copy");
	EXPECT_NE(nullptr, copy);
	if (copy == nullptr)
		return shown;
	const zem::CView* before = lastPopupOf(copy);
	EXPECT_EQ("", zem_test::takeText(copy->runCommand(zem::CString("mouse-press"))));
	zem::CView* popup = nullptr;
	zem::CTextView* list = nullptr;
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	do
	{
		paintEveryWindow(editor.root);
		popup = lastPopupOf(copy);
		list = popup != nullptr && popup != before ? dynamic_cast<zem::CTextView*>(popup->findObject(zem::CString(".list"))) : nullptr;
	} while ((list == nullptr || list->getWindowRenderer()->paintCount < 2) && std::chrono::steady_clock::now() < deadline);
	EXPECT_NE(nullptr, list) << "the list opened";
	if (list == nullptr)
		return shown;
	paintEveryWindow(editor.root);
	zem::CWindowRenderer* window = list->getWindowRenderer();
	EXPECT_EQ(lines, list->wrapper->getParagraphCount());
	int paragraph = -1;
	for (int i = 0; i < list->wrapper->getParagraphCount() && paragraph < 0; ++i)
		if (zem_test::text(list->wrapper->getParagraph(i).text) == group)
			paragraph = i;
	EXPECT_GE(paragraph, 0) << group;
	if (paragraph < 0 || list->wrapper->getParagraph(paragraph).lines.isEmpty())
		return shown;
	shown.text = group;
	shown.isUnavailable = list->wrapper->getParagraph(paragraph).unavailable;
	const zem::CLinearBitmap& screen = window->nativeWindow->presentView()->screen;
	shown.width = window->nativeWindow->frame().width;
	shown.height = window->nativeWindow->frame().height;
	// The paragraph's line of the list.
	zem::CIntRect r = list->getDrawRegion(1)->rect;
	const zem::CTextLine* line = list->wrapper->getParagraph(paragraph).lines[0];
	const int top = static_cast<int>(list->viewArea()->totalRect().y + line->startY);
	r.height = std::min(r.y + r.height, top + static_cast<int>(line->height)) - std::max(r.y, top);
	r.y = std::max(r.y, top);
	// The background: the colour most pixels of the list have.
	std::map<std::uint32_t, int> counts;
	for (int y = r.y; y < r.y + r.height; ++y)
		for (int x = r.x; x < r.x + r.width; ++x)
			++counts[screen.pixelWord(x, y) & 0xFFFFFFu];
	std::uint32_t background = 0;
	int most = 0;
	for (const auto& [colour, count] : counts)
		if (count > most)
		{
			most = count;
			background = colour;
		}
	for (int y = r.y; y < r.y + r.height; ++y)
		for (int x = r.x; x < r.x + r.width; ++x)
		{
			const std::uint32_t word = screen.pixelWord(x, y);
			for (int shift : {0, 8, 16})
				shown.ink = std::max(shown.ink, std::abs(static_cast<int>((word >> shift) & 0xFF) - static_cast<int>((background >> shift) & 0xFF)));
		}
	zem::CLinearBitmap copyOfPopup;
	zem::CErrorChain::release(copyOfPopup.resize(shown.width, shown.height, true));
	copyOfPopup.copyRect(screen, 0, 0, {0, 0, shown.width, shown.height});
	makeOpaque(copyOfPopup);
	EXPECT_TRUE(zem_test::writePngRgba(std::string(ZEM_TEST_OUTPUT_DIR "/") + picture, copyOfPopup));
	// A second press closes it.
	EXPECT_EQ("", zem_test::takeText(copy->runCommand(zem::CString("mouse-press"))));
	paintEveryWindow(editor.root);
	return shown;
}

} // namespace

// On a stereo track only "STEREO" is fed: the list that "Copy" opens shows it alone, greyed while
// it is the current group (it cannot be chosen); with the right channel in G-2 and G-2 current it
// is plain beside G-2 greyed, at 100 % and 175 % (pictures copy-list-stereo-x1.png and
// copy-list-stereo-x175.png, and copy-list-g2-… from G-2).
TEST_F(CUserInterface, TheCopyListShowsTheCurrentGroupGreyed)
{
	for (const auto& [scale, suffix] : {std::pair{1.0, "x1"}, std::pair{1.75, "x175"}})
	{
		SCOPED_TRACE(scale);
		CHostRecordingInstance instance;
		ASSERT_EQ("", instance.initError);
		instance.connectInterface();
		instance.start(48000.0, 2);
		// A stereo track's two speakers, as the host names them: the instance names its group.
		instance.setHostSpeakerNames(stereoSpeakers(), zem::CStringList());
		zem::CObject* instanceRoot = instance.getInstanceRoot();
		CPaintedEditor editor;
		ASSERT_EQ("", editor.openOverInstance(scale, instanceRoot));
		const CShownList current = openCopyList(editor, std::string("copy-list-stereo-") + suffix + ".png", 1, "STEREO");
		ASSERT_FALSE(HasFailure());
		EXPECT_TRUE(current.isUnavailable);
		EXPECT_GE(current.ink, 40) << "the greyed entry is drawn, not a flat box of " << current.width << " x " << current.height;

		// From the second group, holding the right channel, "STEREO" can be chosen: drawn in full.
		instance.setElement("io-params.grouping", 1, 1.0);
		instance.set("groupsel", 1.0);
		instance.run([](int, std::int64_t) { return 0.0; }, 64);
		auto* connector = dynamic_cast<zem::CParamInterfaceClientConnector*>(editor.root->findObject(zem::CString("ui.interface-client-connector")));
		ASSERT_NE(nullptr, connector);
		connector->pollBaseData();
		bool sawMorph = false;
		ASSERT_TRUE(editor.settleHeadless(sawMorph)) << editor.describe();
		const CShownList other = openCopyList(editor, std::string("copy-list-g2-") + suffix + ".png", 2, "STEREO");
		ASSERT_FALSE(HasFailure());
		EXPECT_FALSE(other.isUnavailable);
		EXPECT_GT(other.ink, current.ink) << "greyed is dimmer than plain";
		EXPECT_EQ(other.width, current.width);
	}
}

// The hint band made way for the pointer at the bottom edge and lies over the title row; the
// pointer then jumps to a control there and presses it in the same instant: the move and the
// press with no frame between them, or the press alone (it carries its own place). However it
// comes, the press is the control's: Copy opens its list, the colour button its editor.
TEST_F(CUserInterface, APressThatComesWithTheJumpFromTheHintBandReachesTheControl)
{
	CHostRecordingInstance instance;
	ASSERT_EQ("", instance.initError);
	instance.connectInterface();
	instance.start(48000.0, 2);
	instance.setHostSpeakerNames(stereoSpeakers(), zem::CStringList());
	zem::CObject* instanceRoot = instance.getInstanceRoot();
	const char* const controls[] = {"title-bar.selector-group-minimal2.copy", "title-bar.colour-editor"};
	for (const char* control : controls)
		for (const bool withMove : {true, false})
		{
			SCOPED_TRACE(std::string(control) + (withMove ? ", the move and the press" : ", the press alone"));
			CPaintedEditor editor;
			ASSERT_EQ("", editor.openOverInstance(1.0, instanceRoot));
			auto* shared = dynamic_cast<zem::CWindowSharedData*>(editor.root->findObject(zem::CString("ui.window-shared-data")));
			zem::CView* band = editor.view("window-status.frame");
			zem::CView* button = editor.view(control);
			zem::CMainLoop* loop = zem::CMainLoop::main();
			ASSERT_NE(nullptr, loop);
			ASSERT_NE(nullptr, shared);
			ASSERT_NE(nullptr, band);
			ASSERT_NE(nullptr, button);
			const zem::CIntRect b = band->getDrawRegion(1)->rect;
			const zem::CIntRect t = button->getDrawRegion(1)->rect;
			const double x = t.x + t.width / 2.0;
			const double y = t.y + t.height / 2.0;
			const auto send = [&](const char* name, double px, double py, int down) {
				zem::CAttrMap params = pointerAt(editor.renderer, px, py);
				if (down >= 0)
				{
					params.findOrInsertCStr("button")->value.setInt(76);
					params.findOrInsertCStr("is-button-down")->value.setInt(down);
				}
				ASSERT_EQ("", zem_test::takeText(editor.renderer->runEvent(zem::CString(name), params))) << name;
			};

			bool sawMorph = false;
			ASSERT_NO_FATAL_FAILURE(send("mouse-move", b.x + b.width - 12, b.y + b.height - 1, -1));
			ASSERT_TRUE(editor.settleHeadless(sawMorph)) << editor.describe();
			ASSERT_EQ(0, band->getDrawRegion(1)->rect.y) << "the band made way";
			if (withMove)
			{
				ASSERT_NO_FATAL_FAILURE(send("mouse-move", x, y, -1));
			}
			ASSERT_NO_FATAL_FAILURE(send("mouse-button", x, y, 1));
			EXPECT_EQ(zem_test::text(button->getFullName()), zem_test::text(shared->cancelViewPath)) << "the press is the control's";
			ASSERT_NO_FATAL_FAILURE(send("mouse-button", x, y, 0));
			zem::CView* popup = nullptr;
			const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
			while ((popup = lastPopupOf(button)) == nullptr && std::chrono::steady_clock::now() < deadline)
			{
				loop->pump(20'000'000);
				paintEveryWindow(editor.root);
			}
			EXPECT_NE(nullptr, popup) << "the control opened its window";
			ASSERT_TRUE(editor.settleHeadless(sawMorph)) << editor.describe();
			EXPECT_EQ("bottom", zem_test::text(band->getAttrString("placement")));
		}
}

// Right after a click (no move between), the pointer leaves the editor: the hint band clears
// and no control stays hovered, whether the click was on a meter, on a meter's channel labels
// (whose hint is the labels' ruler's, not the clicked view's), on a knob or on a button.
TEST_F(CUserInterface, ThePointerLeavingTheEditorAfterAClickClearsTheHintBand)
{
	CHostRecordingInstance instance;
	ASSERT_EQ("", instance.initError);
	instance.connectInterface();
	instance.start(48000.0, 2);
	instance.setHostSpeakerNames(stereoSpeakers(), zem::CStringList());
	zem::CObject* instanceRoot = instance.getInstanceRoot();
	CPaintedEditor editor;
	ASSERT_EQ("", editor.openOverInstance(1.0, instanceRoot));
	auto* shared = dynamic_cast<zem::CWindowSharedData*>(editor.root->findObject(zem::CString("ui.window-shared-data")));
	zem::CObject* status = editor.root->findObject(zem::CString("ui.main-window.c.window-status"));
	ASSERT_NE(nullptr, shared);
	ASSERT_NE(nullptr, status);
	zem::CWindowRenderer* window = editor.renderer;
	const auto event = [&](const char* name, zem::CAttrMap* params) {
		EXPECT_EQ("", zem_test::takeText(params != nullptr ? window->runEvent(zem::CString(name), *params)
															: window->runEvent(zem::CString(name)))) << name;
	};
	const struct
	{
		const char* place;
		const char* hint;
	} places[] = {
		{"body.meters.input-meter.ruler-channels", "Channels on the level meter: L, R"},
		{"body.meters.gain-reduction-meter.meter", ""},
		{"body.knobs.row-1.threshold.knob", ""},
		{"buttons.bypass", "Bypass"},
	};
	for (const auto& place : places)
	{
		SCOPED_TRACE(place.place);
		zem::CView* v = editor.view(place.place);
		ASSERT_NE(nullptr, v);
		double left = 0.0;
		double top = 0.0;
		window->getActualPosition(left, top);
		const zem::CAreaRect& r = v->viewArea()->totalRect();
		zem::CAttrMap pointer;
		pointer.findOrInsertCStr("x")->value.setDouble(left + (r.x + r.width / 2) / window->windowScale());
		pointer.findOrInsertCStr("y")->value.setDouble(top + (r.y + r.height / 2) / window->windowScale());
		event("mouse-move", &pointer);
		for (const bool down : {true, false})
		{
			zem::CAttrMap press = pointer;
			press.findOrInsertCStr("button")->value.setInt(76);
			press.findOrInsertCStr("is-button-down")->value.setInt(down ? 1 : 0);
			event("mouse-button", &press);
		}
		EXPECT_EQ(0u, zem_test::text(status->getAttrString("title")).find(place.hint));
		EXPECT_FALSE(shared->getHoverChain().isEmpty());
		event("mouse-exit", nullptr);
		EXPECT_EQ("", zem_test::text(status->getAttrString("title")));
		EXPECT_TRUE(shared->getHoverChain().isEmpty());
		bool sawMorph = false;
		ASSERT_TRUE(editor.settleHeadless(sawMorph)) << editor.describe();
	}
}

// A channel-group name longer than the group button, and a knob caption longer than its column,
// end with "..." inside their places at 100 % and 175 %, cut as text views cut a name; a name
// that fits shows whole.
TEST_F(CUserInterface, LongCaptionsEndWithDotsInsideTheirPlaces)
{
	for (const double scale : {1.0, 1.75})
	{
		SCOPED_TRACE(scale);
		CPaintedEditor editor;
		ASSERT_EQ("", editor.open(0, scale));
		bool sawMorph = false;
		ASSERT_TRUE(editor.settleHeadless(sawMorph)) << editor.describe();
		const struct
		{
			const char* owner;
			const char* caption;
			const char* title;
			bool isCut;
		} cases[] = {
			{"title-bar.selector-group-minimal2.value-selector.object0.button", ".label", "Lead Vocal Doubles", true},
			{"title-bar.selector-group-minimal2.value-selector.object0.button", ".label", "STEREO", false},
			{"body.knobs.row-1.threshold.caption", "", "Threshold above which it compresses", true},
			{"body.knobs.row-1.threshold.caption", "", "Threshold", false},
		};
		for (const auto& c : cases)
		{
			SCOPED_TRACE(c.title);
			zem::CView* owner = editor.view(c.owner);
			ASSERT_NE(nullptr, owner);
			auto* caption = dynamic_cast<zem::CCaption*>(owner->findObject(zem::CString(c.caption)));
			if (*c.caption == '\0')
				caption = dynamic_cast<zem::CCaption*>(owner);
			ASSERT_NE(nullptr, caption);
			ASSERT_EQ("", zem_test::takeText(owner->setAttr(zem::CString("title"), zem::CString(c.title), true)));
			ASSERT_TRUE(editor.settleHeadless(sawMorph)) << editor.describe();
			ASSERT_EQ(c.title, zem_test::text(caption->getCaptionText().text));
			// The place: the caption's own box (the button's, which it fills).
			const zem::CIntRect place = owner->getDrawRegion(1)->rect;
			const zem::CArray<zem::CCaptionText::CGlyph>& glyphs = caption->getCaptionText().glyphs();
			ASSERT_GT(glyphs.count(), 0);
			for (const zem::CCaptionText::CGlyph& glyph : glyphs)
			{
				if (glyph.image == nullptr)
					continue; // a space
				EXPECT_GE(glyph.x, place.x);
				EXPECT_LE(glyph.x + glyph.image->width, place.x + place.width);
			}
			// Whole: a glyph per character; cut: fewer, the last three the dots.
			const int characters = static_cast<int>(std::string(c.title).size());
			if (c.isCut)
			{
				EXPECT_LT(glyphs.count(), characters);
				const zem::CImageLayerData* dot = glyphs[glyphs.count() - 1].image->layer;
				EXPECT_EQ(dot, glyphs[glyphs.count() - 2].image->layer);
				EXPECT_EQ(dot, glyphs[glyphs.count() - 3].image->layer);
			}
			else
				EXPECT_EQ(characters, glyphs.count());
		}
	}
}


namespace {

// A window of the editor as painted last, to a picture of the test output.
void writeWindow(zem::CWindowRenderer* window, const std::string& picture)
{
	const zem::CLinearBitmap& screen = window->nativeWindow->presentView()->screen;
	const zem::CNativeWindowFrame frame = window->nativeWindow->frame();
	zem::CLinearBitmap shown;
	zem::CErrorChain::release(shown.resize(frame.width, frame.height, true));
	shown.copyRect(screen, 0, 0, {0, 0, frame.width, frame.height});
	makeOpaque(shown);
	EXPECT_TRUE(zem_test::writePngRgba(std::string(ZEM_TEST_OUTPUT_DIR "/") + picture, shown));
}

// The entries of a value list of the editor, by its path below the main window's content.
zem_test::Texts listOf(CPaintedEditor& editor, const char* path)
{
	auto* list = dynamic_cast<zem::CValueList*>(editor.view("title-bar")->findObject(zem::CString("ui.main-window.c.") + path));
	EXPECT_NE(nullptr, list) << path;
	return list != nullptr ? zem_test::textsOf(list->getValues()) : zem_test::Texts{};
}

// The popup list a view opened last, once it is there and painted.
zem::CTextView* openedListOf(CPaintedEditor& editor, zem::CView* opener, const zem::CView* before)
{
	zem::CTextView* list = nullptr;
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	do
	{
		paintEveryWindow(editor.root);
		zem::CView* popup = lastPopupOf(opener);
		list = popup != nullptr && popup != before ? dynamic_cast<zem::CTextView*>(popup->findObject(zem::CString(".list"))) : nullptr;
	} while ((list == nullptr || list->getWindowRenderer()->paintCount < 2) && std::chrono::steady_clock::now() < deadline);
	return list;
}

// A click in the middle of a paragraph of an open popup list.
void clickParagraph(zem::CTextView* list, int paragraph)
{
	const zem::CAreaRect& area = list->viewArea()->totalRect();
	const auto& lines = list->wrapper->getParagraph(paragraph).lines;
	ASSERT_FALSE(lines.isEmpty());
	clickAt(list->getWindowRenderer(), area.x + 10.0, area.y + lines[0]->startY + lines[0]->height / 2.0);
}

// The routing drop-down opened by a click on it: its entries, and the one named clicked (none
// when the name is empty: the list is closed again by a second click on the drop-down).
std::vector<std::string> pickRouting(CPaintedEditor& editor, const std::string& name, const std::string& picture = "")
{
	std::vector<std::string> items;
	zem::CView* button = editor.view("title-bar.routing");
	EXPECT_NE(nullptr, button);
	if (button == nullptr)
		return items;
	const zem::CView* before = lastPopupOf(button);
	const zem::CIntRect place = button->getDrawRegion(1)->rect;
	clickAt(editor.renderer, place.x + place.width / 2.0, place.y + place.height / 2.0);
	zem::CTextView* list = openedListOf(editor, button, before);
	EXPECT_NE(nullptr, list) << "the list opened";
	if (list == nullptr)
		return items;
	if (!picture.empty())
		writeWindow(list->getWindowRenderer(), picture);
	int chosen = -1;
	for (int i = 0; i < list->wrapper->getParagraphCount(); ++i)
	{
		items.push_back(zem_test::text(list->wrapper->getParagraph(i).text));
		if (items.back() == name)
			chosen = i;
	}
	if (name.empty())
		clickAt(editor.renderer, place.x + place.width / 2.0, place.y + place.height / 2.0);
	else
	{
		EXPECT_GE(chosen, 0) << name;
		if (chosen >= 0)
			clickParagraph(list, chosen);
	}
	// The list closes (a next click opens it anew).
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	zem::CMainLoop* loop = zem::CMainLoop::main();
	do
	{
		paintEveryWindow(editor.root);
		if (loop != nullptr)
			loop->pump(1'000'000);
	} while (lastPopupOf(button) != nullptr && std::chrono::steady_clock::now() < deadline);
	EXPECT_EQ(nullptr, lastPopupOf(button)) << "the list closed";
	return items;
}

// The main window as painted now, to a picture of the test output.
void writeMainWindow(CPaintedEditor& editor, const char* picture)
{
	paintEveryWindow(editor.root);
	const zem::CLinearBitmap& screen = editor.renderer->nativeWindow->presentView()->screen;
	const zem::CNativeWindowFrame frame = editor.renderer->nativeWindow->frame();
	zem::CLinearBitmap shown;
	zem::CErrorChain::release(shown.resize(frame.width, frame.height, true));
	shown.copyRect(screen, 0, 0, {0, 0, frame.width, frame.height});
	makeOpaque(shown);
	EXPECT_TRUE(zem_test::writePngRgba(std::string(ZEM_TEST_OUTPUT_DIR "/") + picture, shown));
}

// The editor takes in what the instance holds now, as its next poll does, and settles.
void pollAndSettle(CPaintedEditor& editor)
{
	auto* connector = dynamic_cast<zem::CParamInterfaceClientConnector*>(editor.root->findObject(zem::CString("ui.interface-client-connector")));
	ASSERT_NE(nullptr, connector);
	connector->pollBaseData();
	bool sawMorph = false;
	ASSERT_TRUE(editor.settleHeadless(sawMorph)) << editor.describe();
}

// The editor's current group made g (as the group selector's list does it) and taken in.
void showGroup(CPaintedEditor& editor, std::int32_t g)
{
	auto* selector = dynamic_cast<zem::CParamGroupSelector*>(editor.root->findObject(zem::CString("ui.groupsel")));
	ASSERT_NE(nullptr, selector);
	ASSERT_EQ("", zem_test::takeText(selector->setGroupIndex(g)));
	pollAndSettle(editor);
	ASSERT_EQ(g, selector->getGroupIndex());
}

std::vector<int> elementsOf(zem_test::CCompressorInstance& instance, const char* name)
{
	std::vector<int> values;
	for (std::int32_t e = 0; e < 8; ++e)
		values.push_back(static_cast<int>(std::lround(instance.value(std::string("io-params.") + name, 0, e))));
	return values;
}

std::vector<std::string> groupNamesOf(zem_test::CCompressorInstance& instance)
{
	std::vector<std::string> names;
	for (std::int32_t e = 0; e < 8; ++e)
		names.push_back(zem_test::text(instance.param("io-params.group-names")->getString(0, e)));
	return names;
}

// One delivered routing as a stereo track shows it: what the instance holds after it is picked,
// the groups the group selector then offers, and per group the channel labels of its hint and of
// the level meters ("M" and "S" for the channels of a mid/side pair).
struct CRoutingCase
{
	const char* name;
	std::vector<int> grouping;
	std::vector<int> pairs;
	std::vector<std::string> groupNames;
	zem_test::Texts offered;
	std::vector<std::string> hints;
	std::vector<zem_test::Texts> meterLabels;
};

const std::vector<CRoutingCase>& routingCases()
{
	static const std::vector<CRoutingCase> cases{
		{"Stereo linked", {0, 0, 0, 0, 2, 2, 3, 3}, {0, 0, 0, 0, 0, 0, 0, 0},
			{"STEREO", "G-2", "G-3", "G-4", "G-5", "G-6", "G-7", "G-8"}, {"STEREO;1"},
			{"L[SUP]1[/SUP], R[SUP]2[/SUP]"}, {{"L", "R"}}},
		{"Dual mono", {0, 1, 0, 1, 2, 2, 3, 3}, {0, 0, 0, 0, 0, 0, 0, 0},
			{"LEFT", "RIGHT", "G-3", "G-4", "G-5", "G-6", "G-7", "G-8"}, {"LEFT;1", "RIGHT;2"},
			{"L[SUP]1[/SUP]", "R[SUP]2[/SUP]"}, {{"L"}, {"R"}}},
		{"Mid/Side linked", {0, 0, 0, 0, 2, 2, 3, 3}, {1, 1, 0, 0, 0, 0, 0, 0},
			{"M/S", "G-2", "G-3", "G-4", "G-5", "G-6", "G-7", "G-8"}, {"M/S;1"},
			{"m(L & R)[SUP]1[/SUP], s(L & R)[SUP]2[/SUP]"}, {{"M", "S"}}},
		{"Mid/Side dual", {0, 1, 0, 1, 2, 2, 3, 3}, {1, 1, 0, 0, 0, 0, 0, 0},
			{"MID", "SIDE", "G-3", "G-4", "G-5", "G-6", "G-7", "G-8"}, {"MID;1", "SIDE;2"},
			{"m(L & R)[SUP]1[/SUP]", "s(L & R)[SUP]2[/SUP]"}, {{"M"}, {"S"}}},
	};
	return cases;
}

// Loud on the left, quiet on the right: a routing that links them compresses the right by the
// left's level, one that parts them does not.
double unevenStereo(int channel, std::int64_t frame)
{
	return (channel == 0 ? 0.9 : 0.1) * std::sin(2.0 * 3.14159265358979 * 220.0 * static_cast<double>(frame) / 48000.0);
}

} // namespace

// The routing drop-down beside the group selector, used by pointer on a stereo track: it lists
// the four delivered routings; each one picked sets the grouping, the pair and the groups' names
// in one undo step; the group selector then offers the groups in use, its hint and the meters
// name the channels of each group; the instance sounds as the same routing given by a host state
// makes it sound; and the routing comes back with the saved state (pictures editor-routing.png,
// the editor on "Mid/Side dual", and editor-routing-list.png, the open list).
TEST_F(CUserInterface, TheRoutingDropDownSetsTheChannelGroupsAndPairs)
{
	std::map<std::string, double> rightLevel;
	for (const CRoutingCase& c : routingCases())
	{
		SCOPED_TRACE(c.name);
		CHostRecordingInstance instance;
		ASSERT_EQ("", instance.initError);
		instance.connectInterface();
		instance.start(48000.0, 2);
		instance.setHostSpeakerNames(stereoSpeakers(), zem::CStringList());
		CPaintedEditor editor;
		ASSERT_EQ("", editor.openOverInstance(1.0, instance.getInstanceRoot()));
		zem::CStringList history;
		std::int32_t position = 0;
		instance.getInterfaceBase()->getHistory(history, position);
		const int steps = history.count();

		const std::vector<std::string> items =
			pickRouting(editor, c.name, std::string(c.name) == "Dual mono" ? "editor-routing-list.png" : "");
		ASSERT_FALSE(HasFailure());
		EXPECT_EQ((std::vector<std::string>{"Stereo linked", "Dual mono", "Mid/Side linked", "Mid/Side dual"}), items);
		EXPECT_EQ(c.grouping, elementsOf(instance, "grouping"));
		EXPECT_EQ(c.pairs, elementsOf(instance, "ms-pairs"));
		EXPECT_EQ(c.groupNames, groupNamesOf(instance));
		// The host's layout stays: both inputs fed, no side-chain.
		EXPECT_EQ((std::vector<int>{1, 2, 0, 0, 0, 0, 0, 0}), elementsOf(instance, "in-routing"));
		EXPECT_EQ((std::vector<int>{1, 2, 0, 0, 0, 0, 0, 0}), elementsOf(instance, "out-routing"));
		instance.getInterfaceBase()->getHistory(history, position);
		ASSERT_EQ(steps + 1, history.count());
		EXPECT_NE(std::string::npos, zem_test::text(*history[history.count() - 1]).find("Routing preset activate"))
			<< zem_test::text(*history[history.count() - 1]);

		pollAndSettle(editor);
		ASSERT_FALSE(HasFailure());
		EXPECT_EQ(c.offered, listOf(editor, "title-bar.selector-group-minimal2.audio-group-list"));
		auto* active = dynamic_cast<zem::CValueList*>(editor.root->findObject(zem::CString("ui.groupsel.active-groups-list")));
		ASSERT_NE(nullptr, active);
		EXPECT_EQ(c.offered, zem_test::textsOf(active->getValues()));
		for (std::size_t g = 0; g < c.offered.size(); ++g)
		{
			SCOPED_TRACE(g);
			showGroup(editor, static_cast<std::int32_t>(g));
			ASSERT_FALSE(HasFailure());
			EXPECT_EQ("Channel group selector. Channels in the current group: " + c.hints[g],
				zem_test::text(editor.view("title-bar.selector-group-minimal2")->getAttrString("hint")));
			// Each meter's channel labels: the names its hint lists and the titles under its columns
			// ("name;channel number", the ruler showing either part).
			for (const char* meter : {"input-meter", "gain-reduction-meter", "output-meter"})
			{
				const std::string ruler = std::string("body.meters.") + meter + ".ruler-channels.";
				EXPECT_EQ(c.meterLabels[g], listOf(editor, (ruler + "audio-routing-labels").c_str())) << meter;
				zem_test::Texts titles = listOf(editor, (ruler + "audio-channels-list").c_str());
				for (std::string& title : titles)
					title = title.substr(0, title.find(';'));
				EXPECT_EQ(c.meterLabels[g], titles) << meter;
			}
		}
		if (std::string(c.name) == "Mid/Side dual")
			writeMainWindow(editor, "editor-routing.png");

		// The same routing through a host state: a second instance takes the first one's state;
		// both then sound alike, sample for sample.
		zem::CBuffer<std::uint8_t> state;
		ASSERT_EQ("", zem_test::takeText(instance.saveState(state, false, true)));
		zem_test::CCompressorInstance restored;
		ASSERT_EQ("", restored.initError);
		restored.connectInterface();
		restored.start(48000.0, 2);
		restored.setHostSpeakerNames(stereoSpeakers(), zem::CStringList());
		ASSERT_EQ("", zem_test::takeText(restored.loadState(state.data(), static_cast<std::int32_t>(state.size()), false, true)));
		EXPECT_EQ(c.grouping, elementsOf(restored, "grouping"));
		EXPECT_EQ(c.pairs, elementsOf(restored, "ms-pairs"));
		EXPECT_EQ(c.groupNames, groupNamesOf(restored));
		for (zem_test::CCompressorInstance* each : {static_cast<zem_test::CCompressorInstance*>(&instance), &restored})
		{
			each->set("modKespCompressor.threshold", -30.0, 0);
			each->set("modKespCompressor.threshold", -30.0, 1);
			each->run([](int, std::int64_t) { return 0.0; }, 512);
			each->out.assign(2, {});
			each->runSeconds(unevenStereo, 0.5);
		}
		ASSERT_EQ(instance.out[1].size(), restored.out[1].size());
		double largest = 0.0;
		for (int ch = 0; ch < 2; ++ch)
			for (std::size_t i = 0; i < instance.out[ch].size(); ++i)
				largest = std::max(largest, std::abs(instance.out[ch][i] - restored.out[ch][i]));
		EXPECT_LT(largest, 1e-9);
		double sum = 0.0;
		for (double v : instance.out[1])
			sum += v * v;
		rightLevel[c.name] = std::sqrt(sum / static_cast<double>(std::max<std::size_t>(1, instance.out[1].size())));
		// The editor goes before its instance.
		editor.root->release();
		editor.root = nullptr;
	}
	// Linked, the quiet right channel is pulled down by the loud left; apart, it is not.
	EXPECT_LT(rightLevel["Stereo linked"], 0.9 * rightLevel["Dual mono"]);
}


// The routings picked one after the other while a stereo signal plays: no channel drops out and
// none swells on the way from its level before the pick to its level under the new routing (the
// largest sample and every 10 ms window's level of each output channel, over the second after
// each pick).
TEST_F(CUserInterface, RoutingsPickedWhilePlayingNeitherDropNorSwellAChannel)
{
	CHostRecordingInstance instance;
	ASSERT_EQ("", instance.initError);
	instance.connectInterface();
	instance.start(48000.0, 2);
	instance.setHostSpeakerNames(stereoSpeakers(), zem::CStringList());
	CPaintedEditor editor;
	ASSERT_EQ("", editor.openOverInstance(1.0, instance.getInstanceRoot()));
	const auto signal = [](int channel, std::int64_t frame) {
		const double t = static_cast<double>(frame) / 48000.0;
		return channel == 0 ? 0.5 * std::sin(2.0 * 3.14159265358979 * 220.0 * t) : 0.3 * std::sin(2.0 * 3.14159265358979 * 330.0 * t);
	};
	// Per channel: the largest sample and the lowest 10 ms level of the recorded samples from
	// `from` on.
	struct CLevels
	{
		double peak = 0.0;
		double lowest = 1e9;
	};
	const auto levelsOf = [&](int channel, std::size_t from) {
		CLevels levels;
		const std::vector<double>& out = instance.out[static_cast<std::size_t>(channel)];
		for (std::size_t start = from; start + 480 <= out.size(); start += 480)
		{
			double sum = 0.0;
			for (std::size_t i = start; i < start + 480; ++i)
			{
				sum += out[i] * out[i];
				levels.peak = std::max(levels.peak, std::abs(out[i]));
			}
			levels.lowest = std::min(levels.lowest, std::sqrt(sum / 480.0));
		}
		return levels;
	};
	instance.runSeconds(signal, 1.0, 256);
	for (const char* name : {"Dual mono", "Mid/Side linked", "Mid/Side dual", "Stereo linked", "Mid/Side dual", "Dual mono"})
	{
		SCOPED_TRACE(name);
		instance.out.assign(2, {});
		instance.runSeconds(signal, 0.3, 256);
		const CLevels before[2] = {levelsOf(0, 0), levelsOf(1, 0)};
		pickRouting(editor, name);
		ASSERT_FALSE(HasFailure());
		// The pick, then a second for the new routing to settle: its last 0.2 s are the level the
		// change leads to (a channel parted from a louder one rightly ends louder).
		instance.out.assign(2, {});
		instance.runSeconds(signal, 1.0, 256);
		for (int channel = 0; channel < 2; ++channel)
		{
			SCOPED_TRACE(channel);
			const CLevels after = levelsOf(channel, 0);
			const CLevels settled = levelsOf(channel, 48000 - 9600);
			EXPECT_GT(after.lowest, 0.8 * std::min(before[channel].lowest, settled.lowest)) << "a channel dropped out";
			EXPECT_LT(after.peak, 1.05 * std::max(before[channel].peak, settled.peak)) << "a channel swelled";
		}
		pollAndSettle(editor);
	}
	editor.root->release();
	editor.root = nullptr;
}

// A stereo track with a stereo side-chain: a routing picked from the drop-down moves the channels
// between groups and leaves the side-chain as the host's layout made it, each key channel in the
// group of the channel it keys.
TEST_F(CUserInterface, ARoutingPickedKeepsTheHostsSideChain)
{
	CHostRecordingInstance instance;
	ASSERT_EQ("", instance.initError);
	instance.connectInterface();
	instance.start(48000.0, 2);
	instance.setHostSpeakerNames(stereoSpeakers(), stereoSpeakers());
	const std::vector<int> inRouting = elementsOf(instance, "in-routing");
	const std::vector<int> sidechain = elementsOf(instance, "sidechain");
	const std::vector<int> mute = elementsOf(instance, "sidechain-mute");
	ASSERT_EQ((std::vector<int>{1, 2, 3, 4, 0, 0, 0, 0}), inRouting);
	ASSERT_EQ((std::vector<int>{2, 3, 2, 3, 0, 0, 0, 0}), sidechain);
	CPaintedEditor editor;
	ASSERT_EQ("", editor.openOverInstance(1.0, instance.getInstanceRoot()));
	for (const char* name : {"Dual mono", "Mid/Side linked", "Stereo linked"})
	{
		SCOPED_TRACE(name);
		pickRouting(editor, name);
		ASSERT_FALSE(HasFailure());
		EXPECT_EQ(inRouting, elementsOf(instance, "in-routing"));
		EXPECT_EQ(sidechain, elementsOf(instance, "sidechain"));
		EXPECT_EQ(mute, elementsOf(instance, "sidechain-mute"));
		for (const CRoutingCase& c : routingCases())
		{
			if (name == std::string(c.name))
			{
				EXPECT_EQ(c.grouping, elementsOf(instance, "grouping"));
			}
		}
		pollAndSettle(editor);
	}
	// Dual mono over the side-chain: two groups, each naming its own channel.
	pickRouting(editor, "Dual mono");
	pollAndSettle(editor);
	EXPECT_EQ((zem_test::Texts{"LEFT;1", "RIGHT;2"}), listOf(editor, "title-bar.selector-group-minimal2.audio-group-list"));
	showGroup(editor, 1);
	EXPECT_EQ("Channel group selector. Channels in the current group: R[SUP]2[/SUP]",
		zem_test::text(editor.view("title-bar.selector-group-minimal2")->getAttrString("hint")));
	editor.root->release();
	editor.root = nullptr;
}


namespace {

// One of the two preset managers beside a quick preset selector: where its "..." button is (in
// the colour editor's window, opened first, or in the main window), and what it works on.
struct CManagerCase
{
	const char* title;
	const char* windowOpener; // the main-window button opening the window it lies in; null: none
	const char* button;
	const char* selector;
	const char* registry;
	const char* store;
	bool isGlobal;
	const char* groupSelector;
};

const CManagerCase kManagerCases[] = {
	{"UI Color Presets", "title-bar.colour-editor", "presets.files.manager", "presets.selector", "plugin.param-registry-uicolor",
		"uicolor-presets-user", true, ""},
	{"Key Filter Mode Presets", nullptr, "body.keyfilter.title.manager", "body.keyfilter.title.presets",
		"plugin.param-registry-eq", "eq-presets-user", false, "ui.groupsel"},
};

// A click in the middle of a view, in its own window.
void clickView(zem::CView* view)
{
	const zem::CIntRect place = view->getDrawRegion(1)->rect;
	clickAt(view->getWindowRenderer(), place.x + place.width / 2.0, place.y + place.height / 2.0);
}

// Windows painted, the instance's answers taken in and the posted events run until done() holds
// (at most ten seconds).
bool driveUntil(CPaintedEditor& editor, const std::function<bool()>& done)
{
	auto* connector = dynamic_cast<zem::CParamInterfaceClientConnector*>(editor.root->findObject(zem::CString("ui.interface-client-connector")));
	zem::CMainLoop* loop = zem::CMainLoop::main();
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while (!done() && std::chrono::steady_clock::now() < deadline)
	{
		if (connector != nullptr)
			connector->pollBaseData();
		if (loop != nullptr)
			loop->pump(1'000'000);
		paintEveryWindow(editor.root);
	}
	return done();
}

// The view whose path ends so, in the main window or the window its case opens (opened by a
// click on its button when it is not open yet); null when not found.
zem::CView* caseView(CPaintedEditor& editor, const CManagerCase& c, const char* suffix)
{
	if (c.windowOpener == nullptr)
		return editor.view(suffix);
	zem::CView* opener = editor.view(c.windowOpener);
	if (opener == nullptr)
		return nullptr;
	if (lastPopupOf(opener) == nullptr)
	{
		clickView(opener);
		driveUntil(editor, [&] {
			zem::CView* window = lastPopupOf(opener);
			return window != nullptr && zem_test::findViewEndingWith(window, suffix) != nullptr &&
				window->getWindowRenderer()->paintCount >= 2;
		});
	}
	zem::CView* window = lastPopupOf(opener);
	return window != nullptr ? zem_test::findViewEndingWith(window, std::string(".") + suffix) : nullptr;
}

// The presets of the first bank a store holds on disk now, read afresh as a restarted host
// reads them.
std::vector<std::string> storedPresetNames(const CManagerCase& c)
{
	zem::CAppData* scope = c.isGlobal ? zem::CAppData::getGlobalScope() : zem::CAppData::getLocalScope();
	zem::CBuffer<std::uint8_t> bytes;
	scope->readData(zem::CString(c.store), bytes, zem::CPresetBankStore::kTypeCode, true);
	zem::CPresetBankStore read;
	std::vector<std::string> names;
	if (bytes.size() == 0)
		return names;
	EXPECT_EQ("", zem_test::takeText(zem::CPresetBankStore::readBanks(bytes.data(), bytes.size(), read.banks)));
	if (!read.banks.isEmpty())
		for (const zem::CAudioPreset* preset : read.banks[0]->presets)
			names.push_back(zem_test::text(zem::presetDisplayName(preset->name)));
	return names;
}

std::vector<std::string> namesOf(const zem::CStringList& list)
{
	std::vector<std::string> names;
	for (const zem::CString* name : list)
		names.push_back(zem_test::text(*name));
	return names;
}

} // namespace

// The preset managers of the colour editor and of the key filter, used by pointer: "..." beside
// each quick preset selector opens its window on that selector's registry and user store; "+"
// keeps the current colours or key filter as a preset, which the selector then lists below its
// rule, as does the selector of a second instance's editor, and which the store keeps on disk for
// the next start of the host (pictures editor-manager-uicolor.png, editor-manager-keyfilter.png).
TEST_F(CUserInterface, ThePresetManagersKeepTheUsersColourSchemesAndKeyFilters)
{
	CHostRecordingInstance instance;
	ASSERT_EQ("", instance.initError);
	instance.connectInterface();
	instance.start(48000.0, 2);
	instance.setHostSpeakerNames(stereoSpeakers(), zem::CStringList());
	CPaintedEditor editor;
	ASSERT_EQ("", editor.openOverInstance(1.0, instance.getInstanceRoot()));
	for (const CManagerCase& c : kManagerCases)
	{
		SCOPED_TRACE(c.title);
		auto* selector = dynamic_cast<zem::CQuickPresetSelector*>(caseView(editor, c, c.selector));
		zem::CView* button = caseView(editor, c, c.button);
		ASSERT_NE(nullptr, selector);
		ASSERT_NE(nullptr, button);
		EXPECT_EQ(std::vector<std::string>{}, namesOf(selector->getUserNames()));
		clickView(button);
		zem::CPresetManager* manager = nullptr;
		ASSERT_TRUE(driveUntil(editor, [&] {
			manager = dynamic_cast<zem::CPresetManager*>(lastPopupOf(button));
			return manager != nullptr && manager->getWindowRenderer() != nullptr && manager->getWindowRenderer()->paintCount >= 2;
		}));
		EXPECT_EQ(c.title, zem_test::text(manager->getAttrString("title")));
		EXPECT_EQ(c.registry, zem_test::text(manager->getAttrString("param-registry")));
		EXPECT_EQ(c.store, zem_test::text(manager->getAttrString("store-name")));
		EXPECT_EQ(c.isGlobal, manager->getAttrBool("is-global-data"));
		EXPECT_EQ(c.groupSelector, zem_test::text(manager->getAttrString("group-selector")));
		EXPECT_EQ(nullptr, manager->getBankList()) << "a preset list alone";
		for (const char* absent : {"load", "save", "set-default"})
			EXPECT_EQ(nullptr, manager->findObject(zem::CString(".c.presets.buttons.") + absent)) << absent;
		ASSERT_NE(nullptr, manager->getPresetList());

		// "+": the current state kept as a preset of the user's store.
		auto* add = dynamic_cast<zem::CView*>(manager->findObject(zem::CString(".c.presets.buttons.add")));
		ASSERT_NE(nullptr, add);
		clickView(add);
		ASSERT_TRUE(driveUntil(editor, [&] { return selector->getUserNames().count() == 1; }))
			<< ::testing::PrintToString(namesOf(selector->getUserNames()));
		const std::string name = zem_test::text(*selector->getUserNames()[0]);
		EXPECT_FALSE(name.empty());
		EXPECT_EQ(1, manager->getPresetList()->wrapper->getParagraphCount());
		EXPECT_EQ(std::vector<std::string>{name}, storedPresetNames(c));
		// The selector's popup lists it below the rule.
		zem::CStringList items;
		selector->getItems(0, items);
		ASSERT_GE(items.count(), 2);
		EXPECT_EQ(zem::CQuickPresetSelector::kSeparator, zem_test::text(*items[items.count() - 2]));
		EXPECT_EQ(name, zem_test::text(*items[items.count() - 1]));
		writeWindow(manager->getWindowRenderer(), std::string("editor-manager-") + (c.isGlobal ? "uicolor" : "keyfilter") + ".png");
		writeWindow(button->getWindowRenderer(), std::string("editor-manager-") + (c.isGlobal ? "uicolor" : "keyfilter") + "-opener.png");

		// A second instance's editor lists it too.
		CHostRecordingInstance second;
		ASSERT_EQ("", second.initError);
		second.connectInterface();
		second.start(48000.0, 2);
		CPaintedEditor other;
		ASSERT_EQ("", other.openOverInstance(1.0, second.getInstanceRoot()));
		auto* otherSelector = dynamic_cast<zem::CQuickPresetSelector*>(caseView(other, c, c.selector));
		ASSERT_NE(nullptr, otherSelector);
		EXPECT_TRUE(driveUntil(other, [&] { return otherSelector->getUserNames().count() == 1; }));
		EXPECT_EQ(std::vector<std::string>{name}, namesOf(otherSelector->getUserNames()));
		other.root->release();
		other.root = nullptr;

		// The windows closed as their close buttons close them.
		ASSERT_EQ("", zem_test::takeText(manager->runEvent(zem::CString("close-window"))));
		zem::CView* window = c.windowOpener != nullptr ? lastPopupOf(editor.view(c.windowOpener)) : nullptr;
		if (window != nullptr)
		{
			ASSERT_EQ("", zem_test::takeText(window->runEvent(zem::CString("close-window"))));
		}
		// The colour editor's window goes with the button inside it: only its opener is asked.
		EXPECT_TRUE(driveUntil(editor, [&] {
			return c.windowOpener != nullptr ? lastPopupOf(editor.view(c.windowOpener)) == nullptr : lastPopupOf(button) == nullptr;
		}));
	}
	editor.root->release();
	editor.root = nullptr;
}


namespace {

// The channel-routing window, opened by a click on the "..." beside the routing drop-down (once
// it is open and painted); null when it does not open.
zem::CView* openRoutingWindow(CPaintedEditor& editor)
{
	zem::CView* opener = editor.view("title-bar.routing-window");
	EXPECT_NE(nullptr, opener);
	if (opener == nullptr)
		return nullptr;
	if (lastPopupOf(opener) == nullptr)
		clickView(opener);
	zem::CView* window = nullptr;
	driveUntil(editor, [&] {
		window = lastPopupOf(opener);
		return window != nullptr && window->getWindowRenderer() != nullptr && window->getWindowRenderer()->paintCount >= 2;
	});
	return window;
}

// The array of a row of the routing window ("in-routing", "grouping", …).
zem::CControlArray* routingArray(zem::CView* window, const std::string& row)
{
	return window != nullptr ? dynamic_cast<zem::CControlArray*>(window->findObject(zem::CString((".c." + row + ".array").c_str()))) : nullptr;
}

// The button of element e of a row, as the array made it.
zem::CView* routingButton(zem::CView* window, const std::string& row, int element)
{
	zem::CControlArray* array = routingArray(window, row);
	return array != nullptr ? dynamic_cast<zem::CView*>(array->findObject(zem::CString((".object" + std::to_string(element) + ".button").c_str())))
							: nullptr;
}

// One choice by pointer: a click on element e's button of a row opens its list, a click on the
// list's paragraph chooses; true once the list has closed again.
bool chooseInRoutingWindow(CPaintedEditor& editor, zem::CView* window, const std::string& row, int element, int paragraph)
{
	zem::CView* button = routingButton(window, row, element);
	EXPECT_NE(nullptr, button) << row << " " << element;
	if (button == nullptr)
		return false;
	const zem::CView* before = lastPopupOf(button);
	clickView(button);
	zem::CTextView* list = openedListOf(editor, button, before);
	EXPECT_NE(nullptr, list) << row << ": the list opened";
	if (list == nullptr)
		return false;
	EXPECT_GT(list->wrapper->getParagraphCount(), paragraph) << row;
	if (list->wrapper->getParagraphCount() <= paragraph)
		return false;
	clickParagraph(list, paragraph);
	return driveUntil(editor, [&] { return lastPopupOf(button) == nullptr; });
}

// The value indices the elements of a row of the routing window show.
std::vector<int> shownValues(zem::CView* window, const std::string& row, int count)
{
	std::vector<int> values;
	zem::CControlArray* array = routingArray(window, row);
	for (int e = 0; array != nullptr && e < count; ++e)
	{
		const zem::CObject* element = array->findObject(zem::CString((".object" + std::to_string(e)).c_str()));
		values.push_back(element != nullptr ? static_cast<int>(element->getAttrInt("object-value")) : -2);
	}
	return values;
}

// One edit in the routing window: the row, the element, the list paragraph chosen and the value
// the parameter's element then holds (the lists: "---" and the channels for inputs, the groups,
// "---" and the pairs, the channels for keys).
struct CRoutingEdit
{
	const char* what;
	const char* row;
	const char* param;
	int element;
	int paragraph;
	int value;
};

const CRoutingEdit kRoutingEdits[] = {
	{"the right channel to group 2", "grouping", "grouping", 1, 1, 1},
	{"the left channel into M/S pair 1", "ms-pairs", "ms-pairs", 0, 1, 1},
	{"the right channel into M/S pair 1", "ms-pairs", "ms-pairs", 1, 1, 1},
	{"the left channel out of its pair", "ms-pairs", "ms-pairs", 0, 0, 0},
	{"the left channel keyed by the right", "sidechain", "sidechain", 0, 1, 1},
	{"the right input into channel 1", "in-routing", "in-routing", 1, 1, 1},
};

} // namespace

// The channel-routing window, used by pointer on a stereo track: each choice in its maps (a group,
// an M/S pair set and cleared, the key channel, the channel an input feeds) writes that element as
// one undo step; the instance then sounds as one given the same routing by the host, and the
// routing comes back with the saved state in a new editor (pictures editor-routing-window.png).
TEST_F(CUserInterface, TheRoutingWindowEditsEveryRoutingMapByPointer)
{
	zem_test::CLogCapture log;
	CHostRecordingInstance instance;
	ASSERT_EQ("", instance.initError);
	instance.connectInterface();
	instance.start(48000.0, 2);
	instance.setHostSpeakerNames(stereoSpeakers(), zem::CStringList());
	CPaintedEditor editor;
	ASSERT_EQ("", editor.openOverInstance(1.0, instance.getInstanceRoot()));
	zem::CView* window = openRoutingWindow(editor);
	ASSERT_NE(nullptr, window);
	EXPECT_EQ("Channel Routing", zem_test::text(window->getAttrString("title")));
	// One element per input (two) and per internal channel (eight); the inputs named as the host
	// names them.
	for (const auto& [row, count] : std::vector<std::pair<const char*, int>>{{"names", 2}, {"in-routing", 2}, {"channels", 8},
			 {"grouping", 8}, {"ms-pairs", 8}, {"sidechain", 8}, {"sidechain-mute", 8}})
	{
		zem::CControlArray* array = routingArray(window, row);
		ASSERT_NE(nullptr, array) << row;
		int elements = 0;
		for (int i = 0; i < array->getChildCount(); ++i)
			elements += zem_test::text(array->getChild(i)->getShortName()).rfind("object", 0) == 0 ? 1 : 0;
		EXPECT_EQ(count, elements) << row;
	}
	auto* leftName = dynamic_cast<zem::CView*>(routingArray(window, "names")->findObject(zem::CString(".object0.name")));
	ASSERT_NE(nullptr, leftName);
	EXPECT_EQ("L", zem_test::text(leftName->getAttrString("title")));
	std::map<std::string, std::vector<int>> expected;
	for (const char* param : {"in-routing", "grouping", "ms-pairs", "sidechain"})
		expected[param] = elementsOf(instance, param);
	for (const CRoutingEdit& edit : kRoutingEdits)
	{
		SCOPED_TRACE(edit.what);
		const int steps = instance.undoSteps();
		ASSERT_TRUE(chooseInRoutingWindow(editor, window, edit.row, edit.element, edit.paragraph));
		expected[edit.param][static_cast<std::size_t>(edit.element)] = edit.value;
		EXPECT_TRUE(driveUntil(editor, [&] { return elementsOf(instance, edit.param) == expected[edit.param]; }));
		for (const auto& [param, values] : expected)
			EXPECT_EQ(values, elementsOf(instance, param.c_str())) << param;
		EXPECT_EQ(steps + 1, instance.undoSteps());
		EXPECT_TRUE(driveUntil(editor, [&] { return shownValues(window, edit.row, 2)[static_cast<std::size_t>(edit.element)] == edit.value; }));
	}
	// The left input renamed in place: a click on its box, the name typed, Enter; one undo step.
	{
		const int steps = instance.undoSteps();
		clickView(leftName);
		zem::CWindowRenderer* keys = window->getWindowRenderer();
		for (const char key : std::string("Kick"))
		{
			zem::CAttrMap press;
			press.findOrInsertCStr("keycode")->value.setInt(key);
			press.findOrInsertCStr("is-shift")->value.setInt(key == 'K' ? 1 : 0);
			ASSERT_EQ("", zem_test::takeText(keys->runEvent(zem::CString("key-press"), press)));
		}
		zem::CAttrMap enter;
		enter.findOrInsertCStr("keycode")->value.setInt(zem::kKeyReturn);
		ASSERT_EQ("", zem_test::takeText(keys->runEvent(zem::CString("key-press"), enter)));
		EXPECT_TRUE(driveUntil(editor, [&] { return zem_test::text(instance.param("io-params.in-channel-names")->getString(0, 0)) == "Kick"; }))
			<< zem_test::text(instance.param("io-params.in-channel-names")->getString(0, 0));
		EXPECT_EQ(steps + 1, instance.undoSteps());
		EXPECT_TRUE(driveUntil(editor, [&] { return zem_test::text(leftName->getAttrString("title")) == "Kick"; }));
	}
	for (int paints = 0; paints < 3; ++paints)
		paintEveryWindow(editor.root);
	writeWindow(window->getWindowRenderer(), "editor-routing-window.png");
	// The window and the lists it opened find their colours, slots and objects.
	for (const std::string& line : log.lines)
		for (const char* fault : {"Color not found", "WRONG SLOT INDEX", "not found"})
			EXPECT_EQ(std::string::npos, line.find(fault)) << line;

	// The same routing given by the host in a state made without the editor: both sound alike,
	// sample for sample.
	zem::CBuffer<std::uint8_t> hostState;
	{
		zem_test::CCompressorInstance source;
		ASSERT_EQ("", source.initError);
		source.connectInterface();
		source.start(48000.0, 2);
		source.setHostSpeakerNames(stereoSpeakers(), zem::CStringList());
		for (const auto& [param, values] : expected)
			for (std::size_t e = 0; e < values.size(); ++e)
				source.setElement("io-params." + param, static_cast<std::int32_t>(e), values[e]);
		ASSERT_EQ("", zem_test::takeText(source.saveState(hostState, false, true)));
	}
	zem_test::CCompressorInstance byHost;
	ASSERT_EQ("", byHost.initError);
	byHost.connectInterface();
	byHost.start(48000.0, 2);
	byHost.setHostSpeakerNames(stereoSpeakers(), zem::CStringList());
	ASSERT_EQ("", zem_test::takeText(byHost.loadState(hostState.data(), static_cast<std::int32_t>(hostState.size()), false, true)));
	for (const auto& [param, values] : expected)
		ASSERT_EQ(values, elementsOf(byHost, param.c_str())) << param;
	for (zem_test::CCompressorInstance* each : {static_cast<zem_test::CCompressorInstance*>(&instance), &byHost})
	{
		for (std::int32_t g = 0; g < 2; ++g)
			each->set("modKespCompressor.threshold", -30.0, g);
		each->run([](int, std::int64_t) { return 0.0; }, 512);
		each->out.assign(2, {});
		each->runSeconds(unevenStereo, 0.25);
	}
	double largest = 0.0;
	for (int ch = 0; ch < 2; ++ch)
	{
		ASSERT_EQ(instance.out[static_cast<std::size_t>(ch)].size(), byHost.out[static_cast<std::size_t>(ch)].size());
		for (std::size_t i = 0; i < instance.out[static_cast<std::size_t>(ch)].size(); ++i)
			largest = std::max(largest, std::abs(instance.out[static_cast<std::size_t>(ch)][i] - byHost.out[static_cast<std::size_t>(ch)][i]));
	}
	EXPECT_LT(largest, 1e-9);

	// Saved and reopened: the instance and a new editor's window show the routing again.
	zem::CBuffer<std::uint8_t> state;
	ASSERT_EQ("", zem_test::takeText(instance.saveState(state, false, true)));
	editor.root->release();
	editor.root = nullptr;
	CHostRecordingInstance reopened;
	ASSERT_EQ("", reopened.initError);
	reopened.connectInterface();
	reopened.start(48000.0, 2);
	reopened.setHostSpeakerNames(stereoSpeakers(), zem::CStringList());
	ASSERT_EQ("", zem_test::takeText(reopened.loadState(state.data(), static_cast<std::int32_t>(state.size()), false, true)));
	for (const auto& [param, values] : expected)
		EXPECT_EQ(values, elementsOf(reopened, param.c_str())) << param;
	CPaintedEditor again;
	ASSERT_EQ("", again.openOverInstance(1.0, reopened.getInstanceRoot()));
	zem::CView* shown = openRoutingWindow(again);
	ASSERT_NE(nullptr, shown);
	for (const char* row : {"in-routing", "grouping", "ms-pairs", "sidechain"})
	{
		const std::vector<int>& values = expected[row];
		EXPECT_TRUE(driveUntil(again, [&] { return shownValues(shown, row, 2) == std::vector<int>(values.begin(), values.begin() + 2); }))
			<< row << ": " << ::testing::PrintToString(shownValues(shown, row, 2));
	}
	again.root->release();
	again.root = nullptr;
}

// "Routing Presets", opened from the channel-routing window: "+" keeps the instance's routing in
// the user's store; the routing drop-down then lists it below its rule, in this editor and in a
// second instance's, the store keeps it on disk for the next start of the host, and picking it
// from the drop-down brings the routing back (picture editor-manager-routing.png).
TEST_F(CUserInterface, ARoutingKeptInRoutingPresetsIsOfferedByTheRoutingDropDown)
{
	zem_test::CLogCapture log;
	CHostRecordingInstance instance;
	ASSERT_EQ("", instance.initError);
	instance.connectInterface();
	instance.start(48000.0, 2);
	instance.setHostSpeakerNames(stereoSpeakers(), zem::CStringList());
	CPaintedEditor editor;
	ASSERT_EQ("", editor.openOverInstance(1.0, instance.getInstanceRoot()));
	const std::vector<std::string> delivered{"Stereo linked", "Dual mono", "Mid/Side linked", "Mid/Side dual"};
	EXPECT_EQ(delivered, pickRouting(editor, ""));
	zem::CView* window = openRoutingWindow(editor);
	ASSERT_NE(nullptr, window);
	// A routing of the user's own: the right channel in a group of its own and keyed by the left.
	ASSERT_TRUE(chooseInRoutingWindow(editor, window, "grouping", 1, 2));
	ASSERT_TRUE(chooseInRoutingWindow(editor, window, "sidechain", 1, 0));
	const std::vector<int> grouping = elementsOf(instance, "grouping");
	ASSERT_EQ(2, grouping[1]);

	auto* button = dynamic_cast<zem::CView*>(window->findObject(zem::CString(".c.buttons.presets")));
	ASSERT_NE(nullptr, button);
	clickView(button);
	zem::CPresetManager* manager = nullptr;
	ASSERT_TRUE(driveUntil(editor, [&] {
		manager = dynamic_cast<zem::CPresetManager*>(lastPopupOf(button));
		return manager != nullptr && manager->getWindowRenderer() != nullptr && manager->getWindowRenderer()->paintCount >= 2;
	}));
	EXPECT_EQ("Routing Presets", zem_test::text(manager->getAttrString("title")));
	EXPECT_EQ("plugin.param-registry-io", zem_test::text(manager->getAttrString("param-registry")));
	EXPECT_EQ("routing-presets", zem_test::text(manager->getAttrString("store-name")));
	EXPECT_TRUE(manager->getAttrBool("is-global-data"));
	EXPECT_TRUE(manager->getAttrBool("is-check-routing-compatibility"));
	EXPECT_EQ(nullptr, manager->getBankList()) << "a preset list alone";
	for (const char* present : {"activate", "add", "replace", "delete", "sort"})
		EXPECT_NE(nullptr, manager->findObject(zem::CString(".c.presets.buttons.") + present)) << present;
	auto* add = dynamic_cast<zem::CView*>(manager->findObject(zem::CString(".c.presets.buttons.add")));
	ASSERT_NE(nullptr, add);
	auto* presets = dynamic_cast<zem::CDynListPresets*>(editor.view("title-bar.routing")->findObject(zem::CString(".presets")));
	ASSERT_NE(nullptr, presets);
	const auto dropDownItems = [&] {
		zem::CStringList items;
		presets->getItems(0, items);
		return namesOf(items);
	};
	clickView(add);
	ASSERT_TRUE(driveUntil(editor, [&] { return dropDownItems().size() == delivered.size() + 2; }))
		<< ::testing::PrintToString(dropDownItems());
	const std::string name = dropDownItems().back();
	EXPECT_EQ(name, zem_test::text(manager->getPresetList()->wrapper->getParagraph(0).text));
	const CManagerCase store{"Routing Presets", nullptr, "", "", "plugin.param-registry-io", "routing-presets", true, ""};
	EXPECT_EQ(std::vector<std::string>{name}, storedPresetNames(store)) << "kept on disk for the next start";
	writeWindow(manager->getWindowRenderer(), "editor-manager-routing.png");
	for (const std::string& line : log.lines)
		for (const char* fault : {"Color not found", "WRONG SLOT INDEX", "not found"})
			EXPECT_EQ(std::string::npos, line.find(fault)) << line;

	// The drop-down lists it below the delivered ones; picked after another, it routes again.
	std::vector<std::string> withUsers = delivered;
	withUsers.push_back(zem::CDynListPresets::kSeparator);
	withUsers.push_back(name);
	EXPECT_EQ(withUsers, dropDownItems());
	const std::vector<std::string> shown = pickRouting(editor, "Stereo linked");
	ASSERT_EQ(withUsers.size(), shown.size()) << ::testing::PrintToString(shown);
	EXPECT_EQ(name, shown.back());
	EXPECT_EQ(0, elementsOf(instance, "grouping")[1]);
	pickRouting(editor, name);
	EXPECT_EQ(grouping, elementsOf(instance, "grouping"));

	// A second instance's drop-down offers it too.
	CHostRecordingInstance second;
	ASSERT_EQ("", second.initError);
	second.connectInterface();
	second.start(48000.0, 2);
	second.setHostSpeakerNames(stereoSpeakers(), zem::CStringList());
	CPaintedEditor other;
	ASSERT_EQ("", other.openOverInstance(1.0, second.getInstanceRoot()));
	const std::vector<std::string> offered = pickRouting(other, "");
	ASSERT_EQ(withUsers.size(), offered.size()) << ::testing::PrintToString(offered);
	EXPECT_EQ(name, offered.back());
	other.root->release();
	other.root = nullptr;
	editor.root->release();
	editor.root = nullptr;
}

// A routing that parts channels from their group, picked from the drop-down or made in the
// routing window, starts the new group with the settings of the group its channel came from, in
// the same undo step: undone, the new group is as it was before.
TEST_F(CUserInterface, ASplitGroupStartsWithTheSettingsItCameFrom)
{
	struct CSplitCase
	{
		const char* what;
		const char* routing; // picked from the drop-down; null: the right channel moved to group 3 in the window
		std::int32_t newGroup;
	};
	for (const CSplitCase& c : {CSplitCase{"Dual mono", "Dual mono", 1}, CSplitCase{"Mid/Side dual", "Mid/Side dual", 1},
			 CSplitCase{"a channel moved", nullptr, 2}})
	{
		SCOPED_TRACE(c.what);
		CHostRecordingInstance instance;
		ASSERT_EQ("", instance.initError);
		instance.connectInterface();
		instance.start(48000.0, 2);
		instance.setHostSpeakerNames(stereoSpeakers(), zem::CStringList());
		CPaintedEditor editor;
		ASSERT_EQ("", editor.openOverInstance(1.0, instance.getInstanceRoot()));
		pickRouting(editor, "Stereo linked");
		pollAndSettle(editor);
		// A heavily compressed linked pair; the group that will be split off has the defaults.
		instance.set("modKespCompressor.threshold", -40.0, 0);
		instance.set("modKespCompressor.ratio", 0.9, 0);
		const double defaultThreshold = instance.value("modKespCompressor.threshold", c.newGroup);
		ASSERT_NE(-40.0, defaultThreshold);
		const int steps = instance.undoSteps();
		if (c.routing != nullptr)
			pickRouting(editor, c.routing);
		else
		{
			zem::CView* window = openRoutingWindow(editor);
			ASSERT_NE(nullptr, window);
			ASSERT_TRUE(chooseInRoutingWindow(editor, window, "grouping", 1, c.newGroup));
		}
		EXPECT_TRUE(driveUntil(editor, [&] { return elementsOf(instance, "grouping")[1] == c.newGroup; }));
		EXPECT_EQ(steps + 1, instance.undoSteps());
		// The routing button names the routing in force: the one picked, "User" once changed by hand.
		const std::string inForce = c.routing != nullptr ? c.routing : "User";
		zem::CView* label = editor.view("title-bar.routing.label");
		ASSERT_NE(nullptr, label);
		EXPECT_TRUE(driveUntil(editor, [&] { return zem_test::text(label->getAttrString("title")) == inForce; }))
			<< zem_test::text(label->getAttrString("title"));
		EXPECT_NEAR(-40.0, instance.value("modKespCompressor.threshold", c.newGroup), 1e-9);
		EXPECT_NEAR(0.9, instance.value("modKespCompressor.ratio", 0), 1e-9);
		EXPECT_NEAR(0.9, instance.value("modKespCompressor.ratio", c.newGroup), 1e-9);
		EXPECT_NEAR(-40.0, instance.value("modKespCompressor.threshold", 0), 1e-9) << "the group it came from keeps its settings";
		// Undone as one: the routing and the new group's settings go back together.
		zem::CStringList history;
		std::int32_t position = 0;
		instance.getInterfaceBase()->getHistory(history, position);
		instance.getInterfaceBase()->setPosition(position - 1, true);
		EXPECT_NE(c.newGroup, elementsOf(instance, "grouping")[1]);
		EXPECT_NEAR(defaultThreshold, instance.value("modKespCompressor.threshold", c.newGroup), 1e-9);
		editor.root->release();
		editor.root = nullptr;
	}
}


// Every hint of the title bar's controls shows whole in the hint band: one line, not cut to fit.
TEST_F(CUserInterface, TheTitleBarsHintsFitTheHintBand)
{
	ASSERT_EQ("", open(0));
	auto* shared = dynamic_cast<zem::CWindowSharedData*>(root->findObject(zem::CString("ui.window-shared-data")));
	auto* label = dynamic_cast<zem::CTextView*>(root->findObject(zem::CString("ui.main-window.c.window-status.frame.label")));
	auto* bar = root->findObject(zem::CString("ui.main-window.c.title-bar"));
	ASSERT_NE(nullptr, shared);
	ASSERT_NE(nullptr, label);
	ASSERT_NE(nullptr, bar);
	std::vector<zem::CView*> hinted;
	std::function<void(zem::CObject*)> collect = [&](zem::CObject* object) {
		auto* view = dynamic_cast<zem::CView*>(object);
		if (view != nullptr && !object->getAttrString("hint").isEmpty() && object->getAttrString("hint").find("%s") < 0)
			hinted.push_back(view);
		for (int i = 0; i < object->getChildCount(); ++i)
			collect(object->getChild(i));
	};
	collect(bar);
	ASSERT_GE(hinted.size(), 4u);
	for (zem::CView* view : hinted)
	{
		const std::string hint = zem_test::text(view->getAttrString("hint"));
		SCOPED_TRACE(hint);
		ASSERT_EQ("", zem_test::takeText(shared->changeHintView(view, renderer())));
		ASSERT_EQ(1, label->wrapper->getParagraphCount());
		label->wrapper->updateLayout();
		const auto& lines = label->wrapper->getParagraph(0).lines;
		ASSERT_EQ(1, lines.count());
		EXPECT_LE(lines[0]->naturalWidth, lines[0]->width + 0.5) << "cut to fit";
	}
}


// A user's preset picked from the colour editor's or the key filter's quick selector shows its
// own name, not that of the factory preset it was made from; sorted in its manager, the
// highlight stays on the preset that had it.
TEST_F(CUserInterface, AUserPresetPickedShowsItsNameAndSortKeepsItsHighlight)
{
	CHostRecordingInstance instance;
	ASSERT_EQ("", instance.initError);
	instance.connectInterface();
	instance.start(48000.0, 2);
	instance.setHostSpeakerNames(stereoSpeakers(), zem::CStringList());
	CPaintedEditor editor;
	ASSERT_EQ("", editor.openOverInstance(1.0, instance.getInstanceRoot()));
	for (const CManagerCase& c : kManagerCases)
	{
		SCOPED_TRACE(c.title);
		auto* selector = dynamic_cast<zem::CQuickPresetSelector*>(caseView(editor, c, c.selector));
		zem::CView* button = caseView(editor, c, c.button);
		ASSERT_NE(nullptr, selector);
		ASSERT_NE(nullptr, button);
		const std::string factoryName = zem_test::text(selector->getAttrString("title"));
		auto* shared = dynamic_cast<zem::CWindowSharedData*>(editor.root->findObject(zem::CString("ui.window-shared-data")));
		ASSERT_NE(nullptr, shared);
		clickView(button);
		zem::CPresetManager* manager = nullptr;
		ASSERT_TRUE(driveUntil(editor, [&] {
			manager = dynamic_cast<zem::CPresetManager*>(lastPopupOf(button));
			return manager != nullptr && manager->getWindowRenderer() != nullptr && manager->getWindowRenderer()->paintCount >= 2;
		}));
		// Two presets of the user's, named so that sorting swaps them (the store may hold others).
		auto* add = dynamic_cast<zem::CView*>(manager->findObject(zem::CString(".c.presets.buttons.add")));
		ASSERT_NE(nullptr, add);
		zem::CTextView* list = manager->getPresetList();
		const auto shownNames = [&] {
			std::vector<std::string> names;
			for (int p = 0; !list->isNoItems && p < list->wrapper->getParagraphCount(); ++p)
				names.push_back(zem_test::text(list->wrapper->getParagraph(p).text));
			return names;
		};
		const auto indexOf = [](const std::vector<std::string>& names, const std::string& name) {
			return static_cast<int>(std::find(names.begin(), names.end(), name) - names.begin());
		};
		for (const char* name : {"Zulu mine", "Alpha mine"})
		{
			ASSERT_TRUE(driveUntil(editor, [&] { return list->findObject(zem::CString(".temp-editbox")) == nullptr; }));
			clickView(add);
			// "+" keeps the state and opens the name box on the new preset: the name typed, the box left.
			zem::CTextView* box = nullptr;
			ASSERT_TRUE(driveUntil(editor, [&] {
				box = dynamic_cast<zem::CTextView*>(list->findObject(zem::CString(".temp-editbox.readout")));
				return box != nullptr && box->isFocused;
			}));
			ASSERT_TRUE(box->wrapper->setParagraphText(0, zem::CString(name)));
			ASSERT_EQ("", zem_test::takeText(shared->setKeyFocus(nullptr, false)));
			ASSERT_TRUE(driveUntil(editor, [&] {
				const std::vector<std::string> users = namesOf(selector->getUserNames());
				return indexOf(users, name) < static_cast<int>(users.size()) && indexOf(shownNames(), name) < static_cast<int>(shownNames().size());
			})) << ::testing::PrintToString(namesOf(selector->getUserNames()));
		}
		ASSERT_LT(indexOf(shownNames(), "Zulu mine"), indexOf(shownNames(), "Alpha mine"));
		// "Zulu mine" highlighted, then sorted: the highlight moves with it.
		list->wrapper->setSelectedParagraph(indexOf(shownNames(), "Zulu mine"));
		ASSERT_EQ("", zem_test::takeText(manager->runEvent(zem::CString("bank-sort"))));
		ASSERT_TRUE(driveUntil(editor, [&] { return indexOf(shownNames(), "Alpha mine") < indexOf(shownNames(), "Zulu mine"); }))
			<< ::testing::PrintToString(shownNames());
		EXPECT_TRUE(driveUntil(editor, [&] { return list->wrapper->selectedParagraph == indexOf(shownNames(), "Zulu mine"); }))
			<< list->wrapper->selectedParagraph << " " << ::testing::PrintToString(shownNames());
		const std::vector<std::string> sorted = shownNames();
		ASSERT_TRUE(driveUntil(editor, [&] { return namesOf(selector->getUserNames()) == sorted; }));
		ASSERT_EQ("", zem_test::takeText(manager->runEvent(zem::CString("close-window"))));
		ASSERT_TRUE(driveUntil(editor, [&] { return lastPopupOf(button) == nullptr; }));
		// Picked from the selector: its caption names it.
		zem::CAttrMap pick;
		pick.findOrInsertCStr("selected-list")->value.setFromString(zem::CString(zem::CQuickPresetSelector::kUserList));
		pick.findOrInsertCStr("selected-index")->value.setInt(indexOf(namesOf(selector->getUserNames()), "Zulu mine"));
		ASSERT_EQ("", zem_test::takeText(selector->runEvent(zem::CString("popup-result"), pick)));
		EXPECT_TRUE(driveUntil(editor, [&] { return zem_test::text(selector->getAttrString("title")) == "Zulu mine"; }))
			<< zem_test::text(selector->getAttrString("title")) << " (factory name " << factoryName << ")";
		if (zem::CView* window = c.windowOpener != nullptr ? lastPopupOf(editor.view(c.windowOpener)) : nullptr)
		{
			ASSERT_EQ("", zem_test::takeText(window->runEvent(zem::CString("close-window"))));
		}
		driveUntil(editor, [&] {
			return c.windowOpener != nullptr ? lastPopupOf(editor.view(c.windowOpener)) == nullptr : lastPopupOf(button) == nullptr;
		});
	}
	editor.root->release();
	editor.root = nullptr;
}

} // namespace
} // namespace ZEM_UNITY_ID
