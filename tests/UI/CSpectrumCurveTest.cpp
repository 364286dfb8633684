/*
 * Checks the path from per-channel spectrum packets to the pixel points of a curve. The helpers
 * fill the curve's public inputs: addChannel appends a packet and its data flag, setFlatView sets
 * the axes. mergeChannels joins the packets into one level per bin, and update goes all the way to
 * the points, with smoothing, tilt and offsets on the way. Rows grow downwards, so a louder level
 * has a smaller y. Expected values come from 100 rows for 60 dB, or 5/3 rows per dB.
 */
#include "UI/CSpectrumCurve.h"

#include "Audio/CAudioVizDataSpectrum.h"
#include "support/AllocationHook.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

// One channel's packet: bins of magnitude level at the given rate and FFT size.
void addChannel(CSpectrumCurve& curve, double level, std::int32_t bins = 1025, double rate = 48000.0, std::int32_t type = 0,
	bool hasData = true)
{
	// packets and hasData are parallel lists, so both must grow by one entry per channel. The
	// block size follows from the bins: 1025 bins give 2048.
	CAudioVizDataSpectrum* packet = curve.packets.addNew();
	packet->sampleRate = rate;
	packet->blockSize = (bins - 1) * 2;
	packet->spectrumType = type;
	packet->values.resize(bins);
	for (std::int32_t b = 0; b < bins; ++b)
		packet->values[b] = level;
	*curve.hasData.add() = hasData;
}

// A flat 0 dB spectrum on a -60..0 dB axis drawn into rows 0..100, 100 columns from 100 Hz to 10 kHz.
void setFlatView(CSpectrumCurve& curve)
{
	// With this set, magnitude 1.0 is drawn at +3.01 dB; without it, at 0 dB.
	curve.alignZero = true;
	curve.levelMin = -60.0;
	curve.levelMax = 0.0;
	curve.top = 0.0;
	curve.bottom = 100.0;
	curve.freqLeft = 100.0;
	curve.freqRight = 10000.0;
	curve.columns = 100;
}

TEST(CSpectrumCurve, MergingChannels)
{
	struct Case
	{
		const char* what;
		std::int32_t type;
		double secondRate;
		std::int32_t secondBins;
		double level;
	};
	// Two channels of magnitude 1.0 are scaled by a half: the sum gives (1 + 1) / 2 = 1, or 0 dB,
	// while the maximum gives 1 / 2, or -6.0206 dB. A second channel with another rate or bin
	// count is not counted, so the first stays at 0 dB instead of being halved.
	const Case cases[] = {
		{"sum", 0, 48000.0, 1025, 0.0},
		{"sum of Avg", 2, 48000.0, 1025, 0.0},
		{"max of Max", 1, 48000.0, 1025, -6.0206},
		{"max of RT Max", 3, 48000.0, 1025, -6.0206},
		{"other rate left out", 0, 44100.0, 1025, 0.0},
		{"other bin count left out", 0, 48000.0, 513, 0.0},
	};
	for (const Case& c : cases)
	{
		CSpectrumCurve curve;
		addChannel(curve, 1.0, 1025, 48000.0, c.type);
		addChannel(curve, 1.0, c.secondBins, c.secondRate, c.type);
		curve.mergeChannels();
		ASSERT_EQ(curve.binCount, 1025) << c.what;
		EXPECT_EQ(curve.sampleRate, 48000.0) << c.what;
		ASSERT_EQ(curve.merged->values.size(), 1025) << c.what;
		EXPECT_NEAR(curve.merged->values[0], c.level, 1e-4) << c.what;
		EXPECT_NEAR(curve.merged->values[1024], c.level, 1e-4) << c.what;
		// magnitudes holds the linear form of the same result, here 1.0 or 0.5.
		EXPECT_NEAR(curve.magnitudes[7], std::pow(10.0, c.level / 20.0), 1e-5) << c.what;
	}
	{
		// The first channel with data leads; channels without data are left out.
		CSpectrumCurve curve;
		// If this channel counted, the rate would read 96000 and the 0.5 of the next one would be
		// halved again.
		addChannel(curve, 1.0, 9, 96000.0, 0, false);
		addChannel(curve, 0.5, 1025);
		curve.mergeChannels();
		EXPECT_EQ(curve.sampleRate, 48000.0);
		EXPECT_NEAR(curve.merged->values[3], -6.0206, 1e-4);
	}
	{
		// Bins that are no numbers count as silence instead of poisoning the sum.
		CSpectrumCurve curve;
		addChannel(curve, 1.0);
		addChannel(curve, 1.0);
		curve.packets[0]->values[5] = std::numeric_limits<double>::quiet_NaN();
		curve.packets[0]->values[6] = std::numeric_limits<double>::infinity();
		curve.packets[1]->values[5] = std::numeric_limits<double>::quiet_NaN();
		curve.mergeChannels();
		// Both channels are NaN here, so the sum is 0 and the floor of 1e-15 applies, which is
		// -300 dB. In bin 6 only one value is lost, leaving (0 + 1) / 2.
		EXPECT_DOUBLE_EQ(curve.merged->values[5], 20.0 * std::log10(1e-15));
		EXPECT_NEAR(curve.merged->values[6], -6.0206, 1e-4);
	}
}

TEST(CSpectrumCurve, NoPoints)
{
	struct Case
	{
		const char* what;
		int channels;
		std::int32_t bins;
		double freqLeft;
		double freqRight;
		std::int32_t columns;
	};
	// Each row breaks one precondition of the logarithmic axis or its data. At 48000 Hz, Nyquist
	// is 24000, so 24001 starts past the last bin; a left edge of 0 has no logarithm, and one
	// column leaves no step between columns.
	const Case cases[] = {
		{"no channel with data", 0, 1025, 100.0, 10000.0, 100},
		{"one bin", 1, 1, 100.0, 10000.0, 100},
		{"left above Nyquist", 1, 1025, 24001.0, 30000.0, 100},
		{"left at 0", 1, 1025, 0.0, 10000.0, 100},
		{"right equals left", 1, 1025, 100.0, 100.0, 100},
		{"one column", 1, 1025, 100.0, 10000.0, 1},
	};
	for (const Case& c : cases)
	{
		CSpectrumCurve curve;
		for (int k = 0; k < c.channels; ++k)
			addChannel(curve, 1.0, c.bins);
		setFlatView(curve);
		curve.freqLeft = c.freqLeft;
		curve.freqRight = c.freqRight;
		curve.columns = c.columns;
		curve.update();
		EXPECT_EQ(curve.points.count(), 0) << c.what;
	}
}

TEST(CSpectrumCurve, RowsOfAFlatSpectrum)
{
	struct Case
	{
		const char* what;
		std::int32_t smoothing;
	};
	// The base level of +3.01 dB lies above the top row, smoothed or not.
	const Case cases[] = {{"raw", 0}, {"sixth octave", 1}, {"octave", 8}, {"beyond the table", 40}};
	for (const Case& c : cases)
	{
		CSpectrumCurve curve;
		addChannel(curve, 1.0);
		setFlatView(curve);
		curve.smoothing = c.smoothing;
		curve.originX = 7.0;
		curve.update();
		ASSERT_EQ(curve.points.count(), 100) << c.what;
		for (std::int32_t i = 0; i < 100; ++i)
		{
			// The row is (0 - 3.01) × 100 / 60, about -5.02: points above the top are not clamped.
			// A smoothing index past the table still has to give the same flat line.
			ASSERT_NEAR(curve.points[i].y, -100.0 * 3.01 / 60.0, 1e-6) << c.what << " column " << i;
			ASSERT_EQ(curve.points[i].x, 7.0 + i) << c.what;
		}
		EXPECT_NEAR(curve.levelAtPoint(50), 3.01, 1e-9) << c.what;
		// Indexes outside the points answer with the silence level, so callers need no range check
		// of their own.
		EXPECT_EQ(curve.levelAtPoint(-1), -300.0) << c.what;
		EXPECT_EQ(curve.levelAtPoint(100), -300.0) << c.what;
	}
}

TEST(CSpectrumCurve, TiltOffsetsAndShift)
{
	{
		// Slope 3: the 2000 Hz column lies 3 dB (5 rows at 100 rows for 60 dB) above the 1000 Hz one.
		CSpectrumCurve curve;
		addChannel(curve, 1.0);
		setFlatView(curve);
		curve.freqLeft = 1000.0;
		curve.freqRight = 2000.0;
		curve.columns = 2;
		curve.slope = 3.0;
		curve.update();
		ASSERT_EQ(curve.points.count(), 2);
		EXPECT_NEAR(curve.points[0].y - curve.points[1].y, 5.0, 1e-9);
		// The tilt is cached: the same inputs keep it, a new slope recomputes it.
		EXPECT_NEAR(curve.tilt[1] - curve.tilt[0], 3.0, 1e-12);
		curve.slope = 6.0;
		curve.update();
		EXPECT_NEAR(curve.tilt[1] - curve.tilt[0], 6.0, 1e-12);
	}
	struct Case
	{
		const char* what;
		std::int32_t offsetMode;
		double gainShift;
		double levelMin;
		double levelMax;
	};
	// Mode 1 moves the curve until its highest point meets the top row, mode 2 until its mean row
	// is 50. The empty range has no rows per dB to divide by, so it is only required to give
	// finite rows.
	const Case cases[] = {
		{"highest on top", 1, 0.0, -60.0, 0.0},
		{"mean in the middle", 2, 0.0, -60.0, 0.0},
		{"gain shift raises", 0, 6.0, -60.0, 0.0},
		{"empty range", 0, 6.0, -30.0, -30.0},
	};
	for (const Case& c : cases)
	{
		CSpectrumCurve curve;
		addChannel(curve, 1.0);
		// A rising spectrum, so the points differ.
		for (std::int32_t b = 0; b < 1025; ++b)
			curve.packets[0]->values[b] = 0.001 * (b + 1);
		setFlatView(curve);
		curve.levelMin = c.levelMin;
		curve.levelMax = c.levelMax;
		curve.offsetMode = c.offsetMode;
		curve.gainShift = c.gainShift;
		curve.update();
		ASSERT_EQ(curve.points.count(), 100) << c.what;
		// The highest point is the smallest y, hence the huge start value and std::min.
		double highest = 1e300;
		double sum = 0.0;
		for (const CPixelPoint& p : curve.points)
		{
			ASSERT_TRUE(std::isfinite(p.y)) << c.what;
			highest = std::min(highest, p.y);
			sum += p.y;
		}
		if (c.offsetMode == 1)
		{
			EXPECT_NEAR(highest, 0.0, 1e-9) << c.what;
		}
		if (c.offsetMode == 2)
		{
			EXPECT_NEAR(sum / 100.0, 50.0, 1e-9) << c.what;
		}
		// A twin curve without the shift is the reference: 6 dB × 100 / 60 raises the same column
		// by 10 rows.
		if (c.gainShift != 0.0 && c.levelMax != c.levelMin)
		{
			CSpectrumCurve plain;
			addChannel(plain, 1.0);
			for (std::int32_t b = 0; b < 1025; ++b)
				plain.packets[0]->values[b] = 0.001 * (b + 1);
			setFlatView(plain);
			plain.update();
			EXPECT_NEAR(plain.points[40].y - curve.points[40].y, 10.0, 1e-9) << c.what;
		}
	}
}

TEST(CSpectrumCurve, ColumnsAboveNyquistAreCut)
{
	for (const std::int32_t smoothing : {0, 8})
	{
		CSpectrumCurve curve;
		addChannel(curve, 1.0);
		setFlatView(curve);
		curve.freqLeft = 1000.0;
		curve.freqRight = 96000.0;
		curve.columns = 200;
		curve.smoothing = smoothing;
		curve.update();
		// Columns are spaced by a constant ratio, 199 steps from 1000 to 96000 Hz. The curve may
		// run one bin past Nyquist, hence 1025/1024, which gives ceil(138.6) = 139 points; the
		// tolerance of 1 absorbs rounding at the cut.
		const double ratio = std::pow(96.0, 1.0 / 199.0);
		const auto expected = static_cast<std::int32_t>(std::ceil(std::log(24.0 * 1025.0 / 1024.0) / std::log(ratio)));
		EXPECT_NEAR(curve.points.count(), expected, 1) << smoothing;
		EXPECT_LT(curve.points.count(), 200) << smoothing;
	}
	{
		// One octave of smoothing: grid points whose first bin lies past the last read -300 dB.
		CSpectrumCurve curve;
		addChannel(curve, 1.0);
		setFlatView(curve);
		curve.freqLeft = 1000.0;
		curve.freqRight = 480000.0;
		curve.smoothing = 8;
		curve.update();
		ASSERT_GT(curve.smoothed.count(), 2);
		EXPECT_EQ(curve.smoothed[curve.smoothed.count() - 1], -300.0);
		EXPECT_NEAR(curve.smoothed[0], 0.0, 1e-9);
	}
}

TEST(CSpectrumCurve, ShortSpectraAndMaximumColumns)
{
	{
		// Five bins: smoothing must not extrapolate from bins before the first.
		CSpectrumCurve curve;
		// A rate of 8 Hz with 5 bins puts the bins 1 Hz apart up to 4 Hz, so the left edge of 0.5
		// Hz lies between the first two.
		addChannel(curve, 0.5, 5, 8.0);
		setFlatView(curve);
		curve.freqLeft = 0.5;
		curve.freqRight = 4.0;
		curve.columns = 50;
		curve.smoothing = 11;
		curve.update();
		ASSERT_GT(curve.points.count(), 0);
		for (const CPixelPoint& p : curve.points)
			ASSERT_TRUE(std::isfinite(p.y));
	}
	{
		// Few columns over many bins: each shows the highest bin it covers.
		CSpectrumCurve curve;
		addChannel(curve, 0.001);
		// Bin 300 is 300 × 48000 / 2048 = 7031 Hz, between the columns near 5282 and 7368 Hz.
		// Reading just the bin at each column would miss the peak and leave the curve at -60 dB.
		curve.packets[0]->values[300] = 1.0;
		setFlatView(curve);
		curve.alignZero = false;
		curve.freqLeft = 1000.0;
		curve.freqRight = 20000.0;
		curve.columns = 10;
		curve.update();
		double highest = 1e300;
		for (const CPixelPoint& p : curve.points)
			highest = std::min(highest, p.y);
		EXPECT_NEAR(highest, 0.0, 1e-9);
	}
}

TEST(CSpectrumCurve, UpdatesAfterTheFirstDoNotAllocate)
{
	// Without the hook, a count of zero would prove nothing.
	if (!zem_test::allocationHookActive())
		GTEST_SKIP() << "the allocation hook is not built into this build";
	for (const std::int32_t smoothing : {0, 8})
	{
		CSpectrumCurve curve;
		addChannel(curve, 1.0, 4097);
		addChannel(curve, 0.5, 4097);
		setFlatView(curve);
		curve.smoothing = smoothing;
		curve.columns = 1000;
		// The first update sizes the buffers, so it stays outside the counted scope. Changing the
		// slope afterwards forces the cached tilt to be recomputed within those buffers.
		curve.update();
		zem_test::CAllocationScope scope;
		for (int frame = 0; frame < 3; ++frame)
		{
			curve.slope = frame;
			curve.update();
		}
		EXPECT_EQ(scope.counts().heapCalls, 0u) << smoothing;
	}
}

} // namespace
} // namespace ZEM_UNITY_ID
