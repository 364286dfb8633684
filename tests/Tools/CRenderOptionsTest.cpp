/*
 * Checks how a render command line turns into the settings of a CRenderOptions. parse() takes the
 * arguments as a list of strings and either returns true with the fields filled or returns false
 * with a message in error. The tests then read the fields, or the values worked out from them,
 * such as usesDither() and effectiveKeySource(). Most tests walk a table of rows and build new
 * options for each row, so nothing one row sets can reach the next.
 */
#include "tools/kesp-render/CRenderOptions.h"

#include <gtest/gtest.h>

#include <cmath>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem::render;

TEST(CRenderOptions, TakesEveryRenderOption)
{
	CRenderOptions options;
	std::string error;
	// An option's value may follow as the next argument or after an equals sign. In
	// --param=Oversmp=n:0.5 the first = ends the option name and the second parts the key Oversmp
	// from the value n:0.5.
	ASSERT_TRUE(options.parse({"--plugin", "/p/K.vst3", "--class=893C0A362B794C07A5C7D35D5CAFDEAA", "--sidechain", "key.wav",
								  "--block", "256", "--double", "--bits", "24", "--no-dither", "--param", "1Thresh=-20dB",
								  "--param=Oversmp=n:0.5", "--automate", "1Ratio@0s=2:1,@250ms=4:1,@48000=n:1", "--preset",
								  "Drum Slam", "--no-latency-compensation", "--force", "-q", "in.wav", "out.wav"},
		error))
		<< error;
	EXPECT_EQ(options.command, CRenderCommand::kRender);
	EXPECT_EQ(options.pluginPath, "/p/K.vst3");
	EXPECT_EQ(options.classId, "893C0A362B794C07A5C7D35D5CAFDEAA");
	EXPECT_EQ(options.sidechainPath, "key.wav");
	EXPECT_EQ(options.blockSize, 256);
	EXPECT_TRUE(options.isDouble);
	EXPECT_EQ(options.format, COutputSampleFormat::kInt24);
	EXPECT_FALSE(options.usesDither());
	// ASSERT ends the test on a wrong count, since indexing past the end of a shorter vector would
	// be undefined behaviour.
	ASSERT_EQ(options.params.size(), 2u);
	EXPECT_EQ(options.params[0].key, "1Thresh");
	EXPECT_EQ(options.params[0].value, "-20dB");
	EXPECT_EQ(options.params[1].value, "n:0.5");
	ASSERT_EQ(options.automation.size(), 1u);
	const CAutomationRequest& lane = options.automation[0];
	EXPECT_EQ(lane.key, "1Ratio");
	ASSERT_EQ(lane.points.size(), 3u);
	EXPECT_EQ(lane.points[0].value, "2:1");
	// 250 ms at 48000 frames a second is 0.25 * 48000 = 12000 frames.
	EXPECT_EQ(lane.points[1].time.frameAt(48000.0), 12000);
	// A time without a unit is already a frame number, so asking at 44100 still gives 48000,
	// unscaled.
	EXPECT_EQ(lane.points[2].time.frameAt(44100.0), 48000);
	EXPECT_EQ(lane.points[2].value, "n:1");
	EXPECT_EQ(options.preset, "Drum Slam");
	EXPECT_FALSE(options.compensateLatency);
	EXPECT_TRUE(options.force);
	EXPECT_TRUE(options.quiet);
	EXPECT_EQ(options.inputPath, "in.wav");
	EXPECT_EQ(options.outputPath, "out.wav");
}

TEST(CRenderOptions, CommandsAndTheirArguments)
{
	const struct
	{
		std::vector<std::string> args;
		CRenderCommand command;
		// Expected outputPath, empty where the row names no output file. After -- an argument is a
		// file name even when it starts with a dash, so -in.wav is the input and out.wav the
		// output.
		std::string output;
	} rows[] = {
		{{"--list-params"}, CRenderCommand::kListParams, ""},
		{{"--list-presets", "--plugin", "x.vst3"}, CRenderCommand::kListPresets, ""},
		{{"--generate", "drums", "demo.wav"}, CRenderCommand::kGenerate, "demo.wav"},
		{{"install", "--dest", "/tmp/v", "--symlink"}, CRenderCommand::kInstall, ""},
		{{"--help"}, CRenderCommand::kHelp, ""},
		{{"--", "-in.wav", "out.wav"}, CRenderCommand::kRender, "out.wav"},
	};
	for (const auto& row : rows)
	{
		CRenderOptions options;
		std::string error;
		// Each row needs at least one argument, because args[0] labels its failures.
		ASSERT_TRUE(options.parse(row.args, error)) << row.args[0] << ": " << error;
		EXPECT_EQ(options.command, row.command) << row.args[0];
		EXPECT_EQ(options.outputPath, row.output) << row.args[0];
	}
	// The table has no columns for the install settings, so the same arguments are parsed again to
	// read them.
	CRenderOptions install;
	std::string error;
	ASSERT_TRUE(install.parse({"install", "--dest", "/tmp/v", "--symlink"}, error));
	EXPECT_EQ(install.installDest, "/tmp/v");
	EXPECT_TRUE(install.symlink);
}

TEST(CRenderOptions, RefusesMalformedCommandLines)
{
	const struct
	{
		std::vector<std::string> args;
		// Only a part of the expected message. The row 12x shows that a number must use up the
		// whole text, and -6dB that the key gain takes no unit. Key sources match without regard
		// to case: ext is understood as Ext and refused only because no side-chain file is given.
		const char* message;
	} rows[] = {
		{{"in.wav"}, "Expected INPUT OUTPUT"},
		{{"a", "b", "c"}, "Expected INPUT OUTPUT"},
		{{"--list-params", "x"}, "Unexpected argument 'x'"},
		{{"--block", "0", "a", "b"}, "Block size '0'"},
		{{"--block", "12x", "a", "b"}, "Block size '12x'"},
		{{"--bits", "20", "a", "b"}, "Output bits '20'"},
		{{"--param", "Thresh", "a", "b"}, "needs the form NAME=VALUE"},
		{{"--param", "=3", "a", "b"}, "needs the form NAME=VALUE"},
		{{"--automate", "Thresh=3", "a", "b"}, "needs the form NAME@TIME=VALUE"},
		{{"--automate", "Thresh@2x=3", "a", "b"}, "@2x=3"},
		{{"--automate", "Thresh@-1s=3", "a", "b"}, "@-1s=3"},
		{{"--automate", "Thresh@1s=", "a", "b"}, "@1s="},
		{{"--generate", "noise", "x.wav"}, "Unknown demo signal 'noise'"},
		{{"--frobnicate", "a", "b"}, "Unknown option '--frobnicate'"},
		{{"a", "b", "--plugin"}, "Option --plugin needs a value"},
		{{"--key-source", "Side", "a", "b"}, "Key source 'Side' is not Int or Ext"},
		{{"--key-source", "ext", "a", "b"}, "--key-source Ext needs --sidechain FILE"},
		{{"--key-gain", "30", "a", "b"}, "Key gain '30' is not a number of dB from -24 to 24"},
		{{"--key-gain", "-6dB", "a", "b"}, "Key gain '-6dB'"},
	};
	for (const auto& row : rows)
	{
		CRenderOptions options;
		std::string error;
		EXPECT_FALSE(options.parse(row.args, error)) << row.message;
		EXPECT_NE(error.find(row.message), std::string::npos) << error;
	}
}

// The key source the render sets: the one asked for, else Ext whenever a side-chain file keys
// the render, else none (the plug-in's own); the key gain only when asked for.
TEST(CRenderOptions, KeySettingsFollowTheSidechainUnlessAsked)
{
	const struct
	{
		std::vector<std::string> flags;
		// -1 means no key source to set, 0 is Int and 1 is Ext.
		int keySource;
		double keyGainDb;
	} rows[] = {
		{{}, -1, CRenderOptions::kUnsetKeyGain},
		{{"--sidechain", "k.wav"}, 1, CRenderOptions::kUnsetKeyGain},
		{{"--sidechain", "k.wav", "--key-source", "Int"}, 0, CRenderOptions::kUnsetKeyGain},
		{{"--key-source", "INT", "--key-gain=-24"}, 0, -24.0},
		{{"--sidechain", "k.wav", "--key-source", "Ext", "--key-gain", "6.5"}, 1, 6.5},
	};
	for (const auto& row : rows)
	{
		std::vector<std::string> args = row.flags;
		// The two files complete the command line; a render without them would be refused before
		// any key setting could be checked.
		args.insert(args.end(), {"in.wav", "out.wav"});
		CRenderOptions options;
		std::string error;
		ASSERT_TRUE(options.parse(args, error)) << error;
		EXPECT_EQ(options.effectiveKeySource(), row.keySource) << ::testing::PrintToString(row.flags);
		// An unset gain is a NaN, which compares unequal even to itself, so EXPECT_EQ could not
		// confirm it.
		if (std::isnan(row.keyGainDb))
			EXPECT_TRUE(std::isnan(options.keyGainDb));
		else
			EXPECT_EQ(options.keyGainDb, row.keyGainDb);
	}
}

TEST(CRenderOptions, TimesAndNormalisedValues)
{
	const struct
	{
		const char* text;
		bool valid;
		// Compared only for valid rows; 2.5s gives 2.5 * 48000 = 120000. Of the refused texts, 0.5
		// has no unit and would be half a frame, 1e400s is beyond the range of a double, and nans
		// could be taken for a NaN followed by the unit s.
		std::int64_t frameAt48k;
	} times[] = {{"0s", true, 0}, {"2.5s", true, 120000}, {"250ms", true, 12000}, {"1234", true, 1234},
		{"0.5", false, 0}, {"s", false, 0}, {"-5", false, 0}, {"1e400s", false, 0}, {"nans", false, 0}};
	for (const auto& row : times)
	{
		CTimeSpec time;
		EXPECT_EQ(CRenderOptions::parseTime(row.text, time), row.valid) << row.text;
		if (row.valid)
		{
			EXPECT_EQ(time.frameAt(48000.0), row.frameAt48k) << row.text;
		}
	}
	// Starts outside 0 to 1, so a later 0.25 must have been written by the call.
	double value = -1.0;
	EXPECT_TRUE(CRenderOptions::isNormalizedValue("n:0.25", value));
	EXPECT_DOUBLE_EQ(value, 0.25);
	EXPECT_FALSE(CRenderOptions::isNormalizedValue("0.25", value));
	EXPECT_FALSE(CRenderOptions::isNormalizedValue("n:", value));
	EXPECT_FALSE(CRenderOptions::isNormalizedValue("n:half", value));
}

TEST(CRenderOptions, DitherOnlyOnIntegerOutputByDefault)
{
	const struct
	{
		std::vector<std::string> flags;
		// Integer output, 32 bits included, is dithered unless --no-dither is given; --dither
		// turns it on for float too.
		bool dither;
	} rows[] = {{{}, false}, {{"--bits", "16"}, true}, {{"--bits", "24", "--no-dither"}, false},
		{{"--bits", "float", "--dither"}, true}, {{"--bits", "32"}, true}};
	for (const auto& row : rows)
	{
		std::vector<std::string> args = row.flags;
		args.push_back("a.wav");
		args.push_back("b.wav");
		CRenderOptions options;
		std::string error;
		ASSERT_TRUE(options.parse(args, error)) << error;
		EXPECT_EQ(options.usesDither(), row.dither) << args.size();
	}
}

} // namespace
} // namespace ZEM_UNITY_ID
