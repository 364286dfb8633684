/*
 * Renders wave files through a plug-in and checks the samples written, the report and the
 * refusals. Each render follows the same path: parse options, open a bundle or adopt an instance
 * made in this process, run the job, close the plug-in and look for violations. The fixture tests
 * use small test bundles with predictable gain and latency. The later tests load the product's
 * bundle and compare whole renders with each other, since its exact output is not written down
 * anywhere.
 */
#include "tools/kesp-render/CRenderJob.h"

#include "Audio/VST/CAudioWrapperVST3.h"
#if __has_include("Audio/VST/CAudioWrapperVSTEngine.h")
#include "Audio/VST/CAudioWrapperVSTEngine.h"
#endif
#include "Core/CApplication.h"
#include "support/SharedDataScope.h"
#include "tools/kesp-render/CDrumPattern.h"
#include "support/RenderTestSupport.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <algorithm>
#include <filesystem>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem::render;
using zem_test::CPlanarSamples;

namespace {

// A render through the stand-in engine, loaded from its bundle or made in this process.
class CRenderJobTest : public ::testing::Test
{
protected:
	// The path is the same on each call, so a second call within a test replaces the first input.
	std::string input(const CPlanarSamples& samples, double rate = 48000.0)
	{
		const std::string path = m_folder.file("in.wav");
		EXPECT_EQ(zem_test::writeTestWave(path, samples, rate), "");
		return path;
	}

	// Builds an argument list as the command line would have it, flags first, then input and
	// output. Parsing is expected to succeed, so a refusal tested through this helper comes from
	// the job and not from the parser.
	CRenderOptions options(const std::vector<std::string>& flags, const std::string& in, const std::string& out)
	{
		std::vector<std::string> args = flags;
		args.push_back(in);
		args.push_back(out);
		CRenderOptions parsed;
		std::string error;
		EXPECT_TRUE(parsed.parse(args, error)) << error;
		return parsed;
	}

	// Runs one job and leaves its report and error text in the fixture, where they describe the
	// latest render only. The result is 0 on success or a code such as CRenderJob::kRefused.
	int render(const CRenderOptions& options, bool inProcess = false, const char* bundle = ZEM_VST3_STANDIN_BUNDLE)
	{
		CPluginInstance plugin;
		std::string error;
		if (inProcess)
		{
			// The scope ends with this block, before the job runs: the engine choice only has to
			// be in place while the instance is being created.
			zem_test::StandInEngineScope engine;
			EXPECT_TRUE(plugin.adopt(zem::CAudioWrapperVST3::create(), error)) << error;
		}
		else
			EXPECT_TRUE(plugin.open(bundle, "", error)) << error;
		CRenderJob job(options);
		m_error.clear();
		const int result = job.run(plugin, m_report, m_error);
		plugin.close();
		// The streamed message is evaluated only when the expectation fails, so front() is not
		// called on an empty list.
		EXPECT_TRUE(plugin.violations().empty()) << plugin.violations().front();
		return result;
	}

	zem_test::TempFolder m_folder;
	CRenderReport m_report;
	std::string m_error;
};

// Repeatable noise: the same arguments give the same samples, which lets a test regenerate its
// input to check that the file was left alone. The channels continue one sequence and therefore
// differ.
CPlanarSamples noise(int channels, int frames, std::uint32_t seed)
{
	CPlanarSamples samples(static_cast<std::size_t>(channels), std::vector<double>(static_cast<std::size_t>(frames)));
	for (auto& channel : samples)
		for (double& x : channel)
		{
			// The unsigned arithmetic wraps at 32 bits by design. The top 24 bits are then scaled
			// to -1 up to just below 1, and by 0.7: seed 7 becomes 1025555898, the shifted value
			// 4006077, and the sample about -0.366.
			seed = seed * 1664525u + 1013904223u;
			x = (static_cast<double>(seed >> 8) / 8388608.0 - 1.0) * 0.7;
		}
	return samples;
}

} // namespace

TEST_F(CRenderJobTest, BundleRendersWhatTheInProcessInstanceRenders)
{
	const std::string in = input(noise(2, 30000, 7));
	// With blocks of 300, the Mix points at 0.2 s and 0.3 s (samples 9600 and 14400) fall on block
	// starts, while the Gain points at 10000 and 25000 fall inside blocks. Both positions are
	// therefore exercised. Giving 0.3 s twice makes Mix jump from 30 to 90 there.
	const std::vector<std::string> settings = {"--block", "300", "--param", "Gain=-7.5", "--automate",
		"Mix@0=100,@0.2s=30,@0.3s=30,@0.3s=90", "--automate", "Gain@10000=-7.5,@25000=3"};
	auto withFlags = [&settings](std::vector<std::string> flags) {
		flags.insert(flags.end(), settings.begin(), settings.end());
		return flags;
	};
	ASSERT_EQ(render(options(withFlags({"--double", "--bits", "double"}), in, m_folder.file("bundle.wav"))), 0) << m_error;
	ASSERT_EQ(render(options(withFlags({"--double", "--bits", "double"}), in, m_folder.file("direct.wav")), true), 0)
		<< m_error;
	// Without --bits the output is written in the default format; processing is still in double.
	// This file is later compared with the 64-bit one.
	ASSERT_EQ(render(options(withFlags({"--double"}), in, m_folder.file("float.wav"))), 0) << m_error;
	const CPlanarSamples bundle = zem_test::readTestWave(m_folder.file("bundle.wav"));
	const CPlanarSamples direct = zem_test::readTestWave(m_folder.file("direct.wav"));
	const CPlanarSamples asFloat = zem_test::readTestWave(m_folder.file("float.wav"));
	ASSERT_EQ(bundle.size(), 2u);
	// The output is the input's length plus the tail. The tail comes from the report of the latest
	// render, which is the same for the three renders because they share plug-in and settings.
	ASSERT_EQ(bundle[0].size(), 30000u + m_report.tail);
	EXPECT_EQ(bundle, direct);
	ASSERT_EQ(asFloat.size(), 2u);
	ASSERT_EQ(asFloat[1].size(), bundle[1].size());
	// Each sample of the default file has to equal the 64-bit sample rounded to float, bit for
	// bit. Counting the mismatches gives one failure line instead of one for each of thousands of
	// samples.
	int differences = 0;
	for (std::size_t c = 0; c < 2; ++c)
		for (std::size_t i = 0; i < bundle[c].size(); ++i)
			differences += asFloat[c][i] != static_cast<double>(static_cast<float>(bundle[c][i]));
	EXPECT_EQ(differences, 0);
	// The automation did change the gain along the way.
	EXPECT_LT(m_report.deepestGainDb, m_report.highestGainDb - 6.0);
}

TEST_F(CRenderJobTest, StepAutomationTakesEffectAtItsSample)
{
	const int frames = 4000;
	const CPlanarSamples constant(1, std::vector<double>(frames, 0.5));
	const std::string in = input(constant);
	// Sample 1000 lies inside a block of 256 (the one from 768 to 1023), starts the second block
	// of 1000, and is a block of its own at size 1. The step has to land on the same sample in
	// each case.
	for (const char* block : {"256", "1000", "1"})
	{
		SCOPED_TRACE(block);
		const std::string out = m_folder.file(std::string("step") + block + ".wav");
		ASSERT_EQ(render(options({"--double", "--bits", "double", "--block", block, "--automate", "Gain@0=0,@1000=0,@1000=-12"}, in, out)), 0)
			<< m_error;
		const CPlanarSamples rendered = zem_test::readTestWave(out);
		ASSERT_EQ(rendered.size(), 1u);
		// 12 dB below 0.5 is about 0.1256. Sample 999 still has to be at full level and sample
		// 1000 already at this one, so even a one-sample ramp would fail.
		const double lowered = 0.5 * std::pow(10.0, -12.0 / 20.0);
		EXPECT_DOUBLE_EQ(rendered[0][999], 0.5);
		EXPECT_NEAR(rendered[0][1000], lowered, 1e-12);
		// The file goes on with the tail after the input, so the last sample checked is the
		// input's last and not the file's.
		EXPECT_NEAR(rendered[0][frames - 1], lowered, 1e-12);
	}
}

TEST_F(CRenderJobTest, CompensatesTheReportedLatencyUnlessAskedNotTo)
{
	CPlanarSamples impulse(1, std::vector<double>(4000, 0.0));
	// A single impulse at sample 0 makes any remaining delay visible as the position of the peak.
	impulse[0][0] = 0.9;
	const std::string in = input(impulse);
	// Uncompensated, the peak moves to 584 and the file grows by the same 584 samples, so nothing
	// is cut off at the end. The last row uses blocks of 100, shorter than the latency, so the
	// samples to drop at the start span six blocks.
	const struct
	{
		std::vector<std::string> flags;
		std::size_t peakAt;
		std::size_t length;
	} rows[] = {{{}, 0, 4000 + 19200}, {{"--no-latency-compensation"}, 584, 4000 + 584 + 19200},
		{{"--double", "--block", "100"}, 0, 4000 + 19200}};
	for (const auto& row : rows)
	{
		// The first and last rows have the same length, so the number of flags is added to the
		// name to keep their files apart.
		const std::string out = m_folder.file("impulse" + std::to_string(row.length) + std::to_string(row.flags.size()) + ".wav");
		ASSERT_EQ(render(options(row.flags, in, out), false, ZEM_VST3_DELAYED_BUNDLE), 0) << m_error;
		EXPECT_EQ(m_report.latency, 584u);
		EXPECT_EQ(m_report.compensated, row.flags.empty() || row.flags[0] != "--no-latency-compensation");
		const CPlanarSamples rendered = zem_test::readTestWave(out);
		ASSERT_EQ(rendered.size(), 1u);
		ASSERT_EQ(rendered[0].size(), row.length);
		// Looks for the largest magnitude, whatever its sign, and takes the first one if several
		// are equal.
		const auto peak = std::max_element(rendered[0].begin(), rendered[0].end(),
			[](double a, double b) { return std::fabs(a) < std::fabs(b); });
		EXPECT_EQ(static_cast<std::size_t>(peak - rendered[0].begin()), row.peakAt);
		EXPECT_NEAR(*peak, 0.9, 1e-6);
		// The gain change compares aligned signals either way: unity.
		EXPECT_NEAR(m_report.overallGainDb, 0.0, 1e-6);
	}
}

TEST_F(CRenderJobTest, ReportsSettingsLevelsAndTail)
{
	// The two channels differ in level and frequency, so a report that swapped or merged them
	// would show.
	CPlanarSamples samples(2, std::vector<double>(48000));
	for (int i = 0; i < 48000; ++i)
	{
		samples[0][static_cast<std::size_t>(i)] = 0.5 * std::sin(i * 0.01);
		samples[1][static_cast<std::size_t>(i)] = 0.25 * std::sin(i * 0.02);
	}
	const std::string in = input(samples);
	// The preset is applied before the single parameters, so -20 dB overrides whatever gain "Loud"
	// sets. The prefix n: gives a normalised value instead of a text in the parameter's units.
	ASSERT_EQ(render(options({"--preset", "Loud", "--param", "Gain=-20", "--param", "Bypass=n:0"}, in, m_folder.file("out.wav"))), 0)
		<< m_error;
	// The report lists the preset first, then the parameters in the order given, each with the
	// text the plug-in shows for it: the normalised 0 for Bypass reads "Off".
	EXPECT_EQ(m_report.settings, (std::vector<std::string>{"preset \"Loud\"", "Gain = -20.0 dB", "Bypass = Off"}));
	EXPECT_EQ(m_report.latency, 0u);
	EXPECT_EQ(m_report.tail, 19200u);
	EXPECT_EQ(m_report.outputFrames, 48000 + 19200);
	ASSERT_EQ(m_report.inputPeak.size(), 2u);
	EXPECT_NEAR(m_report.inputPeak[0], 0.5, 1e-4);
	EXPECT_NEAR(m_report.inputRms[1], 0.25 / std::sqrt(2.0), 1e-3);
	EXPECT_NEAR(m_report.outputPeak[0], 0.05, 1e-4);
	// The output level has to be measured over the input's length. If the 19200 tail samples were
	// silent and counted as well, the RMS would read about 1.5 dB too low, since 48000 / 67200 is
	// -1.46 dB.
	EXPECT_NEAR(20.0 * std::log10(m_report.outputRms[1] / m_report.inputRms[1]), -20.0, 1e-3);
	EXPECT_NEAR(m_report.overallGainDb, -20.0, 1e-3);
	EXPECT_NEAR(m_report.deepestGainDb, -20.0, 1e-3);
}

TEST_F(CRenderJobTest, RefusesBeforeWritingAnything)
{
	const std::string in = input(noise(1, 1000, 3));
	m_folder.write("existing.wav", "keep me");
	// Among the rows, naming the input as the output is refused even with --force, while an
	// existing other file is refused only without it. The key options are valid on the command
	// line but need a plug-in that has such parameters, so they can be refused only once it is
	// open.
	const struct
	{
		std::vector<std::string> flags;
		std::string output;
		std::string message;
	} rows[] = {
		{{}, in, "The output '" + in + "' is an input; kesp-render never overwrites its input"},
		{{"--force"}, in, "The output '" + in + "' is an input"},
		{{}, m_folder.file("existing.wav"), "exists; --force overwrites it"},
		{{"--param", "Thresholdx=3"}, m_folder.file("a.wav"), "Unknown parameter 'Thresholdx'; see --list-params"},
		{{"--param", "Gain=loud"}, m_folder.file("a.wav"), "Value 'loud' is not valid for parameter 'Gain'"},
		{{"--param", "Gain=n:1.5"}, m_folder.file("a.wav"), "Normalised value 'n:1.5' of 'Gain' is not within 0 and 1"},
		{{"--automate", "Nope@0s=1"}, m_folder.file("a.wav"), "Unknown parameter 'Nope'"},
		{{"--preset", "Drum Slam"}, m_folder.file("a.wav"), "Unknown preset 'Drum Slam'; see --list-presets"},
		{{"--sidechain", m_folder.file("missing.wav")}, m_folder.file("a.wav"), "missing.wav"},
		{{"--key-source", "Int"}, m_folder.file("a.wav"), "The plug-in has no key source to set"},
		{{"--key-gain", "6"}, m_folder.file("a.wav"), "The plug-in has no key gain to set"},
	};
	for (const auto& row : rows)
	{
		EXPECT_EQ(render(options(row.flags, in, row.output)), CRenderJob::kRefused) << row.message;
		EXPECT_NE(m_error.find(row.message), std::string::npos) << m_error;
	}
	// The input, the existing file and the new output path are checked after the rows together, so
	// one refused run that touched a file is enough to fail.
	EXPECT_FALSE(std::filesystem::exists(m_folder.file("a.wav")));
	EXPECT_EQ(m_folder.read("existing.wav"), "keep me");
	EXPECT_EQ(zem_test::readTestWave(in), noise(1, 1000, 3));
	// With --force the existing output is replaced, in one step.
	ASSERT_EQ(render(options({"--force"}, in, m_folder.file("existing.wav"))), 0) << m_error;
	EXPECT_EQ(zem_test::readTestWave(m_folder.file("existing.wav")).size(), 1u);
}

TEST_F(CRenderJobTest, FeedsTheSidechainAndRefusesOneAtAnotherRate)
{
	const std::string in = input(noise(2, 2000, 5));
	const std::string key = m_folder.file("key.wav");
	// The key is mono and 500 frames long against a stereo input of 2000, so neither its channel
	// count nor its length has to match the input. Only the sample rate does.
	ASSERT_EQ(zem_test::writeTestWave(key, noise(1, 500, 9)), "");
	ASSERT_EQ(render(options({"--sidechain", key}, in, m_folder.file("out.wav"))), 0) << m_error;
	// The output follows the main input's two channels and not the key's one.
	EXPECT_EQ(m_report.outputChannels, 2);
	// Rewrites the same key file at another rate, so the rate is the only thing that changes
	// between the accepted and the refused run.
	ASSERT_EQ(zem_test::writeTestWave(key, noise(1, 500, 9), 44100.0), "");
	EXPECT_EQ(render(options({"--sidechain", key}, in, m_folder.file("other.wav"))), CRenderJob::kRefused);
	EXPECT_EQ(m_error, "The side-chain '" + key + "' is not at the input's sample rate");
}

#if __has_include("Audio/VST/CAudioWrapperVSTEngine.h")
// The product's bundle against an instance of the same engine made in this process: the same
// demo, preset, parameters and automation, 64-bit. They differ only by the anti-denormal noise
// (far below -200 dBFS), which each instance seeds from a count kept per process.
TEST(CRenderJob, ProductBundleRendersWhatItsInProcessInstanceRendersAndCompresses)
{
	zem_test::CSharedDataScope shared;
	ASSERT_EQ(shared.error, nullptr);
	// An application object may already exist in this process. The test creates one only if there
	// is none, and later deletes only the one it created.
	const bool ownsApplication = zem::theApplication == nullptr;
	if (ownsApplication)
		zem::theApplication = zem::zemNew<zem::CApplication>();
	zem_test::TempFolder folder;
	const std::string in = folder.file("drums.wav");
	ASSERT_EQ(zem_test::writeTestWave(in, CDrumPattern::render(48000.0, 2.0)), "");
	std::vector<std::string> flags = {"--double", "--bits", "double", "--block", "256", "--preset", "Drum Slam", "--param",
		"1Attack=5", "--automate", "1Thresh@0s=-30,@1s=-20", "-q"};
	CRenderReport reports[2];
	// The first pass renders through the bundle and the second through an instance made here; the
	// pass number also selects the report and the output name.
	for (int inProcess = 0; inProcess < 2; ++inProcess)
	{
		std::vector<std::string> args = flags;
		args.push_back(in);
		args.push_back(folder.file(inProcess ? "direct.wav" : "bundle.wav"));
		CRenderOptions options;
		std::string error;
		ASSERT_TRUE(options.parse(args, error)) << error;
		CPluginInstance plugin;
		// The engine factory is a setting for the whole process, so it is saved, replaced while
		// the instance is opened, and put back at once. Restoring it before the ASSERT matters: a
		// failed assertion returns from the test and would otherwise leave the replacement in
		// place for later tests.
		const zem::CVSTEngineFactory previous = zem::vstEngineFactory();
		zem::setVSTEngineFactory(&zem::CAudioWrapperVSTEngine::create);
		const bool opened = inProcess ? plugin.adopt(zem::CAudioWrapperVST3::create(), error)
									  : plugin.open(ZEM_VST3_BUNDLE, "", error);
		zem::setVSTEngineFactory(previous);
		ASSERT_TRUE(opened) << error;
		CRenderJob job(options);
		ASSERT_EQ(job.run(plugin, reports[inProcess], error), 0) << error;
		plugin.close();
		EXPECT_TRUE(plugin.violations().empty()) << plugin.violations().front();
	}
	if (ownsApplication)
	{
		zem::zemDelete(zem::theApplication);
		zem::theApplication = nullptr;
	}
	const CPlanarSamples bundle = zem_test::readTestWave(folder.file("bundle.wav"));
	const CPlanarSamples direct = zem_test::readTestWave(folder.file("direct.wav"));
	ASSERT_EQ(bundle.size(), 2u);
	ASSERT_EQ(direct.size(), 2u);
	ASSERT_EQ(bundle[0].size(), direct[0].size());
	// Takes the largest difference over both channels. The limit of 1e-9 is -180 dBFS, above the
	// noise by which the instances may differ but far below an audible change.
	double largest = 0.0;
	for (std::size_t c = 0; c < 2; ++c)
		for (std::size_t i = 0; i < bundle[c].size(); ++i)
			largest = std::max(largest, std::fabs(bundle[c][i] - direct[c][i]));
	EXPECT_LT(largest, 1e-9);
	EXPECT_EQ(reports[0].settings, reports[1].settings);
	// A compressor: the loud hits come down against the quiet parts by many dB.
	EXPECT_LT(reports[0].deepestGainDb, reports[0].highestGainDb - 10.0);
	EXPECT_LT(reports[0].deepestGainDb, -3.0);
}
#endif

namespace {

// A render through the product's bundle, loaded for this render alone (so every render starts
// from the same module state), 64-bit in and out; the output's samples.
CPlanarSamples renderProductBundle(std::vector<std::string> flags, const std::string& in, const std::string& out)
{
	// The flags are the function's own copy, so appending does not affect the caller. --force lets
	// callers use one output name for several renders, since the samples are read back before the
	// next one.
	flags.insert(flags.end(), {"--double", "--bits", "double", "-q", "--force", in, out});
	CRenderOptions options;
	std::string error;
	EXPECT_TRUE(options.parse(flags, error)) << error;
	CPluginInstance plugin;
	EXPECT_TRUE(plugin.open(ZEM_VST3_BUNDLE, "", error)) << error;
	CRenderJob job(options);
	CRenderReport report;
	EXPECT_EQ(job.run(plugin, report, error), 0) << error;
	plugin.close();
	EXPECT_TRUE(plugin.violations().empty()) << plugin.violations().front();
	return zem_test::readTestWave(out);
}

// A stereo sine at -6 dBFS.
CPlanarSamples sineSamples(double seconds)
{
	// 1 kHz at 48 kHz is 48 samples per period, and a peak of 0.5 is about -6.02 dBFS.
	const auto frames = static_cast<std::size_t>(seconds * 48000.0);
	CPlanarSamples samples(2, std::vector<double>(frames));
	for (auto& channel : samples)
		for (std::size_t i = 0; i < frames; ++i)
			channel[i] = 0.5 * std::sin(2.0 * M_PI * 1000.0 * double(i) / 48000.0);
	return samples;
}

} // namespace

namespace {

// A sine of the given peak (dBFS) and frequency, in every channel.
CPlanarSamples toneSamples(int channels, double seconds, double hz, double peakDb)
{
	const auto frames = static_cast<std::size_t>(seconds * 48000.0);
	CPlanarSamples samples(static_cast<std::size_t>(channels), std::vector<double>(frames));
	// Converts the peak from dB to a factor: -20 dB gives 0.1 and -6 dB about 0.501.
	const double peak = std::pow(10.0, peakDb / 20.0);
	for (auto& channel : samples)
		for (std::size_t i = 0; i < frames; ++i)
			channel[i] = peak * std::sin(2.0 * M_PI * hz * double(i) / 48000.0);
	return samples;
}

// The RMS level (dB) of the second half of channel 0.
double laterLevelDb(const CPlanarSamples& samples, std::size_t frames)
{
	// Starting at the middle leaves the compressor's attack out of the figure. The frames argument
	// is the input's length, which keeps the tail out too; it must not exceed the samples held.
	// The mean square is a power, hence the factor 10 and not 20.
	double sum = 0.0;
	for (std::size_t i = frames / 2; i < frames; ++i)
		sum += samples[0][i] * samples[0][i];
	return 10.0 * std::log10(sum / double(frames - frames / 2));
}

} // namespace

// A side-chain file keys the compressor: "De-Esser" with a loud 6.5 kHz key ducks a quiet 1 kHz
// input (which its key filter alone would hardly hear) by some 20 dB, as the README's example
// does; --key-source Int renders as without the file, and --key-gain -24 takes the key below the
// threshold. The report names the key settings.
TEST(CRenderJob, ProductSidechainFileKeysTheCompressor)
{
	zem_test::TempFolder folder;
	const std::string in = folder.file("in.wav");
	const std::string key = folder.file("key.wav");
	constexpr double kSeconds = 0.4;
	const std::size_t frames = static_cast<std::size_t>(kSeconds * 48000.0);
	ASSERT_EQ(zem_test::writeTestWave(in, toneSamples(2, kSeconds, 1000.0, -20.0)), "");
	ASSERT_EQ(zem_test::writeTestWave(key, toneSamples(2, kSeconds, 6500.0, -6.0)), "");
	// The RMS of a sine lies 3.01 dB below its peak, so the input reads -23.01 dB. Subtracting
	// this turns an output level into the gain change.
	const double inputDb = -20.0 - 3.0103;
	// Renders with the preset and the given flags and returns the gain change in dB. If the render
	// came back empty or too short it returns 0.0, because the level function would read past the
	// end.
	const auto levelOf = [&](std::vector<std::string> flags, const char* name) {
		flags.insert(flags.begin(), {"--preset", "De-Esser"});
		const CPlanarSamples out = renderProductBundle(flags, in, folder.file(name));
		EXPECT_EQ(out.size(), 2u);
		return out.empty() || out[0].size() < frames ? 0.0 : laterLevelDb(out, frames) - inputDb;
	};
	const double alone = levelOf({}, "alone.wav");
	const double keyed = levelOf({"--sidechain", key}, "keyed.wav");
	// The key file is still passed here, so the near equality with the first render shows that it
	// is loaded but has no influence when the source is internal.
	const double internal = levelOf({"--sidechain", key, "--key-source", "Int"}, "internal.wav");
	// Lowers the key's peak from -6 to -30 dBFS, so most of the reduction has to disappear.
	const double lowered = levelOf({"--sidechain", key, "--key-gain", "-24"}, "lowered.wav");
	EXPECT_GT(alone, -1.5) << "the input alone passes its key filter hardly heard";
	EXPECT_LT(keyed, alone - 15.0);
	EXPECT_NEAR(internal, alone, 0.01);
	EXPECT_GT(lowered, keyed + 10.0);

	// The helper above drops its report, so the settings are checked with a render of their own.
	CRenderOptions options;
	std::string error;
	ASSERT_TRUE(options.parse({"--preset", "De-Esser", "--sidechain", key, "--key-gain", "3", "-q", "--force", in,
		folder.file("report.wav")}, error)) << error;
	CPluginInstance plugin;
	ASSERT_TRUE(plugin.open(ZEM_VST3_BUNDLE, "", error)) << error;
	CRenderJob job(options);
	CRenderReport report;
	ASSERT_EQ(job.run(plugin, report, error), 0) << error;
	plugin.close();
	// The key source appears as Ext although no --key-source was given: passing a side-chain file
	// alone selects it.
	EXPECT_EQ(report.settings, (std::vector<std::string>{"preset \"De-Esser\"", "key source = Ext", "key gain = 3.0 dB"}));
}

// The vintage stage is ready from the first sample and its search never races the render: five
// renders of the vintage preset on the demo file are bit-identical, and so are two renders that
// switch the vintage stage on by automation at sample 48000.
TEST(CRenderJob, ProductVintageRendersAreTheSameEveryTime)
{
	zem_test::TempFolder folder;
	const std::string in = folder.file("demo.wav");
	ASSERT_EQ(zem_test::writeTestWave(in, CDrumPattern::render(48000.0, 8.0)), "");
	const CPlanarSamples first = renderProductBundle({"--preset", "Vintage Bus Compressor"}, in, folder.file("first.wav"));
	// Makes sure that there are samples to compare; two empty results would count as equal.
	ASSERT_EQ(first.size(), 2u);
	for (int run = 1; run < 5; ++run)
		EXPECT_TRUE(renderProductBundle({"--preset", "Vintage Bus Compressor"}, in, folder.file("again.wav")) == first) << run;
	// The position 48000 is given twice, first with the old value and then with the new one, which
	// makes a jump at that sample.
	const std::vector<std::string> automated = {"--automate", "1Vintag@0=n:0,@48000=n:0,@48000=n:1"};
	const CPlanarSamples switched = renderProductBundle(automated, in, folder.file("switched.wav"));
	EXPECT_TRUE(renderProductBundle(automated, in, folder.file("switched2.wav")) == switched);
}

// Vintage is one setting for every channel group: switched on through "2Vintag" or "4Vintag", by
// value or by automation, the render is the one of "1Vintag", and not the default one.
TEST(CRenderJob, ProductVintageSoundsTheSameThroughEveryGroupsParameter)
{
	zem_test::TempFolder folder;
	const std::string in = folder.file("demo.wav");
	ASSERT_EQ(zem_test::writeTestWave(in, CDrumPattern::render(48000.0, 2.0)), "");
	const CPlanarSamples plain = renderProductBundle({}, in, folder.file("plain.wav"));
	const CPlanarSamples vintage = renderProductBundle({"--param", "1Vintag=On"}, in, folder.file("vintage.wav"));
	ASSERT_EQ(vintage.size(), 2u);
	// Shows that the setting is audible at all. Without this, the equalities below would also hold
	// if none of the parameters did anything.
	EXPECT_FALSE(vintage == plain);
	for (const char* name : {"2Vintag", "4Vintag"})
		EXPECT_TRUE(renderProductBundle({"--param", std::string(name) + "=On"}, in, folder.file("group.wav")) == vintage)
			<< name;
	// Switches the named parameter on at sample 48000, one second into the two-second file. The
	// parameter's name goes into the file name, so each render has its own output.
	const auto switchedOnBy = [&](const std::string& name) {
		return renderProductBundle({"--automate", name + "@0=n:0,@48000=n:0,@48000=n:1"}, in,
			folder.file(name + "-automated.wav"));
	};
	const CPlanarSamples automated = switchedOnBy("1Vintag");
	EXPECT_FALSE(automated == plain);
	// The automated renders are compared with each other and not with the one switched on from the
	// start, which differs by construction in the first second.
	EXPECT_TRUE(switchedOnBy("4Vintag") == automated);
}

// Oversampling automation takes effect at its point, wherever the blocks begin: sample 48000
// lies inside a block of 512 (the one starting at 47616) and starts one of 1000; the two renders
// are the same, the 1X render before the point (within rounding: the point cuts its block in two
// slices, and the compressor's gain reduction carries that rounding over) and another one after.
TEST(CRenderJob, ProductOversamplingAutomationTakesEffectAtItsPointWhereverTheBlocksBegin)
{
	zem_test::TempFolder folder;
	const std::string in = folder.file("sine.wav");
	ASSERT_EQ(zem_test::writeTestWave(in, sineSamples(2.0)), "");
	// Oversampling is held at 1X up to sample 48000 and changes to 4X exactly there.
	const std::vector<std::string> automation = {"--automate", "Oversmp@0=1X,@48000=1X,@48000=4X"};
	const auto withBlock = [&](const char* block) {
		std::vector<std::string> flags = automation;
		flags.insert(flags.end(), {"--block", block});
		return flags;
	};
	const CPlanarSamples inside = renderProductBundle(withBlock("512"), in, folder.file("inside.wav"));
	const CPlanarSamples atBlock = renderProductBundle(withBlock("1000"), in, folder.file("at-block.wav"));
	const CPlanarSamples plain = renderProductBundle({"--param", "Oversmp=1X"}, in, folder.file("plain.wav"));
	ASSERT_EQ(inside.size(), 2u);
	ASSERT_EQ(plain.size(), 2u);
	// Repeating one render first shows that it is reproducible, so a difference found below comes
	// from the block size and not from chance.
	EXPECT_TRUE(renderProductBundle(withBlock("512"), in, folder.file("again.wav")) == inside);
	constexpr std::size_t kPoint = 48000;
	// Three largest differences are kept: between the two block sizes over the whole file, and
	// against the plain 1X render separately before and after the point.
	double atBlockDiff = 0.0;
	double beforePlain = 0.0;
	double afterPlain = 0.0;
	for (std::size_t c = 0; c < 2; ++c)
	{
		ASSERT_EQ(inside[c].size(), atBlock[c].size());
		ASSERT_EQ(inside[c].size(), plain[c].size());
		for (std::size_t i = 0; i < inside[c].size(); ++i)
		{
			atBlockDiff = std::max(atBlockDiff, std::fabs(inside[c][i] - atBlock[c][i]));
			double& plainDiff = i < kPoint ? beforePlain : afterPlain;
			plainDiff = std::max(plainDiff, std::fabs(inside[c][i] - plain[c][i]));
		}
	}
	EXPECT_LT(atBlockDiff, 1e-9);
	EXPECT_LT(beforePlain, 1e-9);
	// The lower bound proves that the switch did something; if the automation were ignored, the
	// two upper bounds above would still hold.
	EXPECT_GT(afterPlain, 1e-3);
}


// A program automated at a sample is heard from that sample, wherever the blocks begin: the
// renders with sample 48000 inside a block of 512 and at the start of one of 1000 are the same,
// the first program's render before the point and another one after. Two programs inside one
// block of 8192 (samples 44000 and 48000) sound as with blocks of 1000, which start at both.
TEST(CRenderJob, ProductProgramAutomationTakesEffectAtItsPointWhereverTheBlocksBegin)
{
	zem_test::TempFolder folder;
	const std::string in = folder.file("sine.wav");
	ASSERT_EQ(zem_test::writeTestWave(in, sineSamples(2.0)), "");
	// The preset and the automation's first point name the same program, so the render starts from
	// the same state as the plain one.
	const auto render = [&](const std::string& automation, const char* block, const char* name) {
		return renderProductBundle({"--preset", "Acoustic Guitar", "--automate", automation, "--block", block}, in, folder.file(name));
	};
	// One point per program is enough here: a program holds until the next point, as the match
	// with the plain render before sample 48000 confirms.
	const std::string once = "Program@0=Acoustic Guitar,@48000=Drum Bus";
	const CPlanarSamples inside = render(once, "512", "inside.wav");
	const CPlanarSamples atBlock = render(once, "1000", "at-block.wav");
	const CPlanarSamples plain = renderProductBundle({"--preset", "Acoustic Guitar"}, in, folder.file("plain.wav"));
	// The sixth block of 8192 runs from 40960 to 49151, so it contains both changes, at offsets
	// 3040 and 7040. With blocks of 1000 both positions are block starts.
	const std::string twice = "Program@0=Acoustic Guitar,@44000=Drum Bus,@48000=Electric Guitar";
	const CPlanarSamples twiceInside = render(twice, "8192", "twice-inside.wav");
	const CPlanarSamples twiceAtBlocks = render(twice, "1000", "twice-at-blocks.wav");
	ASSERT_EQ(inside.size(), 2u);
	ASSERT_EQ(plain.size(), 2u);
	ASSERT_EQ(twiceInside.size(), 2u);
	constexpr std::size_t kPoint = 48000;
	double atBlockDiff = 0.0;
	double beforePlain = 0.0;
	double afterPlain = 0.0;
	double twiceDiff = 0.0;
	double twiceApart = 0.0;
	for (std::size_t c = 0; c < 2; ++c)
	{
		ASSERT_EQ(inside[c].size(), atBlock[c].size());
		ASSERT_EQ(inside[c].size(), plain[c].size());
		ASSERT_EQ(inside[c].size(), twiceInside[c].size());
		ASSERT_EQ(inside[c].size(), twiceAtBlocks[c].size());
		for (std::size_t i = 0; i < inside[c].size(); ++i)
		{
			atBlockDiff = std::max(atBlockDiff, std::fabs(inside[c][i] - atBlock[c][i]));
			// Picks the running maximum by position, so sample 48000 itself already counts as
			// after the change.
			double& plainDiff = i < kPoint ? beforePlain : afterPlain;
			plainDiff = std::max(plainDiff, std::fabs(inside[c][i] - plain[c][i]));
			twiceDiff = std::max(twiceDiff, std::fabs(twiceInside[c][i] - twiceAtBlocks[c][i]));
			twiceApart = std::max(twiceApart, std::fabs(twiceInside[c][i] - inside[c][i]));
		}
	}
	EXPECT_LT(atBlockDiff, 1e-9);
	EXPECT_LT(beforePlain, 1e-9);
	EXPECT_GT(afterPlain, 1e-3);
	EXPECT_LT(twiceDiff, 1e-9);
	// The render with two changes must also differ from the one with a single change; otherwise a
	// lost program change could go unnoticed as long as both block sizes lost it.
	EXPECT_GT(twiceApart, 1e-3);
}

} // namespace
} // namespace ZEM_UNITY_ID
