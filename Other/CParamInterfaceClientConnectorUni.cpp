/*
 * Links an editor to the base connector in its own process: init finds that connector and
 * registers, commands go out as direct calls, and answers come back when the timer or a caller
 * polls. m_baseConnector is null while unconnected, which makes sending fail and polling do
 * nothing. Either side may go first, so the pointer is atomic and is cleared by unregister or by
 * the dying base connector.
 */
#include "Other/CParamInterfaceClientConnectorUni.h"

#include "Core/CErrorChain.h"
#include "Core/CLogWriter.h"
#include "Other/CParamInterfaceBaseConnectorUni.h"

namespace zem {

ZEM_ERROR_SOURCE("Other/CParamInterfaceClientConnectorUni");

CParamInterfaceClientConnectorUni::~CParamInterfaceClientConnectorUni()
{
	unregister();
}

CErrorChain* CParamInterfaceClientConnectorUni::init()
{
	if (CErrorChain* error = CParamInterfaceClientConnector::init())
		return ZEM_PASS_UP_OBJ(error, getFullName());
	CParamInterfaceBaseConnectorUni* connector = nullptr;
	bool hasInstance = false;
	if (CErrorChain* error = findBaseConnector(connector, hasInstance))
	{
		// A lookup failure is an error only when an instance exists; otherwise it is released and
		// init succeeds.
		if (hasInstance)
			return ZEM_PASS_UP_OBJ(error, getFullName());
		// An editor may open without an instance (a host's view before its controller has one,
		// the editor on its own): it stays unconnected, and every parameter it shows inactive.
		CErrorChain::release(error);
		writeLogNamed("No instance: the editor's parameter connection stays unconnected", getFullName());
		return nullptr;
	}
	// The id is set before the pointer is published, so a thread that loads the pointer with
	// acquire also sees the id.
	m_clientId = connector->registerClient(this);
	m_baseConnector.store(connector, std::memory_order_release);
	return nullptr;
}

// The instance root comes through a slot because the editor tree may outlive one instance
// object and be built before the slot is filled.
CErrorChain* CParamInterfaceClientConnectorUni::findBaseConnector(CParamInterfaceBaseConnectorUni*& connector, bool& hasInstance)
{
	CObject* root = getScopeRoot();
	auto* const* slot = static_cast<CObject* const*>(root->getAttrPtr("BaseConnectorRootPtr"));
	hasInstance = slot != nullptr && *slot != nullptr;
	if (hasInstance)
		root = *slot;
	// Without an instance the search still runs, from the scope root, and can succeed there.
	return ZEM_PASS_UP(root->findObjectChecked(getAttrString("base-connector"), connector));
}

void CParamInterfaceClientConnectorUni::detachFromParent()
{
	unregister();
	CParamInterfaceClientConnector::detachFromParent();
}

void CParamInterfaceClientConnectorUni::unregister()
{
	// The exchange hands the pointer to one caller, so the destructor does nothing after a detach
	// or after the base connector was forgotten.
	CParamInterfaceBaseConnectorUni* connector = m_baseConnector.exchange(nullptr, std::memory_order_acq_rel);
	if (connector != nullptr)
		connector->unregisterClient(m_clientId);
}

void CParamInterfaceClientConnectorUni::forgetBaseConnector(const CParamInterfaceBaseConnectorUni* connector)
{
	CParamInterfaceBaseConnectorUni* expected = const_cast<CParamInterfaceBaseConnectorUni*>(connector);
	// Clears the pointer only if it still names the connector being destroyed. No lock is taken
	// here, as the caller already holds its queue lock.
	m_baseConnector.compare_exchange_strong(expected, nullptr, std::memory_order_acq_rel);
}

bool CParamInterfaceClientConnectorUni::sendBaseData(const CMessage& message)
{
	CParamInterfaceBaseConnectorUni* connector = getBaseConnector();
	if (connector == nullptr)
		return false;
	CErrorChain* error = connector->processClientData(message.data(), message.size());
	if (error == nullptr)
		return true;
	CErrorChain::release(error);
	return false;
}

void CParamInterfaceClientConnectorUni::pollBaseData()
{
	CParamInterfaceBaseConnectorUni* connector = getBaseConnector();
	if (connector == nullptr)
		return;
	// Runs before the fetch so that messages the base queues for this client now are picked up by
	// this same poll.
	connector->runBaseUpdates();
	CMessage message;
	bool fetched = false;
	while (connector->takeClientData(m_clientId, message))
	{
		appendBaseData(message);
		fetched = true;
	}
	// An empty poll raises no event.
	if (fetched)
		raiseProcessBaseData();
}

CErrorChain* CParamInterfaceClientConnectorUni::attrFps(CAttrValue& value)
{
	const double fps = value.getDouble();
	if (m_timer != nullptr)
		return ZEM_PASS_UP_OBJ(m_timer->setAttrDouble(CString("fps"), fps, true), getFullName());
	CAttrMap attrs;
	attrs.findOrInsertCStr("fps")->value.setDouble(fps);
	CObject* timer = nullptr;
	CErrorChain* error = createChild(timer, getAttrString("timer-tag"), CString("timer"), false, &attrs);
	// Once attached the child belongs to the tree, also when a later step failed.
	m_timer = timer;
	// m_timer is set before this return, so if a child was created, a later call retunes it
	// instead of creating a second one.
	if (error != nullptr)
		return ZEM_PASS_UP_OBJ(error, getFullName());
	listenObject(timer->getFullName(), CString("tick"), CString("timer"));
	return nullptr;
}

CErrorChain* CParamInterfaceClientConnectorUni::onTimer()
{
	// Dispatch errors are logged where the event is raised, so none is left to return here.
	pollBaseData();
	return nullptr;
}

} // namespace zem
