#include "Audio/MIRVO/CMIRVODirectFIR.h"

#include "Audio/CAudioBufferCache.h"
#include "Audio/MIRVO/CMIRVOConvolver.h"
#include "support/AllocationHook.h"
#include "support/DirectConvolution.h"
#include "support/UniformNoise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CMIRVODirectFIR;

using zem_test::directConvolution;
using zem_test::filterInCalls;

// The taps delayed by the given delay, primed with the first sample, whatever the call sizes
// (the vector groups, their tails and the chunks all met); and the convolver's output of the
// same taps and first partition within rounding.
TEST(CMIRVODirectFIR, MatchesTheConvolutionAndTheConvolver)
{
	const std::vector<double> x = zem_test::uniformNoise(3000, 5);
	zem::CAudioBufferCache cache;
	for (std::int32_t taps : {1, 3, 65, 96})
		for (std::int32_t delay : {0, 32, 64})
		{
			const std::vector<double> h = zem_test::uniformNoise(static_cast<std::size_t>(taps), 20 + static_cast<unsigned>(taps));
			CMIRVODirectFIR whole;
			whole.init(&cache, h.data(), taps, delay);
			const std::vector<double> y = filterInCalls(whole, x, 3000);
			double worst = 0.0;
			for (std::size_t t = 0; t < x.size(); ++t)
				worst = std::max(worst, std::fabs(y[t] - directConvolution(h, x, static_cast<std::int64_t>(t), delay)));
			EXPECT_LE(worst, 1e-13) << taps << " taps, delay " << delay;
			for (std::size_t call : {1u, 7u, 37u, 512u})
			{
				CMIRVODirectFIR pieces;
				pieces.init(&cache, h.data(), taps, delay);
				EXPECT_EQ(filterInCalls(pieces, x, call), y) << taps << " taps, calls of " << call;
			}
			if (delay < 16)
				continue;
			zem::CMIRVOConvolver convolver;
			convolver.init(&cache, delay, h.data(), taps);
			const std::vector<double> z = filterInCalls(convolver, x, 512);
			for (std::size_t t = 0; t < x.size(); ++t)
				ASSERT_NEAR(y[t], z[t], 1e-13) << taps << " taps, delay " << delay << " at " << t;
		}
}

// Ahead of a decimator: the outputs of the kept parity are exactly the full filter's, the
// others zero, over calls of even sizes (the vector groups and their tails met).
TEST(CMIRVODirectFIR, KeptPhaseGivesTheSameKeptOutputs)
{
	const std::vector<double> x = zem_test::uniformNoise(3000, 11);
	zem::CAudioBufferCache cache;
	for (std::int32_t taps : {1, 2, 65})
		for (std::int32_t delay : {0, 32})
		{
			const std::vector<double> h = zem_test::uniformNoise(static_cast<std::size_t>(taps), 60 + static_cast<unsigned>(taps));
			CMIRVODirectFIR full;
			full.init(&cache, h.data(), taps, delay);
			const std::vector<double> all = filterInCalls(full, x, 3000);
			for (std::int32_t phase : {0, 1})
				for (std::size_t call : {3000u, 512u, 70u, 2u})
				{
					CMIRVODirectFIR fir;
					fir.init(&cache, h.data(), taps, delay);
					fir.keptPhase = phase;
					const std::vector<double> y = filterInCalls(fir, x, call);
					std::vector<double> expected(x.size(), 0.0);
					for (std::size_t t = 0; t < x.size(); ++t)
						if (static_cast<std::int32_t>(t % call % 2) == phase)
							expected[t] = all[t];
					EXPECT_EQ(y, expected) << taps << " taps, delay " << delay << ", phase " << phase << ", calls of " << call;
				}
		}
}

// A reset starts again from the next first sample; nothing built, nothing written.
TEST(CMIRVODirectFIR, ResetAndEmptyFilter)
{
	zem::CAudioBufferCache cache;
	const std::vector<double> h = {0.5, 0.25, 0.125};
	CMIRVODirectFIR fir;
	fir.init(&cache, h.data(), 3, 2);
	filterInCalls(fir, zem_test::uniformNoise(100, 1), 100);
	fir.reset();
	const std::vector<double> constant = filterInCalls(fir, std::vector<double>(50, 0.4), 9);
	for (double v : constant)
		EXPECT_DOUBLE_EQ(v, 0.4 * 0.875);
	CMIRVODirectFIR empty;
	empty.init(&cache, h.data(), 0, 2);
	std::vector<double> out(10, 7.0);
	empty.process(constant.data(), out.data(), 10);
	EXPECT_EQ(out, std::vector<double>(10, 7.0));
	EXPECT_EQ(empty.tapCount(), 0);
}

TEST(CMIRVODirectFIR, ProcessingMakesNoHeapCall)
{
	const std::vector<double> h = zem_test::uniformNoise(65, 2);
	const std::vector<double> x = zem_test::uniformNoise(512, 3);
	std::vector<double> y(512);
	zem::CAudioBufferCache cache;
	CMIRVODirectFIR fir;
	fir.init(&cache, h.data(), 65, 32);
	fir.process(x.data(), y.data(), 512);
	zem_test::CAllocationScope scope;
	for (int block = 0; block < 100; ++block)
		fir.process(x.data(), y.data(), 512);
	const zem_test::CAllocationCounts counts = scope.counts();
	if (!zem_test::allocationHookActive())
		GTEST_SKIP() << "no allocation hook in this build";
	EXPECT_EQ(counts.heapCalls, 0u);
	EXPECT_EQ(counts.mutexWaits, 0u);
}

} // namespace
} // namespace ZEM_UNITY_ID
