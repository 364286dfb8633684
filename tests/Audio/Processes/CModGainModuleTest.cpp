#include "Audio/Processes/CModGain.h"
#include "support/ModuleHarness.h"
#include "support/ProcessRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::CProcessRig;

namespace {

double ramp(int, std::int64_t frame)
{
	return 0.001 * double(frame) - 0.3;
}

// A gain process on one channel with gain, mute and invert bound to the given values.
struct CGainRig : CProcessRig
{
	CGainRig(const std::string& resource, double gain, double mute, double invert)
		: CProcessRig(resource, "<audio:modGain name='p'/>")
	{
		bindKey(CModGainModule::kKeyGain, values({gain}));
		bindKey(CModGainModule::kKeyMute, values({mute}));
		bindKey(CModGainModule::kKeyPhaseInvert, values({invert}));
		addSource(0, {{0, 0, 0}}, ramp);
		connect();
	}
};

} // namespace

TEST(CModGainModule, UnityGainHandsTheInputBufferOn)
{
	CGainRig rig("test/gain/unity.xml", 1.0, 0.0, 0.0);
	rig.runBlock(64);
	ASSERT_EQ(rig.sink->lastBuffers.size(), 1u);
	EXPECT_EQ(rig.sink->lastBuffers[0], rig.sources[0]->handed[0]);
}

// The factor counts as 1 within |d - 1| <= |d| eps + eps; inverted polarity multiplies by -1
// exactly and any other factor scales every sample.
TEST(CModGainModule, FactorAndActivity)
{
	struct Case
	{
		double gain;
		double invert;
		bool active;
		double factor;
	};
	const Case cases[] = {
		{1.0, 0.0, false, 1.0},
		{1.0 + 2e-16, 0.0, false, 1.0},
		{1.0 + 1e-15, 0.0, true, 1.0 + 1e-15},
		{1.0, 1.0, true, -1.0},
		{0.5, 0.0, true, 0.5},
		{2.0, 1.0, true, -2.0},
	};
	for (const Case& c : cases)
	{
		CGainRig rig("test/gain/factor.xml", c.gain, 0.0, c.invert);
		rig.runBlock(256);
		const auto& module = *static_cast<const CModGainModule*>(rig.as<CModGain>()->slot(0)->current);
		EXPECT_EQ(module.isActive, c.active) << c.gain;
		const std::vector<double>& out = rig.sink->channels[0];
		for (int i = 0; i < 256; ++i)
		{
			ASSERT_EQ(out[i], ramp(0, i) * c.factor) << c.gain << " at " << i;
		}
		if (c.active)
		{
			EXPECT_NE(rig.sink->lastBuffers[0], rig.sources[0]->handed[0]);
		}
	}
}

// Mute replaces the signal by the module's anti-denormal noise, never by zeros.
TEST(CModGainModule, MuteOutputsNoise)
{
	zem_test::CModuleHarness<CModGainModule> h(48000.0);
	h.set(CModGainModule::kKeyGain, 2.0);
	h.set(CModGainModule::kKeyMute, 1.0);
	h.update(true);
	h.module.noise.seedWith(77);
	CDenormalNoise expected;
	expected.seedWith(77);
	std::vector<double> reference(512);
	fillAntiDenormalNoise(expected, reference.data(), 512);
	const std::vector<double> out = h.run(std::vector<double>(512, 0.5));
	EXPECT_EQ(out, reference);
	std::set<double> distinct(out.begin(), out.end());
	EXPECT_GT(distinct.size(), 100u);
	for (double v : out)
	{
		ASSERT_GE(v, -0x1p-42);
		ASSERT_LT(v, 0x1p-42);
		ASSERT_NE(v, 0.0);
	}
}

// With smooth updates a change of gain or mute is a 15 ms half-cosine cross-fade between the
// old and the new module: from unity (which hands its input on) to half gain and on to mute,
// the output never steps by more than the fade's steepest slope.
TEST(CModGainModule, SmoothChangesFadeWithoutSteps)
{
	CProcessRig rig("test/gain/smooth.xml", "<audio:modGain name='p' is-smooth-update='true' xfade-length='0.015'/>");
	CAudioParamStorage* gain = rig.values({1.0});
	CAudioParamStorage* mute = rig.values({0.0});
	rig.bindKey(CModGainModule::kKeyGain, gain);
	rig.bindKey(CModGainModule::kKeyMute, mute);
	rig.addSource(0, {{0, 0, 0}}, [](int, std::int64_t) { return 1.0; });
	rig.connect();
	rig.runBlock(256);
	gain->defaultElements[0] = 0.5;
	rig.changeKey(CModGainModule::kKeyGain);
	for (int i = 0; i < 4; ++i)
		rig.runBlock(256);
	mute->defaultElements[0] = 1.0;
	rig.changeKey(CModGainModule::kKeyMute);
	for (int i = 0; i < 4; ++i)
		rig.runBlock(256);
	const std::vector<double>& out = rig.sink->channels[0];
	ASSERT_EQ(out.size(), 9u * 256u);
	// 720 samples at 48 kHz: the steepest step of a half-cosine of height 0.5.
	const double limit = 0.5 * M_PI / 2.0 / 720.0 * 1.01;
	for (std::size_t i = 1; i < out.size(); ++i)
		ASSERT_LE(std::abs(out[i] - out[i - 1]), limit) << i;
	EXPECT_EQ(out[255], 1.0);
	EXPECT_EQ(out[256 + 720], 0.5);
	EXPECT_LT(std::abs(out.back()), 0x1p-42);
}

} // namespace
} // namespace ZEM_UNITY_ID
