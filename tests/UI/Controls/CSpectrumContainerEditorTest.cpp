// The key-filter panel's spectrum container in the authored main window over a real instance:
// the instance's analyser runs while the editor listens, packets through the editor's hub draw
// the live curve, and an audio-file analysis reports to the editor's progress window.
#include "Core/CObject.h"
#include "KespCompressor/CStaticInit.h"
#include "Other/CLinearBitmap.h"
#include "Other/CPixelBlend.h"
#include "Other/CWaveFile.h"
#include "Platform/CHeadlessWindow.h"
#include "Platform/CMainLoop.h"
#include "UI/CSpectrumCurve.h"
#include "UI/CSpectrumData.h"
#include "UI/CValueList.h"
#include "UI/CVizExchange.h"
#include "UI/CSectorMap.h"
#include "UI/CWindowRenderer.h"
#include "UI/Controls/CProgressBar.h"
#include "UI/Controls/CSpectrum.h"
#include "UI/Controls/CSpectrumContainer.h"
#include "support/EditorTree.h"
#include "support/ErrorText.h"
#include "support/HeadlessRepaint.h"
#include "support/HostRecordingInstance.h"
#include "support/PngWriter.h"
#include "support/SpectrumTree.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <string>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

constexpr const char* kStream = "plugin.modMain.modKespCompressor.modSpectrum";
constexpr const char* kContainer = "ui.main-window.c.body.keyfilter.plot.switched-view";

class CSpectrumContainerEditor : public ::testing::Test
{
protected:
	static void SetUpTestSuite() { staticInit(); }
	static void TearDownTestSuite() { staticShutdown(); }

	void SetUp() override { zem_test::keepPreferencesIn(tmp); }
	void TearDown() override { close(); }

	// The authored editor at the scale, joined to the instance, in a headless window.
	std::string open(double scale, CObject* instanceRoot)
	{
		std::string text = zem_test::loadEditorTreeOver(root, instanceRoot, scale);
		renderer = root != nullptr ? dynamic_cast<CWindowRenderer*>(root->findObject(CString("ui.main-window.window-renderer"))) : nullptr;
		return text.empty() && renderer == nullptr ? "no renderer" : text;
	}
	void close()
	{
		if (root != nullptr)
			root->release();
		root = nullptr;
		renderer = nullptr;
	}
	CObject* find(const char* path) const { return root->findObject(CString(path)); }
	// A whole repaint as the window's loop makes it, ticked until nothing is left to draw (at
	// most 10 s), or for a number of ticks.
	void paint(int ticks = -1) const { zem_test::repaintHeadless(renderer, ticks); }

	zem_test::TempFolder tmp;
	CObject* root = nullptr;
	CWindowRenderer* renderer = nullptr;
};

TEST_F(CSpectrumContainerEditor, TheKeyFilterPanelShowsTheLiveKeySpectrum)
{
	const std::string python = zem_test::numpyPython();
	CLinearBitmap sheet;
	ASSERT_EQ(sheet.resize(1196, 540, true), nullptr);
	for (int y = 0; y < sheet.height; ++y)
		pixel::fillRow(sheet.pixelAt(0, y), 0xFF000000u, sheet.width);
	int sheetY = 0;
	for (const double scale : {1.0, 2.0})
	{
		SCOPED_TRACE(scale);
		zem_test::CHostRecordingInstance instance;
		ASSERT_EQ("", instance.initError);
		instance.connectInterface();
		instance.start(48000.0, 2);
		const double before = instance.value("modKespCompressor.modSpectrum-enable");
		ASSERT_EQ("", open(scale, instance.getInstanceRoot()));
		// The editor listens to the key spectrum: the instance runs its analyser.
		instance.runSeconds([](int, std::int64_t) { return 0.0; }, 0.05);
		EXPECT_EQ(before, 0.0);
		EXPECT_EQ(instance.value("modKespCompressor.modSpectrum-enable"), 1.0);

		auto* container = dynamic_cast<CSpectrumContainer*>(find(kContainer));
		ASSERT_NE(container, nullptr);
		CSpectrum* live = container->getLiveSlot().view;
		ASSERT_NE(live, nullptr);
		ASSERT_NE(container->getLiveSlot().secondaryView, nullptr);
		EXPECT_EQ(zem_test::text(live->getAttrString("viz-name")), kStream);
		EXPECT_EQ(zem_test::text(container->getLiveSlot().secondaryView->getAttrString("viz-name")), std::string(kStream) + "-sec");
		auto* channels = dynamic_cast<CValueList*>(live->findObject(CString(".audio-channel-list")));
		ASSERT_NE(channels, nullptr);
		for (int i = 0; i < 20 && channels->getValues().count() == 0; ++i)
			CMainLoop::main()->pump(20'000'000);
		const std::int32_t count = channels->getValues().count();
		EXPECT_GE(count, 1);
		EXPECT_EQ(live->getChannelCount(), count);

		// A pink key spectrum on every channel of the group, through the editor's own hub.
		auto* hub = dynamic_cast<CVizExchange*>(find("ui.viz-exchange"));
		ASSERT_NE(hub, nullptr);
		double vizTime = 100.0;
		const std::vector<double> bins = zem_test::pinkBins(4097, 48000.0);
		std::vector<zem_test::CSpectrumPacketSpec> packets;
		for (std::int32_t c = 0; c < count; ++c)
			packets.push_back({c, 0, -1, bins});
		ASSERT_NO_FATAL_FAILURE(paint(6));
		ASSERT_EQ("", zem_test::feedSpectrumPackets(hub, vizTime, packets, kStream));
		ASSERT_NO_FATAL_FAILURE(paint(3));
		ASSERT_TRUE(live->hasData());
		const CSpectrumCurve& curve = *live->getCurve();
		auto* plot = dynamic_cast<CView*>(find("ui.main-window.c.body.keyfilter.plot"));
		ASSERT_NE(plot, nullptr);
		const CIntRect area = plot->getDrawRegion(1)->rect;
		EXPECT_EQ(curve.points.count(), area.width);
		EXPECT_NEAR(curve.freqLeft, 20.0, 1e-9);
		EXPECT_NEAR(curve.freqRight, 16000.0, 1e-6);

		// The curve's line is drawn: a pixel on its row differs from the plot's background.
		const CLinearBitmap& screen = renderer->nativeWindow->presentView()->screen;
		int lit = 0;
		for (std::int32_t i = 4; i < curve.points.count(); i += 8)
		{
			const int x = area.x + i;
			const int y = static_cast<int>(std::lround(curve.points[i].y));
			if (y <= area.y || y >= area.y + area.height - 1)
				continue;
			lit += screen.pixelWord(x, y) != screen.pixelWord(x, area.y + 1) ? 1 : 0;
		}
		EXPECT_GT(lit, curve.points.count() / 8 / 2);
		if (!python.empty())
		{
			zem_test::writeCurveFile(tmp.file("curve.txt"), curve);
			const std::string command = python + " '" + std::string(ZEM_TEST_SOURCE_DIR) + "/tests/UI/Controls/spectrum_rows.py' '" +
				tmp.file("curve.txt") + "'";
			EXPECT_EQ(std::system(command.c_str()), 0) << "the rows differ from the model by more than 1 px";
		}
		// The panel below its title into the picture (the window's plain places draw nothing yet).
		auto* panel = dynamic_cast<CView*>(find("ui.main-window.c.body.keyfilter"));
		ASSERT_NE(panel, nullptr);
		const CIntRect whole = panel->getDrawRegion(1)->rect;
		const int top = area.y - static_cast<int>(8 * scale);
		const CIntRect rect{whole.x, top, whole.width, whole.y + whole.height - top};
		sheet.copyRect(screen, -rect.x, sheetY - rect.y, rect);
		sheetY += rect.height + 4;

		// Closed, the editor stops listening and the analyser is switched off.
		close();
		instance.runSeconds([](int, std::int64_t) { return 0.0; }, 0.05);
		EXPECT_EQ(instance.value("modKespCompressor.modSpectrum-enable"), 0.0);
	}
	EXPECT_TRUE(zem_test::writePngRgba(std::string(ZEM_TEST_OUTPUT_DIR) + "/editor-spectrum.png", sheet));
	if (python.empty())
		GTEST_SKIP() << "python3 with numpy is missing: rows not checked against the model";
}

// An audio file analysed into the container's reach: the editor's progress window shows the
// frames done, and its cancel stops the analysis without storing anything.
class CSpectrumImportEditor : public zem_test::CEditorTreeTest
{
};

class CSilentWave : public CWaveFile
{
public:
	explicit CSilentWave(std::int64_t frames)
	{
		channelCount = 1;
		sampleCount = frames;
		sampleRate = 48000.0;
	}
	CErrorChain* readSamples(double* const* channels, int count, int& delivered) override
	{
		if (position >= sampleCount)
		{
			delivered = -1;
			return nullptr;
		}
		delivered = static_cast<int>(std::min<std::int64_t>(count, sampleCount - position));
		for (int i = 0; i < delivered; ++i)
			channels[0][i] = 0.25;
		position += delivered;
		++reads;
		return nullptr;
	}
	std::int64_t position = 0;
	int reads = 0;
};

TEST_F(CSpectrumImportEditor, TheAnalysisReportsToTheProgressWindowAndStopsOnCancel)
{
	auto* opener = dynamic_cast<CView*>(find("ui.main-window.c"));
	ASSERT_NE(opener, nullptr);
	CProgressBar* window = nullptr;
	ASSERT_EQ("", zem_test::takeText(CProgressBar::open(opener, window, CString("Analysing"), false, false)));
	ASSERT_NE(window, nullptr);
	auto* fill = dynamic_cast<CView*>(window->findObject(CString(".c.current.fill")));
	ASSERT_NE(fill, nullptr);

	// Run to the end: the last report shows all frames done.
	CSilentWave wave(5 * 16384 + 100);
	ASSERT_EQ("", zem_test::takeFirstLine(CSpectrum::computeFromWaveFile(opener, wave, window, 2, 1024, 0, 0.5, nullptr, 0, nullptr)));
	EXPECT_EQ(zem_test::text(fill->getAttrString("width")), "100.0000%");

	// Cancelled from the window: the analysis ends at its next report, with no error.
	ASSERT_EQ("", zem_test::takeText(window->runEvent(CString("cancel-pressed"))));
	ASSERT_TRUE(window->isCancelled);
	CSilentWave cancelled(50 * 16384);
	ASSERT_EQ("", zem_test::takeFirstLine(CSpectrum::computeFromWaveFile(opener, cancelled, window, 2, 1024, 0, 0.5, nullptr, 0, nullptr)));
	EXPECT_EQ(cancelled.reads, 0);
}

} // namespace
} // namespace ZEM_UNITY_ID
