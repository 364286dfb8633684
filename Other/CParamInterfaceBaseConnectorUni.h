#pragma once

#include "Other/CParamInterfaceBaseConnector.h"

#include <cstdint>

namespace zem {

class CParamInterfaceClientConnectorUni;

// "other:param-interface-base-connector-uni": the base connector for editors in this process.
// Client connectors register with it and get ids 0, 1, 2... that are never reused.
class CParamInterfaceBaseConnectorUni : public CParamInterfaceBaseConnector
{
public:
	CParamInterfaceBaseConnectorUni() = default;
	// Hosts tear the instance down before or after its editors: clients still registered
	// forget this connector, so their later sends fail instead of reaching freed memory.
	~CParamInterfaceBaseConnectorUni() override;

	// Any thread. Id kAllClients: a copy for every registered client in ascending id order but
	// the last, which gets the message itself; none registered: dropped.
	void sendClientData(std::int32_t clientId, CMessage& message) override;

	// Main thread, from the client connector's init and detach. Unregistering drops the queue
	// with whatever it still holds; an unknown id changes nothing.
	std::int32_t registerClient(CParamInterfaceClientConnectorUni* client);
	void unregisterClient(std::int32_t clientId);

	// The first client to connect gets 0.
	std::int32_t getLastClientNumber() const { return m_lastClientNumber; }
	int getClientCount();

private:
	std::int32_t m_lastClientNumber = -1;
	CTreeMap<std::int32_t, CParamInterfaceClientConnectorUni*> m_clients;
};

} // namespace zem
