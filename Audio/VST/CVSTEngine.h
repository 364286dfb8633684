#pragma once

#include "Audio/VST/VSTTypes.h"

namespace zem {

class CErrorChain;
class CInputStream;
class CObject;
class COutputStream;
class CString;

// One timed event of a host block: offset in the block, kind, host index and normalised value.
// The kinds are the engine's block event kinds.
struct CVSTBlockEvent
{
	enum : vst::int32
	{
		// A host parameter's change.
		kParamChange = 1,
		// The host's program parameter changed here (index: the program parameter's id).
		kProgramChange = 2,
		// The host's last point in the block (its sample and value) for a host parameter (index)
		// whose value it also told the controller.
		kValueToldToController = 3,
	};

	vst::int32 sampleOffset;
	vst::int32 kind;
	vst::int32 index;
	double value;
};

// What the engine calls back on the adapter: its host hooks.
class CVSTEngineHost
{
public:
	virtual ~CVSTEngineHost() = default;
	// Audio thread, at the event's place in the block: apply a host parameter change.
	virtual void processParamEvent(const CVSTBlockEvent& event) = 0;
	// Any thread: a parameter changed inside the plug-in; tell the host.
	virtual void performHostEdit(vst::int32 index, double normalized) = 0;
	// Main thread: the editor's gesture on a host parameter starts or ends.
	virtual void beginHostEdit(vst::int32 index) = 0;
	virtual void endHostEdit(vst::int32 index) = 0;
	// Any thread: the current program changed inside the plug-in.
	virtual void updateHostProgram() = 0;
	// The latency the engine reports changed; tell the host. Main thread (a timer tick), or the
	// engine's task thread while no main loop serves; never inside a call of the host's.
	virtual void notifyLatencyChange() {}
	// Restarts the host is owed (values it did not set), on the same threads; the caller holds
	// no lock of the engine's.
	virtual void deliverDueRestarts() {}
	// Main thread, at each tick of the engine's timer, with no lock of the engine's held: work the
	// adapter put off until no block is inside process().
	virtual void onMainThreadTick() {}
	// The engine's task thread, at each of its periods while no main loop serves (a host without
	// a run loop for the module), with no lock of the engine's held: the same work.
	virtual void onTaskThreadTick() {}
};

// What the VST3 adapter needs of the engine of one instance. All calls come on the host's main
// thread unless marked otherwise; the adapter never calls two at once.
class CVSTEngine
{
public:
	virtual ~CVSTEngine() = default;

	// Builds the instance; an error is shown to the user and fails the host's initialize.
	[[nodiscard]] virtual CErrorChain* init(CVSTEngineHost& host) = 0;
	// After a successful init: host edits and program changes reach the hooks from now on.
	virtual void connectInterface() = 0;

	// Options of the definition.
	virtual bool usesSidechain() const = 0;
	virtual bool usesHostTempo() const = 0;
	virtual bool isSymmetricIO() const = 0;
	virtual vst::int32 internalChannelCount() const = 0;
	virtual double tailSeconds() const = 0;

	// Host-visible parameters, in host order.
	virtual vst::int32 hostParamCount() const = 0;
	virtual CString hostParamName(vst::int32 index) const = 0;
	virtual CString hostParamLabel(vst::int32 index) const = 0;
	virtual double hostParamDefault(vst::int32 index) const = 0;
	virtual double hostParamValue(vst::int32 index) const = 0;
	virtual CString hostParamText(vst::int32 index, double normalized) const = 0;
	virtual double hostParamParse(vst::int32 index, const CString& text) const = 0;
	// Audio thread (automation) or main thread: applies a normalised value.
	virtual void setHostParam(vst::int32 index, double normalized) = 0;

	// Programs of the master registry.
	virtual vst::int32 programCount() const = 0;
	virtual vst::int32 currentProgram() const = 0;
	virtual void setCurrentProgram(vst::int32 program) = 0;
	// The name part of the stored name; empty out of range.
	virtual CString programName(vst::int32 program) const = 0;

	// Processing set-up and switches. The activation, deactivation, rate and offline switch come
	// on the main thread, or on the engine's task thread (onTaskThreadTick) for a change the
	// adapter put off; never beside a block or another of them.
	virtual void activate() = 0;
	virtual void deactivate() = 0;
	// Any thread (the audio thread too): the host switches processing on or off. An engine with
	// nothing lighter activates and deactivates.
	virtual void setProcessing(bool isOn)
	{
		if (isOn)
			activate();
		else
			deactivate();
	}
	// Whether processing is on in the engine: the last switch it took, or its activation. Read
	// where no switch can run beside (with the adapter's guard taken, or by a block).
	virtual bool isProcessing() const = 0;
	virtual void setSampleRate(double rate) = 0;
	virtual double sampleRate() const = 0;
	// Main thread, at the processing set-up: settings of the user's that the block calls use
	// are read anew (the audio thread never reads them itself).
	virtual void refreshSettings() {}
	// Audio thread too.
	virtual void setOffline(bool offline) = 0;
	virtual void setHostTempo(double bpm) = 0;

	// Audio thread: sample formats (64-bit or 32-bit) of the main input, side-chain and output.
	virtual void setSampleFormats(bool inputDouble, bool sidechainDouble, bool outputDouble) = 0;
	// Audio thread: the side-chain's channel buffers of this block, or null.
	virtual void setSidechainBuffers(void** buffers) = 0;
	// Audio thread: the block's channel counts (total input, side-chain part, output); a change
	// reconfigures the engine before the block. Also the main thread before an activation, the
	// host not processing: the activation then builds the graph for those counts.
	virtual void updateChannelCounts(vst::int32 totalInputs, vst::int32 sidechain, vst::int32 outputs) = 0;
	// Audio thread: one block; events sorted or not, offsets within [0, frames).
	virtual void processBlock(void** inputs, void** outputs, vst::int32 frames, const CVSTBlockEvent* events,
		vst::int32 eventCount) = 0;

	// Latency in samples; reading it clears the pending latency warning. Any thread (hosts ask on
	// their audio thread too): neither allocates nor waits for a lock.
	virtual vst::uint32 latencySamples() = 0;
	virtual void resetLatencyChange() = 0;

	// The instance state: the current preset as one chunk.
	[[nodiscard]] virtual CErrorChain* savePresetState(COutputStream& stream) = 0;
	[[nodiscard]] virtual CErrorChain* loadPresetState(CInputStream& stream) = 0;

	// The host's output channel count, told before the speaker arrangements.
	virtual void setHostOutputChannels(vst::int32 /*count*/) {}
	// The host's speaker arrangements of the main input and side-chain, and its track name.
	virtual void setHostSpeakerNames(vst::SpeakerArrangement input, vst::SpeakerArrangement sidechain) = 0;
	virtual void setHostTrackName(const CString& name) = 0;

	// Main thread: the work the audio thread left for it (the routing after a channel-count
	// change, parameter values it could not write at once). The adapter calls it from its main
	// thread calls, and on the task thread before an activation it put off (never beside a
	// block).
	virtual void runMainThreadTasks() {}
	// Main thread: the engine's own threads stop and call the host hooks no more (before the
	// adapter takes away what they reach); waits for a call of theirs in progress.
	virtual void stopThreads() {}
	// Main thread: notices for the host that are due (a latency change) reach the host hooks.
	virtual void deliverHostNotices() {}
	// Main thread: true once for each latency change the host has not heard of yet.
	virtual bool takeLatencyNotice() { return false; }

	// The editor's size in pixels for a new view, read anew with the user's scale.
	virtual void editorSize(vst::int32& width, vst::int32& height, double& scale)
	{
		width = kDefaultEditorWidth;
		height = kDefaultEditorHeight;
		scale = 1.0;
	}
	// The smallest size in pixels; false when the definition sets none.
	virtual bool minEditorSize(vst::int32& /*width*/, vst::int32& /*height*/) const { return false; }
	virtual bool isEditorResizable() const { return false; }
	// The host resized the editor (pixels); kept only by a resizable editor.
	virtual void setEditorSize(vst::int32 /*width*/, vst::int32 /*height*/) {}
	// The instance's object tree, through which an editor reaches the audio side; null without one.
	virtual CObject* instanceRoot() const { return nullptr; }

	// The editor's size (units of its main window) without an engine that knows better.
	static constexpr vst::int32 kDefaultEditorWidth = 598;
	static constexpr vst::int32 kDefaultEditorHeight = 296;
};

// Makes the engine of a new instance; null when it cannot. The module installs it at load.
using CVSTEngineFactory = CVSTEngine* (*)();
void setVSTEngineFactory(CVSTEngineFactory factory);
CVSTEngineFactory vstEngineFactory();

} // namespace zem
