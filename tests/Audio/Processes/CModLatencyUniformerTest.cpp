#include "Audio/Processes/CModLatencyUniformer.h"

#include "Audio/Processes/CModLatencyUniformerDef.h"
#include "support/GraphTestFixture.h"
#include "support/LogCapture.h"

#include <gtest/gtest.h>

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
