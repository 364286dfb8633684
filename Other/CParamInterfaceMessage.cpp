/*
 * Serialises a command name and its arguments into one buffer. The name is written at construction
 * because processClientData reads it first, and both write paths hand their errors to check.
 */
#include "Other/CParamInterfaceMessage.h"

#include "Core/CErrorChain.h"
#include "Core/CString.h"

namespace zem {

ZEM_ERROR_SOURCE("Other/CParamInterfaceMessage");

CParamInterfaceMessage::CParamInterfaceMessage(const char* name)
{
	writeString(CString(name));
}

void CParamInterfaceMessage::writeString(const CString& text)
{
	check(ZEM_PASS_UP(m_buffer.writeString(text)));
}

void CParamInterfaceMessage::check(CErrorChain* error)
{
	if (error != nullptr)
		CErrorChain::logAndRelease(error);
}

void CParamInterfaceMessage::writeRaw(const void* source, std::int32_t count)
{
	check(ZEM_PASS_UP(m_buffer.write(source, count)));
}

} // namespace zem
