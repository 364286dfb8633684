#pragma once

#include "Core/CObject.h"
#include "Core/CUnfairLock.h"

#include <atomic>
#include <cstdint>

namespace zem {

class CAudioVizCollector;

// The audio environment of an instance ("plugin.audio-env"): the values that processes and the
// engine share, and the hand-over state of the parameter collector's pending changes.
class CAudioEnv : public CObject
{
public:
	double getSampleRate() const { return sampleRate; }
	// Audio thread: a slice starts, the first of its host block or one where events changed
	// values (isChange); what a relink of the last slice found goes.
	void startSlice(bool isChange)
	{
		isChangeSlice = isChange;
		valuesChangeWithRelink = false;
		relinkWantedSince = 0;
		++sliceSerial;
	}

	// The host's rate, kept by the engine.
	double sampleRate = 44100.0;
	// Output latency of the graph in samples, written by the output process; other threads read
	// it through std::atomic_ref.
	std::int32_t latency = 0;
	// Start values read by the meter and spectrum processes.
	double meterRate = 30.0;
	double spectrumRate = 30.0;
	// Guards the collector's pending change list, isActive and isProcessing. Spun on try-lock,
	// never blocking; the audio thread only ever tries it.
	CUnfairLock stateLock;
	// Processing switched on by the engine (between its activation and deactivation).
	bool isActive = false;
	// Set by the engine while it processes audio: queued changes are then never merged, so the
	// audio thread sees each one.
	std::atomic<bool> isProcessing{false};
	// Offline processing (the host renders, with no deadline): oversampling chains change only at
	// slices whose values changed (isChangeSlice), so that every render of one input is the same
	// however the host cuts it into blocks.
	std::atomic<bool> isOffline{false};
	// Work a module would hand to another thread (a triode's rest-state search) is done where the
	// module runs: in offline processing and while the engine sets up on the main thread.
	std::atomic<bool> preparesInPlace{false};
	// Outside that, the displays' analyses (the key spectrum's transforms) run on a worker thread
	// and their packets go out a block or two later. Rigs that read the packets right after the
	// blocks that made them turn it off: the analyses then run where the module runs.
	std::atomic<bool> analysesOffThread{true};
	// Audio thread: the slice being processed is the first of its host block, or one where events
	// changed values.
	bool isChangeSlice = true;
	// Audio thread: a process relinked in this slice (an oversampling chain came in) found values
	// of its own that changed with it (since the chain was wanted, see relinkWantedSince), a
	// threshold set at the sample the oversampling changes, say. Cleared at every slice's start.
	bool valuesChangeWithRelink = false;
	// Audio thread: counts the slices processed (never goes back, unlike `time` after a warm-up),
	// so that processes can tell which of two moments came first.
	std::uint64_t sliceSerial = 1;
	// Audio thread: the slice (sliceSerial) since which the oversampling chain that came in this
	// slice was wanted, set by the resampler that takes it in; 0 when none came. Offline that is
	// this slice; in real time the chain comes once the main thread has built it, often blocks
	// after the values that chose it, and the values that changed in between came with it as
	// well. Cleared at every slice's start.
	std::uint64_t relinkWantedSince = 0;
	// Audio thread: counts the changes of channel routing while playing (channels moved to other
	// channel groups by the input router, M/S pairs set or taken away by the encoder), so that the
	// bypass switch, where the processed and the unprocessed signal meet, can carry the old
	// routing's sound over into the new one (CRoutingBridge).
	std::uint64_t routingChanges = 0;
	// Audio thread: how long after the routing change numbered routingSettleChange a process's
	// sound still moves on its own (a triode stage answering the new level it meets); the bypass
	// switch's way over lets that pass before it judges the new routing settled (a stage may hold
	// a steady level for a while before its slow states swell). It holds only while
	// routingSettleChange equals routingChanges.
	double routingSettleSeconds = 0.0;
	std::uint64_t routingSettleChange = 0;
	// Audio thread, and the thread that returns the graph to its start: a block has been
	// processed since the graph started (the activation, the set-up, a stop and start of
	// processing). A process that joins the graph before the first block starts with the sound;
	// one that joins later comes into a signal that plays.
	std::atomic<bool> hasPlayedSinceStart{false};

	// Visualisation timing. time: seconds of processed audio at the start of the current slice
	// (audio thread). vizTime: the time the last block step recorded for the "viz-data" reply.
	// frameRate: display frames per second in effect for the block; requestedFrameRate: the rate
	// of the editor's last request, copied to frameRate at each block step.
	double time = 0.0;
	std::atomic<double> vizTime{0.0};
	std::atomic<double> frameRate{30.0};
	std::atomic<double> requestedFrameRate{30.0};
	// The instance's visualisation collector, which names itself here at init; modules publish
	// through it.
	CAudioVizCollector* vizCollector = nullptr;
};

} // namespace zem
