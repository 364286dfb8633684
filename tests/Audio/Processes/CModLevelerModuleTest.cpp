/*
 * Checks the leveler module by driving it through a rig that binds five settings to parameter
 * storage, feeds one source and collects the output at a sink. Fixed cases pin how the settings
 * combine, a per-sample reference covers one to sixteen inputs, and two more tests cover the
 * single-input pass-through and the output count. Settings are bound before the rig connects; a
 * later change writes the stored value and then announces its key before the next block.
 */
#include "Audio/Processes/CModLeveler.h"
#include "support/ProcessRig.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <random>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::CProcessRig;

namespace {

// The tests fill this by position, so the order of the fields matters: {1, 0.5, 1, 0, 0} is
// minimum mode, half mix, full linking. Left empty, it means maximum, no mix, full linking.
struct CSettings
{
	double mode = 0;
	double mix = 0;
	double linking = 1;
	double avgMode = 0;
	double outMode = 0;
};

// A leveler over `channels` channels whose samples come from `signal`.
struct CLevelerRig : CProcessRig
{
	CLevelerRig(const std::string& resource, int channels, const CSettings& s, zem_test::CSignalSource::Signal signal)
		: CProcessRig(resource, "<audio:modLeveler name='p' is-terminal-whole='true'/>")
	{
		bindKey(CModLevelerModule::kKeyMode, values({s.mode}));
		bindKey(CModLevelerModule::kKeyMix, values({s.mix}));
		bindKey(CModLevelerModule::kKeyLinking, linkingValues = values({s.linking}));
		bindKey(CModLevelerModule::kKeyAvgMode, values({s.avgMode}));
		bindKey(CModLevelerModule::kKeyOutMode, values({s.outMode}));
		std::vector<CAudioChannelFormat> format;
		for (int c = 0; c < channels; ++c)
			format.push_back({c, 0, 0});
		addSource(0, format, std::move(signal));
		connect();
	}
	// Kept so that a test can change linking while the rig runs.
	CAudioParamStorage* linkingValues = nullptr;
};

// Positive detector-like levels, different per channel and sample.
double level(int channel, std::int64_t frame)
{
	// A hash of channel and frame instead of a random generator, so the reference loop can ask for
	// any sample again and get the same value.
	std::uint64_t h = (std::uint64_t(channel) * 0x9E3779B97F4A7C15ull) ^ (std::uint64_t(frame) * 0xBF58476D1CE4E5B9ull);
	h ^= h >> 31;
	h *= 0x94D049BB133111EBull;
	h ^= h >> 29;
	// The top 53 bits scaled by 2^-53 give [0, 1); the offset keeps the level above zero.
	return 1e-3 + double(h >> 11) * 0x1p-53;
}

double relative(double a, double b)
{
	// The equality test also avoids 0/0 when both values are zero.
	return a == b ? 0.0 : std::abs(a - b) / std::max(std::abs(a), std::abs(b));
}

} // namespace

TEST(CModLevelerModule, MustShowCases)
{
	struct Case
	{
		CSettings settings;
		std::vector<double> inputs;
		std::vector<double> outputs;
	};
	const double mean = (0.25 + 1.0 + 0.5) / 3;
	const double rms = std::sqrt((0.25 * 0.25 + 1.0 + 0.25) / 3);
	// Mix moves from the extreme towards the average: 0.25 and the mean 0.58333 at 0.5 give
	// 0.41667. Linking below 1 yields one output per input, each between its own input and the
	// linked value: inputs 1 and 0 at 0.5 give 1 and 0.5. With avgMode 1 that blend is made on
	// squares, so 0.5 against 1 gives sqrt((0.25 + 1) / 2). With outMode 1 the result comes out
	// squared, 0.75 as 0.5625.
	const Case cases[] = {
		{{}, {0.25, 0.75}, {0.75}},
		{{1, 0.5, 1, 0, 0}, {0.25, 1.0, 0.5}, {(0.25 + mean) / 2}},
		{{0, 1, 1, 1, 0}, {0.25, 1.0, 0.5}, {rms}},
		{{0, 0, 0.5, 0, 0}, {1.0, 0.0}, {1.0, 0.5}},
		{{0, 0, 1, 0, 1}, {0.25, 0.75}, {0.5625}},
		{{0, 0, 0, 0, 1}, {0.25, 0.75}, {0.0625, 0.5625}},
		{{0, 0, 1, 1, 1}, {0.25, 0.75}, {0.5625}},
		{{0, 0, 0.5, 1, 0}, {1.0, 0.5}, {1.0, std::sqrt(0.625)}},
	};
	for (const Case& c : cases)
	{
		const std::vector<double> inputs = c.inputs;
		CLevelerRig rig("test/leveler/cases.xml", static_cast<int>(inputs.size()), c.settings,
			[inputs](int ch, std::int64_t) { return inputs[static_cast<std::size_t>(ch)]; });
		rig.runBlock(8);
		const auto index = &c - cases;
		ASSERT_EQ(rig.sink->channels.size(), c.outputs.size()) << "case " << index;
		for (std::size_t i = 0; i < c.outputs.size(); ++i)
			EXPECT_NEAR(rig.sink->channels[i][7], c.outputs[i], 1e-15) << "case " << index << " output " << i;
	}
}

// One input passes itself on (Lin) whatever the linking.
TEST(CModLevelerModule, SingleInputPassesOn)
{
	for (double linking : {0.0, 0.5, 1.0})
	{
		CSettings settings;
		settings.linking = linking;
		CLevelerRig rig("test/leveler/single.xml", 1, settings, level);
		rig.runBlock(32);
		ASSERT_EQ(rig.sink->lastBuffers.size(), 1u);
		// Compares the buffers themselves, so a copy with equal samples would not do.
		EXPECT_EQ(rig.sink->lastBuffers[0], rig.sources[0]->handed[0]) << linking;
	}
}

// Every channel count from 1 to 16 (partial passes of the four-buffer reduction included)
// matches a per-sample reference of max, min, mean and root mean square.
TEST(CModLevelerModule, MatchesNaiveReference)
{
	struct Kind
	{
		CSettings settings;
		const char* name;
	};
	const Kind kinds[] = {
		{{0, 0, 1, 0, 0}, "max"},
		{{1, 0, 1, 0, 0}, "min"},
		{{0, 1, 1, 0, 0}, "mean"},
		{{0, 1, 1, 1, 0}, "rms"},
	};
	constexpr int frames = 96;
	for (const Kind& kind : kinds)
	{
		for (int n = 1; n <= 16; ++n)
		{
			CLevelerRig rig("test/leveler/reference.xml", n, kind.settings, level);
			rig.runBlock(frames);
			ASSERT_EQ(rig.sink->channels.size(), 1u);
			double worst = 0.0;
			for (int i = 0; i < frames; ++i)
			{
				double hi = level(0, i);
				double lo = hi;
				double sum = 0.0;
				double squares = 0.0;
				for (int c = 0; c < n; ++c)
				{
					const double x = level(c, i);
					hi = std::max(hi, x);
					lo = std::min(lo, x);
					sum += x;
					squares += x * x;
				}
				double expected = hi;
				if (kind.settings.mode != 0)
					expected = lo;
				// At full mix only the average counts, so it replaces whichever extreme was chosen
				// above.
				if (kind.settings.mix != 0)
					expected = kind.settings.avgMode != 0 ? std::sqrt(squares / n) : sum / n;
				// A lone input passes through untouched, whereas the square root of its square
				// could differ by rounding.
				if (n == 1)
					expected = level(0, i);
				worst = std::max(worst, relative(rig.sink->channels[0][i], expected));
			}
			EXPECT_LE(worst, 1e-15) << kind.name << " with " << n << " inputs";
		}
	}
}

// Moving "linking" between 100 % and less switches the output between one linked channel and
// one channel per input.
TEST(CModLevelerModule, LinkingChangeSwitchesOutputCount)
{
	CLevelerRig rig("test/leveler/switch.xml", 3, CSettings{}, level);
	rig.runBlock(16);
	EXPECT_EQ(rig.sink->ids.size(), 1u);
	// Any value below 1 separates the outputs; the ids then list all three input channels in
	// order.
	rig.linkingValues->defaultElements[0] = 0.5;
	rig.changeKey(CModLevelerModule::kKeyLinking);
	rig.runBlock(16);
	EXPECT_EQ(rig.sink->ids, (std::vector<std::pair<int, int>>{{0, 0}, {1, 0}, {2, 0}}));
	rig.linkingValues->defaultElements[0] = 1.0;
	rig.changeKey(CModLevelerModule::kKeyLinking);
	rig.runBlock(16);
	EXPECT_EQ(rig.sink->ids.size(), 1u);
}

} // namespace
} // namespace ZEM_UNITY_ID
