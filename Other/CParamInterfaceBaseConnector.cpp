/*
 * Runs client commands on the bound base and holds the messages going back to each client until
 * they are fetched. m_mutex guards the base pointer and is taken before the base's interface
 * mutex; m_queueLock guards the queues separately, so a running command does not block fetching.
 * The two protected queue helpers take no lock themselves.
 */
#include "Other/CParamInterfaceBaseConnector.h"

#include "Audio/CParamInterfaceBase.h"
#include "Core/CErrorChain.h"
#include "Core/CUnfairLockGuard.h"

#include <utility>

namespace zem {

ZEM_ERROR_SOURCE("Other/CParamInterfaceBaseConnector");

CParamInterfaceBaseConnector::~CParamInterfaceBaseConnector() = default;

CErrorChain* CParamInterfaceBaseConnector::processClientData(const std::uint8_t* data, std::int32_t size)
{
	std::lock_guard guard(m_mutex);
	if (m_base == nullptr)
		return ZEM_ERROR(nullptr, "@zemstr_CParamInterfaceBaseConnector_processClientData_NoBaseObject No base object defined.");
	// The reader belongs to the base, so the interface mutex is held from repointing it until the
	// event has run.
	std::lock_guard baseGuard(m_base->getInterfaceMutex());
	CMemoryReader& reader = m_base->pointReaderAt(data, size);
	CString command;
	if (CErrorChain* error = reader.readString(command))
		return ZEM_PASS_UP(error);
	return ZEM_PASS_UP(m_base->runEvent(command));
}

void CParamInterfaceBaseConnector::setBase(CParamInterfaceBase* base)
{
	// Waits for a command running on another thread, so once this returns that thread no longer
	// uses the previous base through this connector.
	std::lock_guard guard(m_mutex);
	m_base = base;
}

void CParamInterfaceBaseConnector::runBaseUpdates()
{
	std::lock_guard guard(m_mutex);
	if (m_base == nullptr)
		return;
	std::lock_guard baseGuard(m_base->getInterfaceMutex());
	m_base->runPendingUpdates();
}

bool CParamInterfaceBaseConnector::takeClientData(std::int32_t clientId, CMessage& message)
{
	message.reset(0);
	CUnfairLockGuard guard(m_queueLock);
	CQueue* queue = m_queues.findValue(clientId);
	if (queue == nullptr || queue->head >= queue->messages.count())
		return false;
	message = std::move(*queue->messages[queue->head]);
	// Taking advances head instead of shifting the list. With three messages head goes 1, 2, then
	// reaches 3, and the list is emptied and head restarts at 0.
	if (++queue->head == queue->messages.count())
	{
		queue->messages.clear();
		queue->head = 0;
	}
	return true;
}

int CParamInterfaceBaseConnector::queuedCount(std::int32_t clientId)
{
	CUnfairLockGuard guard(m_queueLock);
	const CQueue* queue = m_queues.findValue(clientId);
	return queue != nullptr ? queue->messages.count() - queue->head : 0;
}

void CParamInterfaceBaseConnector::postClientData(std::int32_t clientId, CMessage& message)
{
	CMessage* stored = m_queues[clientId].messages.addNew();
	*stored = std::move(message);
}

void CParamInterfaceBaseConnector::dropQueue(std::int32_t clientId)
{
	m_queues.erase(clientId);
}

} // namespace zem
