#include "Audio/Processes/CModMSCoder.h"
#include "support/ProcessRig.h"

#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <tuple>
#include <algorithm>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;
using zem_test::CProcessRig;

namespace {

double constants(int channel, std::int64_t)
{
	return channel == 0 ? 1.0 : channel == 1 ? 0.5 : 0.125 * channel;
}

// A coder on `channels` channels of constants with "pairs" and "mode" set.
struct CCoderRig : CProcessRig
{
	CCoderRig(const std::string& resource, int channels, const std::vector<double>& pairs, double mode, int latency = 0)
		: CProcessRig(resource, "<audio:modMSCoder name='p'/>")
	{
		coder = as<CModMSCoder>();
		coder->params[CModMSCoder::kParamPairs].storage = pairValues = values(pairs);
		coder->params[CModMSCoder::kParamMode].storage = values({mode});
		coder->params[CModMSCoder::kParamBypass].storage = bypassValues = values({0.0});
		std::vector<CAudioChannelFormat> format;
		for (int c = 0; c < channels; ++c)
			format.push_back({c, 0, latency});
		addSource(0, format, constants);
		connect();
	}
	CModMSCoder* coder = nullptr;
	CAudioParamStorage* pairValues = nullptr;
	CAudioParamStorage* bypassValues = nullptr;
};

} // namespace

TEST(CModMSCoder, EncodesAndDecodesAPair)
{
	CCoderRig encoder("test/mscoder/encode.xml", 2, {1, 1}, 0.0);
	encoder.runBlock(16);
	EXPECT_EQ(encoder.sink->channels[0][15], 0.75);
	EXPECT_EQ(encoder.sink->channels[1][15], 0.25);
	const double mid[] = {0.75};
	const double side[] = {0.25};
	double left[1];
	double right[1];
	CModMSCoder::decode(mid, side, left, right, 1);
	EXPECT_EQ(left[0], 1.0);
	EXPECT_EQ(right[0], 0.5);
	CCoderRig decoder("test/mscoder/decode.xml", 2, {1, 1}, 1.0);
	decoder.runBlock(16);
	EXPECT_EQ(decoder.sink->channels[0][0], 1.5);
	EXPECT_EQ(decoder.sink->channels[1][0], 0.5);
}

// Which channels are coded: the first two naming a pair; a third on it, a single channel on a
// pair, channels on no pair, and everything under "bypass" are handed on unchanged.
TEST(CModMSCoder, PairTable)
{
	struct Case
	{
		std::vector<double> pairs;
		bool bypass;
		std::vector<int> coded;  // channels whose output is new
	};
	const Case cases[] = {
		{{0, 0, 0}, false, {}},
		{{2, 2, 2}, false, {0, 1}},
		{{0, 3, 0}, false, {}},
		{{1, 2, 1, 2}, false, {0, 1, 2, 3}},
		{{1, 1, 0}, true, {}},
		{{4, 0, 4.4}, false, {0, 2}},
	};
	for (const Case& c : cases)
	{
		const int channels = static_cast<int>(c.pairs.size());
		CCoderRig rig("test/mscoder/table.xml", channels, c.pairs, 0.0);
		rig.bypassValues->defaultElements[0] = c.bypass ? 1.0 : 0.0;
		rig.runBlock(8);
		ASSERT_EQ(rig.sink->lastBuffers.size(), static_cast<std::size_t>(channels));
		for (int ch = 0; ch < channels; ++ch)
		{
			const bool isCoded = std::find(c.coded.begin(), c.coded.end(), ch) != c.coded.end();
			EXPECT_EQ(rig.sink->lastBuffers[ch] == rig.sources[0]->handed[ch], !isCoded) << "channel " << ch;
			EXPECT_EQ(rig.sink->ids[ch], std::make_pair(ch, 0));
		}
	}
}

// A change of the pairs or of the channel layout rebuilds the table at the next block.
TEST(CModMSCoder, RebuildsOnPairChangeAndOnLayoutChange)
{
	CCoderRig rig("test/mscoder/rebuild.xml", 2, {0, 1, 1}, 0.0);
	rig.runBlock(8);
	EXPECT_EQ(rig.coder->pairCount, 0);
	rig.pairValues->defaultElements[0] = 1.0;
	rig.changeMask(rig.coder->params[CModMSCoder::kParamPairs].mask);
	rig.runBlock(8);
	EXPECT_EQ(rig.coder->pairCount, 1);
	EXPECT_EQ(rig.sink->channels[0].back(), 0.75);
	// Channel 0 leaves; channels 1 and 2 now form the pair without any change of "pairs".
	rig.sources[0]->setFormat({{1, 0, 0}, {2, 0, 0}});
	rig.runBlock(8);
	ASSERT_EQ(rig.coder->pairCount, 1);
	ASSERT_EQ(rig.sink->ids, (std::vector<std::pair<int, int>>{{1, 0}, {2, 0}}));
	// The source's first position (now channel 1) carries 1.0, its second 0.5.
	EXPECT_EQ(rig.sink->channels[1].back(), 0.25);
}

// A decoder whose pairs change while it plays switches the pair when the samples the encoder
// switched at the same change reach it, its input latency later (none: at once): no sample is
// decoded in the other form. At rest (the first block) a pair applies at once.
TEST(CModMSCoder, ADecoderSwitchesWhereTheSwitchedSamplesArrive)
{
	for (const int latency : {100, 0})
	{
		SCOPED_TRACE(testing::Message() << "latency " << latency);
		CCoderRig rig("test/mscoder/delayed.xml", 2, {1, 1}, 1.0, latency);
		rig.runBlock(64);
		EXPECT_EQ(rig.sink->channels[0].front(), 1.5);
		const auto switchTo = [&](double pair) {
			rig.pairValues->defaultElements[0] = pair;
			rig.pairValues->defaultElements[1] = pair;
			rig.changeMask(rig.coder->params[CModMSCoder::kParamPairs].mask);
			const std::size_t start = rig.sink->channels[0].size();
			rig.runBlock(64);
			rig.runBlock(256);
			return std::vector<double>(rig.sink->channels[0].begin() + std::ptrdiff_t(start), rig.sink->channels[0].end());
		};
		for (const auto& [pair, before, after] : {std::tuple{0.0, 1.5, 1.0}, std::tuple{1.0, 1.0, 1.5}})
		{
			const std::vector<double> left = switchTo(pair);
			ASSERT_EQ(left.size(), 320u);
			for (int i = 0; i < 320; ++i)
				ASSERT_EQ(left[std::size_t(i)], i < latency ? before : after) << "pair " << pair << ", sample " << i;
		}
	}
}

// Encoder then decoder restores random stereo within 2 ulp per sample, counted in ulps of the
// pair's larger sample (the coder's sums round at that scale).
TEST(CModMSCoder, EncoderThenDecoderRestoresTheInput)
{
	std::mt19937_64 random(2026);
	std::uniform_real_distribution<double> uniform(-1.0, 1.0);
	constexpr int n = 1 << 16;
	std::vector<double> left(n);
	std::vector<double> right(n);
	for (int i = 0; i < n; ++i)
	{
		left[i] = uniform(random) * std::pow(2.0, -8.0 * std::abs(uniform(random)));
		right[i] = uniform(random);
	}
	std::vector<double> mid(n);
	std::vector<double> side(n);
	std::vector<double> l2(n);
	std::vector<double> r2(n);
	CModMSCoder::encode(left.data(), right.data(), mid.data(), side.data(), n);
	CModMSCoder::decode(mid.data(), side.data(), l2.data(), r2.data(), n);
	double worst = 0.0;
	for (int i = 0; i < n; ++i)
	{
		const double scale = std::max(std::abs(left[i]), std::abs(right[i]));
		const double ulp = std::nextafter(scale, INFINITY) - scale;
		worst = std::max({worst, std::abs(l2[i] - left[i]) / ulp, std::abs(r2[i] - right[i]) / ulp});
	}
	EXPECT_LE(worst, 2.0);
}

} // namespace
} // namespace ZEM_UNITY_ID
