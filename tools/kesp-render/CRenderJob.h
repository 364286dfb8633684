#pragma once

// One render: an audio file through a plug-in instance into a new file, as a host renders a
// track offline. The output is aligned for the plug-in's latency (unless asked not to) and runs
// on for its tail; levels of input and output are measured on the way.
#include "tools/kesp-render/CAutomationPlan.h"
#include "tools/kesp-render/CPluginInstance.h"
#include "tools/kesp-render/CRenderOptions.h"

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace zem {
class CWaveFile;
}

namespace zem::render {

struct CRenderReport
{
	double sampleRate = 0.0;
	int inputChannels = 0;
	int outputChannels = 0;
	std::int64_t inputFrames = 0;
	std::int64_t outputFrames = 0;
	std::int64_t processedFrames = 0;
	std::uint32_t latency = 0;
	std::uint32_t tail = 0;
	// The plug-in reported more tail than a render runs on for.
	bool tailCapped = false;
	bool compensated = true;
	std::vector<double> inputPeak;
	std::vector<double> inputRms;
	// Peaks over the whole output; RMS over the input's span of it, aligned for latency.
	std::vector<double> outputPeak;
	std::vector<double> outputRms;
	// Output/input RMS over the input's length, the output aligned for latency (dB).
	double overallGainDb = 0.0;
	// The same over short windows: how many, the deepest and the highest (dB).
	int gainWindows = 0;
	double deepestGainDb = 0.0;
	double highestGainDb = 0.0;
	double elapsedSeconds = 0.0;
	// "Title = text" of every setting, in the order applied.
	std::vector<std::string> settings;
};

// Sets a file up for writing samples of the format.
void setOutputFormat(CWaveFile& file, COutputSampleFormat format, int channels, double rate);

class CRenderJob
{
public:
	// Longest tail a render runs on for.
	static constexpr double kMaxTailSeconds = 60.0;
	// Window of the gain change measurement.
	static constexpr double kGainWindowSeconds = 0.01;
	// Exit codes: refused before processing (bad options, plug-in, parameters, files), failed while
	// rendering.
	static constexpr int kRefused = 2;
	static constexpr int kFailed = 1;

	using CProgress = std::function<void(double fraction)>;

	explicit CRenderJob(const CRenderOptions& options) : m_options(options) {}

	// Paths the render may use: the output must not be an input, nor exist without --force.
	bool checkPaths(std::string& error) const;
	// Presets, parameters and automation through the plug-in's own names and parsers, into plan.
	bool resolveSettings(CPluginInstance& plugin, double sampleRate, CAutomationPlan& plan, std::vector<std::string>& settings,
		std::string& error) const;
	// The key source and key gain, which are no host parameters, through the plug-in's state (after
	// the preset); a source only implied by --sidechain is left out for a plug-in without one.
	bool applyKeySettings(CPluginInstance& plugin, std::vector<std::string>& settings, std::string& error) const;
	// The render; 0, or an exit code with the error for the user.
	int run(CPluginInstance& plugin, CRenderReport& report, std::string& error, const CProgress& progress = {});

private:
	bool resolveValue(CPluginInstance& plugin, const CParamDescription& param, const std::string& value, double& normalized,
		std::string& error) const;

	const CRenderOptions& m_options;
};

} // namespace zem::render
