#pragma once

#include "Core/CCheckedObject.h"
#include "Core/CTreeMap.h"
#include "Core/CUpdateInfo.h"

#include <cstdint>
#include <mutex>

namespace zem {

class CUpdateListener;

// Keeps, per update key, the listeners to call when an update of that key is notified.
// Live notifiers are recorded in a process-wide registry split into 64 stripes, so that a
// listener holding only the address of a notifier that may be gone can check it first.
class CUpdateNotifier : public CCheckedObject
{
public:
	static constexpr int kStripeCount = 64;

	using ListenerSet = CTreeMap<CUpdateListener*, std::int32_t>;
	using ListenerMap = CTreeMap<std::int64_t, ListenerSet>;

	CUpdateNotifier();
	~CUpdateNotifier() override;
	CUpdateNotifier(const CUpdateNotifier&) = delete;
	CUpdateNotifier& operator=(const CUpdateNotifier&) = delete;

	// Key of the listeners that name `name`. The base takes the name's value itself.
	virtual std::int64_t getUpdateKey(const void* name);

	void addListener(CUpdateListener* listener, std::int64_t key);
	void removeListener(CUpdateListener* listener, std::int64_t key);

	// Calls every listener of the record's key (0 for a null record) in ascending address
	// order, synchronously, with `mutex` held. A listener may detach itself or others meanwhile.
	void notify(const CUpdateInfo* info);

	// For callers that must not wait (the audio thread): takes the mutex notify uses only when it
	// is free, so a notify inside the hold cannot wait either. Recursive.
	bool tryHoldNotify() { return mutex.try_lock(); }
	void releaseNotify() { mutex.unlock(); }

	// Number of listeners registered under a key, and of keys with listeners.
	int listenerCount(std::int64_t key);
	int keyCount();

	static int stripeIndex(const void* address);

private:
	friend class CUpdateListener;

	struct CStripe
	{
		std::recursive_mutex mutex;
		CTreeMap<const CUpdateNotifier*, std::int32_t> live;
	};

	// The registry's stripe of an address.
	static CStripe& stripeOf(const void* address);
	// Call with the address's stripe locked.
	static bool isLive(CStripe& stripe, const void* address) { return stripe.live.contains(static_cast<const CUpdateNotifier*>(address)); }

	static CUpdateListener* firstListenerAbove(const ListenerSet& set, const CUpdateListener* after);

	std::recursive_mutex mutex;
	ListenerMap listeners;
};

} // namespace zem
