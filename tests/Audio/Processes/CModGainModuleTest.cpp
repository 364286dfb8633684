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
		EXPECT_EQ(rig.sink->lastBuffers[0] != rig.sources[0]->handed[0], c.active) << c.gain;
		const std::vector<double>& out = rig.sink->channels[0];
		for (int i = 0; i < 256; ++i)
		{
			ASSERT_EQ(out[i], ramp(0, i) * c.factor) << c.gain << " at " << i;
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

// The make-up multiplies the gain from the block where it changes, without a fade of its own,
// also while a change of the gain fades (both modules of the fade take it) and together with
// one; a make-up of 1 and an unbound one leave the gain alone.
TEST(CModGainModule, TheMakeUpStepsAtItsBlockAlsoInAFade)
{
	CProcessRig rig("test/gain/makeup.xml", "<audio:modGain name='p' xfade-length='0.015'/>");
	CAudioParamStorage* gain = rig.values({0.5});
	CAudioParamStorage* makeUp = rig.values({1.0});
	rig.bindKey(CModGainModule::kKeyGain, gain);
	rig.bindKey(CModGainModule::kKeyMakeUp, makeUp);
	for (auto& param : rig.as<CModGain>()->paramTable)
		param.isSmooth = param.index == CModGainModule::kKeyGain;
	rig.addSource(0, {{0, 0, 0}}, [](int, std::int64_t) { return 1.0; });
	rig.connect();
	rig.runBlock(256);
	// The make-up alone: from the block on.
	makeUp->defaultElements[0] = 4.0;
	rig.changeKey(CModGainModule::kKeyMakeUp);
	rig.runBlock(256);
	// The gain fades from 0.5 to 0.25; the make-up goes to 8 in the middle of the fade, then to 2
	// at the same block as the gain goes back to 0.5.
	gain->defaultElements[0] = 0.25;
	rig.changeKey(CModGainModule::kKeyGain);
	rig.runBlock(256);
	makeUp->defaultElements[0] = 8.0;
	rig.changeKey(CModGainModule::kKeyMakeUp);
	rig.runBlock(256);
	rig.runBlock(512);
	gain->defaultElements[0] = 0.5;
	makeUp->defaultElements[0] = 2.0;
	rig.changeKey(CModGainModule::kKeyGain);
	rig.changeKey(CModGainModule::kKeyMakeUp);
	rig.runBlock(1024);
	const std::vector<double>& out = rig.sink->channels[0];
	ASSERT_EQ(out.size(), 2560u);
	EXPECT_EQ(out[255], 0.5);
	EXPECT_EQ(out[256], 2.0);
	EXPECT_EQ(out[511], 2.0);
	// Inside the fade the gain lies between 0.5 and 0.25, times the make-up in force.
	for (int i = 512; i < 768; ++i)
		ASSERT_TRUE(out[i] <= 2.0 && out[i] >= 1.0) << i;
	for (int i = 768; i < 1232; ++i)
		ASSERT_TRUE(out[i] <= 4.0 + 1e-12 && out[i] >= 2.0 - 1e-12) << i;
	EXPECT_NEAR(out[767] * 2.0, out[768], 0.05) << "the make-up steps at its block";
	EXPECT_NEAR(out[1535], 2.0, 1e-12);
	EXPECT_NEAR(out[1536], 0.5, 1e-3);
	EXPECT_NEAR(out.back(), 1.0, 1e-12);
	// Unbound, the make-up is 1.
	CGainRig plain("test/gain/unbound.xml", 0.5, 0.0, 0.0);
	plain.runBlock(64);
	EXPECT_EQ(plain.sink->channels[0][10], 0.5 * ramp(0, 10));
}

} // namespace
} // namespace ZEM_UNITY_ID
