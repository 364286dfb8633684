/*
 * Runs the command line tool inside the test process and checks what a user would see: exit code,
 * both text streams and the files left on disk. Each run goes through one helper that builds a new
 * tool over captured streams. The tests cover refusals, a render with its printed table, the
 * listings, the demo generator and the installer. Input waves and outputs live in a temporary
 * folder made per test.
 */
#include "tools/kesp-render/CKespRender.h"

#include "support/RenderTestSupport.h"
#include "support/TempFolder.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace ZEM_UNITY_ID {
namespace {

using namespace zem::render;

namespace {

struct CToolRun
{
	int exitCode;
	std::string out;
	std::string err;
};

// The streams are captured per call, so one run's text never mixes with another's. The default
// bundle is what the tool loads when the arguments name no --plugin.
CToolRun runTool(const std::vector<std::string>& args, const std::string& defaultBundle = ZEM_VST3_STANDIN_BUNDLE)
{
	zem_test::CapturedStream out;
	zem_test::CapturedStream err;
	CKespRender tool(defaultBundle, out.stream(), err.stream());
	const int code = tool.run(args);
	return {code, out.text(), err.text()};
}

} // namespace

TEST(CKespRender, RefusalsSayWhyExitWith2AndWriteNothing)
{
	zem_test::TempFolder folder;
	folder.write("notes.txt", "hello");
	std::filesystem::create_directories(folder.file("NoContents.vst3"));
	const std::string in = folder.file("in.wav");
	ASSERT_EQ(zem_test::writeTestWave(in, zem_test::CPlanarSamples(2, std::vector<double>(100, 0.1))), "");
	// This path is only named here and never created, so its existence after a run would mean that
	// a refused run had written output.
	const std::string out = folder.file("out.wav");
	const struct
	{
		std::vector<std::string> args;
		std::string message;
	} rows[] = {
		{{"--plugin", folder.file("notes.txt"), in, out},
			"kesp-render: Not a VST3 bundle: '" + folder.file("notes.txt") + "' (missing Contents/x86_64-linux/notes.txt.so)\n"},
		{{"--plugin", folder.file("NoContents.vst3"), in, out},
			"kesp-render: Not a VST3 bundle: '" + folder.file("NoContents.vst3") + "' (missing Contents/x86_64-linux/NoContents.so)\n"},
		{{"--plugin", ZEM_NO_ENTRY_MODULE, in, out},
			std::string("kesp-render: '") + ZEM_NO_ENTRY_MODULE + "' does not export ModuleEntry/GetPluginFactory\n"},
		{{"--param", "Thresholdx=-20", in, out}, "kesp-render: Unknown parameter 'Thresholdx'; see --list-params\n"},
		{{"--param", "Gain=much", in, out}, "kesp-render: Value 'much' is not valid for parameter 'Gain'; see --list-params\n"},
		{{"--block", "-3", in, out}, "kesp-render: Block size '-3' is not a number from 1 to 65536\n"},
		{{folder.file("notes.txt"), out}, "kesp-render: "},
		{{"--list-params", "--plugin", folder.file("notes.txt")}, "kesp-render: Not a VST3 bundle"},
	};
	for (const auto& row : rows)
	{
		const CToolRun run = runTool(row.args);
		EXPECT_EQ(run.exitCode, 2) << row.message;
		// Only the start of the error text is compared, which lets the last two rows give just a
		// prefix where the rest of the message is not pinned down.
		EXPECT_EQ(run.err.substr(0, row.message.size()), row.message);
		EXPECT_EQ(run.out, "");
		EXPECT_FALSE(std::filesystem::exists(out)) << row.message;
	}
	// Counts the folder's direct entries: notes.txt, NoContents.vst3 and in.wav. A fourth would be
	// a leftover, such as a partial file under another name, which the check on out.wav alone
	// would not notice.
	EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 3);
}

TEST(CKespRender, RendersAndPrintsTheBeforeAndAfterTable)
{
	zem_test::TempFolder folder;
	const std::string in = folder.file("in.wav");
	ASSERT_EQ(zem_test::writeTestWave(in, zem_test::CPlanarSamples(2, std::vector<double>(4800, 0.5))), "");
	// The parameter is addressed by its id here: 1 is Gain in the parameter listing. A constant
	// 0.5 reads -6.0 dB both as peak and as RMS, and 6 dB less gives the -12.0 expected in the
	// table.
	const CToolRun run = runTool({"--param", "1=-6", in, folder.file("out.wav")});
	ASSERT_EQ(run.exitCode, 0) << run.err;
	// The error stream is no terminal: no progress bar.
	EXPECT_EQ(run.err, "");
	for (const char* line : {"Plug-in   Kesp Compressor (893C0A362B794C07A5C7D35D5CAFDEAA)", "Setting   Gain = -6.0 dB",
			 "Latency   0 samples (0.00 ms), compensated", "Tail      19200 samples (400.00 ms)",
			 "1              -6.0     -12.0    -6.0        -6.0     -12.0    -6.0",
			 "Gain change  -6.0 dB output/input RMS over the input's length"})
		EXPECT_NE(run.out.find(line), std::string::npos) << line << "\n" << run.out;
	// The first run left out.wav behind, so --force is needed to get past the refusal to
	// overwrite; -q then has to silence the table without changing the exit code.
	const CToolRun quiet = runTool({"-q", "--force", in, folder.file("out.wav")});
	EXPECT_EQ(quiet.exitCode, 0);
	EXPECT_EQ(quiet.out, "");
}

TEST(CKespRender, ListsParametersAndPresets)
{
	const CToolRun params = runTool({"--list-params"});
	ASSERT_EQ(params.exitCode, 0) << params.err;
	// The spaces are part of the expectation: these lines pin the column widths as well as the
	// contents.
	EXPECT_NE(params.out.find("     1  Gain         dB       0.0              automatable\n"), std::string::npos) << params.out;
	EXPECT_NE(params.out.find("   999  Program               Init             list,program\n"), std::string::npos);
	const CToolRun presets = runTool({"--list-presets"});
	EXPECT_EQ(presets.out, "  0  Init\n  1  Loud\n  2  Soft\n");
}

TEST(CKespRender, GeneratesTheSameDemoFileEveryTime)
{
	zem_test::TempFolder folder;
	ASSERT_EQ(runTool({"--generate", "drums", folder.file("a.wav")}).exitCode, 0);
	// Here -q follows the positional arguments, so the run also shows that flags are accepted
	// after them.
	ASSERT_EQ(runTool({"--generate", "drums", folder.file("b.wav"), "-q"}).exitCode, 0);
	// Whole files are compared, header included, so anything that varies between runs, such as a
	// time stamp, would fail here.
	EXPECT_EQ(folder.read("a.wav"), folder.read("b.wav"));
	double rate = 0.0;
	const zem_test::CPlanarSamples samples = zem_test::readTestWave(folder.file("a.wav"), &rate);
	EXPECT_EQ(rate, 48000.0);
	ASSERT_EQ(samples.size(), 2u);
	// 384000 frames at 48 kHz are eight seconds.
	EXPECT_EQ(samples[0].size(), 384000u);
	const CToolRun again = runTool({"--generate", "drums", folder.file("a.wav")});
	EXPECT_EQ(again.exitCode, 2);
	EXPECT_EQ(again.err, "kesp-render: The output '" + folder.file("a.wav") + "' exists; --force overwrites it\n");
}

TEST(CKespRender, InstallsTheDefaultBundle)
{
	zem_test::TempFolder folder;
	// No bundle is named, so the one handed to the tool's constructor is installed, under the
	// plug-in's display name inside the --dest folder.
	const CToolRun run = runTool({"install", "--dest", folder.file("vst3")});
	ASSERT_EQ(run.exitCode, 0) << run.err;
	EXPECT_EQ(run.out, "Installed " + folder.file("vst3") + "/Kesp Compressor.vst3\n");
	// The installed copy loads and answers like the original.
	const CToolRun list = runTool({"--list-presets", "--plugin", folder.file("vst3/Kesp Compressor.vst3")});
	EXPECT_EQ(list.out, "  0  Init\n  1  Loud\n  2  Soft\n");
}

} // namespace
} // namespace ZEM_UNITY_ID
