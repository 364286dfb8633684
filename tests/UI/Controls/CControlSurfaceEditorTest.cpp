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
#include "Other/CLinearBitmap.h"
#include "UI/CWindowRenderer.h"
#include "support/CompressorInstance.h"
#include "support/EditorTree.h"
#include "support/ErrorText.h"
#include "support/HeadlessRepaint.h"
#include "support/PngWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

// Used both for the sine's phase and for starting the instances; with two different rates the tone
// would no longer be at 1 kHz.
constexpr double kRate = 48000.0;
const std::string kEq = "modKespCompressor.eq-params.";

// 1 kHz at -20 dBFS on both channels.
double sineAtMinus20(int, std::int64_t frame)
{
	// The amplitude gives the level: 20 * log10(0.1) = -20 dB at the peak. The channel argument is
	// ignored, so both channels get the same signal.
	return 0.1 * std::sin(2.0 * 3.14159265358979323846 * 1000.0 * static_cast<double>(frame) / kRate);
}

// Measures only the end of the signal, after the compressor has settled. The count must be above
// zero and no larger than the number of samples, or the unsigned start index wraps round.
double rmsDecibelsOfLast(const std::vector<double>& samples, std::size_t count)
{
	double sum = 0.0;
	for (std::size_t i = samples.size() - count; i < samples.size(); ++i)
		sum += samples[i] * samples[i];
	return 10.0 * std::log10(sum / static_cast<double>(count));
}

// Copies the saved state out of the buffer so it can outlive the instance's later changes. The
// function returns a value, so a failure is noted with EXPECT and the test goes on.
std::vector<std::uint8_t> stateOf(zem_test::CCompressorInstance& instance)
{
	CBuffer<std::uint8_t> bytes;
	EXPECT_EQ(zem_test::takeFirstLine(instance.saveState(bytes, true, false)), "");
	return std::vector<std::uint8_t>(bytes.data(), bytes.data() + bytes.size());
}

// Left channel of a fresh instance in that state, 0.3 s of the sine.
std::vector<double> renderState(const std::vector<std::uint8_t>& state)
{
	// A new instance has no filter or envelope memory from earlier audio, so its output depends on
	// the state and the sine alone. The state is loaded before the start.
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

	// Releases the tree before the members are destroyed, because the tree was built over the
	// instance and must not outlive it. The test that releases it earlier sets root to null.
	~CControlSurfaceEditor() override
	{
		if (root != nullptr)
			root->release();
	}

	// Brings the editor to the point where it can be clicked, and returns the first error or "".
	// The engine is set up before the tree is loaded, then its values are polled, the layout is
	// made and a few frames are drawn. The threshold of -30 dB lies below the sine, so the
	// compressor is working from the start.
	std::string open()
	{
		instance.connectInterface();
		instance.start(kRate, 2);
		instance.set("modKespCompressor.threshold", -30.0);
		instance.setElement(kEq + "mode", 0, 1.0);
		instance.setElement(kEq + "freq", 0, 1000.0);
		// Gain is a linear factor, so 1.0 is 0 dB: the band begins in the middle of the -15..15 dB
		// axis and leaves room to drag it up.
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
		// Points can only be clicked where a drawing has placed them, so some frames are run by
		// hand here. The loop ends at the first error.
		for (int i = 0; i < 4 && failed.empty(); ++i)
			failed = zem_test::takeText(renderer->onRenderTimer());
		return failed;
	}
	// The point view of band 0, as the drawing placed it.
	const CControlSurfaceStructs::CPointView* bandZeroView() const
	{
		// Null until the band has been drawn. The result points into the surface's own list, which
		// is why the drag test copies x and y before it moves anything.
		for (const CControlSurfaceStructs::CPointView& view : surface->getPointViews())
			if (view.layer == 0 && view.point == 0)
				return &view;
		return nullptr;
	}
	// A native event at (x, y) of the surface's view pixels.
	std::string pointer(const char* event, double x, double y, bool down = false)
	{
		// Adds the window's position and the view's place in the window to the given point, since
		// native events carry screen coordinates.
		const CAreaRect& total = surface->viewArea()->totalRect();
		const CNativeWindowFrame frame = renderer->nativeWindow->frame();
		CAttrMap params;
		params.findOrInsertCStr("x")->value.setDouble(frame.x + total.x + x);
		params.findOrInsertCStr("y")->value.setDouble(frame.y + total.y + y);
		// A button event names its button and whether it went down or up. A move instead says that
		// the left button is held, which makes it part of a drag.
		if (std::string(event) == "mouse-button")
		{
			params.findOrInsertCStr("button")->value.setInt(76);
			params.findOrInsertCStr("is-button-down")->value.setInt(down ? 1 : 0);
		}
		else
			params.findOrInsertCStr("is-button-l")->value.setInt(1);
		return zem_test::takeText(renderer->runEvent(CString(event), params));
	}
	// Fills the labels and returns the current position in the undo history, which can later be
	// given to setPosition to go back.
	std::int32_t history(CStringList& labels)
	{
		std::int32_t position = 0;
		instance.getInterfaceBase()->getHistory(labels, position);
		return position;
	}

	// Each test starts the framework afresh: an instance's end takes shared stores with it.
	struct CStaticScope
	{
		// The scope is declared before the instance, so the framework starts before the instance
		// is made and shuts down after it has gone.
		CStaticScope() { zem::staticInit(); }
		~CStaticScope() { zem::staticShutdown(); }
		CStaticScope(const CStaticScope&) = delete;
		CStaticScope& operator=(const CStaticScope&) = delete;
	} staticScope;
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
	// Taken before any audio or edit, as the reference for the state after the undo.
	const std::vector<std::uint8_t> before = stateOf(instance);
	instance.runSeconds(sineAtMinus20, 0.5);
	// 4800 samples are 0.1 s, or 100 whole periods of the sine, so no cut period disturbs the
	// level.
	const double levelBefore = rmsDecibelsOfLast(instance.out[0], 4800);

	const CControlSurfaceStructs::CPointView* view = bandZeroView();
	ASSERT_NE(nullptr, view);
	const double x = view->x;
	const double y = view->y;
	// The gain axis runs -15..15 dB over the plot's height.
	const double rise = 6.0 / 30.0 * surface->getPlotHeight();
	// 6 of 30 dB is a fifth of the plot's height: 40 pixels on a plot 200 pixels high. Too small a
	// plot fails here, because one pixel would be too coarse for the 0.1 dB allowed below.
	ASSERT_GT(rise, 10.0);
	CStringList labels;
	const std::int32_t position = history(labels);
	ASSERT_EQ("", pointer("mouse-button", x, y, true));
	// As many moves as the rise has pixels, rounded up, so each is one pixel at most, and the last
	// lands exactly on y - rise, where the button is let go.
	const int steps = static_cast<int>(std::ceil(rise));
	for (int i = 1; i <= steps; ++i)
		ASSERT_EQ("", pointer("mouse-move", x, y - rise * i / steps));
	ASSERT_EQ("", pointer("mouse-button", x, y - rise, false));
	connector->pollBaseData();

	// The engine's linear gain is turned back into decibels: 6 dB is a factor of about 1.995. The
	// tolerance leaves room for positions between pixels.
	EXPECT_NEAR(6.0, 20.0 * std::log10(instance.value(kEq + "gain", 0, 0)), 0.1);
	EXPECT_NEAR(1000.0, instance.value(kEq + "freq", 0, 0), 1e-6) << "a straight drag up keeps the frequency";
	CStringList after;
	// The drag sent many moves, yet the history may grow by one position only; otherwise one undo
	// would take back just a part of it.
	ASSERT_EQ(position + 1, history(after)) << "one undo step";
	ASSERT_GT(after.count(), 0);
	const std::string label = after[after.count() - 1]->toNarrow().c_str();
	// Only the start of the label is fixed; more text may follow it.
	EXPECT_EQ(0u, label.find("Control point position change")) << label;

	instance.runSeconds(sineAtMinus20, 0.5);
	const double levelAfter = rmsDecibelsOfLast(instance.out[0], 4800);
	// The band sits on the sine's 1 kHz and raises only the key signal. The compressor hears a
	// louder key and turns the output down, so a level lower by more than 1 dB is the expected
	// sign of a boost.
	EXPECT_LT(levelAfter, levelBefore - 1.0) << "the band lifts the key signal: more gain reduction";

	instance.getInterfaceBase()->setPosition(position, true);
	connector->pollBaseData();
	EXPECT_NEAR(1.0, instance.value(kEq + "gain", 0, 0), 1e-9);
	const std::vector<std::uint8_t> undone = stateOf(instance);
	// The tree is no longer needed, and the null keeps the destructor from releasing it a second
	// time.
	root->release();
	root = nullptr;
	// Two new instances render the two states, because the running one still carries its earlier
	// audio. The samples are compared exactly, so even a tiny value left over from the drag would
	// show.
	EXPECT_EQ(renderState(before), renderState(undone)) << "sample-identical after the undo";
}

// The window painted anew, copied from the screen.
void paintScreen(CWindowRenderer* renderer, CLinearBitmap& copy)
{
	ASSERT_NO_FATAL_FAILURE(zem_test::repaintHeadless(renderer));
	// The screen is painted over by the next frame, so the pixels are copied to be compared later.
	const CLinearBitmap& screen = renderer->nativeWindow->presentView()->screen;
	CErrorChain::release(copy.resize(screen.width, screen.height, true));
	copy.copyRect(screen, 0, 0, {0, 0, screen.width, screen.height});
}

// Sum of the red, green and blue differences of two pixels.
int colourDistance(const CLinearBitmap& a, int ax, int ay, const CLinearBitmap& b, int bx, int by)
{
	// The fourth byte, the opacity, is left out. The sum runs from 0 for equal colours to 3 * 255
	// = 765.
	const std::uint8_t* p = a.pixelAt(ax, ay);
	const std::uint8_t* q = b.pixelAt(bx, by);
	return std::abs(p[0] - q[0]) + std::abs(p[1] - q[1]) + std::abs(p[2] - q[2]);
}

TEST_F(CControlSurfaceEditor, TheRubberBandTintsThePlotAndShowsThePointsItCovers)
{
	ASSERT_EQ("", instance.initError);
	ASSERT_EQ("", open());
	// A second band is added at 4000 Hz with a gain of 2, about 6 dB. It lies to the right of band
	// 0 and higher, so the two points span a real rectangle.
	instance.set(kEq + "band-count", 2.0);
	instance.setElement(kEq + "mode", 1, 1.0);
	instance.setElement(kEq + "freq", 1, 4000.0);
	instance.setElement(kEq + "gain", 1, 2.0);
	connector->pollBaseData();
	ASSERT_EQ("", zem_test::takeText(surface->getRootView()->updateLayout()));
	for (int i = 0; i < 2; ++i)
		ASSERT_EQ("", zem_test::takeText(renderer->onRenderTimer()));
	std::vector<const CControlSurfaceStructs::CPointView*> bands;
	for (const CControlSurfaceStructs::CPointView& view : surface->getPointViews())
		if (view.layer == 0 && (view.point == 0 || view.point == 1))
			bands.push_back(&view);
	ASSERT_EQ(2u, bands.size());
	// The margin of 25 pixels puts the corners off both points: a press on a point would drag that
	// point instead of opening a rubber band. Smaller y is higher up, so the minimum is the top.
	const double left = std::min(bands[0]->x, bands[1]->x) - 25.0;
	const double top = std::min(bands[0]->y, bands[1]->y) - 25.0;
	const double right = std::max(bands[0]->x, bands[1]->x) + 25.0;
	const double bottom = std::max(bands[0]->y, bands[1]->y) + 25.0;
	const CAreaRect& total = surface->viewArea()->totalRect();
	const int originX = static_cast<int>(total.x);
	const int originY = static_cast<int>(total.y);
	CLinearBitmap before;
	ASSERT_NO_FATAL_FAILURE(paintScreen(renderer, before));
	ASSERT_GT(before.width, 0);

	ASSERT_EQ("", pointer("mouse-button", left, top, true));
	for (int i = 1; i <= 20; ++i)
		ASSERT_EQ("", pointer("mouse-move", left + (right - left) * i / 20, top + (bottom - top) * i / 20));
	// Frames are drawn while the button is still down, since the rubber band is there only during
	// the drag.
	for (int i = 0; i < 2; ++i)
		ASSERT_EQ("", zem_test::takeText(renderer->onRenderTimer()));
	ASSERT_TRUE(surface->isRubberBandActive());
	CLinearBitmap during;
	ASSERT_NO_FATAL_FAILURE(paintScreen(renderer, during));

	// An empty spot inside the band, off the curve: tinted, the plot still seen through it.
	const int emptyX = originX + static_cast<int>(left) + 6;
	// Six pixels inside the corner is still 19 pixels away from both points in each direction, so
	// no marker should reach this spot.
	const int emptyY = originY + static_cast<int>(top) + 6;
	const int tint = colourDistance(during, emptyX, emptyY, before, emptyX, emptyY);
	EXPECT_GT(tint, 0) << "the band shows";
	// Mixing in a colour at an opacity of 0.15 moves a pixel by at most 0.15 * 765, about 115, so
	// a distance of 120 or more means the plot is covered.
	EXPECT_LT(tint, 120) << "the selection colour's own opacity (0.15) lets the plot through";
	// Each covered band's marker stands out of the fill around it.
	for (const CControlSurfaceStructs::CPointView* view : bands)
	{
		// Searches a square of 9 by 9 pixels around the point and keeps the strongest difference,
		// so the marker's exact shape does not matter. The reference is the tinted empty spot of
		// the same picture, not the one taken before.
		int strongest = 0;
		for (int dy = -4; dy <= 4; ++dy)
			for (int dx = -4; dx <= 4; ++dx)
				strongest = std::max(strongest,
					colourDistance(during, originX + static_cast<int>(view->x) + dx, originY + static_cast<int>(view->y) + dy, during, emptyX, emptyY));
		EXPECT_GT(strongest, 90) << "band " << view->point << " is seen through the rubber band";
	}

	const int width = static_cast<int>(total.width);
	const int height = static_cast<int>(total.height);
	CLinearBitmap picture;
	CErrorChain::release(picture.resize(width, height, true));
	// Cuts the surface out of the window: the negative offset moves its corner to (0, 0) of the
	// new picture.
	picture.copyRect(during, -originX, -originY, {originX, originY, width, height});
	// Makes each pixel fully opaque, so a viewer shows the colours as painted.
	for (int y = 0; y < height; ++y)
		for (int x = 0; x < width; ++x)
			picture.pixelAt(x, y)[3] = 255;
	// The picture is for looking at; the test checks only that it could be written.
	EXPECT_TRUE(zem_test::writePngRgba(std::string(ZEM_TEST_OUTPUT_DIR) + "/editor-rubber-band.png", picture));
	// Lets the button go at the far corner, so the test does not end in the middle of a drag.
	ASSERT_EQ("", pointer("mouse-button", right, bottom, false));
}

} // namespace
} // namespace ZEM_UNITY_ID
