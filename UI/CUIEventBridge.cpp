/*
 * Carries events from the thread that posts them to the main loop. postEvent stores a private copy
 * of the parameters in a locked table and gives the loop its number; handlePostedEvent takes the
 * entry back out and hands the copy to the owner. Whoever removes an entry owns its copy and must
 * delete it, so delivery, a failed post, dropPosted and withdraw cannot free one copy twice.
 */
#include "UI/CUIEventBridge.h"

#include "Audio/CAudioThread.h"
#include "Core/CArray.h"
#include "Core/CAttrMap.h"
#include "Core/CErrorChain.h"
#include "Core/CObjectEventBridgeHandler.h"
#include "Core/CTreeMap.h"
#include "Core/CUnfairLock.h"
#include "Core/CUnfairLockGuard.h"
#include "Core/CZemMemAllocator.h"
#include "Platform/CMainLoop.h"

#include <cassert>

namespace zem {

ZEM_ERROR_SOURCE("UI/CUIEventBridge");

namespace {

struct CPostedEvent
{
	CUIEventBridge* bridge = nullptr;
	CAttrMap* params = nullptr;
};

struct CPostedTable
{
	CUnfairLock lock;
	// Raised before use, so the first event gets 1 and postEvent can read 0 as nothing stored.
	std::uint64_t lastNumber = 0;
	CTreeMap<std::uint64_t, CPostedEvent> events;
};

CPostedTable& postedTable()
{
	static CPostedTable table;
	return table;
}

CAttrMap* takePosted(std::uint64_t number, CUIEventBridge*& bridge)
{
	CPostedTable& table = postedTable();
	CUnfairLockGuard guard(table.lock);
	// Find and erase share one lock, so of two callers with the same number just one gets the
	// copy; the other gets null and its bridge argument stays untouched.
	auto* node = table.events.find(number);
	if (node == nullptr)
		return nullptr;
	CAttrMap* params = node->value.params;
	bridge = node->value.bridge;
	table.events.erase(node);
	return params;
}

bool isPostedFrom(const CAttrMap& params, const CString& sender, const CString& event)
{
	CAttrValue* postedSender = params.findValueCStr("sender");
	CAttrValue* postedEvent = params.findValueCStr("event-name");
	return postedSender != nullptr && postedEvent != nullptr && postedSender->getString() == sender
		&& postedEvent->getString() == event;
}

} // namespace

CUIEventBridge::CUIEventBridge(CObjectEventBridgeHandler* owner) : m_owner(owner)
{
}

CUIEventBridge::~CUIEventBridge()
{
	withdraw();
}

CErrorChain* CUIEventBridge::postEvent(CAttrMap& params)
{
	// The copy allocates: the audio thread hands its news over through its own queues.
	assert(!CAudioThread::isCurrent());
	CMainLoop* loop = CMainLoop::main();
	if (loop == nullptr)
		return ZEM_ERROR(nullptr, "@zemstr_CUIEventBridge_postEvent_NoMainLoop No main loop delivers the event.");

	CAttrMap* copy = zemNew<CAttrMap>(params);
	std::uint64_t number = 0;
	{
		CPostedTable& table = postedTable();
		CUnfairLockGuard guard(table.lock);
		// Tested under the lock that withdraw holds while setting the flag: a post either enters
		// the table before the sweep and is swept, or sees the flag and stores nothing.
		if (!isWithdrawn())
		{
			number = ++table.lastNumber;
			table.events.findOrInsert(number)->value = CPostedEvent{this, copy};
		}
	}
	if (number == 0)
	{
		zemDelete(copy);
		return nullptr;
	}

	if (CErrorChain* error = loop->post(&CUIEventBridge::handlePostedEvent, nullptr, number))
	{
		CUIEventBridge* bridge = nullptr;
		zemDelete(takePosted(number, bridge));
		return ZEM_PASS_UP(error);
	}
	return nullptr;
}

void CUIEventBridge::dropPosted(const CString& sender, const CString& event)
{
	CArray<CAttrMap*> dropped;
	{
		CPostedTable& table = postedTable();
		CUnfairLockGuard guard(table.lock);
		auto* node = table.events.first();
		while (node != nullptr)
		{
			// Read while node is still in the tree, because the erase below removes it.
			auto* next = table.events.next(node);
			if (node->value.bridge == this && isPostedFrom(*node->value.params, sender, event))
			{
				dropped.add(node->value.params);
				table.events.erase(node);
			}
			node = next;
		}
	}
	// Deleted after the lock is released, so posting threads do not wait for it.
	for (CAttrMap* params : dropped)
		zemDelete(params);
}

void CUIEventBridge::withdraw()
{
	CArray<CAttrMap*> dropped;
	{
		CPostedTable& table = postedTable();
		CUnfairLockGuard guard(table.lock);
		m_withdrawn.store(true, std::memory_order_release);
		auto* node = table.events.first();
		while (node != nullptr)
		{
			auto* next = table.events.next(node);
			if (node->value.bridge == this)
			{
				dropped.add(node->value.params);
				table.events.erase(node);
			}
			node = next;
		}
	}
	for (CAttrMap* params : dropped)
		zemDelete(params);
}

CErrorChain* CUIEventBridge::handlePostedEvent(void*, std::uint64_t number)
{
	CUIEventBridge* bridge = nullptr;
	CAttrMap* params = takePosted(number, bridge);
	// The event was dropped or withdrawn while its number waited in the loop, which is no error.
	if (params == nullptr)
		return nullptr;
	CErrorChain* error = bridge->m_owner->onBridgedEvent(*params);
	zemDelete(params);
	return ZEM_PASS_UP(error);
}

int CUIEventBridge::waitingCount()
{
	CPostedTable& table = postedTable();
	CUnfairLockGuard guard(table.lock);
	return table.events.count();
}

} // namespace zem
