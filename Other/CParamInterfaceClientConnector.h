#pragma once

#include "Core/CBuffer.h"
#include "Core/CObject.h"
#include "Core/CPtrList.h"
#include "Core/CUnfairLock.h"

#include <cstdint>
#include <mutex>

namespace zem {

class CParamInterfaceClient;

// The editor's end of the transport to the interface base. Messages from the audio side are
// fetched into a pending list and dispatched to the client on the editor's main thread, in
// arrival order, through the connector's own event "process-base-data-proxy".
class CParamInterfaceClientConnector : public CObject
{
public:
	using CMessage = CBuffer<std::uint8_t>;

	CParamInterfaceClientConnector() = default;
	~CParamInterfaceClientConnector() override;

	// Listens to its own "process-base-data-proxy" with its "process-base-data" handler.
	[[nodiscard]] CErrorChain* init() override;

	// Main thread. The client binds itself in its init (and gets the client id back) and
	// unbinds in its deinit.
	std::int32_t setClient(CParamInterfaceClient* client);
	void clearClient();
	std::int32_t getClientId() const { return m_clientId; }

	// Main thread. Runs the command on the base; false when that failed or no base is reached.
	virtual bool sendBaseData(const CMessage& message) = 0;
	// Main thread: fetches the messages waiting for this client. Nothing here.
	virtual void pollBaseData() {}
	// "process-base-data", main thread: dispatches the pending messages to the client. The first
	// failure ends the batch; the messages behind it are dropped.
	[[nodiscard]] virtual CErrorChain* onProcessBaseData();
	// Main thread: fetches and dispatches at once what waits for this client, for a caller that
	// acts on the base's latest answers (a write's echo, the undo position after a new step).
	[[nodiscard]] CErrorChain* deliverPending();

	// Main thread: appends a fetched message (storage taken over) and raises
	// "process-base-data-proxy"; a dispatch error is logged.
	void queueBaseData(CMessage& message);

protected:
	// The parts of queueBaseData: a poll appends every fetched message first and raises once,
	// so that the messages of one poll form one batch.
	void appendBaseData(CMessage& message);
	void raiseProcessBaseData();

	std::int32_t m_clientId = 0;
	std::recursive_mutex m_mutex;
	CParamInterfaceClient* m_client = nullptr;
	CUnfairLock m_pendingLock;
	// Created on demand; null when nothing waits.
	CPtrList<CMessage>* m_pending = nullptr;
};

} // namespace zem
