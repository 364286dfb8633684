// Every window of the editor's description, opened headless over a running instance: a press at
// the centre of each control that handles the pointer goes to that control, not to a picture,
// frame or caption drawn over it. The windows are read from the description, so that one added
// to it is checked as well.
#include "Core/CErrorChain.h"
#include "Core/CObject.h"
#include "KespCompressor/CStaticInit.h"
#include "Other/CLinearBitmap.h"
#include "Platform/CHeadlessWindow.h"
#include "Other/CParamInterfaceClientConnector.h"
#include "UI/CTextView.h"
#include "UI/CView.h"
#include "UI/CViewCommand.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"
#include "UI/Controls/CButton.h"
#include "UI/Controls/CColorPicker.h"
#include "UI/Controls/CControlSurfaceEvents.h"
#include "UI/Controls/CKnob.h"
#include "UI/Controls/CLevelMeter.h"
#include "UI/Controls/CMouseMoveNotifier.h"
#include "UI/Controls/CMultiChangeDisplay.h"
#include "UI/Controls/CReadOut.h"
#include "UI/Controls/CReadOutAlt.h"
#include "UI/Controls/CScrollerBar.h"
#include "UI/Controls/CSimpleSlider.h"
#include "support/CompressorInstance.h"
#include "support/EditorTree.h"
#include "support/ErrorText.h"
#include "support/LogCapture.h"
#include "support/PngWriter.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

namespace {

// The names of the description's templates whose root view is a window of its own.
std::vector<std::string> windowTemplates()
{
	std::ifstream in(ZEM_TEST_SOURCE_DIR "/KespCompressor/Resources/UserInterface.xml");
	const std::string xml((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
	const std::string opening = "<template name=\"";
	std::vector<std::string> names;
	for (std::size_t at = xml.find(opening); at != std::string::npos; at = xml.find(opening, at + 1))
	{
		const std::size_t nameStart = at + opening.size();
		const std::string name = xml.substr(nameStart, xml.find('"', nameStart) - nameStart);
		// The template's root element: its first start tag that is no comment.
		std::size_t tag = xml.find('<', xml.find('>', at));
		while (tag != std::string::npos && xml.compare(tag, 4, "<!--") == 0)
			tag = xml.find('<', xml.find("-->", tag));
		if (tag == std::string::npos)
			break;
		const std::string head = xml.substr(tag, xml.find('>', tag) - tag);
		if (head.find("is-root-view=\"true\"") != std::string::npos)
			names.push_back(name);
	}
	return names;
}

// Whether the view reacts to the pointer: a control class with pointer handlers of its own, or
// a view whose commands run on pointer events, unless it passes the pointer on.
bool handlesPointer(zem::CView* view)
{
	// A view that passes the pointer on by its description (a button's caption, a readout's
	// notifier) handles nothing itself.
	if (view->isClickThrough() || view->isDecorative())
		return false;
	// A text view takes the pointer when it selects, scrolls, edits or opens an edit box; one that
	// only shows a text (the hint band's) does not.
	if (dynamic_cast<zem::CTextView*>(view) != nullptr && dynamic_cast<zem::CReadOut*>(view) == nullptr)
	{
		for (const char* flag : {"is-paragraph-selectable", "is-scrollable", "is-editbox-on-click", "is-editbox-on-singleclick",
				 "is-editbox-on-dblclick"})
			if (view->getAttrBool(flag))
				return true;
		if (!view->getAttrBool("is-read-only"))
			return true;
	}
	if (dynamic_cast<zem::CButton*>(view) != nullptr || dynamic_cast<zem::CKnob*>(view) != nullptr ||
		dynamic_cast<zem::CSimpleSlider*>(view) != nullptr || dynamic_cast<zem::CScrollerBar*>(view) != nullptr ||
		dynamic_cast<zem::CReadOut*>(view) != nullptr || dynamic_cast<zem::CReadOutAlt*>(view) != nullptr ||
		dynamic_cast<zem::CLevelMeter*>(view) != nullptr || dynamic_cast<zem::CColorPicker*>(view) != nullptr ||
		dynamic_cast<zem::CControlSurfaceEvents*>(view) != nullptr ||
		dynamic_cast<zem::CMouseMoveNotifier*>(view) != nullptr)
		return true;
	for (int i = 0; i < view->getChildCount(); ++i)
		if (auto* command = dynamic_cast<zem::CViewCommand*>(view->getChild(i)))
			if (zem_test::text(command->getAttrString("on-event")).rfind("mouse-", 0) == 0)
				return true;
	return false;
}

// The views of one window (not those of windows opened from it) that handle the pointer.
void collectControls(zem::CObject* object, const zem::CWindowRenderer* window, std::vector<zem::CView*>& controls)
{
	for (int i = 0; i < object->getChildCount(); ++i)
	{
		zem::CObject* child = object->getChild(i);
		auto* view = dynamic_cast<zem::CView*>(child);
		if (view != nullptr && view->getWindowRenderer() != window)
			continue;
		if (view != nullptr && handlesPointer(view))
			controls.push_back(view);
		collectControls(child, window, controls);
	}
}

// The knobs and sliders of one window (not those of windows opened from it).
void collectValueControls(zem::CObject* object, std::vector<zem::CView*>& controls)
{
	for (int i = 0; i < object->getChildCount(); ++i)
	{
		zem::CObject* child = object->getChild(i);
		if (dynamic_cast<zem::CKnob*>(child) != nullptr || dynamic_cast<zem::CSimpleSlider*>(child) != nullptr)
			controls.push_back(static_cast<zem::CView*>(child));
		collectValueControls(child, controls);
	}
}

// The window's pixels as painted, for a person to look at: build/test-output/windows/.
void writeWindowPicture(zem::CWindowRenderer* window, const std::string& name, double scale)
{
	const zem::CLinearBitmap& screen = window->nativeWindow->presentView()->screen;
	const zem::CNativeWindowFrame frame = window->nativeWindow->frame();
	zem::CLinearBitmap shown;
	zem::CErrorChain::release(shown.resize(frame.width, frame.height, true));
	shown.copyRect(screen, 0, 0, {0, 0, frame.width, frame.height});
	for (int y = 0; y < shown.height; ++y)
		for (int x = 0; x < shown.width; ++x)
			shown.pixelAt(x, y)[3] = 255;
	std::string file = name;
	for (char& c : file)
		c = c == ':' || c == '.' ? '-' : c;
	EXPECT_TRUE(zem_test::writePngRgba(std::string(ZEM_TEST_OUTPUT_DIR "/windows-") + file + (scale == 1.0 ? "-1x" : "-175") + ".png", shown));
}

class CUserInterfacePointer : public zem_test::CEditorTreeTest
{
protected:
	void SetUp() override
	{
		zem_test::keepPreferencesIn(tmp);
		ASSERT_EQ("", instance.initError);
		instance.connectInterface();
		instance.start(48000.0, 2);
	}
	// The editor's tree drawn at the scale, its instance's values taken in.
	void openAt(double scale)
	{
		if (root != nullptr)
			root->release();
		root = nullptr;
		ASSERT_EQ("", zem_test::loadEditorTreeOver(root, instance.getInstanceRoot(), scale));
		auto* connector =
			dynamic_cast<zem::CParamInterfaceClientConnector*>(root->findObject(zem::CString("ui.interface-client-connector")));
		ASSERT_NE(nullptr, connector);
		connector->pollBaseData();
		shared = dynamic_cast<zem::CWindowSharedData*>(root->findObject(zem::CString("ui.window-shared-data")));
		ASSERT_NE(nullptr, shared);
	}

	static void paint(zem::CWindowRenderer* window)
	{
		auto* headless = dynamic_cast<zem::CHeadlessWindow*>(window->nativeWindow);
		ASSERT_NE(nullptr, headless);
		for (int i = 0; i < 2; ++i)
		{
			zem::CErrorChain::logAndRelease(window->onRenderTimer());
			headless->invalidate(0, 0, headless->frame().width, headless->frame().height);
			headless->paintInvalidated();
		}
	}

	// The view a press at the point of the window (its pixels) goes to: the routing's hit test
	// past decorative and click-through views, then up the click-through parents.
	zem::CView* pressTarget(zem::CWindowRenderer* window, double x, double y)
	{
		const zem::CNativeWindowFrame frame = window->nativeWindow->frame();
		zem::CAttrMap params;
		params.findOrInsertCStr("x")->value.setDouble(frame.x + x);
		params.findOrInsertCStr("y")->value.setDouble(frame.y + y);
		EXPECT_EQ("", zem_test::takeText(window->runEvent(zem::CString("mouse-move"), params)));
		EXPECT_EQ("", zem_test::takeText(window->rootView->updateLayout()));
		zem::CView* target = shared->findViewAtPointer(window, false, true);
		while (target != nullptr && target->isClickThrough())
			target = target->getParentView();
		return target;
	}

	// Each shown and enabled control of the window, pressed at the centre of its visible part.
	void expectEveryControlReached(zem::CWindowRenderer* window, const std::string& name, int& checked)
	{
		std::vector<zem::CView*> controls;
		collectControls(window->rootView, window, controls);
		const zem::CNativeWindowFrame frame = window->nativeWindow->frame();
		for (zem::CView* control : controls)
		{
			const zem::CViewArea* area = control->viewArea();
			if (area == nullptr || !area->effectiveVisible() || control->getOpacity() == 0.0 || !zem::isViewEnabled(control))
				continue;
			const zem::CAreaRect& clip = area->clipRect();
			const double left = std::max(clip.x, 0.0), top = std::max(clip.y, 0.0);
			const double right = std::min(clip.x + clip.width, static_cast<double>(frame.width));
			const double bottom = std::min(clip.y + clip.height, static_cast<double>(frame.height));
			if (right - left < 1.0 || bottom - top < 1.0)
				continue;
			zem::CView* target = pressTarget(window, std::floor((left + right) / 2), std::floor((top + bottom) / 2));
			++checked;
			// A control nested in the control (a knob's value box) may take the press.
			const bool reached =
				target == control || (target != nullptr && zem::isObjectSameOrInside(target, control) && handlesPointer(target));
			EXPECT_TRUE(reached) << name << ": a press on " << zem_test::text(control->getFullName()) << " goes to "
								 << (target != nullptr ? zem_test::text(target->getFullName()) : std::string("nothing"));
		}
	}

	zem_test::CCompressorInstance instance;
	zem::CWindowSharedData* shared = nullptr;
};

} // namespace

TEST_F(CUserInterfacePointer, APressOnEveryControlOfEveryWindowReachesThatControl)
{
	const std::vector<std::string> templates = windowTemplates();
	EXPECT_GT(templates.size(), 10u);
	for (const double scale : {1.0, 1.75})
	{
		SCOPED_TRACE(scale);
		zem_test::CLogCapture log;
		ASSERT_NO_FATAL_FAILURE(openAt(scale));
		auto* mainView = dynamic_cast<zem::CView*>(root->findObject(zem::CString("ui.main-window")));
		ASSERT_NE(nullptr, mainView);
		zem::CWindowRenderer* main = mainView->getWindowRenderer();
		ASSERT_NE(nullptr, main);
		ASSERT_NO_FATAL_FAILURE(paint(main));
		int checked = 0;
		expectEveryControlReached(main, "ui.main-window", checked);
		EXPECT_GT(checked, 30) << "the main window's controls were pressed";
		writeWindowPicture(main, "main-window", scale);
		for (const std::string& name : templates)
		{
			// One window at a time: an open popup would take the presses over its place.
			zem::CObject* created = nullptr;
			ASSERT_EQ("", zem_test::takeText(mainView->createChild(created, zem::CString(name.c_str()), zem::CString("popup-test"), true)))
				<< name;
			auto* view = dynamic_cast<zem::CView*>(created);
			ASSERT_NE(nullptr, view) << name;
			zem::CWindowRenderer* window = view->getWindowRenderer();
			ASSERT_TRUE(window != nullptr && window->nativeWindow != nullptr) << name << " opens a window";
			ASSERT_NO_FATAL_FAILURE(paint(window));
			expectEveryControlReached(window, name, checked);
			writeWindowPicture(window, name, scale);
			created->release();
		}
		// Every window found its colours, slots and references.
		for (const std::string& line : log.lines)
			EXPECT_EQ(std::string::npos, line.find("not found")) << line;
		for (const std::string& line : log.lines)
			EXPECT_EQ(std::string::npos, line.find("WRONG SLOT INDEX")) << line;
	}
}

// A knob or slider shows the values of the other channel groups it moves while it moves them:
// each has its own value display, wherever it sits.
TEST_F(CUserInterfacePointer, EveryKnobAndSliderOfEveryWindowHasItsValueDisplay)
{
	ASSERT_NO_FATAL_FAILURE(openAt(1.0));
	auto* mainView = dynamic_cast<zem::CView*>(root->findObject(zem::CString("ui.main-window")));
	ASSERT_NE(nullptr, mainView);
	int checked = 0;
	const auto expectDisplays = [&checked](zem::CObject* window) {
		std::vector<zem::CView*> controls;
		collectValueControls(window, controls);
		for (zem::CView* control : controls)
		{
			++checked;
			zem::CObject* display = nullptr;
			EXPECT_EQ("", zem_test::takeText(control->findObjectByAttr(zem::CString("multichange-display"), display, false)))
				<< zem_test::text(control->getFullName());
			EXPECT_NE(nullptr, dynamic_cast<zem::CMultiChangeDisplay*>(display)) << zem_test::text(control->getFullName());
			EXPECT_EQ(control, display != nullptr ? display->getParent() : nullptr) << zem_test::text(control->getFullName());
		}
	};
	expectDisplays(mainView);
	// One window at a time, as a user opens them.
	for (const std::string& name : windowTemplates())
	{
		zem::CObject* created = nullptr;
		ASSERT_EQ("", zem_test::takeText(mainView->createChild(created, zem::CString(name.c_str()), zem::CString("popup-test"), true)))
			<< name;
		expectDisplays(created);
		created->release();
	}
	EXPECT_GT(checked, 17);
}

} // namespace
} // namespace ZEM_UNITY_ID
