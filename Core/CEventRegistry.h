#pragma once

#include "Core/CArray.h"
#include "Core/CAttrMap.h"
#include "Core/CCheckedObject.h"
#include "Core/CEventHandler.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"
#include "Core/CUnfairLock.h"

#include <cstdint>
#include <mutex>
#include <pthread.h>

namespace zem {

class CErrorChain;
class CObject;

// The subscriptions of one tree (an instance or an editor) to named events, by sender full name,
// event name and listener. Senders are named, not held: a subscription may come before the
// sender exists. Owned by the tree's root.
//
// Direct calls run on the raising thread with the sender's entry locked, so the events of one
// sender are delivered one at a time across threads; a handler may raise, subscribe and
// unsubscribe again on the same thread.
class CEventRegistry : public CCheckedObject
{
public:
	CEventRegistry();
	~CEventRegistry() override;
	CEventRegistry(const CEventRegistry&) = delete;
	CEventRegistry& operator=(const CEventRegistry&) = delete;

	std::uint32_t getNumber() const { return m_number; }
	// Any thread: the id an object joining the tree takes.
	std::int32_t drawListenerId();

	void addListener(CObject* listener, const CString& handlerName, const CString& sender, const CString& event,
		const CEventHandler& handler);
	// Also cancels the listener's calls still waiting in the sender's queue.
	void removeListener(CObject* listener, const CString& sender, const CString& event);
	// Listeners on the calling thread are called now unless throughBridges is set; the others
	// get the event later through their bridge. Nobody listening is success.
	[[nodiscard]] CErrorChain* dispatch(
		const CString& sender, const CString& event, CAttrMap& params, bool throughBridges);

	// For code that does not hold the tree: always through the bridges. A registry that is gone
	// is no error (the tree it served was closed).
	[[nodiscard]] static CErrorChain* dispatchByNumber(
		std::uint32_t number, const CString& sender, const CString& event, CAttrMap& params);

	int senderCount();
	int pendingCallCount(const CString& sender);

private:
	struct CListenerRecord
	{
		CEventHandler handler;
		CString handlerName;
	};
	using CEventEntry = CTreeMap<CObject*, CListenerRecord>;

	// A dispatch's parameters, copied when calls of that dispatch outlive it.
	struct CSharedParams
	{
		CAttrMap params;
		int refs = 0;
	};

	struct CPendingCall
	{
		CObject* listener;
		CEventHandler handler;
		pthread_t thread;
		// The parameters of the dispatch that queued the call: the caller's map while that
		// dispatch runs, a shared copy afterwards.
		CAttrMap* params;
		CSharedParams* shared;
		bool cancelled;
		bool run;
	};

	struct CSenderEntry
	{
		std::recursive_mutex mutex;
		// One per listener record plus one per operation in progress; guarded by the registry's
		// mutex, not the entry's.
		int busy = 0;
		CTreeMap<CString, CEventEntry> events;
		CArray<CPendingCall> queue;
		int readPos = 0;

		~CSenderEntry();
	};

	CSenderEntry* acquireEntry(const CString& sender, bool create);
	// Ends an operation; recordChange counts the listener records it added or removed.
	void releaseEntry(const CString& sender, CSenderEntry* entry, int recordChange);
	[[nodiscard]] CErrorChain* collectListeners(
		CSenderEntry& entry, const CString& event, CAttrMap& params, bool throughBridges);
	[[nodiscard]] CErrorChain* runPendingCalls(CSenderEntry& entry);
	static void keepParamsOfLeftCalls(CSenderEntry& entry, CAttrMap& params);
	static void advanceReadPos(CSenderEntry& entry);
	static void dropCallParams(CPendingCall& call);

	std::uint32_t m_number = 0;
	CUnfairLock m_idLock;
	std::int32_t m_nextListenerId = 0;
	std::recursive_mutex m_mutex;
	CTreeMap<CString, CSenderEntry*> m_senders;
};

} // namespace zem
