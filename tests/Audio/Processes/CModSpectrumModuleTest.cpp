#include "Audio/Processes/CModSpectrumModule.h"
#include "Audio/Processes/CModSpectrumFrame.h"

#include "Audio/CAudioThread.h"
#include "Audio/CAudioVizCollector.h"
#include "Audio/CAudioVizDataSpectrum.h"
#include "Audio/CAudioVizEntry.h"
#include "Audio/CAudioVizQueue.h"
#include "support/AllocationHook.h"
#include "support/DisplayWorkerRig.h"
#include "support/ModuleHarness.h"
#include "support/VizCollectorFixture.h"
#include "support/ThreadTest.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numbers>
#include <thread>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

namespace {

constexpr double kRate = 48000.0;

// A spectrum module publishing into a collector whose two streams are listened to.
class CModSpectrumModuleTest : public ::testing::Test
{
protected:
	void SetUp() override
	{
		instance = tree.makeInstance("inst");
		primary = instance.viz->acquireVizEntry(CString("inst.spectrum"));
		secondary = instance.viz->acquireVizEntry(CString("inst.spectrum-sec"));
		instance.viz->addVizListener(primary);
		instance.viz->addVizListener(secondary);
		instance.viz->runBlockStep(0.0);
		module().env = instance.env;
		module().vizCollector = instance.viz;
		module().primaryEntry = primary;
		module().secondaryEntry = secondary;
	}
	void TearDown() override { instance.viz->clearVizData(); }

	CModSpectrumModule& module() { return harness.module; }
	// Packets queued on a stream since the last call.
	std::vector<CAudioVizDataSpectrum*> drain(CAudioVizEntry* entry)
	{
		std::vector<CAudioVizDataSpectrum*> packets;
		while (CAudioVizData* packet = entry->queue->takeOldest())
			packets.push_back(static_cast<CAudioVizDataSpectrum*>(packet));
		return packets;
	}
	void release(std::vector<CAudioVizDataSpectrum*>& packets)
	{
		for (CAudioVizDataSpectrum* packet : packets)
			CAudioVizData::release(packet);
		packets.clear();
	}
	// A full-scale sine centred on bin k of the frame size.
	std::vector<double> sine(double bin, std::int32_t frameSize, std::size_t count)
	{
		std::vector<double> x(count);
		for (std::size_t i = 0; i < count; ++i)
			x[i] = std::sin(2.0 * std::numbers::pi * bin * double(i) / frameSize);
		return x;
	}

	zem_test::CVizTree tree;
	zem_test::CVizInstance instance;
	CAudioVizEntry* primary = nullptr;
	CAudioVizEntry* secondary = nullptr;
	zem_test::CModuleHarness<CModSpectrumModule> harness{kRate};
};

} // namespace

TEST_F(CModSpectrumModuleTest, DefaultsAndHop)
{
	harness.set(CModSpectrumModule::kKeyBlockSize, 5.0);
	harness.set(CModSpectrumModule::kKeyOverlap, 0.5);
	harness.update(true);
	EXPECT_EQ(module().N, 2048);
	EXPECT_EQ(module().K, 1025);
	EXPECT_EQ(module().hop, 1024);
	EXPECT_EQ(module().framesPerDisplay, 1);
	harness.set(CModSpectrumModule::kKeyBlockSize, 0.0);
	harness.set(CModSpectrumModule::kKeyOverlap, 0.95);
	harness.update();
	EXPECT_EQ(module().N, 64);
	EXPECT_EQ(module().hop, 3);
	// Unbound: 2048 points, 50 % overlap, 0.3 s.
	zem_test::CModuleHarness<CModSpectrumModule> bare(44100.0);
	bare.update(true);
	EXPECT_EQ(bare.module.N, 2048);
	EXPECT_EQ(bare.module.hop, 1024);
	EXPECT_NEAR(bare.module.C1, 1.0 - std::pow(10.0, -1024.0 / (0.3 * 44100.0)), 1e-15);
}

// A full-scale sine on bin k reads its RMS value there; "Max" holds; "Avg" is the mean.
TEST_F(CModSpectrumModuleTest, SineLevelsAndAnalyses)
{
	for (int window = 0; window < 4; ++window)
	{
		std::vector<double> w(4096);
		CModSpectrumModule::fillWindow(window, w.data(), 4096);
		double sum = 0.0;
		for (double v : w)
			sum += v;
		EXPECT_NEAR(sum, std::numbers::sqrt2, 0.01) << window;
	}
	harness.set(CModSpectrumModule::kKeyType, CModSpectrumModule::kTypeMax);
	harness.set(CModSpectrumModule::kKeySecEnable, 1.0);
	harness.set(CModSpectrumModule::kKeySecType, CModSpectrumModule::kTypeAverage);
	harness.update(true);
	harness.run(sine(100.0, 2048, 48000));
	std::vector<CAudioVizDataSpectrum*> max = drain(primary);
	std::vector<CAudioVizDataSpectrum*> average = drain(secondary);
	// The queues keep the newest packets the module's pool allows.
	ASSERT_FALSE(max.empty());
	ASSERT_EQ(average.size(), max.size());
	const CAudioVizDataSpectrum& last = *max.back();
	EXPECT_EQ(last.values.size(), 1025);
	EXPECT_NEAR(last.values[100], std::numbers::sqrt2 / 2.0, 0.001);
	// Far from the sine only the first frame's leakage (half of it still silence) remains.
	EXPECT_LT(last.values[300], 1e-3);
	EXPECT_EQ(last.blockSize, 2048);
	EXPECT_EQ(last.spectrumType, CModSpectrumModule::kTypeMax);
	// One transform per hop after the first frame: the average is the sum over 46 frames.
	EXPECT_EQ(module().secondary.frames, 46);
	EXPECT_NEAR(average.back()->values[100] * 46.0, module().secondary.values[100], 1e-12);
	EXPECT_NEAR(average.back()->values[100], std::numbers::sqrt2 / 2.0, 0.02);
	EXPECT_NEAR(last.timeSpan, 46.0 * 1024.0 / kRate, 1e-9);
	release(max);
	release(average);
	// Max keeps the peak through silence; a reset toggle starts over, either way.
	harness.run(std::vector<double>(9600, 0.0));
	std::vector<CAudioVizDataSpectrum*> held = drain(primary);
	EXPECT_NEAR(held.back()->values[100], std::numbers::sqrt2 / 2.0, 0.001);
	release(held);
	std::vector<CAudioVizDataSpectrum*> rest = drain(secondary);
	release(rest);
	for (double toggle : {1.0, 0.0})
	{
		harness.set(CModSpectrumModule::kKeyReset, toggle);
		harness.update();
		EXPECT_EQ(module().primary.values[100], 0.0) << toggle;
		EXPECT_EQ(module().secondary.frames, 0);
	}
}

TEST_F(CModSpectrumModuleTest, SecondaryStopsWhenDisabled)
{
	harness.set(CModSpectrumModule::kKeySecEnable, 1.0);
	harness.update(true);
	harness.run(sine(10.0, 2048, 9600));
	std::vector<CAudioVizDataSpectrum*> before = drain(secondary);
	EXPECT_FALSE(before.empty());
	release(before);
	harness.set(CModSpectrumModule::kKeySecEnable, 0.0);
	harness.update();
	EXPECT_EQ(module().secondary.values, nullptr);
	harness.run(sine(10.0, 2048, 9600));
	EXPECT_TRUE(drain(secondary).empty());
	std::vector<CAudioVizDataSpectrum*> after = drain(primary);
	EXPECT_FALSE(after.empty());
	release(after);
}

// A frame taken across the ring's wrap reads as the windowed DFT of the last N samples, oldest
// first, bin by bin; the real-time average and maximum follow their recurrences from there.
TEST_F(CModSpectrumModuleTest, AFrameAcrossTheRingIsTheWindowedTransformOfTheLastSamples)
{
	constexpr std::int32_t kN = 64;
	harness.set(CModSpectrumModule::kKeyBlockSize, 0.0);
	harness.set(CModSpectrumModule::kKeyWindow, 1.0);
	harness.set(CModSpectrumModule::kKeyOverlap, 0.5);
	harness.set(CModSpectrumModule::kKeySecEnable, 1.0);
	harness.set(CModSpectrumModule::kKeySecType, CModSpectrumModule::kTypeRealTimeMax);
	harness.update(true);
	ASSERT_EQ(module().N, kN);
	// Transforms after 32, 64 and 96 samples; the last one starts at the middle of the ring.
	std::vector<double> x(96);
	for (std::size_t i = 0; i < x.size(); ++i)
		x[i] = std::sin(0.7 * double(i)) + 0.3 * std::cos(2.9 * double(i) + 0.4) + (i % 5 == 0 ? 0.5 : -0.1);
	std::vector<double> before(33);
	harness.run(std::vector<double>(x.begin(), x.begin() + 64));
	std::copy(module().primary.values, module().primary.values + 33, before.begin());
	std::vector<double> rtMax(module().secondary.values, module().secondary.values + 33);
	harness.run(std::vector<double>(x.begin() + 64, x.end()));
	ASSERT_EQ(module().writePos, 32);

	std::vector<double> w(kN);
	CModSpectrumModule::fillWindow(1, w.data(), kN);
	for (std::int32_t k = 0; k <= kN / 2; ++k)
	{
		double re = 0.0;
		double im = 0.0;
		for (std::int32_t m = 0; m < kN; ++m)
		{
			const double v = w[m] * x[32 + m];
			re += v * std::cos(2.0 * std::numbers::pi * k * m / kN);
			im -= v * std::sin(2.0 * std::numbers::pi * k * m / kN);
		}
		const double magnitude = std::hypot(re, im);
		EXPECT_NEAR(module().magnitudes[k], magnitude, 1e-12) << k;
		const double C1 = module().C1;
		const double m = module().magnitudes[k];
		EXPECT_NEAR(module().primary.values[k], before[k] + (m - before[k]) * C1, 1e-14) << k;
		const double held = m > rtMax[k] ? m : rtMax[k] + (m - rtMax[k]) * C1;
		EXPECT_NEAR(module().secondary.values[k], held, 1e-14) << k;
	}
}

// The frame size changes while audio runs, to sizes the pool has no frame of and back: the
// processing thread neither plans, allocates nor waits; the analysis pauses until the worker
// has made the frame, then publishes spectra of the new size.
TEST_F(CModSpectrumModuleTest, SizeChangesLeaveThePlanningToTheWorker)
{
	struct CWorker
	{
		CWorker() { zem::CModSpectrumFrame::startWorker(); }
		~CWorker() { zem::CModSpectrumFrame::stopWorker(); }
	} worker;
	module().makesFramesOffThread = true;
	harness.set(CModSpectrumModule::kKeyBlockSize, 5.0);
	harness.update(true);
	const std::vector<double> x = sine(8.0, 2048, 512);
	const auto block = [&] { harness.runBlock(x.data(), 512); };
	for (int b = 0; b < 8; ++b)
		block();
	auto packets = drain(primary);
	release(packets);
	zem_test::CAllocationCounts audio;
	for (const std::int32_t sizeIndex : {7, 2, 10, 5, 7, 4})
	{
		SCOPED_TRACE(sizeIndex);
		harness.set(CModSpectrumModule::kKeyBlockSize, double(sizeIndex));
		const std::int32_t n = 64 << sizeIndex;
		const auto counted = [&](auto&& work) {
			zem::CAudioThread::mark(true);
			{
				zem_test::CAllocationScope scope;
				work();
				audio.heapCalls += scope.counts().heapCalls;
				audio.mutexWaits += scope.counts().mutexWaits;
			}
			zem::CAudioThread::mark(false);
		};
		counted([&] {
			harness.update();
			block();
		});
		ASSERT_TRUE(zem::CModSpectrumFrame::waitIdle(10.0));
		// Two frames' worth of blocks after the frame arrived: spectra of the new size.
		for (std::int32_t done = 0; done < 2 * n + 2048; done += 512)
			counted(block);
		packets = drain(primary);
		ASSERT_FALSE(packets.empty());
		EXPECT_EQ(packets.back()->blockSize, n);
		EXPECT_EQ(packets.back()->values.size(), n / 2 + 1);
		release(packets);
	}
	if (zem_test::allocationHookActive())
	{
		EXPECT_EQ(audio.heapCalls, 0u);
		EXPECT_EQ(audio.mutexWaits, 0u);
	}
}

using CFrameWorker = zem_test::CDisplayWorker;

// A packet as the listener reads it.
struct CHeard
{
	std::int32_t channel = 0;
	std::int32_t blockSize = 0;
	std::int32_t type = 0;
	std::int32_t window = 0;
	double time = 0.0;
	double timeSpan = 0.0;
	std::vector<double> values;
	bool operator==(const CHeard&) const = default;
};

using CSpectrumProgramme = zem_test::CGlidingProgramme;

class CModSpectrumModuleWorkerTest : public CModSpectrumModuleTest
{
protected:
	using CHarness = zem_test::CModuleHarness<CModSpectrumModule>;
	// The two streams as heard so far.
	std::vector<CHeard> heard[2];

	void attach(CModSpectrumModule& m, bool onWorker)
	{
		m.env = instance.env;
		m.vizCollector = instance.viz;
		m.primaryEntry = primary;
		m.secondaryEntry = secondary;
		m.makesFramesOffThread = onWorker;
		m.analysesOffThread = onWorker;
	}
	void hear()
	{
		CAudioVizEntry* entries[2] = {primary, secondary};
		for (int stream = 0; stream < 2; ++stream)
		{
			std::vector<CAudioVizDataSpectrum*> packets = drain(entries[stream]);
			for (const CAudioVizDataSpectrum* p : packets)
				heard[stream].push_back(CHeard{p->channel, p->blockSize, p->spectrumType, p->window, p->time, p->timeSpan,
					std::vector<double>(p->values.data(), p->values.data() + p->values.size())});
			release(packets);
		}
	}
	void clearHeard()
	{
		heard[0].clear();
		heard[1].clear();
	}
	// The programme's blocks first … first+count-1 through the module, the listener reading after
	// each; `changes` first changes settings where it likes. With `audio`, each parameter update
	// and block is counted on the processing side (outside processing in place). With `paced`, after every second block the
	// worker finishes what it has, as it would in real time (the blocks here run far faster), so
	// that the packets it publishes at once fit the module's pool.
	void run(CHarness& h, CSpectrumProgramme& programme, std::int32_t first, std::int32_t count,
		const std::function<void(std::int32_t)>& changes, zem_test::CAllocationCounts* audio, bool paced = false)
	{
		for (std::int32_t b = first; b < first + count; ++b)
		{
			const std::vector<double> x = programme.block(b);
			const auto work = [&] {
				changes(b);
				h.runBlock(x.data(), static_cast<std::int32_t>(x.size()));
			};
			if (audio == nullptr)
				work();
			else
				zem_test::runAsAudio(work, audio, !instance.env->preparesInPlace.load());
			if (paced && b % 2 == 1)
			{
				ASSERT_TRUE(h.module.finishHops(10.0));
			}
			hear();
		}
	}
};


// The same programme through the analyser in place and with its transforms on the worker: the
// listener hears the same packets, value for value, in the same order, through restarts (a
// reset, a change of analyses) that come while hops wait for the worker and a stretch of
// processing in place between; the processing side neither allocates nor waits.
TEST_F(CModSpectrumModuleWorkerTest, TheWorkerPublishesWhatThePlaceDoes)
{
	CFrameWorker worker;
	CModSpectrumFrame::reserve(11, 4);
	// A packet with every transform.
	instance.env->frameRate.store(1000.0);
	const auto programmeOf = [this](CHarness& h) {
		return [this, &h](std::int32_t b) {
			// Blocks 45 to 51 as in set-up or offline processing: the analysis in place.
			if (b == 45 || b == 52)
				instance.env->preparesInPlace.store(b == 45);
			if (b == 0)
			{
				h.set(CModSpectrumModule::kKeyOverlap, 0.75);
				h.set(CModSpectrumModule::kKeySecEnable, 1.0);
				h.set(CModSpectrumModule::kKeySecType, CModSpectrumModule::kTypeRealTimeSigma);
				h.update(true);
			}
			if (b == 21)
			{
				h.set(CModSpectrumModule::kKeyReset, 1.0);
				h.update();
			}
			if (b == 35)
			{
				h.set(CModSpectrumModule::kKeyType, CModSpectrumModule::kTypeAverage);
				h.set(CModSpectrumModule::kKeySecType, CModSpectrumModule::kTypeRealTimeMax);
				h.update();
			}
		};
	};
	std::vector<CHeard> inPlace[2];
	{
		CHarness h(kRate);
		attach(h.module, false);
		CSpectrumProgramme programme;
		run(h, programme, 0, 60, programmeOf(h), nullptr);
		inPlace[0] = std::move(heard[0]);
		inPlace[1] = std::move(heard[1]);
		clearHeard();
	}
	CHarness h(kRate);
	attach(h.module, true);
	// The harness's own buffers, made before the count.
	{
		CSpectrumProgramme sizes;
		std::vector<void*> buffers;
		for (std::int32_t b = 0; b < 60; ++b)
			buffers.push_back(h.cache.acquire(sizes.block(b).size() * sizeof(double)));
		for (void* buffer : buffers)
			CAudioBufferCache::release(buffer);
	}
	CSpectrumProgramme programme;
	zem_test::CAllocationCounts audio;
	run(h, programme, 0, 60, programmeOf(h), &audio, true);
	ASSERT_TRUE(h.module.finishHops(10.0));
	hear();
	EXPECT_EQ(h.module.droppedHops, 0);
	EXPECT_EQ(h.module.skippedPackets, 0);
	ASSERT_GT(inPlace[0].size(), 40u);
	for (int stream = 0; stream < 2; ++stream)
	{
		ASSERT_EQ(heard[stream].size(), inPlace[stream].size()) << stream;
		for (std::size_t i = 0; i < heard[stream].size(); ++i)
			ASSERT_TRUE(heard[stream][i] == inPlace[stream][i]) << stream << " " << i;
	}
	if (zem_test::allocationHookActive())
	{
		EXPECT_EQ(audio.heapCalls, 0u);
		EXPECT_EQ(audio.mutexWaits, 0u);
	}
}

// A size change while hops wait for the worker: the old size's packets that still reach the
// listener are the first of what the place publishes, none comes after the new size's, and the
// new size's are the place's. A module ended with hops in flight gives its frame back through
// the worker, which pools it again.
TEST_F(CModSpectrumModuleWorkerTest, ASizeChangeDropsTheOldHops)
{
	CFrameWorker worker;
	CModSpectrumFrame::reserve(11, 4);
	CModSpectrumFrame::reserve(12, 2);
	const auto changesOf = [](CHarness& h) {
		return [&h](std::int32_t b) {
			if (b == 0)
				h.update(true);
			if (b == 13)
			{
				h.set(CModSpectrumModule::kKeyBlockSize, 6.0);
				h.update();
			}
		};
	};
	std::vector<CHeard> inPlace;
	{
		CHarness h(kRate);
		attach(h.module, false);
		CSpectrumProgramme programme;
		run(h, programme, 0, 40, changesOf(h), nullptr);
		inPlace = std::move(heard[0]);
		clearHeard();
	}
	CHarness h(kRate);
	attach(h.module, true);
	CSpectrumProgramme programme;
	run(h, programme, 0, 40, changesOf(h), nullptr, true);
	ASSERT_TRUE(h.module.finishHops(10.0));
	hear();
	std::size_t old = 0;
	while (old < heard[0].size() && heard[0][old].blockSize == 2048)
		++old;
	std::size_t placeOld = 0;
	while (placeOld < inPlace.size() && inPlace[placeOld].blockSize == 2048)
		++placeOld;
	ASSERT_LE(old, placeOld);
	ASSERT_GT(inPlace.size() - placeOld, 3u);
	ASSERT_EQ(heard[0].size() - old, inPlace.size() - placeOld);
	for (std::size_t i = 0; i < heard[0].size(); ++i)
		ASSERT_TRUE(heard[0][i] == inPlace[i < old ? i : i - old + placeOld]) << i;

	// Hops queued (no block publishes them), then the module ends: the frame comes back.
	const std::int32_t pooled = CModSpectrumFrame::pooledCount(11);
	auto ending = std::make_unique<CHarness>(kRate);
	attach(ending->module, true);
	run(*ending, programme, 40, 6, [&](std::int32_t b) { if (b == 40) ending->update(true); }, nullptr);
	ASSERT_EQ(CModSpectrumFrame::pooledCount(11), pooled - 1);
	ending.reset();
	const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
	while (CModSpectrumFrame::pooledCount(11) != pooled && std::chrono::steady_clock::now() < deadline)
		std::this_thread::yield();
	EXPECT_EQ(CModSpectrumFrame::pooledCount(11), pooled);
}

// Under ThreadSanitizer: two analysers of one stream on a processing thread, with size changes,
// resets and packets read on another thread, hand their hops to the worker; analysers end with
// hops in flight and the worker stops after them.
ZEM_THREAD_TEST_F(CModSpectrumModuleWorkerTest, ConcurrentHandOverToTheWorker)
{
	auto worker = std::make_unique<CFrameWorker>();
	zem_test::CBackgroundReader listener([&] { instance.viz->clearVizData(); });
	{
		std::unique_ptr<CHarness> h[2];
		for (int c = 0; c < 2; ++c)
		{
			h[c] = std::make_unique<CHarness>(kRate);
			attach(h[c]->module, true);
			h[c]->module.channelKey = c;
			h[c]->set(CModSpectrumModule::kKeySecEnable, 1.0);
			h[c]->update(true);
		}
		CSpectrumProgramme programme;
		for (std::int32_t b = 0; b < 400; ++b)
		{
			const std::vector<double> x = programme.block(b);
			for (int c = 0; c < 2; ++c)
			{
				if (b % 50 == 25)
				{
					h[c]->set(CModSpectrumModule::kKeyBlockSize, double((b / 50) % 3 + 4));
					h[c]->update();
				}
				if (b % 50 == 40)
				{
					h[c]->set(CModSpectrumModule::kKeyReset, double(b % 2));
					h[c]->update();
				}
				h[c]->runBlock(x.data(), static_cast<std::int32_t>(x.size()));
			}
		}
		EXPECT_TRUE(h[0]->module.finishHops(10.0));
		// The second ends with its last hops still queued.
	}
	worker.reset();
}

} // namespace
} // namespace ZEM_UNITY_ID
