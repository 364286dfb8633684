#include "Audio/CAudioBufferCache.h"
#include "Audio/CAudioThread.h"
#include "Audio/CAudioVizDataMeter.h"
#include "Audio/CAudioVizDataPool.h"
#include "Audio/CAudioVizDataSpectrum.h"
#include "Audio/CAudioVizQueue.h"
#include "Audio/CAudioParamChangeList.h"
#include "Audio/CAudioProcessContext.h"
#include "Audio/Processes/CModMeter.h"
#include "Audio/Processes/CMeterLane.h"
#include "Audio/Processes/CModMeterModule.h"
#include "Audio/Processes/CModSpectrumFrame.h"
#include "support/ModuleChain.h"
#include "support/AllocationHook.h"
#include "support/DisplayWorkerRig.h"
#include "support/ModuleHarness.h"
#include "support/VizCollectorFixture.h"
#include "support/ThreadTest.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using Meter = CModMeterModule;

namespace {

constexpr double kRate = 48000.0;

struct CMeterReading
{
	double level;
	double peak;
	double time;
};

// A meter module publishing into a listened stream of a collector.
class CModMeterModuleTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		instance = tree.makeInstance("inst");
		entry = instance.viz->acquireVizEntry(CString("inst.modMeterIn"));
		instance.viz->addVizListener(entry);
		instance.viz->processVizBlock(false);
	}
	void TearDown() override { instance.viz->clearVizData(); }

	// Connects the harness's module, sets its flags and runs the first update.
	void attach(zem_test::CModuleHarness<Meter>& h, bool isDiff = false, bool isCompression = false)
	{
		h.module.env = instance.env;
		h.module.vizCollector = instance.viz;
		h.module.vizEntry = entry;
		h.module.isDiff = isDiff;
		h.module.isCompression = isCompression;
		h.module.init();
		h.update(true);
	}
	void feed(zem_test::CModuleHarness<Meter>& h, const std::vector<double>& samples, std::int32_t block = 512)
	{
		for (std::size_t start = 0; start < samples.size(); start += static_cast<std::size_t>(block))
		{
			const auto n = static_cast<std::int32_t>(std::min<std::size_t>(block, samples.size() - start));
			h.runBlock(samples.data() + start, n);
		}
	}
	std::vector<CMeterReading> readings()
	{
		zem_test::CVizBody body;
		zem_test::requestVizData(instance.viz, body);
		std::vector<CMeterReading> result;
		if (const zem_test::CVizRecord* record = body.find("inst.modMeterIn"))
			for (CAudioVizData* packet : record->packets)
			{
				auto* meter = static_cast<CAudioVizDataMeter*>(packet);
				result.push_back({meter->level, meter->peak, meter->time});
			}
		return result;
	}

	zem_test::CVizTree tree;
	zem_test::CVizInstance instance;
	CAudioVizEntry* entry = nullptr;
};

std::vector<double> sine(double seconds, double amplitude = 1.0, double freq = 997.0)
{
	std::vector<double> samples(static_cast<std::size_t>(seconds * kRate));
	for (std::size_t i = 0; i < samples.size(); ++i)
		samples[i] = amplitude * std::sin(2.0 * std::numbers::pi * freq * static_cast<double>(i) / kRate);
	return samples;
}

} // namespace

TEST(CModMeterModule, FrameLengthFollowsTheFixedOrTheEditorsRate)
{
	struct Case
	{
		const char* fps;
		double envRate;
		bool fixed;
		std::int32_t length;
	};
	const Case cases[] = {
		{"6", 30.0, true, 8000},
		{"x", 60.0, true, 1600},
		{"-2", 60.0, true, 1600},
		{"", 60.0, false, 800},
		{"", 7.0, false, 6858},
		{"", 5000.0, false, 32},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(c.fps);
		zem_test::CModuleHarness<Meter> h(kRate);
		CAudioEnv env;
		env.frameRate = c.envRate;
		h.module.env = &env;
		h.module.initFrameRate(CString(c.fps));
		EXPECT_EQ(h.module.hasFixedRate, c.fixed);
		h.update(true);
		EXPECT_EQ(h.module.frameLength, c.length);
	}
}

TEST_F(CModMeterModuleTest, AFullScaleSineReadsAsItsRmsAndPeak)
{
	zem_test::CModuleHarness<Meter> h(kRate);
	h.set(Meter::kKeyRmsTime, 0.1);
	h.set(Meter::kKeyRelease, 0.5);
	h.set(Meter::kKeyGain, 1.0);
	attach(h);
	// At 4 kHz the 100 ms smoothing leaves a ripple of about 0.0005 on the mean square.
	feed(h, sine(2.0, 1.0, 4000.0));
	const std::vector<CMeterReading> got = readings();
	ASSERT_GE(got.size(), 50u);
	EXPECT_NEAR(got.back().level, std::sqrt(0.5), 0.001);
	EXPECT_NEAR(got.back().peak, 1.0, 0.001);
}

TEST_F(CModMeterModuleTest, EachCompletedFrameIsOnePacketStampedAtItsCentre)
{
	zem_test::CModuleHarness<Meter> h(kRate);
	instance.env->time = 1.0;
	instance.env->frameRate = 100.0;
	attach(h);
	feed(h, std::vector<double>(400, 0.5), 400);
	EXPECT_TRUE(readings().empty());
	feed(h, std::vector<double>(1100, 0.5), 1100);
	const std::vector<CMeterReading> got = readings();
	ASSERT_EQ(got.size(), 3u);
	for (int i = 0; i < 3; ++i)
		EXPECT_NEAR(got[i].time, 1.0 + (240.0 + 480.0 * i) / kRate, 1e-12) << i;
}

TEST_F(CModMeterModuleTest, EqualInputsOfTheDifferenceMeterReadOne)
{
	zem_test::CModuleHarness<Meter> h(kRate);
	h.set(Meter::kKeyRmsTime, 3.0);
	attach(h, true);
	feed(h, sine(1.0, 0.3));
	const std::vector<CMeterReading> got = readings();
	ASSERT_FALSE(got.empty());
	EXPECT_NEAR(got.back().level, 1.0, 1e-9);
	EXPECT_NEAR(got.back().peak, 1.0, 1e-9);
}

TEST_F(CModMeterModuleTest, TheCompressionMeterTracksTheGainOrItsDeparture)
{
	{
		zem_test::CModuleHarness<Meter> h(kRate);
		h.set(Meter::kKeyRmsTime, 0.01);
		h.set(Meter::kKeyPeakTime, 0.1);
		attach(h, false, true);
		feed(h, std::vector<double>(static_cast<std::size_t>(kRate), 0.5));
		const CMeterReading last = readings().back();
		EXPECT_NEAR(last.level, 0.5, 1e-6);
		EXPECT_NEAR(last.peak, 0.5, 1e-6);
	}
	{
		zem_test::CModuleHarness<Meter> h(kRate);
		h.set(Meter::kKeyRmsTime, 0.01);
		h.set(Meter::kKeyPeakTime, 0.025);
		h.set(Meter::kKeyBiasTime, 0.2);
		h.set(Meter::kKeyUseBias, 1.0);
		attach(h, false, true);
		feed(h, std::vector<double>(static_cast<std::size_t>(5 * 0.2 * kRate), 0.5));
		const CMeterReading last = readings().back();
		EXPECT_NEAR(last.level, 1.0, 0.001);
		EXPECT_NEAR(last.peak, 1.0, 0.001);
	}
}

TEST_F(CModMeterModuleTest, GainScalesAtOnceAndTimingChangesRestart)
{
	zem_test::CModuleHarness<Meter> h(kRate);
	h.set(Meter::kKeyRmsTime, 0.05);
	attach(h);
	feed(h, sine(0.5));
	const double level = readings().back().level;
	const double clock = h.module.clock;
	const double smoothed = h.module.stats.level;

	h.set(Meter::kKeyGain, 2.0);
	h.update();
	EXPECT_EQ(h.module.clock, clock);
	EXPECT_EQ(h.module.stats.level, smoothed);
	feed(h, sine(0.1));
	EXPECT_NEAR(readings().back().level, 2.0 * level, 0.01);

	instance.env->time = 7.0;
	h.set(Meter::kKeyRmsTime, 0.2);
	h.update();
	EXPECT_EQ(h.module.clock, 7.0);
	EXPECT_EQ(h.module.stats.level, 0.0);
}

TEST_F(CModMeterModuleTest, AnUnreadStreamKeepsTheNewestFramesOfItsPool)
{
	zem_test::CModuleHarness<Meter> h(kRate);
	instance.env->frameRate = 1000.0;
	attach(h);
	const std::int32_t poolSize = h.module.pool->size();
	feed(h, std::vector<double>(static_cast<std::size_t>(48 * (poolSize + 10)), 0.5));
	EXPECT_EQ(h.module.skippedFrames, 0);
	const std::vector<CMeterReading> got = readings();
	ASSERT_EQ(got.size(), static_cast<std::size_t>(poolSize));
	EXPECT_NEAR(got.back().time, (48.0 * (poolSize + 10) - 24.0) / kRate, 1e-9);
}

TEST_F(CModMeterModuleTest, ALoudnessWindowHoldsAtLeastOneSample)
{
	zem_test::CModuleHarness<Meter> h(kRate);
	h.set(Meter::kKeyUseEbu128, 1.0);
	h.set(Meter::kKeyRmsTime, 0.0);
	attach(h);
	EXPECT_EQ(h.module.stats.windowLength, 1);
	feed(h, sine(0.2));
	const CMeterReading last = readings().back();
	EXPECT_TRUE(std::isfinite(last.level));
	EXPECT_NEAR(last.peak, 1.0, 1e-3);
}

// A meter and a spectrum publish at 60 frames per second for 10 s of audio while the editor's
// listeners come and go and its requests drain the queues on another thread: the audio thread
// neither allocates nor waits.
ZEM_THREAD_TEST_F(CModMeterModuleTest, PublishingNeitherAllocatesNorWaits)
{
	// Sanitizer builds keep their own allocator: there the test only runs the threads.
	const bool isHooked = zem_test::allocationHookActive();
	CAudioVizEntry* spectrumEntry = instance.viz->acquireVizEntry(CString("inst.modSpectrum"));
	CAudioVizDataPool* spectrumPool = CAudioVizDataPool::create(
		16,
		[](void*) -> CAudioVizData* {
			auto* spectrum = zemNew<CAudioVizDataSpectrum>();
			spectrum->values.resize(1025);
			return spectrum;
		},
		nullptr);
	instance.viz->addVizListener(spectrumEntry);
	instance.env->frameRate = 60.0;
	instance.env->requestedFrameRate = 60.0;
	instance.env->isProcessing = true;
	zem_test::CModuleHarness<Meter> h(kRate);
	attach(h);
	const std::vector<double> block = sine(512 / kRate);

	std::atomic<bool> done{false};
	std::atomic<int> requests{0};
	std::thread editor([&] {
		for (int round = 0; !done.load(); ++round)
		{
			if (round % 20 == 0)
				instance.viz->addVizListener(entry);
			else if (round % 20 == 10)
				instance.viz->removeVizListener(entry);
			CWriteSeqBuffer out;
			CErrorChain::release(instance.viz->writeVizData(out, 60.0));
			requests.fetch_add(1);
			std::this_thread::yield();
		}
	});
	zem_test::CAllocationCounts counts;
	std::int64_t spectraSkipped = 0;
	std::thread audio([&] {
		CAudioThread::mark(true);
		const auto blocks = static_cast<int>(10.0 * kRate / 512);
		int spectrumCountdown = 800;
		auto runOne = [&](int i) {
			instance.viz->runBlockStep(i * 512 / kRate);
			CAudioParamChangeList* changes = instance.params->takePendingChanges();
			instance.params->applyPendingChanges(changes);
			freeParamChangeList(changes);
			h.runBlock(block.data(), 512);
			if ((spectrumCountdown -= 512) <= 0)
			{
				spectrumCountdown += 800;
				if (CAudioVizData* spectrum = spectrumPool->take())
					instance.viz->publishVizData(spectrumEntry, spectrum);
				else
					++spectraSkipped;
			}
		};
		for (int i = 0; i < 50; ++i)
			runOne(i);
		zem_test::CAllocationScope scope;
		for (int i = 50; i < blocks; ++i)
			runOne(i);
		counts = scope.counts();
	});
	audio.join();
	// The editor gets to run at least a few times whatever the machine's load.
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while (requests.load() < 5 && std::chrono::steady_clock::now() < deadline)
		std::this_thread::yield();
	done.store(true);
	editor.join();
	if (isHooked)
	{
		EXPECT_EQ(counts.heapCalls, 0u);
		EXPECT_EQ(counts.mutexWaits, 0u);
	}
	EXPECT_GE(requests.load(), 5);
	instance.viz->clearVizData();
	EXPECT_EQ(spectrumPool->outstanding(), 0);
	spectrumPool->detach();
}

// The tag builds the family; the process names its stream by its full path, and the modules read
// the definition's attributes.
TEST_F(CModMeterModuleTest, TheDefinitionSetsTheRateAndTheKernel)
{
	zem_test::CModuleChain chain("test/meter/iodiff.xml", "<audio:modMeter name='modMeterIODiff' fps='6' is-diff='true'/>",
		{"modMeterIODiff"});
	ASSERT_EQ(chain.terminals.size(), 1u);
	auto* meter = dynamic_cast<CModMeter*>(chain.terminals[0]);
	ASSERT_NE(meter, nullptr);

	// A process of the definition acquires the stream of its path at init.
	CModMeter* named = static_cast<CModMeter*>(meter->definition->createProcess());
	const CString fullName("plugin.modMain.modMeterIODiff");
	CAudioProcessContext context{instance.env, nullptr, instance.params};
	named->context = &context;
	named->fullName = &fullName;
	named->definition = meter->definition;
	named->bufferCache = &chain.cache;
	EXPECT_EQ(named->init(), nullptr);
	EXPECT_EQ(named->vizEntry, instance.viz->acquireVizEntry(fullName));
	zemDelete(named);

	chain.context.env = instance.env;
	meter->vizEntry = entry;
	chain.connect(kRate, {zem::CAudioChannelFormat{}}, [](int, std::int64_t frame) { return 0.3 * std::sin(0.01 * frame); });
	for (int i = 0; i < 20; ++i)
		chain.runBlock(500);
	const std::vector<CMeterReading> got = readings();
	ASSERT_EQ(got.size(), 1u);
	EXPECT_NEAR(got[0].time, 4000.0 / kRate, 1e-12);
	EXPECT_NEAR(got[0].level, 1.0, 1e-9);
	EXPECT_NEAR(got[0].peak, 1.0, 1e-9);
}


using CLaneWorker = zem_test::CDisplayWorker;

// A meter packet as the listener reads it.
struct CMeterHeard
{
	std::int32_t channel = 0;
	double level = 0.0;
	double peak = 0.0;
	double time = 0.0;
	bool operator==(const CMeterHeard&) const = default;
};

// The gliding programme, or (for a gain signal) a positive form of it.
class CMeterProgramme
{
public:
	explicit CMeterProgramme(bool isGain) : m_isGain(isGain) {}
	std::vector<double> block(std::int32_t b)
	{
		std::vector<double> x = m_programme.block(b);
		if (m_isGain)
			for (double& v : x)
				v = 0.2 + 0.7 * std::abs(v);
		return x;
	}

private:
	bool m_isGain = false;
	zem_test::CGlidingProgramme m_programme;
};

class CModMeterModuleWorkerTest : public CModMeterModuleTest
{
protected:
	using CHarness = zem_test::CModuleHarness<Meter>;
	std::vector<CMeterHeard> heard;

	void attachTo(CHarness& h, bool onWorker, bool isCompression)
	{
		h.module.analysesOffThread = onWorker;
		if (isCompression)
			h.set(Meter::kKeyUseBias, 1.0);
		attach(h, false, isCompression);
	}
	void hear()
	{
		zem_test::CVizBody body;
		zem_test::requestVizData(instance.viz, body);
		if (const zem_test::CVizRecord* record = body.find("inst.modMeterIn"))
			for (CAudioVizData* packet : record->packets)
			{
				auto* meter = static_cast<CAudioVizDataMeter*>(packet);
				heard.push_back({meter->channel, meter->level, meter->peak, meter->time});
			}
	}
	// The programme's blocks through the module, the listener reading after each; `changes`
	// first changes settings where it likes. With `audio`, the blocks outside processing in place
	// are counted. With `paced`, after every third block the worker finishes what it has (as in
	// real time; the blocks here run far faster), so that its packets fit the module's pool.
	void run(CHarness& h, CMeterProgramme& programme, std::int32_t count, const std::function<void(std::int32_t)>& changes,
		zem_test::CAllocationCounts* audio, bool paced)
	{
		for (std::int32_t b = 0; b < count; ++b)
		{
			const std::vector<double> x = programme.block(b);
			changes(b);
			zem_test::runAsAudio([&] { h.runBlock(x.data(), static_cast<std::int32_t>(x.size())); }, audio,
				!instance.env->preparesInPlace.load());
			if (paced && b % 3 == 2)
			{
				ASSERT_TRUE(h.module.finishLane(10.0));
			}
			hear();
		}
	}
};

// The same programme through a level meter and a compression meter (with its bias), in place
// and with the statistics on the worker: the listener hears the same packets, value for value,
// in the same order, through a gain change and a restart that come while blocks wait for the
// worker and a stretch of processing in place between; the processing side neither allocates
// nor waits.
TEST_F(CModMeterModuleWorkerTest, TheWorkerPublishesWhatThePlaceDoes)
{
	CLaneWorker worker;
	CMeterLane::reserve(2);
	instance.env->frameRate.store(1000.0);
	for (const bool isCompression : {false, true})
	{
		SCOPED_TRACE(isCompression);
		const auto changesOf = [this](CHarness& h) {
			return [this, &h](std::int32_t b) {
				// Blocks 30 to 35 as in set-up or offline processing: the statistics in place.
				if (b == 30 || b == 36)
					instance.env->preparesInPlace.store(b == 30);
				if (b == 16)
				{
					h.set(Meter::kKeyGain, 2.0);
					h.update();
				}
				if (b == 22)
				{
					h.set(Meter::kKeyRmsTime, 0.05);
					h.set(Meter::kKeyPeakTime, 0.5);
					h.update();
				}
			};
		};
		std::vector<CMeterHeard> inPlace;
		{
			CHarness h(kRate);
			attachTo(h, false, isCompression);
			CMeterProgramme programme(isCompression);
			run(h, programme, 50, changesOf(h), nullptr, false);
			inPlace = std::move(heard);
			heard.clear();
		}
		CHarness h(kRate);
		attachTo(h, true, isCompression);
		// The harness's own buffers, made before the count.
		{
			CMeterProgramme sizes(isCompression);
			std::vector<void*> buffers;
			for (std::int32_t b = 0; b < 50; ++b)
				buffers.push_back(h.cache.acquire(sizes.block(b).size() * sizeof(double)));
			for (void* buffer : buffers)
				CAudioBufferCache::release(buffer);
		}
		CMeterProgramme programme(isCompression);
		zem_test::CAllocationCounts audio;
		bool heldLane = false;
		run(h, programme, 50,
			[&](std::int32_t b) {
				changesOf(h)(b);
				heldLane = heldLane || h.module.lane != nullptr;
			},
			&audio, true);
		ASSERT_TRUE(h.module.finishLane(10.0));
		hear();
		EXPECT_TRUE(heldLane);
		EXPECT_EQ(h.module.droppedFrames, 0);
		EXPECT_EQ(h.module.skippedFrames, 0);
		ASSERT_GT(inPlace.size(), 400u);
		ASSERT_EQ(heard.size(), inPlace.size());
		for (std::size_t i = 0; i < heard.size(); ++i)
			ASSERT_TRUE(heard[i] == inPlace[i]) << i;
		if (zem_test::allocationHookActive())
		{
			EXPECT_EQ(audio.heapCalls, 0u);
			EXPECT_EQ(audio.mutexWaits, 0u);
		}
		heard.clear();
	}
}

// A restart while blocks wait for the worker starts the lane afresh at that point; a module
// ended with blocks in flight gives its lane back through the worker, which pools it again; none
// of its packets reaches the listener after its end.
TEST_F(CModMeterModuleWorkerTest, AnEndWithBlocksQueuedGivesTheLaneBack)
{
	CLaneWorker worker;
	CMeterLane::reserve(1);
	instance.env->frameRate.store(1000.0);
	auto h = std::make_unique<CHarness>(kRate);
	attachTo(*h, true, false);
	CMeterProgramme programme(false);
	run(*h, programme, 2, [](std::int32_t) {}, nullptr, false);
	ASSERT_NE(h->module.lane, nullptr);
	const std::int32_t pooled = CMeterLane::pooledCount();
	instance.env->time = 3.0;
	h->set(Meter::kKeyRmsTime, 0.3);
	h->update();
	run(*h, programme, 6, [](std::int32_t) {}, nullptr, false);
	ASSERT_TRUE(h->module.finishLane(10.0));
	hear();
	// After the restart the frames are stamped from the environment's time.
	ASSERT_FALSE(heard.empty());
	EXPECT_GT(heard.back().time, 3.0);
	run(*h, programme, 4, [](std::int32_t) {}, nullptr, false);
	h.reset();
	instance.viz->clearVizData();
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while (CMeterLane::pooledCount() != pooled + 1 && std::chrono::steady_clock::now() < deadline)
		std::this_thread::yield();
	EXPECT_EQ(CMeterLane::pooledCount(), pooled + 1);
	heard.clear();
	hear();
	EXPECT_TRUE(heard.empty());
}

// Under ThreadSanitizer: two meters of one stream on a processing thread, with restarts and gain
// changes and packets read on another thread, hand their blocks to the worker; one ends with
// blocks in flight, the worker stops after it, and the other runs on without it.
ZEM_THREAD_TEST_F(CModMeterModuleWorkerTest, ConcurrentHandOverToTheWorker)
{
	auto worker = std::make_unique<CLaneWorker>();
	zem_test::CBackgroundReader listener([&] { instance.viz->clearVizData(); });
	{
		std::unique_ptr<CHarness> h[2];
		for (int c = 0; c < 2; ++c)
		{
			h[c] = std::make_unique<CHarness>(kRate);
			h[c]->module.channelKey = c;
			attachTo(*h[c], true, c == 1);
		}
		CMeterProgramme programme(false);
		for (std::int32_t b = 0; b < 400; ++b)
		{
			const std::vector<double> x = programme.block(b);
			for (int c = 0; c < 2; ++c)
			{
				if (b % 50 == 25)
				{
					h[c]->set(Meter::kKeyRmsTime, 0.05 * double((b / 50) % 3 + 1));
					h[c]->update();
				}
				if (b % 50 == 40)
				{
					h[c]->set(Meter::kKeyGain, double(b % 3 + 1));
					h[c]->update();
				}
				h[c]->runBlock(x.data(), static_cast<std::int32_t>(x.size()));
			}
		}
		EXPECT_TRUE(h[0]->module.finishLane(10.0));
		// The second ends with its last blocks still queued; the first outlives the worker and
		// takes its statistics back at its next block.
		h[1].reset();
		worker.reset();
		const std::vector<double> x = programme.block(400);
		h[0]->runBlock(x.data(), static_cast<std::int32_t>(x.size()));
		// (Another user in the process may keep the worker running.)
		if (!CModSpectrumFrame::isWorkerAlive())
		{
			EXPECT_EQ(h[0]->module.lane, nullptr);
		}
	}
}

} // namespace
} // namespace ZEM_UNITY_ID
