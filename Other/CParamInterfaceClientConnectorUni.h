#pragma once

#include "Other/CParamInterfaceClientConnector.h"

#include <atomic>

namespace zem {

class CParamInterfaceBaseConnectorUni;

// "other:param-interface-client-connector-uni": the client connector of an editor in the
// instance's process. At init it finds the base connector ("base-connector", a path from the
// instance root that the name-scope object's "BaseConnectorRootPtr" slot holds, else from the
// name-scope object) and registers; an editor without an instance stays unconnected (one log
// line; nothing is sent or received). A child timer ("timer-tag", rate "fps") fetches the
// queued messages on the editor's main thread.
class CParamInterfaceClientConnectorUni : public CParamInterfaceClientConnector
{
public:
	CParamInterfaceClientConnectorUni() = default;
	~CParamInterfaceClientConnectorUni() override;

	[[nodiscard]] CErrorChain* init() override;
	// Unregisters from the base connector (its queue goes with it).
	void detachFromParent() override;

	// Main thread. False when the command failed (the base's error is dropped) or the base
	// connector is gone.
	bool sendBaseData(const CMessage& message) override;
	// Main thread: lets the base send what the audio thread marked, then moves every message
	// queued for this client, oldest first, into the pending list and dispatches them as one
	// batch.
	void pollBaseData() override;

	// "fps": creates the timer child on first use, retunes it afterwards.
	[[nodiscard]] virtual CErrorChain* attrFps(CAttrValue& value);
	// "timer": the timer's tick.
	[[nodiscard]] virtual CErrorChain* onTimer();

	// Called by a base connector being destroyed, under its queue lock.
	void forgetBaseConnector(const CParamInterfaceBaseConnectorUni* connector);
	CParamInterfaceBaseConnectorUni* getBaseConnector() const { return m_baseConnector.load(std::memory_order_acquire); }
	CObject* getTimer() const { return m_timer; }

private:
	// hasInstance: the name-scope object's slot holds an instance root (a base connector
	// missing there is an error; without one the editor opens unconnected).
	[[nodiscard]] CErrorChain* findBaseConnector(CParamInterfaceBaseConnectorUni*& connector, bool& hasInstance);
	void unregister();

	std::atomic<CParamInterfaceBaseConnectorUni*> m_baseConnector{nullptr};
	CObject* m_timer = nullptr;
};

} // namespace zem
