#include "Audio/VST/CAudioWrapperVST3.h"
#include "Audio/VST/CVSTModule.h"
#include "Audio/VST/VSTStrings.h"
#include "CStrictHost.h"
#include "Core/CApplication.h"
#include "support/AllocationHook.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <dirent.h>

using namespace zem::vst;
using namespace zem::vst3host;

namespace {

int threadCount()
{
	DIR* tasks = opendir("/proc/self/task");
	if (tasks == nullptr)
		return -1;
	int count = 0;
	while (dirent* entry = readdir(tasks))
		if (entry->d_name[0] != '.')
			++count;
	closedir(tasks);
	return count;
}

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
	IComponent* component = nullptr;
	IAudioProcessor* processor = nullptr;
	IEditController* controller = nullptr;

	bool open(CStrictHost& host, FUnknown* context)
	{
		component = host.createComponent();
		if (component == nullptr)
			return false;
		// Hosts initialise a single object twice: as component and as controller.
		if (component->initialize(context) != kResultOk)
			return false;
		controller = query<IEditController>(component);
		processor = query<IAudioProcessor>(component);
		return controller != nullptr && processor != nullptr && controller->initialize(context) == kResultOk;
	}

	bool startProcessing(double rate, int32 sampleSize)
	{
		SpeakerArrangement ins[2] = {0x3, 0};
		SpeakerArrangement outs[1] = {0x3};
		if (processor->setBusArrangements(ins, 2, outs, 1) != kResultTrue)
			return false;
		ProcessSetup setup{kRealtime, sampleSize, 256, rate};
		return processor->setupProcessing(setup) == kResultOk && component->setActive(1) == kResultOk &&
			   processor->setProcessing(1) == kResultOk;
	}

	// Stops, terminates twice and releases every reference; true when the last release freed it.
	bool close()
	{
		bool freed = true;
		if (processor != nullptr)
		{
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
			freed = component->release() == 0;
		}
		component = nullptr;
		processor = nullptr;
		controller = nullptr;
		return freed;
	}
};

// A block of a 441 Hz sine on both channels.
void fillSine(CProcessBuffers& buffers, int frames)
{
	for (int c = 0; c < 2; ++c)
		for (int i = 0; i < frames; ++i)
			buffers.setSample(0, c, i, 0.5 * std::sin(i * 0.0628));
}

} // namespace

TEST(CVSTModule, TestBundleLoadsScansProcessesAndUnloads)
{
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
	state->rewind();
	EXPECT_EQ(instance.controller->setComponentState(state), kResultOk);
	ASSERT_TRUE(instance.startProcessing(48000.0, kSample32));

	// Nulls for changes, events and context; a zero-sample flush; 32- and 64-bit blocks.
	CProcessBuffers buffers(2, 0, 2, 256, false);
	fillSine(buffers, 256);
	host.checkResult(instance.processor->process(buffers.data()), "process");
	EXPECT_NEAR(buffers.sample(2, 0, 100), buffers.sample(0, 0, 100), 1e-6);
	buffers.setFrames(0);
	EXPECT_EQ(instance.processor->process(buffers.data()), kResultOk);
	ProcessData nothing{};
	EXPECT_EQ(instance.processor->process(nothing), kResultOk);
	instance.processor->setProcessing(0);
	instance.component->setActive(0);
	ASSERT_EQ(instance.processor->canProcessSampleSize(kSample64), kResultTrue);
	ASSERT_TRUE(instance.startProcessing(48000.0, kSample64));
	CProcessBuffers doubles(2, 0, 2, 256, true);
	fillSine(doubles, 256);
	EXPECT_EQ(instance.processor->process(doubles.data()), kResultOk);
	EXPECT_NEAR(doubles.sample(2, 1, 200), doubles.sample(0, 1, 200), 1e-12);
	EXPECT_EQ(instance.processor->getTailSamples(), 19200u);

	String128 text;
	std::memset(text, 0xFF, sizeof(text));
	ASSERT_EQ(instance.controller->getParamStringByValue(0, 0.0, text), kResultOk);
	EXPECT_TRUE(CStrictHost::isTerminated(text, 128));
	EXPECT_EQ(std::u16string(text), u"Off");

	EXPECT_EQ(instance.controller->setComponentHandler(nullptr), kResultOk);
	EXPECT_TRUE(instance.close());
	EXPECT_EQ(state->release(), 0u);
	EXPECT_EQ(handler->release(), 0u);
	EXPECT_EQ(context->release(), 0u);
	EXPECT_EQ(liveHostObjects(), hostObjectsBefore);
	EXPECT_TRUE(host.unload());
	EXPECT_TRUE(host.violations().empty()) << host.violationText();
	EXPECT_EQ(threadCount(), threadsBefore);
}

TEST(CVSTModule, StateGivesIdenticalOutputOnAFreshInstance)
{
	CStrictHost host;
	ASSERT_TRUE(host.load(ZEM_VST3_STANDIN_BUNDLE)) << host.violationText();
	auto* context = new CHostApplication();
	std::vector<double> rendered[2];
	std::vector<std::uint8_t> saved;
	for (int run = 0; run < 2; ++run)
	{
		CInstance instance;
		ASSERT_TRUE(instance.open(host, context));
		if (run == 0)
		{
			ASSERT_EQ(instance.controller->setParamNormalized(1, 0.3), kResultOk);
			ASSERT_EQ(instance.controller->setParamNormalized(2, 0.6), kResultOk);
			auto* stream = new CMemoryStream();
			ASSERT_EQ(instance.component->getState(stream), kResultOk);
			saved = stream->bytes();
			stream->release();
		}
		else
		{
			auto* stream = new CMemoryStream(saved);
			ASSERT_EQ(instance.component->setState(stream), kResultOk);
			stream->rewind();
			EXPECT_EQ(instance.controller->setComponentState(stream), kResultOk);
			stream->release();
			EXPECT_DOUBLE_EQ(instance.controller->getParamNormalized(1), 0.3);
		}
		ASSERT_TRUE(instance.startProcessing(44100.0, kSample32));
		CProcessBuffers buffers(2, 0, 2, 256, false);
		fillSine(buffers, 256);
		ASSERT_EQ(instance.processor->process(buffers.data()), kResultOk);
		for (int i = 0; i < 256; ++i)
			rendered[run].push_back(buffers.sample(2, 0, i));
		EXPECT_TRUE(instance.close());
	}
	EXPECT_EQ(rendered[0], rendered[1]);
	EXPECT_NE(rendered[0][10], 0.0);
	context->release();
	EXPECT_TRUE(host.unload());
	EXPECT_TRUE(host.violations().empty()) << host.violationText();
}

TEST(CVSTModule, HundredInstanceCyclesLeaveNothingBehind)
{
	const int threadsBefore = threadCount();
	CStrictHost host;
	ASSERT_TRUE(host.load(ZEM_VST3_STANDIN_BUNDLE)) << host.violationText();
	auto* context = new CHostApplication();
	for (int cycle = 0; cycle < 100; ++cycle)
	{
		CInstance instance;
		ASSERT_TRUE(instance.open(host, context));
		ASSERT_TRUE(instance.startProcessing(48000.0, kSample32));
		CProcessBuffers buffers(2, 0, 2, 64, false);
		ASSERT_EQ(instance.processor->process(buffers.data()), kResultOk);
		ASSERT_TRUE(instance.close()) << cycle;
	}
	EXPECT_EQ(context->release(), 0u);
	EXPECT_TRUE(host.unload());
	EXPECT_TRUE(host.violations().empty()) << host.violationText();
	EXPECT_EQ(threadCount(), threadsBefore);
}

TEST(CVSTModule, ProcessThroughTheModuleAllocatesNothing)
{
	if (!zem_test::allocationHookActive())
		GTEST_SKIP() << "the allocation hook is not built into this tree";
	CStrictHost host;
	ASSERT_TRUE(host.load(ZEM_VST3_STANDIN_BUNDLE)) << host.violationText();
	auto* context = new CHostApplication();
	CInstance instance;
	ASSERT_TRUE(instance.open(host, context));
	ASSERT_TRUE(instance.startProcessing(48000.0, kSample32));
	auto* changes = new CParameterChanges();
	std::vector<std::pair<int32, double>> points;
	for (int i = 0; i < 64; ++i)
		points.emplace_back(i, i / 64.0);
	changes->addQueue(1, points);
	changes->addQueue(2, points);
	CProcessBuffers buffers(2, 0, 2, 128, false);
	buffers.data().inputParameterChanges = changes;
	{
		zem_test::CAllocationScope scope;
		for (int i = 0; i < 100; ++i)
			ASSERT_EQ(instance.processor->process(buffers.data()), kResultOk);
		EXPECT_EQ(scope.counts().heapCalls, 0u);
		EXPECT_EQ(scope.counts().mutexWaits, 0u);
	}
	changes->release();
	EXPECT_TRUE(instance.close());
	context->release();
	EXPECT_TRUE(host.unload());
}

// The plug-in's own bundle: it scans, but an instance cannot start until its engine exists.
TEST(CVSTModule, PluginBundleScansWithoutItsEngine)
{
	CStrictHost host;
	ASSERT_TRUE(host.load(ZEM_VST3_BUNDLE)) << host.violationText();
	host.checkFactory();
	PClassInfo info{};
	ASSERT_EQ(host.factory()->getClassInfo(0, &info), kResultOk);
	EXPECT_STREQ(info.name, "Kesp Compressor");
	IComponent* component = host.createComponent();
	ASSERT_NE(component, nullptr);
	EXPECT_EQ(component->initialize(nullptr), kResultFalse);
	EXPECT_EQ(component->release(), 0u);
	EXPECT_TRUE(host.unload());
	EXPECT_TRUE(host.violations().empty()) << host.violationText();
}

TEST(CVSTModule, NoFactoryWithoutAnApplication)
{
	zem::CApplication* application = zem::theApplication;
	zem::theApplication = nullptr;
	EXPECT_EQ(zem::CVSTModule::factory(nullptr), nullptr);
	zem::theApplication = application;
}

TEST(CVSTModule, EntryAndExitNest)
{
	const int before = zem::CVSTModule::entryCount();
	EXPECT_TRUE(zem::CVSTModule::enter(nullptr));
	EXPECT_TRUE(zem::CVSTModule::enter(nullptr));
	EXPECT_TRUE(zem::CVSTModule::exit());
	EXPECT_TRUE(zem::CVSTModule::exit());
	EXPECT_EQ(zem::CVSTModule::entryCount(), before);
	if (before == 0)
	{
		EXPECT_FALSE(zem::CVSTModule::exit());
	}
}

// The last exit tells the host that one of the module's objects is still alive.
TEST(CVSTModule, LastExitReportsObjectsStillAlive)
{
	if (zem::CVSTModule::entryCount() != 0)
		GTEST_SKIP() << "the module is entered elsewhere in this process";
	FUnknown* instance = zem::CAudioWrapperVST3::create();
	ASSERT_TRUE(zem::CVSTModule::enter(nullptr));
	EXPECT_FALSE(zem::CVSTModule::exit());
	EXPECT_EQ(instance->release(), 0u);
	ASSERT_TRUE(zem::CVSTModule::enter(nullptr));
	EXPECT_TRUE(zem::CVSTModule::exit());
}
