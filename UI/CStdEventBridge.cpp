/*
 * Creates and owns the CUIEventBridge behind the tree's event bridge, and withdraws it before the
 * base class shuts down.
 */
#include "UI/CStdEventBridge.h"

#include "Core/CZemMemAllocator.h"
#include "UI/CUIEventBridge.h"

namespace zem {

CStdEventBridge::CStdEventBridge() : m_bridge(zemNew<CUIEventBridge>(this))
{
	becomeEventBridge(m_bridge);
}

CStdEventBridge::~CStdEventBridge()
{
	zemDelete(m_bridge);
}

CErrorChain* CStdEventBridge::deinit()
{
	m_bridge->withdraw();
	return CObjectEventBridgeHandler::deinit();
}

} // namespace zem
