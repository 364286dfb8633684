#include "Audio/VST/CAudioWrapperVST3.h"
#include "Audio/VST/CAudioWrapperVST3ProgramParameter.h"
#include "Audio/VST/VSTStrings.h"
#include "CStandInEngine.h"
#include "CStrictHost.h"
#include "Core/CString.h"
#include "Platform/CMainLoop.h"
#include "support/AllocationHook.h"
#include "support/HeldParameterChanges.h"
#include "support/LogCapture.h"
#include "support/ThreadTest.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using namespace zem::vst;
using zem_test::CStandInEngine;
using namespace zem::vst3host;

namespace {

std::u16string text16(const char16* text)
{
	return std::u16string(text, static_cast<std::size_t>(textLength16(text, 128)));
}

// One adapter instance on the stand-in engine, initialised as a host does.
class CAudioWrapperVST3Test : public ::testing::Test
{
protected:
	void SetUp() override
	{
		m_previousFactory = vstEngineFactory();
		setVSTEngineFactory(&CStandInEngine::create);
		m_unknown = CAudioWrapperVST3::create();
		ASSERT_NE(m_unknown, nullptr);
		m_wrapper = static_cast<CAudioWrapperVST3*>(static_cast<CVSTComponentPart*>(static_cast<IComponent*>(m_unknown)));
		m_host = new CHostApplication();
		ASSERT_EQ(component()->initialize(m_host), kResultOk);
		m_engine = static_cast<CStandInEngine*>(m_wrapper->engine());
	}

	void TearDown() override
	{
		component()->terminate();
		EXPECT_EQ(m_unknown->release(), 0u);
		EXPECT_EQ(m_host->release(), 0u);
		setVSTEngineFactory(m_previousFactory);
	}

	IComponent* component() { return static_cast<IComponent*>(static_cast<CVSTComponentPart*>(m_wrapper)); }
	IAudioProcessor* processor() { return static_cast<IAudioProcessor*>(m_wrapper); }
	IEditController* controller() { return static_cast<IEditController*>(static_cast<CVSTControllerPart*>(m_wrapper)); }
	IUnitInfo* units() { return static_cast<IUnitInfo*>(m_wrapper); }

	void setUpProcessing(double rate = 48000.0, int32 sampleSize = kSample32)
	{
		ProcessSetup setup{kRealtime, sampleSize, 512, rate};
		ASSERT_EQ(processor()->setupProcessing(setup), kResultOk);
		ASSERT_EQ(processor()->setProcessing(1), kResultOk);
	}

	std::vector<std::uint8_t> saveState()
	{
		auto* stream = new CMemoryStream();
		EXPECT_EQ(component()->getState(stream), kResultOk);
		std::vector<std::uint8_t> bytes = stream->bytes();
		stream->release();
		return bytes;
	}

	tresult loadState(std::vector<std::uint8_t> bytes)
	{
		auto* stream = new CMemoryStream(std::move(bytes));
		const tresult result = component()->setState(stream);
		EXPECT_EQ(stream->release(), 0u);
		return result;
	}

	CVSTEngineFactory m_previousFactory = nullptr;
	FUnknown* m_unknown = nullptr;
	CAudioWrapperVST3* m_wrapper = nullptr;
	CHostApplication* m_host = nullptr;
	CStandInEngine* m_engine = nullptr;
};

} // namespace

TEST_F(CAudioWrapperVST3Test, PublishesParametersUnitAndProgramList)
{
	ASSERT_EQ(controller()->getParameterCount(), 4);
	const struct
	{
		const char16_t* title;
		ParamID id;
		int32 steps;
		int32 flags;
		double defaultValue;
		const char16_t* units;
	} rows[] = {{u"Bypass", 0, 1, kCanAutomate | kIsBypass, 0.0, u""}, {u"Gain", 1, 0, kCanAutomate, 0.5, u"dB"},
		{u"Mix", 2, 0, kCanAutomate, 1.0, u"%"}, {u"Program", 999, 2, kIsList | kIsProgramChange, 0.0, u""}};
	for (int i = 0; i < 4; ++i)
	{
		ParameterInfo info;
		std::memset(&info, 0xFF, sizeof(info));
		ASSERT_EQ(controller()->getParameterInfo(i, info), kResultOk);
		EXPECT_EQ(text16(info.title), rows[i].title);
		EXPECT_EQ(info.id, rows[i].id);
		EXPECT_EQ(info.stepCount, rows[i].steps);
		EXPECT_EQ(info.flags, rows[i].flags);
		EXPECT_DOUBLE_EQ(info.defaultNormalizedValue, rows[i].defaultValue);
		EXPECT_EQ(text16(info.units), rows[i].units);
		EXPECT_EQ(info.shortTitle[0], 0);
		EXPECT_EQ(info.unitId, kRootUnitId);
	}
	ParameterInfo info{};
	EXPECT_EQ(controller()->getParameterInfo(4, info), kResultFalse);

	UnitInfo unit{};
	ASSERT_EQ(units()->getUnitInfo(0, unit), kResultOk);
	EXPECT_EQ(text16(unit.name), u"Root");
	EXPECT_EQ(unit.parentUnitId, kNoParentUnitId);
	EXPECT_EQ(unit.programListId, 999);
	EXPECT_EQ(units()->getUnitInfo(1, unit), kResultFalse);
	ProgramListInfo list{};
	ASSERT_EQ(units()->getProgramListInfo(0, list), kResultOk);
	EXPECT_EQ(list.id, 999);
	EXPECT_EQ(text16(list.name), u"Programs");
	EXPECT_EQ(list.programCount, 3);
	EXPECT_EQ(units()->getProgramListInfo(1, list), kResultFalse);
	String128 name{};
	ASSERT_EQ(units()->getProgramName(999, 1, name), kResultOk);
	EXPECT_EQ(text16(name), u"Loud");
	EXPECT_EQ(units()->getProgramName(998, 1, name), kResultFalse);
	EXPECT_EQ(units()->selectUnit(1), kResultFalse);
	EXPECT_EQ(units()->selectUnit(0), kResultOk);
}

TEST_F(CAudioWrapperVST3Test, TextsValuesAndClamping)
{
	String128 text{};
	ASSERT_EQ(controller()->getParamStringByValue(0, 0.0, text), kResultOk);
	EXPECT_EQ(text16(text), u"Off");
	ASSERT_EQ(controller()->getParamStringByValue(1, 0.5, text), kResultOk);
	EXPECT_EQ(text16(text), u"0.0");
	EXPECT_EQ(controller()->getParamStringByValue(3, 0.5, text), kResultFalse);

	ParamValue value = -1.0;
	char16 typed[] = u"6.0";
	ASSERT_EQ(controller()->getParamValueByString(1, typed, value), kResultOk);
	EXPECT_DOUBLE_EQ(value, 0.625);
	char16 garbage[] = u"loud";
	ASSERT_EQ(controller()->getParamValueByString(1, garbage, value), kResultOk);
	EXPECT_DOUBLE_EQ(value, 0.5);
	EXPECT_EQ(controller()->getParamValueByString(999, garbage, value), kResultFalse);

	const struct
	{
		double given;
		double stored;
	} rows[] = {{1.7, 1.0}, {-0.2, 0.0}, {0.25, 0.25}, {std::nan(""), 0.0}};
	for (const auto& row : rows)
	{
		ASSERT_EQ(controller()->setParamNormalized(1, row.given), kResultOk);
		EXPECT_DOUBLE_EQ(controller()->getParamNormalized(1), row.stored) << row.given;
		EXPECT_DOUBLE_EQ(m_engine->paramValue(1), row.stored) << row.given;
	}
	EXPECT_EQ(controller()->setParamNormalized(3, 0.5), kResultFalse);
}

TEST_F(CAudioWrapperVST3Test, ProgramParameterSelectsByNearestProgram)
{
	EXPECT_DOUBLE_EQ(controller()->normalizedParamToPlain(999, 0.5), 1.0);
	EXPECT_DOUBLE_EQ(controller()->plainParamToNormalized(999, 2.0), 1.0);
	// 0.75 of two steps is 1.5: halves go away from zero.
	ASSERT_EQ(controller()->setParamNormalized(999, 0.75), kResultOk);
	EXPECT_EQ(m_engine->currentProgram(), 2);
	ASSERT_EQ(controller()->setParamNormalized(999, 0.7), kResultOk);
	EXPECT_EQ(m_engine->currentProgram(), 1);
	EXPECT_DOUBLE_EQ(m_engine->paramValue(1), 0.625);
	String128 text{};
	ASSERT_EQ(controller()->getParamStringByValue(999, 0.0, text), kResultOk);
	EXPECT_EQ(text16(text), u"Init");
}

TEST(CAudioWrapperVST3ProgramParameter, FewerThanTwoProgramsDivideByNothing)
{
	for (int count : {0, 1})
	{
		CStandInEngine engine;
		engine.setProgramCount(count);
		CAudioWrapperVST3ProgramParameter parameter(engine);
		EXPECT_EQ(parameter.info().stepCount, 0);
		EXPECT_EQ(parameter.toPlain(0.7), 0.0);
		EXPECT_EQ(parameter.toNormalized(3.0), 0.0);
		EXPECT_EQ(parameter.programOf(1.0), 0);
	}
}

// A host parameter's queue becomes at most 32 events, evenly spread and with its last point; an
// unknown id none; the program parameter's queue one program event at its last point.
TEST_F(CAudioWrapperVST3Test, QueuesBecomeAtMost32EventsWithTheLastPoint)
{
	setUpProcessing();
	CProcessBuffers buffers(2, 0, 2, 128, false);
	auto* changes = new CParameterChanges();
	std::vector<std::pair<int32, double>> hundred;
	for (int i = 0; i < 100; ++i)
		hundred.emplace_back(i, i / 100.0);
	changes->addQueue(1, hundred);
	changes->addQueue(3, {{5, 0.5}});
	changes->addQueue(999, {{4, 0.25}, {6, 0.5}});
	changes->addQueue(2, {{7, 0.25}});
	buffers.data().inputParameterChanges = changes;
	ASSERT_EQ(processor()->process(buffers.data()), kResultOk);

	const int expected[] = {0, 3, 6, 9, 12, 15, 18, 21, 25, 28, 31, 34, 37, 40, 43, 46, 50, 53, 56, 59, 62, 65, 68, 71,
		75, 78, 81, 84, 87, 90, 93, 99};
	ASSERT_EQ(m_engine->loggedEventCount(), 34);
	int gainEvents = 0;
	int programEvents = 0;
	for (int e = 0; e < m_engine->loggedEventCount(); ++e)
	{
		const CVSTBlockEvent& event = m_engine->loggedEvent(e);
		if (event.kind == CVSTBlockEvent::kProgramChange)
		{
			EXPECT_EQ(event.index, 999);
			EXPECT_EQ(event.sampleOffset, 6);
			EXPECT_EQ(event.value, 0.5);
			++programEvents;
			continue;
		}
		EXPECT_EQ(event.kind, CVSTBlockEvent::kParamChange);
		if (event.index == 2)
		{
			EXPECT_EQ(event.sampleOffset, 7);
			continue;
		}
		ASSERT_EQ(event.index, 1);
		ASSERT_LT(gainEvents, 32);
		EXPECT_EQ(event.sampleOffset, expected[gainEvents]);
		EXPECT_DOUBLE_EQ(event.value, expected[gainEvents] / 100.0);
		++gainEvents;
	}
	EXPECT_EQ(programEvents, 1);
	EXPECT_DOUBLE_EQ(m_engine->paramValue(1), 0.99);
	EXPECT_DOUBLE_EQ(controller()->getParamNormalized(1), 0.99);
	EXPECT_EQ(changes->release(), 0u);
}

TEST_F(CAudioWrapperVST3Test, BusArrangementsByChannelCount)
{
	const struct
	{
		SpeakerArrangement in, sidechain, out;
		int32 numIns;
		tresult answer;
		SpeakerArrangement inAfter, sidechainAfter, outAfter;
	} rows[] = {
		{0x3, 0, 0x3, 1, kResultTrue, 0x3, 0, 0x3},
		{0x1, 0, 0x1, 1, kResultTrue, 0x1, 0, 0x1},
		{0x3, 0, 0x3F, 1, kResultFalse, 0x3F, 0, 0x3F},
		{0x1FF, 0, 0x3, 1, kResultFalse, 0x63F, 0, 0x63F},
		{0x3, 0x3F, 0x3, 2, kResultFalse, 0x3, 0x3, 0x3},
		{0x3, 0x3, 0x3, 2, kResultTrue, 0x3, 0x3, 0x3},
	};
	for (const auto& row : rows)
	{
		SpeakerArrangement ins[2] = {row.in, row.sidechain};
		SpeakerArrangement outs[1] = {row.out};
		EXPECT_EQ(processor()->setBusArrangements(ins, row.numIns, outs, 1), row.answer) << std::hex << row.in;
		SpeakerArrangement arrangement = 0;
		ASSERT_EQ(processor()->getBusArrangement(kInput, 0, arrangement), kResultOk);
		EXPECT_EQ(arrangement, row.inAfter) << std::hex << row.in;
		ASSERT_EQ(processor()->getBusArrangement(kOutput, 0, arrangement), kResultOk);
		EXPECT_EQ(arrangement, row.outAfter) << std::hex << row.in;
		EXPECT_EQ(component()->getBusCount(kAudio, kInput), row.sidechainAfter != 0 ? 2 : 1);
		if (row.sidechainAfter != 0)
		{
			ASSERT_EQ(processor()->getBusArrangement(kInput, 1, arrangement), kResultOk);
			EXPECT_EQ(arrangement, row.sidechainAfter);
		}
		EXPECT_EQ(m_engine->inputSpeakers(), row.inAfter);
	}
	SpeakerArrangement none[1] = {0x3};
	EXPECT_EQ(processor()->setBusArrangements(none, 0, none, 1), kResultFalse);
	EXPECT_EQ(component()->getBusCount(kEvent, kInput), 1);
	BusInfo bus{};
	ASSERT_EQ(component()->getBusInfo(kEvent, kInput, 0, bus), kResultOk);
	EXPECT_EQ(text16(bus.name), u"MIDI In");
	EXPECT_EQ(component()->getBusInfo(kAudio, kOutput, 1, bus), kInvalidArgument);
}

TEST_F(CAudioWrapperVST3Test, UnequalCountsWithoutSymmetricIO)
{
	m_engine->setSymmetricIO(false);
	const struct
	{
		SpeakerArrangement in, out;
		tresult answer;
		SpeakerArrangement inAfter, outAfter;
	} rows[] = {{0x80000, 0x3, kResultTrue, 0x80000, 0x3}, {0x3F, 0x3, kResultTrue, 0x3F, 0x3},
		{0x33, 0x3F, kResultFalse, 0x80000, 0x3}, {0x1, 0x3F, kResultTrue, 0x1, 0x3F}};
	for (const auto& row : rows)
	{
		SpeakerArrangement ins[1] = {row.in};
		SpeakerArrangement outs[1] = {row.out};
		EXPECT_EQ(processor()->setBusArrangements(ins, 1, outs, 1), row.answer) << std::hex << row.in;
		SpeakerArrangement arrangement = 0;
		ASSERT_EQ(processor()->getBusArrangement(kInput, 0, arrangement), kResultOk);
		EXPECT_EQ(arrangement, row.inAfter) << std::hex << row.in;
		ASSERT_EQ(processor()->getBusArrangement(kOutput, 0, arrangement), kResultOk);
		EXPECT_EQ(arrangement, row.outAfter) << std::hex << row.in;
	}
}

TEST_F(CAudioWrapperVST3Test, DeclaresItsBusesAtInitialize)
{
	const struct
	{
		MediaType type;
		BusDirection direction;
		int32 index;
		const char16_t* name;
		int32 channels;
		BusType busType;
		uint32 flags;
	} rows[] = {{kAudio, kInput, 0, u"Audio In", 2, kMain, kDefaultActive},
		{kAudio, kInput, 1, u"Sidechain", 2, kAux, 0}, {kAudio, kOutput, 0, u"Audio Out", 2, kMain, kDefaultActive},
		{kEvent, kInput, 0, u"MIDI In", 1, kMain, kDefaultActive}};
	for (const auto& row : rows)
	{
		BusInfo bus;
		std::memset(&bus, 0xFF, sizeof(bus));
		ASSERT_EQ(component()->getBusInfo(row.type, row.direction, row.index, bus), kResultOk);
		EXPECT_EQ(text16(bus.name), row.name);
		EXPECT_EQ(bus.channelCount, row.channels);
		EXPECT_EQ(bus.busType, row.busType);
		EXPECT_EQ(bus.flags, row.flags);
		EXPECT_EQ(bus.mediaType, row.type);
		EXPECT_EQ(bus.direction, row.direction);
	}
}

TEST_F(CAudioWrapperVST3Test, SampleSizesTailAndLatency)
{
	const struct
	{
		int32 size;
		tresult answer;
	} rows[] = {{kSample32, kResultTrue}, {kSample64, kResultTrue}, {2, kResultFalse}, {-1, kResultFalse}};
	for (const auto& row : rows)
		EXPECT_EQ(processor()->canProcessSampleSize(row.size), row.answer) << row.size;
	setUpProcessing(48000.0);
	EXPECT_EQ(processor()->getTailSamples(), 19200u);
	m_engine->changeLatency(64);
	EXPECT_TRUE(m_engine->latencyWarning());
	EXPECT_EQ(processor()->getLatencySamples(), 64u);
	EXPECT_FALSE(m_engine->latencyWarning());
	ProcessSetup nonsense{kRealtime, kSample32, 512, std::nan("")};
	EXPECT_EQ(processor()->setupProcessing(nonsense), kInvalidArgument);
	EXPECT_EQ(m_engine->sampleRate(), 48000.0);
}

TEST_F(CAudioWrapperVST3Test, BadStateChangesNothing)
{
	ASSERT_EQ(controller()->setParamNormalized(1, 0.3), kResultOk);
	const std::vector<std::uint8_t> good = saveState();
	ASSERT_FALSE(good.empty());
	ASSERT_EQ(controller()->setParamNormalized(1, 0.8), kResultOk);

	std::vector<std::uint8_t> garbage(good.size(), 0xA5);
	std::vector<std::uint8_t> truncated(good.begin(), good.end() - 1);
	for (const auto& bytes : {garbage, std::vector<std::uint8_t>(), truncated})
	{
		// Each refusal is logged once, with its reason.
		zem_test::CLogCapture log;
		EXPECT_EQ(loadState(bytes), kResultFalse);
		EXPECT_DOUBLE_EQ(m_engine->paramValue(1), 0.8);
		ASSERT_EQ(log.lines.size(), 1u);
		const std::string prefix = "Component state refused, nothing changed: ";
		EXPECT_EQ(log.lines[0].rfind(prefix, 0), 0u) << log.lines[0];
		EXPECT_GT(log.lines[0].size(), prefix.size() + 3) << log.lines[0];
	}
	EXPECT_EQ(component()->setState(nullptr), kResultFalse);
	EXPECT_EQ(component()->getState(nullptr), kResultFalse);
	EXPECT_EQ(loadState(good), kResultOk);
	EXPECT_DOUBLE_EQ(m_engine->paramValue(1), 0.3);
	// The controller keeps no state of its own.
	auto* stream = new CMemoryStream();
	EXPECT_EQ(controller()->getState(stream), kNotImplemented);
	EXPECT_TRUE(stream->bytes().empty());
	EXPECT_EQ(controller()->setComponentState(stream), kResultOk);
	stream->release();
}

TEST_F(CAudioWrapperVST3Test, EventsWaitForAudioAndStayBounded)
{
	setUpProcessing();
	auto* changes = new CParameterChanges();
	changes->addQueue(1, {{0, 0.1}, {5, 0.2}, {9, 0.3}});
	changes->addQueue(2, {{3, 0.4}});
	CProcessBuffers buffers(2, 0, 2, 64, false);
	ProcessData flush{};
	flush.inputParameterChanges = changes;
	{
		zem_test::CAllocationScope scope;
		// Far more calls without audio than the reserved events hold.
		for (int i = 0; i < 200; ++i)
			ASSERT_EQ(processor()->process(flush), kResultOk);
		if (zem_test::allocationHookActive())
		{
			EXPECT_EQ(scope.counts().heapCalls, 0u);
		}
	}
	EXPECT_EQ(m_engine->blockCount(), 0);
	buffers.setFrames(0);
	ASSERT_EQ(processor()->process(buffers.data()), kResultOk);
	EXPECT_EQ(m_engine->blockCount(), 0);
	buffers.setFrames(64);
	buffers.data().inputParameterChanges = nullptr;
	ASSERT_EQ(processor()->process(buffers.data()), kResultOk);
	EXPECT_EQ(m_engine->blockCount(), 1);
	EXPECT_LE(m_engine->loggedEventCount(), 3 * 32);
	EXPECT_GE(m_engine->loggedEventCount(), 2);
	EXPECT_DOUBLE_EQ(m_engine->paramValue(1), 0.3);
	EXPECT_DOUBLE_EQ(m_engine->paramValue(2), 0.4);
	ASSERT_EQ(processor()->process(buffers.data()), kResultOk);
	EXPECT_EQ(m_engine->loggedEventCount(), 0);
	EXPECT_EQ(changes->release(), 0u);
}

TEST_F(CAudioWrapperVST3Test, ProcessCopesWithNullsWidthsAndSilentSidechains)
{
	setUpProcessing(48000.0, kSample64);
	CProcessBuffers buffers(2, 2, 2, 32, true);
	for (int i = 0; i < 32; ++i)
		buffers.setSample(0, 0, i, 0.5);
	ASSERT_EQ(processor()->process(buffers.data()), kResultOk);
	EXPECT_TRUE(m_engine->inputDouble());
	EXPECT_EQ(m_engine->totalInputs(), 4);
	EXPECT_EQ(m_engine->sidechainChannels(), 2);
	EXPECT_DOUBLE_EQ(buffers.sample(2, 0, 31), 0.5);

	buffers.data().inputs[1].silenceFlags = 0x3;
	ASSERT_EQ(processor()->process(buffers.data()), kResultOk);
	EXPECT_EQ(m_engine->totalInputs(), 2);
	EXPECT_EQ(m_engine->sidechainChannels(), 0);
	buffers.data().inputs[1].silenceFlags = 0x2;
	ASSERT_EQ(processor()->process(buffers.data()), kResultOk);
	EXPECT_EQ(m_engine->sidechainChannels(), 2);

	ProcessData empty{};
	EXPECT_EQ(processor()->process(empty), kResultOk);
	// Buses that claim channels but carry no buffers are taken as empty.
	AudioBusBuffers hollow[2] = {{2, 0, {nullptr}}, {2, 0, {nullptr}}};
	ProcessData claims = buffers.data();
	claims.inputs = &hollow[0];
	claims.numInputs = 2;
	const int blocks = m_engine->blockCount();
	EXPECT_EQ(processor()->process(claims), kResultOk);
	EXPECT_EQ(m_engine->totalInputs(), 0);
	EXPECT_EQ(m_engine->blockCount(), blocks + 1);
	claims.outputs = &hollow[1];
	EXPECT_EQ(processor()->process(claims), kResultOk);
	EXPECT_EQ(m_engine->blockCount(), blocks + 1);
	ProcessContext context{};
	context.tempo = 133.0;
	buffers.data().processContext = &context;
	buffers.data().processMode = kOffline;
	ASSERT_EQ(processor()->process(buffers.data()), kResultOk);
	EXPECT_EQ(m_engine->tempo(), 133.0);
	EXPECT_TRUE(m_engine->isOffline());
}

TEST_F(CAudioWrapperVST3Test, ProcessAllocatesNothing)
{
	if (!zem_test::allocationHookActive())
		GTEST_SKIP() << "the allocation hook is not built into this tree";
	setUpProcessing();
	auto* changes = new CParameterChanges();
	for (ParamID id : {0u, 1u, 2u})
	{
		std::vector<std::pair<int32, double>> points;
		for (int i = 0; i < 40; ++i)
			points.emplace_back(i * 3, (i % 10) / 10.0);
		changes->addQueue(id, points);
	}
	CProcessBuffers stereo(2, 0, 2, 128, false);
	CProcessBuffers surround(6, 2, 6, 128, false);
	stereo.data().inputParameterChanges = changes;
	surround.data().inputParameterChanges = changes;
	zem_test::CAllocationScope scope;
	// The first block after set-up, a layout change, and steady blocks.
	for (int i = 0; i < 50; ++i)
		ASSERT_EQ(processor()->process((i / 10) % 2 == 0 ? stereo.data() : surround.data()), kResultOk);
	EXPECT_EQ(scope.counts().heapCalls, 0u);
	EXPECT_EQ(scope.counts().mutexWaits, 0u);
	EXPECT_EQ(m_engine->blockCount(), 50);
	changes->release();
}

// A host switches processing off on another thread while a block is inside process() (an
// engine with nothing lighter deactivates for it): the switch goes through the guard that every
// change of the activation takes. It does not touch the engine beside the block and is not lost:
// it runs at the next safe point, here the end of the next block the host's main thread processes.
ZEM_THREAD_TEST_F(CAudioWrapperVST3Test, ProcessingOffBesideABlockWaitsForTheBlock)
{
	setUpProcessing();
	ASSERT_TRUE(m_engine->isActive());
	CProcessBuffers stereo(2, 0, 2, 128, false);
	auto* changes = new CParameterChanges();
	zem_test::CHeldParameterChanges held(*changes);
	stereo.data().inputParameterChanges = &held;
	std::thread audio([&] { processor()->process(stereo.data()); });
	EXPECT_TRUE(held.waitUntilHeld());
	std::thread host([&] { EXPECT_EQ(processor()->setProcessing(0), kResultOk); });
	host.join();
	const bool isActiveBesideTheBlock = m_engine->isActive();
	held.letGo();
	audio.join();
	EXPECT_TRUE(isActiveBesideTheBlock) << "processing switched off beside the block";
	stereo.data().inputParameterChanges = nullptr;
	ASSERT_EQ(processor()->process(stereo.data()), kResultOk);
	EXPECT_FALSE(m_engine->isActive()) << "the switch was lost";
	EXPECT_EQ(changes->release(), 0u);
}

ZEM_THREAD_TEST_F(CAudioWrapperVST3Test, EditsReachTheHostOnTheMainThreadOnly)
{
	CMainLoop loop;
	ASSERT_EQ(loop.init(), nullptr);
	CMainLoop* previous = CMainLoop::main();
	CMainLoop::setMain(&loop);
	auto* handler = new CComponentHandler();
	ASSERT_EQ(controller()->setComponentHandler(handler), kResultOk);

	m_engine->editFromInside(1, 0.25);
	ASSERT_EQ(handler->calls().size(), 1u);
	EXPECT_EQ(handler->calls()[0], "perform 1 0.2500");
	EXPECT_DOUBLE_EQ(controller()->getParamNormalized(1), 0.25);

	// From another thread nothing reaches the host until the main loop runs; then only the
	// newest value.
	std::thread audio([&] {
		m_engine->editFromInside(2, 0.5);
		m_engine->editFromInside(2, 0.75);
	});
	audio.join();
	EXPECT_EQ(handler->calls().size(), 1u);
	for (int i = 0; i < 100 && handler->calls().size() < 2; ++i)
		loop.pump(100'000'000);
	ASSERT_EQ(handler->calls().size(), 2u);
	EXPECT_EQ(handler->calls()[1], "perform 2 0.7500");

	m_engine->selectProgramFromInside(2);
	const std::vector<std::string> program = {"begin 999", "perform 999 1.0000", "end 999", "programs 999 -1"};
	ASSERT_EQ(handler->calls().size(), 6u);
	const std::vector<std::string> calls = handler->calls();
	EXPECT_EQ(std::vector<std::string>(calls.begin() + 2, calls.end()), program);
	EXPECT_DOUBLE_EQ(controller()->getParamNormalized(999), 1.0);

	EXPECT_EQ(controller()->setComponentHandler(nullptr), kResultOk);
	EXPECT_EQ(handler->release(), 0u);
	CMainLoop::setMain(previous);
}

TEST_F(CAudioWrapperVST3Test, InitializeAndTerminateAreCounted)
{
	auto* handler = new CComponentHandler();
	ASSERT_EQ(controller()->setComponentHandler(handler), kResultOk);
	EXPECT_EQ(handler->references(), 2u);
	// The host's second initialize (as controller) and its first terminate keep everything.
	ASSERT_EQ(controller()->initialize(m_host), kResultOk);
	ASSERT_EQ(controller()->terminate(), kResultOk);
	EXPECT_EQ(controller()->getParameterCount(), 4);
	EXPECT_EQ(handler->references(), 2u);
	EXPECT_EQ(m_host->references(), 2u);
	ASSERT_EQ(component()->terminate(), kResultOk);
	EXPECT_EQ(controller()->getParameterCount(), 0);
	EXPECT_EQ(component()->getBusCount(kAudio, kInput), 0);
	EXPECT_EQ(handler->references(), 1u);
	EXPECT_EQ(m_host->references(), 1u);
	// Back up for the fixture's own terminate.
	ASSERT_EQ(component()->initialize(m_host), kResultOk);
	EXPECT_EQ(controller()->getParameterCount(), 4);
	EXPECT_EQ(handler->release(), 0u);
}

TEST_F(CAudioWrapperVST3Test, TrackNameGoesToTheEngine)
{
	auto* list = new CAttributeList(u"Drums \U0001F941");
	EXPECT_EQ(static_cast<IInfoListener*>(m_wrapper)->setChannelContextInfos(list), kResultOk);
	EXPECT_EQ(std::u32string(m_engine->trackName()), U"Drums \U0001F941");
	EXPECT_EQ(static_cast<IInfoListener*>(m_wrapper)->setChannelContextInfos(nullptr), kResultOk);
	EXPECT_EQ(list->release(), 0u);
}

TEST_F(CAudioWrapperVST3Test, AnswersEveryInterfaceWithOneIdentity)
{
	CStrictHost host;
	host.checkInterfaces(m_unknown);
	EXPECT_TRUE(host.violations().empty()) << host.violationText();
	// Only the editor view type is offered (once the build holds the editor's definition).
	EXPECT_EQ(controller()->createView("other"), nullptr);
	if (IPlugView* view = controller()->createView("editor"))
	{
		EXPECT_EQ(view->release(), 0u);
	}
	void* mapping = reinterpret_cast<void*>(1);
	EXPECT_EQ(m_unknown->queryInterface(IMidiMapping::iid.data(), &mapping), kNoInterface);
	EXPECT_EQ(mapping, nullptr);
}

// In a host, the host's UI loop drives the module's main loop: an edit made on another thread
// reaches the host when the host sees the loop's descriptor readable.
ZEM_THREAD_TEST(CAudioWrapperVST3RunLoop, HostLoopDeliversEditsFromOtherThreads)
{
	CMainLoop loop;
	ASSERT_EQ(loop.init(), nullptr);
	CMainLoop* previous = CMainLoop::main();
	CMainLoop::setMain(&loop);
	const CVSTEngineFactory previousFactory = vstEngineFactory();
	setVSTEngineFactory(&CStandInEngine::create);

	auto* runLoop = new CRunLoop();
	auto* context = new CHostApplication(runLoop);
	FUnknown* unknown = CAudioWrapperVST3::create();
	auto* wrapper = static_cast<CAudioWrapperVST3*>(static_cast<CVSTComponentPart*>(static_cast<IComponent*>(unknown)));
	auto* component = static_cast<IComponent*>(static_cast<CVSTComponentPart*>(wrapper));
	auto* controller = static_cast<IEditController*>(static_cast<CVSTControllerPart*>(wrapper));
	ASSERT_EQ(component->initialize(context), kResultOk);
	EXPECT_EQ(runLoop->registeredCount(), 2);
	auto* handler = new CComponentHandler();
	ASSERT_EQ(controller->setComponentHandler(handler), kResultOk);

	auto* engine = static_cast<CStandInEngine*>(wrapper->engine());
	std::thread audio([&] { engine->editFromInside(1, 0.125); });
	audio.join();
	EXPECT_TRUE(handler->calls().empty());
	for (int i = 0; i < 50 && handler->calls().empty(); ++i)
		runLoop->dispatchOnce(100);
	ASSERT_EQ(handler->calls().size(), 1u);
	EXPECT_EQ(handler->calls()[0], "perform 1 0.1250");

	ASSERT_EQ(component->terminate(), kResultOk);
	EXPECT_EQ(runLoop->registeredCount(), 0);
	EXPECT_EQ(unknown->release(), 0u);
	EXPECT_EQ(handler->release(), 0u);
	EXPECT_EQ(context->release(), 0u);
	EXPECT_EQ(runLoop->release(), 0u);
	setVSTEngineFactory(previousFactory);
	CMainLoop::setMain(previous);
}

} // namespace
} // namespace ZEM_UNITY_ID
