/*
 * Drives the built plug-in bundles through the VST3 interfaces in the order a host uses, and calls
 * the module's entry, exit and factory functions directly. CStrictHost loads a bundle and collects
 * violations, CInstance takes one component from creation through processing to its last release,
 * and CProcessBuffers carries the audio. Helpers read, rebuild and damage saved states so that
 * restores and refusals can be compared through parameter values and state bytes. Host objects are
 * reference counted by hand: instances are closed first, then the context, handlers and streams
 * are released, and the bundle is unloaded last, because the instances' code lives in it.
 */
#include "Audio/CAudioParamStorage.h"
#include "Audio/CAudioPreset.h"
#include "Audio/VST/CAudioWrapperVST3.h"
#include "Audio/VST/CVSTModule.h"
#include "Audio/VST/VSTStrings.h"
#include "CStrictHost.h"
#include "Core/CApplication.h"
#include "Core/CMemoryReader.h"
#include "Core/CWriteSeqBuffer.h"
#include "support/AllocationHook.h"
#include "support/ThreadCount.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem::vst;
using namespace zem::vst3host;
using zem_test::threadCount;

namespace {

// The reference queryInterface adds passes to the caller, who has to release it. The cast from
// void* is valid because the object stores a pointer of exactly the interface whose iid was asked
// for.
template<typename Interface>
Interface* query(FUnknown* object)
{
	void* found = nullptr;
	if (object->queryInterface(Interface::iid.data(), &found) != kResultOk)
		return nullptr;
	return static_cast<Interface*>(found);
}

// One instance driven as Linux hosts drive it, up to processing.
struct CInstance
{
	// Three references to what is one object: createComponent handed over the first and query()
	// added the other two. Each has to be dropped before the object can go.
	IComponent* component = nullptr;
	IAudioProcessor* processor = nullptr;
	IEditController* controller = nullptr;

	// Whatever was obtained before a failure stays in the fields, so close() can still release it.
	bool open(CStrictHost& host, FUnknown* context)
	{
		component = host.createComponent();
		if (component == nullptr)
			return false;
		// Hosts initialise a single object twice: as component and as controller.
		if (component->initialize(context) != kResultOk)
			return false;
		// The controller is asked from the component itself and not created as a separate class,
		// which is why the same object gets a second initialize below.
		controller = query<IEditController>(component);
		processor = query<IAudioProcessor>(component);
		return controller != nullptr && processor != nullptr && controller->initialize(context) == kResultOk;
	}

	// The bus layout and the setup go in before activation, and processing is switched on last.
	// The first step that fails ends the sequence and leaves the earlier ones in effect.
	bool startProcessing(double rate, int32 sampleSize)
	{
		// An arrangement is a mask with one bit per speaker: 0x3 is two channels and 0 an empty
		// bus. The second input is the side chain, offered here without channels.
		SpeakerArrangement ins[2] = {0x3, 0};
		SpeakerArrangement outs[1] = {0x3};
		if (processor->setBusArrangements(ins, 2, outs, 1) != kResultTrue)
			return false;
		// 256 is the longest block announced to the processor. Some tests then hand over 300, 480
		// or 1024 frames and expect kResultOk, so longer blocks have to work as well.
		ProcessSetup setup{kRealtime, sampleSize, 256, rate};
		return processor->setupProcessing(setup) == kResultOk && component->setActive(1) == kResultOk &&
			   processor->setProcessing(1) == kResultOk;
	}

	// Stops, terminates twice and releases every reference; true when the last release freed it.
	bool close()
	{
		// Stays true when no component was created, since there is then nothing left to free.
		bool freed = true;
		if (processor != nullptr)
		{
			// Undoes startProcessing() in reverse: processing stops before the component is
			// deactivated, and both come before either terminate.
			processor->setProcessing(0);
			component->setActive(0);
		}
		if (controller != nullptr)
		{
			controller->terminate();
			controller->release();
		}
		if (processor != nullptr)
			processor->release();
		if (component != nullptr)
		{
			component->terminate();
			// The component's reference goes last. Its count reaches 0 only if the controller and
			// processor references are gone and no one else holds the object, so a reference
			// leaked by a test shows up here as false.
			freed = component->release() == 0;
		}
		// Cleared pointers make a second close() skip every step and return true.
		component = nullptr;
		processor = nullptr;
		controller = nullptr;
		return freed;
	}
};

// A block of a 441 Hz sine on both channels.
void fillSine(CProcessBuffers& buffers, int frames)
{
	// The step of 0.0628 radians is about 441 Hz at 44.1 kHz and about 480 Hz at 48 kHz. The phase
	// restarts at 0 with each block, so consecutive blocks are identical but do not join smoothly.
	// In setSample() and sample(), index 0 is the main input and 2 the output.
	for (int c = 0; c < 2; ++c)
		for (int i = 0; i < frames; ++i)
			buffers.setSample(0, c, i, 0.5 * std::sin(i * 0.0628));
}

} // namespace

TEST(CVSTModule, TestBundleLoadsScansProcessesAndUnloads)
{
	// Both baselines are taken before the host loads anything and compared at the very end, so a
	// thread or host object left behind by any step in between shows as a difference.
	const int threadsBefore = threadCount();
	const int hostObjectsBefore = liveHostObjects();
	CStrictHost host;
	ASSERT_TRUE(host.load(ZEM_VST3_STANDIN_BUNDLE)) << host.violationText();
	host.checkFactory();

	PFactoryInfo factoryInfo{};
	ASSERT_EQ(host.factory()->getFactoryInfo(&factoryInfo), kResultOk);
	EXPECT_STREQ(factoryInfo.vendor, "Tembrix");
	EXPECT_STREQ(factoryInfo.url, "https://www.tembrix.com");
	EXPECT_STREQ(factoryInfo.email, "support@tembrix.com");
	EXPECT_EQ(factoryInfo.flags, kUnicode);
	// This query adds a reference to the factory, given back below once the class data has been
	// read.
	auto* factory3 = query<IPluginFactory3>(host.factory());
	ASSERT_NE(factory3, nullptr);
	PClassInfo2 info{};
	ASSERT_EQ(factory3->getClassInfo2(0, &info), kResultOk);
	EXPECT_EQ(std::memcmp(info.cid, makeUid(0x893C0A36, 0x2B794C07, 0xA5C7D35D, 0x5CAFDEAA).bytes, 16), 0);
	EXPECT_EQ(info.cardinality, 0x7FFFFFFF);
	EXPECT_STREQ(info.category, "Audio Module Class");
	EXPECT_STREQ(info.name, "Kesp Compressor");
	EXPECT_STREQ(info.subCategories, "Fx|Dynamics");
	EXPECT_STREQ(info.vendor, "");
	EXPECT_STREQ(info.version, "1.14");
	EXPECT_STREQ(info.sdkVersion, "VST 3.6.5");
	EXPECT_EQ(info.classFlags, 0u);
	PClassInfoW wide{};
	ASSERT_EQ(factory3->getClassInfoUnicode(0, &wide), kResultOk);
	EXPECT_EQ(std::u16string(wide.name), u"Kesp Compressor");
	EXPECT_EQ(factory3->setHostContext(nullptr), kResultOk);
	factory3->release();

	auto* context = new CHostApplication();
	CInstance instance;
	ASSERT_TRUE(instance.open(host, context)) << host.violationText();
	host.checkInterfaces(instance.component);
	auto* handler = new CComponentHandler();
	ASSERT_EQ(instance.controller->setComponentHandler(handler), kResultOk);
	// What hosts do right after creating: hand the component's state to the controller.
	auto* state = new CMemoryStream();
	ASSERT_EQ(instance.component->getState(state), kResultOk);
	// Writing left the stream's position behind the state, so the controller would find nothing to
	// read without going back to the start.
	state->rewind();
	EXPECT_EQ(instance.controller->setComponentState(state), kResultOk);
	ASSERT_TRUE(instance.startProcessing(48000.0, kSample32));

	// Nulls for changes, events and context; a zero-sample flush; 32- and 64-bit blocks.
	CProcessBuffers buffers(2, 0, 2, 256, false);
	fillSine(buffers, 256);
	host.checkResult(instance.processor->process(buffers.data()), "process");
	// The test bundle is expected to hand its input through unchanged. The 32-bit block gets a
	// tolerance of 1e-6, the 64-bit block further down 1e-12.
	EXPECT_NEAR(buffers.sample(2, 0, 100), buffers.sample(0, 0, 100), 1e-6);
	// The buffers stay attached and only the frame count drops to 0, which is how a host flushes
	// parameters without audio.
	buffers.setFrames(0);
	EXPECT_EQ(instance.processor->process(buffers.data()), kResultOk);
	ProcessData nothing{};
	EXPECT_EQ(instance.processor->process(nothing), kResultOk);
	// Processing and activation are undone first, because startProcessing() sends the bus layout
	// and the setup again, this time with 64-bit samples.
	instance.processor->setProcessing(0);
	instance.component->setActive(0);
	ASSERT_EQ(instance.processor->canProcessSampleSize(kSample64), kResultTrue);
	ASSERT_TRUE(instance.startProcessing(48000.0, kSample64));
	CProcessBuffers doubles(2, 0, 2, 256, true);
	fillSine(doubles, 256);
	EXPECT_EQ(instance.processor->process(doubles.data()), kResultOk);
	EXPECT_NEAR(doubles.sample(2, 1, 200), doubles.sample(0, 1, 200), 1e-12);
	// At 48 kHz, 19200 samples are 0.4 seconds of tail.
	EXPECT_EQ(instance.processor->getTailSamples(), 19200u);

	String128 text;
	// Filling the text with 0xFF leaves no zero in it beforehand, so the terminator found below
	// must have been written by the plug-in.
	std::memset(text, 0xFF, sizeof(text));
	ASSERT_EQ(instance.controller->getParamStringByValue(0, 0.0, text), kResultOk);
	EXPECT_TRUE(CStrictHost::isTerminated(text, 128));
	EXPECT_EQ(std::u16string(text), u"Off");

	// Detaching the handler makes the controller let go of it before the instance closes; the
	// handler's count is checked for 0 further down.
	EXPECT_EQ(instance.controller->setComponentHandler(nullptr), kResultOk);
	EXPECT_TRUE(instance.close());
	EXPECT_EQ(state->release(), 0u);
	EXPECT_EQ(handler->release(), 0u);
	EXPECT_EQ(context->release(), 0u);
	// Checked after the state, handler and context are released: a host object the plug-in still
	// held would keep this above the baseline.
	EXPECT_EQ(liveHostObjects(), hostObjectsBefore);
	EXPECT_TRUE(host.unload());
	EXPECT_TRUE(host.violations().empty()) << host.violationText();
	EXPECT_EQ(threadCount(), threadsBefore);
}

namespace {

// A bundle the module tests run against: the test bundle with its stand-in engine, or the
// plug-in's own with the compressor; and two of its parameters the tests set.
struct CBundleCase
{
	// Becomes the last part of the test's name and the text printed when a case fails.
	const char* name;
	const char* path;
	// The two values must differ from the parameters' defaults: the state test takes a fresh
	// instance not showing firstValue as proof that a refused state changed nothing.
	ParamID first;
	double firstValue;
	ParamID second;
	double secondValue;
};

// GoogleTest finds this through the argument's namespace and prints the bundle's name in failure
// messages in place of the struct's raw bytes.
void PrintTo(const CBundleCase& bundle, std::ostream* out)
{
	*out << bundle.name;
}

// Adds nothing to the fixture. It only ties the TEST_P bodies below to CBundleCase, so each of
// them runs once per bundle and gets its case from GetParam().
class CVSTModuleBundles : public ::testing::TestWithParam<CBundleCase>
{
};

// The parameter ids differ between the bundles: the test bundle is driven through 1 and 2, the
// plug-in's own through 3 and 4.
const CBundleCase kBundles[] = {{"StandIn", ZEM_VST3_STANDIN_BUNDLE, 1, 0.3, 2, 0.6}, {"Plugin", ZEM_VST3_BUNDLE, 3, 0.35, 4, 0.6}};

} // namespace

// The lambda replaces GoogleTest's numeric suffix with the bundle's name, giving test names that
// end in /StandIn and /Plugin. Such names must be unique and made of letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(
	Both, CVSTModuleBundles, ::testing::ValuesIn(kBundles), [](const auto& info) { return std::string(info.param.name); });

TEST_P(CVSTModuleBundles, StateGivesIdenticalOutputOnAFreshInstance)
{
	// Run 0 sets two parameters, saves the state and renders; run 1 starts from a new instance,
	// restores that state and renders the same input. Both outputs are kept for the comparison at
	// the end.
	const CBundleCase& bundle = GetParam();
	CStrictHost host;
	ASSERT_TRUE(host.load(bundle.path)) << host.violationText();
	auto* context = new CHostApplication();
	std::vector<double> rendered[2];
	std::vector<std::uint8_t> saved;
	for (int run = 0; run < 2; ++run)
	{
		CInstance instance;
		ASSERT_TRUE(instance.open(host, context));
		if (run == 0)
		{
			ASSERT_EQ(instance.controller->setParamNormalized(bundle.first, bundle.firstValue), kResultOk);
			ASSERT_EQ(instance.controller->setParamNormalized(bundle.second, bundle.secondValue), kResultOk);
			auto* stream = new CMemoryStream();
			ASSERT_EQ(instance.component->getState(stream), kResultOk);
			// The bytes are copied out before the release, as the stream is gone afterwards and
			// the second run still needs them.
			saved = stream->bytes();
			stream->release();
		}
		else
		{
			// Damaged states are refused and change nothing.
			std::vector<std::uint8_t> truncated(saved.begin(), saved.end() - 2);
			// Three kinds of damage: the right length with wrong content, no bytes at all, and a
			// state whose last two bytes are missing.
			for (const auto& bytes : {std::vector<std::uint8_t>(saved.size(), 0x5A), std::vector<std::uint8_t>(), truncated})
			{
				auto* bad = new CMemoryStream(bytes);
				EXPECT_EQ(instance.component->setState(bad), kResultFalse);
				bad->release();
				// The instance has not restored anything yet, so its parameter still has the
				// default, which is not firstValue. Equality would mean that part of the bad state
				// got through.
				EXPECT_NE(instance.controller->getParamNormalized(bundle.first), bundle.firstValue);
			}
			auto* stream = new CMemoryStream(saved);
			ASSERT_EQ(instance.component->setState(stream), kResultOk);
			// The component has read the stream to its end, and the controller must get the same
			// state from the beginning.
			stream->rewind();
			EXPECT_EQ(instance.controller->setComponentState(stream), kResultOk);
			stream->release();
			EXPECT_NEAR(instance.controller->getParamNormalized(bundle.first), bundle.firstValue, 1e-9);
			EXPECT_NEAR(instance.controller->getParamNormalized(bundle.second), bundle.secondValue, 1e-9);
		}
		ASSERT_TRUE(instance.startProcessing(44100.0, kSample32));
		CProcessBuffers buffers(2, 0, 2, 256, false);
		// Eight blocks of 256 frames give 2048 samples of the first output channel per run.
		for (int block = 0; block < 8; ++block)
		{
			fillSine(buffers, 256);
			ASSERT_EQ(instance.processor->process(buffers.data()), kResultOk);
			for (int i = 0; i < 256; ++i)
				rendered[run].push_back(buffers.sample(2, 0, i));
		}
		EXPECT_TRUE(instance.close());
	}
	// Equal but for the anti-denormal noise each instance draws from its own sequence (below
	// 2^-40 of full scale).
	ASSERT_EQ(rendered[0].size(), rendered[1].size());
	for (std::size_t i = 0; i < rendered[0].size(); ++i)
		ASSERT_NEAR(rendered[0][i], rendered[1][i], 1e-12) << i;
	// Guards against two silent runs passing as equal. Sample 1800 is frame 8 of the last block
	// (1800 - 1792), where the input is 0.5 * sin(0.5024), about 0.24.
	EXPECT_NE(rendered[0][1800], 0.0);
	context->release();
	EXPECT_TRUE(host.unload());
	EXPECT_TRUE(host.violations().empty()) << host.violationText();
}

TEST_P(CVSTModuleBundles, HundredInstanceCyclesLeaveNothingBehind)
{
	// Taken before the bundle is loaded, so threads it starts once and keeps count as left behind
	// too.
	const int threadsBefore = threadCount();
	CStrictHost host;
	ASSERT_TRUE(host.load(GetParam().path)) << host.violationText();
	auto* context = new CHostApplication();
	for (int cycle = 0; cycle < 100; ++cycle)
	{
		CInstance instance;
		ASSERT_TRUE(instance.open(host, context));
		ASSERT_TRUE(instance.startProcessing(48000.0, kSample32));
		CProcessBuffers buffers(2, 0, 2, 64, false);
		ASSERT_EQ(instance.processor->process(buffers.data()), kResultOk);
		// close() is true only when the last release freed the object, so a leaked reference is
		// caught in the cycle that caused it, whose number is printed.
		ASSERT_TRUE(instance.close()) << cycle;
	}
	EXPECT_EQ(context->release(), 0u);
	EXPECT_TRUE(host.unload());
	EXPECT_TRUE(host.violations().empty()) << host.violationText();
	EXPECT_EQ(threadCount(), threadsBefore);
}

// The first block after the set-up, automation of two parameters, and blocks after the host
// changed the buses: no heap call, no lock waited for.
TEST_P(CVSTModuleBundles, ProcessThroughTheModuleAllocatesNothing)
{
	// Without the hook nothing is counted, and the zero counts expected below would say nothing.
	if (!zem_test::allocationHookActive())
		GTEST_SKIP() << "the allocation hook is not built into this tree";
	const CBundleCase& bundle = GetParam();
	CStrictHost host;
	ASSERT_TRUE(host.load(bundle.path)) << host.violationText();
	auto* context = new CHostApplication();
	CInstance instance;
	ASSERT_TRUE(instance.open(host, context));
	ASSERT_TRUE(instance.startProcessing(48000.0, kSample32));
	auto* changes = new CParameterChanges();
	std::vector<std::pair<int32, double>> points;
	// A ramp with a point on each of the first 64 frames, from 0 to 63/64, so every block carries
	// dense automation of both parameters.
	for (int i = 0; i < 64; ++i)
		points.emplace_back(i, i / 64.0);
	changes->addQueue(bundle.first, points);
	changes->addQueue(bundle.second, points);
	CProcessBuffers buffers(2, 0, 2, 128, false);
	fillSine(buffers, 128);
	// The block data holds a plain pointer to the changes. They are shared by the stereo and the
	// mono blocks and therefore released only after the last process call.
	buffers.data().inputParameterChanges = changes;
	{
		// The scope opens after the buffers, points and queues have been allocated, so what it
		// counts comes from the process calls. The first of them is the first block since the
		// set-up, where work put off until then would show.
		zem_test::CAllocationScope scope;
		for (int i = 0; i < 100; ++i)
			ASSERT_EQ(instance.processor->process(buffers.data()), kResultOk);
		EXPECT_EQ(scope.counts().heapCalls, 0u);
		EXPECT_EQ(scope.counts().mutexWaits, 0u);
	}
	// One bit in the mask is one channel, so both buses go from stereo to mono.
	SpeakerArrangement ins[1] = {0x1};
	SpeakerArrangement outs[1] = {0x1};
	// Only processing is stopped for the change. The component stays active and setupProcessing is
	// not called again, so memory the new layout needs must be ready before the next block.
	instance.processor->setProcessing(0);
	ASSERT_EQ(instance.processor->setBusArrangements(ins, 1, outs, 1), kResultTrue);
	ASSERT_EQ(instance.processor->setProcessing(1), kResultOk);
	// 300 frames are more than the 256 announced in startProcessing(), and these blocks must do
	// without the heap as well.
	CProcessBuffers mono(1, 0, 1, 300, false);
	mono.data().inputParameterChanges = changes;
	{
		zem_test::CAllocationScope scope;
		for (int i = 0; i < 50; ++i)
			ASSERT_EQ(instance.processor->process(mono.data()), kResultOk);
		EXPECT_EQ(scope.counts().heapCalls, 0u);
		EXPECT_EQ(scope.counts().mutexWaits, 0u);
	}
	changes->release();
	EXPECT_TRUE(instance.close());
	context->release();
	EXPECT_TRUE(host.unload());
}

// The plug-in's own bundle: the compressor's 38 parameters and the program parameter over the
// factory bank's 14 programs, with the converters' texts and the definition's defaults.
TEST(CVSTModule, PluginBundleShowsTheCompressorsParametersAndPrograms)
{
	CStrictHost host;
	ASSERT_TRUE(host.load(ZEM_VST3_BUNDLE)) << host.violationText();
	host.checkFactory();
	auto* context = new CHostApplication();
	CInstance instance;
	ASSERT_TRUE(instance.open(host, context)) << host.violationText();
	host.checkInterfaces(instance.component);
	// The 38 compressor parameters have the indices 0 to 37, and the program parameter follows at
	// 38.
	ASSERT_EQ(instance.controller->getParameterCount(), 39);
	std::vector<std::u16string> texts;
	// Bypass, Oversmp, then 1Thresh … 1Fback of the first group.
	for (int32 i : {0, 1, 3, 4, 5, 6, 7, 8, 9})
	{
		ParameterInfo info{};
		ASSERT_EQ(instance.controller->getParameterInfo(i, info), kResultOk);
		String128 text;
		// The 0xFF fill makes sure that the terminator is the plug-in's own and not a zero left in
		// the array.
		std::memset(text, 0xFF, sizeof(text));
		ASSERT_EQ(instance.controller->getParamStringByValue(info.id, info.defaultNormalizedValue, text), kResultOk);
		EXPECT_TRUE(CStrictHost::isTerminated(text, 128));
		texts.push_back(std::u16string(text));
	}
	// The texts stand in the order of the indices above, so the third, "-15.0", belongs to index
	// 3. Each is the display form of that parameter's default value.
	EXPECT_EQ(texts, (std::vector<std::u16string>{u"Off", u"1X", u"-15.0", u"1.75:1", u"20.0", u"150", u"0.0", u"100.0", u"Off"}));
	const struct
	{
		// Index and id agree except in the last row: the program parameter sits at index 38 but
		// has the id 999.
		int32 index;
		ParamID id;
		// A negative value marks a default that is not compared; real normalised defaults lie
		// between 0 and 1.
		double defaultValue;
		int32 steps;
		int32 flags;
	} rows[] = {{0, 0, 0.0, 1, kCanAutomate | kIsBypass}, {1, 1, 0.25, 0, kCanAutomate}, {3, 3, 0.7222222, 0, kCanAutomate},
		{37, 37, -1.0, 0, kCanAutomate}, {38, 999, 0.0, 13, kIsList | kIsProgramChange}};
	for (const auto& row : rows)
	{
		ParameterInfo info{};
		ASSERT_EQ(instance.controller->getParameterInfo(row.index, info), kResultOk);
		EXPECT_EQ(info.id, row.id);
		if (row.defaultValue >= 0.0)
		{
			EXPECT_NEAR(info.defaultNormalizedValue, row.defaultValue, 1e-7) << row.index;
		}
		// The step count is one less than the number of values: 1 for the on/off bypass, 13 for
		// the 14 programs, and 0 for a continuous parameter.
		EXPECT_EQ(info.stepCount, row.steps) << row.index;
		EXPECT_EQ(info.flags, row.flags) << row.index;
	}
	auto* units = query<IUnitInfo>(instance.component);
	ASSERT_NE(units, nullptr);
	ProgramListInfo list{};
	ASSERT_EQ(units->getProgramListInfo(0, list), kResultOk);
	EXPECT_EQ(list.programCount, 14);
	String128 name{};
	// The list goes by the program parameter's id, 999, and 13 is the last of the 14 programs
	// counted from 0.
	ASSERT_EQ(units->getProgramName(999, 13, name), kResultOk);
	EXPECT_TRUE(CStrictHost::isTerminated(name, 128));
	EXPECT_NE(name[0], 0);
	// This reference has to go before close(), which would otherwise find the object still held
	// and return false.
	units->release();
	EXPECT_TRUE(instance.close());
	EXPECT_EQ(context->release(), 0u);
	EXPECT_TRUE(host.unload());
	EXPECT_TRUE(host.violations().empty()) << host.violationText();
}

namespace {

// The host session's test sine (1/64 of the rate at a quarter of full scale, period-aligned) on
// both channels of a block that starts at `first`.
void fillSessionSine(CProcessBuffers& buffers, int frames, std::int64_t first)
{
	// The phase comes from the absolute position, so the sine runs on across blocks: a block that
	// starts at 480 begins at 480 % 64 = 32, half way through a period. The remainder keeps the
	// argument of sin() small however long the render is. At 48 kHz the tone is 750 Hz.
	for (int c = 0; c < 2; ++c)
		for (int i = 0; i < frames; ++i)
			buffers.setSample(0, c, i, 0.25 * std::sin(double((first + i) % 64) * (2.0 * M_PI / 64.0)));
}

// The level of an output block's first channel against the quarter-scale sine, in dB.
double blockGainDb(const CProcessBuffers& buffers, int frames)
{
	// Divides the block's RMS by that of a sine with peak 0.25, which is about 0.177. Half of that
	// RMS gives about -6 dB and silence gives minus infinity. The 480 frames used below are 15
	// half periods, so the result does not depend on the phase the block starts at.
	double sum = 0.0;
	for (int i = 0; i < frames; ++i)
		sum += buffers.sample(2, 0, i) * buffers.sample(2, 0, i);
	return 20.0 * std::log10(std::sqrt(sum / frames) / (0.25 / std::sqrt(2.0)));
}

// "index=value" pairs joined by commas, as the host session test takes them.
std::vector<std::pair<ParamID, double>> sessionParams()
{
	// For "3=0.5,4=0.25" the first pass cuts "3=0.5" at the comma and yields the pair 3 and 0.5;
	// the second starts at position 6 and runs to the end of the text.
	std::vector<std::pair<ParamID, double>> params;
	std::string text = KESP_SESSION_PARAMS;
	for (std::size_t at = 0; at < text.size();)
	{
		std::size_t end = text.find(',', at);
		// Without a further comma the pair ends with the text. The start then moves to one past
		// the end, which stops the loop.
		end = end == std::string::npos ? text.size() : end;
		const std::string pair = text.substr(at, end - at);
		const std::size_t equals = pair.find('=');
		params.emplace_back(ParamID(std::stoul(pair.substr(0, equals))), std::stod(pair.substr(equals + 1)));
		at = end + 1;
	}
	return params;
}

} // namespace

// The host session test's settings rendered in process: two seconds of the test sine at 48 kHz;
// the steady second half is at the level the host's render must match.
TEST(CVSTModule, PluginBundleRendersTheSessionLevel)
{
	CStrictHost host;
	ASSERT_TRUE(host.load(ZEM_VST3_BUNDLE)) << host.violationText();
	auto* context = new CHostApplication();
	CInstance instance;
	ASSERT_TRUE(instance.open(host, context));
	// The values are in place before processing starts, so the render does not begin with the
	// defaults.
	for (const auto& [id, value] : sessionParams())
		ASSERT_EQ(instance.controller->setParamNormalized(id, value), kResultOk);
	ASSERT_TRUE(instance.startProcessing(48000.0, kSample32));
	constexpr int kFrames = 1024;
	CProcessBuffers buffers(2, 0, 2, kFrames, false);
	double sum = 0.0;
	std::int64_t counted = 0;
	// 96000 frames are 93.75 blocks, so 94 are processed and the last one runs 256 frames past the
	// end. The range check below keeps those out of the sum.
	for (std::int64_t at = 0; at < 96000; at += kFrames)
	{
		fillSessionSine(buffers, kFrames, at);
		ASSERT_EQ(instance.processor->process(buffers.data()), kResultOk);
		for (int i = 0; i < kFrames; ++i)
			if (at + i >= 48000 && at + i < 96000)
			{
				sum += buffers.sample(2, 0, i) * buffers.sample(2, 0, i);
				++counted;
			}
	}
	// The same measure as blockGainDb(), taken over the 48000 frames of the second half. They hold
	// 750 whole periods, so no partial period shifts the level.
	const double gainDb = 20.0 * std::log10(std::sqrt(sum / double(counted)) / (0.25 / std::sqrt(2.0)));
	EXPECT_NEAR(gainDb, KESP_SESSION_GAIN_DB, 0.01) << "in-process gain " << gainDb << " dB";
	EXPECT_TRUE(instance.close());
	EXPECT_EQ(context->release(), 0u);
	EXPECT_TRUE(host.unload());
}

// One block of NaN and infinities: the output is finite from the next block on, and within
// 200 ms at the level of an instance that never saw the burst.
TEST(CVSTModule, PluginBundleRecoversFromANonFiniteBurst)
{
	CStrictHost host;
	ASSERT_TRUE(host.load(ZEM_VST3_BUNDLE)) << host.violationText();
	auto* context = new CHostApplication();
	CInstance reference;
	CInstance hit;
	// Each instance has its own buffers, because the burst is written into the input of one of
	// them only.
	CProcessBuffers referenceBuffers(2, 0, 2, 480, false);
	CProcessBuffers hitBuffers(2, 0, 2, 480, false);
	for (CInstance* instance : {&reference, &hit})
	{
		ASSERT_TRUE(instance->open(host, context));
		// Both instances get the same threshold, so a difference in level can only come from the
		// burst.
		ASSERT_EQ(instance->controller->setParamNormalized(3, 0.5), kResultOk);
		ASSERT_TRUE(instance->startProcessing(48000.0, kSample32));
	}
	// The burst comes after 20 blocks of 10 ms, when both instances have been running for 200 ms,
	// and 59 blocks follow it.
	constexpr int kBurst = 20;
	for (int block = 0; block < kBurst + 60; ++block)
	{
		fillSessionSine(referenceBuffers, 480, block * 480);
		fillSessionSine(hitBuffers, 480, block * 480);
		// Overwrites the sine in this one block with NaN, plus infinity and minus infinity in
		// turn, on both channels.
		if (block == kBurst)
			for (int c = 0; c < 2; ++c)
				for (int i = 0; i < 480; ++i)
					hitBuffers.setSample(0, c, i,
						i % 3 == 0 ? std::numeric_limits<double>::quiet_NaN()
								   : (i % 3 == 1 ? std::numeric_limits<double>::infinity() : -std::numeric_limits<double>::infinity()));
		ASSERT_EQ(reference.processor->process(referenceBuffers.data()), kResultOk);
		ASSERT_EQ(hit.processor->process(hitBuffers.data()), kResultOk);
		// The burst block's own output is not judged; the checks for finite samples begin with
		// block 21.
		if (block <= kBurst)
			continue;
		for (int c = 0; c < 2; ++c)
			for (int i = 0; i < 480; ++i)
				ASSERT_TRUE(std::isfinite(hitBuffers.sample(2, c, i))) << block << " " << c << " " << i;
		// 20 blocks of 10 ms after the burst.
		if (block > kBurst + 20)
		{
			// Block 41 is the first one compared: blocks 21 to 40 are the 200 ms allowed for
			// recovery, in which samples must be finite but the level may still differ.
			ASSERT_NEAR(blockGainDb(hitBuffers, 480), blockGainDb(referenceBuffers, 480), 0.05) << block;
		}
	}
	EXPECT_TRUE(reference.close());
	EXPECT_TRUE(hit.close());
	EXPECT_EQ(context->release(), 0u);
	EXPECT_TRUE(host.unload());
}

// Buses by channel count, the tail, and queues for ids the host has no automation for.
TEST(CVSTModule, PluginBundleBusesTailAndUnknownIds)
{
	CStrictHost host;
	ASSERT_TRUE(host.load(ZEM_VST3_BUNDLE)) << host.violationText();
	auto* context = new CHostApplication();
	CInstance instance;
	ASSERT_TRUE(instance.open(host, context));
	// Each row proposes a layout and then reads back what is in force. A refusal is not without
	// effect: stereo in with six channels out (0x3F) answers kResultFalse and leaves six channels
	// on both sides.
	const struct
	{
		SpeakerArrangement in, sidechain, out;
		int32 numIns;
		tresult answer;
		SpeakerArrangement inAfter, sidechainAfter, outAfter;
	} rows[] = {
		{0x3, 0, 0x3F, 1, kResultFalse, 0x3F, 0, 0x3F},
		{0x3, 0, 0x3, 1, kResultTrue, 0x3, 0, 0x3},
		{0x1FF, 0, 0x3, 1, kResultFalse, 0x63F, 0, 0x63F},
		{0x3, 0x3F, 0x3, 2, kResultFalse, 0x3, 0x3, 0x3},
	};
	for (const auto& row : rows)
	{
		// With numIns at 1 only the first entry is offered, and the side chain's value is not
		// passed on.
		SpeakerArrangement ins[2] = {row.in, row.sidechain};
		SpeakerArrangement outs[1] = {row.out};
		EXPECT_EQ(instance.processor->setBusArrangements(ins, row.numIns, outs, 1), row.answer) << std::hex << row.in;
		SpeakerArrangement arrangement = 0;
		ASSERT_EQ(instance.processor->getBusArrangement(kInput, 0, arrangement), kResultOk);
		EXPECT_EQ(arrangement, row.inAfter);
		ASSERT_EQ(instance.processor->getBusArrangement(kOutput, 0, arrangement), kResultOk);
		EXPECT_EQ(arrangement, row.outAfter);
		// 0 in the row means that the side chain's arrangement is not looked at.
		if (row.sidechainAfter != 0)
		{
			ASSERT_EQ(instance.processor->getBusArrangement(kInput, 1, arrangement), kResultOk);
			EXPECT_EQ(arrangement, row.sidechainAfter);
		}
	}
	// Also replaces the layout left by the last row with plain stereo and an empty side chain.
	ASSERT_TRUE(instance.startProcessing(48000.0, kSample32));
	EXPECT_EQ(instance.processor->getTailSamples(), 19200u);
	const double threshold = instance.controller->getParamNormalized(3);
	auto* changes = new CParameterChanges();
	// 38 is the program parameter's index but no parameter's id. 999 is a real id, but that
	// parameter is not flagged as automatable. The block must be processed despite both queues.
	changes->addQueue(38, {{0, 0.9}});
	changes->addQueue(999, {{0, 0.9}});
	std::vector<std::pair<int32, double>> hundred;
	// 100 points on the frames 0 to 99 of a 128-frame block, rising from 0.2 to 0.398.
	for (int i = 0; i < 100; ++i)
		hundred.emplace_back(i, 0.2 + i / 500.0);
	changes->addQueue(3, hundred);
	CProcessBuffers buffers(2, 0, 2, 128, false);
	buffers.data().inputParameterChanges = changes;
	ASSERT_EQ(instance.processor->process(buffers.data()), kResultOk);
	EXPECT_NE(instance.controller->getParamNormalized(3), threshold);
	// The controller shows the value of the queue's last point, 0.2 + 99 / 500 = 0.398, once the
	// block is done.
	EXPECT_DOUBLE_EQ(instance.controller->getParamNormalized(3), 0.2 + 99 / 500.0);
	// The 0.9 queued for the program parameter had no effect, and the first program is still
	// selected.
	EXPECT_DOUBLE_EQ(instance.controller->getParamNormalized(999), 0.0);
	EXPECT_EQ(changes->release(), 0u);
	EXPECT_TRUE(instance.close());
	EXPECT_EQ(context->release(), 0u);
	EXPECT_TRUE(host.unload());
	EXPECT_TRUE(host.violations().empty()) << host.violationText();
}

TEST(CVSTModule, NoFactoryWithoutAnApplication)
{
	// The application pointer is global to the process, so it is put back for the tests that
	// follow.
	zem::CApplication* application = zem::theApplication;
	zem::theApplication = nullptr;
	EXPECT_EQ(zem::CVSTModule::factory(nullptr), nullptr);
	zem::theApplication = application;
}

TEST(CVSTModule, EntryAndExitNest)
{
	// Other code in the process may have entered the module already, so the test compares with the
	// count it found and does not expect 0.
	const int before = zem::CVSTModule::entryCount();
	EXPECT_TRUE(zem::CVSTModule::enter(nullptr));
	EXPECT_TRUE(zem::CVSTModule::enter(nullptr));
	EXPECT_TRUE(zem::CVSTModule::exit());
	EXPECT_TRUE(zem::CVSTModule::exit());
	EXPECT_EQ(zem::CVSTModule::entryCount(), before);
	// An exit without a matching enter answers false. It is tried only at a count of 0, since it
	// would otherwise take away an entry that someone else relies on.
	if (before == 0)
	{
		EXPECT_FALSE(zem::CVSTModule::exit());
	}
}

// The last exit tells the host that one of the module's objects is still alive.
TEST(CVSTModule, LastExitReportsObjectsStillAlive)
{
	// With another entry open, the exit below would not be the last one and would have no reason
	// to report the object.
	if (zem::CVSTModule::entryCount() != 0)
		GTEST_SKIP() << "the module is entered elsewhere in this process";
	// Created directly and not through the factory, yet it counts among the module's living
	// objects.
	FUnknown* instance = zem::CAudioWrapperVST3::create();
	ASSERT_TRUE(zem::CVSTModule::enter(nullptr));
	EXPECT_FALSE(zem::CVSTModule::exit());
	EXPECT_EQ(instance->release(), 0u);
	// A second round after the release shows that the false answer came from the living object and
	// does not stick to the module.
	ASSERT_TRUE(zem::CVSTModule::enter(nullptr));
	EXPECT_TRUE(zem::CVSTModule::exit());
}

namespace {

// The begin, perform and end calls among what the handler recorded.
int editCalls(const CComponentHandler& handler)
{
	// rfind() with position 0 matches only at the start of the recorded text, so it works as a
	// prefix test. Restart calls are not counted here; the tests ask for those separately.
	int edits = 0;
	for (const std::string& call : handler.calls())
		edits += call.rfind("begin ", 0) == 0 || call.rfind("perform ", 0) == 0 || call.rfind("end ", 0) == 0 ? 1 : 0;
	return edits;
}

std::vector<std::uint8_t> stateOf(CInstance& instance)
{
	// The local copy outlives the stream, which is released before returning.
	auto* stream = new CMemoryStream();
	EXPECT_EQ(instance.component->getState(stream), kResultOk);
	std::vector<std::uint8_t> bytes = stream->bytes();
	stream->release();
	return bytes;
}

// Follows the order hosts use: the component gets the state first, then the controller reads the
// same bytes from the start. When the component refuses, the controller is not called, so a change
// seen afterwards comes from setState alone.
tresult restore(CInstance& instance, const std::vector<std::uint8_t>& bytes)
{
	auto* stream = new CMemoryStream(bytes);
	const tresult result = instance.component->setState(stream);
	if (result == kResultOk)
	{
		stream->rewind();
		instance.controller->setComponentState(stream);
	}
	stream->release();
	return result;
}

// Every host parameter's normalised value, the program included.
std::vector<double> hostValues(CInstance& instance)
{
	// Goes by index but reads by id, as the two differ for the program parameter. The fixed order
	// lets two results be compared element by element.
	std::vector<double> values;
	for (int32 i = 0; i < instance.controller->getParameterCount(); ++i)
	{
		ParameterInfo info{};
		EXPECT_EQ(instance.controller->getParameterInfo(i, info), kResultOk);
		values.push_back(instance.controller->getParamNormalized(info.id));
	}
	return values;
}

} // namespace

// Restores and the host's own program and parameter changes are no edits of the plug-in: the
// host records no begin, perform or end (it would mark the session modified, or write automation
// for every parameter). Where values it did not set changed, restartComponent(kParamValuesChanged)
// is owed, never called inside the host's call (CAudioWrapperVSTEngine tells when it comes). The
// selected program travels with the state.
TEST(CVSTModule, PluginBundleRestoresAndTakesProgramsWithoutEditCalls)
{
	CStrictHost host;
	ASSERT_TRUE(host.load(ZEM_VST3_BUNDLE)) << host.violationText();
	auto* context = new CHostApplication();
	auto* handler = new CComponentHandler();
	CInstance first;
	ASSERT_TRUE(first.open(host, context));
	ASSERT_EQ(first.controller->setComponentHandler(handler), kResultOk);
	// Taken before anything is changed, so restoring it later brings back the defaults and the
	// first program.
	const std::vector<std::uint8_t> fresh = stateOf(first);

	// The host picks program 7 from its preset menu.
	const double seventh = 7.0 / 13.0;
	// Program 7 of the indices 0 to 13 has the normalised value 7 / 13, about 0.538.
	ASSERT_EQ(first.controller->setParamNormalized(999, seventh), kResultOk);
	EXPECT_EQ(editCalls(*handler), 0) << "program change";
	// The 4 is the numeric value of kParamValuesChanged.
	EXPECT_EQ(handler->count("restart 4"), 0) << "inside the host's call";
	EXPECT_DOUBLE_EQ(first.controller->getParamNormalized(999), seventh);
	// A host parameter change: no edit either.
	handler->clearCalls();
	// Set on top of program 7, so the state saved next holds a selected program and a value that
	// differs from that program's own. The second instance has to bring back both.
	ASSERT_EQ(first.controller->setParamNormalized(3, 0.4), kResultOk);
	EXPECT_EQ(editCalls(*handler), 0) << "parameter change";
	const std::vector<std::uint8_t> seventhState = stateOf(first);
	const std::vector<double> seventhValues = hostValues(first);

	// Back to the default state: a restore, no edit.
	handler->clearCalls();
	ASSERT_EQ(restore(first, fresh), kResultOk);
	EXPECT_EQ(editCalls(*handler), 0) << "restore";
	EXPECT_DOUBLE_EQ(first.controller->getParamNormalized(999), 0.0);

	// A fresh instance restores program 7 with its values, without an edit call.
	CInstance second;
	ASSERT_TRUE(second.open(host, context));
	auto* secondHandler = new CComponentHandler();
	// The handler is attached before the restore; edit calls made during it would otherwise go
	// unrecorded.
	ASSERT_EQ(second.controller->setComponentHandler(secondHandler), kResultOk);
	ASSERT_EQ(restore(second, seventhState), kResultOk);
	EXPECT_EQ(editCalls(*secondHandler), 0);
	EXPECT_DOUBLE_EQ(second.controller->getParamNormalized(999), seventh);
	EXPECT_EQ(hostValues(second), seventhValues);

	// The handlers are still attached here, so closing the instances has to drop what they hold
	// for the handler counts below to reach 0.
	EXPECT_TRUE(first.close());
	EXPECT_TRUE(second.close());
	EXPECT_EQ(handler->release(), 0u);
	EXPECT_EQ(secondHandler->release(), 0u);
	EXPECT_EQ(context->release(), 0u);
	EXPECT_TRUE(host.unload());
	EXPECT_TRUE(host.violations().empty()) << host.violationText();
}

namespace {

// A state's record: the master preset and what follows it (the selected program).
struct CStateRecord
{
	// Kept decoded, so a test can replace single values before encoding the state again.
	zem::CAudioPreset preset;
	std::vector<std::uint8_t> rest;
};

// Undoes the layers from the outside in: the compressed chunk gives the record, the preset is
// loaded from its start, and the bytes the preset did not consume become the rest.
CStateRecord decodeState(const std::vector<std::uint8_t>& bytes)
{
	CStateRecord state;
	zem::CMemoryReader reader(bytes.data(), static_cast<std::int32_t>(bytes.size()));
	zem::CBuffer<std::uint8_t> record;
	EXPECT_EQ(reader.readCompressedData(record, zem::CAudioPreset::kChunkId), nullptr);
	zem::CMemoryReader recordReader(record.data(), record.size());
	EXPECT_EQ(state.preset.load(recordReader), nullptr);
	std::int64_t left = 0;
	// A record that ends with the preset leaves rest empty.
	if (recordReader.bytesLeft(&left) && left > 0)
	{
		state.rest.resize(static_cast<std::size_t>(left));
		EXPECT_EQ(recordReader.read(state.rest.data(), static_cast<std::int32_t>(left)), nullptr);
	}
	return state;
}

// Wraps a finished record in the same chunk id decodeState() expects. It takes raw bytes, so
// records that no preset could produce can be packed too.
std::vector<std::uint8_t> compressed(const zem::CBuffer<std::uint8_t>& record)
{
	zem::CWriteSeqBuffer out;
	EXPECT_EQ(out.writeCompressedData(record, zem::CAudioPreset::kChunkId), nullptr);
	zem::CBuffer<std::uint8_t> bytes;
	out.takeData(bytes);
	return std::vector<std::uint8_t>(bytes.data(), bytes.data() + bytes.size());
}

// The inverse of decodeState(): preset first, then the rest untouched, then compression. A state
// changed in one field therefore still has a valid outer form.
std::vector<std::uint8_t> encodeState(const CStateRecord& state)
{
	zem::CWriteSeqBuffer writer;
	EXPECT_EQ(state.preset.save(writer), nullptr);
	if (!state.rest.empty())
	{
		EXPECT_EQ(writer.write(state.rest.data(), static_cast<std::int32_t>(state.rest.size())), nullptr);
	}
	zem::CBuffer<std::uint8_t> record;
	writer.takeData(record);
	return compressed(record);
}

// A value as presets hold it: a name, then real values, one list per group.
zem::CBuffer<std::uint8_t> realValue(const std::vector<std::vector<double>>& groups)
{
	// Goes through the real storage class, so the value's layout is right and only its numbers or
	// sizes are out of bounds.
	zem::CAudioParamStorage storage;
	storage.reset(1, zem::kParamDataReal, false, false);
	for (std::size_t g = 0; g < groups.size(); ++g)
	{
		zem::CAudioParamValueBlock block;
		block.group = static_cast<std::int32_t>(g);
		block.elementCount = static_cast<std::int32_t>(groups[g].size());
		block.isReplacing = true;
		// Borrowed from the caller's list, which lives until setValues() has returned.
		block.values = groups[g].data();
		storage.setValues(block);
	}
	zem::CWriteSeqBuffer writer;
	// The name comes before the values in the blob; its text plays no part in the checks.
	EXPECT_EQ(writer.writeString(zem::CString("crafted")), nullptr);
	EXPECT_EQ(storage.save(writer, -1), nullptr);
	zem::CBuffer<std::uint8_t> blob;
	writer.takeData(blob);
	return blob;
}

} // namespace

// States whose values the definitions cannot hold are refused whole and change nothing: routing
// beyond the channels, values out of range or not finite, more elements or groups than a
// parameter has, no values at all, a negative count, a program that does not exist.
TEST(CVSTModule, PluginBundleRefusesCraftedStatesAndChangesNothing)
{
	CStrictHost host;
	ASSERT_TRUE(host.load(ZEM_VST3_BUNDLE)) << host.violationText();
	auto* context = new CHostApplication();
	CInstance instance;
	ASSERT_TRUE(instance.open(host, context));
	// The saved state carries 0.3. The live value is moved to 0.6 before the refusals, so a state
	// applied even in part would show.
	ASSERT_EQ(instance.controller->setParamNormalized(3, 0.3), kResultOk);
	const std::vector<std::uint8_t> saved = stateOf(instance);
	const CStateRecord good = decodeState(saved);
	// The cases below assign by key. A key that is not in the map would add an entry of its own in
	// place of replacing the value meant.
	for (const char* key : {"io-params.out-routing", "io-params.in-routing", "modKespCompressor.threshold", "oversampling"})
		ASSERT_NE(good.preset.values.findValue(zem::CString(key)), nullptr) << key;
	const double nan = std::numeric_limits<double>::quiet_NaN();
	struct CCase
	{
		const char* name;
		const char* key;
		std::vector<std::vector<double>> groups;
	};
	std::vector<CCase> cases = {
		{"output routing 99", "io-params.out-routing", {{99, 2, 0, 0, 0, 0, 0, 0}}},
		{"input routing -1", "io-params.in-routing", {{-1, 2, 0, 0, 0, 0, 0, 0}}},
		{"input routing NaN", "io-params.in-routing", {{nan, 2, 0, 0, 0, 0, 0, 0}}},
		{"threshold 1e9", "modKespCompressor.threshold", {{1e9}}},
		{"threshold NaN", "modKespCompressor.threshold", {{nan}}},
		{"oversampling 99", "oversampling", {{99}}},
		{"100,000 elements", "modKespCompressor.threshold", {std::vector<double>(100000, -20.0)}},
		{"1,024 groups", "modKespCompressor.threshold", std::vector<std::vector<double>>(1024, {-20.0})},
	};
	std::vector<std::pair<std::string, std::vector<std::uint8_t>>> crafted;
	for (const CCase& c : cases)
	{
		// Each case starts from a copy of the good state, so the one replaced value is the only
		// reason to refuse it.
		CStateRecord state = good;
		state.preset.values[zem::CString(c.key)] = realValue(c.groups);
		crafted.emplace_back(c.name, encodeState(state));
	}
	CStateRecord empty = good;
	// The name and the program data stay, only the values are gone.
	empty.preset.values = zem::CAudioPreset::CValueMap();
	crafted.emplace_back("an empty record", encodeState(empty));
	{
		// Written by hand, since saving a preset cannot give a negative count: the name, then -1
		// in the four bytes where the number of values belongs.
		zem::CWriteSeqBuffer writer;
		EXPECT_EQ(writer.writeString(good.preset.name), nullptr);
		const std::int32_t count = -1;
		EXPECT_EQ(writer.write(&count, 4), nullptr);
		zem::CBuffer<std::uint8_t> record;
		writer.takeData(record);
		crafted.emplace_back("a count of -1", compressed(record));
	}
	CStateRecord program = good;
	// The selected program, then the program bank.
	ASSERT_GT(program.rest.size(), 8u);
	// The selected program's number is the four bytes at offset 4 of the rest. The bank has 14
	// programs, so 99 does not exist. memcpy is used because a byte vector promises no alignment
	// for an int.
	const std::int32_t missing = 99;
	std::memcpy(program.rest.data() + 4, &missing, 4);
	crafted.emplace_back("program 99", encodeState(program));

	ASSERT_EQ(instance.controller->setParamNormalized(3, 0.6), kResultOk);
	const std::vector<double> before = hostValues(instance);
	const std::vector<std::uint8_t> stateBefore = stateOf(instance);
	for (const auto& [name, bytes] : crafted)
	{
		// The answer alone is not enough: the host-visible values and the full saved state must
		// both equal what they were before.
		EXPECT_EQ(restore(instance, bytes), kResultFalse) << name;
		EXPECT_EQ(hostValues(instance), before) << name;
		EXPECT_EQ(stateOf(instance), stateBefore) << name;
	}
	// The untouched state still restores.
	EXPECT_EQ(restore(instance, encodeState(good)), kResultOk);
	EXPECT_DOUBLE_EQ(instance.controller->getParamNormalized(3), 0.3);
	EXPECT_TRUE(instance.close());
	EXPECT_EQ(context->release(), 0u);
	EXPECT_TRUE(host.unload());
}

namespace {

// Blocks of the session sine through an instance with the given channel counts; the output
// channels, in full. A bus of 0 channels is left out of the block.
std::vector<std::vector<double>> renderSine(CStrictHost& host, FUnknown* context, int inputs, int outputs)
{
	// Each call renders with an instance of its own, so no envelope or filter memory passes from
	// one layout to the next.
	CInstance instance;
	EXPECT_TRUE(instance.open(host, context));
	// Only one and two channels are told apart; any count other than 1 is offered as stereo.
	SpeakerArrangement ins[1] = {inputs == 1 ? SpeakerArrangement(0x1) : SpeakerArrangement(0x3)};
	SpeakerArrangement outs[1] = {outputs == 1 ? SpeakerArrangement(0x1) : SpeakerArrangement(0x3)};
	EXPECT_EQ(instance.processor->setBusArrangements(ins, 1, outs, 1), kResultTrue);
	// Done step by step because startProcessing() would set stereo buses and a limit of 256
	// frames.
	ProcessSetup setup{kRealtime, kSample32, 512, 48000.0};
	EXPECT_EQ(instance.processor->setupProcessing(setup), kResultOk);
	EXPECT_EQ(instance.component->setActive(1), kResultOk);
	EXPECT_EQ(instance.processor->setProcessing(1), kResultOk);
	EXPECT_EQ(instance.controller->setParamNormalized(3, 0.5), kResultOk);
	CProcessBuffers buffers(inputs, 0, outputs, 512, false);
	std::vector<std::vector<double>> out(static_cast<std::size_t>(outputs));
	// 24000 frames are not a multiple of 512, so 47 blocks run and each output channel ends up
	// with 24064 samples.
	for (std::int64_t at = 0; at < 24000; at += 512)
	{
		// Fills as many channels as there are; fillSessionSine() writes two and does not fit a
		// mono input.
		for (int c = 0; c < inputs; ++c)
			for (int i = 0; i < 512; ++i)
				buffers.setSample(0, c, i, 0.25 * std::sin(double((at + i) % 64) * (2.0 * M_PI / 64.0)));
		EXPECT_EQ(instance.processor->process(buffers.data()), kResultOk);
		for (int c = 0; c < outputs; ++c)
			for (int i = 0; i < 512; ++i)
				out[static_cast<std::size_t>(c)].push_back(buffers.sample(2, c, i));
	}
	EXPECT_TRUE(instance.close());
	return out;
}

} // namespace

// A mono track (one input, two outputs): both outputs carry the compressed channel, as a mono
// instance renders it.
TEST(CVSTModule, PluginBundleSpreadsAMonoTrackToBothOutputs)
{
	CStrictHost host;
	ASSERT_TRUE(host.load(ZEM_VST3_BUNDLE)) << host.violationText();
	auto* context = new CHostApplication();
	const std::vector<std::vector<double>> spread = renderSine(host, context, 1, 2);
	const std::vector<std::vector<double>> mono = renderSine(host, context, 1, 1);
	ASSERT_EQ(spread.size(), 2u);
	ASSERT_EQ(mono.size(), 1u);
	double peak = 0.0;
	// The first 4800 samples, 100 ms at 48 kHz, are left out of the comparison.
	for (std::size_t i = 4800; i < mono[0].size(); ++i)
	{
		ASSERT_NEAR(spread[0][i], mono[0][i], 1e-12) << i;
		ASSERT_NEAR(spread[1][i], mono[0][i], 1e-12) << i;
		peak = std::max(peak, std::fabs(mono[0][i]));
	}
	// Makes sure that the equal channels are not just silent; the input's peak is 0.25.
	EXPECT_GT(peak, 0.05);
	EXPECT_EQ(context->release(), 0u);
	EXPECT_TRUE(host.unload());
}

// Every output channel the host hands over is written in every block: without an input bus, and
// past the channels the engine counts (the host's stale buffers must not play).
TEST(CVSTModule, PluginBundleWritesEveryOutputChannel)
{
	CStrictHost host;
	ASSERT_TRUE(host.load(ZEM_VST3_BUNDLE)) << host.violationText();
	auto* context = new CHostApplication();
	CInstance instance;
	ASSERT_TRUE(instance.open(host, context));
	ASSERT_TRUE(instance.startProcessing(48000.0, kSample32));
	// The instance is set up for stereo, so 2 matches the layout and 18 goes far beyond it. The
	// same instance serves both.
	for (const int outputs : {2, 18})
	{
		CProcessBuffers buffers(0, 0, outputs, 256, false);
		// Takes the input side away entirely, so the block reaches the plug-in with no input bus
		// and no pointer to one.
		buffers.data().numInputs = 0;
		buffers.data().inputs = nullptr;
		for (int block = 0; block < 4; ++block)
		{
			// Every output sample starts at 7.0, standing for what an earlier block left behind.
			// It is refilled before each call, because the previous one has overwritten it.
			for (int c = 0; c < outputs; ++c)
				for (int i = 0; i < 256; ++i)
					buffers.setSample(2, c, i, 7.0);
			ASSERT_EQ(instance.processor->process(buffers.data()), kResultOk);
			for (int c = 0; c < outputs; ++c)
				for (int i = 0; i < 256; ++i)
					ASSERT_LT(std::fabs(buffers.sample(2, c, i)), 1e-3) << outputs << " channel " << c << " sample " << i;
		}
	}
	EXPECT_TRUE(instance.close());
	EXPECT_EQ(context->release(), 0u);
	EXPECT_TRUE(host.unload());
}

} // namespace
} // namespace ZEM_UNITY_ID
