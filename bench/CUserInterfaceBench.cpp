// The whole editor over a real instance, headless: a steady frame of the main window with the
// meters and the spectrum moving (goals: under 8 ms at scale 1, 16 ms at scale 2), and the audio
// side's speed with the displays on, listened to by the editor or by nobody's editor (goal: the
// open editor costs the audio side under 5 %).
#include "Audio/CAudioInterfaceBase.h"
#include "Audio/CAudioVizCollector.h"
#include "Core/CAppData.h"
#include "Core/CApplication.h"
#include "Core/CErrorChain.h"
#include "Core/CWriteSeqBuffer.h"
#include "KespCompressor/CStaticInit.h"
#include "Other/CParamInterfaceClientConnector.h"
#include "Platform/CHeadlessWindow.h"
#include "Platform/CMainLoop.h"
#include "UI/CVizExchange.h"
#include "UI/CWindowRenderer.h"
#include "support/CompressorInstance.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <ctime>
#include <string>

namespace ZEM_UNITY_ID {
namespace {

constexpr double kRate = 48000.0;
constexpr std::int32_t kBlock = 512;

// The streams the editor's displays listen to (the key spectrum's second stream among them).
const char* const kStreams[] = {"plugin.modMain.modKespCompressor.modMeterIn", "plugin.modMain.modKespCompressor.modGRMeter",
	"plugin.modMain.modKespCompressor.modSpectrum", "plugin.modMain.modKespCompressor.modSpectrum-sec",
	"plugin.modMain.modMeterOut", "plugin.modMain.modMeterIODiff"};

std::string chainText(zem::CErrorChain* chain)
{
	std::string text = chain != nullptr ? zem::CErrorChain::getText(chain).toNarrow().c_str() : "";
	zem::CErrorChain::release(chain);
	return text;
}

double threadNanoseconds()
{
	timespec now{};
	clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
	return double(now.tv_sec) * 1e9 + double(now.tv_nsec);
}

// The editor ("UserInterface.xml") headless at a scale over a rig's running instance, as a host
// opens it; `error` empty when it is open.
class CBenchEditor
{
public:
	CBenchEditor(zem_test::CCompressorRig& rig, double scale)
	{
		zem::CObject* instanceRoot = rig.instance->getInstanceRoot();
		error = chainText(zem::theApplication->initRootObject(root, zem::CString()));
		if (error.empty())
			error = chainText(root->setAttrDouble(zem::CString("VisualScale"), scale, true));
		if (error.empty())
			error = chainText(root->setAttrPtr(zem::CString("BaseConnectorRootPtr"), &instanceRoot, true));
		if (error.empty())
			error = chainText(root->loadXMLData(zem::CString("UserInterface.xml"), true));
		if (!error.empty())
			return;
		renderer = dynamic_cast<zem::CWindowRenderer*>(root->findObject(zem::CString("ui.main-window.window-renderer")));
		window = renderer != nullptr ? dynamic_cast<zem::CHeadlessWindow*>(renderer->nativeWindow) : nullptr;
		hub = dynamic_cast<zem::CVizExchange*>(root->findObject(zem::CString("ui.viz-exchange")));
		connector = dynamic_cast<zem::CParamInterfaceClientConnector*>(root->findObject(zem::CString("ui.interface-client-connector")));
		if (window == nullptr || hub == nullptr || connector == nullptr)
		{
			error = "the editor has no headless main window, hub or connector";
			return;
		}
		rig.instance->getInterfaceBase()->startViz(-1);
		window->invalidate(0, 0, window->frame().width, window->frame().height);
		frame();
	}
	~CBenchEditor()
	{
		if (root != nullptr)
			root->release();
	}
	CBenchEditor(const CBenchEditor&) = delete;
	CBenchEditor& operator=(const CBenchEditor&) = delete;

	// The displays' packets asked for and taken in, as the hub's timer and the connector do.
	void fetch()
	{
		zem::CErrorChain::logAndRelease(hub->onTimer());
		connector->pollBaseData();
	}
	// One frame: the render tick (prepare) and the paint of what it marked.
	void frame()
	{
		zem::CErrorChain::logAndRelease(renderer->onRenderTimer());
		window->paintInvalidated();
	}

	std::string error;
	zem::CObject* root = nullptr;
	zem::CWindowRenderer* renderer = nullptr;
	zem::CHeadlessWindow* window = nullptr;
	zem::CVizExchange* hub = nullptr;
	zem::CParamInterfaceClientConnector* connector = nullptr;
};

// The library started, a real instance running stereo at 48 kHz (its output not kept), the
// benchmark's body run over it, and everything taken down again.
template <typename Body>
void withRunningInstance(benchmark::State& state, const Body& body)
{
	zem::staticInit();
	{
		zem_test::CCompressorRig rig;
		if (!rig.error.empty())
			state.SkipWithError(rig.error.c_str());
		else
		{
			rig.instance->start(kRate, 2);
			rig.instance->isRecording = false;
			body(rig);
		}
	}
	zem::staticShutdown();
}

// A sine whose level swings between -30 and -6 dBFS over two seconds: the meters never rest.
double swingingSine(int channel, std::int64_t frame)
{
	const double t = static_cast<double>(frame) / kRate;
	const double level = -18.0 + 12.0 * std::sin(3.14159265358979 * t);
	return std::pow(10.0, level / 20.0) * std::sin(0.071 * static_cast<double>(frame) + channel);
}

// Argument: the scale. Per iteration a frame's worth of audio (1/30 s) and the hub's packets
// (untimed), then the frame's prepare and paint (timed). Counter "paints/frame": the share of
// frames that painted.
void BM_EditorSteadyFrame(benchmark::State& state)
{
	withRunningInstance(state, [&](zem_test::CCompressorRig& rig) {
		CBenchEditor editor(rig, static_cast<double>(state.range(0)));
		if (!editor.error.empty())
			state.SkipWithError(editor.error.c_str());
		else
		{
			const auto feed = [&] {
				rig.instance->runSeconds(swingingSine, 1.0 / 30.0, kBlock);
				editor.fetch();
			};
			for (int i = 0; i < 30; ++i)
			{
				feed();
				editor.frame();
			}
			const int paintsBefore = editor.renderer->paintCount;
			for (auto _ : state)
			{
				state.PauseTiming();
				feed();
				state.ResumeTiming();
				editor.frame();
			}
			// About one: every frame had something moving to paint.
			state.counters["paints/frame"] = double(editor.renderer->paintCount - paintsBefore) / double(state.iterations());
		}
	});
}
BENCHMARK(BM_EditorSteadyFrame)->ArgName("scale")->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond)->UseRealTime();

// Argument: 1 the editor open and listening to the displays, 0 the same streams listened to
// without an editor. Counter "ns/frame": the audio side's thread time per stereo frame; the
// packets go to the editor's side every eight blocks, untimed.
void BM_EditorAudioDisplaysOn(benchmark::State& state)
{
	withRunningInstance(state, [&](zem_test::CCompressorRig& rig) {
		zem_test::CCompressorInstance& instance = *rig.instance;
		std::unique_ptr<CBenchEditor> editor;
		zem::CAudioVizCollector& viz = *instance.vizCollector();
		if (state.range(0) != 0)
			editor = std::make_unique<CBenchEditor>(rig, 1.0);
		else
			for (const char* stream : kStreams)
				viz.addVizListener(viz.acquireVizEntry(zem::CString(stream)));
		if (editor != nullptr && !editor->error.empty())
		{
			state.SkipWithError(editor->error.c_str());
			return;
		}
		const auto drain = [&] {
			if (editor != nullptr)
				editor->fetch();
			else
			{
				zem::CWriteSeqBuffer reply;
				zem::CErrorChain::release(viz.writeVizData(reply, 30.0));
			}
		};
		std::int64_t frame = 0;
		const auto blocks = [&] {
			const double start = threadNanoseconds();
			for (int b = 0; b < 8; ++b)
			{
				instance.run([&](int c, std::int64_t f) { return swingingSine(c, frame + f); }, kBlock);
			}
			frame += 8 * kBlock;
			return threadNanoseconds() - start;
		};
		for (int g = 0; g < 25; ++g)
		{
			blocks();
			drain();
		}
		double audioTime = 0.0;
		for (auto _ : state)
		{
			audioTime += blocks();
			state.PauseTiming();
			drain();
			state.ResumeTiming();
		}
		state.counters["ns/frame"] = audioTime / (double(state.iterations()) * 8.0 * kBlock);
	});
}
BENCHMARK(BM_EditorAudioDisplaysOn)->ArgName("editor")->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

} // namespace
} // namespace ZEM_UNITY_ID
