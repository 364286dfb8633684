#include "Core/CUpdateListener.h"

#include "Core/CUpdateNotifier.h"

namespace zem {

CUpdateListener::~CUpdateListener()
{
	std::lock_guard guard(mutex);
	detachLocked();
}

void CUpdateListener::setNotifier(CUpdateNotifier* newNotifier, const void* name)
{
	std::lock_guard guard(mutex);
	detachLocked();
	// Stored before the stripe is taken, so a notifier dying right after the attach finds it.
	notifier.store(newNotifier, std::memory_order_release);
	if (newNotifier == nullptr)
		return;
	CUpdateNotifier::CStripe& stripe = CUpdateNotifier::stripeOf(newNotifier);
	std::lock_guard stripeGuard(stripe.mutex);
	if (!CUpdateNotifier::isLive(stripe, newNotifier))
		return;
	const std::int64_t newKey = newNotifier->getUpdateKey(name);
	key.store(newKey, std::memory_order_relaxed);
	newNotifier->addListener(this, newKey);
}

void CUpdateListener::clearNotifier(const CUpdateNotifier* from)
{
	CUpdateNotifier* expected = const_cast<CUpdateNotifier*>(from);
	notifier.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
}

// Only the address is used until the registry confirms a notifier lives there.
void CUpdateListener::detachLocked()
{
	CUpdateNotifier* old = notifier.load(std::memory_order_acquire);
	if (old == nullptr)
		return;
	CUpdateNotifier::CStripe& stripe = CUpdateNotifier::stripeOf(old);
	std::lock_guard stripeGuard(stripe.mutex);
	if (CUpdateNotifier::isLive(stripe, old))
		old->removeListener(this, key.load(std::memory_order_relaxed));
}

} // namespace zem
