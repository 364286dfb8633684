#pragma once

#include "Core/CCheckedObject.h"
#include "Core/CString.h"

#include <atomic>
#include <cstdint>

namespace zem {

class CAudioParam;
class CAudioVizCollector;
class CAudioVizQueue;

// One visualisation stream of an instance, named by the full path of the module that produces
// it. It lives in the collector's map as long as the collector, so its address never changes.
// The counts are written by the audio thread only; listener changes from other threads wait in
// pendingDelta until the next block step.
class CAudioVizEntry : public CCheckedObject
{
public:
	static constexpr std::int32_t kGroupCount = 8;

	CAudioVizEntry() = default;
	~CAudioVizEntry() override;
	CAudioVizEntry(const CAudioVizEntry&) = delete;
	CAudioVizEntry& operator=(const CAudioVizEntry&) = delete;

	CAudioVizCollector* owner = nullptr;
	// Every listener of the stream; never below 0.
	std::int32_t listenerCount = 0;
	// The part of listenerCount that comes through export slots.
	std::int32_t exportListenerCount = 0;
	std::int32_t groupExportListeners[kGroupCount] = {};
	// The key of the entry's node in the collector's map.
	const CString* name = nullptr;
	// "<name>-enable", resolved with the entry so that the audio thread only writes it.
	CAudioParam* enableParam = nullptr;
	// Packets waiting for the next request; made with the entry at full size.
	CAudioVizQueue* queue = nullptr;
	// Client listeners added (+) and removed (-) since the last block step.
	std::atomic<std::int32_t> pendingDelta{0};
	// The collector's list of all entries, newest first; read without a lock.
	CAudioVizEntry* nextEntry = nullptr;
};

} // namespace zem
