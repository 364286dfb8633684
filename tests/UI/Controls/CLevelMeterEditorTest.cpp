// The editor's three level meters ("UserInterface.xml") over the real instance, headless: audio
// processed moves them, packets through the hub light their lamps as the draw list says, and the
// threshold dragged on the input meter changes the engine's threshold in one host gesture; a
// steadily compressed sine shows the engine's gain reduction and levels.
#include "UI/Controls/CLevelMeter.h"

#include "Audio/CAudioThread.h"
#include "Core/CAttrMap.h"
#include "Core/CObject.h"
#include "KespCompressor/CStaticInit.h"
#include "Other/CImageBlit.h"
#include "Other/CImageLayer.h"
#include "Other/CLinearBitmap.h"
#include "Other/CParamInterfaceClientConnector.h"
#include "Platform/CHeadlessWindow.h"
#include "Platform/CNativeWindow.h"
#include "UI/CLevelMeterListener.h"
#include "UI/CViewArea.h"
#include "UI/CVizExchange.h"
#include "UI/CWindowRenderer.h"
#include "UI/CWindowSharedData.h"
#include "UI/Controls/CKnob.h"
#include "UI/Controls/CLevelMeterBase.h"
#include "support/EditorTree.h"
#include "support/AllocationHook.h"
#include "support/ErrorText.h"
#include "support/HostRecordingInstance.h"
#include "support/KeyFilterBands.h"
#include "support/ParamControllerTree.h"
#include "support/PngWriter.h"
#include "support/VizExchangeFixture.h"
#include "support/ThreadTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <numbers>
#include <atomic>
#include <string>
#include <thread>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

class CLevelMeterEditor : public ::testing::Test
{
protected:
	static void SetUpTestSuite() { zem::staticInit(); }
	static void TearDownTestSuite() { zem::staticShutdown(); }

	~CLevelMeterEditor() override
	{
		if (root != nullptr)
			root->release();
	}

	std::string open(double scale = 1.0)
	{
		instance.connectInterface();
		instance.start(48000.0, 2);
		zem_test::registerControlTags();
		CObject* instanceRoot = instance.getInstanceRoot();
		std::string failed = zem_test::loadEditorTreeOver(root, instanceRoot, scale);
		if (!failed.empty())
			return failed;
		renderer = dynamic_cast<CWindowRenderer*>(root->findObject(CString("ui.main-window.window-renderer")));
		hub = dynamic_cast<CVizExchange*>(root->findObject(CString("ui.viz-exchange")));
		connector = dynamic_cast<CParamInterfaceClientConnector*>(root->findObject(CString("ui.interface-client-connector")));
		if (renderer == nullptr || hub == nullptr || connector == nullptr || meter("input-meter") == nullptr)
			return "no renderer, hub, connector or meter";
		return paint();
	}
	CLevelMeter* meter(const char* place) const
	{
		return dynamic_cast<CLevelMeter*>(root->findObject(CString((std::string("ui.main-window.c.body.meters.") + place + ".meter").c_str())));
	}
	// The window paints what changed, as its render timer does.
	std::string paint()
	{
		auto* window = dynamic_cast<CHeadlessWindow*>(renderer->nativeWindow);
		if (window == nullptr)
			return "not headless";
		if (renderer->paintCount == 0)
			window->invalidate(0, 0, window->frame().width, window->frame().height);
		window->paintInvalidated();
		for (int tick = 0; tick < 3; ++tick)
		{
			const std::string failed = zem_test::takeText(renderer->onRenderTimer());
			if (!failed.empty())
				return failed;
			window->paintInvalidated();
		}
		return "";
	}
	const CLinearBitmap& screen() const { return renderer->nativeWindow->presentView()->screen; }
	// One answer of the audio side as the hub receives it.
	std::string deliver(const std::vector<std::pair<const char*, double>>& streams)
	{
		using CPacket = zem_test::CVizBodyWriter::CMeterPacket;
		vizTime += 0.02;
		zem_test::CVizBodyWriter writer(vizTime);
		for (const auto& [name, amplitude] : streams)
			writer.meters(name, {CPacket{0, 0, amplitude, amplitude, 0, vizTime - 0.01}, CPacket{1, 0, amplitude, amplitude, 0, vizTime - 0.01}});
		const std::vector<std::uint8_t> body = writer.end();
		CMemoryReader reader(body.data(), static_cast<std::int32_t>(body.size()));
		return zem_test::takeFirstLine(hub->onVizData(reader));
	}
	// Audio through the instance, then the hub's request and the answer at the editor's poll.
	void processAndPoll(double amplitude, double seconds)
	{
		const double rate = 48000.0;
		instance.runSeconds(
			[&](int, std::int64_t frame) { return amplitude * std::sin(2.0 * std::numbers::pi * 997.0 * static_cast<double>(frame) / rate); },
			seconds);
		CErrorChain::logAndRelease(hub->onTimer());
		instance.runMainThreadTasks();
		connector->pollBaseData();
	}
	// A native pointer event in window pixels.
	std::string pointer(const char* event, double x, double y, bool down)
	{
		const CNativeWindowFrame frame = renderer->nativeWindow->frame();
		CAttrMap params;
		params.findOrInsertCStr("x")->value.setDouble(frame.x + x);
		params.findOrInsertCStr("y")->value.setDouble(frame.y + y);
		if (std::string(event) == "mouse-button")
		{
			params.findOrInsertCStr("button")->value.setInt(76);
			params.findOrInsertCStr("is-button-down")->value.setInt(down ? 1 : 0);
		}
		else
			params.findOrInsertCStr("is-button-l")->value.setInt(1);
		return zem_test::takeText(renderer->runEvent(CString(event), params));
	}
	CHIDInfo& hid() const
	{
		return dynamic_cast<CWindowSharedData*>(root->findObject(CString("ui.window-shared-data")))->hidInfo;
	}

	zem_test::CHostRecordingInstance instance;
	CObject* root = nullptr;
	CWindowRenderer* renderer = nullptr;
	CVizExchange* hub = nullptr;
	CParamInterfaceClientConnector* connector = nullptr;
	double vizTime = 100.0;
};

// The mean of a channel over a rectangle of a bitmap.
double meanOf(const CLinearBitmap& bitmap, int x0, int y0, int width, int height, int channel)
{
	double sum = 0.0;
	for (int y = y0; y < y0 + height; ++y)
		for (int x = x0; x < x0 + width; ++x)
			sum += bitmap.pixelAt(x, y)[channel];
	return sum / (width * height);
}

bool overlaps(double a0, double a1, double b0, double b1)
{
	return a0 < b1 && b0 < a1;
}

TEST_F(CLevelMeterEditor, TheThreeMetersListenToTheirStreamsAndScaleTheirRulers)
{
	ASSERT_EQ("", instance.initError);
	ASSERT_EQ("", open());
	struct Case
	{
		const char* place;
		const char* stream;
		bool anchored;
		double maxPos;
	};
	// 164 pixels of 4-pixel lamps: 41 whole lamps, the scale over all of them.
	const Case cases[] = {
		{"input-meter", "plugin.modMain.modKespCompressor.modMeterIn", false, 0.0},
		{"gain-reduction-meter", "plugin.modMain.modKespCompressor.modGRMeter", true, 0.0},
		{"output-meter", "plugin.modMain.modMeterOut", false, 0.0},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.place);
		CLevelMeter* levelMeter = meter(c.place);
		ASSERT_NE(nullptr, levelMeter);
		ASSERT_EQ(1, levelMeter->getListeners().count());
		EXPECT_EQ(c.stream, zem_test::text(levelMeter->getListeners()[0]->getVizName()));
		EXPECT_EQ(c.anchored, levelMeter->isAnchored()) << "the gain reduction grows from the top";
		EXPECT_FALSE(levelMeter->isDensityMode());
		// The meters' peak time (ms) is the glow's decay time (s).
		instance.set("meter-peaktime", 2500.0);
		connector->pollBaseData();
		EXPECT_DOUBLE_EQ(2.5, levelMeter->getPeakTime());
		EXPECT_FALSE(levelMeter->isFlat());
		EXPECT_EQ(41, levelMeter->getLampCount());
		EXPECT_EQ(0, levelMeter->getPartialLampSize());
		auto* ruler = dynamic_cast<CRuler*>(root->findObject(CString((std::string("ui.main-window.c.body.meters.") + c.place + ".ruler").c_str())));
		ASSERT_NE(nullptr, ruler);
		EXPECT_TRUE(ruler->isPositionedByOwner);
		EXPECT_DOUBLE_EQ(c.anchored ? 0.0 : c.maxPos, ruler->scale.maxPos);
	}
	EXPECT_NE(nullptr, meter("input-meter")->getTargetKnob()) << "the threshold knob takes the meter's gestures";
	EXPECT_EQ(nullptr, meter("output-meter")->getTargetKnob());
}

TEST_F(CLevelMeterEditor, AudioProcessedMovesTheMetersAndSilenceEmptiesThem)
{
	ASSERT_EQ("", instance.initError);
	ASSERT_EQ("", open());
	instance.set("modKespCompressor.threshold", -40.0);
	CLevelMeter* in = meter("input-meter");
	CLevelMeter* gr = meter("gain-reduction-meter");
	CLevelMeter* out = meter("output-meter");
	const CIntRect grRect = gr->getDrawRegion(1)->rect;
	std::vector<std::uint32_t> before;
	for (int y = grRect.y; y < grRect.y + grRect.height; ++y)
		for (int x = grRect.x; x < grRect.x + grRect.width; ++x)
			before.push_back(screen().pixelWord(x, y));

	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
	const auto lit = [](CLevelMeter* m) {
		bool any = false;
		for (const bool hasData : m->getListeners()[0]->channelHasData)
			any = any || hasData;
		return any;
	};
	do
		processAndPoll(0.9, 0.05);
	while (!(lit(in) && lit(gr) && lit(out) && gr->getListeners()[0]->channelLevel[0] < -1.0) &&
		std::chrono::steady_clock::now() < deadline);
	ASSERT_TRUE(lit(in) && lit(gr) && lit(out)) << "the three streams reach the meters";
	EXPECT_GT(in->getListeners()[0]->channelLevel[0], -6.0);
	EXPECT_LT(gr->getListeners()[0]->channelLevel[0], -1.0) << "a threshold of -40 dB reduces the gain";
	ASSERT_EQ("", paint());
	int changed = 0;
	int i = 0;
	for (int y = grRect.y; y < grRect.y + grRect.height; ++y)
		for (int x = grRect.x; x < grRect.x + grRect.width; ++x)
			changed += screen().pixelWord(x, y) != before[static_cast<std::size_t>(i++)] ? 1 : 0;
	EXPECT_GT(changed, grRect.width * 4) << "the gain-reduction lamps light";

	// No more answers: after the listener's 0.35 s the meters are empty again.
	const auto quiet = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while (lit(in) && std::chrono::steady_clock::now() < quiet)
		CErrorChain::logAndRelease(in->getListeners()[0]->runEvent(CString("update-timer")));
	EXPECT_FALSE(lit(in));
	ASSERT_TRUE(in->prepareDraw());
	EXPECT_EQ(in->getThresholds().count(), in->getDrawItemCount()) << "no lamps, the threshold lines only";
}

// Packets at 0 dB on the input and 0.5 (-6.02 dB) of gain reduction: every whole lamp shows the
// strip over the meter's background at the opacity of its draw item.
TEST_F(CLevelMeterEditor, PacketsLightTheLampsAsTheDrawListSays)
{
	ASSERT_EQ("", instance.initError);
	for (const double scale : {1.0, 2.0})
	{
		SCOPED_TRACE(scale);
		if (root != nullptr)
		{
			root->release();
			root = nullptr;
		}
		ASSERT_EQ("", open(scale));
		CLevelMeter* in = meter("input-meter");
		CLevelMeter* gr = meter("gain-reduction-meter");
		// The background under the meters, from a frame with them hidden.
		for (CLevelMeter* m : {in, gr})
			ASSERT_EQ(nullptr, m->setAttr(CString("draw-opacity"), CString("0"), true));
		renderer->paintCount = 0;
		ASSERT_EQ("", paint());
		CLinearBitmap background;
		ASSERT_EQ(nullptr, background.resize(screen().width, screen().height, true));
		background.copyRect(screen(), 0, 0, {0, 0, screen().width, screen().height});
		for (CLevelMeter* m : {in, gr})
			ASSERT_EQ(nullptr, m->setAttr(CString("draw-opacity"), CString("1"), true));

		// Every lamp lit in full: the strip colour of each lamp.
		ASSERT_EQ("", deliver({{"plugin.modMain.modKespCompressor.modMeterIn", 4.0}, {"plugin.modMain.modKespCompressor.modGRMeter", 1e-6}}));
		ASSERT_EQ("", deliver({{"plugin.modMain.modKespCompressor.modMeterIn", 4.0}, {"plugin.modMain.modKespCompressor.modGRMeter", 1e-6}}));
		renderer->paintCount = 0;
		ASSERT_EQ("", paint());
		CLinearBitmap full;
		ASSERT_EQ(nullptr, full.resize(screen().width, screen().height, true));
		full.copyRect(screen(), 0, 0, {0, 0, screen().width, screen().height});
		// The peak lamps of that frame lie over a lamp each: those lamps are not compared.
		std::vector<std::pair<double, double>> fullPeaks;
		for (CLevelMeter* m : {in, gr})
			for (int i = 0; i < m->getDrawItemCount(); ++i)
				if (!m->getDrawItem(i).hasRegion)
					fullPeaks.emplace_back(m->getDrawItem(i).imageX, m->getDrawItem(i).imageY);

		ASSERT_EQ("", deliver({{"plugin.modMain.modKespCompressor.modMeterIn", 1.0}, {"plugin.modMain.modKespCompressor.modGRMeter", 0.5}}));
		ASSERT_EQ("", deliver({{"plugin.modMain.modKespCompressor.modMeterIn", 1.0}, {"plugin.modMain.modKespCompressor.modGRMeter", 0.5}}));
		ASSERT_NEAR(0.0, in->getListeners()[0]->channelLevel[0], 1e-9);
		ASSERT_NEAR(-6.0206, gr->getListeners()[0]->channelLevel[0], 1e-4);
		renderer->paintCount = 0;
		ASSERT_EQ("", paint());

		for (CLevelMeter* m : {in, gr})
		{
			const CIntRect view = m->getDrawRegion(1)->rect;
			int checked = 0;
			for (int column = 0; column < m->getColumnCount(); ++column)
			{
				for (int lamp = 0; lamp < m->getLampCount(); ++lamp)
				{
					double x = 0.0;
					double y = 0.0;
					m->getStripOrigin(column, lamp, true, x, y);
					const int pitch = m->getLampImageHeight();
					const int width = m->getLampImageWidth();
					if (y < view.y || y + pitch > view.y + view.height)
						continue;
					// The lamp's strip piece, and no peak lamp or threshold line over it.
					double opacity = -1.0;
					bool covered = false;
					for (int i = 0; i < m->getDrawItemCount(); ++i)
					{
						const CLevelMeter::CDrawItem& item = m->getDrawItem(i);
						const double top = item.hasRegion ? view.y + item.regionY : item.imageY;
						const double height = item.hasRegion ? item.regionHeight : pitch;
						if (!overlaps(y, y + pitch, top, top + height))
							continue;
						if (item.hasRegion && item.image != nullptr && y >= top && y + pitch <= top + height)
						{
							opacity = item.opacity;
						}
						else
							covered = true;
					}
					for (const auto& [px, py] : fullPeaks)
						covered = covered || (px == x && overlaps(y, y + pitch, py, py + pitch));
					if (covered || opacity < 0.0)
						continue;
					for (int c = 0; c < 3; ++c)
					{
						const double s = meanOf(full, static_cast<int>(x), static_cast<int>(y), width, pitch, c);
						const double b = meanOf(background, static_cast<int>(x), static_cast<int>(y), width, pitch, c);
						const double shown = meanOf(screen(), static_cast<int>(x), static_cast<int>(y), width, pitch, c);
						EXPECT_NEAR(b + (s - b) * opacity, shown, 1.5) << m->getFullName().toNarrow().c_str() << " column " << column << " lamp " << lamp << " channel " << c << " opacity " << opacity;
					}
					++checked;
				}
			}
			EXPECT_GT(checked, m->getLampCount()) << "most lamps of both columns";
		}
		// The input meter lit up to 0 dB, the gain reduction down to -6 dB from the top.
		EXPECT_GT(screen().pixelWord(in->getDrawRegion(1)->rect.x + 3 * static_cast<int>(scale), in->getDrawRegion(1)->rect.y + 30 * static_cast<int>(scale)), 0u);
		const CIntRect panel = dynamic_cast<CView*>(root->findObject(CString("ui.main-window.c.body.meters")))->getDrawRegion(1)->rect;
		CLinearBitmap picture;
		ASSERT_EQ(nullptr, picture.resize(panel.width, panel.height, true));
		picture.copyRect(screen(), -panel.x, -panel.y, panel);
		for (int y = 0; y < picture.height; ++y)
			for (int x = 0; x < picture.width; ++x)
				picture.pixelAt(x, y)[3] = 255;
		EXPECT_TRUE(zem_test::writePngRgba(std::string(ZEM_TEST_OUTPUT_DIR "/") + (scale == 1.0 ? "editor-meters.png" : "editor-meters-x2.png"), picture));
	}
}

TEST_F(CLevelMeterEditor, DraggingOnTheInputMeterMovesTheThresholdInOneGesture)
{
	ASSERT_EQ("", instance.initError);
	ASSERT_EQ("", open());
	CLevelMeter* in = meter("input-meter");
	// The channels and their groups arrive with the first packets.
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
	while (in->getThresholds().isEmpty() && std::chrono::steady_clock::now() < deadline)
		processAndPoll(0.5, 0.05);
	ASSERT_FALSE(in->getThresholds().isEmpty());
	EXPECT_NEAR(-15.0, in->getThresholds().find(in->getActiveThresholdIndex())->value, 0.05) << "the default threshold";
	ASSERT_EQ("", paint());
	CKnob* knob = in->getTargetKnob();
	ASSERT_NE(nullptr, knob);
	const std::string index = std::to_string(instance.hostIndex("1Thresh"));
	const int steps = instance.undoSteps();
	instance.hostCalls.clear();
	const CIntRect place = in->getDrawRegion(1)->rect;
	const double x = place.x + place.width / 2.0;
	const double y = place.y + place.height / 2.0;

	// A press and a release without a move leave the pointer where it is.
	ASSERT_EQ("", pointer("mouse-move", x, y, false));
	const double restX = hid().pointerX;
	const double restY = hid().pointerY;
	ASSERT_EQ("", pointer("mouse-button", x, y, true));
	ASSERT_EQ("", pointer("mouse-button", x, y, false));
	EXPECT_DOUBLE_EQ(restX, hid().pointerX);
	EXPECT_DOUBLE_EQ(restY, hid().pointerY);
	EXPECT_NEAR(-15.0, instance.value("modKespCompressor.threshold"), 1e-9);
	instance.hostCalls.clear();

	ASSERT_EQ("", pointer("mouse-button", x, y, true));
	for (int dy = 1; dy <= 40; ++dy)
		ASSERT_EQ("", pointer("mouse-move", x, y - dy, false));
	ASSERT_EQ("", pointer("mouse-button", x, y - 40, false));
	const double threshold = instance.value("modKespCompressor.threshold");
	EXPECT_GT(threshold, -15.0) << "dragged up: a higher threshold";
	ASSERT_GE(instance.hostCalls.size(), 3u);
	EXPECT_EQ("begin " + index, instance.hostCalls.front());
	EXPECT_EQ("end " + index, instance.hostCalls.back());
	for (std::size_t i = 1; i + 1 < instance.hostCalls.size(); ++i)
		EXPECT_EQ(0u, instance.hostCalls[i].rfind("perform " + index, 0)) << instance.hostCalls[i];
	EXPECT_EQ(steps + 1, instance.undoSteps()) << "one step for the drag, none for the click";

	// The pointer rests on the new threshold's line.
	ASSERT_FALSE(in->getThresholds().isEmpty());
	const double line = in->getThresholds().find(in->getActiveThresholdIndex())->value;
	EXPECT_NEAR(threshold, line, 0.05);
	auto* ruler = dynamic_cast<CRuler*>(root->findObject(CString("ui.main-window.c.body.meters.input-meter.ruler")));
	ASSERT_NE(nullptr, ruler);
	const double expectedY = renderer->getAttrDouble("actual-y") + ruler->scale.valueToPosition(false, false, line) + in->viewArea()->totalRect().y;
	EXPECT_NEAR(expectedY, hid().pointerY, 0.5);
}

// The editor draws its meters as fast as it can while the audio runs on a thread of its own: the
// audio thread never asks the system heap and never waits on a lock.
ZEM_THREAD_TEST_F(CLevelMeterEditor, ConcurrentMeterFramesLeaveTheAudioThreadAlone)
{
	ASSERT_EQ("", instance.initError);
	ASSERT_EQ("", open());
	instance.set("modKespCompressor.threshold", -30.0);
	for (int i = 0; i < 20; ++i)
		processAndPoll(0.5, 0.02);
	CLevelMeter* gr = meter("gain-reduction-meter");
	ASSERT_TRUE(gr->getListeners()[0]->getChannelCount() > 0 && gr->getListeners()[0]->channelHasData[0]);

	// The output is not kept: the test's own record would ask the heap.
	instance.isRecording = false;
	// The audio thread runs until the editor has drawn enough frames beside it, however the
	// two threads are scheduled on a loaded machine.
	constexpr int kFramesWanted = 10;
	std::atomic<bool> done{false};
	std::atomic<bool> stop{false};
	std::atomic<int> painted{0};
	zem_test::CAllocationCounts audio;
	std::thread audioThread([&] {
		const zem_test::CCompressorInstance::Signal signal = [](int, std::int64_t frame) { return 0.5 * std::sin(0.13 * static_cast<double>(frame)); };
		for (int block = 0; !stop.load() && (block < 600 || painted.load() < kFramesWanted); ++block)
		{
			CAudioThread::mark(true);
			{
				zem_test::CAllocationScope scope;
				instance.run(signal, 256);
				if (block >= 100)
				{
					audio.heapCalls += scope.counts().heapCalls;
					audio.mutexWaits += scope.counts().mutexWaits;
				}
			}
			CAudioThread::mark(false);
		}
		done.store(true);
	});
	int frames = 0;
	while (!done.load())
	{
		CErrorChain::logAndRelease(hub->onTimer());
		connector->pollBaseData();
		for (const char* place : {"input-meter", "gain-reduction-meter", "output-meter"})
			meter(place)->invalidate();
		const std::string paintError = paint();
		if (!paintError.empty())
		{
			ADD_FAILURE() << paintError;
			stop.store(true);
			break;
		}
		painted.store(++frames);
	}
	audioThread.join();
	EXPECT_GE(frames, kFramesWanted);
	if (zem_test::allocationHookActive())
	{
		EXPECT_EQ(0u, audio.heapCalls);
		EXPECT_EQ(0u, audio.mutexWaits);
	}
}


// "Drum Slam" (threshold -30 dB, 8:1, knee 6, attack 1 ms, release 60 ms, punch 25 %, output
// +2 dB, 2X) with three key-filter bands, on a 1 kHz sine at -12 dBFS: what the three meters and
// the out/in readout show against the gain and levels the engine's output carries. The engine
// takes about 16.6 dB off (its output over its input, less the output and make-up gain); the
// gain-reduction meter shows that at first and then, reading the gain against its own
// long-term mean (bias time 2 s), returns towards 0 dB while the reduction stays; the readout
// integrates over 3 s from 0 dB, so it reaches the engine's ratio only after several seconds.
TEST_F(CLevelMeterEditor, ASteadyCompressedSineShowsTheEnginesGainAndLevels)
{
	ASSERT_EQ("", instance.initError);
	ASSERT_EQ("", open());
	// Internal units: seconds, fractions and linear factors.
	instance.set("oversampling", 2.0);
	instance.set("modKespCompressor.threshold", -30.0);
	instance.set("modKespCompressor.ratio", 1.0 / 8.0);
	instance.set("modKespCompressor.attack", 0.001);
	instance.set("modKespCompressor.release", 0.060);
	instance.set("modKespCompressor.punch", 0.25);
	instance.set("modKespCompressor.outgain", std::pow(10.0, 2.0 / 20.0));
	zem_test::setThreeKeyFilterBands(instance);
	instance.getInterfaceBase()->startViz(-1);
	auto* readout = dynamic_cast<CLevelMeterBase*>(root->findObject(CString("ui.main-window.c.body.knobs.row-2.outgain.out-in.level-meter")));
	ASSERT_NE(nullptr, readout);
	const auto level = [&](const char* place) { return meter(place)->getListeners()[0]->channelLevel[0]; };
	const auto decibels = [](double x) { return 20.0 * std::log10(x); };

	// Blocks of 1024 samples, the hub asking between them; the engine's output RMS of the last.
	const double amplitude = std::pow(10.0, -12.0 / 20.0);
	const auto runBlocks = [&](int count) {
		double sum = 0.0;
		for (int block = 0; block < count; ++block)
		{
			const std::size_t from = instance.out[0].size();
			instance.run([&](int, std::int64_t frame) { return amplitude * std::sin(2.0 * std::numbers::pi * 1000.0 * static_cast<double>(frame) / 48000.0); }, 1024);
			CErrorChain::logAndRelease(hub->onTimer());
			instance.runMainThreadTasks();
			connector->pollBaseData();
			sum = 0.0;
			for (std::size_t i = from; i < instance.out[0].size(); ++i)
				sum += instance.out[0][i] * instance.out[0][i];
		}
		return 10.0 * std::log10(sum / 1024.0);
	};
	const double inputRms = decibels(amplitude / std::sqrt(2.0));
	const double outputRms = runBlocks(4);
	const double engineReduction = outputRms - inputRms - decibels(instance.value("modKespCompressor.resgain"));
	EXPECT_NEAR(-16.6, engineReduction, 1.0);
	EXPECT_NEAR(engineReduction, level("gain-reduction-meter"), 0.5) << "the first readings of the gain";
	EXPECT_NEAR(-13.0, level("input-meter"), 0.5) << "the key signal, after its filter (+2 dB at 1 kHz)";

	const double laterRms = runBlocks(600);
	EXPECT_NEAR(outputRms, laterRms, 0.2) << "the engine holds its reduction";
	EXPECT_GT(level("gain-reduction-meter"), -1.0) << "relative to the gain's long-term mean";
	EXPECT_NEAR(laterRms, level("output-meter"), 1.5);
	EXPECT_NEAR(laterRms - inputRms, readout->getSumValue(), 0.3) << "output over input after twelve seconds";
}

} // namespace
} // namespace ZEM_UNITY_ID
