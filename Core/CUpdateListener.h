#pragma once

#include "Core/CCheckedObject.h"
#include "Core/CUpdateInfo.h"

#include <atomic>
#include <cstdint>
#include <mutex>

namespace zem {

class CUpdateNotifier;

// Receives the updates of one key of one notifier. Holds only the notifier's address and
// checks it against the registry of live notifiers before every use, so detaching from a
// notifier that is already gone is safe.
//
// A listener that another thread may notify while it is being destroyed detaches
// (setNotifier(nullptr)) in its most derived destructor: once that returns, no notify is
// inside its onUpdate and none will reach it.
class CUpdateListener : public CCheckedObject
{
public:
	CUpdateListener() = default;
	~CUpdateListener() override;
	CUpdateListener(const CUpdateListener&) = delete;
	CUpdateListener& operator=(const CUpdateListener&) = delete;

	// Runs on the notifying thread with the notifier's mutex held. Detaching listeners from
	// here keeps the notify loop valid, but it takes a listener's mutex inside the notifier's:
	// only do so for listeners that no other thread attaches or detaches at the same time.
	virtual void onUpdate(const CUpdateInfo* info) = 0;

	// Detaches from the current notifier, then attaches under the key the new notifier gives
	// for `name`. Null only detaches. A notifier that is not live is remembered but not joined.
	void setNotifier(CUpdateNotifier* newNotifier, const void* name = nullptr);

	// Called by a dying notifier: forgets it, unless the listener has moved on meanwhile.
	void clearNotifier(const CUpdateNotifier* from);

	CUpdateNotifier* getNotifier() const { return notifier.load(std::memory_order_acquire); }
	std::int64_t getKey() const { return key.load(std::memory_order_relaxed); }

private:
	void detachLocked();

	std::recursive_mutex mutex;
	// Written under `mutex`, or by the dying notifier under its stripe while the listener is
	// registered with it.
	std::atomic<CUpdateNotifier*> notifier{nullptr};
	std::atomic<std::int64_t> key{0};
};

} // namespace zem
