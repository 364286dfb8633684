#include "Core/CUpdateNotifier.h"

#include "Core/CUpdateListener.h"

#include <new>

namespace zem {

namespace {

struct CProduct
{
	std::uint64_t high;
	std::uint64_t low;
};

CProduct multiply(std::uint64_t a, std::uint64_t b)
{
	const unsigned __int128 product = static_cast<unsigned __int128>(a) * b;
	return {static_cast<std::uint64_t>(product >> 64), static_cast<std::uint64_t>(product)};
}

} // namespace

int CUpdateNotifier::stripeIndex(const void* address)
{
	const std::uint64_t x = reinterpret_cast<std::uintptr_t>(address) ^ 0x1d2ee0ae40a48dcULL;
	const CProduct first = multiply(x, 0x4ef2e8526fea8bc8ULL);
	const std::uint64_t b = first.high + 0x4ef2e8526fea8bc9ULL;
	const CProduct second = multiply(first.low ^ b, b);
	return static_cast<int>((second.low ^ (b + second.high)) & (kStripeCount - 1));
}

// Built before the first notifier and never destroyed: a static listener built before it may
// still detach while the process exits.
CUpdateNotifier::CStripe& CUpdateNotifier::stripeOf(const void* address)
{
	struct CStripeTable
	{
		CStripe stripes[kStripeCount];
	};
	alignas(CStripeTable) static unsigned char storage[sizeof(CStripeTable)];
	static CStripeTable* const table = new (storage) CStripeTable;
	return table->stripes[stripeIndex(address)];
}

CUpdateNotifier::CUpdateNotifier()
{
	CStripe& stripe = stripeOf(this);
	std::lock_guard guard(stripe.mutex);
	stripe.live.findOrInsert(this);
}

// Leaving the registry and clearing the listeners happen under the stripe lock in one go:
// a listener that detaches or dies takes that lock first, so it either removes itself while
// the notifier is still live or finds it gone after every listener was cleared. The
// listeners' own mutexes are never taken here, which keeps the lock order of attaching
// (listener, stripe, notifier) free of cycles.
CUpdateNotifier::~CUpdateNotifier()
{
	CStripe& stripe = stripeOf(this);
	std::lock_guard stripeGuard(stripe.mutex);
	stripe.live.erase(this);
	std::lock_guard guard(mutex);
	for (ListenerMap::Node& entry : listeners)
		for (ListenerSet::Node& registered : entry.value)
			registered.key->clearNotifier(this);
	listeners.clear();
}

std::int64_t CUpdateNotifier::getUpdateKey(const void* name)
{
	return static_cast<std::int64_t>(reinterpret_cast<std::intptr_t>(name));
}

void CUpdateNotifier::addListener(CUpdateListener* listener, std::int64_t key)
{
	std::lock_guard guard(mutex);
	listeners.findOrInsert(key)->value.findOrInsert(listener);
}

void CUpdateNotifier::removeListener(CUpdateListener* listener, std::int64_t key)
{
	std::lock_guard guard(mutex);
	ListenerMap::Node* entry = listeners.find(key);
	if (entry == nullptr)
		return;
	entry->value.erase(listener);
	if (entry->value.isEmpty())
		listeners.erase(entry);
}

// The set is looked up again after every call, and the walk resumes above the address just
// called: a listener may detach itself or others, or empty the key, from inside onUpdate.
void CUpdateNotifier::notify(const CUpdateInfo* info)
{
	const std::int64_t key = info != nullptr ? info->key : 0;
	std::lock_guard guard(mutex);
	const CUpdateListener* called = nullptr;
	for (;;)
	{
		const ListenerSet* set = listeners.findValue(key);
		if (set == nullptr)
			return;
		CUpdateListener* listener = firstListenerAbove(*set, called);
		if (listener == nullptr)
			return;
		listener->onUpdate(info);
		called = listener;
	}
}

// Null `after` gives the first listener.
CUpdateListener* CUpdateNotifier::firstListenerAbove(const ListenerSet& set, const CUpdateListener* after)
{
	if (after == nullptr)
		return set.isEmpty() ? nullptr : set.first()->key;
	CUpdateListener* best = nullptr;
	ListenerSet::Node* node = set.root();
	while (node != nullptr)
	{
		if (compareKeys<const CUpdateListener*>(node->key, after) > 0)
		{
			best = node->key;
			node = node->leftNode();
		}
		else
			node = node->rightNode();
	}
	return best;
}

int CUpdateNotifier::listenerCount(std::int64_t key)
{
	std::lock_guard guard(mutex);
	const ListenerSet* set = listeners.findValue(key);
	return set != nullptr ? set->count() : 0;
}

int CUpdateNotifier::keyCount()
{
	std::lock_guard guard(mutex);
	return listeners.count();
}

} // namespace zem
