/*
 * Drives a FIR filter module through a one-terminal chain and compares its output with a direct
 * convolution over separately designed taps. CFIRFilter builds the chain, start() binds the design
 * keys and connects it, and blocks are then run before the sink, the reported latency or the
 * module's internals are read. Other cases cover relinking, resets, unusual filter counts, heap
 * use during processing and the joining of point lists for the generator.
 */
#include "Audio/Processes/CModFilterFIRModule.h"

#include "Audio/Filters/CAudioFilterFIRLPGen.h"
#include "Audio/MIRVO/CMIRVOConvolver.h"
#include "Audio/MIRVO/CMIRVOFFTPlan.h"
#include "Audio/CAudioVizCollector.h"
#include "Audio/Processes/CModFilterFIR.h"
#include "Audio/Processes/CModSpectrumModule.h"
#include "support/AllocationHook.h"
#include "support/FilterGenSupport.h"
#include "support/LogCapture.h"
#include "support/ModuleChain.h"
#include "support/ModuleHarness.h"
#include "support/VizCollectorFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

namespace {

// Non-zero, so that a latency check also proves the input's own latency is carried along: 10 + 330
// + 64 gives 404.
constexpr std::int32_t kInputLatency = 10;

// The slow part lies in the passband and the fast one above the cutoff: 11025 Hz at 44.1 kHz is
// about 1.57 radians per sample, against 0.02 and 2.7. Only the slow part depends on the channel.
double firSignal(int channel, std::int64_t frame)
{
	return 0.4 * std::sin(0.02 * double(frame) + channel) + 0.3 * std::sin(2.7 * double(frame));
}

// One "audio:modFilterFIR" over the "firlp" array, keys count 0 … beta 6, fed a stereo signal
// at input latency 10.
class CFIRFilter
{
public:
	// The param-alloc entries fix the key numbers 0 to 6 that start() and the tests bind by, so
	// both must change together. Zero latency is a tag attribute and can't be altered once the
	// chain is built.
	CFIRFilter(const std::string& resource, bool zeroLatency)
		: chain(resource,
			  std::string("<audio:modFilterFIR name='fir' gen-array='shared::audio.fltarray.firlp' is-terminal-whole='true' "
						  "is-smooth-update='true' xfade-length='0.015' is-zero-latency='")
				  + (zeroLatency ? "true" : "false")
				  + "'><audio:param-alloc param-name='count' index='0'/><audio:param-alloc param-name='index' index='1'/>"
					"<audio:param-alloc param-name='latency' index='2'/><audio:param-alloc param-name='fixsr' index='3'/>"
					"<audio:param-alloc param-name='length' index='4'/><audio:param-alloc param-name='freq' index='5'/>"
					"<audio:param-alloc param-name='beta' index='6'/></audio:modFilterFIR>",
			  {"fir"})
	{
	}
	// Span (s), cutoff (Hz relative to 44.1 kHz), beta, latency order; the rate the filter runs at.
	void start(double length, double freq, double beta, double latencyOrder, double rate = 96000.0)
	{
		// Keys 0 and 1 are left alone here. A test that needs them binds them before calling
		// start(), because start() ends by connecting the chain.
		chain.bind(0, 2, latencyOrder);
		chain.bind(0, 3, 1.0);
		chain.bind(0, 4, length);
		chain.bind(0, 5, freq);
		chain.bind(0, 6, beta);
		chain.connect(rate, {{0, 0, kInputLatency}, {1, 0, kInputLatency}}, firSignal);
	}
	std::int32_t reportedLatency() const { return chain.terminals[0]->outputFormat[0].latency; }
	const CModFilterFIRModule& module() const
	{
		// The slot must already hold a module, so the callers run a block first.
		return *static_cast<const CModFilterFIRModule*>(chain.terminals[0]->slot(0)->current);
	}

	// Declared before the chain, so it is built first and destroyed last; the chain's tag refers
	// to a shared array.
	zem_test::CConverterTree shared;
	zem_test::CModuleChain chain;
};

std::vector<double> design(double length, double freq, double beta)
{
	CAudioFilterFIRLPGen::FIRDesign d;
	EXPECT_TRUE(CAudioFilterFIRLPGen::prepare(d, length, freq, beta, 44100.0));
	std::vector<double> h(static_cast<std::size_t>(d.N));
	CAudioFilterFIRLPGen::firWindowedSinc(d, h.data());
	return h;
}

// Σ h[k] x(t - delay - k), the signal before frame 0 taken as frame 0.
double expectedAt(const std::vector<double>& h, std::int64_t t, std::int64_t delay)
{
	// Plain direct-form sum for channel 0 only. At t = 0 each tap reads frame 0, so the result is
	// the sum of the taps times firSignal(0, 0), which is what a primed filter gives.
	double sum = 0.0;
	for (std::size_t k = 0; k < h.size(); ++k)
		sum += h[k] * firSignal(0, std::max<std::int64_t>(t - delay - static_cast<std::int64_t>(k), 0));
	return sum;
}

} // namespace

// Added latency is the filter's own centre delay plus, in default mode, one partition of 2^order
// samples: order 6 adds 64 and order 7 adds 128. Order 2 still adds 16, not 4, so there is a lower
// bound. In zero-latency mode only the centre delay remains, as with 39 taps giving 19, and a head
// takes the first taps; the 39-tap filter fits in it whole and needs no convolver segments.
TEST(CModFilterFIRModule, LatenciesOfTheResamplerFilters)
{
	struct Case
	{
		double length;
		double freq;
		double beta;
		double order;
		bool zeroLatency;
		std::int32_t added;
		std::int32_t headTaps;
		std::int32_t segments;
		bool direct = false;
	};
	for (const Case& c : {Case{0.015, 11025.0, 18.0, 6, false, 330 + 64, 0, 2}, Case{0.024, 10980.0, 18.0, 7, false, 531 + 128, 0, 1},
			 Case{0.0016, 12000.0, 18.4, 5, false, 32 + 32, 0, 0, true}, Case{0.015, 11025.0, 18.0, 6, true, 330, 64, 2},
			 Case{0.00088, 11025.0, 18.0, 6, true, 19, 39, 0}, Case{0.0016, 12000.0, 18.4, 2, false, 32 + 16, 0, 0, true}})
	{
		CFIRFilter fir("test/fir/latency.xml", c.zeroLatency);
		fir.start(c.length, c.freq, c.beta, c.order);
		fir.chain.runBlock(256);
		EXPECT_EQ(fir.reportedLatency(), kInputLatency + c.added) << c.length << " " << c.zeroLatency;
		const CModFilterFIRModule& module = fir.module();
		// Index 1 is the second channel. A missing head or convolver counts as 0, so one table
		// covers every form the module can take.
		EXPECT_EQ(module.heads[1] != nullptr ? module.heads[1]->M : 0, c.headTaps);
		EXPECT_EQ(module.convolvers[1] != nullptr ? module.convolvers[1]->segmentCount() : 0, c.segments);
		EXPECT_EQ(module.directs[1] != nullptr, c.direct);
	}
}

// Default mode: the taps delayed by the partition (a short filter in direct form too);
// zero-latency mode: not delayed at all.
TEST(CModFilterFIRModule, OutputIsTheDesignedFilter)
{
	struct Case
	{
		double length;
		double freq;
		double beta;
		bool zeroLatency;
		std::int64_t delay;
	};
	// The delay is the partition alone, 64 for order 6. The filter's centre delay isn't listed
	// because the designed taps already contain it.
	for (const Case& c : {Case{0.015, 11025.0, 18.0, false, 64}, Case{0.015, 11025.0, 18.0, true, 0},
			 Case{0.0016, 12000.0, 18.4, false, 64}})
	{
		const std::vector<double> h = design(c.length, c.freq, c.beta);
		CFIRFilter fir("test/fir/output.xml", c.zeroLatency);
		fir.start(c.length, c.freq, c.beta, 6);
		// 250 is not a multiple of the 64-sample partition, so block ends fall at varying places
		// inside partitions.
		for (int i = 0; i < 8; ++i)
			fir.chain.runBlock(250);
		const std::vector<double>& out = fir.chain.sink->channels[0];
		for (std::int64_t t = 0; t < 2000; t += 37)
			ASSERT_NEAR(out[static_cast<std::size_t>(t)], expectedAt(h, t, c.delay), 1e-12)
				<< c.length << " " << c.zeroLatency << " " << t;
	}
}

// A relink that leaves the design and the channels (both channels moved to another group) keeps
// each channel's filter running: the output stays the designed filter of the whole signal,
// rather than starting again from silence.
TEST(CModFilterFIRModule, ARelinkToAnotherGroupKeepsTheFiltersRunning)
{
	const std::vector<double> h = design(0.015, 11025.0, 18.0);
	CFIRFilter fir("test/fir/relink.xml", false);
	fir.start(0.015, 11025.0, 18.0, 6);
	for (int i = 0; i < 4; ++i)
		fir.chain.runBlock(250);
	// Channel numbers and latencies stay the same and only the group goes from 0 to 1, so nothing
	// that shapes the filter changes.
	fir.chain.source->setFormat({{0, 1, kInputLatency}, {1, 1, kInputLatency}});
	for (int i = 0; i < 4; ++i)
		fir.chain.runBlock(250);
	// Shows that the relink really took place; without it the comparison below could pass on an
	// unchanged chain.
	EXPECT_EQ(fir.chain.terminals[0]->outputFormat[1].group, 1);
	const std::vector<double>& out = fir.chain.sink->channels[0];
	ASSERT_EQ(out.size(), 2000u);
	// The range starts 100 frames before the relink at frame 1000, so both sides of the switch are
	// compared. Filters restarted there would lose the earlier input that these sums still reach
	// back to.
	for (std::int64_t t = 900; t < 2000; ++t)
		ASSERT_NEAR(out[static_cast<std::size_t>(t)], expectedAt(h, t, 64), 1e-12) << t;
}

// With a count of 0 or 2 the input passes through bit for bit and no latency is added. A count of
// 2 also logs a message.
TEST(CModFilterFIRModule, CountsAndMissingFilters)
{
	{
		CFIRFilter none("test/fir/none.xml", false);
		none.chain.bind(0, 0, 0.0);
		none.start(0.015, 11025.0, 18.0, 6);
		none.chain.runBlock(64);
		EXPECT_EQ(none.reportedLatency(), kInputLatency);
		EXPECT_EQ(none.chain.sink->channels[0][5], firSignal(0, 5));
	}
	{
		// Created before the chain, so that it is already capturing when the filter logs.
		zem_test::CLogCapture log;
		CFIRFilter two("test/fir/two.xml", false);
		two.chain.bind(0, 0, 2.0);
		two.start(0.015, 11025.0, 18.0, 6);
		two.chain.runBlock(64);
		ASSERT_FALSE(log.lines.empty());
		EXPECT_EQ(log.lines.back(), "FIR filter combining was not implemented yet! // plugin.fir");
		EXPECT_EQ(two.reportedLatency(), kInputLatency);
		EXPECT_EQ(two.chain.sink->channels[1][7], firSignal(1, 7));
	}
}

// A reset refills the head from the next block's first sample: a constant passes at once.
TEST(CModFilterFIRModule, ResetPrimesHeadAndConvolver)
{
	CFIRFilter fir("test/fir/reset.xml", true);
	fir.start(0.015, 11025.0, 18.0, 6);
	fir.chain.runBlock(100);
	const CModFilterFIRModule& module = fir.module();
	ASSERT_NE(module.heads[0], nullptr);
	// The first block has used up the priming, so the flag can only be true again through the
	// reset.
	EXPECT_FALSE(module.heads[0]->prime);
	fir.chain.terminals[0]->reset();
	EXPECT_TRUE(module.heads[0]->prime);

	const std::vector<double> h = design(0.015, 11025.0, 18.0);
	CModFilterFIRModule::FIRHead head;
	head.M = 40;
	std::vector<double> taps(h.begin(), h.begin() + 40);
	// The 9.0 filler would show up in the output if the first run did not replace the history with
	// the incoming sample.
	std::vector<double> history(80, 9.0);
	head.taps = taps.data();
	head.history = history.data();
	double sum = 0.0;
	for (double t : taps)
		sum += t;
	// Filled with 1.0 to show that a run with the last argument false overwrites the output
	// instead of adding to it.
	std::vector<double> out(50, 1.0);
	const std::vector<double> constant(50, 0.3);
	CModFilterFIRModule::runHead(head, constant.data(), out.data(), 50, false);
	for (double y : out)
		ASSERT_NEAR(y, 0.3 * sum, 1e-15);
	// Behind a convolver it adds.
	CModFilterFIRModule::runHead(head, constant.data(), out.data(), 50, true);
	// The history is still full of 0.3, so the second run adds another 0.3 * sum to the 0.3 * sum
	// already there.
	EXPECT_NEAR(out[0], 0.6 * sum, 1e-15);
}

// After warm-up, 2000 blocks of FIR filtering and spectrum analysis, with an "index" change and
// a spectrum size change in the middle, make no system-heap call and wait on no lock.
TEST(CModFilterFIRModule, FilteringAndAnalysisMakeNoHeapCallWhileProcessing)
{
	CFIRFilter fir("test/fir/realtime.xml", false);
	fir.chain.bind(0, 1, 0.0, true);
	fir.start(0.015, 11025.0, 18.0, 6);
	// Recorded samples would pile up in the sink's vectors, and their growth would be counted as
	// heap calls.
	fir.chain.sink->isRecording = false;
	zem_test::CVizTree tree;
	zem_test::CVizInstance instance = tree.makeInstance("inst");
	CAudioVizEntry* entry = instance.viz->acquireVizEntry(CString("inst.spectrum"));
	instance.viz->addVizListener(entry);
	instance.viz->runBlockStep(0.0);
	zem_test::CModuleHarness<CModSpectrumModule> spectrum(96000.0);
	spectrum.module.env = instance.env;
	spectrum.module.vizCollector = instance.viz;
	spectrum.module.primaryEntry = entry;
	spectrum.set(CModSpectrumModule::kKeyBlockSize, 5.0);
	spectrum.update(true);
	const std::vector<double> input(512, 0.25);
	// The changes repeat every 1000 blocks, so the warm-up goes through each of them once and the
	// measured 2000 blocks go through them twice.
	auto block = [&](int index) {
		if (index % 1000 == 500)
			fir.chain.change(0, 1, 1.0);
		if (index % 1000 == 510)
			fir.chain.change(0, 1, 0.0);
		if (index % 1000 == 600 || index % 1000 == 700)
		{
			spectrum.set(CModSpectrumModule::kKeyBlockSize, index % 1000 == 600 ? 6.0 : 5.0);
			spectrum.update();
		}
		fir.chain.runBlock(512);
		spectrum.runBlock(input.data(), 512);
	};
	for (int index = 0; index < 1000; ++index)
		block(index);
	zem_test::CAllocationScope scope;
	for (int index = 0; index < 2000; ++index)
		block(index);
	// Counts are taken before the clean-up and the checks, so that their own allocations stay out
	// of the result.
	const zem_test::CAllocationCounts counts = scope.counts();
	instance.viz->clearVizData();
	// Without the hook the counters would prove nothing, so the test is skipped rather than
	// passed.
	if (!zem_test::allocationHookActive())
		GTEST_SKIP() << "no allocation hook in this build";
	EXPECT_EQ(counts.heapCalls, 0u);
	EXPECT_EQ(counts.mutexWaits, 0u);
}

namespace {

// A storage of one group whose elements are pairs.
void setPairs(CAudioParamStorage& storage, const std::vector<double>& values)
{
	storage.reset(2, kParamDataReal, true, false);
	CAudioParamValueBlock block;
	storage.setBlockFormat(block);
	block.group = 0;
	block.elementCount = static_cast<std::int32_t>(values.size() / 2);
	block.values = values.data();
	storage.setValues(block);
}

} // namespace

// Point lists: element size and counts follow the registered values; "points2" joins after "points".
TEST(CModFilterFIRModule, PointListsReachTheGenerator)
{
	zem_test::CModuleHarness<CModFilterFIRModule, 1> harness(48000.0);
	CModFilterFIRModule& module = harness.module;
	// Each name gets the count before its null entry is added as its position: length 0, points 1,
	// freq 2, points2 3. registerPointValues() then appends its three extra values at 4, 5 and 6.
	for (const char* name : {"length", "points", "freq", "points2"})
	{
		module.paramNames.findOrInsert(CString(name))->value = module.genParams.count();
		module.genParams.add(nullptr);
	}
	module.registerPointValues();
	EXPECT_EQ(module.pointPositions[0], 1);
	EXPECT_EQ(module.pointPositions[1], 3);
	EXPECT_EQ(module.pointPositions[2], -1);
	EXPECT_EQ(module.extraCount, 3);
	EXPECT_EQ(*module.paramNames.findValue(CString("element-size")), 4);
	EXPECT_EQ(*module.paramNames.findValue(CString("element-count")), 5);
	EXPECT_EQ(*module.paramNames.findValue(CString("element-count2")), 6);
	CAudioParamStorage points;
	CAudioParamStorage more;
	setPairs(points, {0.0, 1.0, 0.5, 0.25});
	setPairs(more, {0.75, 0.5, 1.0, 0.0, 0.9, 0.1});
	// The storages go in at the positions found above for the two point lists.
	module.genParams[1] = &points;
	module.genParams[3] = &more;
	// Seven slots are in use, four parameters and three extras. gatherPoints() fills the extras:
	// element size 2, then 2 and 3 elements, so the joined list holds 2 * (2 + 3) = 10 numbers.
	double values[8] = {};
	const double* joined = module.gatherPoints(values);
	EXPECT_EQ(values[4], 2.0);
	EXPECT_EQ(values[5], 2.0);
	EXPECT_EQ(values[6], 3.0);
	ASSERT_NE(joined, nullptr);
	EXPECT_EQ(std::vector<double>(joined, joined + 10), (std::vector<double>{0.0, 1.0, 0.5, 0.25, 0.75, 0.5, 1.0, 0.0, 0.9, 0.1}));
}

} // namespace
} // namespace ZEM_UNITY_ID
