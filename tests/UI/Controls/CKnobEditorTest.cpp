#include "UI/Controls/CKnob.h"

#include "Core/CAttrMap.h"
#include "KespCompressor/CStaticInit.h"
#include "Other/CParamInterfaceClientConnector.h"
#include "Platform/CNativeWindow.h"
#include "UI/CWindowRenderer.h"
#include "UI/Controls/CUIParamController.h"
#include "support/ErrorText.h"
#include "support/HostRecordingInstance.h"
#include "support/ParamControllerTree.h"

#include <gtest/gtest.h>

#include <string>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

// The editor ("UserInterface.xml") over the real instance, headless; native pointer events go to
// the main window's renderer at a knob's centre.
class CKnobEditor : public ::testing::Test
{
protected:
	static void SetUpTestSuite() { zem::staticInit(); }
	static void TearDownTestSuite() { zem::staticShutdown(); }

	~CKnobEditor() override
	{
		if (root != nullptr)
			root->release();
	}

	std::string open()
	{
		instance.connectInterface();
		instance.start(48000.0, 2);
		zem_test::registerControlTags();
		CObject* instanceRoot = instance.getInstanceRoot();
		std::string failed = zem_test::takeText(theApplication->initRootObject(root, CString()));
		if (failed.empty())
			failed = zem_test::takeText(root->setAttrPtr(CString("BaseConnectorRootPtr"), &instanceRoot, true));
		if (failed.empty())
			failed = zem_test::takeText(root->loadXMLData(CString("UserInterface.xml"), true));
		if (!failed.empty())
			return failed;
		renderer = dynamic_cast<CWindowRenderer*>(root->findObject(CString("ui.main-window.window-renderer")));
		CKnob* any = knob("threshold");
		if (renderer == nullptr || any == nullptr)
			return "no renderer or knob";
		failed = zem_test::takeText(any->getRootView()->updateLayout());
		for (int i = 0; i < 4 && failed.empty(); ++i)
			failed = zem_test::takeText(renderer->onRenderTimer());
		return failed;
	}
	CKnob* knob(const char* place) const
	{
		return dynamic_cast<CKnob*>(zem_test::findViewEndingWith(root, std::string(".") + place + ".knob.knob-base"));
	}
	// A native event at the knob's centre, dy pixels below it.
	std::string pointer(CKnob* target, const char* event, double dy, bool down, bool shift = false)
	{
		const CIntRect place = target->getDrawRegion(1)->rect;
		const CNativeWindowFrame frame = renderer->nativeWindow->frame();
		CAttrMap params;
		params.findOrInsertCStr("x")->value.setDouble(frame.x + place.x + target->getCenterXPixels());
		params.findOrInsertCStr("y")->value.setDouble(frame.y + place.y + target->getCenterYPixels() + dy);
		const std::string name(event);
		if (name == "mouse-button")
		{
			params.findOrInsertCStr("button")->value.setInt(76);
			params.findOrInsertCStr("is-button-down")->value.setInt(down ? 1 : 0);
		}
		else if (name == "mouse-wheel")
			params.findOrInsertCStr("delta")->value.setDouble(1.0);
		else
			params.findOrInsertCStr("is-button-l")->value.setInt(1);
		if (shift)
			params.findOrInsertCStr("is-shift")->value.setInt(1);
		return zem_test::takeText(renderer->runEvent(CString(event), params));
	}
	// Press, 100 pixels up one by one, release.
	void dragUp(CKnob* target, bool shift = false)
	{
		EXPECT_EQ("", pointer(target, "mouse-button", 0, true, shift));
		for (int dy = 1; dy <= 100; ++dy)
			EXPECT_EQ("", pointer(target, "mouse-move", -dy, false, shift));
		EXPECT_EQ("", pointer(target, "mouse-button", -100, false, shift));
	}

	zem_test::CHostRecordingInstance instance;
	CObject* root = nullptr;
	CWindowRenderer* renderer = nullptr;
};

TEST_F(CKnobEditor, TheThresholdKnobDragsTheEngineInOneGestureAndUndoStep)
{
	ASSERT_EQ("", instance.initError);
	ASSERT_EQ("", open());
	CKnob* threshold = knob("threshold");
	ASSERT_NE(nullptr, threshold);
	EXPECT_FALSE(threshold->isDisabled());
	EXPECT_NEAR(0.722222, threshold->getValue(), 1e-6);
	const std::string index = std::to_string(instance.hostIndex("1Thresh"));
	EXPECT_EQ("3", index);
	const int steps = instance.undoSteps();
	instance.hostCalls.clear();

	dragUp(threshold);
	EXPECT_NEAR(0.940895, threshold->getValue(), 1e-6);
	EXPECT_NEAR(-3.19, instance.value("modKespCompressor.threshold"), 0.01) << "the engine's own value";
	ASSERT_GE(instance.hostCalls.size(), 3u);
	EXPECT_EQ("begin " + index, instance.hostCalls.front());
	EXPECT_EQ("end " + index, instance.hostCalls.back());
	EXPECT_EQ(steps + 1, instance.undoSteps()) << "one undo step";
}

TEST_F(CKnobEditor, ShiftDoubleClickAndWheelOnTheThresholdKnob)
{
	ASSERT_EQ("", instance.initError);
	ASSERT_EQ("", open());
	CKnob* threshold = knob("threshold");
	ASSERT_NE(nullptr, threshold);
	const int steps = instance.undoSteps();

	dragUp(threshold, true);
	EXPECT_NEAR(0.778683, threshold->getValue(), 1e-6) << "fine mode";

	// A double click resets to the default in one step and starts no drag.
	CAttrMap params;
	params.findOrInsertCStr("x")->value.setDouble(threshold->getCenterXPixels());
	params.findOrInsertCStr("y")->value.setDouble(threshold->getCenterYPixels());
	params.findOrInsertCStr("is-double-click")->value.setBool(true);
	ASSERT_EQ(nullptr, threshold->onMousePress(params));
	EXPECT_EQ(0, threshold->getDragMode());
	CAttrMap none;
	ASSERT_EQ(nullptr, threshold->onMouseRelease(none));
	EXPECT_NEAR(-15.0, instance.value("modKespCompressor.threshold"), 1e-9);
	EXPECT_EQ(steps + 2, instance.undoSteps());
	// The engine's answer reaches the editor at the connector's next poll.
	auto* connector = dynamic_cast<CParamInterfaceClientConnector*>(root->findObject(CString("ui.interface-client-connector")));
	ASSERT_NE(nullptr, connector);
	connector->pollBaseData();
	EXPECT_NEAR(0.722222, threshold->getValue(), 1e-6) << "the knob shows the default";

	EXPECT_EQ("", pointer(threshold, "mouse-wheel", 0, false));
	EXPECT_NEAR(0.753845, threshold->getController()->getElementNormValue(0), 1e-6);
	EXPECT_EQ(steps + 3, instance.undoSteps());
}

TEST_F(CKnobEditor, TheKneeKnobChangesTheEnginesKneeWithoutHostEdit)
{
	ASSERT_EQ("", instance.initError);
	ASSERT_EQ("", open());
	CKnob* knee = knob("knee");
	ASSERT_NE(nullptr, knee);
	EXPECT_FALSE(knee->isDisabled());
	const double before = instance.value("modKespCompressor.knee");
	instance.hostCalls.clear();
	dragUp(knee);
	EXPECT_GT(instance.value("modKespCompressor.knee"), before);
	EXPECT_TRUE(instance.hostCalls.empty()) << "a global parameter without a host parameter";
}

} // namespace
} // namespace ZEM_UNITY_ID
