// The instance's lifecycle against a host's audio thread: initialize, terminate, the activation
// and processing switches while a block is inside process(), and the work put off meanwhile.
#include "Audio/VST/CAudioWrapperVST3.h"
#include "CStandInEngine.h"
#include "CStrictHost.h"
#include "Platform/CMainLoop.h"
#include "support/HeldParameterChanges.h"
#include "support/LogCapture.h"
#include "support/ThreadTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using namespace zem::vst;
using zem_test::CHeldParameterChanges;
using zem_test::CLogCapture;
using zem_test::CStandInEngine;
using namespace zem::vst3host;

// The stand-in engine with what the product's engine adds around it: the main thread's work
// (counted), and a task thread of its own that ticks the adapter until stopThreads. An
// activation can be held inside until the engine is asked to stop its threads.
class CTaskedEngine final : public CStandInEngine
{
public:
	static CVSTEngine* create() { return new CTaskedEngine(); }
	~CTaskedEngine() override { stopThreads(); }

	[[nodiscard]] CErrorChain* init(CVSTEngineHost& host) override
	{
		m_adapter = &host;
		return CStandInEngine::init(host);
	}
	void runMainThreadTasks() override { m_tasksRun.fetch_add(1); }
	// The next time the calling thread reads the parameter count, `hook` runs first (once).
	void onNextParamCount(std::function<void()> hook)
	{
		m_paramCountHook = std::move(hook);
		m_hookThread.store(std::this_thread::get_id());
	}
	vst::int32 hostParamCount() const override
	{
		if (m_hookThread.load() == std::this_thread::get_id())
		{
			m_hookThread.store(std::thread::id());
			const std::function<void()> hook = std::move(m_paramCountHook);
			hook();
		}
		return CStandInEngine::hostParamCount();
	}
	void activate() override
	{
		m_tasksAtActivation.store(m_tasksRun.load());
		if (m_isActivationHeld.exchange(false))
		{
			m_activationEntered.store(true);
			waitFor(m_isStopAsked);
			m_activationEnded.store(true);
		}
		CStandInEngine::activate();
	}
	void stopThreads() override
	{
		m_isStopAsked.store(true);
		if (m_thread.joinable())
			m_thread.join();
	}

	// One tick on a thread that is not the main thread, as the task thread gives it.
	void tickOnAnotherThread()
	{
		std::thread task([this] { m_adapter->onTaskThreadTick(); });
		task.join();
	}
	// The task thread ticks until stopThreads.
	void startTicking()
	{
		m_thread = std::thread([this] {
			while (!m_isStopAsked.load())
			{
				m_adapter->onTaskThreadTick();
				std::this_thread::yield();
			}
		});
	}
	int tasksRun() const { return m_tasksRun.load(); }
	int tasksAtActivation() const { return m_tasksAtActivation.load(); }
	// The next activation stays inside until the threads are asked to stop.
	void holdNextActivation() { m_isActivationHeld.store(true); }
	// The flags outlive the engine: the instance deletes it.
	struct CActivationMarks
	{
		std::atomic<bool>* entered;
		std::atomic<bool>* ended;
	};
	CActivationMarks marks() { return {&m_activationEntered, &m_activationEnded}; }

	static bool waitFor(const std::atomic<bool>& flag)
	{
		const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
		while (!flag.load() && std::chrono::steady_clock::now() < deadline)
			std::this_thread::sleep_for(std::chrono::milliseconds(1));
		return flag.load();
	}

private:
	CVSTEngineHost* m_adapter = nullptr;
	mutable std::function<void()> m_paramCountHook;
	mutable std::atomic<std::thread::id> m_hookThread{};
	std::atomic<int> m_tasksRun{0};
	std::atomic<int> m_tasksAtActivation{-1};
	std::atomic<bool> m_isActivationHeld{false};
	std::atomic<bool> m_isStopAsked{false};
	std::thread m_thread;
	// Static: read after the instance has deleted the engine.
	static inline std::atomic<bool> m_activationEntered{false};
	static inline std::atomic<bool> m_activationEnded{false};
};

// One instance on the tasked engine, initialised, set up for 48 kHz stereo, active and
// processing, as a host without a run loop for the plug-in has it.
class CInstance
{
public:
	CInstance()
	{
		m_previousFactory = vstEngineFactory();
		setVSTEngineFactory(&CTaskedEngine::create);
		m_unknown = CAudioWrapperVST3::create();
		wrapper = static_cast<CAudioWrapperVST3*>(static_cast<CVSTComponentPart*>(static_cast<IComponent*>(m_unknown)));
		host = new CHostApplication();
		EXPECT_EQ(component()->initialize(host), kResultOk);
		ProcessSetup setup{kRealtime, kSample32, 128, 48000.0};
		EXPECT_EQ(processor()->setupProcessing(setup), kResultOk);
		EXPECT_EQ(component()->setActive(1), kResultOk);
		EXPECT_EQ(processor()->setProcessing(1), kResultOk);
	}
	~CInstance()
	{
		if (m_unknown != nullptr)
		{
			component()->terminate();
			EXPECT_EQ(m_unknown->release(), 0u);
		}
		EXPECT_EQ(host->release(), 0u);
		setVSTEngineFactory(m_previousFactory);
	}
	CInstance(const CInstance&) = delete;
	CInstance& operator=(const CInstance&) = delete;

	IComponent* component() const { return static_cast<IComponent*>(static_cast<CVSTComponentPart*>(wrapper)); }
	IAudioProcessor* processor() const { return static_cast<IAudioProcessor*>(wrapper); }
	IEditController* controller() const { return static_cast<IEditController*>(static_cast<CVSTControllerPart*>(wrapper)); }
	CTaskedEngine& engine() const { return *static_cast<CTaskedEngine*>(wrapper->engine()); }
	// The host lets the instance go without terminate.
	void releaseWithoutTerminate()
	{
		EXPECT_EQ(m_unknown->release(), 0u);
		m_unknown = nullptr;
		wrapper = nullptr;
	}

	CAudioWrapperVST3* wrapper = nullptr;
	CHostApplication* host = nullptr;

private:
	CVSTEngineFactory m_previousFactory = nullptr;
	FUnknown* m_unknown = nullptr;
};

// A block on a host's audio thread of its own, held inside process() until let go.
class CHeldBlock
{
public:
	CHeldBlock(CInstance& instance, IParameterChanges& changes) : m_held(changes)
	{
		m_buffers.data().inputParameterChanges = &m_held;
		m_thread = std::thread([this, &instance] {
			m_result = instance.processor()->process(m_buffers.data());
			m_hasReturned.store(true);
		});
		m_isHeld = m_held.waitUntilHeld();
	}
	~CHeldBlock() { end(); }
	CHeldBlock(const CHeldBlock&) = delete;
	CHeldBlock& operator=(const CHeldBlock&) = delete;

	bool isHeld() const { return m_isHeld; }
	void letGo() { m_held.letGo(); }
	// Lets it go and waits (10 s at most) until process() returned, without joining.
	bool letGoAndWaitForItsEnd()
	{
		m_held.letGo();
		return CTaskedEngine::waitFor(m_hasReturned);
	}
	// Lets it go and waits until process() returned.
	tresult end()
	{
		m_held.letGo();
		if (m_thread.joinable())
			m_thread.join();
		return m_result;
	}

private:
	CHeldParameterChanges m_held;
	CProcessBuffers m_buffers{2, 0, 2, 128, false};
	std::thread m_thread;
	bool m_isHeld = false;
	tresult m_result = kResultFalse;
	std::atomic<bool> m_hasReturned{false};
};

bool hasExpiredWait(const CLogCapture& log)
{
	for (const std::string& line : log.lines)
		if (line.find("did not end within") != std::string::npos)
			return true;
	return false;
}

} // namespace

// A host switches processing off on its main thread while a block stays inside process() (an
// engine with nothing lighter deactivates for it). The call waits for nothing: it is put off as
// an activation is, and returns while the block is still held (no wait of the host's calls
// expires). It is not lost: the next block takes it at its start.
ZEM_THREAD_TEST(CAudioWrapperVST3, ProcessingOffBesideAHeldBlockIsPutOffWithoutAWait)
{
	ASSERT_EQ(CMainLoop::main(), nullptr);
	CInstance instance;
	auto* nothing = new CParameterChanges();
	{
		CLogCapture log;
		CHeldBlock block(instance, *nothing);
		ASSERT_TRUE(block.isHeld());
		EXPECT_EQ(instance.processor()->setProcessing(0), kResultOk);
		const bool isActiveBesideTheBlock = instance.engine().isActive();
		const bool hasWaited = hasExpiredWait(log);
		EXPECT_EQ(block.end(), kResultOk);
		EXPECT_FALSE(hasWaited) << "processing off waited for the held block";
		EXPECT_TRUE(isActiveBesideTheBlock) << "processing switched off beside the block";
		CProcessBuffers next{2, 0, 2, 128, false};
		EXPECT_EQ(instance.processor()->process(next.data()), kResultOk);
		EXPECT_FALSE(instance.engine().isActive()) << "the switch was lost";
	}
	EXPECT_EQ(nothing->release(), 0u);
}

// A host terminates and initialises the instance again, round after round, while its audio
// thread keeps calling process() (a host bug): every call returns, blocks touch nothing of the
// instance while it is not initialised, and once set up and activated again it plays. The
// adapter's record of the main thread, which every block reads, is written by each initialize
// (ThreadSanitizer reports a plain one).
ZEM_THREAD_TEST(CAudioWrapperVST3, InitializeAgainBesidePlaybackPlaysAgain)
{
	ASSERT_EQ(CMainLoop::main(), nullptr);
	CInstance instance;
	std::atomic<bool> isStopping{false};
	std::atomic<int> failedBlocks{0};
	// Blocks that ran the engine, as the audio thread counts them.
	std::atomic<int> engineBlocks{0};
	std::thread audio([&] {
		CProcessBuffers buffers(2, 0, 2, 64, false);
		while (!isStopping.load())
		{
			if (instance.processor()->process(buffers.data()) != kResultOk)
				failedBlocks.fetch_add(1);
			engineBlocks.store(instance.engine().blockCount());
			std::this_thread::yield();
		}
	});
	ProcessSetup setup{kRealtime, kSample32, 64, 48000.0};
	for (int round = 0; round < 20; ++round)
	{
		EXPECT_EQ(instance.component()->terminate(), kResultOk);
		EXPECT_EQ(instance.component()->initialize(instance.host), kResultOk);
		EXPECT_EQ(instance.processor()->setupProcessing(setup), kResultOk);
		EXPECT_EQ(instance.component()->setActive(1), kResultOk);
	}
	const int before = engineBlocks.load();
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while (engineBlocks.load() < before + 5 && std::chrono::steady_clock::now() < deadline)
		std::this_thread::sleep_for(std::chrono::milliseconds(1));
	isStopping.store(true);
	audio.join();
	EXPECT_GE(engineBlocks.load(), before + 5) << "the instance does not play again";
	EXPECT_EQ(failedBlocks.load(), 0);
}

// A terminate whose wait for a block inside process() expires (shortened here) leaves that
// block the host parameters it reads; the host initialises the instance again, and the block
// goes on with its automation in the middle of that initialize (once it reads the parameter
// count). The block's parameters are not freed or replaced beneath it: the initialize takes them
// over, and the block's values reach both the host parameters and the engine.
ZEM_THREAD_TEST(CAudioWrapperVST3, AnInitializeAfterAnExpiredTerminateKeepsTheParametersABlockReads)
{
	ASSERT_EQ(CMainLoop::main(), nullptr);
	CInstance instance;
	instance.wrapper->setGraphWaitBound(std::chrono::milliseconds(20));
	auto* automation = new CParameterChanges();
	automation->addQueue(1, {{0, 0.25}});
	automation->addQueue(2, {{64, 0.75}});
	{
		CLogCapture log;
		CHeldBlock block(instance, *automation);
		ASSERT_TRUE(block.isHeld());
		EXPECT_EQ(instance.component()->terminate(), kResultOk);
		EXPECT_TRUE(hasExpiredWait(log)) << "the block did not outlast the terminate's wait";
		const CVSTParameter* gain = instance.wrapper->parameters().at(1);
		ASSERT_NE(gain, nullptr) << "the parameters went with the block inside";
		bool hasBlockEnded = false;
		instance.engine().onNextParamCount([&] { hasBlockEnded = block.letGoAndWaitForItsEnd(); });
		EXPECT_EQ(instance.component()->initialize(instance.host), kResultOk);
		EXPECT_TRUE(hasBlockEnded);
		EXPECT_EQ(block.end(), kResultOk);
		EXPECT_EQ(instance.wrapper->parameters().at(1), gain) << "the block's parameters were replaced";
	}
	EXPECT_EQ(instance.controller()->getParameterCount(), 4);
	EXPECT_DOUBLE_EQ(instance.controller()->getParamNormalized(1), 0.25);
	EXPECT_DOUBLE_EQ(instance.engine().paramValue(1), 0.25);
	EXPECT_DOUBLE_EQ(instance.controller()->getParamNormalized(2), 0.75);
	EXPECT_DOUBLE_EQ(instance.engine().paramValue(2), 0.75);
	EXPECT_EQ(automation->release(), 0u);
}

// A host deactivates, turns the side-chain on and activates again while a block is inside
// process(), with no run loop for the plug-in: the activation is put off and runs on the engine's
// task thread. It builds the graph for the host's new buses, after the main thread's work, as an
// activation on the main thread does.
ZEM_THREAD_TEST(CAudioWrapperVST3, APutOffActivationOnTheTaskThreadTakesTheNewBusesAndTheMainThreadsWork)
{
	ASSERT_EQ(CMainLoop::main(), nullptr);
	CInstance instance;
	ASSERT_EQ(instance.engine().totalInputs(), 2);
	EXPECT_EQ(instance.component()->setActive(0), kResultOk);
	SpeakerArrangement ins[2] = {speaker::kStereo, speaker::kStereo};
	SpeakerArrangement outs[1] = {speaker::kStereo};
	EXPECT_EQ(instance.processor()->setBusArrangements(ins, 2, outs, 1), kResultTrue);
	EXPECT_EQ(instance.component()->activateBus(kAudio, kInput, 1, 1), kResultOk);
	auto* nothing = new CParameterChanges();
	{
		CHeldBlock block(instance, *nothing);
		ASSERT_TRUE(block.isHeld());
		const int tasksBefore = instance.engine().tasksRun();
		EXPECT_EQ(instance.component()->setActive(1), kResultOk);
		const bool isPutOff = !instance.engine().isActive();
		EXPECT_EQ(block.end(), kResultOk);
		EXPECT_TRUE(isPutOff) << "activated beside the held block";
		instance.engine().tickOnAnotherThread();
		EXPECT_TRUE(instance.engine().isActive());
		EXPECT_GT(instance.engine().tasksAtActivation(), tasksBefore) << "the main thread's work was skipped";
	}
	EXPECT_EQ(instance.engine().totalInputs(), 4);
	EXPECT_EQ(instance.engine().sidechainChannels(), 2);
	EXPECT_EQ(instance.engine().outputChannels(), 2);
	EXPECT_EQ(nothing->release(), 0u);
}

// A host lets the instance go without terminate while the engine's task thread runs an
// activation put off beside a block: the instance's end waits until that work is over, before
// anything it reaches goes.
ZEM_THREAD_TEST(CAudioWrapperVST3, ReleasedWithoutTerminateWhileTheTaskThreadActivates)
{
	ASSERT_EQ(CMainLoop::main(), nullptr);
	CInstance instance;
	const CTaskedEngine::CActivationMarks marks = instance.engine().marks();
	marks.entered->store(false);
	marks.ended->store(false);
	EXPECT_EQ(instance.component()->setActive(0), kResultOk);
	auto* nothing = new CParameterChanges();
	{
		CHeldBlock block(instance, *nothing);
		ASSERT_TRUE(block.isHeld());
		EXPECT_EQ(instance.component()->setActive(1), kResultOk);
		EXPECT_EQ(block.end(), kResultOk);
	}
	instance.engine().holdNextActivation();
	instance.engine().startTicking();
	ASSERT_TRUE(CTaskedEngine::waitFor(*marks.entered)) << "the task thread did not take the activation";
	instance.releaseWithoutTerminate();
	EXPECT_TRUE(marks.ended->load());
	EXPECT_EQ(nothing->release(), 0u);
}

} // namespace ZEM_UNITY_ID
