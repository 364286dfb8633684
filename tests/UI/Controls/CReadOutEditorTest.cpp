/*
 * Drives the readouts of the complete editor with native-style pointer and key events, then checks
 * the engine value, the recorded host calls, the undo count and the displayed title. A test first
 * calls open(), which starts the instance, loads the tree over it and finds the renderer and
 * connector that the other helpers use. The event helpers return an error text that is empty on
 * success, so comparing with "" prints the reason for a failure. Where a test expects a title to
 * follow a changed value, it polls the connector before reading it.
 */
#include "UI/Controls/CReadOut.h"

#include "Audio/CAudioParam.h"
#include "Core/CAttrMap.h"
#include "KespCompressor/CStaticInit.h"
#include "Other/CParamInterfaceClientConnector.h"
#include "Platform/CNativeWindow.h"
#include "UI/CKeyCodes.h"
#include "UI/CTextWrapper.h"
#include "UI/CUIParam.h"
#include "UI/CWindowRenderer.h"
#include "UI/Controls/CKnob.h"
#include "UI/Controls/CUIParamController.h"
#include "support/EditorTree.h"
#include "support/ErrorText.h"
#include "support/HostRecordingInstance.h"
#include "support/ParamControllerTree.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <string>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

// The editor ("UserInterface.xml") over the real instance, headless; native events go to the
// main window's renderer, keys to the view that holds the key focus.
class CReadOutEditor : public ::testing::Test
{
protected:
	static void SetUpTestSuite() { zem::staticInit(); }
	static void TearDownTestSuite() { zem::staticShutdown(); }

	// The tree is released in the destructor body, while the instance it was loaded over is still
	// alive, since members are destroyed only afterwards. The null check covers a test that
	// stopped before open() loaded anything.
	~CReadOutEditor() override
	{
		if (root != nullptr)
			root->release();
	}

	// The instance is connected and started before the tree is loaded, because the tree is built
	// over the instance's root object. Returns the first error text, or an empty one once the
	// first layout and render ticks have passed.
	std::string open()
	{
		instance.connectInterface();
		instance.start(48000.0, 2);
		zem_test::registerControlTags();
		CObject* instanceRoot = instance.getInstanceRoot();
		std::string failed = zem_test::loadEditorTreeOver(root, instanceRoot);
		if (!failed.empty())
			return failed;
		// A missing object and one of another type both give null here, and the check below turns
		// either into an error text.
		renderer = dynamic_cast<CWindowRenderer*>(root->findObject(CString("ui.main-window.window-renderer")));
		connector = dynamic_cast<CParamInterfaceClientConnector*>(root->findObject(CString("ui.interface-client-connector")));
		if (renderer == nullptr || connector == nullptr)
			return "no renderer or connector";
		return settle();
	}
	// Lays out first, then runs up to four render ticks, stopping at the first error so that its
	// text is the one returned. Needs the renderer found by open().
	std::string settle()
	{
		std::string failed = zem_test::takeText(renderer->getRootView()->updateLayout());
		for (int i = 0; i < 4 && failed.empty(); ++i)
			failed = zem_test::takeText(renderer->onRenderTimer());
		return failed;
	}
	// Null when the view found is not a CReadOut, so callers assert the result before using it.
	CReadOut* readout(const char* suffix) const
	{
		return dynamic_cast<CReadOut*>(zem_test::findViewEndingWith(root, suffix));
	}
	// A native pointer event at the middle of a view, dy pixels below it.
	std::string pointer(CView* target, const char* event, double dy = 0.0, bool down = false, double delta = 1.0)
	{
		const CIntRect place = target->getDrawRegion(1)->rect;
		const CNativeWindowFrame frame = renderer->nativeWindow->frame();
		CAttrMap params;
		// Event coordinates are the frame origin plus the view's place plus half its size. With a
		// frame at 100 and a view at 40 that is 25 wide, x is 152.5; dividing by 2.0 keeps the
		// half pixel. A negative dy moves the pointer up.
		params.findOrInsertCStr("x")->value.setDouble(frame.x + place.x + place.width / 2.0);
		params.findOrInsertCStr("y")->value.setDouble(frame.y + place.y + place.height / 2.0 + dy);
		const std::string name(event);
		// The extra attribute depends on the event, so down matters only for the button and delta
		// only for the wheel. Other events, such as mouse-move, carry is-button-l set to 1.
		if (name == "mouse-button")
		{
			params.findOrInsertCStr("button")->value.setInt(76);
			params.findOrInsertCStr("is-button-down")->value.setInt(down ? 1 : 0);
		}
		else if (name == "mouse-wheel")
			params.findOrInsertCStr("delta")->value.setDouble(delta);
		else
			params.findOrInsertCStr("is-button-l")->value.setInt(1);
		return zem_test::takeText(renderer->runEvent(CString(event), params));
	}
	// The release is sent only if the press succeeded. Settling afterwards lets the edit box
	// appear before the first key is typed.
	std::string click(CView* target)
	{
		std::string failed = pointer(target, "mouse-button", 0.0, true);
		if (failed.empty())
			failed = pointer(target, "mouse-button", 0.0, false);
		return failed.empty() ? settle() : failed;
	}
	// Keys as the platform layer hands them to the renderer: the view with the key focus gets them.
	std::string type(const std::string& text, bool commit = true)
	{
		// Each char becomes one key code, so the text should stay within ASCII: where char is
		// signed, a byte above 127 would turn into a negative code.
		for (char c : text)
			if (std::string failed = key(static_cast<std::int32_t>(c)); !failed.empty())
				return failed;
		return commit ? key(kKeyReturn) : std::string();
	}
	// Settles after every key, so each one meets a tree that has handled the key before it.
	std::string key(std::int32_t code)
	{
		CAttrMap params;
		params.findOrInsertCStr("keycode")->value.setInt(code);
		std::string failed = zem_test::takeText(renderer->runEvent(CString("key-press"), params));
		return failed.empty() ? settle() : failed;
	}
	std::string titleOf(CReadOut* view) const { return zem_test::text(view->getAttrString("title")); }

	zem_test::CHostRecordingInstance instance;
	CObject* root = nullptr;
	// Both pointers below refer to objects found in the tree; the fixture releases only root, and
	// they must not be used after that.
	CWindowRenderer* renderer = nullptr;
	CParamInterfaceClientConnector* connector = nullptr;
};

TEST_F(CReadOutEditor, TypingUnderTheThresholdKnobWritesTheEngineInOneGestureAndUndoStep)
{
	ASSERT_EQ("", instance.initError);
	ASSERT_EQ("", open());
	CReadOut* value = readout(".threshold.knob.knob-base.readout");
	ASSERT_NE(nullptr, value);
	EXPECT_FALSE(value->isDisabled());
	EXPECT_EQ("-15.0", titleOf(value));
	// Recorded host calls are texts that contain the parameter's index, so it is kept as a string:
	// index 3 would give "begin 3", "perform 3 ..." and "end 3".
	const std::string index = std::to_string(instance.hostIndex("1Thresh"));
	const int steps = instance.undoSteps();
	// Drops the calls recorded while the editor was opened, so that the count of three below
	// covers this edit alone.
	instance.hostCalls.clear();

	ASSERT_EQ("", click(value));
	ASSERT_NE(nullptr, root->findObject(value->getFullName() + CString(".temp-editbox"))) << "a click opens the edit box";
	ASSERT_EQ("", type("-20"));
	EXPECT_NEAR(-20.0, instance.value("modKespCompressor.threshold"), 1e-9);
	ASSERT_EQ(3u, instance.hostCalls.size());
	EXPECT_EQ("begin " + index, instance.hostCalls[0]);
	// Searching backwards from position 0 is a starts-with test. The space after the index stops 1
	// from matching 12, and the value that follows is left unchecked.
	EXPECT_EQ(0u, instance.hostCalls[1].rfind("perform " + index + " ", 0));
	EXPECT_EQ("end " + index, instance.hostCalls[2]);
	EXPECT_EQ(steps + 1, instance.undoSteps()) << "one undo step";
	connector->pollBaseData();
	EXPECT_EQ("-20.0", titleOf(value));

	// The same text again writes nothing.
	instance.hostCalls.clear();
	ASSERT_EQ("", click(value));
	// This matches the title now displayed, not the "-20" typed earlier, so it stands for
	// reopening the box and confirming what it shows.
	ASSERT_EQ("", type("-20.0"));
	EXPECT_TRUE(instance.hostCalls.empty());
	EXPECT_EQ(steps + 1, instance.undoSteps());
}

TEST_F(CReadOutEditor, UnderAKnobTheWheelStepsAndADragDoesNothing)
{
	ASSERT_EQ("", instance.initError);
	ASSERT_EQ("", open());
	CReadOut* value = readout(".threshold.knob.knob-base.readout");
	ASSERT_NE(nullptr, value);
	ASSERT_NE(nullptr, value->getController());
	CUIParam* param = value->getUIParam();
	ASSERT_NE(nullptr, param);
	const double start = param->getNormValue(0)[0];

	EXPECT_EQ("", pointer(value, "mouse-wheel", 0.0, false, 1.0));
	// The expected step is on the normalised value and is written with seven decimals, hence the
	// tolerance of 1e-6. The opposite wheel step must then lead back to start, which the drag
	// check below relies on.
	EXPECT_NEAR(start + 0.0316228, param->getNormValue(0)[0], 1e-6);
	EXPECT_EQ("", pointer(value, "mouse-wheel", 0.0, false, -1.0));
	EXPECT_NEAR(start, param->getNormValue(0)[0], 1e-6);

	// Counted after the wheel steps, so only an undo step made by the drag could change it.
	const int steps = instance.undoSteps();
	EXPECT_EQ("", pointer(value, "mouse-button", 0.0, true));
	// Moves up one pixel at a time to 40 above the middle, where the button is then released.
	for (int dy = 1; dy <= 40; ++dy)
		EXPECT_EQ("", pointer(value, "mouse-move", -dy));
	EXPECT_EQ("", pointer(value, "mouse-button", -40.0, false));
	EXPECT_NEAR(start, param->getNormValue(0)[0], 1e-9) << "the knob drags, not its readout";
	EXPECT_EQ(steps, instance.undoSteps());
}

TEST_F(CReadOutEditor, ThePointerOverAKnobsReadoutShowsTheKnobsLabels)
{
	ASSERT_EQ("", instance.initError);
	ASSERT_EQ("", open());
	CReadOut* value = readout(".threshold.knob.knob-base.readout");
	auto* knob = dynamic_cast<CKnob*>(zem_test::findViewEndingWith(root, ".threshold.knob.knob-base"));
	ASSERT_NE(nullptr, value);
	ASSERT_NE(nullptr, knob);
	// The pointer meets the notifier lying over the readout.
	auto* notifier = dynamic_cast<CView*>(value->findObject(CString(".notifier")));
	ASSERT_NE(nullptr, notifier);
	// Without this check, labels that were already present would make the test pass with no enter
	// event.
	EXPECT_EQ(nullptr, knob->getKnobLabelsView());
	// The handlers are called directly on the notifier, without the renderer's own search for the
	// view under the pointer.
	ASSERT_EQ("", zem_test::takeText(notifier->onMouseEnter()));
	EXPECT_NE(nullptr, knob->getKnobLabelsView()) << "readout-enter on the knob";
	ASSERT_EQ("", zem_test::takeText(notifier->onMouseExit()));
	EXPECT_EQ(nullptr, knob->getKnobLabelsView()) << "readout-exit";
}

TEST_F(CReadOutEditor, TheInstanceNameBoxShowsTheTrackNameUntilANameIsTyped)
{
	ASSERT_EQ("", instance.initError);
	ASSERT_EQ("", open());
	CReadOut* name = readout(".title-bar.instance-name");
	ASSERT_NE(nullptr, name);
	// The default parameter is what supplies the track name while the instance name is empty.
	ASSERT_NE(nullptr, name->getDefaultUIParam());
	EXPECT_EQ("", titleOf(name));
	instance.setHostTrackName(CString("Snare Top"));
	connector->pollBaseData();
	EXPECT_EQ("Snare Top", titleOf(name)) << "an empty instance name shows the host's track name";

	ASSERT_EQ("", click(name));
	ASSERT_EQ("", type("Lead"));
	// Reads the parameter itself, since the title alone could not tell a stored name from a
	// fallback text.
	EXPECT_EQ("Lead", zem_test::text(instance.param("instance-name")->getString(0, 0)));
	connector->pollBaseData();
	EXPECT_EQ("Lead", titleOf(name));
}

TEST_F(CReadOutEditor, RandomTypedTextsNeverWriteAValueThatIsNotFinite)
{
	ASSERT_EQ("", instance.initError);
	ASSERT_EQ("", open());
	CReadOut* value = readout(".threshold.knob.knob-base.readout");
	ASSERT_NE(nullptr, value);
	ASSERT_NE(nullptr, value->wrapper);
	// The fixed seed repeats the same texts on every run with one standard library. Another
	// library may map the generator's numbers to different lengths and characters.
	std::mt19937 random(77);
	// The characters can form plain numbers, both decimal separators, exponents such as "1e9",
	// "inf" and "nan", and a "dB" unit, as well as plain nonsense.
	const std::string pieces = "0123456789.,eE+-infadB ";
	std::uniform_int_distribution<int> lengths(0, 10);
	// Both bounds of the distribution are inclusive, hence the minus one. Lengths start at 0, so
	// empty texts are tried too.
	std::uniform_int_distribution<std::size_t> pick(0, pieces.size() - 1);
	for (int round = 0; round < 300; ++round)
	{
		std::string text;
		const int length = lengths(random);
		for (int i = 0; i < length; ++i)
			text += pieces[pick(random)];
		// Puts the text straight into the wrapper and reports the change, skipping the click and
		// the keys. The value carries over between rounds, so the checks hold whether a text is
		// accepted or leaves the previous value in place.
		value->wrapper->setParagraphText(0, CString(text.c_str()));
		ASSERT_EQ("", zem_test::takeText(value->notifyTextChanged())) << text;
		const double threshold = instance.value("modKespCompressor.threshold");
		// The text is streamed into each assertion so that a failing input can be read from the
		// output.
		ASSERT_TRUE(std::isfinite(threshold)) << text;
		ASSERT_GE(threshold, -54.0) << text;
		ASSERT_LE(threshold, 0.0) << text;
	}
}

} // namespace
} // namespace ZEM_UNITY_ID
