#pragma once

#include "Core/CBuffer.h"
#include "Core/CObject.h"
#include "Core/CPtrList.h"
#include "Core/CTreeMap.h"
#include "Core/CUnfairLock.h"

#include <cstdint>
#include <mutex>

namespace zem {

class CParamInterfaceBase;

// The audio side's end of the transport between the interface base and its editor clients.
// Commands from a client run on the base at once, one at a time under the connector mutex and
// the base's interface mutex; answers and notifications wait in one queue per client until
// that client fetches them. Senders never wait for an editor: the queue lock is a spin lock
// held only for list and map updates.
class CParamInterfaceBaseConnector : public CObject
{
public:
	using CMessage = CBuffer<std::uint8_t>;
	// The client id that addresses every registered client.
	static constexpr std::int32_t kAllClients = -1;

	CParamInterfaceBaseConnector() = default;
	~CParamInterfaceBaseConnector() override;

	// Any thread (never the audio thread: queuing allocates). Hands a message to one client, or
	// to every client for kAllClients, taking its storage over; unknown clients drop it.
	virtual void sendClientData(std::int32_t clientId, CMessage& message) = 0;
	// The sender's thread (the editor's main thread). Runs the command in the bytes on the base.
	[[nodiscard]] virtual CErrorChain* processClientData(const std::uint8_t* data, std::int32_t size);

	// Main thread: the base binds itself at the end of its init and unbinds (null) in deinit.
	void setBase(CParamInterfaceBase* base);
	// Main thread: lets the base send what the audio thread only marked (see
	// CParamInterfaceBase::runPendingUpdates). Nothing without a base.
	void runBaseUpdates();
	// Main thread: the client's oldest queued message moved into message (previous storage
	// freed); false and an empty message when there is none.
	bool takeClientData(std::int32_t clientId, CMessage& message);
	// Messages waiting for a client (tests and diagnostics).
	int queuedCount(std::int32_t clientId);

protected:
	// A client's messages in arrival order; those before head are taken already.
	struct CQueue
	{
		CPtrList<CMessage> messages;
		std::int32_t head = 0;
	};

	// Queue lock held.
	void postClientData(std::int32_t clientId, CMessage& message);
	void dropQueue(std::int32_t clientId);

	CUnfairLock m_queueLock;
	CTreeMap<std::int32_t, CQueue> m_queues;
	std::recursive_mutex m_mutex;
	CParamInterfaceBase* m_base = nullptr;
};

} // namespace zem
