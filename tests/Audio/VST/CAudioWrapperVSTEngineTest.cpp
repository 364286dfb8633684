#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/VST/CAudioWrapperVST3.h"
#include "Audio/VST/CAudioWrapperVSTEngine.h"
#include "Audio/VST/VSTStrings.h"
#include "CStrictHost.h"
#include "Core/CApplication.h"
#include "support/AllocationHook.h"
#include "support/ConverterTree.h"
#include "support/EngineInstanceXml.h"
#include "support/LogCapture.h"
#include "support/XmlTreeLoading.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

using namespace zem;
using namespace zem::vst;
using namespace zem_test;
using namespace zem_test::vst3host;

namespace {

// One adapter instance over the plug-in's engine, with a small instance (a bypass and a grouped
// gain as host parameters, the routing parameters, the editor size) and a junction for a graph,
// in the plug-in's shared tree.
class CAudioWrapperVSTEngineTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		static int made = 0;
		++made;
		const std::string ext = "param-collector=\"plugin.param-collector\" element-index=\"0\" ";
		const std::string instanceName = "VSTEngineInstance" + std::to_string(made) + ".xml";
		registerXml(instanceName, "<core:object>"
				+ engineInstanceTemplate("vst-engine-plugin",
					"<audio:ext-param name=\"e0\" " + ext + "ext-name=\"Bypass\" param-name=\"plugin.modMain.bypass-enable\" group=\"0\"/>"
					+ "<audio:ext-param name=\"e1\" " + ext + "ext-name=\"1Gain\" param-name=\"plugin.modMain.gain\" group=\"0\"/>"
					+ "<audio:ext-param name=\"e2\" " + ext + "ext-name=\"2Gain\" param-name=\"plugin.modMain.gain\" group=\"1\"/>")
				+ "</core:object>");
		ASSERT_EQ(takeFirstLine(tree.root->loadXMLData(CString(instanceName.c_str()), false)), "");
		const std::string graphName = "VSTEngineGraph" + std::to_string(made) + ".xml";
		registerXml(graphName,
			"<core:object plugin-tag=\"vst-engine-plugin\"><audio:modNode name=\"modMain\">" + gainAndPresetNameDefinitions()
				+ "<audio:param name=\"bypass-enable\" element-size=\"1\" is-single-group=\"true\" is-single-element=\"true\" "
				  "converter=\"shared::audio.paramcvt.real\" min-values=\"0\" max-values=\"1\" def-values=\"0\"/>"
				  "<audio:param name=\"main-window-size\" element-size=\"1\" is-single-group=\"true\" "
				  "converter=\"shared::audio.paramcvt.real\" min-values=\"10\" max-values=\"8192\" def-values=\"598,296\"/>"
				+ routingParamDefinitions() + "</audio:modNode><audio:modOutput name=\"modOutput\"/></core:object>");
		CObject* audio = tree.root->findObject(CString("audio"));
		ASSERT_NE(audio, nullptr);
		tree.releasePluginDefinitions();
		ASSERT_EQ(takeFirstLine(audio->loadXMLData(CString(graphName.c_str()), false)), "");
		CObject* project = tree.root->findObject(CString("project"));
		ASSERT_NE(project, nullptr);
		ASSERT_EQ(project->setAttrLiteral(CString("use-denorm"), CString("false"), true), nullptr);
		if (theApplication == nullptr)
		{
			theApplication = zemNew<CApplication>();
			m_ownsApplication = true;
		}
		m_previousFactory = vstEngineFactory();
		setVSTEngineFactory(&CAudioWrapperVSTEngine::create);
		m_host = new CHostApplication();
		m_wrapper = open();
		ASSERT_NE(m_wrapper, nullptr);
	}

	void TearDown() override
	{
		close(m_wrapper);
		EXPECT_EQ(m_host->release(), 0u);
		setVSTEngineFactory(m_previousFactory);
		if (m_ownsApplication)
		{
			zemDelete(theApplication);
			theApplication = nullptr;
		}
	}

	CAudioWrapperVST3* open()
	{
		FUnknown* unknown = CAudioWrapperVST3::create();
		auto* wrapper = static_cast<CAudioWrapperVST3*>(static_cast<CVSTComponentPart*>(static_cast<IComponent*>(unknown)));
		CLogCapture log;
		EXPECT_EQ(component(wrapper)->initialize(m_host), kResultOk);
		return wrapper;
	}
	void close(CAudioWrapperVST3*& wrapper)
	{
		if (wrapper == nullptr)
			return;
		processor(wrapper)->setProcessing(0);
		component(wrapper)->terminate();
		EXPECT_EQ(component(wrapper)->release(), 0u);
		wrapper = nullptr;
	}
	static IComponent* component(CAudioWrapperVST3* w) { return static_cast<IComponent*>(static_cast<CVSTComponentPart*>(w)); }
	static IAudioProcessor* processor(CAudioWrapperVST3* w) { return static_cast<IAudioProcessor*>(w); }
	static IEditController* controller(CAudioWrapperVST3* w)
	{
		return static_cast<IEditController*>(static_cast<CVSTControllerPart*>(w));
	}
	CAudioWrapperVSTEngine& engine() const { return *static_cast<CAudioWrapperVSTEngine*>(m_wrapper->engine()); }
	// Element 0 of a group of "plugin.modMain.<name>": the value the user sees (or the one the
	// graph reads).
	double value(const char* name, std::int32_t group = 0, bool processing = false) const
	{
		CAudioParam* param = engine().getCollector()->findParam(CString("plugin.modMain.") + name);
		const double* element =
			param == nullptr ? nullptr : (processing ? param->processValues : param->currentValues).getElement(group, 0);
		return element != nullptr ? *element : -1.0;
	}
	void startProcessing(CAudioWrapperVST3* wrapper, int32 sampleSize = kSample32)
	{
		SpeakerArrangement ins[2] = {0x3, 0};
		SpeakerArrangement outs[1] = {0x3};
		EXPECT_EQ(processor(wrapper)->setBusArrangements(ins, 2, outs, 1), kResultTrue);
		ProcessSetup setup{kRealtime, sampleSize, 512, 48000.0};
		ASSERT_EQ(processor(wrapper)->setupProcessing(setup), kResultOk);
		ASSERT_EQ(processor(wrapper)->setProcessing(1), kResultOk);
	}
	std::vector<std::uint8_t> saveState(CAudioWrapperVST3* wrapper)
	{
		auto* stream = new CMemoryStream();
		EXPECT_EQ(component(wrapper)->getState(stream), kResultOk);
		std::vector<std::uint8_t> bytes = stream->bytes();
		stream->release();
		return bytes;
	}
	tresult loadState(CAudioWrapperVST3* wrapper, std::vector<std::uint8_t> bytes)
	{
		auto* stream = new CMemoryStream(std::move(bytes));
		const tresult result = component(wrapper)->setState(stream);
		stream->release();
		return result;
	}

	CConverterTree tree;
	bool m_ownsApplication = false;
	CVSTEngineFactory m_previousFactory = nullptr;
	CHostApplication* m_host = nullptr;
	CAudioWrapperVST3* m_wrapper = nullptr;
};

} // namespace

// The host parameters are the instance's ext parameters, with their texts, defaults and flags.
TEST_F(CAudioWrapperVSTEngineTest, HostParametersAreTheInstances)
{
	IEditController* edit = controller(m_wrapper);
	ASSERT_EQ(edit->getParameterCount(), 4);
	const struct
	{
		const char16_t* title;
		ParamID id;
		int32 flags;
		double defaultValue;
	} rows[] = {{u"Bypass", 0, kCanAutomate | kIsBypass, 0.0}, {u"1Gain", 1, kCanAutomate, 0.1},
		{u"2Gain", 2, kCanAutomate, 0.1}, {u"Program", 999, kIsList | kIsProgramChange, 0.0}};
	for (int i = 0; i < 4; ++i)
	{
		ParameterInfo info{};
		ASSERT_EQ(edit->getParameterInfo(i, info), kResultOk);
		EXPECT_EQ(std::u16string(info.title, std::size_t(textLength16(info.title, 128))), rows[i].title);
		EXPECT_EQ(info.id, rows[i].id);
		EXPECT_EQ(info.flags, rows[i].flags);
		EXPECT_NEAR(info.defaultNormalizedValue, rows[i].defaultValue, 1e-12);
	}
	// Host and editor see one value.
	ASSERT_EQ(edit->setParamNormalized(2, 0.75), kResultOk);
	EXPECT_EQ(value("gain", 1), 75.0);
	EXPECT_DOUBLE_EQ(edit->getParamNormalized(2), 0.75);
	String128 text{};
	ASSERT_EQ(edit->getParamStringByValue(1, 0.5, text), kResultOk);
	ParamValue parsed = -1.0;
	ASSERT_EQ(edit->getParamValueByString(1, text, parsed), kResultOk);
	EXPECT_NEAR(parsed, 0.5, 1e-9);
}

// Automation lands at its sample offset in the block; the host's parameter follows.
TEST_F(CAudioWrapperVSTEngineTest, AutomationReachesTheGraphInPlace)
{
	startProcessing(m_wrapper);
	CProcessBuffers buffers(2, 0, 2, 256, false);
	auto* changes = new CParameterChanges();
	changes->addQueue(1, {{0, 0.2}, {100, 0.4}});
	changes->addQueue(2, {{255, 0.9}});
	changes->addQueue(999, {{0, 0.5}});
	buffers.data().inputParameterChanges = changes;
	ASSERT_EQ(processor(m_wrapper)->process(buffers.data()), kResultOk);
	EXPECT_EQ(value("gain", 0, true), 40.0);
	EXPECT_EQ(value("gain", 1, true), 90.0);
	EXPECT_DOUBLE_EQ(controller(m_wrapper)->getParamNormalized(1), 0.4);
	EXPECT_EQ(changes->release(), 0u);
}

// The state restores every value on a fresh instance, which then renders the same; damaged states
// are refused and change nothing.
TEST_F(CAudioWrapperVSTEngineTest, StateRestoresOnAFreshInstanceAndBadStatesChangeNothing)
{
	ASSERT_EQ(controller(m_wrapper)->setParamNormalized(1, 0.3), kResultOk);
	ASSERT_EQ(controller(m_wrapper)->setParamNormalized(2, 0.6), kResultOk);
	const std::vector<std::uint8_t> saved = saveState(m_wrapper);
	ASSERT_GT(saved.size(), 12u);

	CAudioWrapperVST3* fresh = open();
	ASSERT_NE(fresh, nullptr);
	ASSERT_EQ(loadState(fresh, saved), kResultOk);
	EXPECT_DOUBLE_EQ(controller(fresh)->getParamNormalized(1), 0.3);
	EXPECT_DOUBLE_EQ(controller(fresh)->getParamNormalized(2), 0.6);
	EXPECT_EQ(saveState(fresh), saved);

	ASSERT_EQ(controller(fresh)->setParamNormalized(1, 0.8), kResultOk);
	const std::vector<std::uint8_t> before = saveState(fresh);
	std::vector<std::uint8_t> garbage(saved.size(), 0xA5);
	std::vector<std::uint8_t> truncated(saved.begin(), saved.end() - 3);
	for (const auto& bytes : {garbage, std::vector<std::uint8_t>(), truncated})
	{
		EXPECT_EQ(loadState(fresh, bytes), kResultFalse);
		EXPECT_DOUBLE_EQ(controller(fresh)->getParamNormalized(1), 0.8);
		EXPECT_EQ(saveState(fresh), before);
	}
	close(fresh);
}

// A block full of NaN and infinities from the host leaves nothing behind: its own samples enter
// as silence and the next block passes unchanged.
TEST_F(CAudioWrapperVSTEngineTest, NonFiniteInputLeavesNothingBehind)
{
	startProcessing(m_wrapper);
	CProcessBuffers buffers(2, 0, 2, 128, false);
	for (int c = 0; c < 2; ++c)
		for (int i = 0; i < 128; ++i)
			buffers.setSample(0, c, i,
				i % 3 == 0 ? std::numeric_limits<double>::quiet_NaN() : (i % 3 == 1 ? std::numeric_limits<double>::infinity() : -1e300));
	ASSERT_EQ(processor(m_wrapper)->process(buffers.data()), kResultOk);
	for (int c = 0; c < 2; ++c)
		for (int i = 0; i < 128; ++i)
			ASSERT_TRUE(std::isfinite(buffers.sample(2, c, i))) << c << " " << i;
	for (int c = 0; c < 2; ++c)
		for (int i = 0; i < 128; ++i)
			buffers.setSample(0, c, i, 0.5 * std::sin(i * 0.1 + c));
	ASSERT_EQ(processor(m_wrapper)->process(buffers.data()), kResultOk);
	for (int c = 0; c < 2; ++c)
		for (int i = 0; i < 128; ++i)
			ASSERT_FLOAT_EQ(float(buffers.sample(2, c, i)), float(0.5 * std::sin(i * 0.1 + c))) << c << " " << i;
}

// The host's layout names the input channels and routes them; a count that changes while audio
// runs is routed on the main thread's next call.
TEST_F(CAudioWrapperVSTEngineTest, TheHostLayoutDrivesTheRouting)
{
	CAudioParam* names = engine().getCollector()->findParam(CString("plugin.modMain.io-params.in-channel-names"));
	ASSERT_NE(names, nullptr);
	SpeakerArrangement ins[2] = {0x3, 0x3};
	SpeakerArrangement outs[1] = {0x3};
	ASSERT_EQ(processor(m_wrapper)->setBusArrangements(ins, 2, outs, 1), kResultTrue);
	std::vector<std::string> labels;
	for (int i = 0; i < 4; ++i)
		labels.push_back(text(names->getString(0, i)));
	EXPECT_EQ(labels, (std::vector<std::string>{"L", "R", "L", "R"}));
	EXPECT_EQ(value("io-params.sidechain-mute", 0), 0.0);
	CAudioParam* mute = engine().getCollector()->findParam(CString("plugin.modMain.io-params.sidechain-mute"));
	EXPECT_EQ(*mute->currentValues.getElement(0, 2), 1.0);
}

// A mono track's offer (one input, two outputs) stands, and the automatic routing spreads the
// one channel to both outputs; a stereo layout afterwards is routed as stereo again.
TEST_F(CAudioWrapperVSTEngineTest, AMonoTrackIsSpreadToBothOutputs)
{
	const auto elements = [&](const char* name) {
		CAudioParam* param = engine().getCollector()->findParam(CString("plugin.modMain.") + name);
		std::vector<double> values;
		for (std::int32_t e = 0; e < 4 && param != nullptr; ++e)
			values.push_back(*param->currentValues.getElement(0, e));
		return values;
	};
	for (int round = 0; round < 2; ++round)
	{
		SpeakerArrangement ins[1] = {0x1};
		SpeakerArrangement outs[1] = {0x3};
		ASSERT_EQ(processor(m_wrapper)->setBusArrangements(ins, 1, outs, 1), kResultTrue) << round;
		SpeakerArrangement arrangement = 0;
		ASSERT_EQ(processor(m_wrapper)->getBusArrangement(kInput, 0, arrangement), kResultOk);
		EXPECT_EQ(arrangement, 0x1u);
		ASSERT_EQ(processor(m_wrapper)->getBusArrangement(kOutput, 0, arrangement), kResultOk);
		EXPECT_EQ(arrangement, 0x3u);
		EXPECT_EQ(elements("io-params.in-routing"), (std::vector<double>{1, 0, 0, 0})) << round;
		EXPECT_EQ(elements("io-params.out-routing"), (std::vector<double>{1, 1, 0, 0})) << round;
		SpeakerArrangement stereo[1] = {0x3};
		ASSERT_EQ(processor(m_wrapper)->setBusArrangements(stereo, 1, outs, 1), kResultTrue);
		EXPECT_EQ(elements("io-params.in-routing"), (std::vector<double>{1, 2, 0, 0})) << round;
		EXPECT_EQ(elements("io-params.out-routing"), (std::vector<double>{1, 2, 0, 0})) << round;
	}
	// Mono in and out stays mono.
	SpeakerArrangement mono[1] = {0x1};
	ASSERT_EQ(processor(m_wrapper)->setBusArrangements(mono, 1, mono, 1), kResultTrue);
	EXPECT_EQ(elements("io-params.out-routing"), (std::vector<double>{1, 0, 0, 0}));
}

// The editor view takes its size from the engine: the main window's units times the user's scale.
TEST_F(CAudioWrapperVSTEngineTest, TheEditorTakesItsSizeFromTheEngine)
{
	IPlugView* view = controller(m_wrapper)->createView("editor");
	if (view == nullptr)
		GTEST_SKIP() << "no editor definition in this build";
	ViewRect rect{};
	ASSERT_EQ(view->getSize(&rect), kResultOk);
	EXPECT_EQ(rect.right - rect.left, 598);
	EXPECT_EQ(rect.bottom - rect.top, 296);
	EXPECT_EQ(view->canResize(), kResultFalse);
	ViewRect small{0, 0, 10, 10};
	EXPECT_EQ(view->checkSizeConstraint(&small), kResultFalse);
	EXPECT_EQ(small.right, 10);
	EXPECT_EQ(view->release(), 0u);
}

// Through the adapter, the engine's blocks take nothing from the heap and wait for no lock: the
// first block after the set-up, automation, and a block after the host changed the buses.
TEST_F(CAudioWrapperVSTEngineTest, ProcessAllocatesNothing)
{
	if (!allocationHookActive())
		GTEST_SKIP() << "the allocation hook is not built into this tree";
	startProcessing(m_wrapper);
	auto* changes = new CParameterChanges();
	for (ParamID id : {0u, 1u, 2u})
	{
		std::vector<std::pair<int32, double>> points;
		for (int i = 0; i < 40; ++i)
			points.emplace_back(i * 3, (i % 10) / 10.0);
		changes->addQueue(id, points);
	}
	CProcessBuffers stereo(2, 2, 2, 512, false);
	stereo.data().inputParameterChanges = changes;
	CProcessBuffers mono(1, 0, 1, 300, false);
	CAllocationCounts counts;
	{
		CAllocationScope scope;
		for (int i = 0; i < 50; ++i)
			ASSERT_EQ(processor(m_wrapper)->process(stereo.data()), kResultOk);
		counts = scope.counts();
	}
	EXPECT_EQ(counts.heapCalls, 0u);
	EXPECT_EQ(counts.mutexWaits, 0u);
	SpeakerArrangement ins[1] = {0x1};
	SpeakerArrangement outs[1] = {0x1};
	ASSERT_EQ(processor(m_wrapper)->setBusArrangements(ins, 1, outs, 1), kResultTrue);
	{
		CAllocationScope scope;
		for (int i = 0; i < 50; ++i)
			ASSERT_EQ(processor(m_wrapper)->process(mono.data()), kResultOk);
		counts = scope.counts();
	}
	EXPECT_EQ(counts.heapCalls, 0u);
	EXPECT_EQ(counts.mutexWaits, 0u);
	EXPECT_EQ(changes->release(), 0u);
}
