#pragma once

#include "Audio/Processes/CModTriode2Module.h"

#include <atomic>
#include <cstdint>

namespace zem {

// Searches the triode stages' rest states on a thread of its own, so that no search runs on the
// audio thread. The audio thread posts the settings of a stage it prepares into one of a fixed
// set of records and later takes the result back; neither side waits for the other, and the
// audio thread never allocates, locks or wakes a thread (the worker looks for work every
// 2 ms while it is idle). One worker serves the whole process while any "audio:modTriode2"
// definition exists.
class CModTriode2Preparer
{
public:
	using CSettings = CModTriode2Module::CRestSettings;
	using CResult = CModTriode2Module::CRestResult;

	static constexpr std::int32_t kRecordCount = 64;

	// Main thread: the first acquire starts the worker; the last release stops and joins it.
	static void acquire();
	static void release();
	// Main thread: the module ends (its last exit, its unload) while definitions may still hold
	// the worker: it stops and is joined. Resuming (the module is entered again) runs it again
	// for the definitions that hold it; a search posted meanwhile waits for it.
	static void halt();
	static void resume();
	static bool isRunning();

	// Audio thread: a ticket for the search of `settings`, or -1 while every record is taken.
	static std::int32_t post(const CSettings& settings);
	// Audio thread: whether the ticket's search has ended; the result is copied out and the
	// ticket is spent.
	static bool take(std::int32_t ticket, CResult& result);
	// Audio thread: the ticket's result is no longer wanted (its record is freed once the worker
	// has let go of it).
	static void abandon(std::int32_t ticket);

	// Any thread but the audio thread (tests, the editor): waits until no search is posted or
	// running, at most `seconds`; false on the time-out.
	static bool waitIdle(double seconds);
};

} // namespace zem
