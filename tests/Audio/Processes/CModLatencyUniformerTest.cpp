#include "Audio/Processes/CModLatencyUniformer.h"

#include "Audio/Processes/CModLatencyUniformerDef.h"
#include "support/GraphTestFixture.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem;

namespace {

class CModLatencyUniformerTest : public zem_test::CGraphTestFixture
{
};

} // namespace

// The first table entry whose rate is at least the stream's gives the path latency; the delay
// makes up the difference to the input's latency. Problems are logged with the process name.
TEST_F(CModLatencyUniformerTest, PadsThePathToTheTableLatency)
{
	struct Case
	{
		const char* table;
		double rate;
		std::int32_t inputLatency;
		std::int32_t delay;
		std::int32_t outputLatency;
		std::string log;
	};
	const Case cases[] = {
		{"768000=584", 48000.0, 100, 484, 584, ""},
		{"768000=584", 96000.0, 100, 484, 584, ""},
		{"768000=584", 44100.0, 0, 584, 584, ""},
		{"44100=10;48000=20", 48000.0, 0, 20, 20, ""},
		{"44100=10;48000=20", 44100.0, 3, 7, 10, ""},
		{"44100=10;48000=20", 96000.0, 5, 0, 5, "Unsupported sample rate 96000.000000 in LatencyUniformer // plugin.u"},
		{"768000=584", 48000.0, 600, 0, 584, "Too high latency 600 at sample rate 48000.000000 in LatencyUniformer // plugin.u"},
		{"x=5;44100;0=3;-5=2;48000=-1;48000=abc;;=7;96000=30", 48000.0, 0, 30, 30, ""},
	};
	for (const Case& c : cases)
	{
		SCOPED_TRACE(std::string(c.table) + " at " + std::to_string(c.rate));
		zem_test::CLogCapture log;
		instantiate(std::string("<audio:modLatencyUniformer name='u' latencies='") + c.table + "'/>", "u");
		log.lines.clear();
		sources.push_back(std::make_unique<zem_test::CSignalSource>(&cache,
			std::vector<CAudioChannelFormat>{{0, 0, c.inputLatency}, {1, 0, c.inputLatency}}, c.rate,
			[](int channel, std::int64_t frame) { return frame == 3 ? 1.0 + channel : 0.0; }));
		sources.back()->connectOutput(process, 0, 0);
		for (int b = 0; b < 12; ++b)
			runBlock(64);
		EXPECT_EQ(sink->inputLatency, c.outputLatency);
		for (std::size_t channel = 0; channel < 2; ++channel)
		{
			const std::vector<double>& out = sink->channels[channel];
			for (std::size_t i = 0; i < out.size(); ++i)
				ASSERT_EQ(out[i], i == std::size_t(3 + c.delay) ? 1.0 + double(channel) : 0.0) << i;
		}
		if (c.log.empty())
			EXPECT_TRUE(log.lines.empty());
		else
		{
			ASSERT_FALSE(log.lines.empty());
			EXPECT_EQ(log.lines[0], c.log);
		}
	}
}

// An engine runs its graph at its default rate (44.1 kHz) and its widest layout before the host's
// set-up, then goes down to one channel and is reset. When the host's layout brings the second
// channel back, its padding starts empty, whatever the rate: nothing of what the line held
// before comes out, in any channel.
TEST_F(CModLatencyUniformerTest, AChannelThatReturnsStartsWithAnEmptyLine)
{
	constexpr std::int32_t kDelay = 584;
	constexpr std::int32_t kFrames = 64;
	for (const double rate : {44100.0, 48000.0, 88200.0, 96000.0})
	{
		SCOPED_TRACE(std::to_string(rate) + " Hz");
		instantiate("<audio:modLatencyUniformer name='u' latencies='768000=584'/>", "u");
		// What a set-up before the host's left behind: far from anything a track plays.
		bool isSetUp = false;
		const auto signal = [&isSetUp](int channel, std::int64_t frame) {
			return isSetUp ? 0.25 * std::sin(0.1 * double(frame) + channel) : 1e30;
		};
		sources.push_back(std::make_unique<zem_test::CSignalSource>(
			&cache, std::vector<CAudioChannelFormat>{{0, 0, 0}, {1, 0, 0}}, 44100.0, signal));
		zem_test::CSignalSource& source = *sources.back();
		source.connectOutput(process, 0, 0);
		constexpr int kEarlyBlocks = 16;
		for (int b = 0; b < kEarlyBlocks; ++b)
			runBlock(kFrames);
		source.setFormat({{0, 0, 0}});
		runBlock(kFrames);
		process->reset();

		isSetUp = true;
		source.outputSampleRate = rate;
		source.setFormat({{0, 0, 0}, {1, 0, 0}});
		const std::int64_t firstFrame = std::int64_t(kEarlyBlocks + 1) * kFrames;
		sink->channels.clear();
		for (int b = 0; b < 20; ++b)
			runBlock(kFrames);
		ASSERT_EQ(sink->channels.size(), 2u);
		for (std::size_t channel = 0; channel < 2; ++channel)
		{
			const std::vector<double>& out = sink->channels[channel];
			ASSERT_EQ(out.size(), std::size_t(20 * kFrames));
			std::size_t wrong = 0;
			std::size_t firstWrong = out.size();
			for (std::size_t i = 0; i < out.size(); ++i)
			{
				const std::int64_t back = std::int64_t(i) - kDelay;
				const double expected = back < 0 ? 0.0 : signal(int(channel), firstFrame + back);
				if (out[i] != expected && wrong++ == 0)
					firstWrong = i;
			}
			EXPECT_EQ(wrong, 0u) << "channel " << channel << " from sample " << firstWrong << ": "
								 << (firstWrong < out.size() ? out[firstWrong] : 0.0);
		}
	}
}

TEST(CLatencyDef, FindTakesTheFirstEntryAtOrAboveTheRate)
{
	CLatencyDef table;
	table.parseLatencies(CString("48000=20;44100=10;192000=40"));
	ASSERT_EQ(table.latencies.count(), 3);
	EXPECT_EQ(table.find(44100)->latency, 20);
	EXPECT_EQ(table.find(96000)->latency, 40);
	EXPECT_EQ(table.find(192001), nullptr);
}

} // namespace
} // namespace ZEM_UNITY_ID
