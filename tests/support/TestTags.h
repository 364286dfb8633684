#pragma once

#include "Core/CClassRegistry.h"
#include "Core/CErrorChain.h"
#include "Core/CObject.h"
#include "Core/CString.h"
#include "Core/CZemMemAllocator.h"

namespace zem_test {

template <typename T>
zem::CObject* createObject()
{
	return zem::zemNew<T>();
}

// Registers a tag of a test's own: a fresh descriptor given its handlers (none without a function),
// then the creator. Nothing when the tag is registered already: tests register what they need
// each time, since every test leaves the registry as it found it.
inline void registerTag(
	const char* tag, zem::CClassRegistry::FCreate create, void (*registerHandlers)(zem::CClassDescriptor&))
{
	if (zem::CClassRegistry::findCreator(zem::CString(tag)) != nullptr)
		return;
	zem::CClassDescriptor* descriptor = zem::CClassRegistry::addDescriptor();
	if (registerHandlers != nullptr)
		registerHandlers(*descriptor);
	zem::CErrorChain::logAndRelease(zem::CObject::registerCreator(zem::CString(tag), create, descriptor));
}

} // namespace zem_test
