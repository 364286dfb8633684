// The key filter's curve surface in the authored editor over a real engine instance: a band
// dragged with the pointer changes the engine's band, the sound and the undo history by one step.
#include "UI/Controls/CControlSurface.h"

#include "Audio/CAudioInterfaceBase.h"
#include "Core/CAttrMap.h"
#include "Core/CStringList.h"
#include "KespCompressor/CStaticInit.h"
#include "Other/CParamInterfaceClientConnector.h"
#include "Platform/CNativeWindow.h"
#include "UI/CUIParam.h"
#include "UI/CViewArea.h"
#include "UI/CWindowRenderer.h"
#include "support/CompressorInstance.h"
#include "support/EditorTree.h"
#include "support/ErrorText.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

constexpr double kRate = 48000.0;
const std::string kEq = "modKespCompressor.eq-params.";

// 1 kHz at -20 dBFS on both channels.
double sineAtMinus20(int, std::int64_t frame)
{
	return 0.1 * std::sin(2.0 * 3.14159265358979323846 * 1000.0 * static_cast<double>(frame) / kRate);
}

double rmsDecibelsOfLast(const std::vector<double>& samples, std::size_t count)
{
	double sum = 0.0;
	for (std::size_t i = samples.size() - count; i < samples.size(); ++i)
		sum += samples[i] * samples[i];
	return 10.0 * std::log10(sum / static_cast<double>(count));
}

std::vector<std::uint8_t> stateOf(zem_test::CCompressorInstance& instance)
{
	CBuffer<std::uint8_t> bytes;
	EXPECT_EQ(zem_test::takeFirstLine(instance.saveState(bytes, true, false)), "");
	return std::vector<std::uint8_t>(bytes.data(), bytes.data() + bytes.size());
}

// Left channel of a fresh instance in that state, 0.3 s of the sine.
std::vector<double> renderState(const std::vector<std::uint8_t>& state)
{
	zem_test::CCompressorRig rig;
	EXPECT_EQ(rig.error, "");
	EXPECT_EQ(zem_test::takeFirstLine(rig.instance->loadState(state.data(), static_cast<std::int32_t>(state.size()), true, false)), "");
	rig.instance->start(kRate, 2);
	rig.instance->runSeconds(sineAtMinus20, 0.3);
	return rig.instance->out[0];
}

class CControlSurfaceEditor : public ::testing::Test
{
protected:
	static void SetUpTestSuite() { zem::staticInit(); }
	static void TearDownTestSuite() { zem::staticShutdown(); }

	~CControlSurfaceEditor() override
	{
		if (root != nullptr)
			root->release();
	}

	std::string open()
	{
		instance.connectInterface();
		instance.start(kRate, 2);
		instance.set("modKespCompressor.threshold", -30.0);
		instance.setElement(kEq + "mode", 0, 1.0);
		instance.setElement(kEq + "freq", 0, 1000.0);
		instance.setElement(kEq + "gain", 0, 1.0);
		std::string failed = zem_test::loadEditorTreeOver(root, instance.getInstanceRoot());
		if (!failed.empty())
			return failed;
		renderer = dynamic_cast<CWindowRenderer*>(root->findObject(CString("ui.main-window.window-renderer")));
		connector = dynamic_cast<CParamInterfaceClientConnector*>(root->findObject(CString("ui.interface-client-connector")));
		surface = dynamic_cast<CControlSurface*>(root->findObject(CString("ui.main-window.c.body.keyfilter.plot.control-surface")));
		if (renderer == nullptr || connector == nullptr || surface == nullptr)
			return "no renderer, connector or surface";
		connector->pollBaseData();
		failed = zem_test::takeText(surface->getRootView()->updateLayout());
		for (int i = 0; i < 4 && failed.empty(); ++i)
			failed = zem_test::takeText(renderer->onRenderTimer());
		return failed;
	}
	// The point view of band 0, as the drawing placed it.
	const CControlSurfaceStructs::CPointView* bandZeroView() const
	{
		for (const CControlSurfaceStructs::CPointView& view : surface->getPointViews())
			if (view.layer == 0 && view.point == 0)
				return &view;
		return nullptr;
	}
	// A native event at (x, y) of the surface's view pixels.
	std::string pointer(const char* event, double x, double y, bool down = false)
	{
		const CAreaRect& total = surface->viewArea()->totalRect();
		const CNativeWindowFrame frame = renderer->nativeWindow->frame();
		CAttrMap params;
		params.findOrInsertCStr("x")->value.setDouble(frame.x + total.x + x);
		params.findOrInsertCStr("y")->value.setDouble(frame.y + total.y + y);
		if (std::string(event) == "mouse-button")
		{
			params.findOrInsertCStr("button")->value.setInt(76);
			params.findOrInsertCStr("is-button-down")->value.setInt(down ? 1 : 0);
		}
		else
			params.findOrInsertCStr("is-button-l")->value.setInt(1);
		return zem_test::takeText(renderer->runEvent(CString(event), params));
	}
	std::int32_t history(CStringList& labels)
	{
		std::int32_t position = 0;
		instance.getInterfaceBase()->getHistory(labels, position);
		return position;
	}

	zem_test::CCompressorInstance instance;
	CObject* root = nullptr;
	CWindowRenderer* renderer = nullptr;
	CParamInterfaceClientConnector* connector = nullptr;
	CControlSurface* surface = nullptr;
};

TEST_F(CControlSurfaceEditor, DraggingBandZeroSixDecibelsUpCompressesMoreInOneUndoStep)
{
	ASSERT_EQ("", instance.initError);
	ASSERT_EQ("", open());
	ASSERT_NE(nullptr, surface->getPoint(CControlSurfaceStructs::CPointRef{0, 0}));
	EXPECT_NE(nullptr, root->findObject(CString("ui.main-window.c.body.keyfilter.plot.control-surface.update-timer")))
		<< "the editor's surface writes 30 times a second while dragging";
	const std::vector<std::uint8_t> before = stateOf(instance);
	instance.runSeconds(sineAtMinus20, 0.5);
	const double levelBefore = rmsDecibelsOfLast(instance.out[0], 4800);

	const CControlSurfaceStructs::CPointView* view = bandZeroView();
	ASSERT_NE(nullptr, view);
	const double x = view->x;
	const double y = view->y;
	// The gain axis runs -15..15 dB over the plot's height.
	const double rise = 6.0 / 30.0 * surface->getPlotHeight();
	ASSERT_GT(rise, 10.0);
	CStringList labels;
	const std::int32_t position = history(labels);
	ASSERT_EQ("", pointer("mouse-button", x, y, true));
	const int steps = static_cast<int>(std::ceil(rise));
	for (int i = 1; i <= steps; ++i)
		ASSERT_EQ("", pointer("mouse-move", x, y - rise * i / steps));
	ASSERT_EQ("", pointer("mouse-button", x, y - rise, false));
	connector->pollBaseData();

	EXPECT_NEAR(6.0, 20.0 * std::log10(instance.value(kEq + "gain", 0, 0)), 0.1);
	EXPECT_NEAR(1000.0, instance.value(kEq + "freq", 0, 0), 1e-6) << "a straight drag up keeps the frequency";
	CStringList after;
	ASSERT_EQ(position + 1, history(after)) << "one undo step";
	ASSERT_GT(after.count(), 0);
	const std::string label = after[after.count() - 1]->toNarrow().c_str();
	EXPECT_EQ(0u, label.find("Control point position change")) << label;

	instance.runSeconds(sineAtMinus20, 0.5);
	const double levelAfter = rmsDecibelsOfLast(instance.out[0], 4800);
	EXPECT_LT(levelAfter, levelBefore - 1.0) << "the band lifts the key signal: more gain reduction";

	instance.getInterfaceBase()->setPosition(position, true);
	connector->pollBaseData();
	EXPECT_NEAR(1.0, instance.value(kEq + "gain", 0, 0), 1e-9);
	const std::vector<std::uint8_t> undone = stateOf(instance);
	root->release();
	root = nullptr;
	EXPECT_EQ(renderState(before), renderState(undone)) << "sample-identical after the undo";
}

} // namespace
} // namespace ZEM_UNITY_ID
