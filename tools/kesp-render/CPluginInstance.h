#pragma once

// One plug-in instance as kesp-render hosts it: loaded through the strict host (which collects
// what the plug-in answers wrongly), its parameters and programs, and processing in blocks.
// Everything here runs on the tool's one thread, which is the host's main and audio thread.
#include "CStrictHost.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zem::render {

namespace vst = zem::vst;

struct CParamDescription
{
	vst::ParamID id = 0;
	std::string title;
	std::string units;
	double defaultValue = 0.0;
	int stepCount = 0;
	int flags = 0;
};

// What processing is set up with.
struct CProcessFormat
{
	double sampleRate = 48000.0;
	int blockSize = 512;
	bool isDouble = false;
	int inputChannels = 2;
	int sidechainChannels = 0;
};

class CPluginInstance
{
public:
	// Exit code of a refused plug-in path.
	static constexpr int kRefusedExitCode = 2;

	CPluginInstance();
	~CPluginInstance();
	CPluginInstance(const CPluginInstance&) = delete;
	CPluginInstance& operator=(const CPluginInstance&) = delete;

	// Loads a bundle (or a module's .so), picks the class (the first audio effect, or the one with
	// the id given as 32 hex digits), creates and initialises it. False with one line for the user.
	bool open(const std::string& path, const std::string& classId, std::string& error);
	// An instance made in this process (one reference, taken over), initialised here.
	bool adopt(vst::FUnknown* component, std::string& error);

	const std::string& className() const { return m_className; }
	const std::string& classIdText() const { return m_classIdText; }
	const std::vector<CParamDescription>& parameters() const { return m_parameters; }
	// By title (case-insensitive), by id, or by a title without its leading group number for group
	// 1 ("Thresh" is "1Thresh"); null when none.
	const CParamDescription* findParameter(const std::string& key) const;
	const CParamDescription* programParameter() const;
	std::string valueText(vst::ParamID id, double normalized);
	// Text through the plug-in's own parser; false when it refuses or makes nothing of the text.
	bool parseValue(const CParamDescription& param, const std::string& text, double& normalized);
	double currentValue(vst::ParamID id);
	std::vector<std::string> programNames();
	// Sets a parameter as a host's edit would (the controller); the processor gets it in the first
	// block through the queue the caller builds.
	void setParameter(vst::ParamID id, double normalized);

	// The component's state through edit, then back into the component (and a controller of its
	// own), as a host restores a session; before processing starts. edit returns false when it
	// leaves the state as it is (changed stays false). False with a line for the user when the
	// plug-in gives no state, edit fails (error set) or the plug-in refuses the edited state.
	bool editState(const std::function<bool(std::vector<std::uint8_t>& state, std::string& error)>& edit, bool& changed,
		std::string& error);

	// Buses, processing set-up, activation. False with a line for the user.
	bool startProcessing(const CProcessFormat& format, std::string& error);
	int outputChannels() const { return m_outputChannels; }
	int acceptedInputChannels() const { return m_inputChannels; }
	int inputBusCount() const { return m_inputBusCount; }
	std::uint32_t latencySamples();
	std::uint32_t tailSamples();
	// The block in data (its buffers set up by the caller); false when the plug-in refuses it.
	bool process(vst::ProcessData& data);
	void stopProcessing();
	// Terminates, releases and unloads in order; what went wrong on the way joins violations().
	void close();

	// What the strict host found wrong in the plug-in's answers so far.
	const std::vector<std::string>& violations() const { return m_host.violations(); }

private:
	bool chooseClass(const std::string& path, const std::string& classId, vst::CUid& cid, std::string& error);
	bool createController(std::string& error);
	// One reading of a value text; false when the plug-in refuses it or reads it as something else.
	bool tryParse(const CParamDescription& param, const std::string& text, double& normalized);
	// Connects (or disconnects) the component and a controller of its own through their connection points.
	void connectParts(bool connect);
	bool initializeInstance(std::string& error);
	void readParameters();
	bool setUpBuses(const CProcessFormat& format);

	vst3host::CStrictHost m_host;
	vst3host::CHostApplication* m_application = nullptr;
	vst3host::CComponentHandler* m_handler = nullptr;
	vst::IComponent* m_component = nullptr;
	vst::IAudioProcessor* m_processor = nullptr;
	vst::IEditController* m_controller = nullptr;
	// Set when the controller is an object of its own (not the component).
	bool m_separateController = false;
	bool m_initialized = false;
	bool m_active = false;
	bool m_processing = false;
	std::string m_className;
	std::string m_classIdText;
	std::vector<CParamDescription> m_parameters;
	int m_inputBusCount = 1;
	int m_inputChannels = 0;
	int m_outputChannels = 0;
};

// UTF-8 from a terminated UTF-16 text of at most size units, and back (cut to size - 1 units).
std::string utf8FromText16(const vst::char16* text, int size);
void text16FromUtf8(vst::char16* target, int size, const std::string& text);

} // namespace zem::render
