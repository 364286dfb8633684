#include "Audio/CAudioEnv.h"
#include "Audio/CAudioExtParam.h"
#include "Audio/CAudioExtParamList.h"
#include "Audio/CAudioInterfaceBase.h"
#include "Audio/CAudioParam.h"
#include "Audio/CAudioParamCollector.h"
#include "Audio/CAudioParamLock.h"
#include "Audio/CAudioParamRegistry.h"
#include "Audio/CAudioPreset.h"
#include "Audio/CAudioPresetBank.h"
#include "Audio/CAudioThread.h"
#include "Audio/CAudioWrapperTaskThread.h"
#include "Audio/Processes/CModStageChain.h"
#include "Audio/Processes/CModStagePreparer.h"
#include "Audio/Processes/CModTriode2Preparer.h"
#include "Audio/Processes/CRoutingBridge.h"
#include "Audio/VST/CAudioWrapperVST3.h"
#include "Audio/VST/CAudioWrapperVSTEngine.h"
#include "Audio/VST/VSTStrings.h"
#include "CStrictHost.h"
#include "Core/CAppData.h"
#include "Core/CApplication.h"
#include "Core/CMemoryReader.h"
#include "Core/CStringList.h"
#include "Core/CTypeCode.h"
#include "Core/CWriteSeqBuffer.h"
#include "Core/ZemSanitizers.h"
#include "support/AllocationHook.h"
#include "support/ConverterTree.h"
#include "support/EngineInstanceXml.h"
#include "support/HeldParameterChanges.h"
#include "Platform/CMainLoop.h"
#include "support/LogCapture.h"
#include "support/SharedDataScope.h"
#include "support/TempFolder.h"
#include "support/XmlTreeLoading.h"
#include "support/EditorTree.h"
#include "UI/CParamBridge.h"
#include "KespCompressor/CStaticInit.h"
#include "Platform/CMainTimers.h"
#include "support/ThreadTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <functional>
#include <iomanip>
#include <iostream>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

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
	// A program's sample: the changes other threads made wait for it.
	changes->addQueue(CAudioWrapperVST3::kProgramParamId, {{200, 0.0}});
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

namespace {

// The product's engine behind the adapter, made in this process from the plug-in's own shared
// data, with a handler that records what the plug-in tells the host. No editor, and no run loop
// unless the host context offers one: without, nothing drives the module's main loop, as in a
// host whose user never opened the editor.
class CProductPlugin
{
public:
	explicit CProductPlugin(CRunLoop* runLoop = nullptr)
	{
		EXPECT_EQ(m_shared.error, nullptr);
		if (theApplication == nullptr)
		{
			theApplication = zemNew<CApplication>();
			m_ownsApplication = true;
		}
		m_previousFactory = vstEngineFactory();
		setVSTEngineFactory(&CAudioWrapperVSTEngine::create);
		FUnknown* unknown = CAudioWrapperVST3::create();
		m_wrapper = static_cast<CAudioWrapperVST3*>(static_cast<CVSTComponentPart*>(static_cast<IComponent*>(unknown)));
		m_host = runLoop != nullptr ? new CHostApplication(runLoop) : new CHostApplication();
		handler = new CComponentHandler();
		EXPECT_EQ(component()->initialize(m_host), kResultOk);
		EXPECT_EQ(controller()->setComponentHandler(handler), kResultOk);
	}
	~CProductPlugin()
	{
		processor()->setProcessing(0);
		component()->setActive(0);
		component()->terminate();
		EXPECT_EQ(component()->release(), 0u);
		handler->release();
		m_host->release();
		setVSTEngineFactory(m_previousFactory);
		if (m_ownsApplication)
		{
			zemDelete(theApplication);
			theApplication = nullptr;
		}
	}
	CProductPlugin(const CProductPlugin&) = delete;
	CProductPlugin& operator=(const CProductPlugin&) = delete;

	IComponent* component() const { return static_cast<IComponent*>(static_cast<CVSTComponentPart*>(m_wrapper)); }
	IAudioProcessor* processor() const { return static_cast<IAudioProcessor*>(m_wrapper); }
	IEditController* controller() const { return static_cast<IEditController*>(static_cast<CVSTControllerPart*>(m_wrapper)); }
	CAudioWrapperVSTEngine& engine() const { return *static_cast<CAudioWrapperVSTEngine*>(m_wrapper->engine()); }
	CAudioWrapperVST3& wrapper() const { return *m_wrapper; }

	// Stereo (or mono), 48 kHz unless said otherwise, as a host switches processing on.
	// `beforeActivation` runs between the set-up and the activation (a host loading a state there).
	void start(int32 mode, int32 block, double rate = 48000.0, const std::function<void()>& beforeActivation = {},
		int channels = 2)
	{
		SpeakerArrangement ins[1] = {channels == 1 ? speaker::kMono : speaker::kStereo};
		SpeakerArrangement outs[1] = {ins[0]};
		processor()->setBusArrangements(ins, 1, outs, 1);
		component()->activateBus(kAudio, kInput, 0, 1);
		component()->activateBus(kAudio, kOutput, 0, 1);
		ProcessSetup setup{mode, kSample32, block, rate};
		ASSERT_EQ(processor()->setupProcessing(setup), kResultOk);
		if (beforeActivation)
			beforeActivation();
		ASSERT_EQ(component()->setActive(1), kResultOk);
		ASSERT_EQ(processor()->setProcessing(1), kResultOk);
	}
	// Processing off, deactivated, set up anew and activated again, as a host does before an
	// export or after a change of its audio settings.
	void restart(int32 mode, int32 block, double rate = 48000.0, int channels = 2)
	{
		ASSERT_EQ(processor()->setProcessing(0), kResultOk);
		ASSERT_EQ(component()->setActive(0), kResultOk);
		start(mode, block, rate, {}, channels);
	}
	std::vector<std::uint8_t> state() const
	{
		auto* stream = new CMemoryStream();
		EXPECT_EQ(component()->getState(stream), kResultOk);
		std::vector<std::uint8_t> bytes = stream->bytes();
		stream->release();
		return bytes;
	}
	tresult setState(std::vector<std::uint8_t> bytes) const
	{
		auto* stream = new CMemoryStream(std::move(bytes));
		const tresult result = component()->setState(stream);
		stream->release();
		return result;
	}
	// A session's state as a host restores it: the component's, then the controller is given
	// the component's and its own (an empty one: the controller keeps none).
	tresult loadSession(const std::vector<std::uint8_t>& bytes) const
	{
		const tresult result = setState(bytes);
		auto* stream = new CMemoryStream(bytes);
		EXPECT_EQ(controller()->setComponentState(stream), kResultOk);
		stream->release();
		auto* own = new CMemoryStream();
		controller()->setState(own);
		own->release();
		return result;
	}
	// The host parameter titled `title`, and a value text of it as a normalised value.
	ParamID paramId(const std::u16string& title) const
	{
		for (int32 i = 0; i < controller()->getParameterCount(); ++i)
		{
			ParameterInfo info{};
			controller()->getParameterInfo(i, info);
			if (std::u16string(info.title, std::size_t(textLength16(info.title, 128))) == title)
				return info.id;
		}
		ADD_FAILURE() << "no host parameter of that title";
		return kNoParamId;
	}
	double normalized(ParamID id, const std::u16string& text) const
	{
		String128 buffer{};
		for (std::size_t i = 0; i < text.size() && i < 127; ++i)
			buffer[i] = text[i];
		ParamValue value = -1.0;
		EXPECT_EQ(controller()->getParamValueByString(id, buffer, value), kResultOk);
		return value;
	}
	int32 program(const char* name) const
	{
		for (int32 i = 0; i < engine().programCount(); ++i)
			if (engine().programName(i).equals(CString(name)))
				return i;
		ADD_FAILURE() << "no program " << name;
		return 0;
	}
	double programNormalized(int32 index) const
	{
		return double(index) / double(std::max(engine().programCount() - 1, 1));
	}
	// The running chain of the up-sampler: its stage count (2 per octave), -1 before it ran.
	// Whether the up-sampler and the down-sampler in the graph run chains of one level (a block
	// of two rates in between them writes past the ends of the shorter buffers).
	bool resamplersAgree() const
	{
		const CModStagePreparer* preparer = engine().getStagePreparer();
		const CModStagePreparer::CSlot* up = preparer->findSlot(CString("plugin.modMain.modUpsampler"));
		const CModStagePreparer::CSlot* down = preparer->findSlot(CString("plugin.modMain.modDownsampler"));
		if (up == nullptr || down == nullptr || !up->isAttached.load() || !down->isAttached.load())
			return true;
		return CModStageChain::CKey::unpack(up->liveKey.load()).stages == CModStageChain::CKey::unpack(down->liveKey.load()).stages;
	}
	// Whether both resamplers run the chains of `stages` stages with the filters of `filterIndex`.
	bool runsChains(std::int32_t stages, std::int32_t filterIndex) const
	{
		for (const char* name : {"plugin.modMain.modUpsampler", "plugin.modMain.modDownsampler"})
		{
			const CModStagePreparer::CSlot* slot = engine().getStagePreparer()->findSlot(CString(name));
			if (slot == nullptr)
				return false;
			const CModStageChain::CKey key = CModStageChain::CKey::unpack(slot->liveKey.load());
			if (key.stages != stages || (stages > 0 && key.filterIndex != filterIndex))
				return false;
		}
		return true;
	}
	std::int32_t liveStages() const
	{
		const CModStagePreparer::CSlot* slot = engine().getStagePreparer()->findSlot(CString("plugin.modMain.modUpsampler"));
		return slot != nullptr ? CModStageChain::CKey::unpack(slot->liveKey.load()).stages : -1;
	}
	double processingValue(const char* name) const
	{
		CAudioParam* param = engine().getCollector()->findParam(CString("plugin.modMain.") + name);
		const double* element = param != nullptr ? param->processValues.getElement(0, 0) : nullptr;
		return element != nullptr ? *element : -1.0;
	}
	int restarts(int32 flags) const
	{
		return handler->count("restart " + std::to_string(flags));
	}
	// The per-user phase setting, as the settings window writes it.
	void setLinearPhase(bool isOn)
	{
		engine().getCollector()->findParam(CString("plugin.modMain.lp-oversampling-enable"))->setValue(0, nullptr, nullptr, isOn ? 1.0 : 0.0);
	}

	CComponentHandler* handler = nullptr;

private:
	// Settings as a user's first start has them, in a folder of the first instance's own; the
	// instances of one process share them. Made before the shared tree loads, whose per-user
	// settings take the scopes that are there at that time.
	class CUserScopes
	{
	public:
		explicit CUserScopes(const TempFolder& folder)
		{
			if (liveInstances++ != 0)
				return;
			zem::CAppData::createScopes(CString("Tembrix"), CString("Audio Plug-Ins"), CString("Kesp Compressor"));
			for (zem::CAppData* scope : {zem::CAppData::getGlobalScope(), zem::CAppData::getGroupScope(), zem::CAppData::getLocalScope()})
				scope->setBaseFolders(CString(), CString(folder.file("prefs/").c_str()));
		}
		~CUserScopes()
		{
			if (--liveInstances == 0)
				zem::CAppData::destroyScopes();
		}
		CUserScopes(const CUserScopes&) = delete;
		CUserScopes& operator=(const CUserScopes&) = delete;
	};

	// Instances of this process; the last one goes first.
	static inline int liveInstances = 0;
	TempFolder m_folder;
	CUserScopes m_scopes{m_folder};
	CSharedDataScope m_shared;
	bool m_ownsApplication = false;
	CVSTEngineFactory m_previousFactory = nullptr;
	CHostApplication* m_host = nullptr;
	CAudioWrapperVST3* m_wrapper = nullptr;
};

// The test's main loop stands in as the host's run loop for as long as this lives; the one
// before is back when it goes, also when an assertion ends the test early.
class CMainLoopInstalled
{
public:
	explicit CMainLoopInstalled(CMainLoop& loop) : m_previous(CMainLoop::main()) { CMainLoop::setMain(&loop); }
	~CMainLoopInstalled() { CMainLoop::setMain(m_previous); }
	CMainLoopInstalled(const CMainLoopInstalled&) = delete;
	CMainLoopInstalled& operator=(const CMainLoopInstalled&) = delete;

private:
	CMainLoop* m_previous;
};

// A stereo (or mono) sine at -6 dBFS, the same on every channel (the right at `rightGain`), block
// after block.
class CSineBlocks
{
public:
	explicit CSineBlocks(int frames, int32 mode = kRealtime, double amplitude = 0.5, int channels = 2)
		: buffers(channels, 0, channels, frames, false), m_frames(frames), m_amplitude(amplitude), m_channels(channels)
	{
		buffers.data().processMode = mode;
	}
	CSineBlocks(int frames, int32 mode, double amplitude, double sampleRate)
		: buffers(2, 0, 2, frames, false), m_frames(frames), m_amplitude(amplitude), m_channels(2), m_sampleRate(sampleRate)
	{
		buffers.data().processMode = mode;
	}
	ProcessData& next(IParameterChanges* changes = nullptr)
	{
		for (int c = 0; c < m_channels; ++c)
			for (int i = 0; i < m_frames; ++i)
				buffers.setSample(0, c, i,
					(c == 1 ? rightGain : 1.0) * m_amplitude * std::sin(2.0 * M_PI * 1000.0 * double(m_position + i) / m_sampleRate));
		m_position += m_frames;
		buffers.data().inputParameterChanges = changes;
		return buffers.data();
	}
	CProcessBuffers buffers;
	// The second channel's level against the first's (a signal panned off the centre).
	double rightGain = 1.0;

private:
	int m_frames;
	double m_amplitude;
	int m_channels;
	double m_sampleRate = 48000.0;
	std::int64_t m_position = 0;
};

} // namespace

// A program the host picks changes values it did not set: it hears so once, with
// restartComponent(kParamValuesChanged), at the next tick of the main-thread timer and never inside
// its own call (Ardour holds a lock there that its restartComponent takes: it would hang).
TEST(CAudioWrapperVSTEngine, ValuesChangedByAHostProgramAreToldAtTheNextTimerTick)
{
	CMainLoop loop;
	ASSERT_EQ(loop.init(), nullptr);
	CMainLoop::setMain(&loop);
	{
		CProductPlugin plugin;
		plugin.start(kRealtime, 512);
		ASSERT_EQ(plugin.controller()->setParamNormalized(999, plugin.programNormalized(plugin.program("Bright Limiter"))), kResultOk);
		EXPECT_EQ(plugin.restarts(kParamValuesChanged), 0) << "inside the host's call";
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
		while (plugin.restarts(kParamValuesChanged) == 0 && std::chrono::steady_clock::now() < deadline)
			loop.pump(20'000'000);
		EXPECT_EQ(plugin.restarts(kParamValuesChanged), 1);
		loop.pump(100'000'000);
		EXPECT_EQ(plugin.restarts(kParamValuesChanged), 1) << "told once";
	}
	CMainLoop::setMain(nullptr);
}

// Without a host run loop and without an editor (a Linux host with the plug-in's window closed),
// values a program the host picks changed reach the host all the same: one
// restartComponent(kParamValuesChanged), from a thread of the plug-in's after the host's call
// returned (the host holds a lock through its call that its restartComponent takes: inside the
// call it would hang). A restore the host reads back itself owes it nothing.
ZEM_THREAD_TEST(CAudioWrapperVSTEngine, WithoutARunLoopValuesAHostProgramChangedAreToldAfterTheCall)
{
	ASSERT_EQ(CMainLoop::main(), nullptr);
	CProductPlugin plugin;
	plugin.start(kRealtime, 512);
	const auto waitForRestarts = [&](int32 flags, int count) {
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
		while (plugin.restarts(flags) < count && std::chrono::steady_clock::now() < deadline)
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		return plugin.restarts(flags);
	};
	{
		CComponentHandler::CHostCall call(*plugin.handler);
		ASSERT_EQ(plugin.controller()->setParamNormalized(999, plugin.programNormalized(plugin.program("Drum Slam"))), kResultOk);
	}
	EXPECT_EQ(waitForRestarts(kParamValuesChanged, 1), 1);
	EXPECT_EQ(plugin.handler->count("restart 4 inside a host call"), 0);
	const std::vector<std::thread::id> threads = plugin.handler->restartThreads();
	ASSERT_EQ(threads.size(), 1u);
	EXPECT_NE(threads[0], std::this_thread::get_id());
	// The host reads the program's values: -30 dB of threshold.
	const ParamID threshold = plugin.paramId(u"1Thresh");
	EXPECT_NEAR(plugin.controller()->getParamNormalized(threshold), 0.4444, 1e-4);
	EXPECT_NEAR(plugin.controller()->getParamNormalized(threshold), plugin.normalized(threshold, u"-30"), 1e-9);

	// A second program: told once more, and no more after it.
	{
		CComponentHandler::CHostCall call(*plugin.handler);
		ASSERT_EQ(plugin.controller()->setParamNormalized(999, plugin.programNormalized(plugin.program("Bright Limiter"))), kResultOk);
	}
	EXPECT_EQ(waitForRestarts(kParamValuesChanged, 2), 2);
	std::this_thread::sleep_for(std::chrono::milliseconds(100));
	EXPECT_EQ(plugin.restarts(kParamValuesChanged), 2) << "told once";
	EXPECT_EQ(plugin.handler->count("restart 4 inside a host call"), 0);
}

// Ardour holds the lock its processing only tries for the whole of restartComponent (it reads
// every value back there): a period that starts meanwhile skips the plug-in and passes the
// track's input on unprocessed. Values a host program changed are therefore told in the gap right
// after a block: with a block held inside process() the notice waits for it to leave (none comes
// beside it), then comes once; with no block coming it comes all the same.
ZEM_THREAD_TEST(CAudioWrapperVSTEngine, ValuesAHostProgramChangedAreToldAfterABlockNeverBesideOne)
{
	ASSERT_EQ(CMainLoop::main(), nullptr);
	CProductPlugin plugin;
	plugin.start(kRealtime, 512);
	std::atomic<bool> isBlockLetGo{false};
	std::atomic<int> restartsBesideTheBlock{0};
	plugin.handler->onRestart = [&](int32) {
		if (!isBlockLetGo.load())
			++restartsBesideTheBlock;
	};
	const auto waitForRestarts = [&](int count) {
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
		while (plugin.restarts(kParamValuesChanged) < count && std::chrono::steady_clock::now() < deadline)
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		return plugin.restarts(kParamValuesChanged);
	};
	CSineBlocks blocks(512);
	plugin.processor()->process(blocks.next());
	auto* nothing = new CParameterChanges();
	{
		CHeldParameterChanges held(*nothing);
		ProcessData& data = blocks.next(&held);
		std::thread audio([&] { plugin.processor()->process(data); });
		const bool isHeld = held.waitUntilHeld();
		EXPECT_TRUE(isHeld);
		{
			CComponentHandler::CHostCall call(*plugin.handler);
			EXPECT_EQ(plugin.controller()->setParamNormalized(999, plugin.programNormalized(plugin.program("Drum Slam"))), kResultOk);
		}
		// The task thread looks every 10 ms: a notice told beside the block would come by now.
		std::this_thread::sleep_for(std::chrono::milliseconds(200));
		EXPECT_EQ(plugin.restarts(kParamValuesChanged), 0) << "told while a block is inside process()";
		isBlockLetGo = true;
		held.letGo();
		audio.join();
	}
	EXPECT_EQ(waitForRestarts(1), 1);
	EXPECT_EQ(restartsBesideTheBlock.load(), 0);
	// No block comes after this program: the host hears of it all the same.
	{
		CComponentHandler::CHostCall call(*plugin.handler);
		EXPECT_EQ(plugin.controller()->setParamNormalized(999, plugin.programNormalized(plugin.program("Bright Limiter"))), kResultOk);
	}
	EXPECT_EQ(waitForRestarts(2), 2);
	EXPECT_EQ(nothing->release(), 0u);
}

namespace {

// The main loop's timer ticks on this thread until `isDone` or `bound` has passed: the longest
// tick, in milliseconds. The wait for the next tick is paced, not measured.
double tickUntil(CMainLoop& loop, const std::function<bool()>& isDone, std::chrono::milliseconds bound)
{
	double longest = 0.0;
	const auto deadline = std::chrono::steady_clock::now() + bound;
	while (!isDone() && std::chrono::steady_clock::now() < deadline)
	{
		const std::int64_t wait = loop.nextTimeoutNs();
		if (wait > 0)
			std::this_thread::sleep_for(std::chrono::nanoseconds(std::min<std::int64_t>(wait, 20'000'000)));
		const auto started = std::chrono::steady_clock::now();
		loop.processReady();
		longest = std::max(longest, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
	}
	return longest;
}

} // namespace

// The main thread never waits for the audio thread to tell the host of values a program
// changed: with a block held inside process() for 1.5 s, every timer tick returns at once and the
// notice stays due; it comes once the block has left, never beside it.
ZEM_THREAD_TEST(CAudioWrapperVSTEngine, ANoticeDueBesideAHeldBlockWaitsForALaterTickWithoutStallingOne)
{
	CMainLoop loop;
	ASSERT_EQ(loop.init(), nullptr);
	const CMainLoopInstalled installed(loop);
	CProductPlugin plugin;
	plugin.start(kRealtime, 512);
	std::atomic<bool> isBlockLetGo{false};
	std::atomic<int> restartsBesideTheBlock{0};
	plugin.handler->onRestart = [&](int32) {
		if (!isBlockLetGo.load())
			++restartsBesideTheBlock;
	};
	CSineBlocks blocks(512);
	plugin.processor()->process(blocks.next());
	auto* nothing = new CParameterChanges();
	double longestBeside = 0.0;
	{
		CHeldParameterChanges held(*nothing);
		ProcessData& data = blocks.next(&held);
		std::thread audio([&] { plugin.processor()->process(data); });
		EXPECT_TRUE(held.waitUntilHeld());
		{
			CComponentHandler::CHostCall call(*plugin.handler);
			EXPECT_EQ(plugin.controller()->setParamNormalized(999, plugin.programNormalized(plugin.program("Drum Slam"))), kResultOk);
		}
		const auto heldUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(1500);
		longestBeside = tickUntil(loop, [&] { return std::chrono::steady_clock::now() >= heldUntil; }, std::chrono::seconds(3));
		isBlockLetGo = true;
		held.letGo();
		audio.join();
	}
	const double longestAfter =
		tickUntil(loop, [&] { return plugin.restarts(kParamValuesChanged) > 0; }, std::chrono::seconds(5));
	EXPECT_EQ(plugin.restarts(kParamValuesChanged), 1);
	EXPECT_EQ(restartsBesideTheBlock.load(), 0);
	// A tick that waited for the block would take most of its 1.5 s.
	EXPECT_LT(longestBeside, 750.0) << "a tick waited for the block";
	std::cout << "longest tick beside the held block " << longestBeside << " ms, after it " << longestAfter << " ms\n";
	EXPECT_EQ(nothing->release(), 0u);
}

// A host that stops sending blocks with processing still on (a stalled engine, here with a set-up
// of 8192 samples) hears of values a program changed once no block came for one and a half of its
// periods; no tick waits for that time.
ZEM_THREAD_TEST(CAudioWrapperVSTEngine, ANoticeDueWhenTheHostStopsSendingBlocksComesWithoutStallingATick)
{
	CMainLoop loop;
	ASSERT_EQ(loop.init(), nullptr);
	const CMainLoopInstalled installed(loop);
	CProductPlugin plugin;
	plugin.start(kRealtime, 8192, 44100.0);
	CSineBlocks blocks(8192, kRealtime, 0.5, 44100.0);
	std::thread audio([&] {
		for (int i = 0; i < 2; ++i)
			plugin.processor()->process(blocks.next());
	});
	audio.join();
	{
		CComponentHandler::CHostCall call(*plugin.handler);
		EXPECT_EQ(plugin.controller()->setParamNormalized(999, plugin.programNormalized(plugin.program("Drum Slam"))), kResultOk);
	}
	const double longest = tickUntil(loop, [&] { return plugin.restarts(kParamValuesChanged) > 0; }, std::chrono::seconds(5));
	EXPECT_EQ(plugin.restarts(kParamValuesChanged), 1);
	// Waiting for a block would take 250 ms or more.
	EXPECT_LT(longest, 200.0) << "a tick waited for a block";
	std::cout << "longest tick with no block coming " << longest << " ms\n";
}

// A host that flushes values in a call without audio and sends newer values for the same
// parameters at the same sample of the next block: the newer ones stay, in the processor and in
// the controller, for one parameter, for 16 and 17 (where a sort of the block's events changes
// its method) and for all of them.
TEST(CAudioWrapperVSTEngine, ValuesFlushedWithoutAudioGiveWayToNewerOnesAtTheSameSample)
{
	for (const int count : {1, 16, 17, 38})
	{
		CProductPlugin plugin;
		plugin.start(kRealtime, 512);
		ASSERT_GE(plugin.engine().hostParamCount(), count);
		CSineBlocks blocks(512);
		ASSERT_EQ(plugin.processor()->process(blocks.next()), kResultOk);
		const auto sendAll = [&](double value, int frames) {
			auto* changes = new CParameterChanges();
			for (int i = 0; i < count; ++i)
				changes->addQueue(ParamID(i), {{0, value}});
			ProcessData& data = blocks.next(changes);
			data.numSamples = frames;
			EXPECT_EQ(plugin.processor()->process(data), kResultOk);
			data.numSamples = 512;
			changes->release();
		};
		const auto values = [&] {
			std::vector<double> all;
			for (int i = 0; i < count; ++i)
			{
				all.push_back(plugin.controller()->getParamNormalized(ParamID(i)));
				all.push_back(plugin.engine().hostParamValue(i));
			}
			return all;
		};
		sendAll(0.2, 0);
		sendAll(0.7, 512);
		const std::vector<double> played = values();
		// The newer values alone, once more: nothing is left to change.
		sendAll(0.7, 512);
		const std::vector<double> newer = values();
		for (int i = 0; i < count; ++i)
		{
			EXPECT_NEAR(played[2 * i], newer[2 * i], 1e-12) << count << " parameters: the controller's " << i;
			EXPECT_NEAR(played[2 * i + 1], newer[2 * i + 1], 1e-12) << count << " parameters: the processor's " << i;
			EXPECT_GT(std::fabs(played[2 * i] - 0.2), 1e-3) << count << " parameters: the flushed value stayed in " << i;
		}
	}
}

namespace {

// How the host tells 1Thresh's new value: at a sample of the block's queue, and to the
// controller before that block, after it or not at all, or the controller another value before
// the block (a stale copy); or not at all (the output without it).
enum class EControllerTold
{
	kBefore,
	kAfter,
	kOtherBefore,
	kNever,
	kNoChange
};

// A -6 dBFS 1 kHz sine at 48 kHz through the default settings at 2X (so that the phase counts);
// 1Thresh goes to -50 dB at sample block / 2 + 3 of the block after a tenth of a second. Per
// sample the left output.
std::vector<double> playThresholdPoint(bool isLinearPhase, int block, EControllerTold told, std::size_t& pointAt)
{
	CProductPlugin plugin;
	plugin.setLinearPhase(isLinearPhase);
	const ParamID oversampling = plugin.paramId(u"Oversmp");
	EXPECT_EQ(plugin.controller()->setParamNormalized(oversampling, plugin.normalized(oversampling, u"2X")), kResultOk);
	const ParamID threshold = plugin.paramId(u"1Thresh");
	const double value = plugin.normalized(threshold, u"-50");
	const double stale = plugin.normalized(threshold, u"-30");
	plugin.start(kRealtime, block);
	CSineBlocks blocks(block);
	const std::size_t frames = std::size_t(block);
	const std::size_t changeBlock = (4800 + frames - 1) / frames;
	const int offset = block / 2 + 3;
	pointAt = changeBlock * frames + std::size_t(offset);
	const std::size_t blockCount = changeBlock + 1 + (4096 + frames - 1) / frames;
	std::vector<double> out;
	for (std::size_t b = 0; b < blockCount; ++b)
	{
		CParameterChanges* changes = nullptr;
		if (b == changeBlock && told != EControllerTold::kNoChange)
		{
			if (told == EControllerTold::kBefore || told == EControllerTold::kOtherBefore)
			{
				EXPECT_EQ(plugin.controller()->setParamNormalized(threshold, told == EControllerTold::kBefore ? value : stale), kResultOk);
			}
			changes = new CParameterChanges();
			changes->addQueue(threshold, {{offset, value}});
		}
		EXPECT_EQ(plugin.processor()->process(blocks.next(changes)), kResultOk);
		if (changes != nullptr)
			changes->release();
		if (b == changeBlock && told == EControllerTold::kAfter)
		{
			EXPECT_EQ(plugin.controller()->setParamNormalized(threshold, value), kResultOk);
		}
		for (std::size_t i = 0; i < frames; ++i)
			out.push_back(blocks.buffers.sample(2, 0, int(i)));
	}
	return out;
}

} // namespace

// A value the host sends at a sample of a block's queue and also tells the controller (before
// the block, as Ardour does for a change of the user's, or after it) is heard from that sample:
// the output is the one of the queue's point alone, and nothing changes before the point. The
// queue's value wins over a stale one the controller was told before the block.
TEST(CAudioWrapperVSTEngine, AValueTheHostAlsoTellsTheControllerIsHeardFromItsQueuePoint)
{
	for (const bool isLinearPhase : {false, true})
		for (const int block : {32, 512, 4096})
		{
			const std::string row = std::string(isLinearPhase ? "linear" : "minimum") + " phase, blocks of " + std::to_string(block);
			std::size_t pointAt = 0;
			const std::vector<double> unchanged = playThresholdPoint(isLinearPhase, block, EControllerTold::kNoChange, pointAt);
			const std::vector<double> queueAlone = playThresholdPoint(isLinearPhase, block, EControllerTold::kNever, pointAt);
			ASSERT_EQ(queueAlone.size(), unchanged.size()) << row;
			double beforePoint = 0.0;
			double afterPoint = 0.0;
			for (std::size_t i = 0; i < unchanged.size(); ++i)
				(i < pointAt ? beforePoint : afterPoint) =
					std::max(i < pointAt ? beforePoint : afterPoint, std::fabs(queueAlone[i] - unchanged[i]));
			EXPECT_LT(beforePoint, 1e-6) << row << ": the queue's point alone changed the output before its sample";
			EXPECT_GT(afterPoint, 0.01) << row << ": the new threshold is not heard";
			for (const EControllerTold told : {EControllerTold::kBefore, EControllerTold::kAfter, EControllerTold::kOtherBefore})
			{
				const std::string name = row + (told == EControllerTold::kBefore ? ", controller told before"
						: told == EControllerTold::kAfter ? ", controller told after" : ", controller told another value before");
				const std::vector<double> played = playThresholdPoint(isLinearPhase, block, told, pointAt);
				ASSERT_EQ(played.size(), unchanged.size()) << name;
				std::size_t firstApart = played.size();
				double worst = 0.0;
				for (std::size_t i = 0; i < played.size(); ++i)
				{
					const double difference = std::fabs(played[i] - queueAlone[i]);
					if (difference > 1e-6 && firstApart == played.size())
						firstApart = i;
					worst = std::max(worst, difference);
				}
				EXPECT_LT(worst, 1e-6) << name << ": " << worst << " apart from sample " << firstApart << ", the point at " << pointAt;
			}
		}
}

// Without a host run loop and without an editor, a setting that changes the latency while the
// host's audio thread processes reaches the host with restartComponent(kLatencyChanged), on
// a thread of the plug-in's; getLatencySamples then gives the new latency.
ZEM_THREAD_TEST(CAudioWrapperVSTEngine, WithoutARunLoopTheHostHearsOfALatencyChange)
{
	ASSERT_EQ(CMainLoop::main(), nullptr);
	CProductPlugin plugin;
	plugin.start(kRealtime, 256);
	const ParamID oversampling = plugin.paramId(u"Oversmp");
	const double fourX = plugin.normalized(oversampling, u"4X");
	const uint32 before = plugin.processor()->getLatencySamples();
	std::atomic<bool> isStopping{false};
	std::thread audio([&] {
		CSineBlocks blocks(256);
		auto* changes = new CParameterChanges();
		changes->addQueue(oversampling, {{0, fourX}});
		plugin.processor()->process(blocks.next(changes));
		changes->release();
		while (!isStopping.load())
			plugin.processor()->process(blocks.next());
	});
	// Linear phase, as a user sets it.
	plugin.engine().getCollector()->findParam(CString("plugin.modMain.lp-oversampling-enable"))->setValue(0, nullptr, nullptr, 1.0);
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
	while (plugin.restarts(kLatencyChanged) == 0 && std::chrono::steady_clock::now() < deadline)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	isStopping = true;
	audio.join();
	// The 4X set at the start may have changed the latency too.
	EXPECT_GE(plugin.restarts(kLatencyChanged), 1);
	const std::vector<std::thread::id> threads = plugin.handler->restartThreads();
	ASSERT_FALSE(threads.empty());
	EXPECT_NE(threads[0], std::this_thread::get_id());
	EXPECT_NE(plugin.processor()->getLatencySamples(), before);
}

// Offline, an oversampling change that automation brings inside a block takes effect at the next
// block, the same as a change at that block's start; a change of the reported latency (linear
// phase) reaches the host once, through restartComponent, and getLatencySamples gives the new
// value.
TEST(CAudioWrapperVSTEngine, OfflineOversamplingChangesInTheBlockOfItsEventAndTheHostHearsTheLatency)
{
	for (const int32 offset : {300, 0})
	{
		CProductPlugin plugin;
		plugin.start(kOffline, 512);
		const ParamID oversampling = plugin.paramId(u"Oversmp");
		const double fourX = plugin.normalized(oversampling, u"4X");
		CSineBlocks blocks(512, kOffline);
		for (int b = 0; b < 4; ++b)
			ASSERT_EQ(plugin.processor()->process(blocks.next()), kResultOk);
		EXPECT_EQ(plugin.liveStages(), 0);
		auto* changes = new CParameterChanges();
		changes->addQueue(oversampling, {{offset, fourX}});
		// Inside the block or at its start, the change comes with its own block.
		plugin.processor()->process(blocks.next(changes));
		EXPECT_EQ(plugin.liveStages(), 4) << offset;
		changes->release();
	}

	CProductPlugin plugin;
	plugin.start(kOffline, 512);
	CSineBlocks blocks(512, kOffline);
	plugin.processor()->process(blocks.next());
	const uint32 before = plugin.processor()->getLatencySamples();
	EXPECT_EQ(plugin.restarts(kLatencyChanged), 0);
	// Linear phase, chosen in the editor.
	plugin.engine().getCollector()->findParam(CString("plugin.modMain.lp-oversampling-enable"))->setValue(0, nullptr, nullptr, 1.0);
	for (int b = 0; b < 4; ++b)
		plugin.processor()->process(blocks.next());
	EXPECT_EQ(plugin.restarts(kLatencyChanged), 1);
	const uint32 after = plugin.processor()->getLatencySamples();
	EXPECT_NE(after, before);
	EXPECT_EQ(int32(after), plugin.engine().getEnv()->latency);
	plugin.processor()->process(blocks.next());
	EXPECT_EQ(plugin.restarts(kLatencyChanged), 1);
}

namespace {

// The session the export tests render: 1.8 s of a drum-like stereo input at 48 kHz, "Oversmp"
// automated through 1X, 2X, 8X, 4X, 1X and Auto (changes inside blocks and at a block's start).
class CAutomatedExport
{
public:
	static constexpr double kRate = 48000.0;
	static constexpr int kLength = int(1.8 * kRate);
	using CRender = std::vector<std::vector<double>>;
	// The largest difference on any channel, and the first and last time it exceeds 1e-6 (seconds).
	struct CDifference
	{
		double largest = 0.0;
		double first = -1.0;
		double last = -1.0;
	};

	// The whole session in offline blocks of `block` samples, the first of them `first` samples
	// long when given (a host whose blocks do not begin where the session does), on the calling
	// thread. With edge points, every block also brings the values at its first and last sample,
	// as Ardour sends its automation.
	static CRender render(CProductPlugin& plugin, int32 block, int32 first = 0, bool withEdgePoints = false)
	{
		const ParamID oversampling = plugin.paramId(u"Oversmp");
		CProcessBuffers buffers(2, 0, 2, std::max(block, first), false);
		buffers.data().processMode = kOffline;
		CRender out(2);
		for (int position = 0, frames = first > 0 ? first : block; position < kLength; position += frames, frames = block)
		{
			buffers.setFrames(frames);
			for (int c = 0; c < 2; ++c)
				for (int i = 0; i < frames; ++i)
					buffers.setSample(0, c, i, input(c, position + i));
			auto* changes = new CParameterChanges();
			std::vector<std::pair<int32, double>> points;
			if (withEdgePoints)
				points.push_back({0, plugin.normalized(oversampling, factorAt(position))});
			for (const CPoint& point : kAutomation)
				if (point.at >= position && point.at < position + frames && !(withEdgePoints && point.at == position))
					points.push_back({point.at - position, plugin.normalized(oversampling, point.factor)});
			if (withEdgePoints)
				points.push_back({frames - 1, plugin.normalized(oversampling, factorAt(position + frames - 1))});
			if (!points.empty())
				changes->addQueue(oversampling, points);
			buffers.data().inputParameterChanges = changes;
			EXPECT_EQ(plugin.processor()->process(buffers.data()), kResultOk);
			buffers.data().inputParameterChanges = nullptr;
			changes->release();
			for (int c = 0; c < 2; ++c)
				for (int i = 0; i < frames; ++i)
					out[c].push_back(buffers.sample(2, c, i));
		}
		return out;
	}

	static CDifference compare(const CRender& a, const CRender& b)
	{
		CDifference found;
		for (int c = 0; c < 2; ++c)
			for (std::size_t i = 0; i < a[c].size() && i < b[c].size(); ++i)
			{
				const double difference = std::fabs(a[c][i] - b[c][i]);
				const double time = double(i) / kRate;
				if (difference > 1e-6 && (found.first < 0.0 || time < found.first))
					found.first = time;
				if (difference > 1e-6)
					found.last = std::max(found.last, time);
				found.largest = std::max(found.largest, difference);
			}
		return found;
	}

private:
	struct CPoint
	{
		int at;
		const char16_t* factor;
	};
	static constexpr CPoint kAutomation[] = {{0, u"1X"}, {int(0.3 * kRate) + 100, u"2X"}, {30 * 1024, u"8X"},
		{int(0.9 * kRate) + 300, u"4X"}, {int(1.2 * kRate), u"1X"}, {int(1.5 * kRate) + 411, u"Auto"}};
	static const char16_t* factorAt(int at)
	{
		const char16_t* factor = kAutomation[0].factor;
		for (const CPoint& point : kAutomation)
			if (point.at <= at)
				factor = point.factor;
		return factor;
	}

	// A decaying low tone and a noise burst every 150 ms, other on the right than on the left, at
	// -6 dBFS at most.
	static double input(int channel, int t)
	{
		const int beat = t % 7200;
		const double envelope = std::exp(-double(beat) / (channel == 0 ? 1500.0 : 900.0));
		const std::uint32_t hash = std::uint32_t(t) * 2654435761u ^ std::uint32_t(channel) * 40503u;
		const double noise = double(hash >> 8) / double(1u << 24) - 0.5;
		return 0.5 * envelope * (0.7 * std::sin(2.0 * M_PI * (channel == 0 ? 60.0 : 85.0) * beat / kRate) + 0.6 * noise);
	}
};

} // namespace

// Exports of one session, as a host runs them: offline set-up, activation, blocks with the
// automation of "Oversmp" through 1X, 2X, 8X, 4X, 1X and Auto (changes inside blocks and at a
// block's start), then deactivation. Three exports on one instance, one on a fresh instance given
// the state saved after them and one on a fresh instance that played in real time first, in
// min-phase and linear-phase oversampling: every export equals the first on both channels,
// through every change of oversampling, whatever chains the instance ran before.
TEST(CAudioWrapperVSTEngine, RepeatedExportsWithAutomatedOversamplingAreTheSame)
{
	constexpr double kRate = CAutomatedExport::kRate;
	// The host's block: one engine slice, and two (Ardour's periods).
	int32 block = 512;
	struct CCase
	{
		int32 block;
		bool isLinearPhase;
	};
	for (const CCase& c : {CCase{512, false}, CCase{512, true}, CCase{1024, false}, CCase{1024, true}})
	{
		block = c.block;
		const bool isLinearPhase = c.isLinearPhase;
		SCOPED_TRACE(std::string(isLinearPhase ? "linear phase, " : "minimum phase, ") + std::to_string(block));
		std::vector<std::vector<std::vector<double>>> exports;
		std::vector<std::uint8_t> state;
		{
			CProductPlugin plugin;
			plugin.setLinearPhase(isLinearPhase);
			plugin.start(kOffline, block, kRate);
			for (int e = 0; e < 3; ++e)
			{
				if (e > 0)
					plugin.restart(kOffline, block, kRate);
				exports.push_back(CAutomatedExport::render(plugin, block));
			}
			state = plugin.state();
		}
		{
			CProductPlugin reopened;
			reopened.setLinearPhase(isLinearPhase);
			ASSERT_EQ(reopened.setState(state), kResultOk);
			reopened.start(kOffline, block, kRate);
			exports.push_back(CAutomatedExport::render(reopened, block));
		}
		{
			// Played in real time first, at 8X and then 2X, as a user listens before exporting.
			CProductPlugin played;
			played.setLinearPhase(isLinearPhase);
			ASSERT_EQ(played.setState(state), kResultOk);
			played.start(kRealtime, block, kRate);
			const ParamID oversampling = played.paramId(u"Oversmp");
			CSineBlocks sine(block);
			for (int b = 0; b < 40; ++b)
			{
				auto* changes = new CParameterChanges();
				if (b % 20 == 0)
					changes->addQueue(oversampling, {{0, played.normalized(oversampling, b == 0 ? u"8X" : u"2X")}});
				EXPECT_EQ(played.processor()->process(sine.next(changes)), kResultOk);
				changes->release();
			}
			played.restart(kOffline, block, kRate);
			exports.push_back(CAutomatedExport::render(played, block));
		}
		double loudest = 0.0;
		for (const std::vector<double>& channel : exports[0])
			for (const double v : channel)
				loudest = std::max(loudest, std::fabs(v));
		EXPECT_GT(loudest, 0.05) << "the instance plays";
		for (std::size_t e = 1; e < exports.size(); ++e)
		{
			const CAutomatedExport::CDifference difference = CAutomatedExport::compare(exports[0], exports[e]);
			EXPECT_LT(difference.largest, 1e-6) << "export " << e + 1 << (e == 3 ? " (reopened)" : e == 4 ? " (after playing)" : "")
												<< " against the first, from " << difference.first << " s to "
												<< difference.last << " s";
		}
	}
}

// Offline, a change of "Oversmp" is heard from the sample its event came with, wherever the host's
// blocks begin: the session rendered in blocks of 1024 samples from its start sounds as in blocks
// that run 272 or 752 samples off that grid (a host's cycles cut once by its pre-roll) or in
// blocks of another size, with or without the values at every block's edges, in min-phase and
// linear-phase oversampling.
TEST(CAudioWrapperVSTEngine, AnOfflineRenderWithAutomatedOversamplingIsTheSameWhereverTheHostsBlocksBegin)
{
	constexpr double kRate = CAutomatedExport::kRate;
	struct CGrid
	{
		int32 block;
		int32 first;
	};
	for (const bool isLinearPhase : {false, true})
		for (const bool withEdgePoints : {false, true})
		{
			SCOPED_TRACE(std::string(isLinearPhase ? "linear phase" : "minimum phase") + (withEdgePoints ? ", edge points" : ""));
			CAutomatedExport::CRender reference;
			for (const CGrid& grid : {CGrid{1024, 1024}, CGrid{1024, 272}, CGrid{1024, 752}, CGrid{512, 100}, CGrid{333, 333}})
			{
				SCOPED_TRACE("blocks of " + std::to_string(grid.block) + ", the first " + std::to_string(grid.first));
				CProductPlugin plugin;
				plugin.setLinearPhase(isLinearPhase);
				plugin.start(kOffline, 1024, kRate);
				CAutomatedExport::CRender render = CAutomatedExport::render(plugin, grid.block, grid.first, withEdgePoints);
				if (reference.empty())
				{
					reference = std::move(render);
					continue;
				}
				const CAutomatedExport::CDifference difference = CAutomatedExport::compare(reference, render);
				EXPECT_LT(difference.largest, 1e-6) << "from " << difference.first << " s to " << difference.last << " s";
			}
		}
}

// A session reopened as Ardour exports it, with the plug-in's state saved after an export (Oversmp
// at Auto): the host's process thread, not the main thread, plays real-time blocks at Auto (1X in
// real time) or at another level until the task thread has built that level's chains; it then
// stops and restarts processing and the activation, plays real-time blocks at the export's first
// level and renders with the offline mode given in the blocks alone (no new set-up). In
// min-phase and linear-phase oversampling the export equals that of a fresh instance given the
// state and set up offline, whatever chains the task thread built or left waiting meanwhile, and
// also with the task thread held through it all (the idle level's chains only asked for). A
// guard of the reopened export's independence of what ran before it.
ZEM_THREAD_TEST(CAudioWrapperVSTEngine, AReopenedSessionExportsAsAFreshInstanceConcurrentlyWithTheTaskThread)
{
	constexpr double kRate = CAutomatedExport::kRate;
	constexpr int32 kBlock = 1024;
	for (const bool isLinearPhase : {false, true})
	{
		SCOPED_TRACE(isLinearPhase ? "linear phase" : "minimum phase");
		std::vector<std::uint8_t> state;
		{
			CProductPlugin exported;
			exported.setLinearPhase(isLinearPhase);
			exported.start(kOffline, kBlock, kRate);
			CAutomatedExport::render(exported, kBlock);
			state = exported.state();
		}
		CAutomatedExport::CRender reference;
		{
			CProductPlugin fresh;
			fresh.setLinearPhase(isLinearPhase);
			ASSERT_EQ(fresh.setState(state), kResultOk);
			fresh.start(kOffline, kBlock, kRate);
			reference = CAutomatedExport::render(fresh, kBlock);
		}
		// The level of the idle blocks, the stages they run once the task thread built the chains,
		// and whether the task thread is held meanwhile (the chains then only asked for).
		struct CIdle
		{
			const char16_t* level;
			std::int32_t stages;
			bool isTaskThreadHeld;
		};
		for (const CIdle& idle : {CIdle{u"Auto", 0, false}, CIdle{u"8X", 6, false}, CIdle{u"2X", 2, false}, CIdle{u"4X", 0, true}})
		{
			SCOPED_TRACE(std::string("idle at ") + (idle.level[0] == u'A' ? "Auto" : std::to_string(idle.level[0] - u'0') + "X")
				+ (idle.isTaskThreadHeld ? ", task thread held" : ""));
			CProductPlugin reopened;
			reopened.setLinearPhase(isLinearPhase);
			ASSERT_EQ(reopened.loadSession(state), kResultOk);
			reopened.start(kRealtime, kBlock, kRate);
			const ParamID oversampling = reopened.paramId(u"Oversmp");
			CSineBlocks silence(kBlock, kRealtime, 0.0);
			const auto realtimeBlock = [&](const char16_t* level) {
				auto* changes = new CParameterChanges();
				changes->addQueue(oversampling, {{0, reopened.normalized(oversampling, level)}});
				EXPECT_EQ(reopened.processor()->process(silence.next(changes)), kResultOk);
				changes->release();
			};
			CAutomatedExport::CRender render;
			if (idle.isTaskThreadHeld)
				CAudioWrapperTaskThread::haltAll();
			std::thread process([&] {
				const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
				int blocks = 0;
				do
				{
					realtimeBlock(idle.level);
					std::this_thread::yield();
				} while ((idle.isTaskThreadHeld ? ++blocks < 20 : reopened.liveStages() != idle.stages)
					&& std::chrono::steady_clock::now() < deadline);
				EXPECT_EQ(reopened.liveStages(), idle.stages) << "the idle level's chains came from the task thread";
				reopened.processor()->setProcessing(0);
				reopened.component()->setActive(0);
				reopened.component()->setActive(1);
				reopened.processor()->setProcessing(1);
				for (int b = 0; b < 3; ++b)
					realtimeBlock(u"1X");
				render = CAutomatedExport::render(reopened, kBlock);
			});
			process.join();
			if (idle.isTaskThreadHeld)
				CAudioWrapperTaskThread::resumeAll();
			const CAutomatedExport::CDifference difference = CAutomatedExport::compare(reference, render);
			EXPECT_LT(difference.largest, 1e-6) << "from " << difference.first << " s to " << difference.last << " s";
		}
	}
}

// Vintage is one setting for every channel group; the host sees it as "1Vintag" to "4Vintag". A
// value the host sets on any of them is the setting: the engine's, the sound's and every one of
// the four's. The host hears of the three it did not set: after its own call with
// restartComponent(kParamValuesChanged), and as edits when its automation brings the value. The
// state saved after it restores vintage.
TEST(CAudioWrapperVSTEngine, TheFourVintageParametersAreOneSetting)
{
	ASSERT_EQ(CMainLoop::main(), nullptr);
	std::vector<std::uint8_t> saved;
	{
		CProductPlugin plugin;
		plugin.start(kRealtime, 256);
		const ParamID ids[] = {plugin.paramId(u"1Vintag"), plugin.paramId(u"2Vintag"), plugin.paramId(u"3Vintag"),
			plugin.paramId(u"4Vintag")};
		const auto expectEveryOneReads = [&](double value) {
			for (const ParamID id : ids)
				EXPECT_EQ(plugin.controller()->getParamNormalized(id), value) << id;
		};
		CAudioParam* vintage = plugin.engine().getCollector()->findParam(CString("plugin.modMain.modKespCompressor.vintcomp"));
		ASSERT_NE(vintage, nullptr);
		const auto engineValue = [&] {
			CAudioParamLock lock(vintage, nullptr);
			const double* value = vintage->currentValues.getElement(0, 0);
			return value != nullptr ? *value : -1.0;
		};

		{
			CComponentHandler::CHostCall call(*plugin.handler);
			ASSERT_EQ(plugin.controller()->setParamNormalized(ids[2], 1.0), kResultOk);
		}
		EXPECT_EQ(engineValue(), 1.0);
		expectEveryOneReads(1.0);
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
		while (plugin.restarts(kParamValuesChanged) == 0 && std::chrono::steady_clock::now() < deadline)
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		EXPECT_EQ(plugin.restarts(kParamValuesChanged), 1);
		EXPECT_EQ(plugin.handler->count("restart 4 inside a host call"), 0);

		// Automation of "4Vintag" switches the sound's vintage off; the host gets the other three.
		plugin.handler->clearCalls();
		CSineBlocks blocks(256);
		auto* changes = new CParameterChanges();
		changes->addQueue(ids[3], {{0, 0.0}});
		ASSERT_EQ(plugin.processor()->process(blocks.next(changes)), kResultOk);
		changes->release();
		ASSERT_EQ(plugin.processor()->process(blocks.next()), kResultOk);
		EXPECT_EQ(plugin.processingValue("modKespCompressor.vintcomp"), 0.0);
		EXPECT_EQ(engineValue(), 0.0);
		expectEveryOneReads(0.0);
		for (int i = 0; i < 3; ++i)
			EXPECT_EQ(plugin.handler->count("perform " + std::to_string(ids[i]) + " 0.0000"), 1) << ids[i];
		EXPECT_EQ(plugin.handler->count("perform " + std::to_string(ids[3]) + " 0.0000"), 0) << "its own automation";

		ASSERT_EQ(plugin.controller()->setParamNormalized(ids[1], 1.0), kResultOk);
		auto* stream = new CMemoryStream();
		ASSERT_EQ(plugin.component()->getState(stream), kResultOk);
		saved = stream->bytes();
		stream->release();
	}
	CProductPlugin fresh;
	auto* stream = new CMemoryStream(std::move(saved));
	ASSERT_EQ(fresh.component()->setState(stream), kResultOk);
	stream->release();
	for (const char16_t* title : {u"1Vintag", u"2Vintag", u"3Vintag", u"4Vintag"})
		EXPECT_EQ(fresh.controller()->getParamNormalized(fresh.paramId(title)), 1.0);
}

// Earlier versions wrote a value the host set on "2Vintag" to channel group 1 of vintage, which
// every group reads from group 0. A state holding such a row loads, with the vintage it sounded
// with (group 0's), and the next state saved has that row no more.
TEST(CAudioWrapperVSTEngine, AStateWithVintageInAnotherGroupLoads)
{
	const char* name = "plugin.modMain.modKespCompressor.vintcomp";
	std::vector<std::uint8_t> saved;
	{
		CProductPlugin plugin;
		CAudioParam* vintage = plugin.engine().getCollector()->findParam(CString(name));
		ASSERT_NE(vintage, nullptr);
		vintage->setElementValue(1, 0, nullptr, nullptr, 1.0);
		{
			CAudioParamLock lock(vintage, nullptr);
			ASSERT_EQ(vintage->currentValues.groupCount, 2);
		}
		auto* stream = new CMemoryStream();
		ASSERT_EQ(plugin.component()->getState(stream), kResultOk);
		saved = stream->bytes();
		stream->release();
	}
	CProductPlugin fresh;
	CAudioParam* vintage = fresh.engine().getCollector()->findParam(CString(name));
	ASSERT_NE(vintage, nullptr);
	vintage->setElementValue(0, 0, nullptr, nullptr, 1.0);
	auto* stream = new CMemoryStream(std::move(saved));
	EXPECT_EQ(fresh.component()->setState(stream), kResultOk);
	stream->release();
	{
		CAudioParamLock lock(vintage, nullptr);
		EXPECT_EQ(*vintage->currentValues.getElement(0, 0), 0.0);
		EXPECT_LE(vintage->currentValues.groupCount, 1);
	}
	for (const char16_t* title : {u"1Vintag", u"2Vintag", u"3Vintag", u"4Vintag"})
		EXPECT_EQ(fresh.controller()->getParamNormalized(fresh.paramId(title)), 0.0);
}

// No editor, no host run loop: 1,000 blocks with a change every 100 on "Oversmp", "1Vintag" and
// the program. Offline every change is in the sound at the next block; in real time the engine's
// own thread serves the work (the longest wait, in milliseconds, is recorded).
TEST(CAudioWrapperVSTEngine, DeferredWorkRunsWithoutAnEditor)
{
	for (const int32 mode : {kOffline, kRealtime})
	{
		CProductPlugin plugin;
		plugin.start(mode, 128);
		const ParamID oversampling = plugin.paramId(u"Oversmp");
		const ParamID vintage = plugin.paramId(u"1Vintag");
		struct CChange
		{
			ParamID id;
			double value;
			std::int32_t stages;
			double vintage;
		};
		const CChange changes[] = {
			{oversampling, plugin.normalized(oversampling, u"4X"), 4, -1.0},
			{vintage, 1.0, -1, 1.0},
			{999, plugin.programNormalized(plugin.program("Drum Slam")), 2, -1.0},
			{oversampling, plugin.normalized(oversampling, u"8X"), 6, -1.0},
			{vintage, 0.0, -1, 0.0},
			{999, plugin.programNormalized(plugin.program("Bright Limiter")), 4, -1.0},
			{oversampling, plugin.normalized(oversampling, u"1X"), 0, -1.0},
			{vintage, 1.0, -1, 1.0},
			{999, plugin.programNormalized(plugin.program("Smooth Vocals")), 0, -1.0},
		};
		CSineBlocks blocks(128, mode);
		double longestMs = 0.0;
		int block = 0;
		// Oversampling: the up-sampler runs the chain of the new factor, or at 1X the graph switched
		// it out (its bypass state follows the processing value at once); vintage: the processing
		// value, with the triode's rest state searched in place (offline) or by its worker.
		const auto inSound = [&](const CChange& change) {
			if (change.stages > 0)
				return plugin.liveStages() == change.stages;
			if (change.stages == 0)
				return plugin.processingValue("oversampling") == 1.0;
			return plugin.processingValue("modKespCompressor.vintcomp") == change.vintage;
		};
		for (const CChange& change : changes)
		{
			for (; block % 100 != 99; ++block)
				ASSERT_EQ(plugin.processor()->process(blocks.next()), kResultOk);
			// The host's automation reaches the processor in a block; a program picked from the host's
			// menu reaches the controller on the main thread.
			auto* queue = new CParameterChanges();
			if (change.id == 999)
				ASSERT_EQ(plugin.controller()->setParamNormalized(999, change.value), kResultOk);
			else
				queue->addQueue(change.id, {{64, change.value}});
			const auto changedAt = std::chrono::steady_clock::now();
			ASSERT_EQ(plugin.processor()->process(blocks.next(queue)), kResultOk);
			++block;
			queue->release();
			if (mode == kOffline)
			{
				ASSERT_EQ(plugin.processor()->process(blocks.next()), kResultOk);
				++block;
				EXPECT_TRUE(inSound(change)) << "offline change before block " << block << " live " << plugin.liveStages();
				continue;
			}
			// Real time: blocks go on as the host's audio thread runs them.
			while (!inSound(change) && std::chrono::steady_clock::now() - changedAt < std::chrono::seconds(10))
			{
				ASSERT_EQ(plugin.processor()->process(blocks.next()), kResultOk);
				++block;
			}
			EXPECT_TRUE(inSound(change)) << "change before block " << block << " live " << plugin.liveStages();
			longestMs = std::max(longestMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - changedAt).count());
		}
		for (; block < 1000; ++block)
			ASSERT_EQ(plugin.processor()->process(blocks.next()), kResultOk);
		if (mode == kRealtime)
			::testing::Test::RecordProperty("longest_wait_ms", std::to_string(longestMs));
	}
}

// setProcessing off and on, as hosts may call it on their audio thread between two blocks: no
// heap call and no lock waited for, and the sound starts afresh: with the vintage preset, the
// second run of a signal equals the first (the triode's rest state was there from the first
// sample of both). On the main thread the switch on is an activation anew, with the same sound.
ZEM_THREAD_TEST(CAudioWrapperVSTEngine, ProcessingOffAndOnIsLightAndRestartsTheSound)
{
	for (const bool isOnTheAudioThread : {true, false})
	{
		SCOPED_TRACE(isOnTheAudioThread ? "on the audio thread" : "on the main thread");
		CProductPlugin plugin;
		ASSERT_EQ(plugin.controller()->setParamNormalized(999, plugin.programNormalized(plugin.program("Vintage Bus Compressor"))), kResultOk);
		plugin.start(kRealtime, 256);
		const auto run = [&] {
			CSineBlocks blocks(256);
			std::vector<double> out;
			for (int b = 0; b < 100; ++b)
			{
				plugin.processor()->process(blocks.next());
				for (int i = 0; i < 256; ++i)
					out.push_back(blocks.buffers.sample(2, 0, i));
			}
			return out;
		};
		const std::vector<double> first = run();
		if (isOnTheAudioThread)
		{
			CAllocationCounts counts;
			std::thread audio([&] {
				CAudioThread::mark(true);
				{
					CAllocationScope scope;
					for (int i = 0; i < 5; ++i)
					{
						EXPECT_EQ(plugin.processor()->setProcessing(0), kResultOk);
						EXPECT_EQ(plugin.processor()->setProcessing(1), kResultOk);
					}
					counts = scope.counts();
				}
				CAudioThread::mark(false);
			});
			audio.join();
			if (allocationHookActive())
			{
				EXPECT_EQ(counts.heapCalls, 0u);
				EXPECT_EQ(counts.mutexWaits, 0u);
			}
		}
		else
			for (int i = 0; i < 5; ++i)
			{
				ASSERT_EQ(plugin.processor()->setProcessing(0), kResultOk);
				ASSERT_EQ(plugin.processor()->setProcessing(1), kResultOk);
			}
		const std::vector<double> second = run();
		ASSERT_EQ(first.size(), second.size());
		double largest = 0.0;
		for (std::size_t i = 0; i < first.size(); ++i)
			largest = std::max(largest, std::fabs(first[i] - second[i]));
		EXPECT_LT(largest, 1e-6);
	}
}

// The largest difference of two renders of every channel, and the first sample (of any
// channel) that differs by more than 1e-6.
struct CRenderDifference
{
	double largest = 0.0;
	std::size_t first = std::numeric_limits<std::size_t>::max();
	int channel = -1;
};
CRenderDifference compareRenders(const std::vector<std::vector<double>>& a, const std::vector<std::vector<double>>& b)
{
	CRenderDifference result;
	EXPECT_EQ(a.size(), b.size()) << "channel counts";
	for (std::size_t c = 0; c < a.size() && c < b.size(); ++c)
	{
		EXPECT_EQ(a[c].size(), b[c].size()) << "lengths of channel " << c;
		for (std::size_t i = 0; i < a[c].size() && i < b[c].size(); ++i)
		{
			const double difference = std::fabs(a[c][i] - b[c][i]);
			if (difference > 1e-6 && i < result.first)
				result.first = i;
			if (difference > result.largest)
			{
				result.largest = difference;
				result.channel = int(c);
			}
		}
	}
	return result;
}

// Blocks of a sine through an instance, every output channel kept.
void renderInto(CProductPlugin& plugin, CSineBlocks& sine, int frames, int blocks, std::vector<std::vector<double>>& out)
{
	for (int b = 0; b < blocks; ++b)
	{
		EXPECT_EQ(plugin.processor()->process(sine.next()), kResultOk);
		for (std::size_t c = 0; c < out.size(); ++c)
			for (int i = 0; i < frames; ++i)
				out[c].push_back(sine.buffers.sample(2, int(c), i));
	}
}

// A host activates an instance again before its next export (or after a change of its audio
// settings): the instance then plays as a fresh one given its state does, whatever it played
// before, so that a second export equals the first. A fresh instance plays its state from the
// first sample on every channel, with each channel's triode stage at rest and no fade into
// vintage, whether the host loads the state before the set-up (a session load) or between the
// set-up and the activation. With vintage on, mono and stereo, in real time and offline, at the
// same and at another block size and sample rate.
TEST(CAudioWrapperVSTEngine, AReactivatedVintageInstanceSoundsAsAFreshOne)
{
	struct CCase
	{
		const char* name;
		int32 mode;
		int32 firstBlock;
		double firstRate;
		int32 block;
		double rate;
		// The fresh instance gets the state after setupProcessing, before setActive(true).
		bool isStateLoadedWhenSetUp;
		int channels;
	};
	const CCase cases[] = {
		{"real time", kRealtime, 256, 48000.0, 256, 48000.0, false, 2},
		{"real time, state after the set-up", kRealtime, 256, 48000.0, 256, 48000.0, true, 2},
		{"offline, state after the set-up", kOffline, 512, 48000.0, 512, 48000.0, true, 2},
		{"new rate and block, state after the set-up", kRealtime, 256, 48000.0, 64, 96000.0, true, 2},
		{"session load, 48 kHz, 512", kRealtime, 512, 48000.0, 512, 48000.0, false, 2},
		{"session load, 44.1 kHz, 64", kRealtime, 64, 44100.0, 64, 44100.0, false, 2},
		{"session load, 96 kHz, 4096", kRealtime, 4096, 96000.0, 4096, 96000.0, false, 2},
		{"44.1 kHz, 4096, state after the set-up", kRealtime, 512, 48000.0, 4096, 44100.0, true, 2},
		{"offline session load, 44.1 kHz, 1024", kOffline, 1024, 44100.0, 1024, 44100.0, false, 2},
		{"mono session load, 48 kHz, 512", kRealtime, 512, 48000.0, 512, 48000.0, false, 1},
		{"mono session load, 44.1 kHz, 4096", kRealtime, 4096, 44100.0, 4096, 44100.0, false, 1},
		{"mono, 96 kHz, 64, state after the set-up", kRealtime, 256, 48000.0, 64, 96000.0, true, 1},
	};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.name);
		// At least 0.1 s, and two blocks.
		const int blocks = std::max(2, int(std::ceil(0.1 * c.rate / c.block)));
		const auto render = [&](CProductPlugin& plugin) {
			CSineBlocks sine(c.block, c.mode, 0.5, c.channels);
			std::vector<std::vector<double>> out(std::size_t(c.channels));
			renderInto(plugin, sine, c.block, blocks, out);
			return out;
		};
		std::vector<std::uint8_t> state;
		std::vector<std::vector<double>> reactivated;
		std::vector<std::vector<double>> secondExport;
		{
			CProductPlugin played;
			ASSERT_EQ(played.controller()->setParamNormalized(played.paramId(u"1Vintag"), 1.0), kResultOk);
			played.start(c.mode, c.firstBlock, c.firstRate, {}, c.channels);
			CSineBlocks sine(c.firstBlock, c.mode, 0.5, c.channels);
			const int firstBlocks = std::max(2, int(std::ceil(0.1 * c.firstRate / c.firstBlock)));
			for (int b = 0; b < firstBlocks; ++b)
				ASSERT_EQ(played.processor()->process(sine.next()), kResultOk);
			state = played.state();
			played.restart(c.mode, c.block, c.rate, c.channels);
			reactivated = render(played);
			played.restart(c.mode, c.block, c.rate, c.channels);
			secondExport = render(played);
		}
		std::vector<std::vector<double>> fresh;
		{
			CProductPlugin loaded;
			if (c.isStateLoadedWhenSetUp)
				loaded.start(c.mode, c.block, c.rate, [&] { EXPECT_EQ(loaded.setState(state), kResultOk); }, c.channels);
			else
			{
				ASSERT_EQ(loaded.loadSession(state), kResultOk);
				loaded.start(c.mode, c.block, c.rate, {}, c.channels);
			}
			EXPECT_EQ(loaded.controller()->getParamNormalized(loaded.paramId(u"1Vintag")), 1.0);
			fresh = render(loaded);
		}
		for (const std::vector<double>& channel : fresh)
		{
			double loudest = 0.0;
			for (const double v : channel)
				loudest = std::max(loudest, std::fabs(v));
			EXPECT_GT(loudest, 0.01) << "every channel plays";
		}
		// 32-bit output: the instances' anti-denormal noise may tip a rounding.
		const CRenderDifference fromFresh = compareRenders(reactivated, fresh);
		EXPECT_LT(fromFresh.largest, 1e-6) << "re-activated against fresh, channel " << fromFresh.channel << ", from sample "
										   << fromFresh.first;
		const CRenderDifference fromFirst = compareRenders(secondExport, reactivated);
		EXPECT_LT(fromFirst.largest, 1e-6) << "second export against the first, channel " << fromFirst.channel
										   << ", from sample " << fromFirst.first;
	}
}

// A host calls setActive(true) on an instance that is already active, with neither a set-up nor
// a state load since the activation: nothing changes. Two instances play the same sine, one gets
// the extra call between two blocks; both render the same on every channel from then on, at 1X,
// 2X and 8X, and at 8X in linear phase (whose latency padding a reset would empty).
TEST(CAudioWrapperVSTEngine, ASecondActivationWithNothingNewChangesNothing)
{
	struct CCase
	{
		const char16_t* factor;
		bool isLinearPhase;
	};
	const CCase cases[] = {{u"1X", false}, {u"2X", false}, {u"8X", false}, {u"8X", true}};
	constexpr int kBlock = 256;
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(::testing::Message() << "factor " << (c.factor[0] - u'0') << "X, linear phase " << c.isLinearPhase);
		const auto render = [&](bool isActivatedTwice) {
			CProductPlugin plugin;
			plugin.setLinearPhase(c.isLinearPhase);
			const ParamID oversampling = plugin.paramId(u"Oversmp");
			EXPECT_EQ(plugin.controller()->setParamNormalized(oversampling, plugin.normalized(oversampling, c.factor)), kResultOk);
			plugin.start(kRealtime, kBlock);
			CSineBlocks sine(kBlock);
			std::vector<std::vector<double>> out(2);
			renderInto(plugin, sine, kBlock, 10, out);
			if (isActivatedTwice)
			{
				EXPECT_EQ(plugin.component()->setActive(1), kResultOk);
			}
			renderInto(plugin, sine, kBlock, 20, out);
			return out;
		};
		const std::vector<std::vector<double>> once = render(false);
		const std::vector<std::vector<double>> twice = render(true);
		// 32-bit output: the instances' anti-denormal noise may tip a rounding.
		const CRenderDifference difference = compareRenders(twice, once);
		EXPECT_LT(difference.largest, 1e-6) << "channel " << difference.channel << ", from sample " << difference.first
											<< " (the call came before sample " << 10 * kBlock << ")";
	}
}

// A host that automates a parameter from the start of a render sends its value at offset 0 of the
// first block after the activation: the value is in effect from the first sample, as one set
// before the activation is, with no fade from the value the instance had before. A fresh
// instance given the value before its activation and one given it with the first block render
// the same, for the threshold (which moves the make-up gain), the output gain, the ratio and the
// dry mix, in both phases of oversampling, in real time and offline, up from the default and back
// down to it, and for vintage switched on offline (where its rest state is searched in place).
TEST(CAudioWrapperVSTEngine, AValueAutomatedFromTheFirstSampleIsInEffectFromIt)
{
	struct CCase
	{
		const char16_t* title;
		// Set before the activation in both instances (null: the default).
		const char16_t* earlier;
		const char16_t* value;
		bool isLinearPhase;
		int32 mode;
	};
	const CCase cases[] = {
		{u"1Thresh", nullptr, u"-30", false, kRealtime},
		{u"1Thresh", nullptr, u"-30", true, kRealtime},
		{u"1Thresh", u"-30", u"0", false, kOffline},
		{u"1Thresh", u"-30", u"0", true, kOffline},
		{u"1OGain", nullptr, u"6", false, kRealtime},
		{u"1OGain", nullptr, u"6", true, kOffline},
		{u"1Ratio", nullptr, u"8", false, kOffline},
		{u"1Ratio", nullptr, u"8", true, kRealtime},
		{u"1DryMix", nullptr, u"40", false, kRealtime},
		{u"1DryMix", nullptr, u"40", true, kOffline},
		{u"1Vintag", nullptr, u"On", false, kOffline},
	};
	constexpr int kBlock = 512;
	// Past the longest cross-fade.
	constexpr int kBlocks = 6;
	for (const CCase& c : cases)
	{
		std::string name;
		for (const char16_t* letter = c.title; *letter != 0; ++letter)
			name += char(*letter);
		SCOPED_TRACE(::testing::Message() << name << ", linear phase " << c.isLinearPhase
										  << (c.mode == kOffline ? ", offline" : ", real time"));
		enum class How
		{
			Set,
			Automated,
			Left,
		};
		const auto render = [&](How how) {
			CProductPlugin plugin;
			plugin.setLinearPhase(c.isLinearPhase);
			const ParamID id = plugin.paramId(c.title);
			const double value = plugin.normalized(id, c.value);
			if (c.earlier != nullptr)
			{
				EXPECT_EQ(plugin.controller()->setParamNormalized(id, plugin.normalized(id, c.earlier)), kResultOk);
			}
			if (how == How::Set)
			{
				EXPECT_EQ(plugin.controller()->setParamNormalized(id, value), kResultOk);
			}
			plugin.start(c.mode, kBlock);
			CSineBlocks sine(kBlock, c.mode, 0.5);
			std::vector<std::vector<double>> out(2);
			auto* changes = new CParameterChanges();
			changes->addQueue(id, {{0, value}});
			EXPECT_EQ(plugin.processor()->process(sine.next(how == How::Automated ? changes : nullptr)), kResultOk);
			changes->release();
			for (std::size_t ch = 0; ch < out.size(); ++ch)
				for (int i = 0; i < kBlock; ++i)
					out[ch].push_back(sine.buffers.sample(2, int(ch), i));
			renderInto(plugin, sine, kBlock, kBlocks - 1, out);
			if (how != How::Left)
			{
				EXPECT_NEAR(plugin.controller()->getParamNormalized(id), value, 1e-9);
			}
			return out;
		};
		const std::vector<std::vector<double>> set = render(How::Set);
		const std::vector<std::vector<double>> automated = render(How::Automated);
		// The value is one the sound shows.
		EXPECT_GT(compareRenders(set, render(How::Left)).largest, 1e-3);
		// 32-bit output: the instances' anti-denormal noise may tip a rounding.
		const CRenderDifference difference = compareRenders(automated, set);
		EXPECT_LT(difference.largest, 1e-6) << "channel " << difference.channel << ", from sample " << difference.first;
	}
}

// A host stops processing while automation plays: each parameter changed in one block and again
// in the next, while the cross-fade to the first change still runs; then processing off and on
// (or, in between, the instance deactivated and activated again). Afterwards the instance plays
// the values it reports: it renders as a fresh instance given those values before its
// activation does. Several parameters at once, at three rates, with and without oversampling.
TEST(CAudioWrapperVSTEngine, AfterAStopTheInstancePlaysTheValuesItReports)
{
	struct CPoint
	{
		const char16_t* title;
		// A change in the first block, and one in the second within the fade of the first.
		int32 firstOffset;
		double first;
		int32 secondOffset;
		double second;
	};
	struct CCase
	{
		const char* name;
		double rate;
		// Set before the activation in both instances (null: the default).
		const char16_t* oversampling;
		bool isReactivated;
		std::vector<CPoint> points;
	};
	const std::vector<CPoint> threshold = {{u"1Thresh", 100, 0.2, 300, 0.8}};
	const std::vector<CPoint> several = {
		{u"1Thresh", 400, 0.2, 100, 0.8},
		{u"1OGain", 200, 0.8, 50, 0.35},
		{u"1DryMix", 300, 0.3, 150, 0.1},
		{u"1Ratio", 450, 0.9, 20, 0.4},
	};
	const CCase cases[] = {
		{"threshold, 96 kHz", 96000.0, nullptr, false, threshold},
		{"threshold, 96 kHz, reactivated", 96000.0, nullptr, true, threshold},
		{"threshold, 96 kHz, 4X", 96000.0, u"4X", false, threshold},
		{"several, 44.1 kHz", 44100.0, nullptr, false, several},
		{"several, 44.1 kHz, reactivated", 44100.0, nullptr, true, several},
		{"several, 48 kHz", 48000.0, nullptr, false, several},
		{"several, 48 kHz, 2X, reactivated", 48000.0, u"2X", true, several},
		{"several, 96 kHz, 8X", 96000.0, u"8X", false, several},
	};
	constexpr int kBlock = 512;
	// Past the longest cross-fade.
	constexpr int kBlocks = 6;
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.name);
		const auto prepare = [&](CProductPlugin& plugin) {
			if (c.oversampling != nullptr)
			{
				const ParamID id = plugin.paramId(u"Oversmp");
				EXPECT_EQ(plugin.controller()->setParamNormalized(id, plugin.normalized(id, c.oversampling)), kResultOk);
			}
		};
		CProductPlugin stopped;
		prepare(stopped);
		stopped.start(kRealtime, kBlock, c.rate);
		CSineBlocks before(kBlock);
		for (int block = 0; block < 2; ++block)
		{
			auto* changes = new CParameterChanges();
			for (const CPoint& point : c.points)
			{
				const ParamID id = stopped.paramId(point.title);
				changes->addQueue(id, {{block == 0 ? point.firstOffset : point.secondOffset, block == 0 ? point.first : point.second}});
			}
			EXPECT_EQ(stopped.processor()->process(before.next(changes)), kResultOk);
			changes->release();
		}
		ASSERT_EQ(stopped.processor()->setProcessing(0), kResultOk);
		if (c.isReactivated)
		{
			ASSERT_EQ(stopped.component()->setActive(0), kResultOk);
			ASSERT_EQ(stopped.component()->setActive(1), kResultOk);
		}
		ASSERT_EQ(stopped.processor()->setProcessing(1), kResultOk);
		CSineBlocks sine(kBlock);
		std::vector<std::vector<double>> out(2);
		renderInto(stopped, sine, kBlock, kBlocks, out);

		CProductPlugin fresh;
		prepare(fresh);
		for (const CPoint& point : c.points)
		{
			const ParamID id = stopped.paramId(point.title);
			const double reported = stopped.controller()->getParamNormalized(id);
			EXPECT_NEAR(reported, point.second, 0.01) << "the host's value";
			EXPECT_EQ(fresh.controller()->setParamNormalized(id, reported), kResultOk);
		}
		fresh.start(kRealtime, kBlock, c.rate);
		CSineBlocks freshSine(kBlock);
		std::vector<std::vector<double>> expected(2);
		renderInto(fresh, freshSine, kBlock, kBlocks, expected);
		// 32-bit output: the instances' anti-denormal noise may tip a rounding.
		const CRenderDifference difference = compareRenders(out, expected);
		EXPECT_LT(difference.largest, 1e-6) << "channel " << difference.channel << ", from sample " << difference.first;
	}
}

namespace {

// How a host stops and starts the stream.
enum class Restart
{
	// Processing off and on, on the host's main thread.
	Processing,
	// Processing off and on, on a thread of the host's own (its audio thread, between two blocks).
	ProcessingOnTheAudioThread,
	// Processing off, the instance deactivated and activated again, processing on.
	Activation,
};

// Something switched while the stream played, before the stop.
struct CRestartSwitch
{
	const char* name;
	const char16_t* title;
	const char16_t* value;
	// Set by the host between the last block and the stop (and the state read, as a host saving
	// its session does); else automated in the last block, 100 samples before its end.
	bool isSetBetweenBlocks;
};

// The largest difference between what an instance renders after the switch, a stop and a start,
// with the threshold automated from the first sample (-30 dB before, -40 dB after), and what a
// fresh instance given the state renders from its start with the same automation.
CRenderDifference restartAgainstFresh(const CRestartSwitch& s, int32 mode, Restart how)
{
	constexpr int kBlock = 512;
	// Past the longest cross-fade.
	constexpr int kBlocks = 6;
	const auto render = [&](CProductPlugin& plugin, CSineBlocks& sine) {
		const ParamID threshold = plugin.paramId(u"1Thresh");
		auto* changes = new CParameterChanges();
		changes->addQueue(threshold, {{0, plugin.normalized(threshold, u"-40")}});
		EXPECT_EQ(plugin.processor()->process(sine.next(changes)), kResultOk);
		changes->release();
		std::vector<std::vector<double>> out(2);
		for (std::size_t ch = 0; ch < out.size(); ++ch)
			for (int i = 0; i < kBlock; ++i)
				out[ch].push_back(sine.buffers.sample(2, int(ch), i));
		renderInto(plugin, sine, kBlock, kBlocks - 1, out);
		return out;
	};
	CProductPlugin played;
	const ParamID threshold = played.paramId(u"1Thresh");
	EXPECT_EQ(played.controller()->setParamNormalized(threshold, played.normalized(threshold, u"-30")), kResultOk);
	played.start(mode, kBlock);
	CSineBlocks sine(kBlock, mode);
	{
		std::vector<std::vector<double>> before(2);
		renderInto(played, sine, kBlock, 4, before);
	}
	const ParamID id = played.paramId(s.title);
	const double value = played.normalized(id, s.value);
	auto* changes = new CParameterChanges();
	if (!s.isSetBetweenBlocks)
		changes->addQueue(id, {{kBlock - 100, value}});
	EXPECT_EQ(played.processor()->process(sine.next(changes)), kResultOk);
	changes->release();
	if (s.isSetBetweenBlocks)
	{
		EXPECT_EQ(played.controller()->setParamNormalized(id, value), kResultOk);
		// The chains the value chooses are built now.
		played.state();
	}
	const auto switchOffAndOn = [&] {
		EXPECT_EQ(played.processor()->setProcessing(0), kResultOk);
		if (how == Restart::Activation)
		{
			EXPECT_EQ(played.component()->setActive(0), kResultOk);
			EXPECT_EQ(played.component()->setActive(1), kResultOk);
		}
		EXPECT_EQ(played.processor()->setProcessing(1), kResultOk);
	};
	if (how == Restart::ProcessingOnTheAudioThread)
		std::thread(switchOffAndOn).join();
	else
		switchOffAndOn();
	const std::vector<std::uint8_t> state = played.state();
	// The same input as the fresh instance's, from its start (an export of the same span).
	CSineBlocks afterSine(kBlock, mode);
	const std::vector<std::vector<double>> again = render(played, afterSine);

	CProductPlugin fresh;
	EXPECT_EQ(fresh.loadSession(state), kResultOk);
	EXPECT_NEAR(fresh.controller()->getParamNormalized(id), value, 1e-9);
	fresh.start(mode, kBlock);
	CSineBlocks freshSine(kBlock, mode);
	return compareRenders(again, render(fresh, freshSine));
}

} // namespace

// A host that stops and starts the stream (processing off and on, or the instance deactivated
// and activated again, as before an export) starts it afresh, as an activation does: filter,
// envelope and delay states at rest, and the newest values in effect from the first sample, with
// no fade from what played before. Whatever was switched while the stream played (the
// oversampling set by the host between two blocks, vintage or feedback switched on, a value
// whose fade still ran at the stop), the render that follows equals that of a fresh instance
// given the state, in real time and offline, on every channel. Two exports separated by a stop
// and start are then alike too.
TEST(CAudioWrapperVSTEngine, AStreamStartedAgainPlaysAsAFreshInstance)
{
	const CRestartSwitch switches[] = {
		{"oversampling set between blocks", u"Oversmp", u"4X", true},
		{"vintage", u"1Vintag", u"On", false},
		{"feedback", u"1Fback", u"On", false},
		{"threshold still fading", u"1Thresh", u"-20", false},
	};
	for (const CRestartSwitch& s : switches)
		for (const int32 mode : {kRealtime, kOffline})
			for (const Restart how : {Restart::Processing, Restart::Activation})
			{
				SCOPED_TRACE(::testing::Message() << s.name << (mode == kOffline ? ", offline" : ", real time")
												  << (how == Restart::Activation ? ", reactivated" : ", processing off and on"));
				// 32-bit output: the instances' anti-denormal noise may tip a rounding.
				const CRenderDifference difference = restartAgainstFresh(s, mode, how);
				EXPECT_LT(difference.largest, 1e-6) << "channel " << difference.channel << ", from sample " << difference.first;
			}
}

// The same from the host's audio thread, between two blocks, where a restart builds nothing and
// waits for nothing: the stream starts afresh all the same. (A stage whose rest state a worker
// still searches at that moment comes in once it is found, as while the stream plays.)
ZEM_THREAD_TEST(CAudioWrapperVSTEngine, AStreamStartedAgainOnTheAudioThreadPlaysAsAFreshInstance)
{
	const CRestartSwitch switches[] = {
		{"oversampling set between blocks", u"Oversmp", u"4X", true},
		{"feedback", u"1Fback", u"On", false},
		{"threshold still fading", u"1Thresh", u"-20", false},
	};
	for (const CRestartSwitch& s : switches)
	{
		SCOPED_TRACE(s.name);
		// 32-bit output: the instances' anti-denormal noise may tip a rounding.
		const CRenderDifference difference = restartAgainstFresh(s, kRealtime, Restart::ProcessingOnTheAudioThread);
		EXPECT_LT(difference.largest, 1e-6) << "channel " << difference.channel << ", from sample " << difference.first;
	}
}

// Session Bank programs renamed in the preset manager, and filled from factory presets, come
// back from a saved state with their names and values: a fresh instance given the state (as a
// host restores a session: the component's setState, then the controller's setComponentState)
// lists the same program names, and each filled program picked from the host's menu brings the
// values it was filled with. The current program is another one.
TEST(CAudioWrapperVSTEngine, RenamedAndFilledProgramsComeBackWithTheState)
{
	ASSERT_EQ(CMainLoop::main(), nullptr);
	const auto programNames = [](const CProductPlugin& plugin) {
		IUnitInfo* units = nullptr;
		EXPECT_EQ(plugin.component()->queryInterface(IUnitInfo::iid.data(), reinterpret_cast<void**>(&units)), kResultOk);
		std::vector<std::string> names;
		ProgramListInfo list{};
		EXPECT_EQ(units->getProgramListInfo(0, list), kResultOk);
		for (int32 i = 0; i < list.programCount; ++i)
		{
			String128 name{};
			EXPECT_EQ(units->getProgramName(list.id, i, name), kResultOk);
			names.emplace_back(stringFromText16(name, 128).toNarrow().c_str());
		}
		units->release();
		return names;
	};
	const auto hostValues = [](const CProductPlugin& plugin) {
		std::vector<double> values;
		for (int32 i = 0; i < plugin.controller()->getParameterCount(); ++i)
		{
			ParameterInfo info{};
			EXPECT_EQ(plugin.controller()->getParameterInfo(i, info), kResultOk);
			if (info.id != CAudioWrapperVST3::kProgramParamId)
				values.push_back(plugin.controller()->getParamNormalized(info.id));
		}
		return values;
	};
	const auto pick = [](const CProductPlugin& plugin, int32 program) {
		CComponentHandler::CHostCall call(*plugin.handler);
		EXPECT_EQ(plugin.controller()->setParamNormalized(CAudioWrapperVST3::kProgramParamId, plugin.programNormalized(program)), kResultOk);
	};
	const auto factoryIndex = [](const CProductPlugin& plugin, const char* name) {
		const CAudioPresetBank* factory = plugin.engine().getMasterRegistry()->getFactoryBank();
		for (int32 i = 0; i < factory->presets.count(); ++i)
		{
			CString id, text;
			CAudioParamRegistry::splitPresetName(factory->presets[i]->name, id, text);
			if (text.equals(CString(name)))
				return i;
		}
		ADD_FAILURE() << "no factory preset " << name;
		return 0;
	};
	// Program: the factory preset it is filled with (or none), then the name it is given (or none).
	const struct
	{
		int32 program;
		const char* factory;
		const char* name;
	} edits[] = {
		{2, "Drum Slam", nullptr},
		{4, "Electric Guitar", "Guitar Bus"},
		{6, nullptr, "Renamed Only"},
	};
	std::vector<std::uint8_t> saved;
	std::vector<std::string> names;
	std::vector<std::vector<double>> filledValues;
	{
		CProductPlugin plugin;
		CAudioParamRegistry* registry = plugin.engine().getMasterRegistry();
		for (const auto& edit : edits)
		{
			pick(plugin, edit.program);
			if (edit.factory != nullptr)
				registry->activateFactoryPreset(factoryIndex(plugin, edit.factory));
			if (edit.name != nullptr)
				registry->renamePreset(edit.program, CString(edit.name), nullptr);
		}
		pick(plugin, 1);
		names = programNames(plugin);
		ASSERT_EQ(names[2], "Drum Slam");
		ASSERT_EQ(names[4], "Guitar Bus");
		ASSERT_EQ(names[6], "Renamed Only");
		saved = plugin.state();
		for (const auto& edit : edits)
		{
			pick(plugin, edit.program);
			filledValues.push_back(hostValues(plugin));
		}
	}
	CProductPlugin fresh;
	ASSERT_EQ(fresh.setState(saved), kResultOk);
	auto* stream = new CMemoryStream(saved);
	ASSERT_EQ(fresh.controller()->setComponentState(stream), kResultOk);
	stream->release();
	EXPECT_EQ(programNames(fresh), names);
	EXPECT_EQ(fresh.engine().currentProgram(), 1);
	for (std::size_t i = 0; i < std::size(edits); ++i)
	{
		pick(fresh, edits[i].program);
		EXPECT_EQ(hostValues(fresh), filledValues[i]) << "program " << edits[i].program;
	}
}

// A state the host loads is no edit of the user's: after it the undo history is empty, on a fresh
// instance (a session reopened) as on one whose user made edits before, so undo has nothing to
// take back. A program the host picks brings no step either.
TEST(CAudioWrapperVSTEngine, ALoadedStateOrAProgramTheHostPicksLeavesNoUndoStep)
{
	ASSERT_EQ(CMainLoop::main(), nullptr);
	const auto history = [](const CProductPlugin& plugin) {
		CStringList labels;
		std::int32_t position = -1;
		plugin.engine().getInterfaceBase()->getHistory(labels, position);
		std::vector<std::string> names;
		for (std::int32_t i = 0; i < labels.count(); ++i)
			names.emplace_back(labels[i]->toNarrow().c_str());
		return std::make_pair(names, position);
	};
	const std::pair<std::vector<std::string>, std::int32_t> empty{{"Undo history start"}, 0};
	std::vector<std::uint8_t> saved;
	std::vector<std::uint8_t> other;
	{
		CProductPlugin plugin;
		other = plugin.state();
		const ParamID oversampling = plugin.paramId(u"Oversmp");
		{
			CComponentHandler::CHostCall call(*plugin.handler);
			ASSERT_EQ(plugin.controller()->setParamNormalized(oversampling, plugin.normalized(oversampling, u"8X")), kResultOk);
			ASSERT_EQ(plugin.controller()->setParamNormalized(
						  CAudioWrapperVST3::kProgramParamId, plugin.programNormalized(plugin.program("Bright Limiter"))),
				kResultOk);
		}
		EXPECT_EQ(history(plugin), empty) << "after the host's program";
		saved = plugin.state();
	}
	for (const bool edited : {false, true})
	{
		SCOPED_TRACE(edited ? "an instance the user edited" : "a fresh instance");
		CProductPlugin plugin;
		if (edited)
		{
			ASSERT_EQ(plugin.setState(other), kResultOk);
			plugin.engine().getMasterRegistry()->activateFactoryPreset(3);
			plugin.engine().getMasterRegistry()->activateDefaultPreset();
			ASSERT_EQ(history(plugin).first.size(), 3u);
		}
		ASSERT_EQ(plugin.loadSession(saved), kResultOk);
		EXPECT_EQ(history(plugin), empty);
		const std::vector<std::uint8_t> loaded = plugin.state();
		plugin.engine().getInterfaceBase()->setPosition(0, true);
		EXPECT_EQ(plugin.state(), loaded) << "undo changes nothing";
	}
}

namespace {

// The plug-in's library started as a host's loading of the module starts it: the editor needs it.
class CAudioWrapperVSTEngineWithEditor : public ::testing::Test
{
protected:
	static void SetUpTestSuite() { zem::staticInit(); }
	static void TearDownTestSuite() { zem::staticShutdown(); }
};

} // namespace

// With the editor open over the instance, a host as Ardour drives it: it sets "Oversmp" to 8X (in
// its next block and on the controller), then picks "Bright Limiter" (4X) from its menu (on the
// controller, and as a program change in the next block); when it hears that values changed it
// reads them back and sends what differs in its next block. The program's oversampling plays, is
// what the controller reports and what the editor shows, and the plug-in hands the host no edit:
// nothing of the earlier 8X comes back.
TEST_F(CAudioWrapperVSTEngineWithEditor, AProgramTheHostPicksKeepsItsOversampling)
{
	CMainLoop loop;
	ASSERT_EQ(loop.init(), nullptr);
	CMainLoopInstalled installed(loop);
	// The host's copies outlive the instance, whose last restart may still read into them.
	std::map<ParamID, double> hostValues;
	std::mutex readBackMutex;
	std::vector<std::pair<ParamID, double>> readBack;
	CProductPlugin plugin;
	const ParamID oversampling = plugin.paramId(u"Oversmp");
	for (int32 i = 0; i < plugin.controller()->getParameterCount(); ++i)
	{
		ParameterInfo info{};
		plugin.controller()->getParameterInfo(i, info);
		if (info.id != CAudioWrapperVST3::kProgramParamId)
			hostValues[info.id] = plugin.controller()->getParamNormalized(info.id);
	}
	plugin.handler->onRestart = [&](int32 flags) {
		if ((flags & kParamValuesChanged) == 0)
			return;
		std::lock_guard guard(readBackMutex);
		for (auto& [id, value] : hostValues)
		{
			const double now = plugin.controller()->getParamNormalized(id);
			if (now != value)
				readBack.emplace_back(id, now);
			value = now;
		}
	};
	plugin.start(kRealtime, 1024);
	CObject* editor = nullptr;
	ASSERT_EQ("", zem_test::loadEditorTreeOver(editor, plugin.engine().getInstanceRoot()));
	const std::unique_ptr<CObject, void (*)(CObject*)> editorOwner(editor, [](CObject* root) { root->release(); });
	zem::CTimerScheduler* scheduler = zem::CMainTimers::attached();
	ASSERT_EQ(nullptr, zem::CMainTimers::attach(&loop));
	const std::unique_ptr<zem::CTimerScheduler, void (*)(zem::CTimerScheduler*)> timersBack(
		scheduler, [](zem::CTimerScheduler* kept) { zem::CErrorChain::logAndRelease(zem::CMainTimers::attach(kept)); });
	auto* bridge = dynamic_cast<zem::CParamBridge*>(editor->findObject(CString("ui.oversampling-bridge")));
	ASSERT_NE(bridge, nullptr);

	CSineBlocks sine(1024);
	const std::unique_ptr<CParameterChanges, void (*)(CParameterChanges*)> changes(
		new CParameterChanges(), [](CParameterChanges* held) { held->release(); });
	const auto block = [&](std::vector<std::pair<ParamID, double>> values) {
		changes->clear();
		{
			std::lock_guard guard(readBackMutex);
			values.insert(values.end(), readBack.begin(), readBack.end());
			readBack.clear();
		}
		for (const auto& [id, value] : values)
			changes->addQueue(id, {{0, value}});
		EXPECT_EQ(plugin.processor()->process(sine.next(changes.get())), kResultOk);
		loop.pump(20'000'000);
	};
	const auto playUntil = [&](const std::function<bool()>& done) {
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		while (!done() && std::chrono::steady_clock::now() < deadline)
			block({});
		return done();
	};
	const auto shown = [&] { return bridge->hasDescription() ? bridge->getValues(0, 0)[0] : -1.0; };
	const double eight = plugin.normalized(oversampling, u"8X");
	{
		std::lock_guard guard(readBackMutex);
		hostValues[oversampling] = eight;
	}
	block({{oversampling, eight}});
	{
		CComponentHandler::CHostCall call(*plugin.handler);
		ASSERT_EQ(plugin.controller()->setParamNormalized(oversampling, eight), kResultOk);
	}
	ASSERT_TRUE(playUntil([&] { return shown() == 4.0; })) << "the editor shows 8X";
	plugin.handler->clearCalls();
	const double program = plugin.programNormalized(plugin.program("Bright Limiter"));
	{
		CComponentHandler::CHostCall call(*plugin.handler);
		ASSERT_EQ(plugin.controller()->setParamNormalized(CAudioWrapperVST3::kProgramParamId, program), kResultOk);
	}
	block({{CAudioWrapperVST3::kProgramParamId, program}});
	ASSERT_TRUE(playUntil([&] { return plugin.restarts(kParamValuesChanged) > 0 && shown() == 3.0; }));
	// What a value handed back late would need to arrive: the host's next blocks and loop turns.
	for (int i = 0; i < 20; ++i)
		block({});
	EXPECT_EQ(plugin.processingValue("oversampling"), 3.0) << "4X plays";
	EXPECT_EQ(plugin.controller()->getParamNormalized(oversampling), plugin.normalized(oversampling, u"4X"));
	EXPECT_EQ(shown(), 3.0);
	for (const std::string& call : plugin.handler->calls())
		EXPECT_EQ(call.rfind("perform", 0), std::string::npos) << call;
}

// A state whose program bank holds more programs than the instance has (one more, each a copy of
// the preset, or 900,000 empty ones in a few kilobytes) cannot come from the instance: the bank is
// refused before one of its programs is read, and logged; the programs stay as they were and the
// rest of the state loads as with any bank that does not load. Only the record's start is held in
// memory (the 900,000 would take 7 MB): the rest is inflated to be checked, and dropped.
TEST(CAudioWrapperVSTEngine, AStateBankOfMoreProgramsThanTheInstanceHasIsLeftOut)
{
	ASSERT_EQ(CMainLoop::main(), nullptr);
	const auto programs = [](const CProductPlugin& plugin) {
		std::vector<std::string> names;
		for (int32 i = 0; i < plugin.engine().programCount(); ++i)
			names.emplace_back(plugin.engine().programName(i).toNarrow().c_str());
		return names;
	};
	// The preset record of the source's current program, its program and a bank record of
	// `count` presets, as the host hands the state back.
	const auto crafted = [](const CProductPlugin& source, std::int32_t count, bool copies) {
		CAudioParamRegistry* registry = source.engine().getMasterRegistry();
		CWriteSeqBuffer preset;
		EXPECT_EQ(takeFirstLine(registry->acquirePreset(false, -1, -1, preset)), "");
		CBuffer<std::uint8_t> presetBytes;
		preset.takeData(presetBytes);
		CWriteSeqBuffer record;
		EXPECT_EQ(record.write(presetBytes.data(), presetBytes.size()), nullptr);
		const std::int32_t trailer[3] = {std::int32_t(typeCode("zprg")), 0, std::int32_t(typeCode("zbnk"))};
		EXPECT_EQ(record.write(trailer, sizeof(trailer)), nullptr);
		EXPECT_EQ(record.writeString(CString("Session Bank")), nullptr);
		EXPECT_EQ(record.write(&count, 4), nullptr);
		const std::vector<std::uint8_t> empty(8, 0);
		for (std::int32_t i = 0; i < count; ++i)
			EXPECT_EQ(copies ? record.write(presetBytes.data(), presetBytes.size()) : record.write(empty.data(), 8), nullptr);
		CBuffer<std::uint8_t> recordBytes;
		record.takeData(recordBytes);
		CWriteSeqBuffer block;
		EXPECT_EQ(block.writeCompressedData(recordBytes, CAudioPreset::kChunkId), nullptr);
		CBuffer<std::uint8_t> bytes;
		block.takeData(bytes);
		return std::vector<std::uint8_t>(bytes.data(), bytes.data() + bytes.size());
	};
	CProductPlugin source;
	const int32 count = source.engine().programCount();
	ASSERT_GT(count, 1);
	const ParamID thresh = source.paramId(u"1Thresh");
	{
		CComponentHandler::CHostCall call(*source.handler);
		ASSERT_EQ(source.controller()->setParamNormalized(thresh, 0.25), kResultOk);
	}
	const struct
	{
		std::int32_t programs;
		bool copies;
	} cases[] = {{count + 1, true}, {900000, false}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.programs);
		const std::vector<std::uint8_t> state = crafted(source, c.programs, c.copies);
		EXPECT_LT(state.size(), 16u << 10);
		CProductPlugin fresh;
		fresh.engine().getMasterRegistry()->renamePreset(3, CString("Kept"), nullptr);
		const std::vector<std::string> before = programs(fresh);
		CLogCapture log;
		CAllocationScope scope;
		ASSERT_EQ(fresh.setState(state), kResultOk);
		const std::size_t largest = scope.counts().largestRequest;
		if (allocationHookActive())
		{
			EXPECT_LT(largest, std::size_t(1) << 20);
		}
		EXPECT_EQ(programs(fresh), before);
		EXPECT_NEAR(fresh.controller()->getParamNormalized(thresh), 0.25, 1e-12);
		const std::string refusal = "The bank holds " + std::to_string(c.programs) + " presets, more than the "
									+ std::to_string(count) + " it may hold.";
		const auto logged = [&log](const std::string& text) {
			return std::any_of(log.lines.begin(), log.lines.end(),
				[&text](const std::string& line) { return line.find(text) != std::string::npos; });
		};
		EXPECT_TRUE(logged(refusal)) << refusal;
		EXPECT_TRUE(logged("The programs of the state are left out."));
	}
}

// One host block brings a value for every parameter at sample 100 and a program at sample 400
// (automation, then a program the user picked from the host's menu); the host tells its
// controller of both after the block, in their order. The controller then reports the program's
// values for every parameter: those a fresh instance given the saved state reports. The program
// holds fewer channel groups than the running instance: "2DryMix" to "4DryMix" then read its
// common row, and changed with it.
TEST(CAudioWrapperVSTEngine, AProgramAfterValuesInOneBlockLeavesTheProgramsValuesForEveryParameter)
{
	ASSERT_EQ(CMainLoop::main(), nullptr);
	struct CHostValue
	{
		ParamID id;
		std::string title;
		double value;
	};
	const auto hostValues = [](const CProductPlugin& plugin) {
		std::vector<CHostValue> values;
		for (int32 i = 0; i < plugin.controller()->getParameterCount(); ++i)
		{
			ParameterInfo info{};
			EXPECT_EQ(plugin.controller()->getParameterInfo(i, info), kResultOk);
			if (info.id != CAudioWrapperVST3::kProgramParamId)
				values.push_back({info.id, stringFromText16(info.title, 128).toNarrow().c_str(), plugin.controller()->getParamNormalized(info.id)});
		}
		return values;
	};
	std::vector<std::uint8_t> saved;
	std::vector<CHostValue> reported;
	{
		CProductPlugin plugin;
		plugin.start(kRealtime, 512);
		const double program = plugin.programNormalized(plugin.program("Drum Slam"));
		const std::vector<CHostValue> before = hostValues(plugin);
		ASSERT_EQ(before.size(), 38u);
		// The end of its range away from the value each had (a step of every stepped one), so that
		// every one changes twice.
		const auto automated = [](double value) { return value < 0.5 ? 1.0 : 0.0; };
		auto* changes = new CParameterChanges();
		for (const CHostValue& each : before)
			changes->addQueue(each.id, {{100, automated(each.value)}});
		changes->addQueue(CAudioWrapperVST3::kProgramParamId, {{400, program}});
		CSineBlocks blocks(512);
		ASSERT_EQ(plugin.processor()->process(blocks.next(changes)), kResultOk);
		changes->release();
		{
			CComponentHandler::CHostCall call(*plugin.handler);
			for (const CHostValue& each : before)
				ASSERT_EQ(plugin.controller()->setParamNormalized(each.id, automated(each.value)), kResultOk);
			ASSERT_EQ(plugin.controller()->setParamNormalized(CAudioWrapperVST3::kProgramParamId, program), kResultOk);
		}
		ASSERT_EQ(plugin.processor()->process(blocks.next()), kResultOk);
		reported = hostValues(plugin);
		saved = plugin.state();
	}
	CProductPlugin fresh;
	ASSERT_EQ(fresh.setState(saved), kResultOk);
	const std::vector<CHostValue> restored = hostValues(fresh);
	ASSERT_EQ(restored.size(), reported.size());
	for (std::size_t i = 0; i < reported.size(); ++i)
		EXPECT_EQ(reported[i].value, restored[i].value) << reported[i].title;
}

// Every host parameter set to the ends of its range, a hair inside and outside them and to the
// float values hosts send next to them, by the controller and by real-time and offline
// automation: the state saved then loads on a fresh instance, with every value the same.
TEST(CAudioWrapperVSTEngine, HostValuesAtTheEndsOfTheirRangesComeBackWithTheState)
{
	ASSERT_EQ(CMainLoop::main(), nullptr);
	enum class CPath
	{
		controller,
		realtime,
		offline,
	};
	const struct
	{
		CPath path;
		const char* name;
	} paths[] = {{CPath::controller, "controller"}, {CPath::realtime, "real-time automation"}, {CPath::offline, "offline automation"}};
	const double edges[] = {0.0, 1.0, 1e-12, 1.0 - 1e-12, double(1.1920929e-7f), double(0.99999994f), -1e-9, 1.0 + 1e-9};
	// The element each host parameter writes, by host index.
	const auto engineValues = [](const CProductPlugin& plugin) {
		std::vector<double> values;
		for (int32 i = 0; CAudioExtParam* ext = plugin.engine().getExtParamList()->at(i); ++i)
		{
			CAudioParam* param = ext->getParam();
			CAudioParamLock lock(param, nullptr);
			const std::int32_t group = param->getInfo()->isSingleGroup ? 0 : ext->getGroup();
			const double* value = param->currentValues.getElement(group, ext->getElementIndex());
			values.push_back(value != nullptr ? *value : std::nan(""));
		}
		return values;
	};
	for (const auto& path : paths)
		for (const double edge : edges)
		{
			SCOPED_TRACE(::testing::Message() << path.name << " at " << std::setprecision(17) << edge);
			std::vector<std::uint8_t> saved;
			std::vector<double> written;
			{
				CProductPlugin plugin;
				std::vector<ParamID> ids;
				for (int32 i = 0; i < plugin.controller()->getParameterCount(); ++i)
				{
					ParameterInfo info{};
					ASSERT_EQ(plugin.controller()->getParameterInfo(i, info), kResultOk);
					if (info.id != CAudioWrapperVST3::kProgramParamId)
						ids.push_back(info.id);
				}
				ASSERT_EQ(ids.size(), 38u);
				if (path.path == CPath::controller)
				{
					CComponentHandler::CHostCall call(*plugin.handler);
					for (const ParamID id : ids)
						ASSERT_EQ(plugin.controller()->setParamNormalized(id, edge), kResultOk);
				}
				else
				{
					const int32 mode = path.path == CPath::realtime ? kRealtime : kOffline;
					plugin.start(mode, 256);
					auto* changes = new CParameterChanges();
					for (const ParamID id : ids)
						changes->addQueue(id, {{0, edge}});
					CSineBlocks blocks(256, mode);
					ASSERT_EQ(plugin.processor()->process(blocks.next(changes)), kResultOk);
					changes->release();
					ASSERT_EQ(plugin.processor()->process(blocks.next()), kResultOk);
				}
				written = engineValues(plugin);
				ASSERT_EQ(written.size(), ids.size());
				saved = plugin.state();
			}
			CProductPlugin fresh;
			CLogCapture log;
			EXPECT_EQ(fresh.setState(saved), kResultOk) << (log.lines.empty() ? std::string() : log.lines.back());
			EXPECT_EQ(engineValues(fresh), written);
			EXPECT_TRUE(fresh.state() == saved) << "the restored instance saves another state";
		}
}

// Earlier versions stored Ratio at 20:1, from the host or a knob, a rounding hair past it: a state
// holding that loads, with 20:1 in every group. One a step past it is still refused and changes
// nothing.
TEST(CAudioWrapperVSTEngine, AStateWithRatioARoundingHairPastItsEndLoads)
{
	ASSERT_EQ(CMainLoop::main(), nullptr);
	const char* name = "plugin.modMain.modKespCompressor.ratio";
	const struct
	{
		double stored;
		bool loads;
	} cases[] = {{0.049999999999999954, true}, {0.0499, false}};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(::testing::Message() << std::setprecision(17) << c.stored);
		std::vector<std::uint8_t> saved;
		{
			CProductPlugin plugin;
			CAudioParam* ratio = plugin.engine().getCollector()->findParam(CString(name));
			ASSERT_NE(ratio, nullptr);
			for (std::int32_t g = 0; g < 4; ++g)
				ratio->setElementValue(g, 0, nullptr, nullptr, c.stored);
			saved = plugin.state();
		}
		CProductPlugin fresh;
		const ParamID ids[] = {fresh.paramId(u"1Ratio"), fresh.paramId(u"2Ratio"), fresh.paramId(u"3Ratio"), fresh.paramId(u"4Ratio")};
		{
			CComponentHandler::CHostCall call(*fresh.handler);
			for (const ParamID id : ids)
				ASSERT_EQ(fresh.controller()->setParamNormalized(id, 0.5), kResultOk);
		}
		CLogCapture log;
		ASSERT_EQ(fresh.setState(saved), c.loads ? kResultOk : kResultFalse);
		CAudioParam* ratio = fresh.engine().getCollector()->findParam(CString(name));
		for (std::int32_t g = 0; g < 4; ++g)
		{
			CAudioParamLock lock(ratio, nullptr);
			const double* value = ratio->currentValues.getElement(g, 0);
			ASSERT_NE(value, nullptr) << g;
			if (c.loads)
				EXPECT_EQ(*value, 0.05) << g;
			else
				EXPECT_NE(*value, c.stored) << g;
		}
		for (const ParamID id : ids)
			EXPECT_NEAR(fresh.controller()->getParamNormalized(id), c.loads ? 1.0 : 0.5, 1e-12) << id;
	}
}

namespace {

// A preset state's inflated record taken apart: the current program's preset, the selected
// program and the program bank.
struct CStateRecord
{
	CAudioPreset preset;
	std::int32_t program = 0;
	CAudioPresetBank bank;
};

CStateRecord readStateRecord(const std::vector<std::uint8_t>& state)
{
	CStateRecord record;
	CMemoryReader stream(state.data(), std::int32_t(state.size()));
	CBuffer<std::uint8_t> inflated;
	EXPECT_EQ(stream.readCompressedData(inflated, CAudioPreset::kChunkId), nullptr);
	CMemoryReader reader(inflated.data(), inflated.size());
	std::int32_t tags[3] = {};
	EXPECT_EQ(record.preset.load(reader), nullptr);
	EXPECT_EQ(reader.read(tags, sizeof(tags)), nullptr);
	EXPECT_EQ(static_cast<std::uint32_t>(tags[2]), typeCode("zbnk"));
	record.program = tags[1];
	EXPECT_EQ(record.bank.load(reader), nullptr);
	return record;
}

std::vector<std::uint8_t> writeStateRecord(const CStateRecord& record)
{
	CWriteSeqBuffer writer;
	const std::int32_t tags[3] = {static_cast<std::int32_t>(typeCode("zprg")), record.program, static_cast<std::int32_t>(typeCode("zbnk"))};
	EXPECT_EQ(record.preset.save(writer), nullptr);
	EXPECT_EQ(writer.write(tags, sizeof(tags)), nullptr);
	EXPECT_EQ(record.bank.save(writer), nullptr);
	CBuffer<std::uint8_t> inflated;
	writer.takeData(inflated);
	CWriteSeqBuffer block;
	EXPECT_EQ(block.writeCompressedData(inflated, CAudioPreset::kChunkId), nullptr);
	std::vector<std::uint8_t> bytes(static_cast<std::size_t>(block.getSize()));
	block.copyTo(bytes.data());
	return bytes;
}

std::vector<std::string> paramNames(const CProductPlugin& plugin)
{
	CStringList names;
	plugin.engine().getCollector()->getParamNames(names);
	std::vector<std::string> result;
	for (int i = 0; i < names.count(); ++i)
		result.push_back(text(*names[i]));
	return result;
}

} // namespace

// A state from elsewhere may carry values under names no parameter has: names no definition
// declares, or other spellings of a parameter's name (names resolve as object paths, so
// "v1^modMain.modKespCompressor.threshold" reaches the threshold's definition), in the current
// program or in another one (which the host may pick later). Loaded, such a state adds no
// parameter, and the instance then saves what it saves after the same state without those
// values, which restores.
TEST(CAudioWrapperVSTEngine, AStateOfValuesNoParameterHasAddsNoParameter)
{
	ASSERT_EQ(CMainLoop::main(), nullptr);
	const char* threshold = "modKespCompressor.threshold";
	const struct
	{
		const char* what;
		bool spellings;
		std::int32_t program;
		bool picked;
	} cases[] = {
		{"names no definition declares", false, -1, false},
		{"spellings of a defined name", true, -1, false},
		{"names no definition declares kept in program 2", false, 2, false},
		{"spellings kept in program 2, then picked", true, 2, true},
	};
	for (const auto& c : cases)
	{
		SCOPED_TRACE(c.what);
		std::vector<std::uint8_t> clean, crafted;
		{
			CProductPlugin source;
			CStateRecord record = readStateRecord(source.state());
			ASSERT_GT(record.bank.presets.count(), 2);
			clean = writeStateRecord(record);
			CAudioPreset& target = c.program < 0 ? record.preset : *record.bank.presets[c.program];
			const CBuffer<std::uint8_t>* value = target.values.findValue(CString(threshold));
			ASSERT_NE(value, nullptr);
			const CBuffer<std::uint8_t> blob = *value;
			for (int i = 0; i < 1000; ++i)
			{
				const std::string name = c.spellings ? "v" + std::to_string(i) + "^modMain." + threshold : "no-such-" + std::to_string(i);
				target.values[CString(name.c_str())] = blob;
			}
			crafted = writeStateRecord(record);
		}
		CProductPlugin expected;
		CProductPlugin plugin;
		const std::vector<std::string> names = paramNames(plugin);
		CLogCapture log;
		ASSERT_EQ(expected.setState(clean), kResultOk);
		ASSERT_EQ(plugin.setState(crafted), kResultOk);
		for (const CProductPlugin* each : {&expected, &plugin})
			if (c.picked)
			{
				CComponentHandler::CHostCall call(*each->handler);
				ASSERT_EQ(each->controller()->setParamNormalized(CAudioWrapperVST3::kProgramParamId, each->programNormalized(c.program)), kResultOk);
				ASSERT_EQ(each->controller()->setParamNormalized(CAudioWrapperVST3::kProgramParamId, each->programNormalized(0)), kResultOk);
			}
		EXPECT_EQ(paramNames(plugin), names);
		const std::vector<std::uint8_t> saved = plugin.state();
		EXPECT_EQ(saved.size(), expected.state().size());
		EXPECT_TRUE(saved == expected.state()) << "the instance saves another state than after the clean one";
		CProductPlugin fresh;
		EXPECT_EQ(fresh.setState(saved), kResultOk);
		EXPECT_EQ(paramNames(fresh), names);
	}
}

// Program, "Oversmp" and "1Vintag" changes from the main thread every round against an audio
// thread processing 64-sample blocks, with the main loop pumped as a host's run loop would: the
// oversampling chains built on the main thread take nothing from what the audio thread's graph
// uses. Bounded by a count of rounds (each waits until the audio thread has run a few more
// blocks), so that a slow machine or ThreadSanitizer gets the same interleavings, only slower.
ZEM_THREAD_TEST(CAudioWrapperVSTEngine, ConcurrentChangesDuringPlaybackNeitherCrashNorHang)
{
	CMainLoop loop;
	ASSERT_EQ(loop.init(), nullptr);
	const CMainLoopInstalled installed(loop);
	{
		CProductPlugin plugin;
		plugin.start(kRealtime, 64);
		const ParamID oversampling = plugin.paramId(u"Oversmp");
		const ParamID vintage = plugin.paramId(u"1Vintag");
		const double factors[] = {plugin.normalized(oversampling, u"1X"), plugin.normalized(oversampling, u"8X"),
			plugin.normalized(oversampling, u"2X"), plugin.normalized(oversampling, u"4X")};
		std::atomic<bool> stop{false};
		std::atomic<std::int64_t> blocksRun{0};
		std::thread audio([&] {
			CSineBlocks blocks(64);
			while (!stop.load())
			{
				plugin.processor()->process(blocks.next());
				blocksRun.fetch_add(1);
			}
		});
		constexpr int kRounds = 600;
		int stalledRound = -1;
		for (int round = 0; round < kRounds && stalledRound < 0; ++round)
		{
			switch (round % 3)
			{
			case 0:
				plugin.controller()->setParamNormalized(999, plugin.programNormalized(round % plugin.engine().programCount()));
				break;
			case 1:
				plugin.controller()->setParamNormalized(oversampling, factors[(round / 3) % 4]);
				break;
			default:
				plugin.controller()->setParamNormalized(vintage, (round / 3) % 2 == 0 ? 1.0 : 0.0);
				break;
			}
			const std::int64_t target = blocksRun.load() + 4;
			const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
			while (blocksRun.load() < target && std::chrono::steady_clock::now() < deadline)
				loop.pump(5'000'000);
			if (blocksRun.load() < target)
				stalledRound = round;
		}
		stop.store(true);
		audio.join();
		EXPECT_EQ(stalledRound, -1) << "the audio thread stopped";
	}
}

namespace {

// ThreadSanitizer runs the exchange stress with a quarter of the rounds: each round's
// interleavings stay the same, only each takes many times longer.
constexpr int kStressDivisor = ZEM_HAS_TSAN ? 4 : 1;

// A host's audio thread: sine blocks through the plug-in one after another until it is stopped,
// in the process mode the main thread last chose, with processing switched off and on between
// two blocks when the main thread asks (hosts do that on their audio thread), the blocks taking
// the parameter changes given in turn. The main thread waits for a few more blocks between its
// changes, pumping its run loop as a host answers it.
class CHostAudioThread
{
public:
	CHostAudioThread(CProductPlugin& plugin, int32 block, std::vector<IParameterChanges*> changes = {})
		: m_plugin(plugin), m_blocks(block), m_changes(std::move(changes))
	{
		start();
	}
	~CHostAudioThread() { stop(); }
	CHostAudioThread(const CHostAudioThread&) = delete;
	CHostAudioThread& operator=(const CHostAudioThread&) = delete;

	void start()
	{
		m_isStopping.store(false);
		m_thread = std::thread([this] { run(); });
	}
	void stop()
	{
		if (!m_thread.joinable())
			return;
		m_isStopping.store(true);
		m_thread.join();
	}
	// Until `count` more blocks ran, with the loop pumped meanwhile; false when the audio thread
	// made no progress for 20 s.
	bool waitForBlocks(int count, CMainLoop& loop)
	{
		const std::int64_t target = m_blocksRun.load() + count;
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
		while (m_blocksRun.load() < target && std::chrono::steady_clock::now() < deadline)
			loop.pump(5'000'000);
		return m_blocksRun.load() >= target;
	}

	// Blocks after which the up-sampler and the down-sampler ran chains of two levels.
	std::int64_t blocksOfTwoRates() const { return m_blocksOfTwoRates.load(); }

	std::atomic<int32> processMode{kRealtime};
	std::atomic<bool> isProcessingRestartDue{false};

private:
	void run()
	{
		while (!m_isStopping.load())
		{
			if (isProcessingRestartDue.exchange(false))
			{
				m_plugin.processor()->setProcessing(0);
				m_plugin.processor()->setProcessing(1);
			}
			m_blocks.buffers.data().processMode = processMode.load();
			IParameterChanges* changes =
				m_changes.empty() ? nullptr : m_changes[std::size_t(m_blocksRun.load()) % m_changes.size()];
			m_plugin.processor()->process(m_blocks.next(changes));
			if (!m_plugin.resamplersAgree())
				m_blocksOfTwoRates.fetch_add(1);
			m_blocksRun.fetch_add(1);
		}
	}

	CProductPlugin& m_plugin;
	CSineBlocks m_blocks;
	std::vector<IParameterChanges*> m_changes;
	std::atomic<bool> m_isStopping{false};
	std::atomic<std::int64_t> m_blocksRun{0};
	std::atomic<std::int64_t> m_blocksOfTwoRates{0};
	std::thread m_thread;
};

} // namespace

// "Oversmp" changed by the host from its main thread every round while its audio thread plays,
// the run loop answered, in min-phase and in linear-phase oversampling: every exchange of an
// oversampling chain leaves nothing of the old chain in the graph (sanitizer builds report any
// buffer that outlives its chain or returns to it twice), and the instance closes cleanly.
// Bounded by rounds, each waiting until the audio thread ran a few more blocks.
ZEM_THREAD_TEST(CAudioWrapperVSTEngine, OversamplingExchangesConcurrentWithPlaybackInBothPhases)
{
	CMainLoop loop;
	ASSERT_EQ(loop.init(), nullptr);
	const CMainLoopInstalled installed(loop);
	for (const bool isLinearPhase : {false, true})
	{
		CProductPlugin plugin;
		plugin.setLinearPhase(isLinearPhase);
		plugin.start(kRealtime, 64);
		const ParamID oversampling = plugin.paramId(u"Oversmp");
		struct CFactor
		{
			double value;
			std::int32_t stages;
		};
		// At 1X the resamplers leave the graph and keep the chain they ran.
		const CFactor factors[] = {{plugin.normalized(oversampling, u"2X"), 2}, {plugin.normalized(oversampling, u"8X"), 6},
			{plugin.normalized(oversampling, u"1X"), -1}, {plugin.normalized(oversampling, u"4X"), 4}};
		int stalledRound = -1;
		{
			CHostAudioThread audio(plugin, 64);
			for (int round = 0; round < 160 / kStressDivisor && stalledRound < 0; ++round)
			{
				const CFactor& factor = factors[round % 4];
				plugin.controller()->setParamNormalized(oversampling, factor.value);
				// Four changes in a row wait for their exchanges, the next four come on top of one in flight.
				const int blocks = 1 + round % 3;
				if (!audio.waitForBlocks(blocks, loop))
					stalledRound = round;
				for (int i = 0; (round / 4) % 2 == 0 && factor.stages >= 0 && plugin.liveStages() != factor.stages && i < 400; ++i)
					audio.waitForBlocks(1, loop);
			}
			EXPECT_EQ(audio.blocksOfTwoRates(), 0) << "linear phase " << isLinearPhase;
		}
		EXPECT_EQ(stalledRound, -1) << "the audio thread stopped, linear phase " << isLinearPhase;
	}
}

// Every switch that exchanges oversampling chains or rebuilds the graph around them, made while
// the host's audio thread plays: "Oversmp" every round, and with it by turns the host's bypass,
// vintage, processing off and on (on the audio thread), deactivation and activation (with the
// audio thread stopped, as hosts do), offline and real-time blocks, or the phase setting; at
// several sample rates and block sizes, in both phases. Sanitizer builds report any buffer of
// a chain that outlives it, is given back twice or is read past its end, and ThreadSanitizer any
// value the main or task thread reads while the audio thread writes it (a chain primed with the
// processing values of its filter choice, say). ThreadSanitizer runs a quarter of the rounds.
ZEM_THREAD_TEST(CAudioWrapperVSTEngine, ChainExchangingSwitchesConcurrentWithPlayback)
{
	enum class Switch
	{
		Oversampling,
		Bypass,
		Vintage,
		Processing,
		Activation,
		ProcessMode,
		Phase,
	};
	struct CCase
	{
		const char* label;
		Switch what;
		double rate;
		int32 block;
		bool isLinearPhase;
	};
	const CCase cases[] = {
		{"oversampling, 44.1 kHz, 32", Switch::Oversampling, 44100.0, 32, true},
		{"oversampling, 96 kHz, 100", Switch::Oversampling, 96000.0, 100, true},
		{"oversampling, 48 kHz, 1024", Switch::Oversampling, 48000.0, 1024, false},
		{"bypass", Switch::Bypass, 48000.0, 64, true},
		{"vintage", Switch::Vintage, 44100.0, 128, true},
		{"processing off and on", Switch::Processing, 48000.0, 64, true},
		{"activation", Switch::Activation, 96000.0, 256, true},
		{"offline and real time", Switch::ProcessMode, 48000.0, 512, true},
		{"phase", Switch::Phase, 44100.0, 64, false},
	};
	CMainLoop loop;
	ASSERT_EQ(loop.init(), nullptr);
	const CMainLoopInstalled installed(loop);
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.label);
		CProductPlugin plugin;
		plugin.setLinearPhase(c.isLinearPhase);
		plugin.start(kRealtime, c.block, c.rate);
		const ParamID oversampling = plugin.paramId(u"Oversmp");
		const ParamID bypass = plugin.paramId(u"Bypass");
		const ParamID vintage = plugin.paramId(u"1Vintag");
		const double factors[] = {plugin.normalized(oversampling, u"8X"), plugin.normalized(oversampling, u"2X"),
			plugin.normalized(oversampling, u"4X"), plugin.normalized(oversampling, u"1X")};
		bool isStalled = false;
		auto audio = std::make_unique<CHostAudioThread>(plugin, c.block);
		for (int round = 0; round < 24 / kStressDivisor && !isStalled; ++round)
		{
			plugin.controller()->setParamNormalized(oversampling, factors[round % 4]);
			const bool isOn = round % 2 == 0;
			switch (c.what)
			{
			case Switch::Oversampling:
				break;
			case Switch::Bypass:
				plugin.controller()->setParamNormalized(bypass, isOn ? 1.0 : 0.0);
				break;
			case Switch::Vintage:
				plugin.controller()->setParamNormalized(vintage, isOn ? 1.0 : 0.0);
				break;
			case Switch::Processing:
				audio->isProcessingRestartDue.store(true);
				break;
			case Switch::Activation:
				audio->stop();
				plugin.processor()->setProcessing(0);
				plugin.component()->setActive(0);
				plugin.component()->setActive(1);
				plugin.processor()->setProcessing(1);
				audio->start();
				break;
			case Switch::ProcessMode:
				audio->processMode.store(isOn ? kOffline : kRealtime);
				break;
			case Switch::Phase:
				plugin.setLinearPhase(isOn);
				break;
			}
			isStalled = !audio->waitForBlocks(1 + round % 3, loop);
		}
		const std::int64_t blocksOfTwoRates = audio->blocksOfTwoRates();
		audio.reset();
		EXPECT_FALSE(isStalled) << "the audio thread stopped";
		EXPECT_EQ(blocksOfTwoRates, 0) << "blocks in which the resamplers ran at two levels";
	}
}

// A host calls setActive(true) again while its audio thread plays, also right after a state
// load during playback: VST3 asks hosts not to, but the call must be harmless. The audio thread
// goes on, and sanitizer builds report nothing that the call and a block both touch. For a host
// that switched processing on and for one that never calls setProcessing.
ZEM_THREAD_TEST(CAudioWrapperVSTEngine, AnActivationConcurrentWithPlaybackIsHarmless)
{
	CMainLoop loop;
	ASSERT_EQ(loop.init(), nullptr);
	const CMainLoopInstalled installed(loop);
	for (const bool isProcessingSwitchedOn : {true, false})
	{
		SCOPED_TRACE(::testing::Message() << "processing switched on " << isProcessingSwitchedOn);
		CProductPlugin plugin;
		ASSERT_EQ(plugin.controller()->setParamNormalized(plugin.paramId(u"1Vintag"), 1.0), kResultOk);
		SpeakerArrangement stereo[1] = {speaker::kStereo};
		plugin.processor()->setBusArrangements(stereo, 1, stereo, 1);
		ProcessSetup setup{kRealtime, kSample32, 64, 48000.0};
		ASSERT_EQ(plugin.processor()->setupProcessing(setup), kResultOk);
		ASSERT_EQ(plugin.component()->setActive(1), kResultOk);
		if (isProcessingSwitchedOn)
		{
			ASSERT_EQ(plugin.processor()->setProcessing(1), kResultOk);
		}
		const std::vector<std::uint8_t> state = plugin.state();
		bool isStalled = false;
		{
			CHostAudioThread audio(plugin, 64);
			for (int round = 0; round < 40 / kStressDivisor && !isStalled; ++round)
			{
				if (round % 2 == 1)
				{
					EXPECT_EQ(plugin.setState(state), kResultOk);
				}
				for (int i = 0; i < 4; ++i)
					EXPECT_EQ(plugin.component()->setActive(1), kResultOk);
				isStalled = !audio.waitForBlocks(2, loop);
			}
		}
		EXPECT_FALSE(isStalled) << "the audio thread stopped";
	}
}

// A host that deactivates, or sets processing up anew, on its main thread while its audio
// thread plays (VST3 asks hosts not to): the call waits for the block inside process() before it
// flushes the graph, and blocks that come while the instance is inactive play silence (their
// automation still reaches the parameters, beside the graph's reset). Neither
// crashes nor hangs, sanitizer builds report nothing the calls and a block both touch, and the
// instance is active again at the end (an activation that met a block runs at a timer tick).
// Bounded by rounds.
ZEM_THREAD_TEST(CAudioWrapperVSTEngine, ADeactivationConcurrentWithPlaybackIsHarmless)
{
	CMainLoop loop;
	ASSERT_EQ(loop.init(), nullptr);
	const CMainLoopInstalled installed(loop);
	for (const bool isSetUpAnew : {false, true})
	{
		SCOPED_TRACE(::testing::Message() << "set up anew " << isSetUpAnew);
		CProductPlugin plugin;
		plugin.start(kRealtime, 64, 44100.0);
		ProcessSetup setup{kRealtime, kSample32, 64, 44100.0};
		auto* up = new CParameterChanges();
		up->addQueue(plugin.paramId(u"1Thresh"), {{0, 0.3}, {32, 0.25}});
		up->addQueue(plugin.paramId(u"1OGain"), {{16, 0.6}});
		auto* down = new CParameterChanges();
		down->addQueue(plugin.paramId(u"1Thresh"), {{8, 0.5}});
		down->addQueue(plugin.paramId(u"1OGain"), {{0, 0.4}, {48, 0.5}});
		bool isStalled = false;
		bool isActiveAtTheEnd = false;
		{
			CHostAudioThread audio(plugin, 64, {up, down});
			for (int round = 0; round < 60 / kStressDivisor && !isStalled; ++round)
			{
				if (isSetUpAnew)
				{
					EXPECT_EQ(plugin.processor()->setupProcessing(setup), kResultOk);
				}
				else
				{
					EXPECT_EQ(plugin.component()->setActive(0), kResultOk);
				}
				if (round % 2 == 0)
					isStalled = !audio.waitForBlocks(1, loop);
				EXPECT_EQ(plugin.component()->setActive(1), kResultOk);
				isStalled = isStalled || !audio.waitForBlocks(1 + round % 3, loop);
			}
			const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
			while (!plugin.wrapper().runsTheGraph() && std::chrono::steady_clock::now() < deadline)
				loop.pump(5'000'000);
			isActiveAtTheEnd = plugin.engine().isActive();
		}
		EXPECT_EQ(up->release(), 0u);
		EXPECT_EQ(down->release(), 0u);
		EXPECT_FALSE(isStalled) << "the audio thread stopped";
		EXPECT_TRUE(isActiveAtTheEnd);
	}
}

// A host's parameter changes read at the start of every block that keep the block inside
// process() for a while: blocks that come back to back leave next to no moment between them.
class CSlowParameterChanges final : public IParameterChanges
{
public:
	tresult queryInterface(const char*, void** obj) override
	{
		*obj = nullptr;
		return kNoInterface;
	}
	uint32 addRef() override { return 1; }
	uint32 release() override { return 1; }
	int32 getParameterCount() override
	{
		std::this_thread::sleep_for(std::chrono::milliseconds(2));
		return 0;
	}
	IParamValueQueue* getParameterData(int32) override { return nullptr; }
	IParamValueQueue* addParameterData(const ParamID&, int32&) override { return nullptr; }
};

// A host whose audio thread plays back to back (an offline render on a thread of its own) while
// its main thread deactivates and activates: the activation, put off while a block is inside,
// runs at a timer tick all the same. The tick takes the graph and waits for the block that was
// there; the blocks after it pass it by.
ZEM_THREAD_TEST(CAudioWrapperVSTEngine, APutOffActivationRunsBetweenBlocksThatComeBackToBack)
{
	CMainLoop loop;
	ASSERT_EQ(loop.init(), nullptr);
	const CMainLoopInstalled installed(loop);
	CProductPlugin plugin;
	plugin.start(kRealtime, 64, 44100.0);
	CSlowParameterChanges slow;
	bool isActiveEveryRound = true;
	{
		CHostAudioThread audio(plugin, 64, {&slow});
		for (int round = 0; round < 3 && isActiveEveryRound; ++round)
		{
			ASSERT_TRUE(audio.waitForBlocks(2, loop));
			EXPECT_EQ(plugin.component()->setActive(0), kResultOk);
			ASSERT_TRUE(audio.waitForBlocks(1, loop));
			EXPECT_EQ(plugin.component()->setActive(1), kResultOk);
			const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
			while (!plugin.wrapper().runsTheGraph() && std::chrono::steady_clock::now() < deadline)
				loop.pump(5'000'000);
			isActiveEveryRound = plugin.wrapper().runsTheGraph() && plugin.engine().isActive();
		}
	}
	EXPECT_TRUE(isActiveEveryRound);
}

// A host that leaves processing on and deactivates, loads a state and activates again while a
// block is inside process(): the activation it asked for is put off, not lost. It runs once no
// block is inside, at the next timer tick or setProcessing, with no further setActive(true); also
// when the deactivation itself comes while the block is held (it waits for the block). The
// held block, which met an inactive instance, still leaves its automation in the parameter.
ZEM_THREAD_TEST(CAudioWrapperVSTEngine, ADueActivationRunsOnceNoBlockIsInside)
{
	struct CCase
	{
		const char* label;
		bool isDeactivatedDuringTheBlock;
		bool isSafePointATimerTick;
	};
	const CCase cases[] = {
		{"deactivated before the block, timer tick", false, true},
		{"deactivated before the block, setProcessing", false, false},
		{"deactivated during the block, timer tick", true, true},
		{"deactivated during the block, setProcessing", true, false},
	};
	CMainLoop loop;
	ASSERT_EQ(loop.init(), nullptr);
	const CMainLoopInstalled installed(loop);
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.label);
		CProductPlugin plugin;
		plugin.start(kRealtime, 64);
		const std::vector<std::uint8_t> state = plugin.state();
		const ParamID threshold = plugin.paramId(u"1Thresh");
		CSineBlocks blocks(64);
		plugin.processor()->process(blocks.next());
		if (!c.isDeactivatedDuringTheBlock)
		{
			EXPECT_EQ(plugin.component()->setActive(0), kResultOk);
		}
		auto* automation = new CParameterChanges();
		automation->addQueue(threshold, {{10, 0.3}, {40, 0.25}});
		CHeldParameterChanges held(*automation);
		ProcessData& data = blocks.next(&held);
		std::thread audio([&] { plugin.processor()->process(data); });
		const bool isHeld = held.waitUntilHeld();
		EXPECT_TRUE(isHeld);
		// A host thread of its own: a deactivation waits for the held block.
		std::thread host([&] {
			if (c.isDeactivatedDuringTheBlock)
			{
				EXPECT_EQ(plugin.component()->setActive(0), kResultOk);
			}
			EXPECT_EQ(plugin.setState(state), kResultOk);
			EXPECT_EQ(plugin.component()->setActive(1), kResultOk);
		});
		if (!c.isDeactivatedDuringTheBlock)
			host.join();
		held.letGo();
		audio.join();
		if (host.joinable())
			host.join();
		if (c.isSafePointATimerTick)
		{
			const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
			while (!plugin.wrapper().runsTheGraph() && std::chrono::steady_clock::now() < deadline)
				loop.pump(5'000'000);
		}
		else
		{
			EXPECT_EQ(plugin.processor()->setProcessing(1), kResultOk);
		}
		EXPECT_TRUE(plugin.engine().isActive());
		// The state came after the block's automation only where the deactivation waited for it.
		if (!c.isDeactivatedDuringTheBlock)
		{
			EXPECT_NEAR(plugin.controller()->getParamNormalized(threshold), 0.25, 1e-9);
			EXPECT_NEAR(plugin.engine().hostParamValue(threshold), 0.25, 1e-6);
		}
		double loudest = 0.0;
		for (int b = 0; b < 8; ++b)
		{
			plugin.processor()->process(blocks.next());
			for (int i = 0; i < 64; ++i)
				loudest = std::max(loudest, std::fabs(blocks.buffers.sample(2, 0, i)));
		}
		EXPECT_GT(loudest, 0.01) << "the instance plays again";
		EXPECT_EQ(automation->release(), 0u);
	}
}

// A host whose switches of processing come from a thread of its own while a block is inside
// process(): they wait for the block and take effect at the start of the next one at the latest,
// never later in the middle of the stream. An off and an on that both came while the block was
// inside make no switch the engine saw: they change nothing. The instance renders as one whose
// host made the switches that reached the engine between the same two blocks, on every channel.
ZEM_THREAD_TEST(CAudioWrapperVSTEngine, ProcessingSwitchedBesideABlockTakesEffectAtTheNextBlock)
{
	struct CCase
	{
		const char* name;
		// Processing off between two blocks before the held one, with no block inside.
		bool isOffBefore;
	};
	const CCase cases[] = {
		{"off and on beside the block", false},
		{"off before the block, on beside it", true},
	};
	constexpr int kBlock = 256;
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.name);
		const auto render = [&](bool isBesideABlock) {
			CProductPlugin plugin;
			const ParamID threshold = plugin.paramId(u"1Thresh");
			EXPECT_EQ(plugin.controller()->setParamNormalized(threshold, plugin.normalized(threshold, u"-40")), kResultOk);
			plugin.start(kRealtime, kBlock);
			CSineBlocks sine(kBlock);
			std::vector<std::vector<double>> out(2);
			renderInto(plugin, sine, kBlock, 8, out);
			if (c.isOffBefore)
			{
				EXPECT_EQ(plugin.processor()->setProcessing(0), kResultOk);
			}
			auto* none = new CParameterChanges();
			if (isBesideABlock)
			{
				CHeldParameterChanges held(*none);
				ProcessData& data = sine.next(&held);
				std::thread audio([&] { plugin.processor()->process(data); });
				EXPECT_TRUE(held.waitUntilHeld());
				std::thread host([&] {
					if (!c.isOffBefore)
					{
						EXPECT_EQ(plugin.processor()->setProcessing(0), kResultOk);
					}
					EXPECT_EQ(plugin.processor()->setProcessing(1), kResultOk);
				});
				host.join();
				held.letGo();
				audio.join();
			}
			else
			{
				EXPECT_EQ(plugin.processor()->process(sine.next(none)), kResultOk);
				if (c.isOffBefore)
				{
					EXPECT_EQ(plugin.processor()->setProcessing(1), kResultOk);
				}
			}
			for (std::size_t ch = 0; ch < out.size(); ++ch)
				for (int i = 0; i < kBlock; ++i)
					out[ch].push_back(sine.buffers.sample(2, int(ch), i));
			renderInto(plugin, sine, kBlock, 12, out);
			EXPECT_EQ(none->release(), 0u);
			return out;
		};
		const std::vector<std::vector<double>> beside = render(true);
		const std::vector<std::vector<double>> between = render(false);
		// 32-bit output: the instances' anti-denormal noise may tip a rounding.
		const CRenderDifference difference = compareRenders(beside, between);
		EXPECT_LT(difference.largest, 1e-6) << "channel " << difference.channel << ", from sample " << difference.first
											<< " (the held block began at sample " << 8 * kBlock << ")";
	}
}

// A block that comes while the instance is inactive plays silence and runs no part of the graph
// (the engine's clock stands), but its automation reaches the parameter all the same.
TEST(CAudioWrapperVSTEngine, ABlockWhileInactiveIsSilentAndKeepsItsAutomation)
{
	CProductPlugin plugin;
	plugin.start(kRealtime, 64);
	const ParamID threshold = plugin.paramId(u"1Thresh");
	CSineBlocks blocks(64);
	plugin.processor()->process(blocks.next());
	EXPECT_EQ(plugin.component()->setActive(0), kResultOk);
	auto* automation = new CParameterChanges();
	automation->addQueue(threshold, {{0, 0.3}, {40, 0.25}});
	const double time = plugin.engine().getEnv()->time;
	EXPECT_EQ(plugin.processor()->process(blocks.next(automation)), kResultOk);
	double loudest = 0.0;
	for (int c = 0; c < 2; ++c)
		for (int i = 0; i < 64; ++i)
			loudest = std::max(loudest, std::fabs(blocks.buffers.sample(2, c, i)));
	EXPECT_EQ(loudest, 0.0);
	EXPECT_EQ(plugin.engine().getEnv()->time, time);
	EXPECT_NEAR(plugin.controller()->getParamNormalized(threshold), 0.25, 1e-9);
	EXPECT_NEAR(plugin.engine().hostParamValue(threshold), 0.25, 1e-6);
	EXPECT_EQ(automation->release(), 0u);
}

// A host that leaves processing on, deactivates and activates again while a block is inside
// process(), and then automates a value from the start of its next block: the activation put off
// to the timer tick starts the graph afresh, so the value is in effect from the first sample, as
// in a fresh instance given it before its activation, with no fade from the value played before.
ZEM_THREAD_TEST(CAudioWrapperVSTEngine, AValueAfterADeferredActivationIsInEffectFromTheFirstSample)
{
	struct CCase
	{
		const char16_t* title;
		const char16_t* value;
		bool isLinearPhase;
	};
	const CCase cases[] = {
		{u"1Thresh", u"-30", false},
		{u"1OGain", u"6", false},
		{u"1Thresh", u"-30", true},
	};
	constexpr int kBlock = 512;
	// Past the longest cross-fade.
	constexpr int kBlocks = 6;
	CMainLoop loop;
	ASSERT_EQ(loop.init(), nullptr);
	const CMainLoopInstalled installed(loop);
	for (const CCase& c : cases)
	{
		std::string name;
		for (const char16_t* letter = c.title; *letter != 0; ++letter)
			name += char(*letter);
		SCOPED_TRACE(::testing::Message() << name << ", linear phase " << c.isLinearPhase);
		enum class How
		{
			Set,
			AutomatedAfterTheDeferredActivation,
			LeftAfterTheDeferredActivation,
		};
		const auto render = [&](How how) {
			CProductPlugin plugin;
			plugin.setLinearPhase(c.isLinearPhase);
			const ParamID id = plugin.paramId(c.title);
			const double value = plugin.normalized(id, c.value);
			if (how == How::Set)
			{
				EXPECT_EQ(plugin.controller()->setParamNormalized(id, value), kResultOk);
			}
			plugin.start(kRealtime, kBlock);
			if (how != How::Set)
			{
				// The default value plays for a while; processing stays on throughout.
				CSineBlocks before(kBlock);
				std::vector<std::vector<double>> ignored(2);
				renderInto(plugin, before, kBlock, 3, ignored);
				EXPECT_EQ(plugin.component()->setActive(0), kResultOk);
				auto* nothing = new CParameterChanges();
				CHeldParameterChanges held(*nothing);
				ProcessData& data = before.next(&held);
				std::thread audio([&] { plugin.processor()->process(data); });
				EXPECT_TRUE(held.waitUntilHeld());
				EXPECT_EQ(plugin.component()->setActive(1), kResultOk);
				const bool isPutOff = !plugin.engine().isActive();
				held.letGo();
				audio.join();
				EXPECT_TRUE(isPutOff) << "the activation ran beside the held block";
				const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
				while (!plugin.wrapper().runsTheGraph() && std::chrono::steady_clock::now() < deadline)
					loop.pump(5'000'000);
				EXPECT_TRUE(plugin.engine().isActive());
				EXPECT_EQ(nothing->release(), 0u);
			}
			CSineBlocks sine(kBlock);
			std::vector<std::vector<double>> out(2);
			auto* changes = new CParameterChanges();
			changes->addQueue(id, {{0, value}});
			const bool isAutomated = how == How::AutomatedAfterTheDeferredActivation;
			EXPECT_EQ(plugin.processor()->process(sine.next(isAutomated ? changes : nullptr)), kResultOk);
			changes->release();
			for (std::size_t ch = 0; ch < out.size(); ++ch)
				for (int i = 0; i < kBlock; ++i)
					out[ch].push_back(sine.buffers.sample(2, int(ch), i));
			renderInto(plugin, sine, kBlock, kBlocks - 1, out);
			return out;
		};
		const std::vector<std::vector<double>> set = render(How::Set);
		const std::vector<std::vector<double>> automated = render(How::AutomatedAfterTheDeferredActivation);
		// The value is one the sound shows.
		EXPECT_GT(compareRenders(set, render(How::LeftAfterTheDeferredActivation)).largest, 1e-3);
		// 32-bit output: the instances' anti-denormal noise may tip a rounding.
		const CRenderDifference difference = compareRenders(automated, set);
		EXPECT_LT(difference.largest, 1e-6) << "channel " << difference.channel << ", from sample " << difference.first;
	}
}

namespace {

// The loudest output sample of the last block the buffers took.
double blockPeak(CSineBlocks& blocks, int frames)
{
	double peak = 0.0;
	for (int c = 0; c < 2; ++c)
		for (int i = 0; i < frames; ++i)
			peak = std::max(peak, std::fabs(blocks.buffers.sample(2, c, i)));
	return peak;
}

// Whether a log line tells of a change that waited for a block in vain.
bool hasExpiredWait(const CLogCapture& log)
{
	for (const std::string& line : log.lines)
		if (line.find("did not end within") != std::string::npos)
			return true;
	return false;
}

// A host's audio thread that plays sine blocks until stopped and keeps, for each block, whether
// it was loud; the main thread asks whether a block that began after a moment of its own had sound.
class CListeningAudioThread
{
public:
	CListeningAudioThread(CProductPlugin& plugin, int32 block, IParameterChanges* changes = nullptr)
		: m_plugin(plugin), m_blocks(block), m_frames(block), m_changes(changes)
	{
		m_thread = std::thread([this] { run(); });
	}
	~CListeningAudioThread() { stop(); }
	CListeningAudioThread(const CListeningAudioThread&) = delete;
	CListeningAudioThread& operator=(const CListeningAudioThread&) = delete;

	void stop()
	{
		if (!m_thread.joinable())
			return;
		m_isStopping.store(true);
		m_thread.join();
	}
	// Blocks begun so far: a mark for the questions below.
	std::int64_t begun() const { return m_begun.load(); }
	// Until a block begun after `mark` had sound; false when none within 10 s.
	bool waitForSoundAfter(std::int64_t mark) const
	{
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		while (m_lastLoudBlock.load() <= mark && std::chrono::steady_clock::now() < deadline)
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		return m_lastLoudBlock.load() > mark;
	}
	// Until `count` blocks begun after `mark` ended; false when they did not within 10 s.
	bool waitForBlocksAfter(std::int64_t mark, int count) const
	{
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		while (m_ended.load() < mark + count && std::chrono::steady_clock::now() < deadline)
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		return m_ended.load() >= mark + count;
	}
	// Blocks begun after `mark` that had sound.
	std::int64_t loudBlocksAfter(std::int64_t mark) const
	{
		const std::lock_guard lock(m_mutex);
		std::int64_t loud = 0;
		for (std::size_t i = std::size_t(mark < 0 ? 0 : mark); i < m_isLoud.size(); ++i)
			loud += m_isLoud[i] ? 1 : 0;
		return loud;
	}

private:
	void run()
	{
		while (!m_isStopping.load())
		{
			const std::int64_t index = m_begun.fetch_add(1) + 1;
			m_plugin.processor()->process(m_blocks.next(m_changes));
			const bool isLoud = blockPeak(m_blocks, m_frames) > 0.01;
			{
				const std::lock_guard lock(m_mutex);
				m_isLoud.push_back(isLoud);
			}
			if (isLoud)
				m_lastLoudBlock.store(index);
			m_ended.fetch_add(1);
		}
	}

	CProductPlugin& m_plugin;
	CSineBlocks m_blocks;
	int m_frames;
	IParameterChanges* m_changes;
	std::atomic<bool> m_isStopping{false};
	std::atomic<std::int64_t> m_begun{0};
	std::atomic<std::int64_t> m_ended{0};
	std::atomic<std::int64_t> m_lastLoudBlock{0};
	mutable std::mutex m_mutex;
	// Per block from the first, in order.
	std::vector<bool> m_isLoud;
	std::thread m_thread;
};

} // namespace

// An offline render on the host's main thread: Lin-Phase switched on while it runs changes the
// latency, the plug-in tells the host from inside process(), and the host restarts the component
// inside that call as VST3 asks (processing off, deactivated, activated, processing on, the
// latency read back), all on its one thread. The calls come after the block left the graph: they
// run at once instead of waiting for the block that is their own caller, and the render goes on
// with sound.
TEST(CAudioWrapperVSTEngine, ARestartInsideTheLatencyNoticeOfAMainThreadRenderRunsAtOnce)
{
	ASSERT_EQ(CMainLoop::main(), nullptr);
	CProductPlugin plugin;
	const ParamID oversampling = plugin.paramId(u"Oversmp");
	ASSERT_EQ(plugin.controller()->setParamNormalized(oversampling, plugin.normalized(oversampling, u"4X")), kResultOk);
	plugin.start(kOffline, 512);
	int restarts = 0;
	bool isActiveAfterEachRestart = true;
	double longestRestartMs = 0.0;
	plugin.handler->onRestart = [&](int32 flags) {
		if ((flags & kLatencyChanged) == 0)
			return;
		++restarts;
		const auto started = std::chrono::steady_clock::now();
		EXPECT_EQ(plugin.processor()->setProcessing(0), kResultOk);
		EXPECT_EQ(plugin.component()->setActive(0), kResultOk);
		EXPECT_EQ(plugin.component()->setActive(1), kResultOk);
		EXPECT_EQ(plugin.processor()->setProcessing(1), kResultOk);
		plugin.processor()->getLatencySamples();
		longestRestartMs = std::max(longestRestartMs, std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count());
		isActiveAfterEachRestart = isActiveAfterEachRestart && plugin.engine().isActive();
	};
	CLogCapture log;
	CSineBlocks blocks(512, kOffline);
	for (int b = 0; b < 10; ++b)
		ASSERT_EQ(plugin.processor()->process(blocks.next()), kResultOk);
	plugin.setLinearPhase(true);
	double loudestOfTheEnd = 0.0;
	for (int b = 0; b < 40; ++b)
	{
		ASSERT_EQ(plugin.processor()->process(blocks.next()), kResultOk);
		if (b >= 30)
			loudestOfTheEnd = std::max(loudestOfTheEnd, blockPeak(blocks, 512));
	}
	plugin.handler->onRestart = nullptr;
	::testing::Test::RecordProperty("restarts", std::to_string(restarts));
	::testing::Test::RecordProperty("longest_restart_ms", std::to_string(longestRestartMs));
	EXPECT_GE(restarts, 1) << "no latency notice";
	EXPECT_TRUE(isActiveAfterEachRestart) << "an activation inside the notice was put off";
	EXPECT_FALSE(hasExpiredWait(log)) << "a call inside the notice waited for its own block";
	EXPECT_GT(loudestOfTheEnd, 0.01) << "the render went silent";
}

// A host's audio thread switches processing on while an activation is still to run (the host
// deactivated, then loaded a state and activated while a block was inside process()): there the
// call only starts the graph afresh, takes nothing from the heap and waits for no lock. The
// activation is left to a thread that may block (the timer tick here; the engine's task thread,
// which would take it as well, is stopped), and the instance plays again.
ZEM_THREAD_TEST(CAudioWrapperVSTEngine, ProcessingOnOnTheAudioThreadLeavesAPutOffActivationToAnotherThread)
{
	CMainLoop loop;
	ASSERT_EQ(loop.init(), nullptr);
	const CMainLoopInstalled installed(loop);
	{
		CProductPlugin plugin;
		plugin.start(kRealtime, 64);
		plugin.engine().stopThreads();
		const std::vector<std::uint8_t> state = plugin.state();
		CSineBlocks blocks(64);
		plugin.processor()->process(blocks.next());
		EXPECT_EQ(plugin.component()->setActive(0), kResultOk);
		auto* nothing = new CParameterChanges();
		CHeldParameterChanges held(*nothing);
		ProcessData& data = blocks.next(&held);
		std::thread audio([&] { plugin.processor()->process(data); });
		EXPECT_TRUE(held.waitUntilHeld());
		EXPECT_EQ(plugin.setState(state), kResultOk);
		EXPECT_EQ(plugin.component()->setActive(1), kResultOk);
		held.letGo();
		audio.join();
		CAllocationCounts counts;
		std::thread audioAgain([&] {
			CAudioThread::mark(true);
			{
				CAllocationScope scope;
				plugin.processor()->setProcessing(0);
				plugin.processor()->setProcessing(1);
				counts = scope.counts();
			}
			CAudioThread::mark(false);
		});
		audioAgain.join();
		EXPECT_FALSE(plugin.engine().isActive()) << "activated on the audio thread";
		if (allocationHookActive())
		{
			EXPECT_EQ(counts.heapCalls, 0u);
			EXPECT_EQ(counts.mutexWaits, 0u);
		}
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		while (!plugin.wrapper().runsTheGraph() && std::chrono::steady_clock::now() < deadline)
			loop.pump(5'000'000);
		EXPECT_TRUE(plugin.engine().isActive());
		double loudest = 0.0;
		for (int b = 0; b < 8; ++b)
		{
			plugin.processor()->process(blocks.next());
			loudest = std::max(loudest, blockPeak(blocks, 64));
		}
		EXPECT_GT(loudest, 0.01) << "the instance plays again";
		EXPECT_EQ(nothing->release(), 0u);
	}
}

// A host with no run loop for the plug-in (Ardour without an open editor) deactivates and
// activates while a block is inside process(), and leaves processing on: nothing else comes. The
// activation put off runs on the engine's task thread all the same, and the host's audio thread
// hears the instance again.
ZEM_THREAD_TEST(CAudioWrapperVSTEngine, APutOffActivationRunsWithoutARunLoop)
{
	ASSERT_EQ(CMainLoop::main(), nullptr);
	CProductPlugin plugin;
	plugin.start(kRealtime, 64);
	CSineBlocks blocks(64);
	plugin.processor()->process(blocks.next());
	EXPECT_EQ(plugin.component()->setActive(0), kResultOk);
	auto* nothing = new CParameterChanges();
	{
		CHeldParameterChanges held(*nothing);
		CListeningAudioThread audio(plugin, 64, &held);
		EXPECT_TRUE(held.waitUntilHeld());
		EXPECT_EQ(plugin.component()->setActive(1), kResultOk);
		const bool isPutOff = !plugin.engine().isActive();
		const std::int64_t mark = audio.begun();
		held.letGo();
		EXPECT_TRUE(isPutOff) << "the activation ran beside the held block";
		EXPECT_TRUE(audio.waitForSoundAfter(mark)) << "silent for good";
	}
	EXPECT_EQ(nothing->release(), 0u);
}

// A strict host with no run loop for the plug-in deactivates and activates again, round after
// round, on its main thread while its audio thread plays with processing left on (VST3 asks hosts
// not to). Whenever an activation meets a block it is put off; after every round the audio thread
// hears the instance again. Bounded by rounds; ThreadSanitizer runs a quarter of them.
ZEM_THREAD_TEST(CAudioWrapperVSTEngine, ActivationsBesidePlaybackWithoutARunLoopLeaveNoRoundSilent)
{
	ASSERT_EQ(CMainLoop::main(), nullptr);
	CProductPlugin plugin;
	plugin.start(kRealtime, 64);
	int silentRounds = 0;
	{
		CListeningAudioThread audio(plugin, 64);
		for (int round = 0; round < 80 / kStressDivisor; ++round)
		{
			EXPECT_EQ(plugin.component()->setActive(0), kResultOk);
			EXPECT_EQ(plugin.component()->setActive(1), kResultOk);
			if (!audio.waitForSoundAfter(audio.begun()))
				++silentRounds;
		}
	}
	EXPECT_EQ(silentRounds, 0);
}

// A block stays inside process() past the wait of the host's main-thread calls (shortened here):
// the deactivation returns without touching the graph, and a set-up for 96 kHz that comes next
// cannot run either. It is kept, not dropped: once the block has ended, the instance runs at
// 96 kHz and plays again, with no call of the host's after the block.
ZEM_THREAD_TEST(CAudioWrapperVSTEngine, ASetUpAfterAnExpiredWaitIsInEffectOnceTheBlockEnds)
{
	ASSERT_EQ(CMainLoop::main(), nullptr);
	CProductPlugin plugin;
	plugin.start(kRealtime, 64, 44100.0);
	plugin.wrapper().setGraphWaitBound(std::chrono::milliseconds(20));
	auto* nothing = new CParameterChanges();
	{
		CLogCapture log;
		CHeldParameterChanges held(*nothing);
		CListeningAudioThread audio(plugin, 64, &held);
		EXPECT_TRUE(held.waitUntilHeld());
		EXPECT_EQ(plugin.processor()->setProcessing(0), kResultOk);
		EXPECT_EQ(plugin.component()->setActive(0), kResultOk);
		ProcessSetup setup{kRealtime, kSample32, 64, 96000.0};
		EXPECT_EQ(plugin.processor()->setupProcessing(setup), kResultOk);
		EXPECT_EQ(plugin.component()->setActive(1), kResultOk);
		EXPECT_EQ(plugin.processor()->setProcessing(1), kResultOk);
		EXPECT_TRUE(hasExpiredWait(log)) << "the block did not hold the calls";
		const std::int64_t mark = audio.begun();
		held.letGo();
		EXPECT_TRUE(audio.waitForSoundAfter(mark)) << "silent for good";
		audio.stop();
		EXPECT_EQ(plugin.engine().sampleRate(), 96000.0);
		EXPECT_TRUE(plugin.engine().isActive());
	}
	EXPECT_EQ(nothing->release(), 0u);
}

// A host that terminates while its audio thread still plays (a host bug), with automation in
// every block: terminate waits for the block inside process() before anything goes, and every
// block after it plays silence and reads nothing of the instance (sanitizer builds report a
// parameter a block reads while terminate deletes it). Also when the block does not end within
// terminate's wait (shortened here): its parameters stay until the instance goes.
ZEM_THREAD_TEST(CAudioWrapperVSTEngine, ATerminateConcurrentWithPlaybackSilencesTheInstance)
{
	ASSERT_EQ(CMainLoop::main(), nullptr);
	for (const bool isBlockHeld : {false, true})
	{
		SCOPED_TRACE(::testing::Message() << "block held past the wait " << isBlockHeld);
		CProductPlugin plugin;
		plugin.start(kRealtime, 64);
		auto* automation = new CParameterChanges();
		automation->addQueue(plugin.paramId(u"1Thresh"), {{0, 0.3}, {32, 0.35}});
		automation->addQueue(plugin.paramId(u"1OGain"), {{16, 0.6}});
		{
			CHeldParameterChanges held(*automation);
			if (!isBlockHeld)
				held.letGo();
			CListeningAudioThread audio(plugin, 64, &held);
			ASSERT_TRUE(audio.waitForBlocksAfter(0, isBlockHeld ? 0 : 20));
			if (isBlockHeld)
			{
				EXPECT_TRUE(held.waitUntilHeld());
				plugin.wrapper().setGraphWaitBound(std::chrono::milliseconds(20));
			}
			CLogCapture log;
			EXPECT_EQ(plugin.component()->terminate(), kResultOk);
			const std::int64_t mark = audio.begun();
			held.letGo();
			ASSERT_TRUE(audio.waitForBlocksAfter(mark, 20));
			audio.stop();
			EXPECT_EQ(audio.loudBlocksAfter(mark), 0) << "sound after terminate";
			EXPECT_EQ(hasExpiredWait(log), isBlockHeld);
		}
		EXPECT_EQ(automation->release(), 0u);
	}
}

// Linear-phase 8X on a fresh instance: the latency padding is in place from the first sample, so
// a fresh instance renders what one renders that has been running (on silence) before.
TEST(CAudioWrapperVSTEngine, LinearPhaseStartsAsARunningInstance)
{
	const auto render = [](int32 mode, int silentBlocks) {
		CProductPlugin plugin;
		plugin.engine().getCollector()->findParam(CString("plugin.modMain.lp-oversampling-enable"))->setValue(0, nullptr, nullptr, 1.0);
		const ParamID oversampling = plugin.paramId(u"Oversmp");
		EXPECT_EQ(plugin.controller()->setParamNormalized(oversampling, plugin.normalized(oversampling, u"8X")), kResultOk);
		plugin.start(mode, 512);
		CSineBlocks silence(512, mode, 0.0);
		for (int b = 0; b < silentBlocks; ++b)
			plugin.processor()->process(silence.next());
		CSineBlocks sine(512, mode);
		std::vector<double> out;
		for (int b = 0; b < 20; ++b)
		{
			plugin.processor()->process(sine.next());
			for (int i = 0; i < 512; ++i)
				out.push_back(sine.buffers.sample(2, 0, i));
		}
		EXPECT_GT(plugin.processor()->getLatencySamples(), 0u);
		return out;
	};
	for (const int32 mode : {kOffline, kRealtime})
	{
		const std::vector<double> fresh = render(mode, 0);
		const std::vector<double> running = render(mode, 100);
		double largest = 0.0;
		std::size_t firstDifferent = fresh.size();
		for (std::size_t i = 0; i < fresh.size(); ++i)
		{
			const double difference = std::fabs(fresh[i] - running[i]);
			if (difference > 1e-6 && firstDifferent == fresh.size())
				firstDifferent = i;
			largest = std::max(largest, difference);
		}
		// 32-bit output: the instances' anti-denormal noise may tip a rounding.
		EXPECT_LT(largest, 1e-6) << "mode " << mode << ", from sample " << firstDifferent;
	}
}

namespace {

// A sine at -12 dBFS on every channel of the main bus, `blocks` blocks long: what each output
// channel gave.
std::vector<std::vector<double>> renderSine(CProductPlugin& plugin, int channels, int32 mode, double rate, int frames, int blocks)
{
	CProcessBuffers buffers(channels, 0, channels, frames, false);
	buffers.data().processMode = mode;
	std::vector<std::vector<double>> out(static_cast<std::size_t>(channels));
	for (int b = 0; b < blocks; ++b)
	{
		for (int c = 0; c < channels; ++c)
			for (int i = 0; i < frames; ++i)
				buffers.setSample(0, c, i, 0.25 * std::sin(2.0 * M_PI * 1000.0 * double(b * frames + i) / rate));
		EXPECT_EQ(plugin.processor()->process(buffers.data()), kResultOk);
		for (int c = 0; c < channels; ++c)
			for (int i = 0; i < frames; ++i)
				out[std::size_t(c)].push_back(buffers.sample(2, c, i));
	}
	return out;
}

// Samples before the last `steadyLength` that are not finite or louder than the loudest of the
// last `steadyLength`; the compressor's attack lets the first cycles through up to 1 dB louder.
void expectNoLouderThanTheSteadyEnd(const std::vector<double>& samples, std::size_t steadyLength, int channel)
{
	const std::size_t steadyStart = samples.size() - steadyLength;
	double steady = 0.0;
	for (std::size_t i = steadyStart; i < samples.size(); ++i)
		steady = std::max(steady, std::fabs(samples[i]));
	EXPECT_GT(steady, 0.1) << "channel " << channel;
	std::size_t louder = 0;
	std::size_t firstLouder = samples.size();
	double peak = 0.0;
	for (std::size_t i = 0; i < steadyStart; ++i)
	{
		if ((!std::isfinite(samples[i]) || std::fabs(samples[i]) > steady * 1.25) && louder++ == 0)
			firstLouder = i;
		peak = std::max(peak, std::fabs(samples[i]));
	}
	EXPECT_EQ(louder, 0u) << "channel " << channel << ": from sample " << firstLouder << ", peak " << peak << " over a steady "
						  << steady;
}

} // namespace

// Linear phase chosen by the user: a fresh instance starts with it, and its engine runs the graph
// at the default rate (44.1 kHz) and in its widest layout before the host's set-up. Nothing of
// that sounds: from the first sample every channel is finite and no louder than the steady
// output, at every rate, in stereo and mono, in realtime and offline.
TEST(CAudioWrapperVSTEngine, LinearPhaseOnAFreshInstanceIsNoLouderFromTheFirstSample)
{
	constexpr int kFrames = 512;
	for (const double rate : {44100.0, 48000.0, 88200.0, 96000.0})
		for (const int channels : {2, 1})
			for (const int32 mode : {kRealtime, kOffline})
			{
				SCOPED_TRACE(std::to_string(rate) + " Hz, " + std::to_string(channels) + " channel(s), mode " + std::to_string(mode));
				// The user chose linear phase in an instance before: this one starts with it.
				CProductPlugin earlier;
				earlier.setLinearPhase(true);
				CProductPlugin plugin;
				{
					CAudioParam* phase = plugin.engine().getCollector()->findParam(CString("plugin.modMain.lp-oversampling-enable"));
					CAudioParamLock lock(phase, nullptr);
					EXPECT_EQ(*phase->currentValues.getElement(0, 0), 1.0);
				}
				plugin.start(mode, kFrames, rate, {}, channels);
				const std::vector<std::vector<double>> out = renderSine(plugin, channels, mode, rate, kFrames, 24);
				for (int c = 0; c < channels; ++c)
					expectNoLouderThanTheSteadyEnd(out[std::size_t(c)], std::size_t(8 * kFrames), c);
			}
}

namespace {

struct CSwellSetting;

// A change a user or host makes while a sine plays: the oversampling ("Oversmp" as automation),
// the per-user phase setting, the host's offline mode (blocks of the other mode, no restart),
// vintage ("1Vintag" as automation), another host parameter (`knob` to the value text `value`,
// as automation; with any other kind, at the same sample), the channel routing as the editor
// writes it (the first elements of "io-params.`routing`" to `elements`), or the values of
// `setting` (as automation, at one sample).
struct CSwitchStep
{
	enum class Kind
	{
		Oversampling,
		Phase,
		Offline,
		Vintage,
		Knob,
		Routing,
		Setting,
	};
	Kind kind;
	const char16_t* oversampling = nullptr;
	bool isOn = false;
	const char16_t* knob = nullptr;
	const char16_t* value = nullptr;
	const char* routing = nullptr;
	std::vector<double> elements = {};
	const CSwellSetting* setting = nullptr;
	// Samples from the end of this step's window to the next step (0: the render's own).
	std::size_t gap = 0;
};

// The compressor's host parameters as value texts (null: the default program's), for the first
// channel group and the second alike (a channel moved there is compressed as before).
struct CSwellSetting
{
	const char16_t* threshold = u"-40";
	const char16_t* ratio = u"20:1";
	const char16_t* attack = nullptr;
	const char16_t* vintage = nullptr;
	const char16_t* release = nullptr;

	// The host parameters and value texts it sets.
	std::vector<std::pair<std::u16string, const char16_t*>> values() const
	{
		std::vector<std::pair<std::u16string, const char16_t*>> out;
		for (const char16_t* group : {u"1", u"2"})
			for (const auto& [name, text] : {std::pair{u"Thresh", threshold}, std::pair{u"Ratio", ratio},
					 std::pair{u"Attack", attack}, std::pair{u"Vintag", vintage}, std::pair{u"Releas", release}})
				if (text != nullptr)
					out.emplace_back(std::u16string(group) + name, text);
		return out;
	}
};

// The loudest sample of out[from, to), the ends clipped to the render.
double loudestIn(const std::vector<double>& out, std::size_t from, std::size_t to)
{
	to = std::min(to, out.size());
	return from < to ? *std::max_element(out.begin() + std::ptrdiff_t(from), out.begin() + std::ptrdiff_t(to)) : 0.0;
}

// The spans of a render of switches, in samples at the host's rate: the sine plays `lead` before the first
// step; each step's window runs `window` (`vintageWindow` for a vintage step) from the chains of
// the new level taking over, plus the latency; the next step comes the step's own `gap` (when
// set) or `gap` after that window.
struct CSwitchTiming
{
	std::size_t lead = 96000;
	std::size_t window = 14400;
	std::size_t vintageWindow = 48000;
	std::size_t gap = 38400;
	// The sine's right channel against its left.
	double rightGain = 1.0;
	// The channel recorded (-1: per sample the louder of the two).
	int channel = -1;
	// In real time, the blocks played after a change before the main thread builds the chains of
	// the new level (with the task thread stopped); -1: the task thread builds them when it runs.
	int chainDelayBlocks = -1;
	// The host's rate and block size; the lengths above are in samples at that rate.
	double sampleRate = 48000.0;
	int block = 512;
	// Where in its block each step's automation comes (a phase switch, written beside the blocks,
	// comes at the block's start).
	int offset = 0;
};

// A render of switches: per sample the louder channel's magnitude; per step the sample it came
// at, the end of its window, the larger of the latencies before and after it, and the loudest
// sample between the window before (or the start) and the change.
struct CSwitchRender
{
	std::vector<double> out;
	std::vector<std::size_t> changedAt;
	std::vector<std::size_t> ends;
	std::vector<std::size_t> latencies;
	std::vector<double> steady;
	// Per sample the latency the instance gave its block.
	std::vector<std::int32_t> latencyAt;
};

// A -3 dBFS 1 kHz sine in stereo at the timing's rate, played at `first` ("Oversmp") for `timing.lead`, then
// through `steps`. In real time a step's window starts when the main thread has built the chains
// of the new level (the blocks in between count). With `at`, step i comes at sample at[i] instead
// (the same blocks as in another render) and the render runs on to `length` samples.
CSwitchRender renderSwitches(int32 mode, bool isLinearPhase, const CSwellSetting& setting, const char16_t* first,
	const std::vector<CSwitchStep>& steps, const CSwitchTiming& timing = {}, const std::vector<std::size_t>* at = nullptr,
	std::size_t length = 0)
{
	const int kBlock = timing.block;
	CProductPlugin plugin;
	plugin.setLinearPhase(isLinearPhase);
	const ParamID oversampling = plugin.paramId(u"Oversmp");
	const ParamID vintage = plugin.paramId(u"1Vintag");
	const auto set = [&](const char16_t* title, const char16_t* text) {
		if (text == nullptr)
			return;
		const ParamID id = plugin.paramId(title);
		EXPECT_EQ(plugin.controller()->setParamNormalized(id, plugin.normalized(id, text)), kResultOk);
	};
	for (const auto& [title, text] : setting.values())
		set(title.c_str(), text);
	set(u"Oversmp", first);
	plugin.start(mode, kBlock, timing.sampleRate);
	const bool isChainDelayed = timing.chainDelayBlocks >= 0;
	if (isChainDelayed)
	{
		plugin.engine().stopTaskThread();
		plugin.engine().runMainThreadTasks();
	}
	CSineBlocks sine(kBlock, mode, std::pow(10.0, -3.0 / 20.0), timing.sampleRate);
	sine.rightGain = timing.rightGain;
	CSwitchRender render;
	std::vector<double>& out = render.out;
	const auto play = [&](IParameterChanges* changes) {
		EXPECT_EQ(plugin.processor()->process(sine.next(changes)), kResultOk);
		render.latencyAt.insert(render.latencyAt.end(), std::size_t(kBlock), plugin.engine().getEnv()->latency);
		for (int i = 0; i < kBlock; ++i)
			out.push_back(timing.channel >= 0 ? std::fabs(sine.buffers.sample(2, timing.channel, i))
											  : std::max(std::fabs(sine.buffers.sample(2, 0, i)), std::fabs(sine.buffers.sample(2, 1, i))));
	};
	const auto playUntil = [&](std::size_t end) {
		while (out.size() < end)
			play(nullptr);
	};
	bool isOffline = mode == kOffline;
	// The stages the chains run: 2 per octave; "Auto" is 1X in real time and 4X offline at 48 kHz.
	const auto stagesOf = [&](const char16_t* text) {
		const std::u16string value(text);
		if (value == u"Auto")
			return isOffline ? 4 : 0;
		return value == u"2X" ? 2 : value == u"4X" ? 4 : value == u"8X" ? 6 : 0;
	};
	const auto chainsRun = [&](std::int32_t stages) { return plugin.runsChains(stages, isLinearPhase ? 1 : 0); };
	const char16_t* chosen = first;
	playUntil(timing.lead);
	for (std::size_t s = 0; s < steps.size(); ++s)
	{
		const CSwitchStep& step = steps[s];
		if (at != nullptr)
			playUntil((*at)[s] - std::size_t(timing.offset));
		const std::size_t changedAt = out.size() + std::size_t(timing.offset);
		const int32 offset = timing.offset;
		const std::int32_t latencyBefore = int32(plugin.processor()->getLatencySamples());
		auto* changes = new CParameterChanges();
		if (step.kind == CSwitchStep::Kind::Oversampling)
		{
			chosen = step.oversampling;
			changes->addQueue(oversampling, {{offset, plugin.normalized(oversampling, chosen)}});
		}
		else if (step.kind == CSwitchStep::Kind::Vintage)
			changes->addQueue(vintage, {{offset, step.isOn ? 1.0 : 0.0}});
		else if (step.kind == CSwitchStep::Kind::Routing)
		{
			CAudioParam* routing = plugin.engine().getCollector()->findParam(CString("plugin.modMain.io-params.") + step.routing);
			for (std::size_t e = 0; e < step.elements.size(); ++e)
				routing->setElementValue(0, int32(e), nullptr, nullptr, step.elements[e]);
		}
		else if (step.kind == CSwitchStep::Kind::Setting)
			for (const auto& [title, text] : step.setting->values())
			{
				const ParamID knob = plugin.paramId(title);
				changes->addQueue(knob, {{offset, plugin.normalized(knob, text)}});
			}
		else if (step.kind == CSwitchStep::Kind::Phase)
		{
			isLinearPhase = step.isOn;
			plugin.setLinearPhase(isLinearPhase);
		}
		else if (step.kind == CSwitchStep::Kind::Offline)
		{
			isOffline = step.isOn;
			sine.buffers.data().processMode = isOffline ? kOffline : kRealtime;
		}
		// Another host parameter, alone or at the same sample as the change above.
		if (step.knob != nullptr)
		{
			const ParamID knob = plugin.paramId(step.knob);
			changes->addQueue(knob, {{offset, plugin.normalized(knob, step.value)}});
		}
		play(changes);
		changes->release();
		// In real time the main thread builds the new chains; until then the old ones play (or
		// none, where the resamplers return to the graph). A triode stage's rest state, searched
		// on the worker, comes in the block after the search: waited for before each block, so
		// that a loaded machine does not move the moment the vintage path is heard.
		const std::int32_t stages = stagesOf(chosen);
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		EXPECT_TRUE(CModTriode2Preparer::waitIdle(10.0));
		for (int b = 0; isChainDelayed && !isOffline && b < timing.chainDelayBlocks; ++b)
		{
			play(nullptr);
			EXPECT_TRUE(CModTriode2Preparer::waitIdle(10.0));
		}
		if (isChainDelayed)
			plugin.engine().runMainThreadTasks();
		while (stages > 0 && !chainsRun(stages) && std::chrono::steady_clock::now() < deadline)
		{
			if (isChainDelayed)
				plugin.engine().runMainThreadTasks();
			else
				std::this_thread::sleep_for(std::chrono::milliseconds(1));
			EXPECT_TRUE(CModTriode2Preparer::waitIdle(10.0));
			play(nullptr);
		}
		EXPECT_TRUE(CModTriode2Preparer::waitIdle(10.0));
		EXPECT_TRUE(stages == 0 || chainsRun(stages)) << "the chains came";
		const std::size_t latency =
			std::size_t(std::max(latencyBefore, int32(plugin.processor()->getLatencySamples())));
		// A vintage stage's window runs on past the time its slowest states take to settle from rest.
		const std::size_t window = step.kind == CSwitchStep::Kind::Vintage ? timing.vintageWindow : timing.window;
		const std::size_t end = out.size() + window + latency;
		const std::size_t steadyFrom =
			render.ends.empty() ? changedAt - std::min(changedAt, timing.gap) : std::min(render.ends.back(), changedAt);
		render.steady.push_back(loudestIn(out, steadyFrom, changedAt));
		render.changedAt.push_back(changedAt);
		render.ends.push_back(end);
		render.latencies.push_back(latency);
		if (at == nullptr)
			playUntil(end + (step.gap != 0 ? step.gap : timing.gap));
	}
	playUntil(length);
	return render;
}

// How far the loudest 10 ms of step `s`'s window rises over `reference`, in dB.
double swellOver(const CSwitchRender& render, std::size_t s, double reference)
{
	constexpr std::size_t kTenMs = 480;
	double loudest = 0.0;
	for (std::size_t from = render.changedAt[s]; from < render.ends[s]; from += kTenMs)
		loudest = std::max(loudest, loudestIn(render.out, from, std::min(from + kTenMs, render.ends[s])));
	return 20.0 * std::log10(loudest / reference);
}

// Per step: how far the loudest 10 ms of the output from the change to 300 ms after the chains
// of the new level took over and the latency (a vintage step: a second) rises over the loudest of
// the 0.8 s before the change, in dB. The sine plays two seconds first (the vintage path's triode
// stage settles in the first); every sample counts, the new chains' onset as well; the next step
// comes 0.8 s after that window, so that its steady part holds nothing of this switch. With
// `settled`, also per step the loudest sample of the second from 1.5 s to 2.5 s after the change
// over the same, in dB (the next step comes after it).
std::vector<double> swellsAtSwitches(int32 mode, bool isLinearPhase, const CSwellSetting& setting, const char16_t* first,
	const std::vector<CSwitchStep>& steps, std::vector<double>* settled = nullptr)
{
	CSwitchTiming timing;
	if (settled != nullptr)
		timing.gap = 48000 * 22 / 10;
	const CSwitchRender render = renderSwitches(mode, isLinearPhase, setting, first, steps, timing);
	std::vector<double> swells;
	for (std::size_t s = 0; s < steps.size(); ++s)
	{
		const double steady = loudestIn(render.out, render.changedAt[s] - 48000 * 8 / 10, render.changedAt[s]);
		swells.push_back(swellOver(render, s, steady));
		if (settled != nullptr)
		{
			const std::size_t later = render.changedAt[s] + 48000 * 3 / 2;
			settled->push_back(20.0 * std::log10(loudestIn(render.out, later, later + 48000) / steady));
		}
	}
	return swells;
}

std::string stepName(const CSwitchStep& step)
{
	if (step.kind == CSwitchStep::Kind::Phase)
		return step.isOn ? "linear phase" : "minimum phase";
	if (step.kind == CSwitchStep::Kind::Offline)
		return step.isOn ? "offline blocks" : "real-time blocks";
	if (step.kind == CSwitchStep::Kind::Vintage)
		return step.isOn ? "vintage on" : "vintage off";
	std::string name;
	if (step.kind == CSwitchStep::Kind::Routing)
	{
		name = std::string(step.routing) + " to";
		for (const double element : step.elements)
			name += " " + std::to_string(int(element));
		return name;
	}
	if (step.kind == CSwitchStep::Kind::Setting)
		return "a new setting";
	if (step.kind == CSwitchStep::Kind::Knob)
	{
		for (const char16_t* letter = step.knob; *letter != 0; ++letter)
			name += char(*letter);
		name += " to ";
		for (const char16_t* letter = step.value; *letter != 0; ++letter)
			name += char(*letter);
		return name;
	}
	for (const char16_t* letter = step.oversampling; *letter != 0; ++letter)
		name += char(*letter);
	return name;
}

} // namespace

// The compressor behind the up-sampler goes on from the gain reduction in force when the
// oversampling level changes: from 1X to 2X (the resamplers return to the graph) and back,
// 2X to 4X, 4X to 8X, and to "Auto" resolving to another level (4X offline, 1X in real time),
// for ratios 1:1, 4:1 and 20:1 at a threshold of -40 dB, attack 20 ms and 100 ms, and with the
// vintage path (its triode stage takes the step of a chain that starts from rest into the signal
// for a drive of its own), in both phases, in real time (the main thread builds the chains) and
// offline. No 10 ms of the output rises more than 1 dB over the steady peak before the change,
// the new chains' onset included.
TEST(CAudioWrapperVSTEngine, AnOversamplingLevelChangeLetsNoSwellThrough)
{
	using Kind = CSwitchStep::Kind;
	const std::vector<CSwitchStep> steps = {{Kind::Oversampling, u"2X"}, {Kind::Oversampling, u"1X"},
		{Kind::Oversampling, u"2X"}, {Kind::Oversampling, u"4X"}, {Kind::Oversampling, u"8X"},
		{Kind::Oversampling, u"1X"}, {Kind::Oversampling, u"Auto"}};
	std::vector<CSwellSetting> settings;
	for (const char16_t* ratio : {u"1:1", u"4:1", u"20:1"})
		for (const char16_t* attack : {u"20", u"100"})
			settings.push_back({u"-40", ratio, attack, u"Off"});
	for (const char16_t* ratio : {u"1:1", u"20:1"})
		settings.push_back({u"-40", ratio, u"20", u"On"});
	for (const CSwellSetting& setting : settings)
		for (const bool isLinearPhase : {false, true})
			for (const int32 mode : {kRealtime, kOffline})
			{
				const std::vector<double> swells = swellsAtSwitches(mode, isLinearPhase, setting, u"1X", steps);
				for (std::size_t i = 0; i < steps.size(); ++i)
					EXPECT_LT(swells[i], 1.0)
						<< "ratio " << stepName({Kind::Oversampling, setting.ratio}) << ", attack "
						<< stepName({Kind::Oversampling, setting.attack}) << " ms, vintage "
						<< stepName({Kind::Oversampling, setting.vintage}) << ", " << (isLinearPhase ? "linear" : "minimum")
						<< " phase, " << (mode == kOffline ? "offline" : "real time") << ": to " << stepName(steps[i]);
			}
}

// The same for the other switches that change the chains: the per-user phase setting at 4X,
// and "Auto" resolved anew when the host sends offline blocks without a restart (1X to 4X) and
// real-time blocks again; at 20:1 and with the default program (about 5 dB of gain reduction).
// The phase switches also with the vintage path on.
TEST(CAudioWrapperVSTEngine, APhaseOrHostModeSwitchLetsNoSwellThrough)
{
	using Kind = CSwitchStep::Kind;
	for (const bool isDefaultProgram : {false, true})
		for (const bool isVintage : {false, true})
			for (const bool isLinearPhase : {false, true})
				for (const int32 mode : {kRealtime, kOffline})
				{
					const char16_t* vintage = isVintage ? u"On" : u"Off";
					std::vector<CSwitchStep> steps = {{Kind::Phase, nullptr, !isLinearPhase}, {Kind::Phase, nullptr, isLinearPhase}};
					if (mode == kRealtime && !isVintage)
						steps.insert(steps.end(), {{Kind::Oversampling, u"Auto"}, {Kind::Offline, nullptr, true}, {Kind::Offline, nullptr, false}});
					const CSwellSetting setting =
						isDefaultProgram ? CSwellSetting{nullptr, nullptr, nullptr, vintage} : CSwellSetting{u"-40", u"20:1", nullptr, vintage};
					const std::vector<double> swells = swellsAtSwitches(mode, isLinearPhase, setting, u"4X", steps);
					for (std::size_t i = 0; i < steps.size(); ++i)
						EXPECT_LT(swells[i], 1.0) << (isDefaultProgram ? "default program, " : "20:1, ") << "vintage "
												  << stepName({Kind::Oversampling, vintage}) << ", " << (isLinearPhase ? "linear" : "minimum")
												  << " phase, " << (mode == kOffline ? "offline" : "real time") << ": to " << stepName(steps[i]);
				}
}

// Vintage switched on while the sine plays brings the vintage path's triode stage in from rest
// (a stage fresh from rest would swell until its states caught up with the signal's gain); then
// off, on again (the stage returns from rest) and off: at 1X and at 4X in both phases, ratios
// 1:1, 4:1 and 20:1 at a threshold of -40 dB and the default program, in real time (the rest
// state searched off the audio thread) and offline. No 10 ms of the output in the second after
// the switch rises more than 1 dB over the steady peak before.
TEST(CAudioWrapperVSTEngine, AVintageSwitchLetsNoSwellThrough)
{
	using Kind = CSwitchStep::Kind;
	const std::vector<CSwitchStep> steps = {{Kind::Vintage, nullptr, true}, {Kind::Vintage, nullptr, false},
		{Kind::Vintage, nullptr, true}, {Kind::Vintage, nullptr, false}};
	std::vector<CSwellSetting> settings = {{nullptr, nullptr, nullptr, u"Off"}};
	for (const char16_t* ratio : {u"1:1", u"4:1", u"20:1"})
		settings.push_back({u"-40", ratio, nullptr, u"Off"});
	for (const CSwellSetting& setting : settings)
		for (const auto& [level, isLinearPhase] : {std::pair{u"1X", false}, std::pair{u"4X", false}, std::pair{u"4X", true}})
			for (const int32 mode : {kRealtime, kOffline})
			{
				const std::vector<double> swells = swellsAtSwitches(mode, isLinearPhase, setting, level, steps);
				for (std::size_t i = 0; i < steps.size(); ++i)
					EXPECT_LT(swells[i], 1.0)
						<< (setting.ratio == nullptr ? std::string("default program") : "ratio " + stepName({Kind::Oversampling, setting.ratio}))
						<< ", " << stepName({Kind::Oversampling, level}) << ", " << (isLinearPhase ? "linear" : "minimum")
						<< " phase, " << (mode == kOffline ? "offline" : "real time")
						<< ": " << stepName(steps[i]);
			}
}

// Vintage switched on at 8X while the sine plays under deep gain reduction, then oversampling to
// 1X (the resamplers return to the graph at once) one or two blocks later, while the triode stage
// still fades over from its drive and warms up: the stage goes on over the same time at the
// 48 kHz rate. In real time (the rest state searched on the worker) and offline, at 20:1 under a
// threshold of -40 dB, attack 20 ms and release 1 ms: no 10 ms of the output in the 100 ms after
// the vintage switch rises more than 1 dB over the louder of the steady peaks before it (at 8X,
// without vintage) and after (at 1X, with it).
TEST(CAudioWrapperVSTEngine, VintageComingInAcrossALevelChangeLetsNoSwellThrough)
{
	using Kind = CSwitchStep::Kind;
	constexpr std::size_t kSwitchAt = 48000;
	constexpr std::size_t kTenMs = 480;
	const CSwellSetting setting{u"-40", u"20:1", u"20", u"Off", u"1"};
	const std::vector<CSwitchStep> steps = {{Kind::Vintage, nullptr, true}, {Kind::Oversampling, u"1X"}};
	for (const int32 mode : {kRealtime, kOffline})
		for (const std::size_t blocks : {1, 2})
		{
			const std::vector<std::size_t> at = {kSwitchAt, kSwitchAt + 512 * blocks};
			CSwitchTiming timing;
			timing.lead = 24000;
			const CSwitchRender render = renderSwitches(mode, false, setting, u"8X", steps, timing, &at, kSwitchAt + 48000);
			const std::size_t from = render.changedAt[0];
			const double steady = std::max(loudestIn(render.out, from - 24000, from),
				loudestIn(render.out, from + 38400, from + 48000));
			double swell = -100.0;
			for (std::size_t window = from; window < from + 10 * kTenMs; window += kTenMs)
				swell = std::max(swell, 20.0 * std::log10(loudestIn(render.out, window, window + kTenMs) / steady));
			EXPECT_LT(swell, 1.0) << (mode == kOffline ? "offline" : "real time") << ", 1X " << blocks << " blocks after";
		}
}

namespace {

// The left channel of the -3 dBFS sine at 20:1 under -40 dB through `blocks` blocks of `block`
// samples in `mode`, vintage on from the start (`isOnFromStart`) or switched on by automation at
// sample `switchAt` (-1: never). In real time the test waits (seconds at most) after the switch's
// block until no rest state of a triode stage is being searched.
std::vector<double> renderVintageOn(int32 mode, bool isOnFromStart, int switchAt, int blocks, int block = 512)
{
	const int kBlock = block;
	CProductPlugin plugin;
	const auto set = [&](const char16_t* title, const char16_t* text) {
		const ParamID id = plugin.paramId(title);
		EXPECT_EQ(plugin.controller()->setParamNormalized(id, plugin.normalized(id, text)), kResultOk);
	};
	set(u"1Thresh", u"-40");
	set(u"1Ratio", u"20:1");
	set(u"1Vintag", isOnFromStart ? u"On" : u"Off");
	plugin.start(mode, kBlock);
	const ParamID vintage = plugin.paramId(u"1Vintag");
	CSineBlocks sine(kBlock, mode, std::pow(10.0, -3.0 / 20.0));
	std::vector<double> out;
	for (int b = 0; b < blocks; ++b)
	{
		const bool isSwitchBlock = switchAt >= b * kBlock && switchAt < (b + 1) * kBlock;
		auto* changes = new CParameterChanges();
		if (isSwitchBlock)
			changes->addQueue(vintage, {{switchAt - b * kBlock, 1.0}});
		EXPECT_EQ(plugin.processor()->process(sine.next(changes)), kResultOk);
		changes->release();
		for (int i = 0; i < kBlock; ++i)
			out.push_back(sine.buffers.sample(2, 0, i));
		if (isSwitchBlock && mode == kRealtime)
		{
			EXPECT_TRUE(CModTriode2Preparer::waitIdle(10.0)) << "the rest state was searched";
		}
	}
	return out;
}

} // namespace

// Vintage automated on at a sample inside a block while the sine plays under heavy gain
// reduction is heard from that sample: offline, from 40 ms after it (past the 15 ms fade from
// the path without vintage, and the intersection state's first periods) the output is within
// 10 ms windows far nearer the output of an instance that had vintage on all along than the path
// without vintage is; in real time the same from the block after the one whose rest state search
// the worker ended. Offline the render is the same in blocks of another size.
ZEM_THREAD_TEST(CAudioWrapperVSTEngine, VintageSwitchedOnIsHeardFromItsSample)
{
	constexpr int kBlock = 512;
	constexpr int kBlocks = 300;
	constexpr int kSwitchAt = 190 * kBlock + 100;
	constexpr std::size_t kTenMs = 480;
	for (const int32 mode : {kOffline, kRealtime})
	{
		const std::vector<double> on = renderVintageOn(mode, true, -1, kBlocks);
		const std::vector<double> clean = renderVintageOn(mode, false, -1, kBlocks);
		const std::vector<double> switched = renderVintageOn(mode, false, kSwitchAt, kBlocks);
		const std::size_t heardFrom = mode == kOffline ? kSwitchAt : (kSwitchAt / kBlock + 1) * kBlock;
		const auto rms = [](const std::vector<double>& a, const std::vector<double>& b, std::size_t from) {
			double sum = 0.0;
			for (std::size_t i = from; i < from + kTenMs; ++i)
				sum += (a[i] - b[i]) * (a[i] - b[i]);
			return std::sqrt(sum / double(kTenMs));
		};
		double worst = 0.0;
		for (std::size_t from = heardFrom + 4 * kTenMs; from + kTenMs <= std::size_t(kSwitchAt) + 70 * kTenMs; from += kTenMs)
		{
			const double character = rms(clean, on, from);
			ASSERT_GT(character, 1e-3);
			worst = std::max(worst, rms(switched, on, from) / character);
		}
		EXPECT_LT(worst, 0.4) << (mode == kOffline ? "offline" : "real time") << ": the switched output's distance to the "
							  << "output with vintage on all along, over the distance of the path without vintage";
		if (mode != kOffline)
			continue;
		const std::vector<double> otherBlocks = renderVintageOn(mode, false, kSwitchAt, kBlocks * kBlock / 96, 96);
		double largest = 0.0;
		for (std::size_t i = 0; i < otherBlocks.size(); ++i)
			largest = std::max(largest, std::fabs(otherBlocks[i] - switched[i]));
		EXPECT_LT(largest, 1e-7) << "blocks of 96 against blocks of 512";
	}
}

// Feedback ("1Fback") switched on and off while the sine plays: the envelope goes on from the gain
// in force (its stages hold the gain's square root in feedback mode). With and without the
// vintage path (whose triode stage turns a step of its gain input into a swell), at 20:1 under a
// threshold of -40 dB (over 30 dB of gain reduction) and with the default program, at 1X and at
// 4X in both phases, in real time and offline. No 10 ms of the 300 ms after the switch rises more
// than 1 dB over where the output settles (1.5 to 2.5 s after; so neither over the level before by
// more than the change of level plus 1 dB).
TEST(CAudioWrapperVSTEngine, AFeedbackSwitchKeepsTheGainInForce)
{
	using Kind = CSwitchStep::Kind;
	const std::vector<CSwitchStep> steps = {{Kind::Knob, nullptr, false, u"1Fback", u"On"},
		{Kind::Knob, nullptr, false, u"1Fback", u"Off"}};
	for (const bool isDefaultProgram : {false, true})
		for (const char16_t* vintage : {u"Off", u"On"})
			for (const auto& [level, isLinearPhase] : {std::pair{u"1X", false}, std::pair{u"4X", false}, std::pair{u"4X", true}})
				for (const int32 mode : {kRealtime, kOffline})
				{
					const CSwellSetting setting =
						isDefaultProgram ? CSwellSetting{nullptr, nullptr, nullptr, vintage} : CSwellSetting{u"-40", u"20:1", nullptr, vintage};
					std::vector<double> settled;
					const std::vector<double> swells = swellsAtSwitches(mode, isLinearPhase, setting, level, steps, &settled);
					ASSERT_EQ(settled.size(), steps.size());
					for (std::size_t i = 0; i < steps.size(); ++i)
					{
						const std::string name = std::string(isDefaultProgram ? "default program" : "20:1") + ", vintage "
							+ stepName({Kind::Oversampling, vintage}) + ", " + stepName({Kind::Oversampling, level}) + ", "
							+ (isLinearPhase ? "linear" : "minimum") + " phase, " + (mode == kOffline ? "offline" : "real time")
							+ ": " + stepName(steps[i]);
						EXPECT_LT(swells[i], settled[i] + 1.0) << name;
					}
				}
}

namespace {

// The product offline at 48 kHz with a 1 kHz sine at -3 dBFS on both channels, played block by
// block from the first sample on: host values come as points at their samples in the blocks'
// queues, the knee (no host parameter) is set before the block that starts at its sample. The
// left channel is kept.
class CStepRender
{
public:
	static constexpr double kRate = 48000.0;
	static constexpr std::int64_t kTenMs = 480;
	// A host value (`id`) or the knee in dB (`id` kNoParamId) from sample `at` on.
	struct CPoint
	{
		std::int64_t at;
		ParamID id;
		double value;
	};

	CStepRender(CProductPlugin& plugin, int32 block) : m_plugin(plugin), m_block(block), m_buffers(2, 0, 2, block, false)
	{
		m_buffers.data().processMode = kOffline;
		m_knee = plugin.engine().getCollector()->findParam(CString("plugin.modMain.modKespCompressor.knee"));
		EXPECT_NE(m_knee, nullptr);
	}

	// Plays up to sample `to` with the points that lie before it, in order of their samples.
	void playTo(std::int64_t to, const std::vector<CPoint>& points)
	{
		std::size_t next = 0;
		while (next < points.size() && points[next].at < m_position)
			++next;
		while (m_position < to)
		{
			std::int64_t end = std::min(to, m_position + m_block);
			// A knee point starts a block.
			for (std::size_t p = next; p < points.size() && points[p].at < end; ++p)
				if (points[p].id == kNoParamId && points[p].at > m_position)
					end = points[p].at;
			std::map<ParamID, std::vector<std::pair<int32, double>>> queues;
			for (; next < points.size() && points[next].at < end; ++next)
			{
				if (points[next].id == kNoParamId)
					m_knee->setValue(0, nullptr, nullptr, points[next].value);
				else
					queues[points[next].id].push_back({int32(points[next].at - m_position), points[next].value});
			}
			playBlock(int32(end - m_position), queues);
		}
	}

	// The level of the 10 ms of the output from `from` (a sample of the input: the latency is
	// added), in dB.
	double levelAt(std::int64_t from) const
	{
		const std::int64_t start = from + m_plugin.processor()->getLatencySamples();
		double sum = 0.0;
		for (std::int64_t i = start; i < start + kTenMs && i < std::int64_t(out.size()); ++i)
			sum += out[std::size_t(i)] * out[std::size_t(i)];
		return 10.0 * std::log10(sum / double(kTenMs) + 1e-30);
	}
	// The loudest 10 ms (in steps of 1 ms) that start from `from` to `to`, in dB.
	double loudestFrom(std::int64_t from, std::int64_t to) const
	{
		double loudest = -300.0;
		for (std::int64_t at = from; at <= to; at += 48)
			loudest = std::max(loudest, levelAt(at));
		return loudest;
	}

	std::vector<double> out;

private:
	void playBlock(int32 frames, const std::map<ParamID, std::vector<std::pair<int32, double>>>& queues)
	{
		m_buffers.setFrames(frames);
		for (int c = 0; c < 2; ++c)
			for (int32 i = 0; i < frames; ++i)
				m_buffers.setSample(0, c, i, 0.70794578 * std::sin(2.0 * M_PI * 1000.0 * double(m_position + i) / kRate));
		auto* changes = new CParameterChanges();
		for (const auto& [id, points] : queues)
			changes->addQueue(id, points);
		m_buffers.data().inputParameterChanges = changes;
		EXPECT_EQ(m_plugin.processor()->process(m_buffers.data()), kResultOk);
		m_buffers.data().inputParameterChanges = nullptr;
		changes->release();
		for (int32 i = 0; i < frames; ++i)
			out.push_back(m_buffers.sample(2, 0, i));
		m_position += frames;
	}

	CProductPlugin& m_plugin;
	int32 m_block;
	CProcessBuffers m_buffers;
	CAudioParam* m_knee = nullptr;
	std::int64_t m_position = 0;
};

// A step of the curve: `knob` (null: the knee, values in dB) from `a` to `b` and back, on top of
// a threshold and ratio of its own.
struct CCurveStep
{
	const char* name;
	const char16_t* knob;
	const char16_t* a;
	const char16_t* b;
	double kneeA;
	double kneeB;
	const char16_t* threshold;
	const char16_t* ratio;
};

const CCurveStep kCurveSteps[] = {
	{"threshold -54/-6 dB", u"1Thresh", u"-54", u"-6", 0, 0, nullptr, u"20:1"},
	{"threshold -40/-20 dB", u"1Thresh", u"-40", u"-20", 0, 0, nullptr, u"20:1"},
	{"ratio 1:1/20:1", u"1Ratio", u"1:1", u"20:1", 0, 0, u"-54", nullptr},
	{"knee 0/40 dB", nullptr, nullptr, nullptr, 0.0, 40.0, u"-30", u"20:1"},
};

std::string textOf(const char16_t* text)
{
	std::string out;
	for (; text != nullptr && *text != 0; ++text)
		out += char(*text);
	return out;
}

// Every step of kCurveSteps, one after the other on one instance at `oversampling` with Vintage
// `vintage`, for attack/release 0.01/1, 1/150 and 20/150 ms with Feedback off and on: each
// setting settles, then the step from a to b, back to a, a to b and 500 samples later back to a,
// and b to a and back to b come, each once the last has settled. From the change to 50 ms after
// it (after the second of a pair), no 10 ms of the output are more than 1 dB louder than the
// louder of the settled levels of a and b, with Vintage too: the triode stage's plate factor goes
// over to the gain's own after a make-up change instead of following the gain's step within 2 ms
// (that shifted the plate current's mean faster than the intersection state follows: 3 to 6 dB
// over in the first 50 ms where the reduction deepened). The swell of the first 50 ms ("first
// 50 ms …") and the stage's thump from 0.1 to 0.4 s after ("thump …") are recorded per step in
// the test's properties.

void expectCurveStepsWithinTheSettledLevels(const char16_t* vintage, const char16_t* oversampling)
{
	using CPoint = CStepRender::CPoint;
	const bool isVintage = std::u16string(vintage) == u"On";
	const std::int64_t settle = isVintage ? 21600 : 19200;
	CProductPlugin plugin;
	plugin.start(kOffline, 480);
	CStepRender render(plugin, 480);
	const auto knob = [&](std::int64_t at, const char16_t* title, const char16_t* text) {
		const ParamID id = plugin.paramId(title);
		return CPoint{at, id, plugin.normalized(id, text)};
	};
	std::int64_t at = 480;
	render.playTo(at, {knob(0, u"Oversmp", oversampling), knob(0, u"1Vintag", vintage)});
	for (const auto& [attack, release] : {std::pair{u"0.01", u"1"}, std::pair{u"1", u"150"}, std::pair{u"20", u"150"}})
		for (const char16_t* feedback : {u"Off", u"On"})
			for (const CCurveStep& step : kCurveSteps)
			{
				// Value a or b of the step at a sample.
				const auto stepTo = [&](bool isB, std::int64_t sample) {
					return step.knob != nullptr ? knob(sample, step.knob, isB ? step.b : step.a)
												: CPoint{sample, kNoParamId, isB ? step.kneeB : step.kneeA};
				};
				std::vector<CPoint> setting = {knob(at, u"1Attack", attack), knob(at, u"1Releas", release),
					knob(at, u"1Fback", feedback), CPoint{at, kNoParamId, 0.0}, stepTo(false, at)};
				if (step.threshold != nullptr)
					setting.push_back(knob(at, u"1Thresh", step.threshold));
				if (step.ratio != nullptr)
					setting.push_back(knob(at, u"1Ratio", step.ratio));
				render.playTo(at += settle, setting);
				// a to b, b to a, a to b to a, b to a to b, each from a sample inside a block.
				const std::vector<std::vector<bool>> moves = {{true}, {false}, {true, false}, {false, true}};
				std::vector<double> settled;
				std::vector<std::int64_t> starts;
				for (const std::vector<bool>& move : moves)
				{
					const std::int64_t from = at + 241;
					render.playTo(from, {});
					settled.push_back(render.levelAt(from - CStepRender::kTenMs));
					starts.push_back(from);
					std::vector<CPoint> points;
					for (std::size_t k = 0; k < move.size(); ++k)
						points.push_back(stepTo(move[k], from + std::int64_t(k) * 500));
					render.playTo(at += settle, points);
				}
				// The settled levels of a and b: before the first and the second change.
				const double louder = std::max(settled[0], settled[1]);
				for (std::size_t m = 0; m < moves.size(); ++m)
				{
					const std::int64_t last = starts[m] + std::int64_t(moves[m].size() - 1) * 500;
					const double over = render.loudestFrom(starts[m], last + 2400 - CStepRender::kTenMs) - louder;
					const std::string name = std::string(step.name) + ", " + (m % 2 == 0 ? "a to b" : "b to a")
						+ (moves[m].size() > 1 ? " and back" : "") + ", attack/release " + textOf(attack) + "/"
						+ textOf(release) + " ms, feedback " + textOf(feedback) + ", vintage " + textOf(vintage) + ", "
						+ textOf(oversampling);
					EXPECT_LT(over, 1.0) << name;
					if (isVintage)
					{
						::testing::Test::RecordProperty("first 50 ms " + name, std::to_string(over));
						::testing::Test::RecordProperty(
							"thump " + name, std::to_string(render.loudestFrom(last + 4800, last + 19200) - louder));
					}
				}
			}
}

} // namespace

// A step of the threshold, the ratio or the knee reaches the gain computer and the make-up
// together, from its sample: the output goes from the old settled level to the new one without
// passing above the louder of the two (see expectCurveStepsWithinTheSettledLevels).
TEST(CAudioWrapperVSTEngine, ACurveStepPassesNoLouderThanTheSettledLevels)
{
	for (const char16_t* oversampling : {u"1X", u"4X"})
		expectCurveStepsWithinTheSettledLevels(u"Off", oversampling);
}

TEST(CAudioWrapperVSTEngine, ACurveStepWithVintagePassesNoLouderThanTheSettledLevels)
{
	for (const char16_t* oversampling : {u"1X", u"4X"})
		expectCurveStepsWithinTheSettledLevels(u"On", oversampling);
}

// Feedback at 300 ms attack and 1 ms release, the threshold raised from -40 dB to -10 or -6 dB
// (the loop's release runs far ahead of its attack): with Vintage off and on, at 1X and 4X, no
// 10 ms of the 0.2 s after the raise are more than 1 dB louder than the sine times the new make-up
// (a compressor's gain reduction never goes above unity; the loop overshot by 12 to 20 dB).
TEST(CAudioWrapperVSTEngine, AThresholdRaiseUnderFeedbackGainsNothingOverTheMakeUp)
{
	using CPoint = CStepRender::CPoint;
	constexpr std::int64_t kRaise = 14400 + 77;
	for (const char16_t* vintage : {u"Off", u"On"})
		for (const char16_t* oversampling : {u"1X", u"4X"})
			for (const char16_t* raisedTo : {u"-10", u"-6"})
			{
				CProductPlugin plugin;
				plugin.start(kOffline, 512);
				const auto knob = [&](std::int64_t at, const char16_t* title, const char16_t* text) {
					const ParamID id = plugin.paramId(title);
					return CPoint{at, id, plugin.normalized(id, text)};
				};
				CStepRender render(plugin, 512);
				render.playTo(kRaise + 9600, {knob(0, u"Oversmp", oversampling), knob(0, u"1Vintag", vintage),
					knob(0, u"1Fback", u"On"), knob(0, u"1Attack", u"300"), knob(0, u"1Releas", u"1"),
					knob(0, u"1Ratio", u"20:1"), knob(0, u"1Thresh", u"-40"), knob(kRaise, u"1Thresh", raisedTo)});
				const double makeUp = plugin.processingValue("modKespCompressor.compgain");
				// A 1 kHz sine at -3 dBFS: 10 ms hold ten whole periods.
				const double made = 20.0 * std::log10(0.70794578 * makeUp / std::sqrt(2.0));
				EXPECT_LT(render.loudestFrom(kRaise, kRaise + 9600 - 2 * CStepRender::kTenMs), made + 1.0)
					<< "vintage " << textOf(vintage) << ", " << textOf(oversampling) << ", to " << textOf(raisedTo) << " dB";
			}
}

// Automation of the threshold and the ratio (steps inside blocks, pairs 500 samples apart, a ramp)
// with Feedback and Vintage off, and on at 4X: offline renders at host blocks of 32, 250, 500, 512
// and 4096 samples are the same to 1e-6, and a render that stops short of a point (and those after
// it) is the same as the whole up to that point's sample.
TEST(CAudioWrapperVSTEngine, CurveAutomationRendersTheSameAtAnyBlockSize)
{
	using CPoint = CStepRender::CPoint;
	constexpr std::int64_t kLength = 9600;
	for (const auto& [switches, oversampling] : {std::pair{u"Off", u"1X"}, std::pair{u"On", u"4X"}})
	{
		const std::string name = "feedback and vintage " + textOf(switches) + ", " + textOf(oversampling);
		std::vector<std::vector<double>> renders;
		for (const int32 block : {32, 250, 500, 512, 4096})
		{
			CProductPlugin plugin;
			plugin.start(kOffline, block);
			const auto knob = [&](std::int64_t at, const char16_t* title, const char16_t* text) {
				const ParamID id = plugin.paramId(title);
				return CPoint{at, id, plugin.normalized(id, text)};
			};
			const std::vector<CPoint> setting = {knob(0, u"Oversmp", oversampling), knob(0, u"1Vintag", switches),
				knob(0, u"1Fback", switches), knob(0, u"1Attack", u"0.01"), knob(0, u"1Releas", u"1"),
				knob(0, u"1Ratio", u"20:1"), knob(0, u"1Thresh", u"-6")};
			const std::vector<CPoint> automation = {knob(2003, u"1Thresh", u"-54"), knob(2503, u"1Thresh", u"-6"),
				knob(4111, u"1Ratio", u"1:1"), knob(4611, u"1Ratio", u"20:1"), knob(5000, u"1Thresh", u"-40"),
				knob(5001, u"1Thresh", u"-20"), knob(6100, u"1Thresh", u"-30"), knob(6150, u"1Thresh", u"-35"),
				knob(6200, u"1Thresh", u"-40"), knob(7000, u"1Thresh", u"-6")};
			std::vector<CPoint> points = setting;
			points.insert(points.end(), automation.begin(), automation.end());
			CStepRender render(plugin, block);
			render.playTo(kLength, points);
			renders.push_back(render.out);
			if (block != 512)
				continue;
			const std::int64_t latency = plugin.processor()->getLatencySamples();
			for (std::size_t k = 0; k < automation.size(); ++k)
			{
				CProductPlugin shorter;
				shorter.start(kOffline, block);
				CStepRender part(shorter, block);
				const std::size_t until = std::size_t(automation[k].at + latency);
				part.playTo(std::int64_t(until), std::vector<CPoint>(points.begin(), points.begin() + std::ptrdiff_t(setting.size() + k)));
				// Two instances differ below 1e-12 from their first sample (their anti-denormal noise
				// is seeded apart), which can round a sample of the host's 32-bit buffers to the
				// neighbouring float: one step of a float is allowed beside 1e-9.
				for (std::size_t i = 0; i < until; ++i)
					ASSERT_NEAR(part.out[i], render.out[i],
						1e-9 + std::fabs(render.out[i]) * std::numeric_limits<float>::epsilon())
						<< name << ": before the point at " << automation[k].at;
			}
		}
		for (std::size_t r = 1; r < renders.size(); ++r)
		{
			ASSERT_EQ(renders[r].size(), renders[0].size());
			double largest = 0.0;
			for (std::size_t i = 0; i < renders[0].size(); ++i)
				largest = std::max(largest, std::fabs(renders[r][i] - renders[0][i]));
			EXPECT_LT(largest, 1e-6) << name << ", render " << r;
		}
	}
}

// From heavy settings (-54 dB, 20:1, 0.01/1 ms) the program "Bright Limiter", chosen at a sample
// inside a block (the controller told before the block, the program parameter's point at the
// sample): no 10 ms of the 50 ms after are more than 1 dB louder than the level the program
// settles at.
TEST(CAudioWrapperVSTEngine, AProgramAfterHeavySettingsPassesNoLouderThanItsLevel)
{
	using CPoint = CStepRender::CPoint;
	CProductPlugin plugin;
	plugin.start(kOffline, 512);
	const auto knob = [&](std::int64_t at, const char16_t* title, const char16_t* text) {
		const ParamID id = plugin.paramId(title);
		return CPoint{at, id, plugin.normalized(id, text)};
	};
	constexpr std::int64_t kChange = 14400 + 123;
	const double program = plugin.programNormalized(plugin.program("Bright Limiter"));
	CStepRender render(plugin, 512);
	render.playTo(kChange / 512 * 512, {knob(0, u"1Thresh", u"-54"), knob(0, u"1Ratio", u"20:1"),
		knob(0, u"1Attack", u"0.01"), knob(0, u"1Releas", u"1")});
	ASSERT_EQ(plugin.controller()->setParamNormalized(CAudioWrapperVST3::kProgramParamId, program), kResultOk);
	render.playTo(kChange + 24000, {CPoint{kChange, CAudioWrapperVST3::kProgramParamId, program}});
	const double settled = render.levelAt(kChange + 24000 - 2 * CStepRender::kTenMs);
	EXPECT_LT(render.loudestFrom(kChange, kChange + 2400 - CStepRender::kTenMs), settled + 1.0);
}

// A channel moved to another channel group while the sine plays (the right channel to the second
// group, whose settings are the first's, and back) goes on from the gain reduction it had, and an
// L/R pair made an M/S pair (and undone) is decoded only where its samples were encoded, though
// the oversampling chain between the coders delays them. Over attack 0.01 to 300 ms, release 1 to
// 2000 ms and ratios 1:1, 4:1 and 20:1 under a threshold of -40 dB, at 1X and at 4X in both
// phases, in real time and offline: no 10 ms of the 300 ms after a change rises more than 1 dB
// over the steady peak before it.
namespace {

// A render of the routing table: the oversampling level, the phase and the host's mode.
struct CRoutingRender
{
	const char16_t* level;
	bool isLinearPhase;
	int32 mode;
};

// Per render, each setting of the grid (at `vintage`) settles for a second, then `switches`
// come; each switch lets less than 1 dB of swell through.
void expectNoSwellAtRoutingChanges(const char16_t* vintage, const std::vector<const char16_t*>& ratios,
	const std::vector<const char16_t*>& attacks, const std::vector<const char16_t*>& releases,
	const std::vector<CSwitchStep>& switches, const std::vector<CRoutingRender>& renders)
{
	using Kind = CSwitchStep::Kind;
	std::vector<CSwellSetting> settings;
	for (const char16_t* ratio : ratios)
		for (const char16_t* attack : attacks)
			for (const char16_t* release : releases)
				settings.push_back({u"-40", ratio, attack, vintage, release});
	std::vector<CSwitchStep> steps;
	for (const CSwellSetting& setting : settings)
	{
		steps.push_back({Kind::Setting, nullptr, false, nullptr, nullptr, nullptr, {}, &setting});
		steps.insert(steps.end(), switches.begin(), switches.end());
	}
	const std::size_t stride = switches.size() + 1;
	for (const CRoutingRender& render : renders)
	{
		const std::vector<double> swells = swellsAtSwitches(render.mode, render.isLinearPhase, settings[0], render.level, steps);
		for (std::size_t i = 0; i < steps.size(); ++i)
		{
			if (steps[i].kind == Kind::Setting)
				continue;
			const CSwellSetting& setting = settings[i / stride];
			EXPECT_LT(swells[i], 1.0) << "vintage " << stepName({Kind::Oversampling, vintage}) << ", ratio "
									  << stepName({Kind::Oversampling, setting.ratio}) << ", attack "
									  << stepName({Kind::Oversampling, setting.attack}) << " ms, release "
									  << stepName({Kind::Oversampling, setting.release}) << " ms, "
									  << stepName({Kind::Oversampling, render.level}) << ", "
									  << (render.isLinearPhase ? "linear" : "minimum") << " phase, "
									  << (render.mode == kOffline ? "offline" : "real time") << ": " << stepName(steps[i])
									  << " " << swells[i];
		}
	}
}

} // namespace

TEST(CAudioWrapperVSTEngine, ARoutingChangeLetsNoSwellThrough)
{
	using Kind = CSwitchStep::Kind;
	const CSwitchStep toGroups = {Kind::Routing, nullptr, false, nullptr, nullptr, "grouping", {0, 1}};
	const CSwitchStep toOneGroup = {Kind::Routing, nullptr, false, nullptr, nullptr, "grouping", {0, 0}};
	const CSwitchStep toPair = {Kind::Routing, nullptr, false, nullptr, nullptr, "ms-pairs", {1, 1}};
	const CSwitchStep toNoPair = {Kind::Routing, nullptr, false, nullptr, nullptr, "ms-pairs", {0, 0}};
	const std::vector<CSwitchStep> switches = {toGroups, toOneGroup, toPair, toNoPair};
	// Under AddressSanitizer a reduced grid, its corners and middle (the whole grid took minutes
	// on one core there); the plain build judges every cell.
	using Texts = std::vector<const char16_t*>;
	const Texts ratios = ZEM_HAS_ASAN ? Texts{u"4:1", u"20:1"} : Texts{u"1:1", u"4:1", u"20:1"};
	const Texts attacks = ZEM_HAS_ASAN ? Texts{u"0.01", u"20", u"300"} : Texts{u"0.01", u"1", u"20", u"100", u"300"};
	const Texts releases = ZEM_HAS_ASAN ? Texts{u"1", u"10", u"2000"} : Texts{u"1", u"10", u"150", u"2000"};
	const std::vector<CRoutingRender> renders = {{u"1X", false, kRealtime}, {u"1X", false, kOffline},
		{u"4X", false, kRealtime}, {u"4X", false, kOffline}, {u"4X", true, kRealtime}, {u"4X", true, kOffline}};
	expectNoSwellAtRoutingChanges(u"Off", ratios, attacks, releases, switches, renders);
	// Vintage on: a channel moved to another group (a new one, or one that plays) goes on through
	// the triode stages and their input filter where it was; an M/S pair taken away goes on from
	// the mid's stage and the filters' mapped memories from the sample its left and right arrive
	// at them, the oversampling chain's latency after the encoder's switch; a pair set keeps the
	// left channel's stage for the mid and brings the side's in afresh there. The stages' states
	// are the same at any level and phase, so a few renders and the grid's ends serve.
	const std::vector<CRoutingRender> vintageRenders = ZEM_HAS_ASAN
		? std::vector<CRoutingRender>{{u"1X", false, kRealtime}}
		: std::vector<CRoutingRender>{{u"1X", false, kRealtime}, {u"4X", false, kOffline}, {u"4X", true, kRealtime}};
	expectNoSwellAtRoutingChanges(u"On", ZEM_HAS_ASAN ? Texts{u"20:1"} : Texts{u"4:1", u"20:1"}, Texts{u"0.01", u"100"},
		ZEM_HAS_ASAN ? Texts{u"2000"} : Texts{u"1", u"2000"}, switches, vintageRenders);
}

// With Vintage on, an M/S pair set and taken away while a sine plays under deep gain reduction
// (20:1 under a threshold of -40 dB), centred, with the right channel 6 dB lower, and with it
// silent. Set, the side's triode stage comes in afresh and fades in from its drive over 0.3 s:
// going on from the right channel's states it rang them out as a centred signal's silent side
// came (2 to 2.7 dB), and a panned signal's side set off a thump some 0.4 s later (8 dB at a
// 1 ms attack with a 2 s release) or swelled by 1.4 to 2.8 dB. Taken away, the right channel's
// stage, which heard the side and came to its level, goes on from the mid's states from the block
// the encoder switches in, so it meets the full signal neither at rest nor a block late (which
// let 16 to 29 dB through in the first 10 ms and, at a 100 ms attack with a 2 s release, set off
// a thump). For a second after each change no 10 ms rises more than 1 dB over the louder of the
// steady peaks before and after it. Off the centre each stage meets a new level, which the
// modelled stage answers at a slow attack with a thump of its own whatever brings it (a 6 dB
// step of the input alike): those settings are judged with a centred signal only, and a pair
// taken away at a slow attack not at all off the centre (the left channel's stage meets up to
// 6 dB more).
TEST(CAudioWrapperVSTEngine, AnMSPairSetOrTakenAwayWithVintageOnLetsNoThumpThrough)
{
	using Kind = CSwitchStep::Kind;
	struct CPairRow
	{
		double rightGain;
		CSwellSetting setting;
		bool isAwayJudged;
	};
	const std::vector<CPairRow> rows = {{1.0, {u"-40", u"20:1", u"0.01", u"On", u"10"}, true},
		{1.0, {u"-40", u"20:1", u"0.01", u"On", u"2000"}, true}, {1.0, {u"-40", u"20:1", u"100", u"On", u"10"}, true},
		{1.0, {u"-40", u"20:1", u"100", u"On", u"2000"}, true}, {0.5, {u"-40", u"20:1", u"0.01", u"On", u"10"}, true},
		{0.5, {u"-40", u"20:1", u"1", u"On", u"2000"}, true}, {0.5, {u"-40", u"20:1", u"100", u"On", u"10"}, false},
		{0.0, {u"-40", u"20:1", u"0.01", u"On", u"10"}, true}, {0.0, {u"-40", u"20:1", u"1", u"On", u"10"}, true},
		{0.0, {u"-40", u"20:1", u"100", u"On", u"10"}, false}};
	constexpr std::size_t kSecond = 48000;
	for (const double rightGain : {1.0, 0.5, 0.0})
	{
		std::vector<const CPairRow*> judged;
		std::vector<CSwitchStep> steps;
		for (const CPairRow& row : rows)
		{
			if (row.rightGain != rightGain)
				continue;
			judged.push_back(&row);
			steps.push_back({Kind::Setting, nullptr, false, nullptr, nullptr, nullptr, {}, &row.setting});
			steps.push_back({Kind::Routing, nullptr, false, nullptr, nullptr, "ms-pairs", {1, 1}});
			steps.push_back({Kind::Routing, nullptr, false, nullptr, nullptr, "ms-pairs", {0, 0}});
		}
		CSwitchTiming timing;
		timing.window = kSecond;
		timing.gap = 2 * kSecond;
		timing.rightGain = rightGain;
		const CSwitchRender render = renderSwitches(kRealtime, false, judged[0]->setting, u"1X", steps, timing);
		for (std::size_t s = 1; s < steps.size(); ++s)
		{
			const CPairRow& row = *judged[s / 3];
			const bool isSet = s % 3 == 1;
			if (s % 3 == 0 || (!isSet && !row.isAwayJudged))
				continue;
			const std::size_t at = render.changedAt[s];
			const double steady = std::max(loudestIn(render.out, at - kSecond * 8 / 10, at),
				loudestIn(render.out, at + 2 * kSecond, at + 2 * kSecond + kSecond * 8 / 10));
			double worst = 0.0;
			for (std::size_t t = at; t < at + kSecond; t += 480)
				worst = std::max(worst, 20.0 * std::log10(loudestIn(render.out, t, t + 480) / steady));
			EXPECT_LT(worst, 1.0) << (isSet ? "set" : "taken away") << ", right channel at " << rightGain << ", attack "
								  << stepName({Kind::Oversampling, row.setting.attack}) << " ms, release "
								  << stepName({Kind::Oversampling, row.setting.release}) << " ms";
		}
	}
}

// An M/S pair set at the sample oversampling comes back (1X to 4X) in real time: the resamplers
// return with the chains of their last level (2X) and run no octave until the main thread has
// built those of 4X. No filter spreads the forms meanwhile, so the decoder switches where the
// encoder's samples arrive: no sample leaves it coded (the right channel would carry the side of
// the centred sine, silence, instead of the sine).
TEST(CAudioWrapperVSTEngine, AnMSPairSetAsOversamplingReturnsIsDecodedFromItsFirstSample)
{
	constexpr int kBlock = 512;
	CProductPlugin plugin;
	const ParamID oversampling = plugin.paramId(u"Oversmp");
	EXPECT_EQ(plugin.controller()->setParamNormalized(oversampling, plugin.normalized(oversampling, u"2X")), kResultOk);
	plugin.start(kRealtime, kBlock);
	CSineBlocks sine(kBlock);
	const auto play = [&](const char16_t* level) {
		auto* changes = new CParameterChanges();
		if (level != nullptr)
			changes->addQueue(oversampling, {{0, plugin.normalized(oversampling, level)}});
		EXPECT_EQ(plugin.processor()->process(sine.next(changes)), kResultOk);
		changes->release();
	};
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	play(nullptr);
	while (!plugin.runsChains(2, 0) && std::chrono::steady_clock::now() < deadline)
	{
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
		play(nullptr);
	}
	ASSERT_TRUE(plugin.runsChains(2, 0)) << "the 2X chains came";
	play(u"1X");
	for (int i = 0; i < 20; ++i)
		play(nullptr);
	CAudioParam* pairs = plugin.engine().getCollector()->findParam(CString("plugin.modMain.io-params.ms-pairs"));
	ASSERT_NE(pairs, nullptr);
	pairs->setElementValue(0, 0, nullptr, nullptr, 1.0);
	pairs->setElementValue(0, 1, nullptr, nullptr, 1.0);
	play(u"4X");
	ASSERT_TRUE(plugin.runsChains(0, 0)) << "the returning resamplers run no octave";
	double loudest = 0.0;
	double apart = 0.0;
	for (int i = 0; i < kBlock; ++i)
	{
		const double left = sine.buffers.sample(2, 0, i);
		loudest = std::max(loudest, std::fabs(left));
		apart = std::max(apart, std::fabs(left - sine.buffers.sample(2, 1, i)));
	}
	EXPECT_GT(loudest, 0.1);
	EXPECT_LT(apart, 1e-6 * loudest) << "the channels part by " << apart << " of " << loudest;
}

namespace {

// The switch table: every kind of change a user or host makes while the sine plays, at every
// attack, release and ratio. A row is a switch of the chains (the oversampling level or the phase)
// or none, together with another change at the same sample or none; a new kind of change is one
// more value of either.
enum class CChainSwitch
{
	Unchanged,
	Oversampling,
	Phase,
};
enum class CCompanionChange
{
	Nothing,
	Feedback,
	Vintage,
	Ratio,
	Threshold,
};

struct CTableRow
{
	CChainSwitch chains;
	CCompanionChange companion;
};

// The settings a shard of the table renders in: the phase it starts in, real time or offline.
struct CTableShard
{
	const char* name;
	bool isLinearPhase;
	int32 mode;
};

class CAudioWrapperVSTEngineSwitchTable : public ::testing::TestWithParam<CTableShard>
{
};

// The rows in the order one render plays them, and the state each leaves: every companion change
// comes twice (to the other value and back), and the chains go through a return to the graph
// (1X to 4X), exchanges of level both ways and to 1X, and the phase both ways at 2X, 4X and 8X.
// The rows judged against another render come first, while that render still follows this one;
// the changes alone (judged against the steady level) last, once the output has settled.
struct CPlannedRow
{
	CTableRow row;
	const char16_t* level;
	// The companion to its other value (else back); the phase the other way from the start (else
	// back).
	bool isOn;
	bool isPhaseFlipped;
};

const CPlannedRow kPlannedRows[] = {
	{{CChainSwitch::Oversampling, CCompanionChange::Nothing}, u"4X", false, false},
	{{CChainSwitch::Oversampling, CCompanionChange::Nothing}, u"2X", false, false},
	{{CChainSwitch::Phase, CCompanionChange::Nothing}, nullptr, false, true},
	{{CChainSwitch::Phase, CCompanionChange::Nothing}, nullptr, false, false},
	{{CChainSwitch::Oversampling, CCompanionChange::Feedback}, u"8X", true, false},
	{{CChainSwitch::Phase, CCompanionChange::Feedback}, nullptr, false, true},
	// Vintage on at the switch. In real time the triode stage starts at the old level (8X) and
	// the chains of 4X come the blocks after, as fast as the main thread builds them: when they
	// come while the stage's intersection state still warms up (its first 0.375 s), that state,
	// which then follows the supply state within milliseconds, takes the half millisecond the new
	// chain's input fades in from rest for a shift of the signal, and the output swells by 0.1 to
	// 0.8 dB for some milliseconds (by the sine's phase at the exchange), where a stage that has
	// settled gives 0.06 dB. The stage also sounds a little apart at each level (at attack 20 ms,
	// release 1 ms and 20:1 it stands 0.7 dB louder at 4X than at 1X), so this row is held to the
	// louder of vintage alone at 1X and vintage alone at 4X.
	{{CChainSwitch::Oversampling, CCompanionChange::Vintage}, u"4X", true, true},
	// Oversampling switches alone with the triode stage running, down to 1X and up from it.
	{{CChainSwitch::Oversampling, CCompanionChange::Nothing}, u"1X", false, false},
	{{CChainSwitch::Oversampling, CCompanionChange::Nothing}, u"8X", false, false},
	{{CChainSwitch::Phase, CCompanionChange::Vintage}, nullptr, false, false},
	{{CChainSwitch::Oversampling, CCompanionChange::Ratio}, u"1X", true, false},
	{{CChainSwitch::Oversampling, CCompanionChange::Ratio}, u"2X", false, false},
	{{CChainSwitch::Phase, CCompanionChange::Threshold}, nullptr, true, true},
	{{CChainSwitch::Oversampling, CCompanionChange::Threshold}, u"4X", false, true},
	{{CChainSwitch::Phase, CCompanionChange::Ratio}, nullptr, true, false},
	{{CChainSwitch::Phase, CCompanionChange::Ratio}, nullptr, false, true},
	{{CChainSwitch::Unchanged, CCompanionChange::Vintage}, nullptr, true, true},
	{{CChainSwitch::Unchanged, CCompanionChange::Vintage}, nullptr, false, true},
	{{CChainSwitch::Unchanged, CCompanionChange::Feedback}, nullptr, true, true},
	{{CChainSwitch::Unchanged, CCompanionChange::Feedback}, nullptr, false, true},
};

std::string rowName(const CPlannedRow& planned)
{
	std::string name = planned.row.chains == CChainSwitch::Oversampling
		? "oversampling to " + stepName({CSwitchStep::Kind::Oversampling, planned.level})
		: planned.row.chains == CChainSwitch::Phase ? "phase switch" : "";
	const char* companions[] = {"", "feedback", "vintage", "ratio", "threshold"};
	if (planned.row.companion != CCompanionChange::Nothing)
		name += std::string(name.empty() ? "" : " with ") + companions[int(planned.row.companion)] + (planned.isOn ? " changed" : " back");
	return name;
}

// The step of a row, in a render that starts at minimum or linear phase: the companion as a host
// parameter at the sample of the chains' switch. The ratio goes to 4:1 and back, or from 4:1 to
// 20:1; the threshold to -20 dB and back.
CSwitchStep tableStep(const CPlannedRow& planned, bool isStartLinear, const CSwellSetting& setting)
{
	using Kind = CSwitchStep::Kind;
	CSwitchStep step{Kind::Knob};
	if (planned.row.chains == CChainSwitch::Oversampling)
		step = {Kind::Oversampling, planned.level};
	else if (planned.row.chains == CChainSwitch::Phase)
		step = {Kind::Phase, nullptr, planned.isPhaseFlipped != isStartLinear};
	const bool isOn = planned.isOn;
	switch (planned.row.companion)
	{
	case CCompanionChange::Nothing:
		break;
	case CCompanionChange::Feedback:
		step.knob = u"1Fback";
		step.value = isOn ? u"On" : u"Off";
		break;
	case CCompanionChange::Vintage:
		if (planned.row.chains == CChainSwitch::Unchanged)
			step = {Kind::Vintage, nullptr, isOn};
		else
		{
			step.knob = u"1Vintag";
			step.value = isOn ? u"On" : u"Off";
		}
		break;
	case CCompanionChange::Ratio:
	{
		const char16_t* other = std::u16string(setting.ratio) == u"4:1" ? u"20:1" : u"4:1";
		step.knob = u"1Ratio";
		step.value = isOn ? other : setting.ratio;
		break;
	}
	case CCompanionChange::Threshold:
		step.knob = u"1Thresh";
		step.value = isOn ? u"-20" : setting.threshold;
		break;
	}
	return step;
}

} // namespace

// Over 1Attack {0.01, 1, 20, 100, 300 ms} x 1Releas {1, 10, 150, 2000 ms} x 1Ratio {1:1, 4:1,
// 20:1} (a part of it under AddressSanitizer) under a threshold of -40 dB, a -3 dBFS sine at 48 kHz, per shard in one phase (the one the
// render starts in) and in real time or offline. An oversampling or phase switch at the same
// sample as a change of feedback, vintage, ratio or threshold lets no 10 ms window of the output
// rise more than 1 dB over the render of that change alone (the compressor's own answer to it is
// not the switch's; that render runs no switch, at 1X, and a window there may lie the latency
// earlier or later). The same for an oversampling or phase switch alone (whose render is then one
// of the sine alone). A vintage or feedback switch alone lets no window rise more than 1 dB over the
// louder of the steady levels before and after it.
TEST_P(CAudioWrapperVSTEngineSwitchTable, NoSwitchLetsASwellThrough)
{
	const CTableShard& shard = GetParam();
	constexpr std::size_t kTenMs = 480;
	// Short spans: the rows judged against the render of the other change need no steady output.
	CSwitchTiming timing;
	timing.lead = 24000;
	timing.window = 7200;
	timing.gap = 4800;
	// Under AddressSanitizer the full grid would take several minutes a shard: the ends and the
	// middle of each range there.
	const std::vector<const char16_t*> ratios =
		ZEM_HAS_ASAN ? std::vector<const char16_t*>{u"4:1", u"20:1"} : std::vector<const char16_t*>{u"1:1", u"4:1", u"20:1"};
	const std::vector<const char16_t*> attacks = ZEM_HAS_ASAN ? std::vector<const char16_t*>{u"0.01", u"20", u"300"}
															  : std::vector<const char16_t*>{u"0.01", u"1", u"20", u"100", u"300"};
	const std::vector<const char16_t*> releases = ZEM_HAS_ASAN ? std::vector<const char16_t*>{u"1", u"10", u"2000"}
															   : std::vector<const char16_t*>{u"1", u"10", u"150", u"2000"};
	for (const char16_t* ratio : ratios)
		for (const char16_t* attack : attacks)
			for (const char16_t* release : releases)
			{
				const CSwellSetting setting{u"-40", ratio, attack, u"Off", release};
				std::vector<CSwitchStep> steps;
				for (const CPlannedRow& planned : kPlannedRows)
					steps.push_back(tableStep(planned, shard.isLinearPhase, setting));
				// The output settles before the changes alone, judged against its steady level.
				const std::size_t firstAlone = std::size_t(std::find_if(std::begin(kPlannedRows), std::end(kPlannedRows),
					[](const CPlannedRow& planned) { return planned.row.chains == CChainSwitch::Unchanged; }) - std::begin(kPlannedRows));
				steps[firstAlone - 1].gap = 48000;
				for (std::size_t s = firstAlone; s < steps.size(); ++s)
					steps[s].gap = 12000;
				const CSwitchRender render = renderSwitches(shard.mode, shard.isLinearPhase, setting, u"1X", steps, timing);
				// The other changes alone, at the same samples.
				std::vector<CSwitchStep> companions;
				for (std::size_t s = 0; s < firstAlone; ++s)
				{
					companions.push_back({CSwitchStep::Kind::Knob});
					companions.back().knob = steps[s].knob;
					companions.back().value = steps[s].value;
				}
				const CSwitchRender reference = renderSwitches(shard.mode, shard.isLinearPhase, setting, u"1X", companions, timing,
					&render.changedAt, render.ends[firstAlone - 1] + render.latencies[firstAlone - 1]);
				// Vintage switched on with a level change is also held against vintage alone at the
				// level the change goes to (see its row).
				const std::size_t vintageRow = std::size_t(std::find_if(std::begin(kPlannedRows), std::end(kPlannedRows),
					[](const CPlannedRow& planned) {
						return planned.row.chains == CChainSwitch::Oversampling && planned.row.companion == CCompanionChange::Vintage;
					}) - std::begin(kPlannedRows));
				const std::vector<CSwitchStep> companionsToVintage(companions.begin(), companions.begin() + std::ptrdiff_t(vintageRow) + 1);
				const CSwitchRender atVintageLevel = renderSwitches(shard.mode, shard.isLinearPhase, setting,
					kPlannedRows[vintageRow].level, companionsToVintage, timing, &render.changedAt,
					render.ends[vintageRow] + render.latencies[vintageRow]);
				for (std::size_t s = 0; s < steps.size(); ++s)
				{
					std::size_t latency = std::max(render.latencies[s], s < firstAlone ? reference.latencies[s] : 0);
					if (s == vintageRow)
						latency = std::max(latency, atVintageLevel.latencies[s]);
					double swell = -100.0;
					if (s < firstAlone)
						for (std::size_t from = render.changedAt[s]; from < render.ends[s]; from += kTenMs)
						{
							const std::size_t to = std::min(from + kTenMs, render.ends[s]);
							double alone = loudestIn(reference.out, from - std::min(from, latency), to + latency);
							if (s == vintageRow)
								alone = std::max(alone, loudestIn(atVintageLevel.out, from - std::min(from, latency), to + latency));
							swell = std::max(swell, 20.0 * std::log10(loudestIn(render.out, from, to) / alone));
						}
					else
					{
						const std::size_t next = s + 1 < steps.size() ? render.changedAt[s + 1] : render.out.size();
						swell = swellOver(render, s, std::max(render.steady[s], loudestIn(render.out, render.ends[s], next)));
					}
					EXPECT_LT(swell, 1.0) << "attack " << stepName({CSwitchStep::Kind::Oversampling, attack}) << " ms, release "
										  << stepName({CSwitchStep::Kind::Oversampling, release}) << " ms, ratio "
										  << stepName({CSwitchStep::Kind::Oversampling, ratio}) << ": " << rowName(kPlannedRows[s]);
				}
			}
}

// One shard (one CTest process) per phase and mode.
const auto kShardName = [](const auto& info) { return std::string(info.param.name); };
INSTANTIATE_TEST_SUITE_P(MinimumPhaseRealTime, CAudioWrapperVSTEngineSwitchTable,
	::testing::Values(CTableShard{"Table", false, kRealtime}), kShardName);
INSTANTIATE_TEST_SUITE_P(MinimumPhaseOffline, CAudioWrapperVSTEngineSwitchTable,
	::testing::Values(CTableShard{"Table", false, kOffline}), kShardName);
INSTANTIATE_TEST_SUITE_P(LinearPhaseRealTime, CAudioWrapperVSTEngineSwitchTable,
	::testing::Values(CTableShard{"Table", true, kRealtime}), kShardName);
INSTANTIATE_TEST_SUITE_P(LinearPhaseOffline, CAudioWrapperVSTEngineSwitchTable,
	::testing::Values(CTableShard{"Table", true, kOffline}), kShardName);

namespace {

// How a render of two changes at one sample is held against the renders of the other change alone.
enum class CJudged
{
	// Each 10 ms window against the same stretch alone.
	EveryWindow,
	// As a listener hears it: the loudest 10 ms window of the whole stretch against the loudest of
	// the same stretch alone. With vintage on, the triode stage's level loop answers a new value
	// with a thump whose moment a level shift of a percent moves by tens of milliseconds (the stage
	// is that sensitive); a relink shifts its level by about that much, so inside the thump's
	// run-up no window can keep its moment.
	AsHeard,
};

// In dB, the loudest 10 ms window of the render with `both` (an oversampling change from `from`
// with another change at its sample) over the louder of the same stretch rendered with `alone`
// (the other change) at the old and at the new level, the renders' latencies apart.
double worstWindowOverAlone(int32 mode, bool linear, const CSwellSetting& setting, const char16_t* from,
	const CSwitchStep& both, const CSwitchStep& alone, const CSwitchTiming& timing, CJudged judged = CJudged::EveryWindow)
{
	constexpr std::size_t kTenMs = 480;
	const CSwitchRender render = renderSwitches(mode, linear, setting, from, {both}, timing);
	const std::size_t length = render.ends[0] + render.latencies[0];
	const CSwitchRender atOld = renderSwitches(mode, linear, setting, from, {alone}, timing, &render.changedAt, length);
	const CSwitchRender atNew = renderSwitches(mode, linear, setting, both.oversampling, {alone}, timing, &render.changedAt, length);
	const std::size_t latency = std::max({render.latencies[0], atOld.latencies[0], atNew.latencies[0]});
	if (judged == CJudged::AsHeard)
	{
		const std::size_t start = render.changedAt[0];
		const std::size_t end = render.ends[0];
		const std::size_t early = start - std::min(start, latency);
		const double alones = std::max(loudestIn(atOld.out, early, end + latency), loudestIn(atNew.out, early, end + latency));
		return 20.0 * std::log10(loudestIn(render.out, start, end) / alones);
	}
	double swell = -100.0;
	for (std::size_t start = render.changedAt[0]; start < render.ends[0]; start += kTenMs)
	{
		const std::size_t end = std::min(start + kTenMs, render.ends[0]);
		const std::size_t early = start - std::min(start, latency);
		const double alones = std::max(loudestIn(atOld.out, early, end + latency), loudestIn(atNew.out, early, end + latency));
		swell = std::max(swell, 20.0 * std::log10(loudestIn(render.out, start, end) / alones));
	}
	return swell;
}

// A render as a host that compensates each block by the latency the instance gave it hears it:
// per sample of the input, the loudest output sample that stands for it (a sample a latency change
// skips stays silent, one it repeats counts once for each time it is heard).
std::vector<double> compensated(const CSwitchRender& render)
{
	std::vector<double> heard(render.out.size(), 0.0);
	for (std::size_t t = 0; t < render.out.size(); ++t)
	{
		const auto latency = std::size_t(std::max(render.latencyAt[t], 0));
		if (t >= latency)
			heard[t - latency] = std::max(heard[t - latency], render.out[t]);
	}
	return heard;
}

// In dB, the loudest 10 ms window of the latency-compensated output with `both` (an oversampling
// change from `from`, or a phase switch, with another change at its sample) over the louder of the
// same window with `alone` (the other change) at the old and at the new level or phase. The
// windows start 20 ms before the change's sample, so that a value heard before its sample counts,
// and run to the end of its window; each render is compensated by the latency it gave each block
// (see compensated), and the others' windows reach `slack` samples (a millisecond when 0) further
// on either side. As heard (see CJudged::AsHeard): the loudest window of that stretch against the
// loudest of the same stretch alone.
double compensatedWindowOverAlone(int32 mode, bool linear, const CSwellSetting& setting, const char16_t* from,
	const CSwitchStep& both, const CSwitchStep& alone, const CSwitchTiming& timing, std::size_t slack = 0,
	CJudged judged = CJudged::EveryWindow)
{
	const auto kTenMs = std::size_t(std::lround(timing.sampleRate / 100.0));
	if (slack == 0)
		slack = std::size_t(std::lround(timing.sampleRate / 1000.0));
	const bool isPhase = both.kind == CSwitchStep::Kind::Phase;
	const CSwitchRender render = renderSwitches(mode, linear, setting, from, {both}, timing);
	const std::size_t length = render.ends[0] + render.latencies[0] + slack;
	const CSwitchRender atOld = renderSwitches(mode, linear, setting, from, {alone}, timing, &render.changedAt, length);
	const CSwitchRender atNew = renderSwitches(mode, isPhase ? both.isOn : linear, setting, isPhase ? from : both.oversampling,
		{alone}, timing, &render.changedAt, length);
	const std::vector<double> heard = compensated(render);
	const std::vector<double> old = compensated(atOld);
	const std::vector<double> fresh = compensated(atNew);
	const auto over = [&](std::size_t start, std::size_t end) {
		const double alones = std::max(loudestIn(old, start - slack, end + slack), loudestIn(fresh, start - slack, end + slack));
		return 20.0 * std::log10(loudestIn(heard, start, end) / alones);
	};
	if (judged == CJudged::AsHeard)
		return over(render.changedAt[0] - 2 * kTenMs, render.ends[0]);
	double swell = -100.0;
	for (std::size_t start = render.changedAt[0] - 2 * kTenMs; start < render.ends[0]; start += kTenMs)
		swell = std::max(swell, over(start, std::min(start + kTenMs, render.ends[0])));
	return swell;
}

// A new threshold set at the sample the oversampling goes from `from` to `to`, vintage on.
struct CThresholdWithRelink
{
	const char16_t* attack;
	const char16_t* release;
	const char16_t* from;
	const char16_t* to;
	// -1: offline; else real time with the chains that many blocks late.
	int chainDelayBlocks = -1;
	const char16_t* before = u"-40";
	const char16_t* after = u"-20";
	const char16_t* ratio = u"20:1";
	bool linear = false;
	std::size_t window = 48000;
	const char16_t* vintage = u"On";
	// The value set with the oversampling (another level value than the threshold).
	const char16_t* knob = u"1Thresh";
	// Judged by compensatedWindowOverAlone (from before the change's sample, without the
	// latency's leeway) instead of worstWindowOverAlone.
	bool compensated = false;
	// The host's rate (the render's lengths stay in samples).
	double sampleRate = 48000.0;
};

// worstWindowOverAlone for such a change over the threshold set alone, as a listener hears it.
double thresholdSwell(const CThresholdWithRelink& change)
{
	CSwitchTiming timing;
	timing.window = change.window;
	timing.chainDelayBlocks = change.chainDelayBlocks;
	timing.sampleRate = change.sampleRate;
	const bool isThreshold = std::u16string(change.knob) == u"1Thresh";
	const CSwellSetting setting{isThreshold ? change.before : u"-40", change.ratio, change.attack, change.vintage, change.release};
	CSwitchStep both{CSwitchStep::Kind::Oversampling, change.to};
	both.knob = change.knob;
	both.value = change.after;
	CSwitchStep alone{CSwitchStep::Kind::Knob};
	alone.knob = change.knob;
	alone.value = change.after;
	const int32 mode = change.chainDelayBlocks < 0 ? kOffline : kRealtime;
	if (change.compensated)
		return compensatedWindowOverAlone(mode, change.linear, setting, change.from, both, alone, timing);
	// With vintage on, as a listener hears it (see CJudged::AsHeard).
	const bool isVintage = std::u16string(change.vintage) == u"On";
	return worstWindowOverAlone(mode, change.linear, setting, change.from, both, alone, timing,
		isVintage ? CJudged::AsHeard : CJudged::EveryWindow);
}

std::string describe(const CThresholdWithRelink& change)
{
	const auto text = [](const char16_t* letters) {
		std::string out;
		for (; *letters != 0; ++letters)
			out += char(*letters);
		return out;
	};
	return text(change.ratio) + ", attack " + text(change.attack) + " ms, release " + text(change.release) +
		" ms, threshold " + text(change.before) + " to " + text(change.after) + " dB, " + text(change.from) + " to " +
		text(change.to) + (change.linear ? ", linear phase" : ", minimum phase") +
		(change.chainDelayBlocks < 0 ? std::string(", offline")
									 : ", real time, chains after blocks: " + std::to_string(change.chainDelayBlocks));
}

} // namespace

// With vintage on, a new threshold set at the sample the oversampling goes from one level to
// another: the loudest 10 ms of the second after stay within 1 dB of the louder of the threshold
// alone at the old level and at the new one. The stage's loop hears its level return after the
// relink, so its own answer, a thump whose moment a level shift of a percent moves by tens of
// milliseconds, comes later than alone (up to 18 dB over alone in single windows between), and
// with the new rate's level in the loop at once it came some 50 ms earlier; either is the stage's
// own sensitivity and no louder than alone.
// In real time the new chains come once the main thread has built them, here a set number of
// blocks after the threshold. A chain that came while the gain released toward the new threshold
// held the envelope's stages at the gain in force: they started their run-up again after the
// hold and the gain came some 100 ms behind its course (6 to 15 dB at a fast attack).
TEST(CAudioWrapperVSTEngine, AThresholdSetWithAnOversamplingChangeWithVintageOnIsNoLouderThanAlone)
{
	const CThresholdWithRelink changes[] = {{u"100", u"2000", u"4X", u"8X"}, {u"300", u"2000", u"8X", u"2X"},
		{u"20", u"2000", u"2X", u"1X"}, {u"100", u"2000", u"1X", u"4X"}, {u"300", u"2000", u"2X", u"8X"},
		{u"20", u"2000", u"4X", u"8X", 4}, {u"20", u"2000", u"1X", u"4X", 8}, {u"100", u"2000", u"4X", u"8X", 12},
		{u"300", u"2000", u"8X", u"2X", 12}, {u"300", u"2000", u"1X", u"4X", 0}, {u"300", u"2000", u"2X", u"1X", 0},
		{u"1", u"2000", u"1X", u"4X", 12}, {u"0.01", u"2000", u"8X", u"2X", 4}};
	for (const CThresholdWithRelink& change : changes)
		EXPECT_LT(thresholdSwell(change), 1.0) << describe(change);
}

// The same at 44.1 kHz from 1X to 4X, at the settings where the loop's answer came loudest: the
// level the loop hears after the relink stays within a few percent of its own, so a threshold
// raised with the change is answered as alone. Held at the level of the relink for the whole
// return, the loop heard the lower level before the raise while the output rose, and answered
// 1.2 dB over the threshold alone (1.6 over it at 1X).
TEST(CAudioWrapperVSTEngine, AThresholdRaisedWithOversamplingAt44kWithVintageOnIsAnsweredAsAlone)
{
	struct CRow
	{
		const char16_t* ratio;
		const char16_t* attack;
		const char16_t* release;
	};
	for (const CRow& row : {CRow{u"4:1", u"300", u"10"}, CRow{u"4:1", u"100", u"1"}, CRow{u"20:1", u"300", u"1"}, CRow{u"20:1", u"100", u"1"}})
	{
		CThresholdWithRelink change{row.attack, row.release, u"1X", u"4X"};
		change.ratio = row.ratio;
		change.sampleRate = 44100.0;
		EXPECT_LT(thresholdSwell(change), 0.5) << describe(change);
	}
}

// At a fast release the gain follows the signal's waveform. Over a new chain's hold it settles at
// the gain in force: its stages stood still in the middle of a cycle met the signal out of step
// after the hold, 1.2 dB over either rate alone (linear phase, 8X to 2X, chains one and four
// blocks late).
TEST(CAudioWrapperVSTEngine, AnOversamplingChangeAtAFastReleaseMeetsTheSignalInStep)
{
	for (const int chainDelayBlocks : {1, 4})
	{
		CSwitchTiming timing;
		timing.window = 48000;
		timing.chainDelayBlocks = chainDelayBlocks;
		const CSwellSetting setting{u"-40", u"20:1", u"0.01", u"On", u"1"};
		// The threshold set to the value it has: the renders at either rate change nothing.
		CSwitchStep change{CSwitchStep::Kind::Oversampling, u"2X"};
		change.knob = u"1Thresh";
		change.value = u"-40";
		CSwitchStep none{CSwitchStep::Kind::Knob};
		none.knob = u"1Thresh";
		none.value = u"-40";
		const double swell = worstWindowOverAlone(kRealtime, true, setting, u"8X", change, none, timing);
		EXPECT_LT(swell, 0.5) << "chains after blocks: " << chainDelayBlocks;
	}
}

// At a fast attack with a fast release the gain follows the waveform, and each rate shapes it a
// little differently: the drive the triode stage gets moves by some 0.4 dB when the oversampling
// goes from 2X to 1X. With a new threshold at the same sample that move reached the stage's
// level loop, which answered it with a swell of 2.5 to 2.8 dB over the threshold alone.
TEST(CAudioWrapperVSTEngine, AThresholdSetWithAnOversamplingChangeAtAWaveformFollowingGainSwellsNothing)
{
	std::vector<CThresholdWithRelink> changes;
	for (const bool linear : {false, true})
		for (const int chainDelayBlocks : {-1, 0, 4})
			changes.push_back({.attack = u"0.01", .release = u"1", .from = u"2X", .to = u"1X", .chainDelayBlocks = chainDelayBlocks,
				.before = u"-30", .after = u"-40", .linear = linear, .window = 24000});
	changes.push_back({.attack = u"1", .release = u"1", .from = u"2X", .to = u"1X", .window = 24000});
	changes.push_back({.attack = u"1", .release = u"1", .from = u"4X", .to = u"1X", .chainDelayBlocks = 4, .window = 24000});
	for (const CThresholdWithRelink& change : changes)
		EXPECT_LT(thresholdSwell(change), 0.5) << describe(change);
}

// Between oversampled rates the drive keeps its level at a waveform-following gain (a 20 ms
// attack with a 1 ms release follows it too): a threshold set with the oversampling is answered
// no louder than alone.
TEST(CAudioWrapperVSTEngine, AThresholdSetWithAChangeBetweenOversampledRatesAtAWaveformFollowingGainSwellsNothing)
{
	const CThresholdWithRelink changes[] = {{.attack = u"0.01", .release = u"1", .from = u"8X", .to = u"4X", .chainDelayBlocks = 0},
		{.attack = u"1", .release = u"1", .from = u"4X", .to = u"8X"},
		{.attack = u"20", .release = u"1", .from = u"4X", .to = u"8X", .chainDelayBlocks = 0, .before = u"-20", .after = u"-40"},
		{.attack = u"0.01", .release = u"1", .from = u"8X", .to = u"4X", .chainDelayBlocks = 0, .linear = true}};
	for (const CThresholdWithRelink& change : changes)
		EXPECT_LT(thresholdSwell(change), 1.0) << describe(change);
}

// A new chain's input fades in from silence: a dip in the triode stage's drive that no program
// has. Carried by the stage's slow intersection state into its level loop, under deep gain
// reduction it moves the thump of the loop's own while the gain releases toward a higher
// threshold set at the same sample (4:1, 300 ms attack, 2 s release, 8X to 4X and 2X); the
// thump is no louder than alone.
TEST(CAudioWrapperVSTEngine, ANewChainsFadeInSetsOffNoThumpOfTheVintageLoop)
{
	for (const char16_t* to : {u"4X", u"2X"})
	{
		const CThresholdWithRelink change{.attack = u"300", .release = u"2000", .from = u"8X", .to = to, .ratio = u"4:1"};
		EXPECT_LT(thresholdSwell(change), 1.0) << describe(change);
	}
}

// A value set at the sample the oversampling changes is heard from that sample in the
// latency-compensated output, as without the change. A new chain's filters start empty: for its
// latency the detector heard silence instead of the level in force, so a lower threshold set with
// a change between linear-phase rates was answered only once the signal came back, a latency
// late (2X to 8X, 1 ms attack: 2.4 dB over the threshold alone). Going down to 1X in linear
// phase the old chain's last samples are lost, and the latency uniformer filled their place with
// the new input, a latency ahead of its time: a higher threshold was heard from 12 ms before its
// sample (4X to 1X, 300 ms attack, 1 ms release: 9.0 dB; 8X to 1X 16.2 dB). A smooth value's fade
// (an output gain cut) waited for the new chain's input and came a latency late (2X to 8X: 1.5 dB).
TEST(CAudioWrapperVSTEngine, AValueSetWithAnOversamplingChangeIsHeardFromItsSample)
{
	const CThresholdWithRelink changes[] = {
		{.attack = u"1", .release = u"150", .from = u"2X", .to = u"8X", .before = u"-15", .after = u"-20", .linear = true,
			.window = 24000, .vintage = u"Off", .compensated = true},
		{.attack = u"20", .release = u"150", .from = u"2X", .to = u"8X", .chainDelayBlocks = 0, .before = u"-15", .after = u"-20",
			.linear = true, .window = 24000, .compensated = true},
		{.attack = u"300", .release = u"1", .from = u"4X", .to = u"1X", .linear = true, .window = 24000, .vintage = u"Off",
			.compensated = true},
		{.attack = u"300", .release = u"1", .from = u"8X", .to = u"1X", .chainDelayBlocks = 0, .linear = true, .window = 24000,
			.vintage = u"Off", .compensated = true},
		{.attack = u"0.01", .release = u"1", .from = u"4X", .to = u"1X", .chainDelayBlocks = 4, .linear = true, .window = 24000,
			.compensated = true},
		{.attack = u"1", .release = u"150", .from = u"2X", .to = u"8X", .after = u"-6", .linear = true, .window = 24000,
			.vintage = u"Off", .knob = u"1OGain", .compensated = true},
		// The output gain does not reach the triode stage; the new rate alone shifts the level loop's
		// balance, which it follows over its level return (4.8 and 4.3 dB when a value with the relink
		// let the loop answer at once).
		{.attack = u"20", .release = u"1", .from = u"1X", .to = u"4X", .after = u"0.1", .knob = u"1OGain", .compensated = true},
		{.attack = u"100", .release = u"10", .from = u"1X", .to = u"4X", .after = u"0.1", .knob = u"1OGain", .compensated = true}};
	for (const CThresholdWithRelink& change : changes)
		EXPECT_LT(thresholdSwell(change), 1.0) << describe(change);
}

namespace {

// A value set at the sample of an oversampling change or a phase switch, at a host's rate and
// block size, the change at an offset inside the block.
struct CValueWithSwitch
{
	const char16_t* knob;
	const char16_t* value;
	CSwellSetting setting;
	// The oversampling before and after; `to` null: a phase switch at `from`.
	const char16_t* from = u"4X";
	const char16_t* to = u"1X";
	bool linear = false;
	bool offline = true;
	double rate = 44100.0;
	int block = 32;
	// Where in its block the change comes.
	int offset = 0;
	CJudged judged = CJudged::EveryWindow;
	// In real time, the blocks after the change before the main thread builds the new chains.
	int chainDelayBlocks = 0;
	// The window judged after the change, in seconds.
	double window = 0.5;
};

std::string describe(const CValueWithSwitch& row)
{
	const auto text = [](const char16_t* letters) {
		std::string out;
		for (; letters != nullptr && *letters != 0; ++letters)
			out += char(*letters);
		return out.empty() ? std::string("default") : out;
	};
	const CSwellSetting& s = row.setting;
	return text(row.knob) + " to " + text(row.value) + " (threshold " + text(s.threshold) + ", " + text(s.ratio) +
		", attack " + text(s.attack) + ", release " + text(s.release) + ", vintage " + text(s.vintage) + ") with " +
		(row.to != nullptr ? text(row.from) + " to " + text(row.to) + (row.linear ? ", linear phase" : ", minimum phase")
						   : std::string("a switch from ") + (row.linear ? "linear" : "minimum") + " phase at " + text(row.from)) +
		(row.offline ? ", offline" : ", real time") + ", " + std::to_string(int(row.rate)) + " Hz, block " +
		std::to_string(row.block) + " at " + std::to_string(row.offset);
}

// In dB, the row's figure by compensatedWindowOverAlone.
double valueWithSwitchSwell(const CValueWithSwitch& row)
{
	CSwitchTiming timing;
	timing.sampleRate = row.rate;
	timing.block = row.block;
	timing.offset = row.offset;
	timing.lead = std::size_t(2.0 * row.rate);
	timing.window = std::size_t(row.window * row.rate);
	timing.chainDelayBlocks = row.offline ? -1 : row.chainDelayBlocks;
	CSwitchStep both = row.to != nullptr ? CSwitchStep{CSwitchStep::Kind::Oversampling, row.to}
										 : CSwitchStep{CSwitchStep::Kind::Phase, nullptr, !row.linear};
	both.knob = row.knob;
	both.value = row.value;
	CSwitchStep alone{CSwitchStep::Kind::Knob};
	alone.knob = row.knob;
	alone.value = row.value;
	return compensatedWindowOverAlone(row.offline ? kOffline : kRealtime, row.linear, row.setting, row.from, both, alone,
		timing, 0, row.judged);
}

// The table's rows for one rate and block size: the value kinds and the switches spread over the
// phases and the host's modes, the known hard settings among them.
std::vector<CValueWithSwitch> valuesWithSwitches(double rate, int block)
{
	struct CKind
	{
		const char16_t* knob;
		const char16_t* value;
		CSwellSetting setting;
		CJudged judged = CJudged::EveryWindow;
		double window = 0.5;
	};
	const CKind kinds[] = {
		{u"1Thresh", u"-20", {u"-40", u"20:1", u"100", u"Off", u"2000"}},
		{u"1Thresh", u"-40", {u"-20", u"4:1", u"1", u"Off", u"150"}},
		{u"1Ratio", u"20:1", {u"-40", u"4:1", u"20", u"Off", u"150"}},
		{u"1OGain", u"-6", {u"-40", u"20:1", u"1", u"Off", u"150"}},
		{u"1DryMix", u"40", {u"-40", u"20:1", u"20", u"Off", u"150"}},
		{u"1Punch", u"0", {u"-40", u"20:1", u"20", u"Off", u"150"}},
		{u"1Attack", u"1", {u"-40", u"20:1", u"300", u"Off", u"150"}},
		{u"1Releas", u"10", {u"-40", u"20:1", u"20", u"Off", u"2000"}},
		{u"1Fback", u"On", {u"-40", u"20:1", u"20", u"Off", u"150"}},
		{u"1Vintag", u"On", {u"-40", u"20:1", u"20", u"Off", u"150"}, CJudged::AsHeard, 1.0},
		{u"1Thresh", u"-20", {u"-40", u"20:1", u"100", u"On", u"2000"}, CJudged::AsHeard, 1.0},
	};
	const std::pair<const char16_t*, const char16_t*> switches[] = {
		{u"4X", u"1X"}, {u"2X", u"8X"}, {u"1X", u"4X"}, {u"8X", u"2X"}, {u"2X", nullptr}};
	const bool isLow = rate < 48000.0;
	const bool isSmall = block < 512;
	const int inside = isSmall ? 19 : 2900;
	std::vector<CValueWithSwitch> rows;
	// Row i of the whole table: kind i mod 11, switch i mod 5, phase and mode by i's bits, so that
	// over the four rate and block shards each kind meets both phases and both modes.
	const int shard = (isLow ? 0 : 1) + (isSmall ? 0 : 2);
	for (int i = shard; i < 44; i += 4)
	{
		const CKind& kind = kinds[std::size_t(i % 11)];
		const auto& [from, to] = switches[std::size_t(i % 5)];
		CValueWithSwitch row{kind.knob, kind.value, kind.setting, from, to};
		row.linear = (i / 4) % 2 == 1;
		row.offline = (i / 8) % 2 == (i % 2);
		row.rate = rate;
		row.block = block;
		row.offset = i % 7 == 3 ? 0 : inside;
		row.judged = kind.judged;
		row.window = kind.window;
		row.chainDelayBlocks = isSmall ? 3 : 0;
		rows.push_back(row);
	}
	// The hard settings: a higher threshold at a slow attack and a fast release going down to 1X in
	// linear phase, a lower one at a fast attack between linear-phase rates, and a hair of output
	// gain with vintage on going up from 1X.
	rows.push_back({u"1Thresh", u"-20", {u"-40", u"20:1", u"300", u"Off", u"1"}, u"4X", u"1X", true, !isSmall, rate, block, inside});
	rows.push_back({u"1Thresh", u"-20", {u"-15", u"20:1", u"1", u"Off", u"150"}, u"2X", u"8X", true, isSmall, rate, block, inside});
	rows.push_back({u"1OGain", u"0.1", {u"-40", u"20:1", u"20", u"On", u"1"}, u"1X", u"4X", false, isLow, rate, block, inside});
	return rows;
}

struct CRateShard
{
	const char* name;
	double rate;
	int block;
};

class CAudioWrapperVSTEngineRateTable : public ::testing::TestWithParam<CRateShard>
{
};

} // namespace

// A value set at the sample of an oversampling change or a phase switch is heard from its sample
// in the latency-compensated output, its fade starting there as without the change, at 44.1 and
// 96 kHz, in host blocks of 32 and 4096 samples with the change inside a block (a few rows at a
// block's start): no 10 ms window from 20 ms before the change rises more than 1 dB over the
// louder of the value set alone at the old and at the new level or phase. Threshold, ratio,
// output gain, dry mix, punch, attack, release, feedback and vintage, in both phases and both
// host modes (with vintage on, as heard: see CJudged::AsHeard).
// The detector follows the waveform (its corner lies at 8 kHz); over a new chain's latency it held
// the level of the sample the relink met, which may lie in a trough between the sine's peaks, so
// a lower threshold was answered only once the signal came back (44.1 kHz, 2X to 8X in linear
// phase, attack 1 ms, -15 to -20 dB: 3.1 dB over the threshold alone where the change met such a
// sample; at 48 kHz the changes had met peaks). In real time the chains come blocks after the
// value: a fade still running then went on counting its samples at the old rate, four times as
// fast at 4X (the make-up gain a faster attack brings came in 4 ms instead of 15, 96 kHz, 1X to
// 4X, attack 300 to 1 ms: 1.5 dB; a dry mix 0.3 dB).
TEST_P(CAudioWrapperVSTEngineRateTable, AValueSetWithAnOversamplingOrPhaseChangeIsHeardFromItsSample)
{
	const CRateShard& shard = GetParam();
	const std::vector<CValueWithSwitch> rows = valuesWithSwitches(shard.rate, shard.block);
	// Under AddressSanitizer every third row.
	for (std::size_t i = 0; i < rows.size(); i += ZEM_HAS_ASAN ? 3 : 1)
		EXPECT_LT(valueWithSwitchSwell(rows[i]), 1.0) << describe(rows[i]);
}

INSTANTIATE_TEST_SUITE_P(At44kIn32, CAudioWrapperVSTEngineRateTable, ::testing::Values(CRateShard{"Table", 44100.0, 32}),
	kShardName);
INSTANTIATE_TEST_SUITE_P(At44kIn4096, CAudioWrapperVSTEngineRateTable, ::testing::Values(CRateShard{"Table", 44100.0, 4096}),
	kShardName);
INSTANTIATE_TEST_SUITE_P(At96kIn32, CAudioWrapperVSTEngineRateTable, ::testing::Values(CRateShard{"Table", 96000.0, 32}),
	kShardName);
INSTANTIATE_TEST_SUITE_P(At96kIn4096, CAudioWrapperVSTEngineRateTable, ::testing::Values(CRateShard{"Table", 96000.0, 4096}),
	kShardName);

// An M/S pair set and taken away while a sine plays oversampled (at 1:1): the decoder
// switches where the switched samples arrive, the chain's latency later, and the oversampling
// filters turn their memories into the new form where the encoder switches, so nothing of the
// other form is decoded nor handed on coded. In every 10 ms from the switch on each channel's
// peak and level stay within 0.1 dB of its steady ones; a silent channel stays 40 dB under the
// other. Minimum-phase filters, with a margin for their spread instead, left the right channel
// carrying the side for a millisecond (a centred sine's 10 ms level 0.4 dB under, its peak up to
// 1.2 dB over as the forms mixed; a panned sine's quieter channel 3.5 dB over, a silent one 6 dB
// under the other).
TEST(CAudioWrapperVSTEngine, AnMSPairSetOrTakenAwayWhileOversamplingKeepsEachChannelsLevel)
{
	using Kind = CSwitchStep::Kind;
	const std::vector<CSwitchStep> steps = {{Kind::Routing, nullptr, false, nullptr, nullptr, "ms-pairs", {1, 1}},
		{Kind::Routing, nullptr, false, nullptr, nullptr, "ms-pairs", {0, 0}}};
	const struct
	{
		bool isLinearPhase;
		double sampleRate;
		const char16_t* level;
		double rightGain;
	} rows[] = {
		{false, 48000.0, u"2X", 1.0},
		{false, 96000.0, u"4X", 1.0},
		{false, 44100.0, u"8X", 2.0},
		{false, 96000.0, u"2X", 0.5},
		{false, 48000.0, u"8X", 0.0},
		{true, 44100.0, u"2X", 0.5},
		{true, 96000.0, u"8X", 1.0},
	};
	for (const auto& row : rows)
	{
		const std::string name = std::string(row.isLinearPhase ? "linear" : "minimum") + " phase, "
			+ std::to_string(int(row.sampleRate)) + " Hz, " + stepName({Kind::Oversampling, row.level}) + ", right at "
			+ std::to_string(row.rightGain);
		CSwitchTiming timing;
		timing.sampleRate = row.sampleRate;
		timing.lead = std::size_t(row.sampleRate / 2);
		timing.window = std::size_t(row.sampleRate / 10);
		timing.gap = std::size_t(row.sampleRate / 5);
		timing.rightGain = row.rightGain;
		CSwitchRender renders[2];
		for (int c = 0; c < 2; ++c)
		{
			timing.channel = c;
			renders[c] = renderSwitches(kOffline, row.isLinearPhase, {u"0", u"1:1", nullptr, u"Off"}, row.level, steps, timing);
		}
		const std::size_t tenMs = std::size_t(std::lround(row.sampleRate / 100.0));
		const auto levelIn = [&](const std::vector<double>& out, std::size_t from) {
			double sum = 0.0;
			for (std::size_t k = from; k < from + tenMs; ++k)
				sum += out[k] * out[k];
			return std::sqrt(sum / double(tenMs));
		};
		for (std::size_t s = 0; s < steps.size(); ++s)
		{
			const std::size_t at = renders[0].changedAt[s];
			const double louder =
				std::max(loudestIn(renders[0].out, at - 10 * tenMs, at), loudestIn(renders[1].out, at - 10 * tenMs, at));
			for (int c = 0; c < 2; ++c)
			{
				SCOPED_TRACE(name + (s == 0 ? ", pair set" : ", pair taken away") + ", channel " + std::to_string(c));
				const std::vector<double>& out = renders[c].out;
				const double peak = loudestIn(out, at - 10 * tenMs, at);
				const double level = levelIn(out, at - tenMs);
				double worstPeak = 0.0;
				double worstLevel = 0.0;
				for (std::size_t from = at; from + tenMs <= renders[c].ends[s]; from += tenMs / 10)
				{
					const double windowPeak = loudestIn(out, from, from + tenMs);
					if (peak < 1e-3 * louder)
					{
						worstPeak = std::max(worstPeak, 20.0 * std::log10(std::max(windowPeak, 1e-12) / louder) + 40.0);
						continue;
					}
					worstPeak = std::max(worstPeak, std::fabs(20.0 * std::log10(windowPeak / peak)));
					worstLevel = std::max(worstLevel, std::fabs(20.0 * std::log10(levelIn(out, from) / level)));
				}
				EXPECT_LT(worstPeak, 0.1) << "peak (a silent channel: over 40 dB under the other)";
				EXPECT_LT(worstLevel, 0.1) << "level";
			}
		}
	}
}

// Ardour asks for the latency on its process thread in the cycle after a latency notice. Asked
// there every 4 blocks while automation changes "Oversmp" (each change has the main thread build
// a chain), the answer takes nothing from the heap and waits for no lock; it is the latency the
// engine reports, and the chains are built all the same.
ZEM_THREAD_TEST(CAudioWrapperVST3, LatencyAskedConcurrentlyOnTheAudioThreadAllocatesNothingAndWaitsForNoLock)
{
	ASSERT_EQ(CMainLoop::main(), nullptr);
	CProductPlugin plugin;
	plugin.start(kRealtime, 256);
	const ParamID oversampling = plugin.paramId(u"Oversmp");
	const double factors[] = {plugin.normalized(oversampling, u"4X"), plugin.normalized(oversampling, u"2X"),
		plugin.normalized(oversampling, u"8X"), plugin.normalized(oversampling, u"1X")};
	CAllocationCounts counts;
	int asked = 0;
	int differentFromTheEngine = 0;
	std::thread audio([&] {
		CSineBlocks blocks(256);
		for (int b = 0; b < 320; ++b)
		{
			CParameterChanges* changes = nullptr;
			if (b % 16 == 0)
			{
				changes = new CParameterChanges();
				changes->addQueue(oversampling, {{0, factors[(b / 16) % 4]}});
			}
			plugin.processor()->process(blocks.next(changes));
			if (changes != nullptr)
				changes->release();
			if (b % 4 != 3)
				continue;
			uint32 latency = 0;
			{
				CAllocationScope scope;
				latency = plugin.processor()->getLatencySamples();
				const CAllocationCounts call = scope.counts();
				counts.heapCalls += call.heapCalls;
				counts.mutexWaits += call.mutexWaits;
			}
			++asked;
			if (int32(latency) != std::atomic_ref(plugin.engine().getEnv()->latency).load())
				++differentFromTheEngine;
		}
	});
	audio.join();
	EXPECT_EQ(asked, 80);
	EXPECT_EQ(differentFromTheEngine, 0);
	if (allocationHookActive())
	{
		EXPECT_EQ(counts.heapCalls, 0u);
		EXPECT_EQ(counts.mutexWaits, 0u);
	}
	// The last change (1X) reached the sound: the work left for the main thread was done by others.
	CSineBlocks blocks(256);
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while (plugin.processingValue("oversampling") != 1.0 && std::chrono::steady_clock::now() < deadline)
		plugin.processor()->process(blocks.next());
	EXPECT_EQ(plugin.processingValue("oversampling"), 1.0);
}

// The SDK's own hosting code calls terminate without dropping the component handler first. A
// restart the task thread tells meanwhile has the host read every value back (as Ardour's shadow
// update does) on that thread, while the audio thread processed with "Oversmp" automation up to
// the moment before: every read finds its parameter, also those after terminate returned, and
// terminate does not wait for the host's reads.
ZEM_THREAD_TEST(CAudioWrapperVST3, ConcurrentTerminateWhileARestartReadsValuesBack)
{
	ASSERT_EQ(CMainLoop::main(), nullptr);
	CProductPlugin plugin;
	plugin.start(kRealtime, 64);
	IEditController* controller = plugin.controller();
	std::vector<ParamID> ids;
	for (int32 i = 0; i < controller->getParameterCount(); ++i)
	{
		ParameterInfo info{};
		ASSERT_EQ(controller->getParameterInfo(i, info), kResultOk);
		ids.push_back(info.id);
	}
	std::atomic<bool> isReading{false};
	std::atomic<bool> isTerminated{false};
	std::atomic<bool> hasReadAfterTerminate{false};
	std::atomic<int> missing{0};
	plugin.handler->onRestart = [&](int32 flags) {
		if ((flags & kLatencyChanged) != 0)
			plugin.processor()->getLatencySamples();
		if ((flags & kParamValuesChanged) == 0)
			return;
		const auto readAll = [&] {
			for (ParamID id : ids)
			{
				String128 text{};
				if (controller->getParamStringByValue(id, controller->getParamNormalized(id), text) != kResultOk)
					++missing;
			}
		};
		isReading = true;
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		while (!isTerminated.load() && std::chrono::steady_clock::now() < deadline)
			readAll();
		readAll();
		hasReadAfterTerminate = isTerminated.load();
	};
	const ParamID oversampling = plugin.paramId(u"Oversmp");
	const double factors[] = {plugin.normalized(oversampling, u"8X"), plugin.normalized(oversampling, u"1X"),
		plugin.normalized(oversampling, u"2X"), plugin.normalized(oversampling, u"4X")};
	std::atomic<bool> stopAudio{false};
	std::atomic<int> blocksRun{0};
	std::thread audio([&] {
		CSineBlocks blocks(64);
		auto* changes = new CParameterChanges();
		for (int b = 0; !stopAudio.load(); ++b)
		{
			changes->clear();
			if (b % 8 == 0)
				changes->addQueue(oversampling, {{0, factors[(b / 8) % 4]}});
			plugin.processor()->process(blocks.next(changes));
			blocksRun.fetch_add(1);
		}
		changes->release();
	});
	// The task thread builds the chains the automation asks for while the audio thread runs.
	const auto playing = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while (blocksRun.load() < 200 && std::chrono::steady_clock::now() < playing)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	{
		CComponentHandler::CHostCall call(*plugin.handler);
		ASSERT_EQ(controller->setParamNormalized(999, plugin.programNormalized(plugin.program("Drum Slam"))), kResultOk);
	}
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while (!isReading.load() && std::chrono::steady_clock::now() < deadline)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	stopAudio = true;
	audio.join();
	ASSERT_TRUE(isReading.load()) << "no restart told";
	plugin.processor()->setProcessing(0);
	plugin.component()->setActive(0);
	EXPECT_EQ(plugin.component()->terminate(), kResultOk);
	isTerminated = true;
	const auto readsEnd = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while (!hasReadAfterTerminate.load() && std::chrono::steady_clock::now() < readsEnd)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	EXPECT_TRUE(hasReadAfterTerminate.load()) << "terminate waited for the host's reads";
	EXPECT_EQ(missing.load(), 0);
}

// A host may hold its own lock while it drops the component handler, the lock its
// restartComponent takes. A restart the task thread tells at that moment waits for the lock in
// the host's call; dropping the handler does not wait for that restart, which goes on once the
// host released its lock.
ZEM_THREAD_TEST(CAudioWrapperVST3, AHostLockHeldWhileTheHandlerIsDroppedConcurrentlyHangsNothing)
{
	ASSERT_EQ(CMainLoop::main(), nullptr);
	CProductPlugin plugin;
	plugin.start(kRealtime, 512);
	{
		CComponentHandler::CHostCall call(*plugin.handler);
		ASSERT_EQ(plugin.controller()->setParamNormalized(999, plugin.programNormalized(plugin.program("Drum Slam"))), kResultOk);
		// Still holding its lock, the host learns nothing until the task thread's restart waits for it.
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		while (plugin.handler->restartsEntered() == 0 && std::chrono::steady_clock::now() < deadline)
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		ASSERT_EQ(plugin.handler->restartsEntered(), 1);
		EXPECT_EQ(plugin.controller()->setComponentHandler(nullptr), kResultOk);
	}
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while (plugin.restarts(kParamValuesChanged) == 0 && std::chrono::steady_clock::now() < deadline)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	EXPECT_EQ(plugin.restarts(kParamValuesChanged), 1);
	EXPECT_EQ(plugin.handler->count("restart 4 deadlocked on the host lock"), 0);
}

// A host whose application object offers its run loop hears restartComponent on the loop's
// thread, as VST3 asks: values a host program changed are told when the host's loop runs, never
// from the plug-in's own thread, however long the loop waits.
ZEM_THREAD_TEST(CAudioWrapperVST3, WithTheHostsRunLoopConcurrentRestartsComeOnItsThread)
{
	CMainLoop loop;
	ASSERT_EQ(loop.init(), nullptr);
	CMainLoop::setMain(&loop);
	auto* runLoop = new CRunLoop();
	{
		CProductPlugin plugin(runLoop);
		plugin.start(kRealtime, 256);
		ASSERT_GT(runLoop->registeredCount(), 0);
		{
			CComponentHandler::CHostCall call(*plugin.handler);
			ASSERT_EQ(plugin.controller()->setParamNormalized(999, plugin.programNormalized(plugin.program("Bright Limiter"))), kResultOk);
		}
		// The host's loop is busy elsewhere for a while; the task thread runs every 10 ms meanwhile.
		const auto busyUntil = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
		while (plugin.handler->restartsEntered() == 0 && std::chrono::steady_clock::now() < busyUntil)
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		EXPECT_EQ(plugin.handler->restartsEntered(), 0) << "told off the host's loop";
		for (int i = 0; i < 100 && plugin.restarts(kParamValuesChanged) == 0; ++i)
			runLoop->dispatchOnce(100);
		EXPECT_EQ(plugin.restarts(kParamValuesChanged), 1);
		for (const std::thread::id& thread : plugin.handler->restartThreads())
			EXPECT_EQ(thread, std::this_thread::get_id());
	}
	EXPECT_EQ(runLoop->registeredCount(), 0);
	EXPECT_EQ(runLoop->release(), 0u);
	CMainLoop::setMain(nullptr);
}

// Two instances, each with its editor in a frame whose run loop the host runs only while that
// editor is open (as Linux hosts give every plug-in window a loop of its own). An editor closes
// with its frame dropped and the view released, or only removed (the host keeps the view). Values
// a host program changed on B reach the host on the loop of an editor still open, whichever
// editor closed, and from the task thread once both closed; where the application offers its
// loop, on that loop throughout. Nothing of the module stays registered with a closed editor's
// loop.
ZEM_THREAD_TEST(CAudioWrapperVST3, ConcurrentRestartsOfTwoInstancesGoOutOnALoopTheHostStillRuns)
{
	// Closing: "A" drops A's frame and releases its view, "a" has A's view removed only.
	const struct
	{
		const char* closing;
		bool hasApplicationLoop;
	} cases[] = {{"A", false}, {"B", false}, {"a", false}, {"Ba", false}, {"A", true}, {"AB", true}};
	for (const auto& scenario : cases)
	{
		SCOPED_TRACE(testing::Message() << "closing " << scenario.closing << (scenario.hasApplicationLoop ? ", application loop" : ""));
		CMainLoop loop;
		ASSERT_EQ(loop.init(), nullptr);
		CMainLoop::setMain(&loop);
		auto* applicationLoop = new CRunLoop();
		{
			CProductPlugin a(scenario.hasApplicationLoop ? applicationLoop : nullptr);
			CProductPlugin b(scenario.hasApplicationLoop ? applicationLoop : nullptr);
			CProductPlugin* plugins[2] = {&a, &b};
			CRunLoop* editorLoops[2] = {};
			CPlugFrame* frames[2] = {};
			IPlugView* views[2] = {};
			bool isOpen[2] = {true, true};
			for (int i = 0; i < 2; ++i)
			{
				plugins[i]->start(kRealtime, 256);
				editorLoops[i] = new CRunLoop();
				frames[i] = new CPlugFrame(editorLoops[i]);
				views[i] = plugins[i]->controller()->createView("editor");
				ASSERT_NE(views[i], nullptr);
				ASSERT_EQ(views[i]->setFrame(frames[i]), kResultOk);
			}
			for (const char* closing = scenario.closing; *closing != '\0'; ++closing)
			{
				const bool isKept = *closing >= 'a';
				const int i = *closing - (isKept ? 'a' : 'A');
				isOpen[i] = false;
				if (isKept)
				{
					EXPECT_EQ(views[i]->removed(), kResultOk);
					continue;
				}
				EXPECT_EQ(views[i]->setFrame(nullptr), kResultOk);
				EXPECT_EQ(views[i]->release(), 0u);
				views[i] = nullptr;
			}
			for (int i = 0; i < 2; ++i)
			{
				if (!isOpen[i])
				{
					EXPECT_EQ(editorLoops[i]->registeredCount() + editorLoops[i]->timerCount(), 0)
						<< "registered with the loop of " << char('A' + i) << "'s closed editor";
				}
			}
			CRunLoop* running = scenario.hasApplicationLoop ? applicationLoop : nullptr;
			for (int i = 0; i < 2 && running == nullptr; ++i)
				if (isOpen[i])
					running = editorLoops[i];
			{
				CComponentHandler::CHostCall call(*b.handler);
				ASSERT_EQ(b.controller()->setParamNormalized(999, b.programNormalized(b.program("Bright Limiter"))), kResultOk);
			}
			// The host runs only the loops it still runs; the plug-in's own thread serves meanwhile.
			const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
			while (b.restarts(kParamValuesChanged) == 0 && std::chrono::steady_clock::now() < deadline)
			{
				if (running != nullptr)
					running->dispatchOnce(50);
				else
					std::this_thread::sleep_for(std::chrono::milliseconds(1));
			}
			EXPECT_EQ(b.restarts(kParamValuesChanged), 1);
			EXPECT_EQ(b.handler->count("restart 4 inside a host call"), 0);
			const std::vector<std::thread::id> threads = b.handler->restartThreads();
			ASSERT_EQ(threads.size(), 1u);
			const bool isOnTestThread = threads[0] == std::this_thread::get_id();
			EXPECT_EQ(isOnTestThread, running != nullptr) << "told on the host's loop, or from the task thread without one";
			for (int i = 0; i < 2; ++i)
			{
				if (views[i] != nullptr)
				{
					EXPECT_EQ(views[i]->setFrame(nullptr), kResultOk);
					EXPECT_EQ(views[i]->release(), 0u);
				}
				EXPECT_EQ(editorLoops[i]->registeredCount() + editorLoops[i]->timerCount(), 0);
				EXPECT_EQ(frames[i]->release(), 0u);
				EXPECT_EQ(editorLoops[i]->release(), 0u);
			}
		}
		EXPECT_EQ(applicationLoop->registeredCount() + applicationLoop->timerCount(), 0);
		EXPECT_EQ(applicationLoop->release(), 0u);
		CMainLoop::setMain(nullptr);
	}
}


namespace {

// A walk through `count` programs that takes every ordered pair of two of them once, from the
// first program back to it: an Eulerian circuit of the complete directed graph (Hierholzer's).
std::vector<int32> walkOfEveryPair(int32 count)
{
	std::vector<int32> taken(std::size_t(count), 0);
	std::vector<int32> stack = {0};
	std::vector<int32> walk;
	while (!stack.empty())
	{
		const int32 from = stack.back();
		int32& next = taken[std::size_t(from)];
		if (next < count - 1)
		{
			stack.push_back(next < from ? next : next + 1);
			++next;
			continue;
		}
		walk.push_back(from);
		stack.pop_back();
	}
	std::reverse(walk.begin(), walk.end());
	return walk;
}

// How the programs of a walk reach the instance between two blocks: picked through the host's
// program parameter, picked from the editor's program list (the interface base's call for it,
// without a display), or the program's values as the host's parameter changes at the next
// block's first sample, with the key filter's values (no host parameter's) written by the main
// thread for that sample.
enum class CProgramPath
{
	HostProgram,
	EditorList,
	ParameterChanges,
};

// The values of the compressor's key filter that the factory programs set and no host parameter
// carries (group 0: the stereo pair's).
constexpr const char* kKeyFilterValues[] = {"modKespCompressor.eq-params.mode", "modKespCompressor.eq-params.freq",
	"modKespCompressor.eq-params.gain", "modKespCompressor.eq-params.bw", "modKespCompressor.keygain",
	"modKespCompressor.keysrc"};

// A program's values: per host parameter its normalised value, per key filter value its elements.
struct CProgramValues
{
	std::vector<double> host;
	std::vector<std::vector<double>> keyFilter;
};

CProgramValues currentProgramValues(CProductPlugin& plugin)
{
	CProgramValues values;
	for (int32 i = 0; i < plugin.controller()->getParameterCount(); ++i)
	{
		ParameterInfo info{};
		plugin.controller()->getParameterInfo(i, info);
		if (info.id != CAudioWrapperVST3::kProgramParamId)
			values.host.push_back(plugin.controller()->getParamNormalized(info.id));
	}
	for (const char* name : kKeyFilterValues)
	{
		CAudioParam* param = plugin.engine().getCollector()->findParam(CString("plugin.modMain.") + name);
		EXPECT_NE(param, nullptr) << name;
		std::vector<double> elements;
		if (param != nullptr)
		{
			CAudioParamLock lock(param, nullptr);
			const std::int32_t length =
				std::max(param->currentValues.getGroupLength(0), param->currentValues.getDefaultElementCount());
			for (std::int32_t e = 0; e < length; ++e)
				elements.push_back(*param->currentValues.getElement(0, e));
		}
		values.keyFilter.push_back(elements);
	}
	return values;
}

// The step from one program's values to another's as parameter changes: the key filter's written
// now, the host parameters' for the block's sample `offset`.
CParameterChanges* changesBetween(CProductPlugin& plugin, const CProgramValues& from, const CProgramValues& to, int32 offset = 0)
{
	for (std::size_t k = 0; k < std::size(kKeyFilterValues); ++k)
	{
		CAudioParam* param = plugin.engine().getCollector()->findParam(CString("plugin.modMain.") + kKeyFilterValues[k]);
		for (std::size_t e = 0; param != nullptr && e < to.keyFilter[k].size(); ++e)
			if (e >= from.keyFilter[k].size() || from.keyFilter[k][e] != to.keyFilter[k][e])
				param->setElementValue(0, std::int32_t(e), nullptr, nullptr, to.keyFilter[k][e]);
	}
	auto* changes = new CParameterChanges();
	for (std::size_t i = 0; i < to.host.size(); ++i)
		if (from.host[i] != to.host[i])
			changes->addQueue(ParamID(i), {{offset, to.host[i]}});
	return changes;
}

// What a walk played: per sample the louder output channel; where each program came; the blocks
// whose output was their input unprocessed.
struct CProgramWalk
{
	std::vector<float> out;
	std::vector<std::size_t> switches;
	int rawBlocks = 0;
};

constexpr int kWalkBlock = 1024;
constexpr double kWalkRate = 44100.0;
// Each program of the walk plays 8 blocks (186 ms); the first plays two seconds before.
constexpr std::size_t kWalkStride = 8 * kWalkBlock;
constexpr std::size_t kWalkLeadIn = 86 * kWalkBlock;

// The programs a walk visits: every one compressing hard (a threshold of -40 dB, 20:1, an attack
// of 0.1 ms) and the first at 4X, so that a return to it changes the oversampling too; only the
// first compressing so (at its 1X), the others as the factory made them; or all as the factory
// made them.
enum class CWalkSetting
{
	EveryProgramHeavy,
	FirstProgramHeavy,
	Factory,
};

std::string settingName(CWalkSetting setting)
{
	return setting == CWalkSetting::EveryProgramHeavy ? "every program heavy"
		: setting == CWalkSetting::FirstProgramHeavy ? "first program heavy"
													 : "factory programs";
}

// A -3 dBFS 1 kHz sine in stereo at 44.1 kHz, offline in blocks of 1024, through the programs of
// `walk`.
CProgramWalk playProgramWalk(CProgramPath path, CWalkSetting setting, bool isLinearPhase, const std::vector<int32>& walk)
{
	CProductPlugin plugin;
	plugin.setLinearPhase(isLinearPhase);
	const auto pick = [&](int32 program) {
		if (path == CProgramPath::EditorList)
			plugin.engine().getMasterRegistry()->setCurrentProgram(program, plugin.engine().getInterfaceBase());
		else
			EXPECT_EQ(plugin.controller()->setParamNormalized(CAudioWrapperVST3::kProgramParamId, plugin.programNormalized(program)),
				kResultOk);
	};
	const auto set = [&](const char16_t* title, const char16_t* text) {
		const ParamID id = plugin.paramId(title);
		EXPECT_EQ(plugin.controller()->setParamNormalized(id, plugin.normalized(id, text)), kResultOk);
	};
	std::vector<CProgramValues> values;
	for (int32 program = 0; program < plugin.engine().programCount(); ++program)
	{
		pick(program);
		if (setting == CWalkSetting::EveryProgramHeavy || (setting == CWalkSetting::FirstProgramHeavy && program == 0))
		{
			set(u"1Thresh", u"-40");
			set(u"1Ratio", u"20:1");
			set(u"1Attack", u"0.1");
			if (setting == CWalkSetting::EveryProgramHeavy && program == 0)
				set(u"Oversmp", u"4X");
		}
		values.push_back(currentProgramValues(plugin));
	}
	pick(walk[0]);
	plugin.start(kOffline, kWalkBlock, kWalkRate);
	CProcessBuffers buffers(2, 0, 2, kWalkBlock, false);
	buffers.data().processMode = kOffline;
	CProgramWalk played;
	std::size_t step = 0;
	const std::size_t length = kWalkLeadIn + walk.size() * kWalkStride;
	for (std::size_t position = 0; position < length; position += kWalkBlock)
	{
		CParameterChanges* changes = nullptr;
		if (position >= kWalkLeadIn && (position - kWalkLeadIn) % kWalkStride == 0 && step + 1 < walk.size())
		{
			const std::size_t from = std::size_t(walk[step]);
			const int32 to = walk[++step];
			played.switches.push_back(position);
			if (path == CProgramPath::ParameterChanges)
				changes = changesBetween(plugin, values[from], values[std::size_t(to)]);
			else
				pick(to);
		}
		for (int c = 0; c < 2; ++c)
			for (int i = 0; i < kWalkBlock; ++i)
				buffers.setSample(0, c, i, 0.7071 * std::sin(2.0 * M_PI * 1000.0 * double(position + std::size_t(i)) / kWalkRate));
		buffers.data().inputParameterChanges = changes;
		EXPECT_EQ(plugin.processor()->process(buffers.data()), kResultOk);
		if (changes != nullptr)
			changes->release();
		double difference = 0.0;
		for (int i = 0; i < kWalkBlock; ++i)
		{
			double louder = 0.0;
			for (int c = 0; c < 2; ++c)
			{
				louder = std::max(louder, std::fabs(buffers.sample(2, c, i)));
				difference = std::max(difference, std::fabs(buffers.sample(2, c, i) - buffers.sample(0, c, i)));
			}
			played.out.push_back(float(louder));
		}
		if (difference < 1e-6)
			++played.rawBlocks;
	}
	return played;
}

// Per program of the walk, how far the loudest 10 ms of `played` from its arrival to the next
// rises over the same 10 ms of `reference`, in dB.
std::vector<double> excessPerStep(const CProgramWalk& played, const CProgramWalk& reference)
{
	constexpr std::size_t kTenMs = std::size_t(kWalkRate / 100.0);
	std::vector<double> excess;
	for (const std::size_t start : played.switches)
	{
		double worst = -100.0;
		for (std::size_t from = start; from < start + kWalkStride; from += kTenMs)
		{
			const auto first = std::ptrdiff_t(from);
			const auto last = std::ptrdiff_t(std::min(from + kTenMs, start + kWalkStride));
			const double loudest = *std::max_element(played.out.begin() + first, played.out.begin() + last);
			const double heard = *std::max_element(reference.out.begin() + first, reference.out.begin() + last);
			worst = std::max(worst, 20.0 * std::log10(std::max(loudest, 1e-9) / std::max(heard, 1e-9)));
		}
		excess.push_back(worst);
	}
	return excess;
}

} // namespace

// Every factory program picked while a sine plays, from every other (one walk through all 182
// ordered pairs), through the host's program parameter and from the editor's program list; with
// every program compressing hard at a fast attack, with only the first so, and with the factory
// programs, in both phases, offline. No 10 ms of the output rises more than 1 dB over the render
// in which the same values arrive as parameter changes at the same sample, and no block plays its
// input unprocessed.
TEST(CAudioWrapperVSTEngine, AProgramPickedWhilePlayingSoundsAsItsValuesAsParameterChanges)
{
	std::vector<std::string> names;
	{
		CProductPlugin plugin;
		for (int32 program = 0; program < plugin.engine().programCount(); ++program)
			names.push_back(text(plugin.engine().programName(program)));
	}
	ASSERT_GE(names.size(), 2u);
	const std::vector<int32> walk = walkOfEveryPair(int32(names.size()));
	ASSERT_EQ(walk.size(), names.size() * (names.size() - 1) + 1);
	for (const CWalkSetting setting : {CWalkSetting::EveryProgramHeavy, CWalkSetting::FirstProgramHeavy, CWalkSetting::Factory})
		for (const bool isLinearPhase : {false, true})
		{
			const std::string label = settingName(setting) + ", " + (isLinearPhase ? "linear" : "minimum") + " phase";
			const CProgramWalk reference = playProgramWalk(CProgramPath::ParameterChanges, setting, isLinearPhase, walk);
			EXPECT_EQ(reference.rawBlocks, 0) << label << ", parameter changes";
			for (const CProgramPath path : {CProgramPath::HostProgram, CProgramPath::EditorList})
			{
				const std::string name = label + (path == CProgramPath::HostProgram ? ", host's program parameter" : ", editor's list");
				const CProgramWalk played = playProgramWalk(path, setting, isLinearPhase, walk);
				EXPECT_EQ(played.rawBlocks, 0) << name;
				ASSERT_EQ(played.switches, reference.switches);
				ASSERT_EQ(played.out.size(), reference.out.size());
				const std::vector<double> excess = excessPerStep(played, reference);
				for (std::size_t k = 0; k < excess.size(); ++k)
					EXPECT_LT(excess[k], 1.0) << name << ": " << names[std::size_t(walk[k])] << " to " << names[std::size_t(walk[k + 1])];
				const char* settingKey = setting == CWalkSetting::EveryProgramHeavy ? "every_heavy"
					: setting == CWalkSetting::FirstProgramHeavy ? "first_heavy"
																 : "factory";
				::testing::Test::RecordProperty(std::string(settingKey) + (isLinearPhase ? "_linear" : "_minimum")
						+ (path == CProgramPath::HostProgram ? "_host" : "_editor") + "_worst_db",
					std::to_string(*std::max_element(excess.begin(), excess.end())));
			}
		}
}

namespace {

// One row of the table below: the phase, the host's mode, its block and the program's sample in
// the block that carries it.
struct CProgramOffsetRow
{
	bool isLinearPhase;
	int32 mode;
	int block;
	int offset;
};

// How "Drum Bus" arrives: as the host values it differs in from "Acoustic Guitar", as parameter
// changes at the sample (the programs' other values are the same); as a program the controller
// is told of before the block that carries the program parameter's point; or as one it is told of
// only after that block.
enum class CProgramArrival
{
	ParameterChanges,
	ControllerFirst,
	ControllerAfterItsBlock,
};

// A -3 dBFS 1 kHz sine in stereo at 44.1 kHz through "Acoustic Guitar", which gives way to
// "Drum Bus" (both at 2X) at sample `offset` of the block after half a second (`blocksLater`
// blocks after that). Per sample the left output.
std::vector<float> playProgramAtOffset(const CProgramOffsetRow& row, CProgramArrival arrival, std::size_t blocksLater = 0)
{
	constexpr double kRate = 44100.0;
	CProductPlugin plugin;
	plugin.setLinearPhase(row.isLinearPhase);
	const int32 from = plugin.program("Acoustic Guitar");
	const int32 to = plugin.program("Drum Bus");
	const auto pick = [&](int32 program) {
		EXPECT_EQ(plugin.controller()->setParamNormalized(CAudioWrapperVST3::kProgramParamId, plugin.programNormalized(program)),
			kResultOk);
	};
	// Both at 2X, as the user set them, so that the phase counts.
	const auto oversampled = [&](int32 program) {
		pick(program);
		const ParamID id = plugin.paramId(u"Oversmp");
		EXPECT_EQ(plugin.controller()->setParamNormalized(id, plugin.normalized(id, u"2X")), kResultOk);
		return currentProgramValues(plugin);
	};
	const CProgramValues toValues = oversampled(to);
	const CProgramValues fromValues = oversampled(from);
	plugin.start(row.mode, row.block, kRate);
	CProcessBuffers buffers(2, 0, 2, row.block, false);
	buffers.data().processMode = row.mode;
	const std::size_t block = std::size_t(row.block);
	const std::size_t firstSwitch = (std::size_t(kRate / 2) + block - 1) / block * block;
	const std::size_t switchAt = firstSwitch + blocksLater * block;
	const std::size_t length = firstSwitch + 16384 + block;
	std::vector<float> out;
	for (std::size_t position = 0; position < length; position += block)
	{
		CParameterChanges* changes = nullptr;
		if (position == switchAt && arrival == CProgramArrival::ParameterChanges)
			changes = changesBetween(plugin, fromValues, toValues, row.offset);
		else if (position == switchAt)
		{
			if (arrival == CProgramArrival::ControllerFirst)
				pick(to);
			changes = new CParameterChanges();
			changes->addQueue(CAudioWrapperVST3::kProgramParamId, {{row.offset, plugin.programNormalized(to)}});
		}
		for (int c = 0; c < 2; ++c)
			for (std::size_t i = 0; i < block; ++i)
				buffers.setSample(0, c, int(i), 0.7071 * std::sin(2.0 * M_PI * 1000.0 * double(position + i) / kRate));
		buffers.data().inputParameterChanges = changes;
		EXPECT_EQ(plugin.processor()->process(buffers.data()), kResultOk);
		if (changes != nullptr)
			changes->release();
		if (position == switchAt && arrival == CProgramArrival::ControllerAfterItsBlock)
			pick(to);
		for (std::size_t i = 0; i < block; ++i)
			out.push_back(float(buffers.sample(2, 0, int(i))));
	}
	return out;
}

// The largest difference of two renders, and the first sample where they differ by more than
// rounding (the renders' length when nowhere).
std::pair<double, std::size_t> renderDifference(const std::vector<float>& played, const std::vector<float>& reference)
{
	std::size_t firstApart = reference.size();
	double worst = 0.0;
	for (std::size_t i = 0; i < reference.size() && i < played.size(); ++i)
	{
		const double difference = std::fabs(double(played[i]) - reference[i]);
		if (difference > 1e-6 && firstApart == reference.size())
			firstApart = i;
		worst = std::max(worst, difference);
	}
	return {worst, firstApart};
}

double rmsOf(const std::vector<float>& samples, std::size_t from, std::size_t count)
{
	double sum = 0.0;
	for (std::size_t i = from; i < from + count; ++i)
		sum += double(samples[i]) * samples[i];
	return std::sqrt(sum / double(count));
}

} // namespace

// A program the host sends at a sample inside a block (the controller told first, then the
// program parameter's point in the block's queue) is heard from that sample: the output is the
// one of the same values sent as parameter changes at that sample, in both phases, offline and in
// real time, in small, usual and large blocks, from the block's second sample to its last.
TEST(CAudioWrapperVSTEngine, AProgramSentInsideABlockIsHeardFromItsSample)
{
	std::vector<CProgramOffsetRow> rows;
	for (const bool isLinearPhase : {false, true})
		for (const int32 mode : {kOffline, kRealtime})
			for (const int block : {32, 512, 4096})
				for (const int offset : {1, block / 2 + 3, block - 1})
					rows.push_back({isLinearPhase, mode, block, offset});
	for (const CProgramOffsetRow& row : rows)
	{
		const std::string name = std::string(row.isLinearPhase ? "linear" : "minimum") + " phase, "
			+ (row.mode == kOffline ? "offline" : "real time") + ", blocks of " + std::to_string(row.block) + ", sample "
			+ std::to_string(row.offset);
		const std::vector<float> reference = playProgramAtOffset(row, CProgramArrival::ParameterChanges);
		const std::vector<float> played = playProgramAtOffset(row, CProgramArrival::ControllerFirst);
		ASSERT_EQ(played.size(), reference.size()) << name;
		// The two programs sound apart: the level settles elsewhere after the change.
		const std::size_t end = reference.size();
		const std::size_t switchAt = end - 16384 - std::size_t(row.block);
		EXPECT_GT(std::fabs(20.0 * std::log10(rmsOf(reference, end - 2048, 2048) / rmsOf(reference, switchAt - 2048, 2048))), 0.3)
			<< name;
		// The program also sets the key filter's mode (the same filter under another name), which
		// the parameter changes leave alone: the gain computer's output then differs by up to 1e-3
		// for some 15 ms, and the envelope, which carries the make-up's change from this sample,
		// passes some 1e-6 of it on.
		const auto [worst, firstApart] = renderDifference(played, reference);
		EXPECT_LT(worst, 2e-6) << name << ": apart from sample " << firstApart;
	}
}

// A program whose block has passed before the controller is told of it cannot be heard from its
// sample: its values are not there yet. It is heard from the next block's first sample, as the
// same values sent as parameter changes there, in both phases, offline and in real time.
TEST(CAudioWrapperVSTEngine, AProgramTheControllerGetsAfterItsBlockIsHeardFromTheNextBlock)
{
	for (const bool isLinearPhase : {false, true})
		for (const int32 mode : {kOffline, kRealtime})
		{
			const std::string name =
				std::string(isLinearPhase ? "linear" : "minimum") + " phase, " + (mode == kOffline ? "offline" : "real time");
			const std::vector<float> reference =
				playProgramAtOffset({isLinearPhase, mode, 512, 0}, CProgramArrival::ParameterChanges, 1);
			const std::vector<float> played =
				playProgramAtOffset({isLinearPhase, mode, 512, 259}, CProgramArrival::ControllerAfterItsBlock);
			ASSERT_EQ(played.size(), reference.size()) << name;
			const auto [worst, firstApart] = renderDifference(played, reference);
			EXPECT_LT(worst, 1e-6) << name << ": apart from sample " << firstApart;
		}
}

// Programs the host sends inside real-time blocks, each told to the controller before its block:
// the blocks that hear them from their samples take nothing from the heap and wait for no lock.
TEST(CAudioWrapperVSTEngine, ProgramsSentInsideRealTimeBlocksAllocateNothing)
{
	if (!allocationHookActive())
		GTEST_SKIP() << "the allocation hook is not built into this tree";
	CProductPlugin plugin;
	plugin.start(kRealtime, 512, 44100.0);
	CSineBlocks blocks(512, kRealtime, 0.7071, 44100.0);
	for (int i = 0; i < 20; ++i)
		ASSERT_EQ(plugin.processor()->process(blocks.next()), kResultOk);
	const int32 programs[2] = {plugin.program("Drum Bus"), plugin.program("Acoustic Guitar")};
	CAllocationCounts total;
	for (int round = 0; round < 8; ++round)
	{
		const double program = plugin.programNormalized(programs[round % 2]);
		ASSERT_EQ(plugin.controller()->setParamNormalized(CAudioWrapperVST3::kProgramParamId, program), kResultOk);
		auto* changes = new CParameterChanges();
		changes->addQueue(CAudioWrapperVST3::kProgramParamId, {{100 + 50 * round, program}});
		ProcessData& data = blocks.next(changes);
		{
			CAllocationScope scope;
			ASSERT_EQ(plugin.processor()->process(data), kResultOk);
			const CAllocationCounts counts = scope.counts();
			total.heapCalls += counts.heapCalls;
			total.mutexWaits += counts.mutexWaits;
		}
		changes->release();
		for (int i = 0; i < 4; ++i)
			ASSERT_EQ(plugin.processor()->process(blocks.next()), kResultOk);
	}
	EXPECT_EQ(total.heapCalls, 0u);
	EXPECT_EQ(total.mutexWaits, 0u);
}

// Programs picked on the main thread while the host's audio thread plays, in place (the host's
// output buffers are its input buffers, as a host may hand them over), in real time, alternately a
// program at 1X and one at 4X, with the latency asked for after each pick: every block is
// processed, none leaves its input as it was.
ZEM_THREAD_TEST(CAudioWrapperVSTEngine, ProgramsPickedWhileTheAudioThreadPlaysLeaveNoBlockUnprocessed)
{
	ASSERT_EQ(CMainLoop::main(), nullptr);
	for (const bool isLinearPhase : {false, true})
	{
		CProductPlugin plugin;
		plugin.setLinearPhase(isLinearPhase);
		plugin.start(kRealtime, kWalkBlock);
		const int32 programs[2] = {plugin.program("Bright Limiter"), 0};
		std::atomic<bool> isStopping{false};
		std::atomic<int> blocks{0};
		std::atomic<int> unprocessed{0};
		std::thread audio([&] {
			CProcessBuffers buffers(2, 0, 2, kWalkBlock, false);
			buffers.data().numInputs = 1;
			buffers.data().outputs[0].channelBuffers32 = buffers.data().inputs[0].channelBuffers32;
			std::vector<float> input(std::size_t(kWalkBlock), 0.0f);
			for (std::int64_t position = 0; !isStopping.load(); position += kWalkBlock)
			{
				for (int i = 0; i < kWalkBlock; ++i)
					input[std::size_t(i)] = float(0.7071 * std::sin(2.0 * M_PI * 1000.0 * double(position + i) / 48000.0));
				for (int c = 0; c < 2; ++c)
					for (int i = 0; i < kWalkBlock; ++i)
						buffers.setSample(0, c, i, input[std::size_t(i)]);
				plugin.processor()->process(buffers.data());
				double difference = 0.0;
				for (int c = 0; c < 2; ++c)
					for (int i = 0; i < kWalkBlock; ++i)
						difference = std::max(difference, std::fabs(buffers.sample(0, c, i) - double(input[std::size_t(i)])));
				if (difference < 1e-6)
					++unprocessed;
				++blocks;
			}
		});
		const auto waitForBlocks = [&](int count) {
			const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
			while (blocks.load() < count && std::chrono::steady_clock::now() < deadline)
				std::this_thread::sleep_for(std::chrono::microseconds(200));
			return blocks.load() >= count;
		};
		for (int pick = 0; pick < 60; ++pick)
		{
			ASSERT_EQ(plugin.controller()->setParamNormalized(
						  CAudioWrapperVST3::kProgramParamId, plugin.programNormalized(programs[pick % 2])),
				kResultOk);
			const int picked = blocks.load();
			EXPECT_TRUE(waitForBlocks(picked + 2));
			plugin.processor()->getLatencySamples();
			EXPECT_TRUE(waitForBlocks(picked + 6));
		}
		isStopping = true;
		audio.join();
		EXPECT_EQ(unprocessed.load(), 0) << (isLinearPhase ? "linear" : "minimum") << " phase, of " << blocks.load() << " blocks";
	}
}


namespace {

// The four routings of a stereo track the editor's Routing drop-down offers: which channel group
// each channel joins and whether they are coded as mid and side.
struct CStereoRouting
{
	const char* name;
	double grouping[2];
	double pairs[2];
};

constexpr CStereoRouting kStereoRoutings[] = {{"Stereo linked", {0, 0}, {0, 0}}, {"Dual mono", {0, 1}, {0, 0}},
	{"Mid/Side linked", {0, 0}, {1, 1}}, {"Mid/Side dual", {0, 1}, {1, 1}}};

// Every ordered pair of the four routings once, one after the other from the first.
constexpr int kRoutingWalk[] = {0, 1, 0, 2, 0, 3, 1, 2, 1, 3, 2, 3, 0};

// The signals a routing is judged with: the same sine on both channels, one panned (the right
// 6 dB lower), and two tones (left 1 kHz at -3 dBFS, right 300 Hz at -12 dBFS).
enum class CRoutingSignal
{
	Centred,
	Panned,
	TwoTones,
};

double routingSignal(CRoutingSignal signal, int channel, std::int64_t frame, double rate)
{
	const double t = double(frame) / rate;
	const double loud = std::pow(10.0, -3.0 / 20.0);
	if (signal == CRoutingSignal::TwoTones && channel == 1)
		return std::pow(10.0, -12.0 / 20.0) * std::sin(2.0 * M_PI * 300.0 * t);
	const double level = signal == CRoutingSignal::Panned && channel == 1 ? 0.5 : 1.0;
	return level * loud * std::sin(2.0 * M_PI * 1000.0 * t);
}

// How a routing reaches the instance.
enum class CRoutingPath
{
	// The grouping and pair parameters written as the editor's routing preset writes them.
	Parameters,
	// A state holding the routing loaded while playing.
	State,
	// The routing registry's preset activated, as the drop-down's pick is.
	Preset,
};

struct CRoutingRow
{
	CRoutingSignal signal;
	bool isGroup2Heavy;
	bool isVintage;
	const char16_t* oversampling;
	CRoutingPath path = CRoutingPath::Parameters;
	bool isLinearPhase = false;
};

// Per channel the output of a walk through every ordered pair of routings, with each change's
// sample.
struct CRoutingWalk
{
	std::vector<double> out[2];
	std::vector<std::size_t> changedAt;
};

constexpr std::size_t kRoutingLead = 24000;
constexpr std::size_t kRoutingSegment = 24000;
// With Vintage the way over may first wait for the triode stages to go over to their new gains.
constexpr std::size_t kVintageRoutingSegment = 36000;
// The way over ends inside the judged part of its segment (all but the last 100 ms, the new
// routing's steady level), a Lin-Phase latency after the change.
static_assert(double(kRoutingSegment - 4800) / 48000.0 > CRoutingBridge::kMaxWaitSeconds + 2.0 * CRoutingBridge::kFadeSeconds + 0.02);
static_assert(double(kVintageRoutingSegment - 4800) / 48000.0
	> CRoutingBridge::kMaxMovingSeconds + CRoutingBridge::kMaxWaitSeconds + 2.0 * CRoutingBridge::kFadeSeconds + 0.02);

void writeRouting(CProductPlugin& plugin, const CStereoRouting& routing)
{
	for (const auto& [name, values] : {std::pair{"grouping", routing.grouping}, std::pair{"ms-pairs", routing.pairs}})
	{
		CAudioParam* param = plugin.engine().getCollector()->findParam(CString("plugin.modMain.io-params.") + name);
		ASSERT_NE(param, nullptr);
		for (int e = 0; e < 2; ++e)
			param->setElementValue(0, e, nullptr, nullptr, values[e]);
	}
}

void setKnobs(CProductPlugin& plugin, const CRoutingRow& row)
{
	const auto set = [&](const char16_t* title, const char16_t* text) {
		const ParamID id = plugin.paramId(title);
		EXPECT_EQ(plugin.controller()->setParamNormalized(id, plugin.normalized(id, text)), kResultOk);
	};
	set(u"1Thresh", u"-40");
	set(u"1Ratio", u"20:1");
	if (row.isGroup2Heavy)
	{
		set(u"2Thresh", u"-40");
		set(u"2Ratio", u"20:1");
	}
	set(u"1Vintag", row.isVintage ? u"On" : u"Off");
	set(u"Oversmp", row.oversampling);
}

CRoutingWalk walkRoutings(const CRoutingRow& row)
{
	constexpr int kBlock = 256;
	constexpr double kRate = 48000.0;
	CProductPlugin plugin;
	plugin.setLinearPhase(row.isLinearPhase);
	setKnobs(plugin, row);
	writeRouting(plugin, kStereoRoutings[kRoutingWalk[0]]);
	plugin.start(kOffline, kBlock, kRate);
	// Each routing's state, or its routing preset (the routing registry's values), from an instance
	// that holds it, the other values alike.
	std::vector<std::vector<std::uint8_t>> states;
	std::vector<std::vector<std::uint8_t>> presets;
	if (row.path != CRoutingPath::Parameters)
		for (const CStereoRouting& routing : kStereoRoutings)
		{
			CProductPlugin holder;
			setKnobs(holder, row);
			writeRouting(holder, routing);
			states.push_back(holder.state());
			CAudioPreset preset;
			holder.engine().getCollector()->findRegistry(CString("plugin.param-registry-io"))->storeValues(&preset, -1);
			CWriteSeqBuffer out;
			EXPECT_EQ(preset.save(out), nullptr);
			CBuffer<std::uint8_t> bytes;
			out.takeData(bytes);
			presets.emplace_back(bytes.data(), bytes.data() + bytes.size());
		}
	CAudioParamRegistry* routings = plugin.engine().getCollector()->findRegistry(CString("plugin.param-registry-io"));
	EXPECT_NE(routings, nullptr);
	CProcessBuffers buffers(2, 0, 2, kBlock, false);
	buffers.data().processMode = kOffline;
	CRoutingWalk walk;
	std::int64_t position = 0;
	const auto play = [&](std::size_t until) {
		while (walk.out[0].size() < until)
		{
			for (int c = 0; c < 2; ++c)
				for (int i = 0; i < kBlock; ++i)
					buffers.setSample(0, c, i, routingSignal(row.signal, c, position + i, kRate));
			position += kBlock;
			EXPECT_EQ(plugin.processor()->process(buffers.data()), kResultOk);
			for (int c = 0; c < 2; ++c)
				for (int i = 0; i < kBlock; ++i)
					walk.out[c].push_back(buffers.sample(2, c, i));
		}
	};
	play(kRoutingLead);
	for (std::size_t s = 1; s < std::size(kRoutingWalk); ++s)
	{
		const CStereoRouting& next = kStereoRoutings[kRoutingWalk[s]];
		walk.changedAt.push_back(walk.out[0].size());
		if (row.path == CRoutingPath::State)
			EXPECT_EQ(plugin.setState(states[std::size_t(kRoutingWalk[s])]), kResultOk);
		else if (row.path == CRoutingPath::Preset)
		{
			const std::vector<std::uint8_t>& bytes = presets[std::size_t(kRoutingWalk[s])];
			CMemoryReader reader(bytes.data(), std::int32_t(bytes.size()));
			EXPECT_EQ(routings->activatePreset(reader, false, -1), nullptr);
		}
		else
			writeRouting(plugin, next);
		play(walk.out[0].size() + (row.isVintage ? kVintageRoutingSegment : kRoutingSegment));
	}
	return walk;
}

double rmsDb(const std::vector<double>& out, std::size_t from, std::size_t count)
{
	double sum = 0.0;
	for (std::size_t i = from; i < from + count; ++i)
		sum += out[i] * out[i];
	return 10.0 * std::log10(sum / double(count) + 1e-30);
}

double largestStep(const std::vector<double>& out, std::size_t from, std::size_t to)
{
	double step = 0.0;
	for (std::size_t i = std::max<std::size_t>(from, 1); i < to; ++i)
		step = std::max(step, std::fabs(out[i] - out[i - 1]));
	return step;
}

} // namespace

namespace {

// What a channel does over one routing change: the largest step between two samples over the
// largest of its steady output before and after (dB), and how far any 10 ms window rises over the
// louder or falls under the quieter of the two steady levels (dB).
struct CRoutingJudgement
{
	double step = -100.0;
	double over = -100.0;
	double under = -100.0;
};

CRoutingJudgement judgeRoutingChange(const std::vector<double>& out, std::size_t at, std::size_t segment)
{
	constexpr std::size_t kTenMs = 480;
	constexpr std::size_t kSteady = 4800;
	const std::size_t end = at + segment;
	const double before = rmsDb(out, at - kSteady, kSteady);
	const double after = rmsDb(out, end - kSteady, kSteady);
	const double ownStep = std::max(largestStep(out, at - kSteady, at), largestStep(out, end - kSteady, end));
	CRoutingJudgement judged;
	judged.step = 20.0 * std::log10(largestStep(out, at, end - kSteady) / ownStep);
	for (std::size_t from = at; from + kTenMs <= end - kSteady; from += kTenMs / 4)
	{
		const double level = rmsDb(out, from, kTenMs);
		judged.over = std::max(judged.over, level - std::max(before, after));
		judged.under = std::max(judged.under, std::min(before, after) - level);
	}
	return judged;
}

std::string describe(const CRoutingRow& row)
{
	const char* signals[] = {"centred", "panned", "two tones"};
	const char* paths[] = {"parameters", "state", "routing preset"};
	return std::string(signals[int(row.signal)]) + (row.isGroup2Heavy ? ", both groups heavy" : ", group 2 at its own settings")
		+ (row.isVintage ? ", vintage" : "") + (std::u16string(row.oversampling) == u"1X" ? ", 1X" : ", 4X")
		+ (row.isLinearPhase ? ", Lin-Phase" : "") + ", by "
		+ paths[int(row.path)];
}

} // namespace

// A routing picked while a signal plays (Min-Phase, and Lin-Phase at 4X), every ordered pair of the
// four routings of the Routing drop-down one after the other, with group 1 at -40 dB and 20:1 and
// group 2 the same or at its own settings, at 1X and 4X, by the parameters the drop-down's routing
// preset writes, by the routing registry's preset as the drop-down activates it and by a state.
// Each group's compressor meets a signal its envelope did not follow (the side that becomes the right channel
// goes on from the side's gain, a channel leaving a linked group from the group's), so the bypass
// switch carries the old routing's sound over until the new one has settled, then fades: no step
// between two samples beyond 1 dB over the signal's own, no 10 ms window more than 1 dB over the
// louder or under the quieter steady level of the old and the new routing. Before, leaving "Dual
// mono" stepped the quieter channel by up to 27 dB, "Mid/Side dual" to "Dual mono" threw the
// right channel 32 dB over its level and "Stereo linked" to "Dual mono" dipped it 10.8 dB.
// A panned signal under "Mid/Side dual" with groups set apart turns the quieter channel's polarity
// (the side's gain outgrows the mid's): the old sound holds until the new one has settled, so
// the fade between them is short and no window dips. With Vintage on the triode stages answer the
// new level each meets over some 0.3 s; the way over tells the old sound with the stages' colour
// and waits that long before it judges the new level (before, the Vintage rows stepped up to
// 17.8 dB and swelled 15 dB).
TEST(CAudioWrapperVSTEngine, ARoutingPickedWhilePlayingNeitherStepsNorSwellsAChannel)
{
	// Under AddressSanitizer without the 4X, Vintage and Lin-Phase renders (the whole table takes
	// some five seconds on one core in the plain build).
	using Levels = std::vector<const char16_t*>;
	std::vector<CRoutingRow> rows;
	for (const bool isVintage : ZEM_HAS_ASAN ? std::vector<bool>{false} : std::vector<bool>{false, true})
		for (const char16_t* oversampling : ZEM_HAS_ASAN ? Levels{u"1X"} : Levels{u"1X", u"4X"})
			for (const bool isGroup2Heavy : {true, false})
				for (const CRoutingSignal signal : {CRoutingSignal::Centred, CRoutingSignal::Panned, CRoutingSignal::TwoTones})
					rows.push_back({signal, isGroup2Heavy, isVintage, oversampling});
	for (const CRoutingPath path : {CRoutingPath::Preset, CRoutingPath::State})
		for (const bool isGroup2Heavy : {true, false})
			for (const CRoutingSignal signal : {CRoutingSignal::Centred, CRoutingSignal::TwoTones})
				rows.push_back({signal, isGroup2Heavy, false, u"1X", path});
	// Lin-Phase, where the linear-phase filters' latency lies between the change and its sound: the
	// rows that stepped, swelled and dipped most when the new routing came at once there.
	if (!ZEM_HAS_ASAN)
		for (const auto& [signal, isGroup2Heavy] : {std::pair{CRoutingSignal::Centred, true}, std::pair{CRoutingSignal::TwoTones, true},
				 std::pair{CRoutingSignal::Panned, false}})
			rows.push_back({signal, isGroup2Heavy, false, u"4X", CRoutingPath::Parameters, true});
	// With Vintage in Lin-Phase: the two rows that stepped and swelled most.
	if (!ZEM_HAS_ASAN)
		for (const auto& [signal, isGroup2Heavy] : {std::pair{CRoutingSignal::Centred, true}, std::pair{CRoutingSignal::TwoTones, false}})
			rows.push_back({signal, isGroup2Heavy, true, u"4X", CRoutingPath::Parameters, true});
	for (const CRoutingRow& row : rows)
	{
		const CRoutingWalk walk = walkRoutings(row);
		ASSERT_EQ(walk.changedAt.size(), std::size(kRoutingWalk) - 1);
		CRoutingJudgement worst;
		for (std::size_t s = 0; s < walk.changedAt.size(); ++s)
		{
			const CStereoRouting& from = kStereoRoutings[kRoutingWalk[s]];
			const CStereoRouting& to = kStereoRoutings[kRoutingWalk[s + 1]];
			for (int c = 0; c < 2; ++c)
			{
				const CRoutingJudgement judged = judgeRoutingChange(walk.out[c], walk.changedAt[s], row.isVintage ? kVintageRoutingSegment : kRoutingSegment);
				const std::string name = describe(row) + ": " + from.name + " to " + to.name + ", channel " + std::to_string(c);
				worst.step = std::max(worst.step, judged.step);
				worst.over = std::max(worst.over, judged.over);
				worst.under = std::max(worst.under, judged.under);
				EXPECT_LT(judged.step, 1.0) << name;
				EXPECT_LT(judged.over, 1.0) << name;
				EXPECT_LT(judged.under, 1.0) << name;
			}
		}
		std::printf("%s: worst step %+.1f dB, over %+.1f dB, under %+.1f dB\n", describe(row).c_str(), worst.step, worst.over,
			worst.under);
	}
}


// With Bypass on in Lin-Phase at 4X the output is the input delayed by the reported latency, and a
// routing picked while playing keeps it so: the unprocessed input of a channel that another group
// takes comes through the latency alignment without a gap. Every ordered pair of the four routings
// by the parameters, 100 ms each, every sample equal (to the bypass's denormal guard).
TEST(CAudioWrapperVSTEngine, ARoutingPickedWhilePlayingWithBypassOnInLinPhaseDropsNothing)
{
	constexpr int kBlock = 256;
	constexpr double kRate = 48000.0;
	constexpr std::size_t kSegment = 4800;
	CProductPlugin plugin;
	plugin.setLinearPhase(true);
	const ParamID bypass = plugin.paramId(u"Bypass");
	ASSERT_EQ(plugin.controller()->setParamNormalized(bypass, 1.0), kResultOk);
	const ParamID oversampling = plugin.paramId(u"Oversmp");
	ASSERT_EQ(plugin.controller()->setParamNormalized(oversampling, plugin.normalized(oversampling, u"4X")), kResultOk);
	writeRouting(plugin, kStereoRoutings[kRoutingWalk[0]]);
	plugin.start(kOffline, kBlock, kRate);
	const auto latency = std::size_t(plugin.processor()->getLatencySamples());
	ASSERT_GT(latency, 0u);
	CProcessBuffers buffers(2, 0, 2, kBlock, false);
	buffers.data().processMode = kOffline;
	std::vector<double> in[2];
	std::vector<double> out[2];
	const auto play = [&](std::size_t until) {
		while (out[0].size() < until)
		{
			const auto position = std::int64_t(out[0].size());
			for (int c = 0; c < 2; ++c)
				for (int i = 0; i < kBlock; ++i)
				{
					const double sample = routingSignal(CRoutingSignal::TwoTones, c, position + i, kRate);
					buffers.setSample(0, c, i, sample);
					in[c].push_back(sample);
				}
			ASSERT_EQ(plugin.processor()->process(buffers.data()), kResultOk);
			for (int c = 0; c < 2; ++c)
				for (int i = 0; i < kBlock; ++i)
					out[c].push_back(buffers.sample(2, c, i));
		}
	};
	play(kSegment);
	std::vector<std::size_t> changedAt;
	for (std::size_t s = 1; s < std::size(kRoutingWalk); ++s)
	{
		changedAt.push_back(out[0].size());
		writeRouting(plugin, kStereoRoutings[kRoutingWalk[s]]);
		play(out[0].size() + kSegment);
	}
	for (int c = 0; c < 2; ++c)
	{
		std::size_t differing = 0;
		std::size_t first = 0;
		for (std::size_t i = latency; i < out[c].size(); ++i)
			if (std::fabs(out[c][i] - in[c][i - latency]) > 1e-6 && differing++ == 0)
				first = i;
		EXPECT_EQ(differing, 0u) << "channel " << c << ", first at " << first << " (changes at " << changedAt[0] << ", "
								 << changedAt[1] << ", ...; every " << kSegment << ")";
	}
}

} // namespace
} // namespace ZEM_UNITY_ID
