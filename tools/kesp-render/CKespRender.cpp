/*
 * Carries out one command line: run parses the options, fills in the default bundle when none is
 * named and passes control to one handler per command. Listing and rendering share the sequence
 * openPlugin, work, closePlugin, where closing also prints the rules the plug-in broke. Generating
 * and installing open no plug-in instance. Results and reports go to m_out, errors and progress to
 * m_err, and what the handler returns is what run returns.
 */
#include "tools/kesp-render/CKespRender.h"

#include "Core/CErrorChain.h"
#include "Core/CString.h"
#include "Other/CWaveFile.h"
#include "tools/kesp-render/CBundleInstaller.h"
#include "tools/kesp-render/CDrumPattern.h"
#include "tools/kesp-render/CLevelMeter.h"

#include <cmath>
#include <filesystem>
#include <unistd.h>

namespace zem::render {

namespace {

constexpr int kProgressWidth = 40;

std::string decibelText(double amplitude)
{
	const double db = CLevelMeter::decibels(amplitude);
	// A level that is not finite gets a fixed text, so the table does not depend on how printf
	// spells infinity.
	if (!std::isfinite(db))
		return "-inf";
	char text[32];
	std::snprintf(text, sizeof(text), "%.1f", db);
	return text;
}

std::string differenceText(double before, double after)
{
	const double a = CLevelMeter::decibels(before);
	const double b = CLevelMeter::decibels(after);
	// Without two finite levels there is no difference to give, and the column stays blank.
	// Otherwise it is after minus before with its sign: from -12.0 to -15.5 prints -3.5.
	if (!std::isfinite(a) || !std::isfinite(b))
		return "";
	char text[32];
	std::snprintf(text, sizeof(text), "%+.1f", b - a);
	return text;
}

std::string flagsText(int flags)
{
	struct CFlagName
	{
		int flag;
		const char* name;
	};
	// The table's order is the order in the text: kIsList with kCanAutomate gives
	// "automatable,list". Flags that are not in the table are left out.
	static constexpr CFlagName kNames[] = {{vst::kCanAutomate, "automatable"}, {vst::kIsReadOnly, "read-only"},
		{vst::kIsList, "list"}, {vst::kIsHidden, "hidden"}, {vst::kIsProgramChange, "program"},
		{vst::kIsBypass, "bypass"}};
	std::string text;
	for (const CFlagName& name : kNames)
		if ((flags & name.flag) != 0)
		{
			if (!text.empty())
				text += ',';
			text += name.name;
		}
	return text.empty() ? "-" : text;
}

double milliseconds(std::uint32_t samples, double rate)
{
	// 480 samples at 48000 Hz are 10 ms; a rate of zero gives 0 instead of a division by zero.
	return rate > 0.0 ? 1000.0 * samples / rate : 0.0;
}

} // namespace

CKespRender::CKespRender(std::string defaultBundle, std::FILE* out, std::FILE* err)
	: m_defaultBundle(std::move(defaultBundle)), m_out(out), m_err(err)
{
}

// The figures are plain text. The 8 s and 48 kHz of the demo signal, for one, are set in
// CDrumPattern, so a change there needs a change here.
void CKespRender::printUsage(std::FILE* out)
{
	std::fputs(
		"Usage:\n"
		"  kesp-render [options] INPUT OUTPUT     render INPUT through the plug-in into OUTPUT (WAV)\n"
		"  kesp-render --list-params [--plugin P] list the parameters: id, title, units, default, flags\n"
		"  kesp-render --list-presets [--plugin P]\n"
		"  kesp-render --generate drums FILE      write the demo signal (8 s, 48 kHz stereo drums)\n"
		"  kesp-render install [--dest DIR] [--symlink] [--plugin P]\n"
		"                                         copy (or link) the bundle into ~/.vst3 or DIR\n"
		"Options:\n"
		"  --plugin PATH        a .vst3 bundle or module .so (default: the one built with this tool)\n"
		"  --class UID          the class to host (32 hex digits; default: the first audio effect)\n"
		"  --sidechain FILE     feed FILE to the side-chain input; the compressor is keyed by it\n"
		"                       (key source Ext) unless --key-source Int says otherwise\n"
		"  --key-source Int|Ext what the compressor's detector hears: each channel itself (Int) or the\n"
		"                       side-chain file (Ext, needs --sidechain); set in every channel group\n"
		"  --key-gain DB        gain of what the detector hears, -24 to 24 dB (every channel group)\n"
		"  --block N            block size (default 512)\n"
		"  --double             process 64-bit samples (default 32-bit)\n"
		"  --bits 16|24|32|float|double  output samples (default float: 32-bit)\n"
		"  --dither, --no-dither  dither integer output (default on; never on float)\n"
		"  --param NAME=VALUE   set a parameter by title or id; VALUE is text as the plug-in shows it\n"
		"                       (\"-20dB\", \"4:1\") or n:X for a normalised value; \"Thresh\" means \"1Thresh\"\n"
		"  --automate NAME@T=V,@T=V...  automation points at T (2.5s, 250ms or samples), linear between\n"
		"                       (the program parameter steps from point to point; V may name a program)\n"
		"  --preset NAME        select a factory program by name first (the key settings come after it;\n"
		"                       a program picked by --automate brings its own)\n"
		"  --no-latency-compensation  keep the plug-in's delay in the output\n"
		"  --force              overwrite an existing output (never the input)\n"
		"  --quiet, -q          no report and no progress bar\n"
		"Exit codes: 0 done, 1 failed while rendering, 2 refused (options, plug-in, parameters, files).\n",
		out);
}

// Gives back the refusal code so that a caller can print the message and leave in one statement.
int CKespRender::refuse(const std::string& message)
{
	std::fprintf(m_err, "kesp-render: %s\n", message.c_str());
	return CRenderJob::kRefused;
}

int CKespRender::run(const std::vector<std::string>& args)
{
	std::string error;
	if (!m_options.parse(args, error))
		return refuse(error);
	// Filled in before the switch because the handlers, and the job that render builds, read the
	// path from m_options.
	if (m_options.pluginPath.empty())
		m_options.pluginPath = m_defaultBundle;
	switch (m_options.command)
	{
	case CRenderCommand::kHelp:
		printUsage(m_out);
		return 0;
	case CRenderCommand::kListParams:
		return listParams();
	case CRenderCommand::kListPresets:
		return listPresets();
	case CRenderCommand::kGenerate:
		return generate();
	case CRenderCommand::kInstall:
		return install();
	case CRenderCommand::kRender:
		// Leaves the switch for the return below it, which also gives a result should a value
		// match no case.
		break;
	}
	return render();
}

// On failure the message is already printed, so callers return kRefused without adding a text of
// their own.
bool CKespRender::openPlugin(CPluginInstance& plugin)
{
	std::string error;
	if (plugin.open(m_options.pluginPath, m_options.classId, error))
		return true;
	refuse(error);
	return false;
}

// Violations are read after close, so that rules broken while shutting down can be listed too.
// They are only printed: the caller's exit code stays as it is.
void CKespRender::closePlugin(CPluginInstance& plugin)
{
	plugin.close();
	if (plugin.violations().empty())
		return;
	std::fprintf(m_err, "kesp-render: the plug-in broke the VST3 rules:\n");
	for (const std::string& line : plugin.violations())
		std::fprintf(m_err, "  %s\n", line.c_str());
}

int CKespRender::listParams()
{
	CPluginInstance plugin;
	if (!openPlugin(plugin))
		return CRenderJob::kRefused;
	std::fprintf(m_out, "%6s  %-12s %-8s %-16s %s\n", "ID", "Title", "Units", "Default", "Flags");
	// The default is a normalised number, which valueText turns into text while the instance is
	// still open. The temporary strings behind the c_str() calls live until the fprintf statement
	// ends.
	for (const CParamDescription& param : plugin.parameters())
		std::fprintf(m_out, "%6u  %-12s %-8s %-16s %s\n", param.id, param.title.c_str(), param.units.c_str(),
			plugin.valueText(param.id, param.defaultValue).c_str(), flagsText(param.flags).c_str());
	closePlugin(plugin);
	return 0;
}

int CKespRender::listPresets()
{
	CPluginInstance plugin;
	if (!openPlugin(plugin))
		return CRenderJob::kRefused;
	const std::vector<std::string> names = plugin.programNames();
	// The number printed is the position in the list, counted from 0.
	for (std::size_t i = 0; i < names.size(); ++i)
		std::fprintf(m_out, "%3zu  %s\n", i, names[i].c_str());
	if (names.empty())
		std::fprintf(m_out, "(the plug-in offers no programs)\n");
	closePlugin(plugin);
	return 0;
}

void CKespRender::showProgress(double fraction)
{
	const int percent = static_cast<int>(fraction * 100.0);
	// Redraws only when the whole percentage changes, so that a render of many small blocks does
	// not flood the terminal.
	if (percent == m_shownPercent)
		return;
	m_shownPercent = percent;
	// 42 % gives 42 * 40 / 100 = 16 marks and 24 dots. The fraction has to stay within 0 to 1:
	// outside it one of the two counts turns negative, and the cast to size_t makes it huge.
	const int filled = percent * kProgressWidth / 100;
	std::fprintf(m_err, "\r[%s%s] %3d%%", std::string(static_cast<std::size_t>(filled), '#').c_str(),
		std::string(static_cast<std::size_t>(kProgressWidth - filled), '.').c_str(), percent);
	// The line has no newline at its end, so a buffered stream could hold it back without the
	// flush.
	std::fflush(m_err);
}

int CKespRender::render()
{
	CRenderJob job(m_options);
	std::string error;
	// Runs before the plug-in is opened, so that unusable paths are refused without loading it.
	if (!job.checkPaths(error))
		return refuse(error);
	CPluginInstance plugin;
	if (!openPlugin(plugin))
		return CRenderJob::kRefused;
	// The bar redraws itself with carriage returns, which would only clutter a log file, so it
	// needs a terminal.
	m_showsProgress = !m_options.quiet && isatty(fileno(m_err)) != 0;
	CRenderReport report;
	const int result = job.run(plugin, report, error, [this](double fraction) {
		if (m_showsProgress)
			showProgress(fraction);
	});
	// Returns to the start of the line and erases it, so that the report or the error message does
	// not land on the remains of the bar.
	if (m_showsProgress)
		std::fputs("\r\033[K", m_err);
	if (result != 0)
	{
		std::fprintf(m_err, "kesp-render: %s\n", error.c_str());
		closePlugin(plugin);
		return result;
	}
	// Has to come before closePlugin, since the report asks the instance for its class name and
	// id.
	if (!m_options.quiet)
		printReport(m_out, report, m_options, plugin, m_options.pluginPath);
	closePlugin(plugin);
	return 0;
}

void CKespRender::printReport(std::FILE* out, const CRenderReport& report, const CRenderOptions& options,
	const CPluginInstance& plugin, const std::string& pluginPath)
{
	const double rate = report.sampleRate;
	std::fprintf(out, "Plug-in   %s (%s)\n          %s\n", plugin.className().c_str(), plugin.classIdText().c_str(),
		pluginPath.c_str());
	for (const std::string& setting : report.settings)
		std::fprintf(out, "Setting   %s\n", setting.c_str());
	std::fprintf(out, "Input     %s: %.0f Hz, %d channel%s, %lld frames (%.3f s)\n", options.inputPath.c_str(), rate,
		report.inputChannels, report.inputChannels == 1 ? "" : "s", static_cast<long long>(report.inputFrames),
		report.inputFrames / rate);
	std::fprintf(out, "Output    %s: %d channel%s, %lld frames (%.3f s), %s-bit processing\n", options.outputPath.c_str(),
		report.outputChannels, report.outputChannels == 1 ? "" : "s", static_cast<long long>(report.outputFrames),
		report.outputFrames / rate, options.isDouble ? "64" : "32");
	std::fprintf(out, "Latency   %u samples (%.2f ms), %s\n", report.latency, milliseconds(report.latency, rate),
		report.compensated ? "compensated" : "kept in the output");
	std::fprintf(out, "Tail      %u samples (%.2f ms)%s\n", report.tail, milliseconds(report.tail, rate),
		report.tailCapped ? ", cut to the longest tail a render runs on for" : "");
	std::fprintf(out, "\n%-9s %9s %9s %7s   %9s %9s %7s\n", "Channel", "Peak in", "Peak out", "change", "RMS in",
		"RMS out", "change");
	// One row for each channel of the wider side: mono in and stereo out gives two rows, the
	// second with blank input levels. The hasIn and hasOut tests keep the shorter side's arrays
	// from being read past their end.
	const int channels = std::max(report.inputChannels, report.outputChannels);
	for (int c = 0; c < channels; ++c)
	{
		const bool hasIn = c < report.inputChannels;
		const bool hasOut = c < report.outputChannels;
		const double inPeak = hasIn ? report.inputPeak[static_cast<std::size_t>(c)] : 0.0;
		const double outPeak = hasOut ? report.outputPeak[static_cast<std::size_t>(c)] : 0.0;
		const double inRms = hasIn ? report.inputRms[static_cast<std::size_t>(c)] : 0.0;
		const double outRms = hasOut ? report.outputRms[static_cast<std::size_t>(c)] : 0.0;
		std::fprintf(out, "%-9d %9s %9s %7s   %9s %9s %7s\n", c + 1, hasIn ? decibelText(inPeak).c_str() : "",
			hasOut ? decibelText(outPeak).c_str() : "", differenceText(inPeak, outPeak).c_str(),
			hasIn ? decibelText(inRms).c_str() : "", hasOut ? decibelText(outRms).c_str() : "",
			differenceText(inRms, outRms).c_str());
	}
	std::fprintf(out, "(levels in dBFS)\n\n");
	std::fprintf(out, "Gain change  %+.1f dB output/input RMS over the input's length\n", report.overallGainDb);
	// Without a compared window there is no deepest or highest change, so the line is left out.
	if (report.gainWindows > 0)
		std::fprintf(out, "             %+.1f dB deepest, %+.1f dB highest over %d windows of %.0f ms (computed)\n",
			report.deepestGainDb, report.highestGainDb, report.gainWindows, CRenderJob::kGainWindowSeconds * 1000.0);
	// Counts the frames processed, which the report keeps apart from the output's length. 96 s of
	// audio in 2 s prints 48.0x; an elapsed time of 0 prints 0.0x.
	const double audioSeconds = report.processedFrames / rate;
	std::fprintf(out, "Speed        %.3f s of audio in %.3f s: %.1fx real time\n", audioSeconds, report.elapsedSeconds,
		report.elapsedSeconds > 0.0 ? audioSeconds / report.elapsedSeconds : 0.0);
}

int CKespRender::generate()
{
	std::error_code ignored;
	// symlink_status does not follow links, so a link to a missing file also counts as an existing
	// output and needs --force.
	if (std::filesystem::exists(std::filesystem::symlink_status(m_options.outputPath, ignored)) && !m_options.force)
		return refuse("The output '" + m_options.outputPath + "' exists; --force overwrites it");
	const std::vector<std::vector<double>> samples = CDrumPattern::render();
	CWaveFile file;
	setOutputFormat(file, m_options.format, CDrumPattern::kChannels, CDrumPattern::kSampleRate);
	file.setDither(m_options.usesDither());
	// A fixed seed, like the pattern's own, keeps the dither from varying between runs.
	file.setDitherSeed(CDrumPattern::kSeed);
	// Lies beside the output, so the rename normally stays within one file system; the process id
	// keeps parallel runs apart.
	const std::string temporary = m_options.outputPath + ".kesp-render-" + std::to_string(getpid()) + ".tmp";
	CString path;
	path.assignUTF8(temporary.c_str());
	const double* channels[] = {samples[0].data(), samples[1].data()};
	// A null chain means success, and each later step runs only while error is still null, so the
	// first failure is the one kept.
	CErrorChain* error = file.create(path);
	if (error == nullptr)
		error = file.writeSamples(channels, static_cast<int>(samples[0].size()));
	// Called after a failed step as well, to end the file in either case. Its own error is
	// reported only if nothing failed before; otherwise it is released, because one chain is all
	// the message below takes.
	CErrorChain* finish = file.finishFile();
	if (error == nullptr)
		error = finish;
	else
		CErrorChain::release(finish);
	// rename clears the error code when it succeeds, so whatever the exists check left in ignored
	// does not count as a failure below.
	if (error == nullptr)
		std::filesystem::rename(temporary, m_options.outputPath, ignored);
	if (error != nullptr || ignored)
	{
		CString text;
		takeErrorText(text, &error);
		// Reached with the output's own name still untouched, because the rename is the only step
		// that changes it.
		std::filesystem::remove(temporary, ignored);
		std::fprintf(m_err, "kesp-render: the demo file '%s' cannot be written\n%s", m_options.outputPath.c_str(),
			text.toNarrow().c_str());
		return CRenderJob::kFailed;
	}
	if (!m_options.quiet)
		std::fprintf(m_out, "Wrote %s: %.1f s of drums, %.0f Hz, %d channels, peaks at %.1f dBFS\n",
			m_options.outputPath.c_str(), CDrumPattern::kSeconds, CDrumPattern::kSampleRate, CDrumPattern::kChannels,
			CDrumPattern::kPeakDb);
	return 0;
}

int CKespRender::install()
{
	// With neither --dest nor HOME this stays empty; CBundleInstaller::install refuses an empty
	// destination with a message of its own.
	const std::string dest = m_options.installDest.empty() ? CBundleInstaller::defaultDestination() : m_options.installDest;
	std::string installed;
	std::string error;
	if (!CBundleInstaller::install(m_options.pluginPath, dest, m_options.symlink, installed, error))
		return refuse(error);
	std::fprintf(m_out, "%s %s\n", m_options.symlink ? "Linked" : "Installed", installed.c_str());
	return 0;
}

} // namespace zem::render
