#pragma once

// What kesp-render was asked to do, read from its command line. Parameter names and values stay
// text here: only the loaded plug-in can resolve them.
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

namespace zem::render {

enum class CRenderCommand
{
	kRender,
	kListParams,
	kListPresets,
	kGenerate,
	kInstall,
	kHelp
};

enum class COutputSampleFormat
{
	kInt16,
	kInt24,
	kInt32,
	kFloat,
	kDouble
};

// "--param KEY=VALUE": KEY is a title or an id; VALUE is text for the plug-in, or "n:X" for a
// normalised value.
struct CParamRequest
{
	std::string key;
	std::string value;
};

// A time of an automation point: seconds ("2.5s", "250ms") or samples (a plain integer).
struct CTimeSpec
{
	double seconds = 0.0;
	std::int64_t samples = 0;
	bool isSamples = false;

	std::int64_t frameAt(double sampleRate) const;
};

struct CAutomationPointRequest
{
	CTimeSpec time;
	std::string value;
};

// "--automate KEY@T=V,@T=V,...".
struct CAutomationRequest
{
	std::string key;
	std::vector<CAutomationPointRequest> points;
};

class CRenderOptions
{
public:
	static constexpr int kDefaultBlockSize = 512;
	static constexpr int kMaxBlockSize = 65536;
	static constexpr double kUnsetKeyGain = std::numeric_limits<double>::quiet_NaN();
	static constexpr double kMaxKeyGainDb = 24.0;

	// False with a one-line error for the user on anything malformed.
	bool parse(const std::vector<std::string>& args, std::string& error);

	static bool parseTime(const std::string& text, CTimeSpec& time);
	static bool parseAutomation(const std::string& text, CAutomationRequest& request, std::string& error);
	// "n:0.25" gives true and the number; anything else is text for the plug-in.
	static bool isNormalizedValue(const std::string& value, double& normalized);

	// The key source the render sets: the one asked for, else Ext with a side-chain file; -1 none.
	int effectiveKeySource() const { return keySource >= 0 ? keySource : (sidechainPath.empty() ? -1 : 1); }

	// Dither on integer output unless asked otherwise; never on float output.
	bool usesDither() const
	{
		const bool isFloat = format == COutputSampleFormat::kFloat || format == COutputSampleFormat::kDouble;
		return ditherRequest > 0 || (ditherRequest < 0 && !isFloat);
	}

	CRenderCommand command = CRenderCommand::kRender;
	std::string pluginPath;
	std::string classId;
	std::string inputPath;
	std::string outputPath;
	std::string sidechainPath;
	std::string generateKind;
	int blockSize = kDefaultBlockSize;
	bool isDouble = false;
	COutputSampleFormat format = COutputSampleFormat::kFloat;
	// -1: the format's default, 0 off, 1 on.
	int ditherRequest = -1;
	std::vector<CParamRequest> params;
	std::vector<CAutomationRequest> automation;
	std::string preset;
	// The compressor's key source: -1 as the plug-in has it (Ext when a side-chain file is
	// given), 0 Int, 1 Ext.
	int keySource = -1;
	// The key gain in dB; NaN: as the plug-in has it.
	double keyGainDb = kUnsetKeyGain;
	bool compensateLatency = true;
	bool force = false;
	bool quiet = false;
	std::string installDest;
	bool symlink = false;

private:
	bool takeOption(const std::vector<std::string>& args, std::size_t& i, std::string& error);
	bool takeValue(const std::vector<std::string>& args, std::size_t& i, std::string& value, std::string& error);
	bool takePositionals(const std::vector<std::string>& positionals, std::string& error);
};

} // namespace zem::render
