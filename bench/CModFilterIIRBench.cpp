/*
 * Times two IIR filter chains on 512-sample blocks at 48 kHz: a five-band peaking equaliser and a
 * half-band stage. In each benchmark a generator adds its stages to a CAudioFilterChain, and
 * CStageRun gives each stage its own state, set up from its coefficients. The timed loop then only
 * calls block(), which passes the same input through the stages in order.
 */
#include "Audio/CBucketTable.h"
#include "Audio/Filters/CAudioFilterHBFGen.h"
#include "Audio/Filters/CAudioFilterMagnusGen.h"
#include "Audio/MIRVO/MIRVOKernelSet.h"
#include "support/FilterResponse.h"

#include "SampleRate.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <memory>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

namespace {

constexpr double kRate = 48000.0;
constexpr std::size_t kBlock = 512;

// Stages of a designed chain, each with its kernels and state, run in series.
struct CStageRun
{
	CStageRun(const CAudioFilterChain& chain)
	{
		for (const CAudioFilterStage* stage : chain.stages)
		{
			std::vector<double> coefficients(static_cast<std::size_t>(stage->coefficientCount()));
			stage->copyCoefficients(coefficients.data());
			auto& run = stages.emplace_back(std::make_unique<zem_test::CKernelStage>(stage->kernelSet->stateBytes));
			// Sets up the state from the coefficients and the rate, so it has to come before the
			// first processKernel call on this stage.
			run->call(*stage->kernelSet->initKernel, coefficients, kRate);
			// Filled in step with stages, because block() uses one index for both. The pointers
			// are borrowed and not freed here.
			kernels.push_back(stage->kernelSet);
		}
		// At 48 kHz these two sines lie near 237 Hz and 9.9 kHz.
		for (std::size_t i = 0; i < kBlock; ++i)
			input[i] = std::sin(0.031 * double(i)) + 0.2 * std::sin(1.3 * double(i));
	}
	void block()
	{
		const double* from = input.data();
		for (std::size_t s = 0; s < stages.size(); ++s)
		{
			// Two buffers take turns, so a stage does not write over what it is reading: stage 0
			// goes from input to buffers[0], stage 1 from there to buffers[1], stage 2 back to
			// buffers[0]. The input stays intact for the next round.
			double* to = buffers[s & 1].data();
			stages[s]->processInto(*kernels[s]->processKernel, from, to, static_cast<std::int32_t>(kBlock));
			from = to;
		}
		benchmark::DoNotOptimize(from[kBlock - 1]);
	}
	std::vector<std::unique_ptr<zem_test::CKernelStage>> stages;
	std::vector<const MIRVOKernelSet*> kernels;
	std::vector<double> input = std::vector<double>(kBlock);
	std::vector<double> buffers[2] = {std::vector<double>(kBlock), std::vector<double>(kBlock)};
};

// Five peaking bands at the key filter's default frequencies, +6 dB, 2 octaves.
void BM_KeyFilterFiveBands(benchmark::State& state)
{
	CAudioFilterMagnusGen peak;
	peak.type = 1;
	CTreeMap<CString, std::int32_t> names;
	// Each name maps to its index in the values array below, so the two orders must agree.
	names.findOrInsert(CString("freq"))->value = 0;
	names.findOrInsert(CString("gain"))->value = 1;
	names.findOrInsert(CString("bw"))->value = 2;
	CBucketTable context;
	CAudioFilterChain chain;
	for (double freq : {31.0, 125.0, 500.0, 2000.0, 8000.0})
	{
		// The gain is linear: 2.0 is 20 * log10(2), about 6.02 dB. The last 2.0 is the bandwidth
		// in octaves.
		const double values[3] = {freq, 2.0, 2.0};
		peak.generate(chain, CAudioFilterParams{&names, values, 3, nullptr}, &context, kRate);
	}
	CStageRun run(chain);
	for (auto _ : state)
		run.block();
	zem_bench::countSamples(state, static_cast<std::int64_t>(kBlock));
}
BENCHMARK(BM_KeyFilterFiveBands);

// One "hbf159t12" stage (five sections per branch).
void BM_HalfBandStage(benchmark::State& state)
{
	CAudioFilterHBFGen halfBand;
	// One list per branch. Merged, the two interleave in rising order: first a, first b, second a,
	// second b and so on.
	for (double a : {0.017201989192148732, 0.143436416471937580, 0.347900769631093840, 0.577350269189625730,
			 0.810517970072601620})
		halfBand.listA.add(a);
	for (double b : {0.066817741883400714, 0.239667767835860080, 0.461816363311925440, 0.693116558427877340,
			 0.933859775291256300})
		halfBand.listB.add(b);
	CBucketTable context;
	CAudioFilterChain chain;
	halfBand.generate(chain, CAudioFilterParams{}, &context, kRate);
	CStageRun run(chain);
	for (auto _ : state)
		run.block();
	zem_bench::countSamples(state, static_cast<std::int64_t>(kBlock));
}
BENCHMARK(BM_HalfBandStage);

} // namespace

} // namespace
} // namespace ZEM_UNITY_ID
