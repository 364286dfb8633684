/*
 * Feeds two audio meters synthetic signals whose levels can be worked out by hand and compares the
 * readings with those numbers. The level meter takes one stereo signal cut into blocks. The gain
 * change meter takes input and output through separate calls, with different block sizes and a
 * lagging output, and must still pair them window by window.
 */
#include "tools/kesp-render/CGainChangeMeter.h"
#include "tools/kesp-render/CLevelMeter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem::render;

TEST(CLevelMeter, PeakAndRmsPerChannelOverBlocks)
{
	// 4800 frames at 48 kHz hold ten whole periods of 100 Hz, so the RMS is peak / sqrt(2) without
	// the error a partial period would add.
	const int frames = 4800;
	std::vector<double> sine(frames);
	std::vector<double> silence(frames, 0.0);
	for (int i = 0; i < frames; ++i)
		sine[static_cast<std::size_t>(i)] = 0.5 * std::sin(2.0 * std::numbers::pi * 100.0 * i / 48000.0);
	CLevelMeter meter(2);
	for (int start = 0; start < frames; start += 1000)
	{
		const double* block[] = {sine.data() + start, silence.data() + start};
		meter.add(block, std::min(1000, frames - start));
	}
	EXPECT_EQ(meter.frameCount(), frames);
	EXPECT_NEAR(meter.peak(0), 0.5, 1e-6);
	EXPECT_NEAR(meter.rms(0), 0.5 / std::sqrt(2.0), 1e-9);
	EXPECT_EQ(meter.peak(1), 0.0);
	EXPECT_TRUE(std::isinf(CLevelMeter::decibels(meter.rms(1))));
	EXPECT_NEAR(CLevelMeter::decibels(0.5), -6.0206, 1e-4);
}

TEST(CGainChangeMeter, ComparesAlignedWindowsAndSkipsSilence)
{
	// Input: a loud second, a silent one, a quiet one. Output: loud part at half, quiet part as is,
	// delivered later and in other block sizes than the input.
	const int window = 480;
	std::vector<double> input(3 * 48000);
	std::vector<double> output(input.size());
	for (std::size_t i = 0; i < input.size(); ++i)
	{
		const double x = std::sin(0.05 * static_cast<double>(i));
		// The parts change at 48000 and 96000, both multiples of the 480-sample window, so no
		// window mixes two of them.
		input[i] = i < 48000 ? 0.8 * x : (i < 96000 ? 0.0 : 0.05 * x);
		output[i] = i < 48000 ? 0.5 * input[i] : input[i];
	}
	CGainChangeMeter meter(1, window);
	std::size_t inputFed = 0;
	std::size_t outputFed = 0;
	while (outputFed < output.size())
	{
		if (inputFed < input.size())
		{
			const std::size_t n = std::min<std::size_t>(700, input.size() - inputFed);
			const double* in[] = {input.data() + inputFed};
			meter.addInput(in, static_cast<int>(n));
			inputFed += n;
		}
		// The output trails the input by 1400 samples until the input is used up; the inner test
		// keeps the unsigned subtraction from wrapping. After three passes, 2100 - 1400 = 700
		// samples are due, fed as 333, 333 and 34.
		const std::size_t until = inputFed < input.size() ? (inputFed > 1400 ? inputFed - 1400 : 0) : output.size();
		while (outputFed < until)
		{
			const std::size_t n = std::min<std::size_t>(333, until - outputFed);
			const double* out[] = {output.data() + outputFed};
			meter.addOutput(out, static_cast<int>(n));
			outputFed += n;
		}
	}
	const double* rest[] = {output.data()};
	// Output past the input's end (a tail) has nothing to compare with.
	meter.addOutput(rest, 1400);
	// Three seconds make 300 windows; the 100 silent ones are left out, which leaves 200.
	EXPECT_EQ(meter.windowCount(), 2 * 48000 / window);
	EXPECT_NEAR(meter.deepestDb(), -6.0206, 1e-3);
	EXPECT_NEAR(meter.highestDb(), 0.0, 1e-9);
	// The overall figure weighs by energy: (0.16 + 0.0025) / (0.64 + 0.0025) is about -5.97 dB,
	// just above the loud part's own -6.02. A plain mean of the window values would give about -3
	// dB.
	EXPECT_LT(meter.overallDb(), -5.9);
	EXPECT_GT(meter.overallDb(), -6.0206);
}

} // namespace
} // namespace ZEM_UNITY_ID
