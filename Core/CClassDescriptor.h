#pragma once

#include "Core/CEventHandler.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"

// Written on the line that declares a handler: records that line for the thunk, which names it
// in the location it adds to the handler's error (read by KespCompressor/CCreatorTables.cpp).
#define ZEM_HANDLER_LINE(method) static constexpr int method##Line = __LINE__;

namespace zem {

class CAttrValue;

// The handlers one registered tag offers, by attribute and by event name. Filled once by the
// tag's register function at start-up and read without locks afterwards; every object of the
// tag points at these maps and never copies them.
class CClassDescriptor
{
public:
	using FAttrHandler = CErrorChain* (*)(CObject* object, CAttrValue& value);

	CTreeMap<CString, FAttrHandler> attrHandlers;
	CTreeMap<CString, CEventHandler> eventHandlers;

	// A name bound again takes the new handler: derived classes override by rebinding.
	void bindAttr(const char* name, FAttrHandler handler) { attrHandlers.findOrInsertCStr(name)->value = handler; }
	void bindEvent(const char* name, CEventHandler::FHandler handler)
	{
		eventHandlers.findOrInsertCStr(name)->value = CEventHandler{handler, nullptr, false};
	}
	void bindEventParams(const char* name, CEventHandler::FParamHandler handler)
	{
		eventHandlers.findOrInsertCStr(name)->value = CEventHandler{nullptr, handler, true};
	}
};

} // namespace zem
