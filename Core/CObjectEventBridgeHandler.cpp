#include "Core/CObjectEventBridgeHandler.h"

namespace zem {

ZEM_ERROR_SOURCE("Core/CObjectEventBridgeHandler");

CErrorChain* CObjectEventBridgeHandler::onBridgedEvent(CAttrMap& params)
{
	CAttrValue* listenerName = params.findValueCStr("listener");
	CAttrValue* listenerId = params.findValueCStr("listener-id");
	CAttrValue* proc = params.findValueCStr("listener-proc");
	if (listenerName == nullptr || listenerId == nullptr || proc == nullptr)
		return nullptr;
	CObject* listener = findObject(listenerName->getString());
	if (listener == nullptr || listener->getListenerId() != listenerId->getInt())
		return nullptr;
	// The name is copied: the handler may change the parameters it is given.
	const CString procName(proc->getString());
	// The listener's handler may release this object too, when it releases an ancestor.
	const CString fullName = getFullName();
	return ZEM_PASS_UP_OBJ(listener->runEvent(procName, params), fullName);
}

} // namespace zem
