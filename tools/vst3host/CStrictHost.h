#pragma once

// A strict VST3 host for tests and for kesp-render: loads a bundle the way Linux hosts do, checks every
// answer against the binary rules and collects what it finds wrong instead of stopping.
#include "HostObjects.h"

#include <string>
#include <vector>

namespace zem::vst3host {

class CStrictHost
{
public:
	CStrictHost() = default;
	~CStrictHost();
	CStrictHost(const CStrictHost&) = delete;
	CStrictHost& operator=(const CStrictHost&) = delete;

	// The library of a bundle: <bundle>/Contents/x86_64-linux/<bundle stem>.so.
	static std::string libraryPath(const std::string& bundlePath);

	// Why the last load failed.
	enum class CLoadFailure
	{
		kNone,
		kNotLoadable,
		kNoEntryPoints,
		kNoFactory
	};

	// dlopen, the three exports, ModuleEntry, GetPluginFactory. False (with violations) on failure.
	bool load(const std::string& bundlePath);
	// The same for a module given by its own path.
	bool loadLibrary(const std::string& libraryPath);
	CLoadFailure loadFailure() const { return m_loadFailure; }
	// Releases the factory (its count must reach 0), ModuleExit (must answer true), dlclose; the
	// library must be gone afterwards. False when any step fails.
	bool unload();
	bool isLoaded() const { return m_library != nullptr; }

	vst::IPluginFactory* factory() const { return m_factory; }
	// Factory and class records of every factory interface: terminated strings, flags, counts.
	void checkFactory();
	// The class id of class 0.
	vst::CUid classId();
	// A new instance as IComponent (one reference, the caller's), or null.
	vst::IComponent* createComponent();
	// Asks the object for every known interface: each answer comes with a reference (released
	// again), gives the same FUnknown, and refusals leave the out pointer null.
	void checkInterfaces(vst::FUnknown* object);
	// Records a result that is not one of the codes a Linux plug-in may answer.
	void checkResult(vst::tresult result, const char* call);

	void violation(const std::string& text) { m_violations.push_back(text); }
	const std::vector<std::string>& violations() const { return m_violations; }
	std::string violationText() const;

	static bool isTerminated(const vst::char16* text, int size);
	static bool isTerminated(const char* text, int size);

private:
	void* m_library = nullptr;
	std::string m_libraryPath;
	CLoadFailure m_loadFailure = CLoadFailure::kNone;
	vst::IPluginFactory* m_factory = nullptr;
	bool (*m_moduleExit)() = nullptr;
	std::vector<std::string> m_violations;
};

// Channel buffers for one block: a main input, a side-chain and an output, 32- or 64-bit.
class CProcessBuffers
{
public:
	CProcessBuffers(int inputChannels, int sidechainChannels, int outputChannels, int frames, bool isDouble);

	vst::ProcessData& data() { return m_data; }
	// Sample of a bus channel (0 input, 1 side-chain, 2 output), whatever the width.
	double sample(int bus, int channel, int frame) const;
	void setSample(int bus, int channel, int frame, double value);
	void setFrames(int frames) { m_data.numSamples = frames; }

private:
	std::vector<std::vector<float>> m_float[3];
	std::vector<std::vector<double>> m_double[3];
	std::vector<float*> m_floatPointers[3];
	std::vector<double*> m_doublePointers[3];
	vst::AudioBusBuffers m_buses[3]{};
	vst::ProcessData m_data{};
	bool m_isDouble;
};

} // namespace zem::vst3host
