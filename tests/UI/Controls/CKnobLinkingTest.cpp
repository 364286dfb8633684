/*
 * Checks that editing one knob with Ctrl held also edits the knob linked to it, each on its own
 * element of the shared "gain" parameter. CLinkedKnobs loads both knobs over a recording
 * connector, describes the parameter, then lays the views out and opens a window. The tests hand
 * wheel and press events straight to knob "a" and read the elements back through gain(). They
 * assert an empty error first, because a failed load leaves the knob pointers null.
 */
#include "UI/Controls/CKnob.h"

#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "UI/CGlobalSettings.h"
#include "UI/CUIParam.h"
#include "UI/CWindowRenderer.h"
#include "UI/Controls/CUIParamController.h"
#include "support/ParamControllerTree.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::CParamSpec;

// Two knobs of the editor's geometry on the "gain" parameter (three elements, 0.5 each): "a"
// shows element 0 and links "b", which shows element 2.
class CLinkedKnobs
{
public:
	CLinkedKnobs()
	{
		zem_test::registerControlTags();
		const std::string ui = zem_test::recordingClientXml() + zem_test::bridgeXml("gain-bridge", "gain") +
			"<ui:global-settings name='global-settings' drag-precision='0.8' mouse-wheel-precision='0.5' "
			"shift-key-precision='0.5' radial-knob-mode='1'/>";
		const std::string body =
			"<ui:view name='main' is-root-view='true' window='main.window-renderer'>"
			"<test:control-renderer name='window-renderer'/>" +
			knobXml("a", 0, "^b") + knobXml("b", 2, "") +
			"</ui:view>";
		// The counter gives each tree its own document name within the test run.
		root = zem_test::loadViewTree("test/ui/linked-knobs" + std::to_string(++made) + ".xml", body, error, "", ui);
		if (!error.empty())
			return;
		connector = dynamic_cast<zem_test::CRecordingConnector*>(root->findObject(CString("ui.interface-client-connector")));
		// One group of three elements. The poll that follows comes after the description, so the
		// knobs start from 0.5.
		connector->describe("gain", CParamSpec{"Gain"}, {{0.5, 0.5, 0.5}});
		connector->pollBaseData();
		a = zem_test::findIn<CKnob>(root, "main.a.knob-base");
		b = zem_test::findIn<CKnob>(root, "main.b.knob-base");
		CView* main = zem_test::findIn(root, "main");
		zem_test::placeView(zem_test::findIn(root, "main.a"), 50.0, 50.0, 74.0, 74.0);
		zem_test::placeView(zem_test::findIn(root, "main.b"), 150.0, 50.0, 74.0, 74.0);
		window = main->getWindowRenderer();
		window->sectorMap = main->getSectorMap();
		harness = std::make_unique<zem_test::CViewPaintHarness>(main, 0);
		harness->openWindow(300.0, 200.0, 1.0);
	}
	~CLinkedKnobs()
	{
		// The harness was built on a view of this tree, so it goes before the root is released.
		// Left to member destruction it would outlive the tree.
		harness.reset();
		if (root != nullptr)
			root->release();
	}
	// A copy would release the same root a second time.
	CLinkedKnobs(const CLinkedKnobs&) = delete;
	CLinkedKnobs& operator=(const CLinkedKnobs&) = delete;

	// An empty linked name leaves the knob without a link, as for "b".
	static std::string knobXml(const char* name, int element, const char* linked)
	{
		return std::string("<ui:view name='") + name + "'><ui:knob name='knob-base' placement='full' width='100%' height='100%' "
			"element='" + std::to_string(element) + "' center-x='0.5' center-y='0.4527027027027027' inner-radius='0.27' "
			"outer-radius='0.44' zone-start='0.89' zone-end='0.60' linked-knob='" + linked + "' bridge='ui.gain-bridge' "
			"group-selector='0'><ui:ui-param name='ui-param' bridge='ui.gain-bridge' group-selector='0'/>"
			"<ui:ui-param-controller name='ui-param-controller' ui-param='^ui-param' timer-tag='ui:update-timer' "
			"is-vertical='true'/></ui:knob></ui:view>";
	}
	// Reads through a's parameter even for b's element; both knobs use the same bridge and group
	// 0, so element 2 is visible from here.
	double gain(std::int32_t element) const { return a->getUIParam()->getNormValue(element, 0)[0]; }

	static inline int made = 0;
	// These three are set up before the constructor body loads the tree and are torn down after
	// the destructor body has released it.
	zem_test::CSharedDataScope shared;
	zem_test::CSharedObjectScope writable;
	zem_test::CLogCapture log;
	CObject* root = nullptr;
	std::string error;
	zem_test::CRecordingConnector* connector = nullptr;
	CKnob* a = nullptr;
	CKnob* b = nullptr;
	CWindowRenderer* window = nullptr;
	std::unique_ptr<zem_test::CViewPaintHarness> harness;
};

TEST(CKnobLinking, ControlWheelStepsEachLinkedKnobsOwnElement)
{
	CLinkedKnobs knobs;
	ASSERT_EQ("", knobs.error);
	ASSERT_NE(nullptr, knobs.a);
	const double step = knobs.a->getController()->wheelFactor();
	CAttrMap params;
	// One notch with Ctrl held; the Ctrl flag is what brings the linked knob into the edit.
	params.findOrInsertCStr("delta")->value.setDouble(1.0);
	params.findOrInsertCStr("is-ctrl")->value.setInt(1);
	ASSERT_EQ(nullptr, knobs.a->onMouseWheel(params));
	EXPECT_EQ(1, knobs.a->getLinkedKnobCount());
	EXPECT_NEAR(0.5 + step, knobs.gain(0), 1e-9) << "the wheeled knob's element";
	EXPECT_NEAR(0.5 + step, knobs.gain(2), 1e-9) << "the linked knob's own element";
	// Element 1 belongs to neither knob, so it shows that the step does not spread over the whole
	// group.
	EXPECT_NEAR(0.5, knobs.gain(1), 1e-12);
}

TEST(CKnobLinking, ALinkedKnobStartedByARadialDragStartsFromItsSnapshot)
{
	CLinkedKnobs knobs;
	ASSERT_EQ("", knobs.error);
	ASSERT_NE(nullptr, knobs.a);
	// On the ring to the left of the centre: the radial mapping gives a value near 0.
	CAttrMap params;
	// 27 pixels from the centre is between the radii 19.98 and 32.56, so with radial mode on the
	// press starts a radial drag. Pointing left maps to 0.11 / 0.71, about 0.155, well under the
	// 0.3 limit checked below.
	params.findOrInsertCStr("x")->value.setDouble(37.0 - 27.0);
	params.findOrInsertCStr("y")->value.setDouble(33.5);
	params.findOrInsertCStr("is-ctrl")->value.setInt(1);
	ASSERT_EQ(nullptr, knobs.a->onMousePress(params));
	EXPECT_EQ(2, knobs.a->getDragMode());
	EXPECT_TRUE(knobs.a->isLinkedEditing());
	EXPECT_EQ(2, knobs.b->getDragMode());
	EXPECT_LT(knobs.gain(0), 0.3) << "the master follows its pointer";
	// No move has followed the press, so "b" still holds its starting value; taking over the
	// pointer's value would have shown about 0.155 here too.
	EXPECT_NEAR(0.5, knobs.gain(2), 1e-12) << "the linked knob writes nothing foreign to its snapshot";
	CAttrMap none;
	// Only "a" is released; the end of the linked knob's drag has to come from it.
	ASSERT_EQ(nullptr, knobs.a->onMouseRelease(none));
	EXPECT_EQ(0, knobs.b->getDragMode());
	EXPECT_FALSE(knobs.a->isLinkedEditing());
}

} // namespace
} // namespace ZEM_UNITY_ID
