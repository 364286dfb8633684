/*
 * Turns the command line into the fields of CRenderOptions, or into one error text for the user.
 * parse() walks the arguments, hands options to takeOption() and gathers the rest, which
 * takePositionals() checks at the end, when the command is known. Names of parameters and presets
 * stay plain text here, as do parameter values, because it takes the loaded plug-in to resolve
 * them.
 */
#include "tools/kesp-render/CRenderOptions.h"

#include <cctype>
#include <charconv>
#include <cmath>

namespace zem::render {

namespace {

// The whole text must be a finite number: "1.5x", " 1.5", "+1.5" and "inf" all fail, and the
// decimal sign is a point in any locale. A failed call may still have changed value, as "1.5x"
// stores 1.5 first.
bool parseDouble(const std::string& text, double& value)
{
	const char* end = text.data() + text.size();
	const auto [last, error] = std::from_chars(text.data(), end, value);
	return error == std::errc() && last == end && std::isfinite(value);
}

// A number too large for 64 bits fails as well, instead of wrapping.
bool parseInt(const std::string& text, std::int64_t& value)
{
	const char* end = text.data() + text.size();
	const auto [last, error] = std::from_chars(text.data(), end, value);
	return error == std::errc() && last == end;
}

bool endsWith(const std::string& text, const char* suffix)
{
	const std::string tail(suffix);
	// The text must be longer than the suffix, so a unit without a number does not match.
	return text.size() > tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

// Options that take a value, and the flags.
const char* const kValueOptions[] = {"--plugin", "--class", "--sidechain", "--block", "--bits", "--param",
	"--automate", "--preset", "--generate", "--dest", "--key-source", "--key-gain"};

bool takesValue(const std::string& option)
{
	for (const char* name : kValueOptions)
		if (option == name)
			return true;
	return false;
}

} // namespace

std::int64_t CTimeSpec::frameAt(double sampleRate) const
{
	// Rounds to the nearest frame: 250 ms at 44.1 kHz is frame 11025. A time given in samples is
	// the same frame at any rate.
	return isSamples ? samples : static_cast<std::int64_t>(std::llround(seconds * sampleRate));
}

bool CRenderOptions::parseTime(const std::string& text, CTimeSpec& time)
{
	time = CTimeSpec();
	double value = 0.0;
	if (endsWith(text, "ms") && parseDouble(text.substr(0, text.size() - 2), value))
		time.seconds = value / 1000.0;
	else if (endsWith(text, "s") && parseDouble(text.substr(0, text.size() - 1), value))
		time.seconds = value;
	else
	{
		time.isSamples = true;
		// Without a unit the text must be a whole number of samples: "480" is valid, "2.5" is not.
		return parseInt(text, time.samples) && time.samples >= 0;
	}
	// An hour and a half of audio at 384 kHz still fits; beyond that a time is a typing error.
	return time.seconds >= 0.0 && time.seconds < 1e7;
}

bool CRenderOptions::parseAutomation(const std::string& text, CAutomationRequest& request, std::string& error)
{
	request = CAutomationRequest();
	// The first '@' ends the name, so a parameter whose name contains one cannot be addressed this
	// way.
	const std::size_t at = text.find('@');
	if (at == std::string::npos || at == 0)
	{
		error = "Automation '" + text + "' needs the form NAME@TIME=VALUE,@TIME=VALUE...";
		return false;
	}
	request.key = text.substr(0, at);
	std::size_t start = at;
	while (start < text.size())
	{
		// Points are separated by ",@" and not by a comma alone, so a value may contain a comma.
		// In "Gain@0=1,5,@1s=2" the first item is "0=1,5".
		std::size_t end = text.find(",@", start);
		if (end == std::string::npos)
			end = text.size();
		const std::string item = text.substr(start + 1, end - start - 1);
		const std::size_t equals = item.find('=');
		CAutomationPointRequest point;
		if (equals == std::string::npos || equals + 1 >= item.size() || !parseTime(item.substr(0, equals), point.time))
		{
			error = "Automation point '@" + item + "' of '" + request.key + "' needs the form @TIME=VALUE (TIME as 2.5s, 250ms or samples)";
			return false;
		}
		point.value = item.substr(equals + 1);
		request.points.push_back(point);
		// Moves from the comma to the '@' behind it. After the last item this lies past the end of
		// the text and stops the loop.
		start = end + 1;
	}
	return true;
}

bool CRenderOptions::isNormalizedValue(const std::string& value, double& normalized)
{
	// "n:0.5" gives 0.5. The range is not checked here, so "n:7" is also accepted as a number and
	// the caller must limit it.
	return value.size() > 2 && value.compare(0, 2, "n:") == 0 && parseDouble(value.substr(2), normalized);
}

bool CRenderOptions::parse(const std::vector<std::string>& args, std::string& error)
{
	std::vector<std::string> positionals;
	std::size_t i = 0;
	// Recognised in first place only; further on, the word is an ordinary file name.
	if (!args.empty() && args[0] == "install")
	{
		command = CRenderCommand::kInstall;
		i = 1;
	}
	bool optionsEnd = false;
	for (; i < args.size(); ++i)
	{
		const std::string& arg = args[i];
		// A lone "-" and an empty argument count as positionals, as does everything behind "--",
		// which allows file names that start with a dash.
		if (optionsEnd || arg.size() < 2 || arg[0] != '-')
			positionals.push_back(arg);
		else if (arg == "--")
			optionsEnd = true;
		else if (!takeOption(args, i, error))
			return false;
	}
	// Help needs no files, so the positionals are not checked for it.
	return command == CRenderCommand::kHelp || takePositionals(positionals, error);
}

bool CRenderOptions::takeValue(const std::vector<std::string>& args, std::size_t& i, std::string& value, std::string& error)
{
	if (i + 1 >= args.size())
	{
		error = "Option " + args[i] + " needs a value";
		return false;
	}
	// The next argument is taken even if it starts with a dash, so "--key-gain -6" works. Moving i
	// on keeps parse() from reading the value again as an argument.
	value = args[++i];
	return true;
}

bool CRenderOptions::takeOption(const std::vector<std::string>& args, std::size_t& i, std::string& error)
{
	std::string option = args[i];
	std::string value;
	// "--name=value" is the same as "--name value".
	if (const std::size_t equals = option.find('='); equals != std::string::npos && takesValue(option.substr(0, equals)))
	{
		// Split at the first '=', so "--param=Gain=3" gives the value "Gain=3". A flag is not
		// split: "--force=1" stays whole and ends as an unknown option.
		value = option.substr(equals + 1);
		option.resize(equals);
	}
	else if (takesValue(option) && !takeValue(args, i, value, error))
		return false;

	if (option == "--help" || option == "-h")
		command = CRenderCommand::kHelp;
	else if (option == "--plugin")
		pluginPath = value;
	else if (option == "--class")
		classId = value;
	else if (option == "--sidechain")
		sidechainPath = value;
	else if (option == "--block")
	{
		std::int64_t size = 0;
		if (!parseInt(value, size) || size < 1 || size > kMaxBlockSize)
		{
			error = "Block size '" + value + "' is not a number from 1 to " + std::to_string(kMaxBlockSize);
			return false;
		}
		blockSize = static_cast<int>(size);
	}
	else if (option == "--double")
		isDouble = true;
	else if (option == "--bits")
	{
		if (value == "16")
			format = COutputSampleFormat::kInt16;
		else if (value == "24")
			format = COutputSampleFormat::kInt24;
		else if (value == "32")
			format = COutputSampleFormat::kInt32;
		else if (value == "float")
			format = COutputSampleFormat::kFloat;
		else if (value == "double")
			format = COutputSampleFormat::kDouble;
		else
		{
			error = "Output bits '" + value + "' is not one of 16, 24, 32, float or double";
			return false;
		}
	}
	else if (option == "--dither")
		ditherRequest = 1;
	else if (option == "--no-dither")
		ditherRequest = 0;
	else if (option == "--param")
	{
		// Both sides of the first '=' must hold text. Repeated settings add up in the order given.
		const std::size_t equals = value.find('=');
		if (equals == std::string::npos || equals == 0 || equals + 1 >= value.size())
		{
			error = "Parameter setting '" + value + "' needs the form NAME=VALUE";
			return false;
		}
		params.push_back({value.substr(0, equals), value.substr(equals + 1)});
	}
	else if (option == "--automate")
	{
		CAutomationRequest request;
		if (!parseAutomation(value, request, error))
			return false;
		automation.push_back(std::move(request));
	}
	else if (option == "--preset")
		preset = value;
	else if (option == "--key-source")
	{
		std::string lower = value;
		for (char& c : lower)
			c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
		if (lower != "int" && lower != "ext")
		{
			error = "Key source '" + value + "' is not Int or Ext";
			return false;
		}
		keySource = lower == "ext" ? 1 : 0;
	}
	else if (option == "--key-gain")
	{
		if (!parseDouble(value, keyGainDb) || std::fabs(keyGainDb) > kMaxKeyGainDb)
		{
			// parseDouble may have stored a number already, so the field goes back to its unset
			// mark.
			keyGainDb = kUnsetKeyGain;
			error = "Key gain '" + value + "' is not a number of dB from -24 to 24";
			return false;
		}
	}
	else if (option == "--list-params")
		command = CRenderCommand::kListParams;
	else if (option == "--list-presets")
		command = CRenderCommand::kListPresets;
	else if (option == "--generate")
	{
		if (value != "drums")
		{
			error = "Unknown demo signal '" + value + "' (known: drums)";
			return false;
		}
		command = CRenderCommand::kGenerate;
		generateKind = value;
	}
	else if (option == "--no-latency-compensation")
		compensateLatency = false;
	else if (option == "--force")
		force = true;
	else if (option == "--quiet" || option == "-q")
		quiet = true;
	else if (option == "--dest")
		installDest = value;
	else if (option == "--symlink")
		symlink = true;
	else
	{
		error = "Unknown option '" + option + "'; see --help";
		return false;
	}
	return true;
}

bool CRenderOptions::takePositionals(const std::vector<std::string>& positionals, std::string& error)
{
	std::size_t wanted = 0;
	const char* form = "";
	switch (command)
	{
	case CRenderCommand::kRender:
		wanted = 2;
		form = "INPUT OUTPUT";
		break;
	case CRenderCommand::kGenerate:
		wanted = 1;
		form = "FILE";
		break;
	default:
		break;
	}
	if (positionals.size() != wanted)
	{
		// If none are wanted, a mismatch means there is at least one, so front() exists.
		error = wanted == 0 ? "Unexpected argument '" + positionals.front() + "'"
							: std::string("Expected ") + form + "; see --help";
		return false;
	}
	if (command == CRenderCommand::kRender)
	{
		inputPath = positionals[0];
		outputPath = positionals[1];
		// Keyed by a side-chain that is not there, the compressor would hear near silence.
		if (keySource == 1 && sidechainPath.empty())
		{
			error = "--key-source Ext needs --sidechain FILE";
			return false;
		}
	}
	else if (command == CRenderCommand::kGenerate)
		outputPath = positionals[0];
	return true;
}

} // namespace zem::render
