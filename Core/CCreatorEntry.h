#pragma once

#include "Core/CClassRegistry.h"

namespace zem {

// One entry of a creator table. A table is a constant array ending with an entry whose tag is
// empty and whose functions are null.
struct CCreatorEntry
{
	using FRegister = void (*)(CClassDescriptor& descriptor);

	const char* tag = "";
	CClassRegistry::FCreate create = nullptr;
	// Binds the class's names, its base's first.
	FRegister registerHandlers = nullptr;
};

} // namespace zem
