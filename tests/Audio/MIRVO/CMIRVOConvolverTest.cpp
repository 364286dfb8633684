#include "Audio/MIRVO/CMIRVOConvolver.h"

#include "Audio/CAudioBufferCache.h"
#include "Audio/MIRVO/CMIRVOConvolverSegment.h"
#include "Audio/MIRVO/CMIRVOFFTPlan.h"
#include "support/AllocationHook.h"
#include "support/DirectConvolution.h"

#include "support/UniformNoise.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CMIRVOConvolver;

namespace {

std::string describe(std::int32_t count, std::int32_t first)
{
	CMIRVOConvolver::CSplit splits[CMIRVOConvolver::kLevelCount];
	const std::int32_t runs = CMIRVOConvolver::planPartitions(count, first, splits);
	std::string text;
	for (std::int32_t i = 0; i < runs; ++i)
		text += (i > 0 ? ", " : "") + std::to_string(16 << splits[i].level) + "x" + std::to_string(splits[i].count);
	return text;
}

} // namespace

TEST(CMIRVOConvolver, PlannerSplits)
{
	struct Case
	{
		std::int32_t count;
		std::int32_t first;
		const char* split;
	};
	for (const Case& c : {Case{1, 64, "64x1"}, Case{100, 64, "64x2"}, Case{1259, 64, "64x3, 256x5"},
			 Case{4096, 64, "64x3, 256x3, 1024x4"}, Case{20000, 64, "64x3, 256x3, 1024x15, 16384x1"},
			 Case{1000, 128, "128x8"}, Case{100000, 128, "128x3, 512x3, 2048x7, 16384x6"}, Case{661, 64, "64x3, 256x2"},
			 Case{1063, 128, "128x9"}, Case{65, 32, "32x3"}, Case{597, 64, "64x3, 256x2"}})
		EXPECT_EQ(describe(c.count, c.first), c.split) << c.count << " from " << c.first;
	EXPECT_EQ(describe(0, 64), "");
}

// The taps convolved and delayed by exactly the first partition, across every segment.
TEST(CMIRVOConvolver, MatchesDirectConvolution)
{
	for (std::int32_t taps : {1, 100, 1259, 20000, 100000})
	{
		const std::vector<double> h = zem_test::uniformNoise(static_cast<std::size_t>(taps), 10 + static_cast<unsigned>(taps));
		const std::int32_t first = taps > 10000 ? 128 : 64;
		const std::size_t length = static_cast<std::size_t>(taps) + 40000;
		const std::vector<double> x = zem_test::uniformNoise(length, 3);
		zem::CAudioBufferCache cache;
		CMIRVOConvolver convolver;
		convolver.init(&cache, first, h.data(), taps);
		const std::vector<double> y = zem_test::filterInCalls(convolver, x, 512);
		double power = 0.0;
		for (double v : y)
			power += v * v;
		const double rms = std::sqrt(power / double(y.size()));
		double worst = 0.0;
		for (std::size_t t = 0; t < length; t += length / 300 + 1)
			worst = std::max(worst, std::fabs(y[t] - zem_test::directConvolution(h, x, static_cast<std::int64_t>(t), first)));
		for (std::size_t t = length - 40; t < length; ++t)
			worst = std::max(worst, std::fabs(y[t] - zem_test::directConvolution(h, x, static_cast<std::int64_t>(t), first)));
		EXPECT_LE(worst, 1e-12 * rms) << taps << " taps, rms " << rms;
	}
}

TEST(CMIRVOConvolver, CallSizesAndResetsDoNotMatter)
{
	const std::vector<double> h = zem_test::uniformNoise(1259, 7);
	const std::vector<double> x = zem_test::uniformNoise(5000, 8);
	zem::CAudioBufferCache cache;
	CMIRVOConvolver whole;
	whole.init(&cache, 64, h.data(), 1259);
	const std::vector<double> reference = zem_test::filterInCalls(whole, x, 5000);
	for (std::size_t call : {1u, 7u, 64u})
	{
		CMIRVOConvolver pieces;
		pieces.init(&cache, 64, h.data(), 1259);
		EXPECT_EQ(zem_test::filterInCalls(pieces, x, call), reference) << call;
	}
	// A constant input c gives c Σh from the first sample after a reset.
	double sum = 0.0;
	for (double v : h)
		sum += v;
	whole.reset();
	const std::vector<double> constant = zem_test::filterInCalls(whole, std::vector<double>(3000, 0.25), 100);
	for (double v : constant)
		ASSERT_NEAR(v, 0.25 * sum, 1e-12 * std::fabs(sum));
	// An impulse after priming with 0 gives the taps, delayed by the first partition.
	whole.reset();
	std::vector<double> impulse(2000, 0.0);
	impulse[1] = 0.0;
	impulse[5] = 1.0;
	const std::vector<double> response = zem_test::filterInCalls(whole, impulse, 333);
	for (std::size_t k = 0; k + 5 + 64 < response.size() && k < h.size(); ++k)
		ASSERT_NEAR(response[k + 5 + 64], h[k], 1e-14) << k;
	for (std::size_t t = 0; t < 69; ++t)
		ASSERT_NEAR(response[t], 0.0, 1e-14) << t;
}

// Two segments of one order hold two plans; both return to the pool and are reused.
TEST(CMIRVOConvolver, PlansComeBackToThePool)
{
	const std::int32_t order = 12;
	zem::CMIRVOFFTPlan::reserve(order, 0);
	const std::int32_t before = zem::CMIRVOFFTPlan::pooledCount(order);
	zem::CAudioBufferCache cache;
	const std::vector<double> h(3000, 0.001);
	{
		CMIRVOConvolver a;
		CMIRVOConvolver b;
		a.init(&cache, 2048, h.data(), 3000);
		b.init(&cache, 2048, h.data(), 3000);
		EXPECT_EQ(a.segmentCount(), 1);
		EXPECT_EQ(zem::CMIRVOFFTPlan::pooledCount(order), std::max(before - 2, 0));
	}
	EXPECT_EQ(zem::CMIRVOFFTPlan::pooledCount(order), std::max(before, 2));
	zem::CMIRVOFFTPlan* first = zem::CMIRVOFFTPlan::acquire(order);
	zem::CMIRVOFFTPlan* second = zem::CMIRVOFFTPlan::acquire(order);
	EXPECT_NE(first, second);
	EXPECT_EQ(zem::CMIRVOFFTPlan::pooledCount(order), std::max(before, 2) - 2);
	zem::CMIRVOFFTPlan::release(first);
	zem::CMIRVOFFTPlan::release(second);
}

// The packed layout: DC and Nyquist first, then (re, im) pairs; unscaled both ways.
TEST(CMIRVOFFTPlan, PackedLayoutRoundTrip)
{
	zem::CMIRVOFFTPlan* plan = zem::CMIRVOFFTPlan::acquire(3);
	ASSERT_NE(plan, nullptr);
	EXPECT_EQ(plan->size(), 8);
	double data[8];
	for (int i = 0; i < 8; ++i)
		data[i] = std::cos(2.0 * M_PI * 1.0 * i / 8.0) + 0.5;
	plan->forward(data);
	const double expected[8] = {4.0, 0.0, 4.0, 0.0, 0.0, 0.0, 0.0, 0.0};
	for (int i = 0; i < 8; ++i)
		EXPECT_NEAR(data[i], expected[i], 1e-12) << i;
	plan->inverse(data);
	for (int i = 0; i < 8; ++i)
		EXPECT_NEAR(data[i], 8.0 * (std::cos(2.0 * M_PI * i / 8.0) + 0.5), 1e-12) << i;
	zem::CMIRVOFFTPlan::release(plan);
}

// The copy-free forms give the packed forms' values exactly: FFTW's bins are the packed ones
// with the Nyquist bin at the end, the bin products round alike (vector body and scalar tail),
// and an inverse on arrays of another alignment than the plan's still comes out right.
TEST(CMIRVOFFTPlan, BinFormsEqualThePackedForms)
{
	constexpr std::int32_t kOrder = 5;
	constexpr std::int32_t n = 1 << kOrder;
	zem::CMIRVOFFTPlan* plan = zem::CMIRVOFFTPlan::acquire(kOrder);
	ASSERT_NE(plan, nullptr);
	const std::vector<double> a = zem_test::uniformNoise(n, 7);
	const std::vector<double> b = zem_test::uniformNoise(n, 8);
	std::vector<double> packedA = a;
	std::vector<double> packedB = b;
	plan->forward(packedA.data());
	plan->forward(packedB.data());
	const auto binsOf = [&](const std::vector<double>& samples) {
		std::copy(samples.begin(), samples.end(), plan->samples());
		plan->forwardSamples();
		return std::vector<double>(plan->bins(), plan->bins() + n + 2);
	};
	const std::vector<double> binsA = binsOf(a);
	const std::vector<double> binsB = binsOf(b);
	const auto toPacked = [&](const std::vector<double>& bins) {
		std::vector<double> packed(bins.begin(), bins.begin() + n);
		packed[1] = bins[n];
		EXPECT_EQ(bins[1], 0.0);
		EXPECT_EQ(bins[n + 1], 0.0);
		return packed;
	};
	EXPECT_EQ(toPacked(binsA), packedA);
	for (std::int32_t binCount : {n / 2 + 1, n / 2, 3})
	{
		std::vector<double> product(n + 2, 0.25);
		std::vector<double> packedProduct(n, 0.25);
		zem::CMIRVOFFTPlan::multiplyAccumulateBins(binsA.data(), binsB.data(), product.data(), binCount);
		zem::CMIRVOFFTPlan::multiplyAccumulate(packedA.data(), packedB.data(), packedProduct.data(), n);
		for (std::int32_t i = 2; i < 2 * binCount && i < n; ++i)
			EXPECT_EQ(product[i], packedProduct[i]) << binCount << " " << i;
		zem::CMIRVOFFTPlan::multiplyBins(binsA.data(), binsB.data(), product.data(), binCount);
		zem::CMIRVOFFTPlan::multiply(packedA.data(), packedB.data(), packedProduct.data(), n);
		for (std::int32_t i = 2; i < 2 * binCount && i < n; ++i)
			EXPECT_EQ(product[i], packedProduct[i]) << binCount << " " << i;
		EXPECT_EQ(product[0], packedProduct[0]);
	}
	// One double past a 16-byte boundary: not the plan's alignment.
	std::vector<double> store(2 * n + 8);
	double* shifted = store.data() + ((reinterpret_cast<std::uintptr_t>(store.data()) / 8) % 2 == 0 ? 1 : 0);
	std::vector<double> binsCopy = binsA;
	plan->inverseInto(binsCopy.data(), shifted);
	std::vector<double> expected = packedA;
	plan->inverse(expected.data());
	for (std::int32_t i = 0; i < n; ++i)
		EXPECT_EQ(shifted[i], expected[i]) << i;
	zem::CMIRVOFFTPlan::release(plan);
}

// Processing takes nothing from the system heap: nodes and buffers are recycled, the
// transforms run on the plans' own arrays.
TEST(CMIRVOConvolver, ProcessingMakesNoHeapCall)
{
	const std::vector<double> h = zem_test::uniformNoise(20000, 12);
	const std::vector<double> x = zem_test::uniformNoise(512, 13);
	std::vector<double> y(512);
	zem::CAudioBufferCache cache;
	CMIRVOConvolver convolver;
	convolver.init(&cache, 64, h.data(), 20000);
	for (int block = 0; block < 8; ++block)
		convolver.process(x.data(), y.data(), 512);
	zem_test::CAllocationScope scope;
	for (int block = 0; block < 200; ++block)
		convolver.process(x.data(), y.data(), 512);
	const zem_test::CAllocationCounts counts = scope.counts();
	if (!zem_test::allocationHookActive())
		GTEST_SKIP() << "no allocation hook in this build";
	EXPECT_EQ(counts.heapCalls, 0u);
}

} // namespace
} // namespace ZEM_UNITY_ID
