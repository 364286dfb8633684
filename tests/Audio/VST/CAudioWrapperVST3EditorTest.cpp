#include "Audio/VST/CAudioWrapperVST3Editor.h"

#include "Audio/VST/CAudioWrapperVST3.h"
#include "Core/CAppData.h"
#include "Core/CAppDataStrings.h"
#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "Core/CObject.h"
#include "CStandInEngine.h"
#include "CStrictHost.h"
#include "KespCompressor/CStaticInit.h"
#include "Platform/CNativeHostFrame.h"
#include "Platform/CNativeWindow.h"
#include "support/ErrorText.h"
#include "support/PrivateXServer.h"
#include "UI/CView.h"

#include <gtest/gtest.h>

// After gtest: Xlib defines macros that clash with its names.
#include "support/X11WindowSupport.h"

#include <X11/Xlib.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include <dirent.h>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using namespace zem::vst;
using namespace zem::vst3host;
using zem_test::CStandInEngine;

namespace {

// Stands for the instance: the view holds it while it lives.
class CCountedController final : public CHostCounted, public FUnknown
{
public:
	tresult queryInterface(const char*, void** obj) override
	{
		*obj = nullptr;
		return kNoInterface;
	}
	ZEM_HOST_COUNTING
};

class CFrame final : public IPlugFrame, public CHostCounted
{
public:
	tresult queryInterface(const char*, void** obj) override
	{
		*obj = nullptr;
		return kNoInterface;
	}
	ZEM_HOST_COUNTING
	tresult resizeView(IPlugView*, ViewRect*) override { return kResultOk; }
};

} // namespace

TEST(CAudioWrapperVST3Editor, LinuxEmbeddingAndSizesWithoutAnEditorTree)
{
	auto* controller = new CCountedController();
	auto* view = new CAudioWrapperVST3Editor(controller, nullptr, ViewRect{0, 0, 598, 296});
	EXPECT_EQ(controller->references(), 2u);

	const struct
	{
		const char* type;
		tresult answer;
	} rows[] = {{"X11EmbedWindowID", kResultTrue}, {"NSView", kResultFalse}, {"HWND", kResultFalse},
		{"x11embedwindowid", kResultFalse}, {nullptr, kResultFalse}};
	for (const auto& row : rows)
		EXPECT_EQ(view->isPlatformTypeSupported(row.type), row.answer) << (row.type ? row.type : "null");

	// No application runs here: attaching is refused and nothing is left open.
	int window = 0;
	EXPECT_EQ(view->attached(&window, "X11EmbedWindowID"), kResultFalse);
	EXPECT_EQ(view->attached(&window, "NSView"), kResultFalse);
	EXPECT_FALSE(view->isAttached());
	EXPECT_EQ(view->removed(), kResultOk);

	ViewRect size{};
	ASSERT_EQ(view->getSize(&size), kResultOk);
	EXPECT_EQ(size.right, 598);
	EXPECT_EQ(size.bottom, 296);
	ViewRect bigger{0, 0, 700, 400};
	EXPECT_EQ(view->checkSizeConstraint(&bigger), kResultFalse);
	EXPECT_EQ(bigger.right, 700);
	ASSERT_EQ(view->onSize(&bigger), kResultOk);
	ASSERT_EQ(view->getSize(&size), kResultOk);
	EXPECT_EQ(size.bottom, 400);
	EXPECT_EQ(view->canResize(), kResultFalse);
	EXPECT_EQ(view->onWheel(0.0f), kResultFalse) << "no editor attached: the host keeps its wheel";
	EXPECT_EQ(view->setContentScaleFactor(2.0f), kResultFalse);

	auto* frame = new CFrame();
	ASSERT_EQ(view->setFrame(frame), kResultOk);
	EXPECT_EQ(frame->references(), 2u);

	CStrictHost host;
	host.checkInterfaces(static_cast<IPlugView*>(view));
	void* scale = nullptr;
	ASSERT_EQ(view->queryInterface(IPlugViewContentScaleSupport::iid.data(), &scale), kResultOk);
	static_cast<FUnknown*>(scale)->release();
	EXPECT_TRUE(host.violations().empty()) << host.violationText();

	EXPECT_EQ(view->release(), 0u);
	EXPECT_EQ(frame->release(), 0u);
	EXPECT_EQ(controller->release(), 0u);
}

namespace {

int threadCount()
{
	int count = 0;
	if (DIR* tasks = opendir("/proc/self/task"))
	{
		while (dirent* entry = readdir(tasks))
			count += entry->d_name[0] != '.' ? 1 : 0;
		closedir(tasks);
	}
	return count;
}

// A host with its UI run loop, the plug-in's application started, and an X server with a
// window of the host's to embed the editor into.
class CAudioWrapperVST3EditorInAHost : public ::testing::Test
{
protected:
	static void SetUpTestSuite() { staticInit(); }
	static void TearDownTestSuite() { staticShutdown(); }

	void SetUp() override
	{
		if (server.display().empty())
			GTEST_SKIP() << "no Xvfb";
		host = XOpenDisplay(server.display().c_str());
		ASSERT_NE(host, nullptr);
		parent = XCreateSimpleWindow(host, DefaultRootWindow(host), 0, 0, 800, 600, 0, 0, 0);
		XMapWindow(host, parent);
		XSync(host, False);
		display = std::make_unique<zem_test::CDisplayVariable>(server.display());

		previousFactory = vstEngineFactory();
		setVSTEngineFactory(&CStandInEngine::create);
		runLoop = new CRunLoop(acceptsDescriptors, true);
		context = contextOffersRunLoop ? new CHostApplication(runLoop) : new CHostApplication();
		unknown = CAudioWrapperVST3::create();
		auto* wrapper = static_cast<CAudioWrapperVST3*>(static_cast<CVSTComponentPart*>(static_cast<IComponent*>(unknown)));
		component = static_cast<IComponent*>(static_cast<CVSTComponentPart*>(wrapper));
		controller = static_cast<IEditController*>(static_cast<CVSTControllerPart*>(wrapper));
		ASSERT_EQ(component->initialize(context), kResultOk);
	}
	void TearDown() override
	{
		if (host == nullptr)
			return;
		if (component != nullptr)
		{
			EXPECT_EQ(component->terminate(), kResultOk);
			EXPECT_EQ(runLoop->registeredCount(), 0);
			EXPECT_EQ(runLoop->timerCount(), 0);
			EXPECT_EQ(unknown->release(), 0u);
			EXPECT_EQ(context->release(), 0u);
			EXPECT_EQ(runLoop->release(), 0u);
		}
		setVSTEngineFactory(previousFactory);
		XCloseDisplay(host);
		display.reset();
	}

	std::vector<Window> children() { return zem_test::childWindows(host, parent); }
	void* parentId() const { return reinterpret_cast<void*>(static_cast<std::uintptr_t>(parent)); }

	zem_test::CPrivateXServer server;
	Display* host = nullptr;
	Window parent = 0;
	std::unique_ptr<zem_test::CDisplayVariable> display;
	CVSTEngineFactory previousFactory = nullptr;
	// Hosts differ: some hand the run loop to the instance, others only to the view's frame;
	// some refuse descriptors.
	bool contextOffersRunLoop = true;
	bool acceptsDescriptors = true;
	CRunLoop* runLoop = nullptr;
	CHostApplication* context = nullptr;
	FUnknown* unknown = nullptr;
	IComponent* component = nullptr;
	IEditController* controller = nullptr;
};

} // namespace

TEST_F(CAudioWrapperVST3EditorInAHost, AttachedEmbedsAChildWindowAndRemovedTakesItAway)
{
	const int registeredBefore = runLoop->registeredCount();
	IPlugView* view = controller->createView("editor");
	ASSERT_NE(view, nullptr);
	ASSERT_EQ(view->attached(parentId(), "X11EmbedWindowID"), kResultOk);
	const std::vector<Window> embedded = children();
	ASSERT_EQ(embedded.size(), 1u);
	XWindowAttributes attributes;
	ASSERT_NE(XGetWindowAttributes(host, embedded[0], &attributes), 0);
	EXPECT_EQ(attributes.width, 598);
	EXPECT_EQ(attributes.height, 476);
	// The host's loop reads the editor's X connection as well.
	EXPECT_EQ(runLoop->registeredCount(), registeredBefore + 1);

	EXPECT_EQ(view->removed(), kResultOk);
	EXPECT_TRUE(children().empty());
	EXPECT_EQ(runLoop->registeredCount(), registeredBefore);
	EXPECT_EQ(view->release(), 0u);
}

TEST_F(CAudioWrapperVST3EditorInAHost, RepeatedAttachingLeavesNothingBehind)
{
	const int registeredBefore = runLoop->registeredCount();
	IPlugView* view = controller->createView("editor");
	ASSERT_NE(view, nullptr);
	// The first opening starts what stays for the process (the clipboard's service thread).
	ASSERT_EQ(view->attached(parentId(), "X11EmbedWindowID"), kResultOk);
	ASSERT_EQ(view->removed(), kResultOk);
	const int threadsBefore = threadCount();
	for (int cycle = 0; cycle < 50; ++cycle)
	{
		ASSERT_EQ(view->attached(parentId(), "X11EmbedWindowID"), kResultOk) << cycle;
		ASSERT_EQ(view->removed(), kResultOk) << cycle;
	}
	EXPECT_TRUE(children().empty());
	EXPECT_EQ(runLoop->registeredCount(), registeredBefore);
	EXPECT_EQ(threadCount(), threadsBefore);
	EXPECT_EQ(view->release(), 0u);
}

namespace {

// A host that offers its run loop only through the view's frame, and takes timers only.
class CAudioWrapperVST3EditorInAFrameLoopHost : public CAudioWrapperVST3EditorInAHost
{
protected:
	CAudioWrapperVST3EditorInAFrameLoopHost()
	{
		contextOffersRunLoop = false;
		acceptsDescriptors = false;
	}
};

} // namespace

TEST_F(CAudioWrapperVST3EditorInAFrameLoopHost, TheFramesRunLoopDrivesTheEditorByItsTimer)
{
	EXPECT_EQ(runLoop->timerCount(), 0);
	IPlugView* view = controller->createView("editor");
	ASSERT_NE(view, nullptr);
	auto* frame = new CPlugFrame(runLoop);
	ASSERT_EQ(view->setFrame(frame), kResultOk);
	EXPECT_EQ(runLoop->timerCount(), 1);
	EXPECT_EQ(runLoop->firstTimerPeriod(), 10u);
	EXPECT_EQ(runLoop->registeredCount(), 0);
	// The host may stop running the frame's loop once the editor is closed: the module keeps
	// nothing registered with it until the editor opens again.
	for (int cycle = 0; cycle < 3; ++cycle)
	{
		ASSERT_EQ(view->attached(parentId(), "X11EmbedWindowID"), kResultOk);
		ASSERT_EQ(children().size(), 1u);
		EXPECT_EQ(runLoop->timerCount(), 1);
		EXPECT_EQ(view->removed(), kResultOk);
		EXPECT_TRUE(children().empty());
		EXPECT_EQ(runLoop->timerCount(), 0);
	}
	// The editor's window asks the host for a new size through the frame; the host grants it.
	ASSERT_EQ(view->attached(parentId(), "X11EmbedWindowID"), kResultOk);
	CNativeHostFrame* hostFrame = CNativeHostFrame::find(static_cast<unsigned long>(parent));
	ASSERT_NE(hostFrame, nullptr);
	hostFrame->resizeView(700, 400);
	ASSERT_EQ(frame->resizes.size(), 1u);
	EXPECT_EQ(frame->resizes[0].right, 700);
	ViewRect size{};
	ASSERT_EQ(view->getSize(&size), kResultOk);
	EXPECT_EQ(size.bottom, 400);
	EXPECT_EQ(view->removed(), kResultOk);
	EXPECT_EQ(CNativeHostFrame::find(static_cast<unsigned long>(parent)), nullptr);
	// The timer pumps the editor's X connection too: when the host destroys its window, the
	// editor hears of it on the host's loop and closes its own.
	ASSERT_EQ(view->attached(parentId(), "X11EmbedWindowID"), kResultOk);
	EXPECT_EQ(CNativeWindow::liveCount(), 1);
	XDestroyWindow(host, parent);
	XSync(host, False);
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while (CNativeWindow::liveCount() > 0 && std::chrono::steady_clock::now() < deadline)
		runLoop->dispatchOnce(50);
	EXPECT_EQ(CNativeWindow::liveCount(), 0);
	EXPECT_EQ(runLoop->timerCount(), 1);
	EXPECT_EQ(view->removed(), kResultOk);
	EXPECT_EQ(runLoop->timerCount(), 0);

	ASSERT_EQ(view->setFrame(nullptr), kResultOk);
	EXPECT_EQ(runLoop->timerCount(), 0);
	EXPECT_EQ(view->release(), 0u);
	EXPECT_EQ(frame->release(), 0u);
}

// The host gives the view no content scale: the editor is told so, and a scale the user chooses
// in the open editor resizes its window at once, which asks the host, through the frame, for
// the new size.
TEST_F(CAudioWrapperVST3EditorInAFrameLoopHost, AScaleChosenInTheOpenEditorAsksTheHostForTheNewSize)
{
	CAppData& local = *CAppData::getLocalScope();
	const CString before = loadAppDataString(local, CString("ui-scale"), CString("1.0000"));
	const std::unique_ptr<const CString, void (*)(const CString*)> restore(
		&before, [](const CString* kept) { saveAppDataString(*CAppData::getLocalScope(), CString("ui-scale"), *kept, nullptr); });
	saveAppDataString(local, CString("ui-scale"), CString("1.0000"), nullptr);
	IPlugView* view = controller->createView("editor");
	ASSERT_NE(view, nullptr);
	auto* frame = new CPlugFrame(runLoop);
	ASSERT_EQ(view->setFrame(frame), kResultOk);
	ASSERT_EQ(view->attached(parentId(), "X11EmbedWindowID"), kResultOk);
	CObject* root = static_cast<CAudioWrapperVST3Editor*>(view)->uiRoot();
	ASSERT_NE(root, nullptr);
	EXPECT_EQ(root->getAttrDouble("VisualScale"), CAudioWrapperVST3Editor::kNoHostScale);

	auto* settings = dynamic_cast<CView*>(root->findObject(CString("ui.main-window.c.buttons.settings")));
	ASSERT_NE(settings, nullptr);
	ASSERT_EQ(zem_test::takeText(settings->runCommand(CString("mouse-release"))), "");
	CObject* selector = nullptr;
	for (int i = 0; i < settings->getChildCount() && selector == nullptr; ++i)
		selector = settings->getChild(i)->findObject(CString(".options.scale.ui-scale-selector2"));
	ASSERT_NE(selector, nullptr) << "the settings window is open";
	frame->resizes.clear();
	CAttrMap params;
	params.findOrInsertCStr("text")->value.setFromString(CString("150%;1.5"));
	ASSERT_EQ(zem_test::takeText(selector->runEvent(CString("select-scale"), params)), "");
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while (frame->resizes.empty() && std::chrono::steady_clock::now() < deadline)
		runLoop->dispatchOnce(50);
	ASSERT_FALSE(frame->resizes.empty()) << "the host is asked for the new size";
	EXPECT_EQ(frame->resizes.back().right - frame->resizes.back().left, 897);
	EXPECT_EQ(frame->resizes.back().bottom - frame->resizes.back().top, 714);
	ViewRect size{};
	ASSERT_EQ(view->getSize(&size), kResultOk);
	EXPECT_EQ(size.right - size.left, 897);

	EXPECT_EQ(view->removed(), kResultOk);
	ASSERT_EQ(view->setFrame(nullptr), kResultOk);
	EXPECT_EQ(view->release(), 0u);
	EXPECT_EQ(frame->release(), 0u);
}

} // namespace
} // namespace ZEM_UNITY_ID
