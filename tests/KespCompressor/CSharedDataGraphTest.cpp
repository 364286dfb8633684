// The compressor's graph as "SharedData.xml" defines it, in a real instance driven block by block.
#include "support/CompressorInstance.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <numbers>

using namespace zem;
using zem_test::CCompressorInstance;
using zem_test::CCompressorRig;

namespace {

constexpr double kRate = 48000.0;

// ±0.5 at 100 Hz.
double square(int, std::int64_t frame)
{
	return (frame / 240) % 2 == 0 ? 0.5 : -0.5;
}

// 1 kHz at -6 dBFS.
double sine(int, std::int64_t frame)
{
	return std::pow(10.0, -6.0 / 20.0) * std::sin(2.0 * std::numbers::pi * 1000.0 * double(frame) / kRate);
}

double peakOfLast(const std::vector<double>& samples, std::size_t count)
{
	double peak = 0.0;
	for (std::size_t i = samples.size() - std::min(count, samples.size()); i < samples.size(); ++i)
		peak = std::max(peak, std::fabs(samples[i]));
	return peak;
}

double dB(double x)
{
	return 20.0 * std::log10(x);
}

// Compressor settings in internal units (seconds, reciprocal ratio) for every group.
struct CSettings
{
	double threshold = -15.0;
	double ratio = 1.0 / 1.75;
	double attack = 0.020;
};

void apply(CCompressorInstance& c, const CSettings& s)
{
	c.set("modKespCompressor.threshold", s.threshold);
	c.set("modKespCompressor.ratio", s.ratio);
	c.set("modKespCompressor.attack", s.attack);
}

} // namespace

// Stereo at 48 kHz, default routing, 1X, after one second: the settled output peak of a square
// and the envelope's gain on a sine, against the model of detector, curve, envelope and make-up.
TEST(CSharedDataGraph, EndToEndLevels)
{
	struct CCase
	{
		const char* name;
		CCompressorInstance::Signal signal;
		CSettings settings;
		double makeUp;
		double peak;
		double envelopeGainDB;
	};
	const CCase cases[] = {
		{"square, defaults", square, {}, 1.119726, 0.359473, 0.0},
		{"square, -20 dB 4:1 attack 50 ms", square, {-20.0, 0.25, 0.050}, 1.0, 0.149535, 0.0},
		{"square, -20 dB 4:1 attack 20 ms", square, {-20.0, 0.25, 0.020}, 1.268468, 0.189680, 0.0},
		{"sine, -20 dB 4:1 attack 20 ms", sine, {-20.0, 0.25, 0.020}, 1.268468, 0.0, -9.350},
		{"sine, defaults", sine, {}, 1.119726, 0.0, -3.236},
	};
	for (const CCase& c : cases)
	{
		SCOPED_TRACE(c.name);
		CCompressorRig rig;
		CCompressorInstance& instance = *rig.instance;
		apply(instance, c.settings);
		instance.start(kRate, 2);
		instance.runSeconds(c.signal, 1.0);
		const double makeUp = instance.value("modKespCompressor.compgain");
		EXPECT_NEAR(makeUp, c.makeUp, 1e-5 * c.makeUp);
		for (const std::vector<double>& channel : instance.out)
		{
			ASSERT_EQ(channel.size(), 48000u);
			const double peak = peakOfLast(channel, 4800);
			if (c.peak > 0.0)
				EXPECT_NEAR(peak, c.peak, 1e-5 * c.peak);
			else
				EXPECT_NEAR(dB(peak / (std::pow(10.0, -6.0 / 20.0) * makeUp)), c.envelopeGainDB, 0.05);
		}
	}
}

// The valve stage starts from the first entry of the authored list, so vintage compression works
// from the first block: the square comes out lower than with a threshold of 0 dB, and finite.
TEST(CSharedDataGraph, VintageCompressesWithTheFirstValveStage)
{
	double peaks[2] = {};
	for (const double threshold : {-15.0, 0.0})
	{
		CCompressorRig rig;
		CCompressorInstance& instance = *rig.instance;
		EXPECT_GT(instance.value("modKespCompressor.korrenta-params.count"), 0.0);
		instance.set("modKespCompressor.vintcomp", 1.0);
		instance.set("modKespCompressor.threshold", threshold);
		instance.start(kRate, 2);
		instance.runSeconds(square, 1.0);
		for (const std::vector<double>& channel : instance.out)
			for (const double v : channel)
				ASSERT_TRUE(std::isfinite(v));
		peaks[threshold == 0.0 ? 1 : 0] = peakOfLast(instance.out[0], 4800);
	}
	EXPECT_LT(peaks[0], peaks[1] * 0.9);
}
