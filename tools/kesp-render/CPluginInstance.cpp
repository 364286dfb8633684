/*
 * Carries one VST3 plug-in from loading through parameter access and block processing to
 * unloading. Both ways in, from a library or from an existing object, meet in the same
 * initialisation, which finds the processor and controller and then caches the parameter list that
 * name lookups search. Processing starts after that, and any edit of the saved state comes before
 * it. Interface pointers held in members own a reference each, and flags record which steps were
 * reached, so that closing can undo a partly finished opening as well as a complete one.
 */
#include "tools/kesp-render/CPluginInstance.h"

#include "Audio/VST/VSTSpeakers.h"
#include "Audio/VST/VSTStrings.h"
#include "Core/CBuffer.h"
#include "Core/CString.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace zem::render {

using namespace zem::vst;

namespace {

// Compared with a class's category when the caller names no class id.
constexpr const char* kAudioEffectCategory = "Audio Module Class";

std::string lowered(std::string text)
{
	// tolower is undefined for negative values other than EOF, so bytes above 127, as in UTF-8
	// titles, go through unsigned char.
	for (char& c : text)
		c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
	return text;
}

std::string hexOf(const char* bytes)
{
	// Bytes are written in memory order, high digit first: 0x0A becomes "0A".
	static const char digits[] = "0123456789ABCDEF";
	std::string text;
	for (int i = 0; i < 16; ++i)
	{
		const auto byte = static_cast<unsigned char>(bytes[i]);
		text += digits[byte >> 4];
		text += digits[byte & 15];
	}
	return text;
}

// Characters of the number a text starts with (0 without one); "+" is allowed.
std::size_t leadingNumber(const std::string& text, double& number)
{
	// from_chars accepts a minus sign but not a plus, so the plus is stepped over here. It still
	// counts in the length returned: "+3.5 dB" gives 4.
	const std::size_t start = !text.empty() && text[0] == '+' ? 1 : 0;
	const char* first = text.data() + start;
	const auto [last, error] = std::from_chars(first, text.data() + text.size(), number);
	// from_chars also reads "inf" and "nan"; the isfinite test makes those count as words, not
	// numbers.
	return error == std::errc() && std::isfinite(number) ? static_cast<std::size_t>(last - text.data()) : 0;
}

std::string trimmed(const std::string& text)
{
	std::size_t first = 0;
	std::size_t last = text.size();
	while (first < last && std::isspace(static_cast<unsigned char>(text[first])))
		++first;
	while (last > first && std::isspace(static_cast<unsigned char>(text[last - 1])))
		--last;
	return text.substr(first, last - first);
}

// The arrangement a host offers for a number of file channels.
SpeakerArrangement arrangementFor(int channels)
{
	if (channels <= 0)
		return 0;
	if (channels <= 8)
		return defaultSpeakerArrangement(channels);
	// One bit per channel from the lowest up: 10 channels give 0x3FF. Shifting a 64-bit value by
	// 64 is undefined, so 64 channels or more get the full mask directly.
	return channels >= 64 ? ~SpeakerArrangement(0) : (SpeakerArrangement(1) << channels) - 1;
}

// Returns null for a null object or an unsupported interface. A pointer that is returned carries
// the reference queryInterface added, and the caller has to release it.
template<typename Interface>
Interface* queryFrom(FUnknown* object)
{
	void* found = nullptr;
	if (object == nullptr || object->queryInterface(Interface::iid.data(), &found) != kResultOk)
		return nullptr;
	return static_cast<Interface*>(found);
}

} // namespace

std::string utf8FromText16(const char16* text, int size)
{
	CBuffer<std::uint8_t> bytes;
	stringFromText16(text, size).toUTF8(bytes);
	// The length is found from the terminating zero, so this relies on toUTF8 writing one.
	return std::string(reinterpret_cast<const char*>(bytes.data()));
}

void text16FromUtf8(char16* target, int size, const std::string& text)
{
	CString string;
	string.assignUTF8(text.c_str());
	copyText16(target, size, string);
}

CPluginInstance::CPluginInstance()
	: m_application(new vst3host::CHostApplication()), m_handler(new vst3host::CComponentHandler())
{
}

CPluginInstance::~CPluginInstance()
{
	// The plug-in was given both objects and may call them until it is terminated, so it goes
	// first and they are released afterwards.
	close();
	m_handler->release();
	m_application->release();
}

bool CPluginInstance::open(const std::string& path, const std::string& classId, std::string& error)
{
	namespace fs = std::filesystem;
	// Passing an error_code selects the overloads that do not throw, so an unreadable path ends in
	// the message below instead of an exception.
	std::error_code ignored;
	std::string library;
	// The suffix alone is not enough: a directory whose name ends in ".so" is still treated as a
	// bundle.
	const bool isModule = path.size() > 3 && path.compare(path.size() - 3, 3, ".so") == 0 &&
		fs::is_regular_file(path, ignored);
	if (isModule)
		library = path;
	else
	{
		library = vst3host::CStrictHost::libraryPath(path);
		if (!fs::is_directory(path, ignored) || !fs::is_regular_file(library, ignored))
		{
			error = "Not a VST3 bundle: '" + path + "' (missing Contents/x86_64-linux/" +
				fs::path(library).filename().string() + ")";
			return false;
		}
	}
	if (!m_host.loadLibrary(library))
	{
		switch (m_host.loadFailure())
		{
		case vst3host::CStrictHost::CLoadFailure::kNoEntryPoints:
			error = "'" + path + "' does not export ModuleEntry/GetPluginFactory";
			break;
		case vst3host::CStrictHost::CLoadFailure::kNoFactory:
			error = "'" + path + "' returned no plug-in factory";
			break;
		default:
			// back() needs a non-empty list, so a load failure of another kind must have recorded
			// a violation.
			error = "'" + path + "' cannot be loaded: " + m_host.violations().back();
			break;
		}
		return false;
	}
	// From here on a failure returns with the library loaded and perhaps some members set. Nothing
	// is undone on the spot; close() tests each member and releases what exists.
	CUid cid{};
	if (!chooseClass(path, classId, cid, error))
		return false;
	void* object = nullptr;
	const tresult result = m_host.factory()->createInstance(cid.data(), IComponent::iid.data(), &object);
	m_host.checkResult(result, "createInstance");
	if (result != kResultOk || object == nullptr)
	{
		error = "'" + path + "' could not create its class " + m_classIdText;
		return false;
	}
	m_component = static_cast<IComponent*>(object);
	return initializeInstance(error);
}

bool CPluginInstance::adopt(FUnknown* component, std::string& error)
{
	// The query comes before the release: it adds the reference that m_component keeps, and
	// releasing first could destroy the object if the caller's reference was the last one.
	m_component = queryFrom<IComponent>(component);
	component->release();
	if (m_component == nullptr)
	{
		error = "The instance is not a VST3 component";
		return false;
	}
	return initializeInstance(error);
}

bool CPluginInstance::chooseClass(const std::string& path, const std::string& classId, CUid& cid, std::string& error)
{
	IPluginFactory* factory = m_host.factory();
	const int32 count = factory->countClasses();
	for (int32 i = 0; i < count; ++i)
	{
		PClassInfo info;
		std::memset(&info, 0, sizeof(info));
		if (factory->getClassInfo(i, &info) != kResultOk)
			continue;
		// The plug-in fills these fixed arrays and may use their full length, so a terminator is
		// forced before they are read as C strings.
		info.category[sizeof(info.category) - 1] = 0;
		info.name[sizeof(info.name) - 1] = 0;
		const std::string hex = hexOf(info.cid);
		// With an id the category is not looked at, so a class of another kind can be chosen too.
		// Without one, the first class in factory order with the audio effect category wins.
		const bool wanted = classId.empty() ? std::strcmp(info.category, kAudioEffectCategory) == 0
											: lowered(hex) == lowered(classId);
		if (!wanted)
			continue;
		std::memcpy(cid.bytes, info.cid, 16);
		m_className = info.name;
		m_classIdText = hex;
		return true;
	}
	error = classId.empty() ? "No audio effect class in '" + path + "'" : "No class " + classId + " in '" + path + "'";
	return false;
}

bool CPluginInstance::initializeInstance(std::string& error)
{
	const tresult result = m_component->initialize(m_application);
	m_host.checkResult(result, "initialize");
	if (result != kResultOk)
	{
		error = "The plug-in failed to initialize" + (m_className.empty() ? std::string() : " (" + m_className + ")");
		return false;
	}
	// Set after success only, because close() calls terminate on the component when this flag is
	// set, and a component that failed to initialise must not get that call.
	m_initialized = true;
	m_processor = queryFrom<IAudioProcessor>(m_component);
	if (m_processor == nullptr)
	{
		error = "The plug-in has no audio processor";
		return false;
	}
	if (!createController(error))
		return false;
	m_controller->setComponentHandler(m_handler);
	// Comes last because it asks the controller, which by now has been initialised and, if
	// separate, offered the component's state.
	readParameters();
	return true;
}

bool CPluginInstance::createController(std::string& error)
{
	// When one object is both component and controller, this is a second reference to it.
	// m_separateController stays false, so close() releases the reference but leaves terminate to
	// the component's own turn.
	m_controller = queryFrom<IEditController>(m_component);
	if (m_controller != nullptr)
		return true;
	// A controller of its own: made from its class id, connected and told the component's state.
	char controllerId[16] = {};
	void* object = nullptr;
	// The factory is null for an adopted instance, since no library was loaded for it; such an
	// instance has to implement the controller itself.
	if (m_component->getControllerClassId(controllerId) != kResultOk || m_host.factory() == nullptr ||
		m_host.factory()->createInstance(controllerId, IEditController::iid.data(), &object) != kResultOk ||
		object == nullptr)
	{
		error = "The plug-in has no edit controller";
		return false;
	}
	m_controller = static_cast<IEditController*>(object);
	m_separateController = true;
	if (m_controller->initialize(m_application) != kResultOk)
	{
		error = "The plug-in's edit controller failed to initialize";
		return false;
	}
	connectParts(true);
	auto* state = new vst3host::CMemoryStream();
	if (m_component->getState(state) == kResultOk)
	{
		// Writing left the stream position at the end, so without the rewind the controller would
		// find nothing to read. A component that gives no state is accepted, and the controller
		// then keeps its own defaults.
		state->rewind();
		m_controller->setComponentState(state);
	}
	state->release();
	return true;
}

bool CPluginInstance::editState(const std::function<bool(std::vector<std::uint8_t>& state, std::string& error)>& edit,
	bool& changed, std::string& error)
{
	changed = false;
	auto* saved = new vst3host::CMemoryStream();
	const bool hasState = m_component->getState(saved) == kResultOk;
	std::vector<std::uint8_t> bytes = saved->bytes();
	saved->release();
	if (!hasState)
	{
		error = "The plug-in gives no state";
		return false;
	}
	error.clear();
	// The error text tells two cases apart: false with an empty error means nothing to change and
	// counts as success, false with a text is a failure. That is why error is cleared before the
	// call.
	if (!edit(bytes, error))
		return error.empty();
	auto* restored = new vst3host::CMemoryStream(std::move(bytes));
	bool isTaken = m_component->setState(restored) == kResultOk;
	// A combined object has already taken the state through setState. A separate controller needs
	// the same bytes from the start, or its values would no longer match the component's.
	if (isTaken && m_separateController)
	{
		restored->rewind();
		isTaken = m_controller->setComponentState(restored) == kResultOk;
	}
	restored->release();
	if (!isTaken)
	{
		error = "The plug-in refuses its own state with the change";
		return false;
	}
	changed = true;
	return true;
}

void CPluginInstance::connectParts(bool connect)
{
	IConnectionPoint* componentPoint = queryFrom<IConnectionPoint>(m_component);
	IConnectionPoint* controllerPoint = queryFrom<IConnectionPoint>(m_controller);
	// Connection needs both sides; if either lacks the interface, nothing is connected. The
	// queried references are temporary and are released below in each case.
	if (componentPoint != nullptr && controllerPoint != nullptr)
	{
		if (connect)
		{
			componentPoint->connect(controllerPoint);
			controllerPoint->connect(componentPoint);
		}
		else
		{
			componentPoint->disconnect(controllerPoint);
			controllerPoint->disconnect(componentPoint);
		}
	}
	if (componentPoint != nullptr)
		componentPoint->release();
	if (controllerPoint != nullptr)
		controllerPoint->release();
}

void CPluginInstance::readParameters()
{
	m_parameters.clear();
	const int32 count = m_controller->getParameterCount();
	for (int32 i = 0; i < count; ++i)
	{
		ParameterInfo info;
		std::memset(&info, 0, sizeof(info));
		// Entries the plug-in fails to describe are left out, so a position in m_parameters need
		// not equal the plug-in's index. Use the id to address a parameter.
		if (m_controller->getParameterInfo(i, info) != kResultOk)
			continue;
		CParamDescription param;
		param.id = info.id;
		param.title = utf8FromText16(info.title, 128);
		param.units = utf8FromText16(info.units, 128);
		param.defaultValue = info.defaultNormalizedValue;
		param.stepCount = info.stepCount;
		param.flags = info.flags;
		m_parameters.push_back(param);
	}
}

const CParamDescription* CPluginInstance::findParameter(const std::string& key) const
{
	// The passes run in order of preference over the whole list: a parameter titled "5" is found
	// before the one whose id is 5.
	const std::string wanted = lowered(key);
	for (const CParamDescription& param : m_parameters)
		if (lowered(param.title) == wanted)
			return &param;
	// Ten digits are enough for the largest 32-bit id, 4294967295. Ids are compared as text, so
	// "007" does not match id 7.
	if (!key.empty() && key.find_first_not_of("0123456789") == std::string::npos && key.size() <= 10)
		for (const CParamDescription& param : m_parameters)
			if (std::to_string(param.id) == key)
				return &param;
	for (const CParamDescription& param : m_parameters)
		if (lowered(param.title) == "1" + wanted)
			return &param;
	return nullptr;
}

const CParamDescription* CPluginInstance::programParameter() const
{
	for (const CParamDescription& param : m_parameters)
		if ((param.flags & kIsProgramChange) != 0)
			return &param;
	return nullptr;
}

std::string CPluginInstance::valueText(ParamID id, double normalized)
{
	String128 text{};
	if (m_controller->getParamStringByValue(id, normalized, text) != kResultOk)
		return std::string();
	return utf8FromText16(text, 128);
}

bool CPluginInstance::parseValue(const CParamDescription& param, const std::string& given, double& normalized)
{
	// Readings are tried in order and the first that tryParse accepts wins. For "-20 dB" with
	// units "dB" these are "-20", then "-20 dB", then "-20" once more from the number rule below.
	const std::string text = trimmed(given);
	std::vector<std::string> candidates;
	// "-20dB" is "-20" to a parameter in dB, and to one whose texts carry the unit themselves.
	if (!param.units.empty() && text.size() > param.units.size() &&
		lowered(text.substr(text.size() - param.units.size())) == lowered(param.units))
		candidates.push_back(trimmed(text.substr(0, text.size() - param.units.size())));
	candidates.push_back(text);
	double number = 0.0;
	const std::size_t numberLength = leadingNumber(text, number);
	if (numberLength > 0 && numberLength < text.size())
	{
		const std::string rest = text.substr(numberLength);
		// Only letters and spaces may be dropped after the number. "1/4" therefore stays whole and
		// is not cut down to "1".
		if (std::all_of(rest.begin(), rest.end(), [](char c) { return std::isalpha(static_cast<unsigned char>(c)) || c == ' '; }))
			candidates.push_back(text.substr(0, numberLength));
	}
	for (const std::string& candidate : candidates)
		if (tryParse(param, candidate, normalized))
			return true;
	return false;
}

bool CPluginInstance::tryParse(const CParamDescription& param, const std::string& text, double& normalized)
{
	String128 text16{};
	text16FromUtf8(text16, 128, text);
	ParamValue value = 0.0;
	const tresult result = m_controller->getParamValueByString(param.id, text16, value);
	m_host.checkResult(result, "getParamValueByString");
	// Written as a negated range test so that NaN, for which both comparisons are false, is
	// refused as well.
	if (result != kResultOk || !(value >= 0.0 && value <= 1.0))
		return false;
	// A parser may answer its default for texts it does not know, so the value must read back as
	// the text: the same word, or the same number (to the shown precision, or clamped to the range).
	const std::string readBack = valueText(param.id, value);
	double given = 0.0;
	double shown = 0.0;
	// Text without a leading number has to read back as the same word, ignoring case. If the text
	// is a number but the read-back has none, there is nothing to compare and the value is
	// accepted.
	if (leadingNumber(text, given) == 0)
	{
		if (lowered(readBack) != lowered(text))
			return false;
	}
	else if (const std::size_t length = leadingNumber(readBack, shown); length > 0)
	{
		const std::size_t point = readBack.find('.');
		// Half a unit of the last shown digit is allowed. A read-back of "-20.0 dB" has length 5
		// and its point at 3, so 1 decimal and a tolerance of about 0.05: -20.04 passes, -20.1
		// does not.
		const int decimals = point != std::string::npos && point < length ? static_cast<int>(length - point - 1) : 0;
		const double tolerance = 0.5 * std::pow(10.0, -decimals) + 1e-9 * std::fabs(shown);
		double low = 0.0;
		double high = 0.0;
		const bool hasRange = leadingNumber(valueText(param.id, 0.0), low) > 0 && leadingNumber(valueText(param.id, 1.0), high) > 0;
		// A number beyond the range is accepted when the plug-in answered with the nearer end.
		// With a range of -60 to 0, -100 read as value 0.0 gives (-100 + 60) * 60 = -2400, which
		// is not positive, so it counts as clamped. The factor (high - low) makes the test work
		// for ranges that run downwards too.
		const bool clamped = hasRange && ((value == 0.0 && (given - low) * (high - low) <= 0.0) ||
											 (value == 1.0 && (given - high) * (high - low) >= 0.0));
		if (std::fabs(shown - given) > tolerance && !clamped)
			return false;
	}
	normalized = value;
	return true;
}

double CPluginInstance::currentValue(ParamID id)
{
	return m_controller->getParamNormalized(id);
}

std::vector<std::string> CPluginInstance::programNames()
{
	std::vector<std::string> names;
	if (IUnitInfo* units = queryFrom<IUnitInfo>(m_controller))
	{
		// Only the first program list is used.
		ProgramListInfo list{};
		if (units->getProgramListCount() > 0 && units->getProgramListInfo(0, list) == kResultOk)
			for (int32 i = 0; i < list.programCount; ++i)
			{
				String128 name{};
				// A name that cannot be read becomes an empty entry, so that positions in the
				// result still equal program indices.
				names.push_back(units->getProgramName(list.id, i, name) == kResultOk ? utf8FromText16(name, 128) : "");
			}
		units->release();
		if (!names.empty())
			return names;
	}
	// Without names from a list, the program parameter's own texts serve: a step count of 4 asks
	// for 0, 0.25, 0.5, 0.75 and 1. A step count of 0 gives one name and avoids the division by
	// zero.
	if (const CParamDescription* program = programParameter())
		for (int i = 0; i <= program->stepCount; ++i)
			names.push_back(valueText(program->id, program->stepCount > 0 ? double(i) / program->stepCount : 0.0));
	return names;
}

void CPluginInstance::setParameter(ParamID id, double normalized)
{
	m_host.checkResult(m_controller->setParamNormalized(id, normalized), "setParamNormalized");
}

bool CPluginInstance::setUpBuses(const CProcessFormat& format)
{
	const int32 inputBuses = m_component->getBusCount(kAudio, kInput);
	m_inputBusCount = inputBuses >= 2 ? 2 : 1;
	// Checked before anything is sent to the plug-in, so a refusal leaves its arrangements
	// untouched.
	if (format.sidechainChannels > 0 && inputBuses < 2)
		return false;
	SpeakerArrangement inputs[2] = {arrangementFor(format.inputChannels), arrangementFor(format.sidechainChannels)};
	SpeakerArrangement output = arrangementFor(format.inputChannels);
	const int32 numInputs = inputBuses >= 2 ? 2 : 1;
	// The plug-in may answer with arrangements of its own; they are read back below.
	m_host.checkResult(m_processor->setBusArrangements(inputs, numInputs, &output, 1), "setBusArrangements");
	SpeakerArrangement accepted = 0;
	// The answer to the request does not decide the channel counts; the arrangement in force does.
	// If it cannot be read, the requested count is assumed. Callers should size buffers from these
	// members, as the output may differ from the file's channels.
	m_inputChannels = m_processor->getBusArrangement(kInput, 0, accepted) == kResultOk ? channelCount(accepted)
																						: format.inputChannels;
	m_outputChannels = m_processor->getBusArrangement(kOutput, 0, accepted) == kResultOk ? channelCount(accepted)
																						  : format.inputChannels;
	if (format.sidechainChannels > 0)
		m_host.checkResult(m_component->activateBus(kAudio, kInput, 1, 1), "activateBus");
	return true;
}

bool CPluginInstance::startProcessing(const CProcessFormat& format, std::string& error)
{
	// VST3 expects bus arrangements and processing set-up while the component is inactive, so both
	// come before setActive, and setProcessing follows activation.
	if (!setUpBuses(format))
	{
		error = "The plug-in has no side-chain input";
		return false;
	}
	const int32 sampleSize = format.isDouble ? kSample64 : kSample32;
	if (m_processor->canProcessSampleSize(sampleSize) != kResultTrue)
	{
		error = std::string("The plug-in cannot process ") + (format.isDouble ? "64" : "32") + "-bit samples";
		return false;
	}
	ProcessSetup setup{kOffline, sampleSize, format.blockSize, format.sampleRate};
	const tresult result = m_processor->setupProcessing(setup);
	m_host.checkResult(result, "setupProcessing");
	if (result != kResultOk)
	{
		error = "The plug-in refused to process at " + std::to_string(format.sampleRate) + " Hz in blocks of " +
			std::to_string(format.blockSize);
		return false;
	}
	if (m_component->setActive(1) != kResultOk)
	{
		error = "The plug-in refused to be activated";
		return false;
	}
	m_active = true;
	// Optional for the plug-in: "not implemented" is a fine answer.
	m_processor->setProcessing(1);
	m_processing = true;
	return true;
}

std::uint32_t CPluginInstance::latencySamples()
{
	return m_processor->getLatencySamples();
}

std::uint32_t CPluginInstance::tailSamples()
{
	return m_processor->getTailSamples();
}

bool CPluginInstance::process(ProcessData& data)
{
	const tresult result = m_processor->process(data);
	m_host.checkResult(result, "process");
	return result == kResultOk;
}

void CPluginInstance::stopProcessing()
{
	// Undoes startProcessing in reverse. The flags make a second call harmless, which close()
	// relies on as it always calls this.
	if (m_processing)
		m_processor->setProcessing(0);
	m_processing = false;
	if (m_active)
		m_component->setActive(0);
	m_active = false;
}

void CPluginInstance::close()
{
	stopProcessing();
	if (m_controller != nullptr)
	{
		// The controller must let go of the handler while both still exist.
		m_controller->setComponentHandler(nullptr);
		if (m_separateController)
		{
			// The two halves are disconnected before either is terminated, so neither can message
			// a partner that has already shut down.
			connectParts(false);
			m_controller->terminate();
		}
		m_controller->release();
		m_controller = nullptr;
	}
	// This is a reference to the component's object, so it has to go before the count below is
	// taken.
	if (m_processor != nullptr)
		m_processor->release();
	m_processor = nullptr;
	if (m_component != nullptr)
	{
		if (m_initialized)
			m_component->terminate();
		// release returns the remaining count. The instance's own references are gone by now, so
		// anything above zero is held elsewhere and is recorded as a violation.
		if (const uint32 left = m_component->release(); left != 0)
			m_host.violation("the component still holds " + std::to_string(left) + " references after its release");
		m_component = nullptr;
	}
	m_initialized = false;
	// Unloading comes last because the code behind the released objects, release included, lives
	// in the library. An adopted instance has none to unload.
	if (m_host.isLoaded())
		m_host.unload();
}

} // namespace zem::render
