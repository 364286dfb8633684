#pragma once

// An engine with the behaviour the VST3 adapter relies on, small enough to check by hand: three
// host parameters (a bypass, a gain in dB, a mix), three programs, a versioned state, sample
// accurate events. It stands in for the plug-in's engine in the adapter's tests and in the test
// bundle the strict host loads.
#include "Audio/VST/CVSTEngine.h"

#include <atomic>

namespace zem_test {

class CStandInEngine : public zem::CVSTEngine
{
public:
	static constexpr int kParamCount = 3;
	static constexpr int kProgramCount = 3;
	static constexpr int kMaxLoggedEvents = 2048;

	// The factory the adapter finds through setVSTEngineFactory.
	static zem::CVSTEngine* create();

	[[nodiscard]] zem::CErrorChain* init(zem::CVSTEngineHost& host) override;
	void connectInterface() override { m_connected = true; }

	bool usesSidechain() const override { return true; }
	bool usesHostTempo() const override { return true; }
	bool isSymmetricIO() const override { return m_symmetricIO; }
	void setSymmetricIO(bool symmetric) { m_symmetricIO = symmetric; }
	zem::vst::int32 internalChannelCount() const override { return 8; }
	double tailSeconds() const override { return 0.4; }

	zem::vst::int32 hostParamCount() const override { return kParamCount; }
	zem::CString hostParamName(zem::vst::int32 index) const override;
	zem::CString hostParamLabel(zem::vst::int32 index) const override;
	double hostParamDefault(zem::vst::int32 index) const override;
	double hostParamValue(zem::vst::int32 index) const override;
	zem::CString hostParamText(zem::vst::int32 index, double normalized) const override;
	double hostParamParse(zem::vst::int32 index, const zem::CString& text) const override;
	void setHostParam(zem::vst::int32 index, double normalized) override;

	zem::vst::int32 programCount() const override { return m_programCount; }
	// Fewer programs, as a registry without a full bank has (0 to kProgramCount).
	void setProgramCount(int count) { m_programCount = count; }
	zem::vst::int32 currentProgram() const override { return m_program; }
	void setCurrentProgram(zem::vst::int32 program) override;
	zem::CString programName(zem::vst::int32 program) const override;

	void activate() override { m_active = true; }
	void deactivate() override { m_active = false; }
	bool isProcessing() const override { return m_active; }
	void setSampleRate(double rate) override { m_sampleRate = rate; }
	double sampleRate() const override { return m_sampleRate; }
	void setOffline(bool offline) override { m_offline = offline; }
	void setHostTempo(double bpm) override { m_tempo = bpm; }

	void setSampleFormats(bool inputDouble, bool sidechainDouble, bool outputDouble) override;
	void setSidechainBuffers(void** buffers) override { m_sidechainBuffers = buffers; }
	void updateChannelCounts(zem::vst::int32 totalInputs, zem::vst::int32 sidechain, zem::vst::int32 outputs) override;
	void processBlock(void** inputs, void** outputs, zem::vst::int32 frames, const zem::CVSTBlockEvent* events,
		zem::vst::int32 eventCount) override;

	zem::vst::uint32 latencySamples() override { return m_latency; }
	void resetLatencyChange() override { m_latencyWarning = false; }

	[[nodiscard]] zem::CErrorChain* savePresetState(zem::COutputStream& stream) override;
	[[nodiscard]] zem::CErrorChain* loadPresetState(zem::CInputStream& stream) override;

	void setHostSpeakerNames(zem::vst::SpeakerArrangement input, zem::vst::SpeakerArrangement sidechain) override;
	void setHostTrackName(const zem::CString& name) override;

	// What the tests look at.
	double paramValue(int index) const { return m_values[index].load(std::memory_order_relaxed); }
	int loggedEventCount() const { return m_loggedEvents; }
	const zem::CVSTBlockEvent& loggedEvent(int i) const { return m_eventLog[i]; }
	void clearEventLog() { m_loggedEvents = 0; }
	int blockCount() const { return m_blocks; }
	int reconfigureCount() const { return m_reconfigures; }
	int totalInputs() const { return m_totalInputs; }
	int sidechainChannels() const { return m_sidechain; }
	int outputChannels() const { return m_outputs; }
	bool inputDouble() const { return m_inputDouble; }
	bool isActive() const { return m_active; }
	bool isOffline() const { return m_offline; }
	double tempo() const { return m_tempo; }
	zem::vst::SpeakerArrangement inputSpeakers() const { return m_inputSpeakers; }
	zem::vst::SpeakerArrangement sidechainSpeakers() const { return m_sidechainSpeakers; }
	const char32_t* trackName() const { return m_trackName; }
	// A latency change the next latency query reports and clears.
	void changeLatency(zem::vst::uint32 samples)
	{
		m_latency = samples;
		m_latencyWarning = true;
	}
	bool latencyWarning() const { return m_latencyWarning; }
	// A change made inside the plug-in (as an editor would), reported through the hooks.
	void editFromInside(int index, double normalized);
	void selectProgramFromInside(int program);

private:
	void applyProgram(int program);
	template<typename T>
	void render(T** inputs, T** outputs, int from, int to);

	zem::CVSTEngineHost* m_host = nullptr;
	bool m_connected = false;
	std::atomic<double> m_values[kParamCount];
	std::atomic<int> m_program{0};
	int m_programCount = kProgramCount;
	bool m_symmetricIO = true;
	double m_sampleRate = 44100.0;
	bool m_active = false;
	bool m_offline = false;
	double m_tempo = 0.0;
	bool m_inputDouble = false;
	bool m_outputDouble = false;
	void** m_sidechainBuffers = nullptr;
	int m_totalInputs = 2;
	int m_sidechain = 0;
	int m_outputs = 2;
	int m_reconfigures = 0;
	int m_blocks = 0;
	zem::vst::uint32 m_latency = 0;
	bool m_latencyWarning = false;
	zem::vst::SpeakerArrangement m_inputSpeakers = 0;
	zem::vst::SpeakerArrangement m_sidechainSpeakers = 0;
	char32_t m_trackName[130] = {};
	zem::CVSTBlockEvent m_eventLog[kMaxLoggedEvents];
	int m_loggedEvents = 0;
};

} // namespace zem_test
