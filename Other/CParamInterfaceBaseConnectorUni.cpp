/*
 * Delivers messages to editors in the same process by placing them in the queue of each addressed
 * client. The client map and the queues share m_queueLock, so registration, sending and removal
 * cannot interleave.
 */
#include "Other/CParamInterfaceBaseConnectorUni.h"

#include "Core/CUnfairLockGuard.h"
#include "Other/CParamInterfaceClientConnectorUni.h"

namespace zem {

CParamInterfaceBaseConnectorUni::~CParamInterfaceBaseConnectorUni()
{
	CUnfairLockGuard guard(m_queueLock);
	for (auto& entry : m_clients)
		entry.value->forgetBaseConnector(this);
	m_clients.clear();
}

void CParamInterfaceBaseConnectorUni::sendClientData(std::int32_t clientId, CMessage& message)
{
	CUnfairLockGuard guard(m_queueLock);
	if (clientId != kAllClients)
	{
		// Without this test, posting to an unknown id would add a message that no client fetches.
		if (m_clients.contains(clientId))
			postClientData(clientId, message);
		return;
	}
	const auto* last = m_clients.last();
	for (auto& entry : m_clients)
	{
		// The original is moved into the last queue, so three clients cost two copies.
		if (&entry == last)
		{
			postClientData(entry.key, message);
			break;
		}
		CMessage copy(message);
		postClientData(entry.key, copy);
	}
}

std::int32_t CParamInterfaceBaseConnectorUni::registerClient(CParamInterfaceClientConnectorUni* client)
{
	CUnfairLockGuard guard(m_queueLock);
	++m_lastClientNumber;
	m_clients[m_lastClientNumber] = client;
	return m_lastClientNumber;
}

void CParamInterfaceBaseConnectorUni::unregisterClient(std::int32_t clientId)
{
	CUnfairLockGuard guard(m_queueLock);
	// Client and queue go under one lock, so no sender can queue in between.
	m_clients.erase(clientId);
	dropQueue(clientId);
}

int CParamInterfaceBaseConnectorUni::getClientCount()
{
	CUnfairLockGuard guard(m_queueLock);
	return m_clients.count();
}

} // namespace zem
