/*
 * Checks the Lanczos resampler against a stored reference and against values worked out by hand.
 * The helper resized() runs one resize on a CImageResampler and hands back the target bytes; some
 * tests then look into kernelX and axisX, which still hold the tables of the last call. The kernel
 * is also driven alone through setup() and getWeights(). The reference file is read front to back,
 * so the loops over channels and scales must run in the order in which it was written.
 */
#include "Other/CImageResampler.h"

#include "Other/CImageLayer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using zem::CImageLayer;
using zem::CImageResampler;
using zem::CImageResamplerParams;
using zem::CLanczosKernel;

namespace {

// Source of the reference cases, as tests/data/resample/make_reference.py builds it.
constexpr int kWidth = 23;
// At scale 0.5 the source would measure 11.5 by 8.5, so computeScaledGeometry has to settle on
// whole sizes; the reference file stores those sizes too.
constexpr int kHeight = 17;

// Rows from the top, channels interleaved. The formula must stay equal to the script's, or the
// stored results no longer belong to this source: x = 2, y = 1, c = 1 gives 74 + 91 + 53 + 14 =
// 232.
std::vector<std::uint8_t> referenceSource(int channels)
{
	std::vector<std::uint8_t> bytes;
	for (int y = 0; y < kHeight; ++y)
		for (int x = 0; x < kWidth; ++x)
			for (int c = 0; c < channels; ++c)
				bytes.push_back(static_cast<std::uint8_t>((x * 37 + y * 91 + c * 53 + x * y * 7) % 256));
	return bytes;
}

// A file that cannot be opened gives an empty vector instead of an error, so the caller has to
// test for that.
std::vector<std::uint8_t> fileBytes(const std::string& path)
{
	std::ifstream file(path, std::ios::binary);
	return std::vector<std::uint8_t>((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
}

std::vector<std::uint8_t> resized(CImageResampler& resampler, const std::vector<std::uint8_t>& source, int sw, int sh,
	int dw, int dh, int channels, const CImageResamplerParams* params = nullptr)
{
	// The 0xEE filling makes a pixel that resize leaves out stand out in the comparisons.
	std::vector<std::uint8_t> out(static_cast<std::size_t>(dw * dh * channels), 0xEE);
	EXPECT_EQ(resampler.resize(source.data(), sw, sh, out.data(), dw, dh, channels, params), dh);
	return out;
}

} // namespace

// Layers of 1 to 4 channels at 0.5, 0.75 and 1.5 against the independent model, geometry and all.
TEST(CImageResampler, LayersMatchTheIndependentModel)
{
	// Each case is stored as width and height, two bytes each with the low byte first, followed by
	// the pixels. The offset at walks over these records and is checked against the size before
	// each access.
	const std::vector<std::uint8_t> reference = fileBytes(std::string(ZEM_TEST_SOURCE_ROOT) + "/tests/data/resample/resampled.bin");
	ASSERT_FALSE(reference.empty());
	CImageResampler resampler;
	std::size_t at = 0;
	for (int channels = 1; channels <= 4; ++channels)
	{
		const std::vector<std::uint8_t> source = referenceSource(channels);
		for (double scale : {0.5, 0.75, 1.5})
		{
			SCOPED_TRACE(std::to_string(channels) + " channels at " + std::to_string(scale));
			CImageLayer layer;
			layer.init(0, 1.0, kWidth, kHeight, 3, 1, 0, 0, 0, 0.0, channels, 128, nullptr, 8);
			CImageLayer::CScaledGeometry geometry;
			ASSERT_TRUE(layer.computeScaledGeometry(scale, geometry));
			ASSERT_LE(at + 4, reference.size());
			// The shift binds tighter than the or, so bytes 12 and 1 give 12 + 256 = 268.
			const int w = reference[at] | reference[at + 1] << 8;
			const int h = reference[at + 2] | reference[at + 3] << 8;
			at += 4;
			ASSERT_EQ(geometry.width, w);
			ASSERT_EQ(geometry.height, h);
			CImageResamplerParams params;
			// The sign selects how the start is used: with a negative ratio the resampler takes
			// startX and startY as they are, which ties the sampling to the layer's geometry.
			params.ratioX = params.ratioY = -geometry.step;
			params.startX = geometry.startX;
			params.startY = geometry.startY;
			const std::vector<std::uint8_t> out = resized(resampler, source, kWidth, kHeight, w, h, channels, &params);
			ASSERT_LE(at + out.size(), reference.size());
			int worst = 0;
			for (std::size_t i = 0; i < out.size(); ++i)
				worst = std::max(worst, std::abs(out[i] - reference[at + i]));
			// One step of difference per byte is allowed, since the two programs may round a value
			// near .5 differently.
			EXPECT_LE(worst, 1);
			at += out.size();
		}
	}
	// The cases must use up the whole file; a record left over means that the script and these
	// loops have drifted apart.
	EXPECT_EQ(at, reference.size());
}

TEST(CImageResampler, EnlargingReplicatesTheLeftEdge)
{
	// 4 -> 8 with the defaults: ratio 0.5, start -0.25, so t(0) = -0.25 takes the taps at
	// samples -3 .. 2, of which -3 .. -1 read sample 0.
	const std::vector<std::uint8_t> source = {10, 50, 90, 130};
	CImageResampler resampler;
	const std::vector<std::uint8_t> out = resized(resampler, source, 4, 1, 8, 1, 1);
	ASSERT_EQ(resampler.kernelX.ratio(), 0.5);
	ASSERT_EQ(resampler.kernelX.taps, 6);
	// Entries count from the start of the padded line, so padBefore is taken off to get the source
	// position.
	EXPECT_EQ(resampler.axisX.entries[0].first - resampler.axisX.padBefore, -3);
	// The position -0.25 lies between samples -1 and 0. Its distance from -1 is 0.75, and that
	// fraction picks the weights.
	const float* weights = resampler.kernelX.getWeights(0.75);
	const int samples[] = {10, 10, 10, 10, 50, 90};
	double expected = 0.0;
	for (int k = 0; k < 6; ++k)
		expected += weights[k] * samples[k];
	// Lanczos weights can be negative, so the sum may leave 0 to 255; it is clamped first and then
	// rounded to the nearest integer.
	EXPECT_EQ(out[0], static_cast<int>(std::floor(std::clamp(expected, 0.0, 255.0) + 0.5)));
	EXPECT_LT(out[2], out[3]);
	// The same through explicit parameters: a negative ratio takes the start as given.
	CImageResamplerParams params;
	// The vertical ratio differs from the default 1, yet the result must not change: with a single
	// row all vertical taps read the same sample.
	params.ratioX = params.ratioY = -0.5;
	params.startX = -0.25;
	params.startY = -0.25;
	EXPECT_EQ(resized(resampler, source, 4, 1, 8, 1, 1, &params), out);
}

// Holds only if the weights add up to 1 at each position, edges included. The sizes cover
// shrinking and enlarging, and 61x7 does both at once, one per axis.
TEST(CImageResampler, ConstantSourceStaysConstant)
{
	CImageResampler resampler;
	for (int channels = 1; channels <= 4; ++channels)
		for (const auto& [dw, dh] : {std::pair{5, 3}, std::pair{13, 9}, std::pair{40, 30}, std::pair{61, 7}})
		{
			const std::vector<std::uint8_t> source(static_cast<std::size_t>(20 * 15 * channels), 77);
			const std::vector<std::uint8_t> out = resized(resampler, source, 20, 15, dw, dh, channels);
			EXPECT_EQ(out, std::vector<std::uint8_t>(out.size(), 77)) << channels << " " << dw << "x" << dh;
		}
}

// The tap count is twice the support times the ratio, with ratios below 1 counted as 1: 2 * 3 * 2
// = 12 for ratio 2, but 6 for ratio 0.5.
TEST(CImageResampler, KernelTapsFollowTheRatio)
{
	CLanczosKernel kernel;
	const struct
	{
		double ratio;
		int taps;
	} cases[] = {{0.5, 6}, {1.0, 6}, {2.0, 12}, {3.0, 18}};
	for (const auto& c : cases)
	{
		kernel.setup(1, 3.0, c.ratio);
		EXPECT_EQ(kernel.taps, c.taps) << c.ratio;
		double sum = 0.0;
		const float* weights = kernel.getWeights(0.37);
		for (int k = 0; k < kernel.taps; ++k)
			sum += weights[k];
		EXPECT_NEAR(sum, 1.0, 1e-6) << c.ratio;
	}
	// The loop ended with ratio 3.0, so the same settings again report no change. Four channels do
	// report one, and the vector then holds 18 taps * 4 = 72 weights. These lines depend on 3.0
	// being the last case.
	EXPECT_FALSE(kernel.setup(1, 3.0, 3.0));
	EXPECT_TRUE(kernel.setup(4, 3.0, 3.0));
	EXPECT_EQ(kernel.vectorLength, 72);

	// 300 -> 100 resamples with s = 1/3 and 18 taps.
	CImageResampler resampler;
	resized(resampler, std::vector<std::uint8_t>(300, 9), 300, 1, 100, 1, 1);
	EXPECT_EQ(resampler.kernelX.taps, 18);
	EXPECT_EQ(resampler.kernelX.halfTaps, 9);
}

TEST(CImageResampler, PhasesAreQuantisedToThousandths)
{
	CLanczosKernel kernel;
	kernel.setup(2, 3.0, 1.0);
	// 0.9996 rounds to phase 1000, x = 0: the position lies on the next sample.
	const float* weights = kernel.getWeights(0.9996);
	// Comparing the pointers shows that both positions share one stored vector: 999.6 and 999.51
	// both round to 1000.
	EXPECT_EQ(weights, kernel.getWeights(0.99951));
	for (int k = 0; k < kernel.taps; ++k)
	{
		// Tap halfTaps - 1 is the sample at or before the position and tap halfTaps the one after
		// it, so a full step forward puts the whole weight on the latter.
		const float expected = k == kernel.halfTaps ? 1.0f : 0.0f;
		EXPECT_NEAR(weights[2 * k], expected, 1e-6) << k;
		// Set up for two channels, the kernel stores each weight twice in a row, one copy per
		// channel.
		EXPECT_EQ(weights[2 * k + 1], weights[2 * k]) << k;
	}
	EXPECT_NE(kernel.getWeights(0.9994), weights);
	// Every phase gets its own vector, past the first block of 256.
	for (int phase = 0; phase <= 1000; ++phase)
		ASSERT_NE(kernel.getWeights(phase / 1000.0), nullptr);
}

TEST(CImageResampler, RefusedCallsWriteNothing)
{
	CImageResampler resampler;
	std::vector<std::uint8_t> source(16, 100);
	std::vector<std::uint8_t> target(16, 0xEE);
	CImageResamplerParams weak;
	weak.support = 1.9;
	// Source and target are the same buffer here, which resize refuses. The following calls each
	// break one other condition: a null pointer, a height of zero, a support below the accepted
	// range.
	EXPECT_EQ(resampler.resize(source.data(), 4, 4, source.data(), 4, 4, 1, nullptr), 0);
	EXPECT_EQ(resampler.resize(nullptr, 4, 4, target.data(), 4, 4, 1, nullptr), 0);
	EXPECT_EQ(resampler.resize(source.data(), 4, 4, nullptr, 4, 4, 1, nullptr), 0);
	EXPECT_EQ(resampler.resize(source.data(), 4, 4, target.data(), 4, 0, 1, nullptr), 0);
	EXPECT_EQ(resampler.resize(source.data(), 4, 4, target.data(), 4, 4, 1, &weak), 0);
	EXPECT_EQ(target, std::vector<std::uint8_t>(16, 0xEE));

	// An empty source gives zeros, and the stride is honoured.
	CImageResamplerParams strided;
	strided.dstStride = 8;
	std::vector<std::uint8_t> wide(16, 0xEE);
	// A source width of 0 is not refused: both rows are reported as done. Each row takes 8 bytes,
	// of which the 4 past the width keep their 0xEE.
	EXPECT_EQ(resampler.resize(source.data(), 0, 4, wide.data(), 4, 2, 1, &strided), 2);
	EXPECT_EQ(wide, std::vector<std::uint8_t>({0, 0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE, 0, 0, 0, 0, 0xEE, 0xEE, 0xEE, 0xEE}));
}

// A context serves calls of other sizes and channel counts without stale tables.
TEST(CImageResampler, ReusedContextMatchesAFreshOne)
{
	CImageResampler reused;
	const struct
	{
		// The first and fourth case differ only in the channel count, so tables kept by size alone
		// would give wrong pixels in the fourth.
		int sw, sh, dw, dh, channels;
	} cases[] = {{23, 17, 46, 34, 4}, {23, 17, 11, 8, 1}, {300, 40, 100, 13, 2}, {23, 17, 46, 34, 3}, {9, 9, 9, 9, 4}};
	for (const auto& c : cases)
	{
		// The modulus 251 is prime, so the pattern does not line up with the row widths used here.
		const std::vector<std::uint8_t> source = [&] {
			std::vector<std::uint8_t> bytes(static_cast<std::size_t>(c.sw * c.sh * c.channels));
			for (std::size_t i = 0; i < bytes.size(); ++i)
				bytes[i] = static_cast<std::uint8_t>(i * 131 % 251);
			return bytes;
		}();
		CImageResampler fresh;
		EXPECT_EQ(resized(reused, source, c.sw, c.sh, c.dw, c.dh, c.channels),
			resized(fresh, source, c.sw, c.sh, c.dw, c.dh, c.channels))
			<< c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh;
	}
}

} // namespace
} // namespace ZEM_UNITY_ID
