/*
 * Renders one audio file through a plug-in, block by block, and measures levels on the way. run()
 * checks the paths, opens the inputs, turns the request into plug-in settings and an automation
 * plan, and then starts processing, so a bad request is refused before an output file is created.
 * Its loop reads planar doubles, copies them into the plug-in's buses, processes them and hands
 * the result to the file writer and the meters, which drop the latency frames by separate counts.
 * The output grows under a temporary name and takes its final one when complete.
 */
#include "tools/kesp-render/CRenderJob.h"

#include "Core/CBuffer.h"
#include "Core/CErrorChain.h"
#include "Core/CString.h"
#include "Other/CWaveFile.h"
#include "tools/kesp-render/CGainChangeMeter.h"
#include "tools/kesp-render/CLevelMeter.h"
#include "tools/kesp-render/CStateValueEdit.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <unistd.h>

namespace zem::render {

using namespace zem::vst;
namespace fs = std::filesystem;

namespace {

// Process context flags: transport playing, tempo and time signature valid.
constexpr uint32 kContextPlaying = 1u << 1;
constexpr uint32 kContextTempoValid = 1u << 10;
constexpr uint32 kContextTimeSigValid = 1u << 13;
constexpr double kRenderTempo = 120.0;
// Integer output is dithered from a fixed seed: the same render gives the same file.
constexpr std::uint64_t kDitherSeed = 0x4B455350u;

CString pathString(const std::string& path)
{
	CString text;
	text.assignUTF8(path.c_str());
	return text;
}

// The chain's lines for the user (consumes it).
std::string errorText(CErrorChain* chain)
{
	CString text;
	takeErrorText(text, &chain);
	CBuffer<std::uint8_t> bytes;
	text.toUTF8(bytes);
	std::string result(reinterpret_cast<const char*>(bytes.data()));
	// Trailing newlines go, so the text can stand inside a one-line message.
	while (!result.empty() && result.back() == '\n')
		result.pop_back();
	return result;
}

// Compares the files themselves, not the spelling, so a link or a relative path to the same file
// matches. A path that does not exist, or cannot be examined, counts as different.
bool samePath(const std::string& a, const std::string& b)
{
	std::error_code ignored;
	return fs::exists(a, ignored) && fs::exists(b, ignored) && fs::equivalent(a, b, ignored);
}

// Reads up to count frames; the rest of the block is silence.
bool readBlock(CWaveFile& file, std::vector<std::vector<double>>& block, std::vector<double*>& pointers, int count,
	std::string& error)
{
	// A read may deliver fewer frames than asked, so the loop goes on from where the last one
	// ended. With a block of 512 and a count of 300, deliveries of 200 and 100 leave frames 300 to
	// 511 to be silenced. The count must not exceed the block's size.
	int done = 0;
	while (done < count)
	{
		for (std::size_t c = 0; c < block.size(); ++c)
			pointers[c] = block[c].data() + done;
		int delivered = 0;
		if (CErrorChain* chain = file.readSamples(pointers.data(), count - done, delivered))
		{
			error = errorText(chain);
			return false;
		}
		// Nothing delivered means the file has ended, which is no error: the missing frames become
		// silence.
		if (delivered <= 0)
			break;
		done += delivered;
	}
	// Clears up to the channel's full size, not just to count, so a count of 0 gives a wholly
	// silent block. That is how the plug-in is fed while its latency and tail run out.
	for (std::vector<double>& channel : block)
		std::fill(channel.begin() + done, channel.end(), 0.0);
	// The pointers were moved on while reading; the caller hands them to the meters and needs them
	// back at the block's start.
	for (std::size_t c = 0; c < block.size(); ++c)
		pointers[c] = block[c].data();
	return true;
}

// Copies planar doubles into a bus's buffers (32- or 64-bit); channels without a source are silent.
void fillBus(AudioBusBuffers& bus, bool isDouble, const std::vector<std::vector<double>>& source, int frames)
{
	for (int c = 0; c < bus.numChannels; ++c)
	{
		const double* from = static_cast<std::size_t>(c) < source.size() ? source[static_cast<std::size_t>(c)].data() : nullptr;
		if (isDouble)
		{
			double* to = bus.channelBuffers64[c];
			for (int i = 0; i < frames; ++i)
				to[i] = from != nullptr ? from[i] : 0.0;
		}
		else
		{
			float* to = bus.channelBuffers32[c];
			for (int i = 0; i < frames; ++i)
				to[i] = from != nullptr ? static_cast<float>(from[i]) : 0.0f;
		}
	}
}

// The reverse of fillBus. The target needs at least as many channels as the bus, because the index
// is not checked here; run() sizes both from the plug-in's output channel count.
void takeBus(const AudioBusBuffers& bus, bool isDouble, std::vector<std::vector<double>>& target, int frames)
{
	for (int c = 0; c < bus.numChannels; ++c)
	{
		double* to = target[static_cast<std::size_t>(c)].data();
		if (isDouble)
			std::copy(bus.channelBuffers64[c], bus.channelBuffers64[c] + frames, to);
		else
			for (int i = 0; i < frames; ++i)
				to[i] = bus.channelBuffers32[c][i];
	}
}

// Points that hold their value up to the next one instead of moving towards it: a program lane
// passes through no program in between.
std::vector<CAutomationPoint> programSteps(std::vector<CAutomationPoint> points)
{
	// A stable sort keeps points on the same frame in the order they were given, so the later one
	// still comes last.
	std::stable_sort(points.begin(), points.end(),
		[](const CAutomationPoint& a, const CAutomationPoint& b) { return a.frame < b.frame; });
	std::vector<CAutomationPoint> stepped;
	for (const CAutomationPoint& point : points)
	{
		// The old value is repeated at the new frame, which makes the ramp between them flat.
		// Points (0, 0.0) and (1000, 0.5) become (0, 0.0), (1000, 0.0), (1000, 0.5). Points that
		// share a frame need no such step.
		if (!stepped.empty() && stepped.back().frame != point.frame)
			stepped.push_back({point.frame, stepped.back().value});
		stepped.push_back(point);
	}
	return stepped;
}

// The program queue of a block's queues, or null.
const CBlockQueue* programQueueOf(const std::vector<CBlockQueue>& queues, ParamID id)
{
	// The result points into the vector, so it must be looked up again once the queues are
	// refilled.
	for (const CBlockQueue& queue : queues)
		if (queue.id == id)
			return &queue;
	return nullptr;
}

// Where the second change of program (away from `current`) falls in a block's program queue; 0
// when the queue changes the program once at most.
int32 secondProgramChange(const CBlockQueue* queue, double current)
{
	if (queue == nullptr)
		return 0;
	int changes = 0;
	for (const auto& [offset, value] : queue->points)
	{
		// Repeats of the running program are no change. From 0.0, the points (0, 0.0), (100, 0.5),
		// (300, 0.5), (300, 1.0) change the program at 100 and at 300, so the result is 300.
		if (value == current)
			continue;
		if (++changes == 2)
			return offset;
		current = value;
	}
	return 0;
}

} // namespace

void setOutputFormat(CWaveFile& file, COutputSampleFormat format, int channels, double rate)
{
	struct CBits
	{
		bool isFloat;
		int bits;
	};
	// The row is picked by the enumerator's numeric value, so the rows must stay in the order of
	// COutputSampleFormat.
	static constexpr CBits kFormats[] = {{false, 16}, {false, 24}, {false, 32}, {true, 32}, {true, 64}};
	const CBits bits = kFormats[static_cast<int>(format)];
	file.isFloat = bits.isFloat;
	file.physicalBitDepth = file.realBitDepth = bits.bits;
	file.channelCount = channels;
	// Bytes of one frame over all channels: two channels of 24 bits take 6.
	file.blockAlign = channels * bits.bits / 8;
	file.sampleRate = rate;
}

namespace {

// The pointers refer to the block itself, without a copy, and hold until it is resized. An offset
// equal to the block's length is allowed as long as no frames are then read.
std::vector<const double*> offsetPointers(const std::vector<std::vector<double>>& block, int offset)
{
	std::vector<const double*> pointers;
	for (const std::vector<double>& channel : block)
		pointers.push_back(channel.data() + offset);
	return pointers;
}

} // namespace

bool CRenderJob::checkPaths(std::string& error) const
{
	const std::string& output = m_options.outputPath;
	// Tested before anything that depends on --force, so that option cannot turn an input into the
	// output.
	if (samePath(output, m_options.inputPath) || (!m_options.sidechainPath.empty() && samePath(output, m_options.sidechainPath)))
	{
		error = "The output '" + output + "' is an input; kesp-render never overwrites its input";
		return false;
	}
	std::error_code ignored;
	// symlink_status looks at the link and not at its target, so a link that leads nowhere also
	// counts as an existing output.
	if (fs::exists(fs::symlink_status(output, ignored)) && !m_options.force)
	{
		error = "The output '" + output + "' exists; --force overwrites it";
		return false;
	}
	// Reached for an existing path only with --force, which does not extend to directories.
	if (fs::is_directory(output, ignored))
	{
		error = "The output '" + output + "' is a directory";
		return false;
	}
	return true;
}

// Tries three readings in turn: a normalised "n:" value, a program name if the parameter selects
// programs, and last the plug-in's own parser.
bool CRenderJob::resolveValue(CPluginInstance& plugin, const CParamDescription& param, const std::string& value,
	double& normalized, std::string& error) const
{
	if (CRenderOptions::isNormalizedValue(value, normalized))
	{
		// A number outside the range is refused here instead of being offered to the parser. "n:"
		// followed by something that is no number does not get this far and is treated as ordinary
		// text.
		if (normalized >= 0.0 && normalized <= 1.0)
			return true;
		error = "Normalised value '" + value + "' of '" + param.title + "' is not within 0 and 1";
		return false;
	}
	// A program is named as --list-presets shows it.
	if ((param.flags & kIsProgramChange) != 0)
	{
		const std::vector<std::string> names = plugin.programNames();
		const auto found = std::find(names.begin(), names.end(), value);
		if (found != names.end())
		{
			const auto index = static_cast<double>(found - names.begin());
			// Program i of a list lies at i / stepCount: index 3 with a stepCount of 4 gives 0.75.
			// A stepCount of 0 would divide by zero, so it maps to 0.0. Of two programs with the
			// same name, the first is taken.
			normalized = param.stepCount > 0 ? index / param.stepCount : 0.0;
			return true;
		}
	}
	if (plugin.parseValue(param, value, normalized))
		return true;
	error = "Value '" + value + "' is not valid for parameter '" + param.title + "'; see --list-params";
	return false;
}

// Works in the order preset, parameters, automation, so a single parameter is set on top of the
// chosen preset. Presets and parameters go both to the plug-in and into the plan; automation goes
// into the plan alone. After a failure, settings made before it stay in the plug-in.
bool CRenderJob::resolveSettings(CPluginInstance& plugin, double sampleRate, CAutomationPlan& plan,
	std::vector<std::string>& settings, std::string& error) const
{
	auto describe = [&plugin](const CParamDescription& param, double value) {
		std::string text = param.title + " = " + plugin.valueText(param.id, value);
		return param.units.empty() ? text : text + " " + param.units;
	};
	if (!m_options.preset.empty())
	{
		const CParamDescription* program = plugin.programParameter();
		const std::vector<std::string> names = plugin.programNames();
		std::size_t index = 0;
		while (index < names.size() && names[index] != m_options.preset)
			++index;
		// A plug-in without a program parameter gives the same error as an unknown name.
		if (program == nullptr || index >= names.size())
		{
			error = "Unknown preset '" + m_options.preset + "'; see --list-presets";
			return false;
		}
		const double value = program->stepCount > 0 ? static_cast<double>(index) / program->stepCount : 0.0;
		plugin.setParameter(program->id, value);
		plan.addSetting(program->id, value);
		settings.push_back("preset \"" + names[index] + "\"");
	}
	for (const CParamRequest& request : m_options.params)
	{
		const CParamDescription* param = plugin.findParameter(request.key);
		if (param == nullptr)
		{
			error = "Unknown parameter '" + request.key + "'; see --list-params";
			return false;
		}
		double value = 0.0;
		if (!resolveValue(plugin, *param, request.value, value, error))
			return false;
		plugin.setParameter(param->id, value);
		plan.addSetting(param->id, value);
		// The text shows the value read back from the plug-in, not the one requested.
		settings.push_back(describe(*param, plugin.currentValue(param->id)));
	}
	for (const CAutomationRequest& request : m_options.automation)
	{
		const CParamDescription* param = plugin.findParameter(request.key);
		if (param == nullptr)
		{
			error = "Unknown parameter '" + request.key + "'; see --list-params";
			return false;
		}
		std::vector<CAutomationPoint> points;
		std::string text = param->title + " automated:";
		for (const CAutomationPointRequest& point : request.points)
		{
			double value = 0.0;
			if (!resolveValue(plugin, *param, point.value, value, error))
				return false;
			// Times become frames at the input's rate: 250 ms at 48 kHz is frame 12000.
			points.push_back({point.time.frameAt(sampleRate), value});
			text.append(" ").append(std::to_string(points.back().frame)).append("=").append(plugin.valueText(param->id, value));
		}
		// Program lanes are turned into steps, since a ramp would pass through the programs in
		// between.
		plan.addLane(param->id, (param->flags & kIsProgramChange) != 0 ? programSteps(std::move(points)) : std::move(points));
		settings.push_back(text);
	}
	return true;
}

bool CRenderJob::applyKeySettings(CPluginInstance& plugin, std::vector<std::string>& settings, std::string& error) const
{
	struct CKeySetting
	{
		const char* key;
		double value;
		std::string description;
		// Asked for by its own option (else implied by --sidechain).
		bool isAsked;
	};
	std::vector<CKeySetting> wanted;
	// A negative source means that neither an option nor a side-chain calls for one, and the
	// plug-in's state keeps its own.
	if (const int source = m_options.effectiveKeySource(); source >= 0)
		wanted.push_back({"modKespCompressor.keysrc", static_cast<double>(source),
			std::string("key source = ") + (source > 0 ? "Ext" : "Int"), m_options.keySource >= 0});
	// NaN marks a key gain that was not given; 0 dB is a real request.
	if (!std::isnan(m_options.keyGainDb))
	{
		char text[32];
		std::snprintf(text, sizeof(text), "key gain = %.1f dB", m_options.keyGainDb);
		// The state takes a linear factor: 20 dB is stored as 10, -6 dB as about 0.501.
		wanted.push_back({"modKespCompressor.keygain", std::pow(10.0, m_options.keyGainDb / 20.0), text, true});
	}
	for (const CKeySetting& setting : wanted)
	{
		bool isMissing = false;
		bool changed = false;
		// Returns true just for a changed state. A key that was not found is noted apart, because
		// the caller must tell it from a value that was already in place.
		const auto edit = [&](std::vector<std::uint8_t>& state, std::string& editError) {
			const CStateValueEdit::CResult result = CStateValueEdit::setInEveryGroup(state, setting.key, setting.value, editError);
			isMissing = result == CStateValueEdit::CResult::kNotFound;
			return result == CStateValueEdit::CResult::kChanged;
		};
		if (!plugin.editState(edit, changed, error))
			return false;
		// A setting that was found but needed no change is neither reported nor an error.
		if (changed)
			settings.push_back(setting.description);
		else if (isMissing && setting.isAsked)
		{
			// Cuts the description at " =", so "key source = Ext" is named as "key source".
			error = "The plug-in has no " + setting.description.substr(0, setting.description.find(" =")) + " to set";
			return false;
		}
	}
	return true;
}

int CRenderJob::run(CPluginInstance& plugin, CRenderReport& report, std::string& error, const CProgress& progress)
{
	if (!checkPaths(error))
		return kRefused;
	CWaveFile input;
	if (CErrorChain* chain = input.open(pathString(m_options.inputPath)))
	{
		error = errorText(chain);
		return kRefused;
	}
	CWaveFile sidechain;
	int sidechainChannels = 0;
	if (!m_options.sidechainPath.empty())
	{
		if (CErrorChain* chain = sidechain.open(pathString(m_options.sidechainPath)))
		{
			error = errorText(chain);
			return kRefused;
		}
		// The two files are read frame for frame without resampling, so different rates would
		// drift apart.
		if (sidechain.sampleRate != input.sampleRate)
		{
			error = "The side-chain '" + m_options.sidechainPath + "' is not at the input's sample rate";
			return kRefused;
		}
		// The plug-in gets at most two side-chain channels, however many the file has.
		sidechainChannels = std::min(sidechain.channelCount, 2);
	}
	// Starts from an empty report, so one used before carries nothing over, such as its lists of
	// peaks.
	report = CRenderReport();
	report.sampleRate = input.sampleRate;
	report.inputChannels = input.channelCount;
	report.inputFrames = input.sampleCount;
	report.compensated = m_options.compensateLatency;

	const int block = m_options.blockSize;
	CAutomationPlan plan(block);
	if (!resolveSettings(plugin, input.sampleRate, plan, report.settings, error))
		return kRefused;
	if (!applyKeySettings(plugin, report.settings, error))
		return kRefused;
	const CProcessFormat format{input.sampleRate, block, m_options.isDouble, input.channelCount, sidechainChannels};
	if (!plugin.startProcessing(format, error))
		return kRefused;
	report.outputChannels = plugin.outputChannels();
	report.latency = plugin.latencySamples();
	const std::uint32_t tail = plugin.tailSamples();
	// The cap keeps an endless tail finite: at 48 kHz it is 2,880,000 frames.
	const auto maxTail = static_cast<std::uint32_t>(kMaxTailSeconds * input.sampleRate);
	report.tailCapped = tail > maxTail;
	report.tail = std::min(tail, maxTail);
	if (report.outputChannels <= 0)
	{
		error = "The plug-in offers no output channels";
		return kRefused;
	}

	CWaveFile output;
	setOutputFormat(output, m_options.format, report.outputChannels, input.sampleRate);
	output.setDither(m_options.usesDither());
	output.setDitherSeed(kDitherSeed);
	// The temporary file lies beside the output, so the rename at the end stays within one file
	// system. The process id keeps renders that run at the same time apart.
	const std::string temporary = m_options.outputPath + ".kesp-render-" + std::to_string(getpid()) + ".tmp";
	if (CErrorChain* chain = output.create(pathString(temporary)))
	{
		error = errorText(chain);
		return kRefused;
	}
	// For failures once the temporary file exists: closes it, then removes it. An error from
	// closing is released unread, so the user sees the first cause.
	auto fail = [&](const std::string& text) {
		error = text;
		CErrorChain::release(output.finishFile());
		std::error_code ignored;
		fs::remove(temporary, ignored);
		return kFailed;
	};

	// The plug-in must run past the input's end to give out what it still holds. With 48000 input
	// frames, a latency of 64 and a tail of 1000, it processes 49064 frames; 49000 are written
	// when latency is compensated, else all of them.
	const std::int64_t total = report.inputFrames + report.latency + report.tail;
	report.processedFrames = total;
	vst3host::CProcessBuffers buffers(plugin.acceptedInputChannels(), sidechainChannels, report.outputChannels, block,
		m_options.isDouble);
	ProcessData& data = buffers.data();
	data.processMode = kOffline;
	data.numInputs = sidechainChannels > 0 ? 2 : plugin.inputBusCount();
	ProcessContext context{};
	context.state = kContextPlaying | kContextTempoValid | kContextTimeSigValid;
	context.sampleRate = input.sampleRate;
	context.tempo = kRenderTempo;
	context.timeSigNumerator = 4;
	context.timeSigDenominator = 4;
	// The context is linked by address and updated before each block, so it must outlive the loop.
	data.processContext = &context;
	// Reference-counted, so it is given back with release() after the loop and not deleted.
	auto* changes = new vst3host::CParameterChanges();
	data.inputParameterChanges = changes;

	std::vector<std::vector<double>> inBlock(static_cast<std::size_t>(input.channelCount), std::vector<double>(block));
	// Holds all channels of the file, even those beyond the two passed on, because the reader is
	// given a pointer for each of them.
	std::vector<std::vector<double>> sideBlock(static_cast<std::size_t>(std::max(sidechain.channelCount, 0)), std::vector<double>(block));
	std::vector<std::vector<double>> outBlock(static_cast<std::size_t>(report.outputChannels), std::vector<double>(block));
	std::vector<double*> inPointers(inBlock.size());
	std::vector<double*> sidePointers(sideBlock.size());
	CLevelMeter inputLevels(input.channelCount);
	CLevelMeter outputLevels(report.outputChannels);
	// RMS compares like with like: the output over the input's span, aligned for latency.
	CLevelMeter alignedLevels(report.outputChannels);
	// Gain is measured on the channels both sides have: a mono input with stereo output compares
	// one.
	const int compared = std::min(input.channelCount, report.outputChannels);
	// The window is 480 frames at 48 kHz, and at least one at very low rates.
	CGainChangeMeter gain(compared, std::max(1, static_cast<int>(kGainWindowSeconds * input.sampleRate)));
	std::int64_t writeSkip = m_options.compensateLatency ? report.latency : 0;
	// Always the full latency, unlike writeSkip, so the measurements stay aligned when the file
	// itself is left uncompensated.
	std::int64_t analysisSkip = report.latency;
	std::vector<CBlockQueue> queues;

	const auto started = std::chrono::steady_clock::now();
	int result = 0;
	const CParamDescription* programParameter = plugin.programParameter();
	int frames = 0;
	// The step is the frames actually processed, which the body may cut below the block size; the
	// next block then starts right behind them.
	for (std::int64_t position = 0; position < total && result == 0; position += frames)
	{
		frames = static_cast<int>(std::min<std::int64_t>(block, total - position));
		// A program change, as a host sends one: the controller picks the program before the
		// block, and the program parameter's point in the block tells the plug-in its sample. A
		// block changes the program once at most: a second change starts the next block.
		plan.pointsOfBlock(position, frames, queues);
		const CBlockQueue* programQueue = programParameter != nullptr ? programQueueOf(queues, programParameter->id) : nullptr;
		if (programQueue != nullptr)
		{
			// The current program must be read before the new one is set below. A result of 0
			// means no split, which also keeps a block from shrinking to zero frames.
			if (const int32 second = secondProgramChange(programQueue, plugin.currentValue(programParameter->id)); second > 0)
			{
				// With changes at 100 and 300 in a block of 512, this block ends after 300 frames
				// and the second change falls on frame 0 of the next. The queues are fetched again
				// for the shorter span, and the old queue pointer is not used after that.
				frames = second;
				plan.pointsOfBlock(position, frames, queues);
				programQueue = programQueueOf(queues, programParameter->id);
			}
		}
		if (programQueue != nullptr)
		{
			// With at most one change left, the last point holds the program this block ends on.
			const double program = programQueue->points.back().second;
			if (program != plugin.currentValue(programParameter->id))
				plugin.setParameter(programParameter->id, program);
		}
		// Falls to 0 behind the input's end: 1000 input frames in blocks of 512 give 512, 488,
		// then 0. The side-chain is asked for the full block instead, so it may sound on into the
		// tail.
		const int fromFile = static_cast<int>(std::clamp<std::int64_t>(report.inputFrames - position, 0, frames));
		std::string readError;
		if (!readBlock(input, inBlock, inPointers, fromFile, readError) ||
			(sidechainChannels > 0 && !readBlock(sidechain, sideBlock, sidePointers, frames, readError)))
		{
			result = fail(readError);
			break;
		}
		// Counts frames from the file alone; the silence added behind them would lower the RMS.
		inputLevels.add(inPointers.data(), fromFile);
		gain.addInput(inPointers.data(), fromFile);
		fillBus(data.inputs[0], m_options.isDouble, inBlock, frames);
		if (sidechainChannels > 0)
			fillBus(data.inputs[1], m_options.isDouble, sideBlock, frames);

		changes->clear();
		for (const CBlockQueue& queue : queues)
			changes->addQueue(queue.id, queue.points);
		buffers.setFrames(frames);
		context.projectTimeSamples = position;
		context.continousTimeSamples = position;
		// Musical time counts quarter notes: at 120 a minute, frame 48000 at 48 kHz is position 2.
		context.projectTimeMusic = static_cast<double>(position) / input.sampleRate * (kRenderTempo / 60.0);
		if (!plugin.process(data))
		{
			result = fail("The plug-in failed to process the block at frame " + std::to_string(position));
			break;
		}
		takeBus(data.outputs[0], m_options.isDouble, outBlock, frames);

		// Latency may span several blocks. With 700 frames of it and blocks of 512, the first
		// block is dropped whole and the second loses 188 and writes 324.
		const int written = static_cast<int>(std::min<std::int64_t>(writeSkip, frames));
		writeSkip -= written;
		const std::vector<const double*> toWrite = offsetPointers(outBlock, written);
		if (CErrorChain* chain = output.writeSamples(toWrite.data(), frames - written))
		{
			result = fail(errorText(chain));
			break;
		}
		outputLevels.add(toWrite.data(), frames - written);
		const int analysed = static_cast<int>(std::min<std::int64_t>(analysisSkip, frames));
		analysisSkip -= analysed;
		const std::vector<const double*> aligned = offsetPointers(outBlock, analysed);
		gain.addOutput(aligned.data(), frames - analysed);
		// Stops at the input's length, so a long tail does not lower the output RMS that is
		// compared with the input's.
		alignedLevels.add(aligned.data(),
			static_cast<int>(std::clamp<std::int64_t>(report.inputFrames - alignedLevels.frameCount(), 0, frames - analysed)));
		if (progress)
			progress(static_cast<double>(position + frames) / static_cast<double>(total));
	}
	report.elapsedSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
	// Reached after a failed block too, since the loop is left by break and not by return.
	changes->release();
	plugin.stopProcessing();
	if (result != 0)
		return result;
	if (CErrorChain* chain = output.finishFile())
		return fail(errorText(chain));
	std::error_code renameError;
	// The rename comes last, so a failed render leaves an existing output as it was.
	fs::rename(temporary, m_options.outputPath, renameError);
	if (renameError)
		return fail("The output cannot be moved to '" + m_options.outputPath + "': " + renameError.message());

	// The level and gain results are filled in on success alone; after a failure they keep their
	// defaults.
	report.outputFrames = outputLevels.frameCount();
	for (int c = 0; c < input.channelCount; ++c)
	{
		report.inputPeak.push_back(inputLevels.peak(c));
		report.inputRms.push_back(inputLevels.rms(c));
	}
	for (int c = 0; c < report.outputChannels; ++c)
	{
		report.outputPeak.push_back(outputLevels.peak(c));
		report.outputRms.push_back(alignedLevels.rms(c));
	}
	report.overallGainDb = gain.overallDb();
	report.gainWindows = gain.windowCount();
	report.deepestGainDb = gain.deepestDb();
	report.highestGainDb = gain.highestDb();
	return 0;
}

} // namespace zem::render
