/*
 * Joins the plug-in's engine to the VST3 adapter by inheriting from both sides: calls through
 * CVSTEngine end in CAudioWrapper, and the wrapper's virtual hooks end in the CVSTEngineHost given
 * to init. The order is init, then connectInterface, which starts the task thread, and at the end
 * stopThreads or the destructor, which stop it. Without an adapter the hooks do nothing, except
 * processParamEvent, which falls back to the wrapper.
 */
#pragma once

#include "Audio/CAudioWrapper.h"
#include "Audio/VST/CVSTEngine.h"

namespace zem {

class CAudioExtParam;

// The plug-in's engine as the VST3 adapter sees it: CAudioWrapper behind CVSTEngine, with the
// engine's host hooks passed to the adapter. Threads as CVSTEngine states them.
class CAudioWrapperVSTEngine final : public CAudioWrapper, public CVSTEngine
{
public:
	// The factory the module installs.
	static CVSTEngine* create();
	// The task thread calls this class's overrides: it stops before this part goes.
	~CAudioWrapperVSTEngine() override { stopTaskThread(); }

	// Keeps the address of host without owning it, so the adapter must outlive every hook call,
	// those from the task thread included. A null result means success.
	[[nodiscard]] CErrorChain* init(CVSTEngineHost& host) override;
	// Also starts the task thread: hosts drive the module's main loop only while an editor is open.
	void connectInterface() override
	{
		// The wrapper connects before the thread starts, so that the first task tick already meets
		// a connected engine.
		CAudioWrapper::connectInterface();
		startTaskThread();
	}

	bool usesSidechain() const override { return m_useSidechain; }
	bool usesHostTempo() const override { return m_useHostBpm; }
	bool isSymmetricIO() const override { return m_isSymmetricIo; }
	vst::int32 internalChannelCount() const override { return m_internalChannelCount; }
	double tailSeconds() const override { return m_tailSeconds; }

	vst::int32 hostParamCount() const override;
	CString hostParamName(vst::int32 index) const override;
	CString hostParamLabel(vst::int32 index) const override;
	double hostParamDefault(vst::int32 index) const override;
	double hostParamValue(vst::int32 index) const override;
	CString hostParamText(vst::int32 index, double normalized) const override;
	double hostParamParse(vst::int32 index, const CString& text) const override;
	void setHostParam(vst::int32 index, double normalized) override;

	vst::int32 programCount() const override;
	vst::int32 currentProgram() const override;
	void setCurrentProgram(vst::int32 program) override;
	CString programName(vst::int32 program) const override;

	// Here and in the forwards below that share a name with the wrapper's method, the qualified
	// call is essential: a plain activate() would find this override again and recurse without
	// end.
	void activate() override { CAudioWrapper::activate(); }
	void deactivate() override { CAudioWrapper::deactivate(); }
	void setProcessing(bool isOn) override { CAudioWrapper::setProcessing(isOn); }
	bool isProcessing() const override { return CAudioWrapper::isProcessing(); }
	void setSampleRate(double rate) override { CAudioWrapper::setSampleRate(rate); }
	double sampleRate() const override;
	void refreshSettings() override { refreshOversamplingSettings(); }
	void setOffline(bool offline) override { CAudioWrapper::setOffline(offline); }
	void setHostTempo(double bpm) override { CAudioWrapper::setHostTempo(bpm); }

	void setSampleFormats(bool inputDouble, bool sidechainDouble, bool outputDouble) override;
	void setSidechainBuffers(void** buffers) override { CAudioWrapper::setSidechainBuffers(buffers); }
	void updateChannelCounts(vst::int32 totalInputs, vst::int32 sidechain, vst::int32 outputs) override;
	void processBlock(void** inputs, void** outputs, vst::int32 frames, const CVSTBlockEvent* events,
		vst::int32 eventCount) override;

	vst::uint32 latencySamples() override;
	void resetLatencyChange() override { CAudioWrapper::resetLatencyChange(); }

	[[nodiscard]] CErrorChain* savePresetState(COutputStream& stream) override { return CAudioWrapper::savePresetState(stream); }
	[[nodiscard]] CErrorChain* loadPresetState(CInputStream& stream) override { return CAudioWrapper::loadPresetState(stream); }

	void setHostOutputChannels(vst::int32 count) override { setHostOutputCount(count); }
	void setHostSpeakerNames(vst::SpeakerArrangement input, vst::SpeakerArrangement sidechain) override;
	void setHostTrackName(const CString& name) override { CAudioWrapper::setHostTrackName(name); }
	void runMainThreadTasks() override { CAudioWrapper::runMainThreadTasks(); }
	// The destructor makes the same call, so stopTaskThread can run twice on one engine, or with
	// no thread started when connectInterface was never reached; it has to bear both.
	void stopThreads() override { stopTaskThread(); }
	void deliverHostNotices() override { CAudioWrapper::deliverHostNotices(); }

	void editorSize(vst::int32& width, vst::int32& height, double& scale) override;
	bool minEditorSize(vst::int32& width, vst::int32& height) const override { return getMinWindowSize(width, height); }
	bool isEditorResizable() const override { return m_useWindowResizing; }
	void setEditorSize(vst::int32 width, vst::int32 height) override { setWindowSize(width, height); }
	CObject* instanceRoot() const override { return getInstanceRoot(); }

	// CAudioWrapper's host hooks, passed to the adapter.
	void performHostEdit(std::int32_t index, double normalized) override;
	void updateHostProgram(const CUpdateInfo* info) override;
	void beginHostEdit(std::int32_t index) override;
	void endHostEdit(std::int32_t index) override;
	void notifyHostLatency() override
	{
		if (m_host != nullptr)
			m_host->notifyLatencyChange();
	}
	// Without this override a call through CVSTEngine would reach the interface's default, which
	// answers false each time, and the adapter would miss the latency change.
	bool takeLatencyNotice() override { return CAudioWrapper::takeLatencyNotice(); }
	void deliverOtherHostNotices() override
	{
		if (m_host != nullptr)
			m_host->deliverDueRestarts();
	}
	void onMainThreadTick() override
	{
		if (m_host != nullptr)
			m_host->onMainThreadTick();
	}
	void onTaskThreadTick() override
	{
		// Runs on the task thread, so the adapter may not be destroyed until stopThreads, or this
		// class's destructor, has ended that thread.
		if (m_host != nullptr)
			m_host->onTaskThreadTick();
	}
	// Automation reaches the audio parameter through the adapter's host parameter object.
	void processParamEvent(const CAudioBlockEvent& event) override;

private:
	// Const, yet returns a parameter that can be changed, so that setHostParam shares the lookup
	// with the const queries. The pointer is borrowed from the list; null without a list.
	CAudioExtParam* extParam(vst::int32 index) const;

	// Null until init and not cleared afterwards. The audio, main and task threads read it without
	// a lock, which holds only because init writes it before connectInterface starts the task
	// thread and before blocks run.
	CVSTEngineHost* m_host = nullptr;
};

} // namespace zem
