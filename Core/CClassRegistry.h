#pragma once

#include "Core/CClassDescriptor.h"
#include "Core/CString.h"
#include "Core/CTreeMap.h"

namespace zem {

class CErrorChain;
class CObject;
struct CCreatorEntry;

// Process-wide map from element tag to the function that creates an object of its class and
// the tag's handler descriptor. Written only while the library starts, read without locks
// afterwards. Tags compare exactly and case-sensitively.
class CClassRegistry
{
public:
	// Takes a pooled block and constructs the object bare; null when no memory is left.
	using FCreate = CObject* (*)();

	struct CCreator
	{
		FCreate create = nullptr;
		CClassDescriptor* descriptor = nullptr;
	};

	static const CCreator* findCreator(const CString& tag);
	// False (and nothing changes) when the tag already has a creator.
	static bool addCreator(const CString& tag, FCreate create, CClassDescriptor* descriptor);

	// Registers every entry of a creator table, each with a descriptor of its own. A tag that
	// already has a creator keeps it; the entries after it are still registered. Returns the
	// first failure (later ones are logged), null when all were registered.
	[[nodiscard]] static CErrorChain* registerCreators(const CCreatorEntry* table);

	// A new empty descriptor, kept until unload.
	static CClassDescriptor* addDescriptor();
	// The maps of plain objects: roots and objects of unregistered tags.
	static CClassDescriptor& objectDescriptor();

	// For tests, which share the registry within one process and must leave it as they found
	// it: the creators now, and back to them. Restoring drops the creators and descriptors
	// added since; no object of theirs may exist any more.
	struct CSnapshot
	{
		CTreeMap<CString, CCreator> creators;
		int descriptorCount = 0;
	};
	static CSnapshot takeSnapshot();
	static void restoreSnapshot(const CSnapshot& snapshot);
};

} // namespace zem
