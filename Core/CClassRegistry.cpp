/*
 * Maps element tags to create functions and handler descriptors. Registration walks a table entry
 * by entry: a new descriptor is made, filled with the class's handlers and handed over together
 * with the tag. The creator map only points at descriptors; the descriptor list owns them and
 * deletes them at unload or when a snapshot is restored.
 */
#include "Core/CClassRegistry.h"

#include "Core/CArray.h"
#include "Core/CCreatorEntry.h"
#include "Core/CErrorChain.h"
#include "Core/CObject.h"
#include "Core/CTreeMap.h"
#include "Core/CZemMemAllocator.h"

namespace zem {

ZEM_ERROR_SOURCE("Core/CClassRegistry");

namespace {

struct CRegistryState
{
	CTreeMap<CString, CClassRegistry::CCreator> creators;
	CArray<CClassDescriptor*> descriptors;
	CClassDescriptor objectDescriptor;

	CRegistryState() = default;
	CRegistryState(const CRegistryState&) = delete;
	CRegistryState& operator=(const CRegistryState&) = delete;

	~CRegistryState()
	{
		for (int i = descriptors.count() - 1; i >= 0; --i)
			zemDelete(descriptors[i]);
	}
};

// Built on first use, so registration from any static initialiser finds it ready.
CRegistryState& state()
{
	static CRegistryState registry;
	return registry;
}

} // namespace

const CClassRegistry::CCreator* CClassRegistry::findCreator(const CString& tag)
{
	return state().creators.findValue(tag);
}

bool CClassRegistry::addCreator(const CString& tag, FCreate create, CClassDescriptor* descriptor)
{
	CTreeMap<CString, CCreator>& creators = state().creators;
	// findOrInsert adds a missing tag, so an unchanged count means the tag was already there: 5
	// before and 5 after returns false and leaves the old creator as it was.
	const int before = creators.count();
	CCreator& entry = creators.findOrInsert(tag)->value;
	if (creators.count() == before)
		return false;
	entry.create = create;
	entry.descriptor = descriptor;
	return true;
}

CClassDescriptor* CClassRegistry::addDescriptor()
{
	CClassDescriptor* descriptor = zemNew<CClassDescriptor>();
	state().descriptors.add(descriptor);
	return descriptor;
}

CClassDescriptor& CClassRegistry::objectDescriptor()
{
	return state().objectDescriptor;
}

CClassRegistry::CSnapshot CClassRegistry::takeSnapshot()
{
	CSnapshot snapshot;
	snapshot.creators = state().creators;
	snapshot.descriptorCount = state().descriptors.count();
	return snapshot;
}

void CClassRegistry::restoreSnapshot(const CSnapshot& snapshot)
{
	CRegistryState& registry = state();
	// The map goes back first, so no entry is left pointing at a descriptor deleted below. With 12
	// descriptors in the snapshot and 15 now, indexes 14, 13 and 12 go, in that order.
	registry.creators = snapshot.creators;
	for (int i = registry.descriptors.count() - 1; i >= snapshot.descriptorCount; --i)
	{
		zemDelete(registry.descriptors[i]);
		registry.descriptors.removeAt(i);
	}
}

CErrorChain* CClassRegistry::registerCreators(const CCreatorEntry* table)
{
	CErrorChain* first = nullptr;
	for (const CCreatorEntry* entry = table; entry->create != nullptr; ++entry)
	{
		// The list owns the descriptor even when the tag turns out to be taken, so the failure
		// path has nothing to delete.
		CClassDescriptor* descriptor = addDescriptor();
		if (entry->registerHandlers != nullptr)
			entry->registerHandlers(*descriptor);
		CErrorChain* error = ZEM_PASS_UP(CObject::registerCreator(CString(entry->tag), entry->create, descriptor));
		if (error == nullptr)
			continue;
		// One repeated tag must not cost the tags behind it their registration.
		if (first == nullptr)
			first = error;
		else
			CErrorChain::logAndRelease(error);
	}
	return first;
}

} // namespace zem
