/*
 * Collects messages from the audio side in a pending list and dispatches them to the bound client
 * as a batch. Appending and raising the event are separate steps, so several messages can share
 * one dispatch. m_pendingLock covers just the list pointer and its appends, while m_mutex covers
 * the client during dispatch.
 */
#include "Other/CParamInterfaceClientConnector.h"

#include "Audio/CParamInterfaceClient.h"
#include "Core/CErrorChain.h"
#include "Core/CUnfairLockGuard.h"

#include <utility>

namespace zem {

ZEM_ERROR_SOURCE("Other/CParamInterfaceClientConnector");

CParamInterfaceClientConnector::~CParamInterfaceClientConnector()
{
	zemDelete(m_pending);
}

CErrorChain* CParamInterfaceClientConnector::init()
{
	if (CErrorChain* error = CObject::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	listenObject(getFullName(), CString("process-base-data-proxy"), CString("process-base-data"));
	return nullptr;
}

std::int32_t CParamInterfaceClientConnector::setClient(CParamInterfaceClient* client)
{
	std::lock_guard guard(m_mutex);
	m_client = client;
	return m_clientId;
}

void CParamInterfaceClientConnector::clearClient()
{
	std::lock_guard guard(m_mutex);
	m_client = nullptr;
}

void CParamInterfaceClientConnector::queueBaseData(CMessage& message)
{
	appendBaseData(message);
	raiseProcessBaseData();
}

void CParamInterfaceClientConnector::appendBaseData(CMessage& message)
{
	CUnfairLockGuard guard(m_pendingLock);
	if (m_pending == nullptr)
		m_pending = zemNew<CPtrList<CMessage>>();
	*m_pending->addNew() = std::move(message);
}

void CParamInterfaceClientConnector::raiseProcessBaseData()
{
	CErrorChain::logAndRelease(ZEM_PASS_UP_OBJ(raiseEvent(CString("process-base-data-proxy"), false), getFullName()));
}

CErrorChain* CParamInterfaceClientConnector::deliverPending()
{
	// Whatever is still pending after the poll is dispatched by the second call, which returns
	// null when the list is already gone.
	pollBaseData();
	return onProcessBaseData();
}

CErrorChain* CParamInterfaceClientConnector::onProcessBaseData()
{
	CPtrList<CMessage>* batch = nullptr;
	{
		CUnfairLockGuard guard(m_pendingLock);
		// The whole list is detached under the lock and dispatched without it. Messages appended
		// meanwhile start a new list and leave the batch being iterated alone.
		std::swap(batch, m_pending);
	}
	if (batch == nullptr)
		return nullptr;
	CErrorChain* error = nullptr;
	{
		std::lock_guard guard(m_mutex);
		if (m_client == nullptr)
		{
			error = ZEM_ERROR_OBJ(nullptr, getFullName(),
				"@zemstr_CParamInterfaceClientConnector_onProcessBaseData_NoClientObject No client object defined.");
		}
		else
		{
			// Taken inside m_mutex, so clearClient on another thread waits until the batch is
			// finished.
			std::lock_guard clientGuard(m_client->getMessageMutex());
			for (const CMessage* message : *batch)
			{
				error = ZEM_PASS_UP_OBJ(m_client->dispatchMessage(message->data(), message->size()), getFullName());
				if (error != nullptr)
					break;
			}
		}
	}
	zemDelete(batch);
	return error;
}

} // namespace zem
