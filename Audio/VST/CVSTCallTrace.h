#pragma once

#include <atomic>
#include <cstdint>

namespace zem {

// A log of the host's calls into the plug-in, for finding out what a host does around a fault
// (which calls, in which order, at which block, on which thread). Off unless the environment
// variable ZEM_VST3_TRACE names a file when the first instance initializes; then every record
// goes to that file, one line each, with the time (the monotonic clock's, in seconds), the thread,
// the instance and its block count.
//
// Records are written lock-free into a ring reserved when the log is switched on, so that the
// audio thread can write them too (no allocation, no lock, no system call); a thread that may
// block writes them out to the file (the instances' timer ticks and terminate). A ring that
// fills before it is written out loses the newest records, and says how many. The file is
// appended to only when it is a regular file, one whole line per write, up to 64 MB (see
// CVSTTraceFile); then the log stops.
class CVSTCallTrace final
{
public:
	enum EEvent : std::int32_t
	{
		kInitialize,
		kTerminate,
		kSetupProcessing, // a: max samples per block, b: process mode
		kSetActive, // a: state, b: 0 on entry, 1 on return
		kSetProcessing, // a: state, b: 0 on entry, 1 on return
		kProcess, // a: samples, b: outcome (EProcessOutcome)
		kProcessParameters, // a: parameter queues in the block, b: 1 when the program's is one of them
		kBlockLatencyChange, // a: latency before the block, b: after
		kGetLatency, // a: the latency answered
		kSetParamNormalized, // a: id, b: value in millionths
		kSetParamNormalizedDone, // a: id, b: microseconds the call took
		kRestartComponent, // a: flags, b: 0 before the host's call, 1 after
		kSetState, // a: 0 component, 1 controller
		kParameterPoint, // a: id, b: sample offset * 10^7 + value in millionths (one per point of a block's queues)
		kProcessMode, // a: the block's process mode, b: the block's before (logged where it changes)
		kCount
	};
	enum EProcessOutcome : std::int32_t
	{
		kRanGraph = 0,
		kSilenceGraphTaken = 1,
		kSilenceInactive = 2,
		kSilenceNoInstance = 3,
		kNoAudio = 4
	};

	// Main thread: switches the log on when the environment asks for it (once per process).
	static void enableFromEnvironment();
	// Any thread, real-time safe.
	static bool isOn() { return s_ring.load(std::memory_order_relaxed) != nullptr; }
	static void note(EEvent event, const void* instance, std::int64_t block, std::int64_t a = 0, std::int64_t b = 0)
	{
		if (isOn())
			write(event, instance, block, a, b);
	}
	// A thread that may block: the records so far go to the file.
	static void flush();

private:
	struct CRecord;
	static void write(EEvent event, const void* instance, std::int64_t block, std::int64_t a, std::int64_t b);
	// With the flush lock: false once the file takes no more lines.
	static bool writeLine(const char* line, int length);
	static std::atomic<CRecord*> s_ring;
};

} // namespace zem
