/*
 * Delivers events from named senders to the objects listening to them. A dispatch pins the
 * sender's entry, queues a call for each listener whose bridge belongs to the current thread,
 * posts the event through the bridge for the others, and then runs the queued calls. The registry
 * mutex guards the sender map and the busy counts and is held briefly, while an entry's own
 * recursive mutex stays locked as its handlers run, so they may add or remove listeners or
 * dispatch again. Each registry also has a number in a process-wide table, through which code
 * outside the tree reaches it.
 */
#include "Core/CEventRegistry.h"

#include "Core/CErrorChain.h"
#include "Core/CObject.h"
#include "Core/CObjectEventBridge.h"
#include "Core/CUnfairLockGuard.h"
#include "Core/CZemMemAllocator.h"

namespace zem {

ZEM_ERROR_SOURCE("Core/CEventRegistry");

namespace {

// Registries by number, so that code outside a tree can reach it while it exists.
struct CRegistryTable
{
	std::recursive_mutex mutex;
	std::uint32_t lastNumber = 0;
	CTreeMap<std::uint32_t, CEventRegistry*> registries;
};

CRegistryTable& registryTable()
{
	static CRegistryTable table;
	return table;
}

} // namespace

CEventRegistry::CEventRegistry()
{
	CRegistryTable& table = registryTable();
	std::lock_guard<std::recursive_mutex> guard(table.mutex);
	m_number = ++table.lastNumber;
	table.registries.findOrInsert(m_number)->value = this;
}

CEventRegistry::~CEventRegistry()
{
	{
		// Leaves the table before anything is deleted. The lock waits for a dispatchByNumber
		// running on another thread, and later ones no longer find the number.
		CRegistryTable& table = registryTable();
		std::lock_guard<std::recursive_mutex> guard(table.mutex);
		table.registries.erase(m_number);
	}
	for (auto& sender : m_senders)
		zemDelete(sender.value);
}

CEventRegistry::CSenderEntry::~CSenderEntry()
{
	for (int i = 0; i < queue.count(); ++i)
		dropCallParams(queue[i]);
}

std::int32_t CEventRegistry::drawListenerId()
{
	CUnfairLockGuard guard(m_idLock);
	return m_nextListenerId++;
}

// The busy count is raised under the registry mutex, so the entry cannot be deleted between this
// lookup and the matching releaseEntry, even though the mutex is released in between. Each
// non-null result needs exactly one releaseEntry.
CEventRegistry::CSenderEntry* CEventRegistry::acquireEntry(const CString& sender, bool create)
{
	std::lock_guard<std::recursive_mutex> guard(m_mutex);
	CSenderEntry* entry = nullptr;
	if (create)
	{
		auto* node = m_senders.findOrInsert(sender);
		if (node->value == nullptr)
			node->value = zemNew<CSenderEntry>();
		entry = node->value;
	}
	else
	{
		CSenderEntry* const* found = m_senders.findValue(sender);
		entry = found != nullptr ? *found : nullptr;
	}
	if (entry != nullptr)
		++entry->busy;
	return entry;
}

void CEventRegistry::releaseEntry(const CString& sender, CSenderEntry* entry, int recordChange)
{
	std::lock_guard<std::recursive_mutex> guard(m_mutex);
	// busy counts the listener records plus the calls now using the entry. A first listener takes
	// it from 0 to 1 on acquiring, and releasing with +1 leaves 1. Removing that listener takes it
	// to 2, and releasing with -1 leaves 0, which deletes the entry. If a handler does the
	// removal, the running dispatch still holds one count and the entry lives until it ends.
	entry->busy += recordChange - 1;
	if (entry->busy > 0)
		return;
	m_senders.erase(sender);
	zemDelete(entry);
}

void CEventRegistry::addListener(CObject* listener, const CString& handlerName, const CString& sender,
	const CString& event, const CEventHandler& handler)
{
	CSenderEntry* entry = acquireEntry(sender, true);
	int added = 0;
	{
		std::lock_guard<std::recursive_mutex> guard(entry->mutex);
		CEventEntry& listeners = entry->events.findOrInsert(event)->value;
		const int before = listeners.count();
		CListenerRecord& record = listeners.findOrInsert(listener)->value;
		// 0 when the listener was already bound to this event: its handler is replaced and must
		// not be counted twice.
		added = listeners.count() - before;
		record.handler = handler;
		record.handlerName = handlerName;
	}
	releaseEntry(sender, entry, added);
}

void CEventRegistry::removeListener(CObject* listener, const CString& sender, const CString& event)
{
	CSenderEntry* entry = acquireEntry(sender, false);
	if (entry == nullptr)
		return;
	int removed = 0;
	{
		std::lock_guard<std::recursive_mutex> guard(entry->mutex);
		auto* eventNode = entry->events.find(event);
		if (eventNode != nullptr && eventNode->value.find(listener) != nullptr)
		{
			bool anyLeft = false;
			// Queued calls hold a bare listener pointer, so those not yet run are cancelled before
			// the record goes; otherwise a later dispatch would call an object that may no longer
			// exist.
			for (int i = entry->readPos; i < entry->queue.count(); ++i)
			{
				CPendingCall& call = entry->queue[i];
				if (call.listener == listener && !call.run && !call.cancelled)
				{
					call.cancelled = true;
					dropCallParams(call);
				}
				anyLeft = anyLeft || (!call.run && !call.cancelled);
			}
			if (!anyLeft)
			{
				entry->queue.clear();
				entry->readPos = 0;
			}
			eventNode->value.erase(listener);
			if (eventNode->value.isEmpty())
				entry->events.erase(eventNode);
			removed = 1;
		}
	}
	releaseEntry(sender, entry, -removed);
}

CErrorChain* CEventRegistry::dispatch(const CString& sender, const CString& event, CAttrMap& params, bool throughBridges)
{
	CSenderEntry* entry = acquireEntry(sender, false);
	if (entry == nullptr)
		return nullptr;

	params.findOrInsertCStr("sender")->value.setFromString(sender);
	params.findOrInsertCStr("event-name")->value.setFromString(event);

	CErrorChain* error = nullptr;
	{
		std::lock_guard<std::recursive_mutex> guard(entry->mutex);
		error = collectListeners(*entry, event, params, throughBridges);
		if (error == nullptr)
			error = runPendingCalls(*entry);
		// Also needed after an error: calls still queued point at the caller's params, which may
		// be gone once this function returns.
		keepParamsOfLeftCalls(*entry, params);
	}
	releaseEntry(sender, entry, 0);
	return ZEM_PASS_UP_OBJ(error, sender);
}

CErrorChain* CEventRegistry::collectListeners(
	CSenderEntry& entry, const CString& event, CAttrMap& params, bool throughBridges)
{
	const CEventEntry* listeners = entry.events.findValue(event);
	if (listeners == nullptr)
		return nullptr;
	const pthread_t self = pthread_self();
	for (const auto& record : *listeners)
	{
		CObject* listener = record.key;
		CObject* bridgeObject = listener->findEventBridge();
		if (bridgeObject == nullptr || bridgeObject->getEventBridge() == nullptr)
			continue;
		if (!throughBridges && pthread_equal(bridgeObject->getBridgeThread(), self))
		{
			// Only queued here, as a handler run inside this loop could change the listener map
			// being walked.
			entry.queue.add(CPendingCall{listener, record.value.handler, self, &params, nullptr, false, false});
			continue;
		}
		// The same map is refilled for each posted listener, so these three values describe the
		// latest one.
		params.findOrInsertCStr("listener")->value.setFromString(listener->getFullName());
		params.findOrInsertCStr("listener-id")->value.setInt(listener->getListenerId());
		params.findOrInsertCStr("listener-proc")->value.setFromString(record.value.handlerName);
		if (CErrorChain* error = bridgeObject->getEventBridge()->postEvent(params))
			return ZEM_PASS_UP_OBJ(error, listener->getFullName());
	}
	return nullptr;
}

CErrorChain* CEventRegistry::runPendingCalls(CSenderEntry& entry)
{
	const pthread_t self = pthread_self();
	for (;;)
	{
		int index = -1;
		for (int i = entry.readPos; i < entry.queue.count(); ++i)
		{
			// Calls queued by other threads are passed over; they wait until their own thread
			// dispatches from this sender again.
			const CPendingCall& call = entry.queue[i];
			if (!call.cancelled && !call.run && pthread_equal(call.thread, self))
			{
				index = i;
				break;
			}
		}
		if (index < 0)
			return nullptr;

		// A copy: the handler may grow or empty the queue.
		entry.queue[index].run = true;
		CPendingCall call = entry.queue[index];
		// The copy takes over the slot's reference to the shared params, so the reference is
		// dropped once, after the handler has returned.
		entry.queue[index].shared = nullptr;
		CAttrMap& params = call.shared != nullptr ? call.shared->params : *call.params;
		// The handler may release its listener: nothing of it is read after the call.
		const CString listenerName = call.listener->getFullName();
		CErrorChain* error = call.handler.takesParams
			? (call.handler.paramHandler != nullptr ? call.handler.paramHandler(call.listener, params) : nullptr)
			: (call.handler.handler != nullptr ? call.handler.handler(call.listener) : nullptr);
		dropCallParams(call);
		advanceReadPos(entry);
		if (error != nullptr)
			return ZEM_PASS_UP_OBJ(error, listenerName);
	}
}

void CEventRegistry::keepParamsOfLeftCalls(CSenderEntry& entry, CAttrMap& params)
{
	CSharedParams* shared = nullptr;
	for (int i = entry.readPos; i < entry.queue.count(); ++i)
	{
		CPendingCall& call = entry.queue[i];
		// In a nested dispatch the queue may also hold calls of the outer one. Their params differ
		// and are still alive, so they are left for the outer dispatch to convert.
		if (call.run || call.cancelled || call.shared != nullptr || call.params != &params)
			continue;
		if (shared == nullptr)
		{
			shared = zemNew<CSharedParams>();
			shared->params = params;
		}
		// One copy serves all calls left by this dispatch: three calls give refs 3, and the last
		// one dropped deletes it.
		++shared->refs;
		call.shared = shared;
		call.params = nullptr;
	}
}

void CEventRegistry::advanceReadPos(CSenderEntry& entry)
{
	// Stops at the first call still waiting. With slots run, waiting, run, readPos goes from 0 to
	// 1, and the queue is emptied only once the waiting call is done.
	while (entry.readPos < entry.queue.count()
		&& (entry.queue[entry.readPos].run || entry.queue[entry.readPos].cancelled))
		++entry.readPos;
	if (entry.readPos == entry.queue.count())
	{
		entry.queue.clear();
		entry.readPos = 0;
	}
}

void CEventRegistry::dropCallParams(CPendingCall& call)
{
	if (call.shared != nullptr && --call.shared->refs == 0)
		zemDelete(call.shared);
	call.shared = nullptr;
}

CErrorChain* CEventRegistry::dispatchByNumber(
	std::uint32_t number, const CString& sender, const CString& event, CAttrMap& params)
{
	CRegistryTable& table = registryTable();
	// Held for the whole dispatch, so the registry cannot be destroyed by another thread while its
	// handlers or bridges are at work.
	std::lock_guard<std::recursive_mutex> guard(table.mutex);
	CEventRegistry* const* registry = table.registries.findValue(number);
	if (registry == nullptr)
		return nullptr;
	return ZEM_PASS_UP((*registry)->dispatch(sender, event, params, true));
}

int CEventRegistry::senderCount()
{
	std::lock_guard<std::recursive_mutex> guard(m_mutex);
	return m_senders.count();
}

int CEventRegistry::pendingCallCount(const CString& sender)
{
	CSenderEntry* entry = acquireEntry(sender, false);
	if (entry == nullptr)
		return 0;
	int count = 0;
	{
		std::lock_guard<std::recursive_mutex> guard(entry->mutex);
		for (int i = entry->readPos; i < entry->queue.count(); ++i)
			count += !entry->queue[i].run && !entry->queue[i].cancelled;
	}
	releaseEntry(sender, entry, 0);
	return count;
}

} // namespace zem
